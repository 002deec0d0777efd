// Stand-in for the game's sound layer until it exists: sound is off, so every
// query answers "no sound" and every action does nothing. Tests may give it
// a device (sound on); it then keeps the wave dictionaries it is handed.
#ifndef SOUNDSTANDIN_H
#define SOUNDSTANDIN_H

#include <map>
#include <string>
#include <vector>

// The audio library's per-tick update and commit passes (RzaUpdate,
// RzaCommit), which the frame runs only while sound is on.
#include "rzaruntime.h"

// Starts the sound layer: true (the game runs without sound).
bool SoundStart();
void SoundShutdown();
bool SoundIsEnabled();
bool SoundVoicesReleased();
bool SoundIsSuspended();
void SoundStopAllVoices();
// Halts and resumes the sound layer around a movie.
void SoundSuspend();
void SoundResume();
// Deletes the sound range table and the music controller singletons.
void SoundDeleteLevelSingletons();

struct RzaWaveDict;

// The audio device, null while sound is off.
void *SoundGetDevice();
// Takes a dictionary into the next slot (the sound layer owns it then).
void SoundAddWaveDictionary(RzaWaveDict *dictionary);
// The dictionary's slot, or -1.
int SoundGetDictionarySlot(const RzaWaveDict *dictionary);
// Takes the dictionary out of its slot and destroys it.
void SoundRemoveWaveDictionary(RzaWaveDict *dictionary);

// A call to the game-sound functions below, as a test sees it.
struct SoundCall {
    enum Kind { PLAY, POSITION, LOOPING, STOP } kind;
    int idOrHandle;  // the sound id of a play, else the handle
    bool positioned;
    float position[3];
    float minimum, maximum, gain;
    int looping;
};

// What the stand-in holds, for tests: a device makes sound on.
struct SoundStandInState {
    void *device = nullptr;
    std::vector<RzaWaveDict *> dictionaries;  // by slot; removed ones null
    // Names SoundGetId answers (every other name, and all by default: −1).
    std::map<std::string, int> ids;
    // The handle the next play gives, counting up; −1 (the default) for
    // every play.
    int nextHandle = -1;
    // While set, every play, move, loop change and stop is kept in calls.
    bool recording = false;
    std::vector<SoundCall> calls;
};
SoundStandInState &SoundStandIn();

// Game sounds by id and name. With sound off there is no sound: ids are −1,
// plays give the handle −1 and the handle calls do nothing.
struct RzV3d;
int SoundGetId(const char *name);
int PlaySoundByIdRanged(int soundId, const RzV3d *position, float minDistance, float maxDistance, float volume,
                        int looping);
int PlaySoundByNameRanged(const char *name, const RzV3d *position, float minDistance, float maxDistance,
                          float volume, int looping);
int PlaySoundByNameInCategory(const char *name, const RzV3d *position, int category, float volume, int looping);
int PlaySoundByIdInCategory(int soundId, const RzV3d *position, int category, float volume, int looping);
void SetSoundLooping(int handle, int looping);
void SetSoundPosition(int handle, const RzV3d *position);
void StopSound(int handle);

#endif
