// Stand-in for the game's sound layer until it exists: sound is off, so every
// query answers "no sound" and every action does nothing.
#ifndef SOUNDSTANDIN_H
#define SOUNDSTANDIN_H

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
// The audio library's per-tick update and commit passes.
void RzaUpdate();
void RzaCommit();

#endif
