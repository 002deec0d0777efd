// Stand-in for the game's sound layer until it exists: sound is off, so every
// query answers "no sound" and every action does nothing. Tests may give it
// a device (sound on); it then keeps the wave dictionaries it is handed.
#ifndef SOUNDSTANDIN_H
#define SOUNDSTANDIN_H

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

// What the stand-in holds, for tests: a device makes sound on.
struct SoundStandInState {
    void *device = nullptr;
    std::vector<RzaWaveDict *> dictionaries;  // by slot; removed ones null
};
SoundStandInState &SoundStandIn();

#endif
