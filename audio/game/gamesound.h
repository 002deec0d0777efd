// The game's sound layer as the rest of the game calls it: start and stop,
// the state the frame loop asks about, the levels' wave dictionaries, and
// sounds played by id or name at positions with play handles. A sound id is
// dictionary slot << 24 | wave index (−1: none); a play handle names one
// playing sound (−1: none, and every call given −1 does nothing).
#ifndef GAMESOUND_H
#define GAMESOUND_H

// The audio library's per-tick update and commit passes (RzaUpdate,
// RzaCommit), which the frame runs only while sound is on.
#include "rzaruntime.h"

struct RzaWaveDict;
struct RzV3d;

// Starts the sound layer (device, voices); false when it could not start.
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

// The audio device, null while sound is off.
void *SoundGetDevice();
// Takes a dictionary into the next slot (the sound layer owns it then).
void SoundAddWaveDictionary(RzaWaveDict *dictionary);
// The dictionary's slot, or -1.
int SoundGetDictionarySlot(const RzaWaveDict *dictionary);
// Takes the dictionary out of its slot and destroys it.
void SoundRemoveWaveDictionary(RzaWaveDict *dictionary);

// The id of a wave name; −1 without sound, for an empty name or one not
// found.
int SoundGetId(const char *name);
// Plays a sound at a position (null: at the listener) between a minimum and
// a maximum distance, or with the distances of a category (0 to 5); the play
// handle, or −1.
int PlaySoundByIdRanged(int soundId, const RzV3d *position, float minDistance, float maxDistance, float volume,
                        int looping);
int PlaySoundByNameRanged(const char *name, const RzV3d *position, float minDistance, float maxDistance,
                          float volume, int looping);
int PlaySoundByNameInCategory(const char *name, const RzV3d *position, int category, float volume, int looping);
int PlaySoundByIdInCategory(int soundId, const RzV3d *position, int category, float volume, int looping);
void SetSoundLooping(int handle, int looping);
// Moves a playing sound (null: to the listener).
void SetSoundPosition(int handle, const RzV3d *position);
void StopSound(int handle);

#endif
