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

struct RzaObject;
struct RzaObjectRef;
struct RzaWaveDict;
struct RzAffineMatrix;
struct RzV3d;

// Slots for wave dictionaries, plays at once and real voices.
#define SOUND_DICTIONARY_SLOTS 16
#define SOUND_PLAY_SLOTS 60
#define SOUND_REAL_VOICES 15
#define SOUND_STREAM_PLAYERS 4

// Starts the sound layer once: opens the audio library, makes the device,
// the listener, the stream players and the voices. False only when the
// library did not open; without a device it is true and sound stays off.
bool SoundStart();
// Closes everything SoundStart made, the device's threads before the library.
void SoundShutdown();
// The voices and stream players: a full level load releases the voices and
// the players and makes them again, in that order. Nothing without a device.
void SoundCreateVoices();
void SoundReleaseVoices();
void SoundCreateStreamPlayers();
void SoundDestroyStreamPlayers();
// The stream files of the level being loaded: each track notes its file
// (names already noted, empty ones and ones of SOUND_LEVEL_STREAM_PATH
// characters or more are passed over; past SOUND_LEVEL_STREAMS the rest is
// logged and passed over). At level start each noted stream's chain is built
// once on a player of the layer's own and its decoders are kept, so that a
// track's first play makes none inside a tick (a system decoder costs tens
// of milliseconds to make); the notes are cleared then, also without sound.
// Forgetting clears the notes and destroys the kept decoders (level unload);
// a full load's players destroy them too.
#define SOUND_LEVEL_STREAMS 8
#define SOUND_LEVEL_STREAM_PATH 260
void SoundNoteLevelStream(const char *path);
void SoundPrepareLevelStreams();
void SoundForgetLevelStreams();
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
// The virtual voice of a play slot (0 to 59), null while sound is off or
// the voices are released.
RzaObject *SoundGetVoice(int slot);
// The listener object, null while sound is off.
RzaObject *SoundGetListener();
// Takes a dictionary into the first empty slot (the sound layer owns it
// then), also with sound off; with every slot taken it is destroyed.
void SoundAddWaveDictionary(RzaWaveDict *dictionary);
// The dictionary's slot, or -1.
int SoundGetDictionarySlot(const RzaWaveDict *dictionary);
// Stops every voice, releases the voices until the next level load, takes
// the dictionary out of its slot and destroys it.
void SoundRemoveWaveDictionary(RzaWaveDict *dictionary);

// Plays a wave found by name or by sound id at a position (null: at the
// listener) with a gain (times the master gain, at most 1) and a loop flag,
// between the pending distances; the play handle, or −1.
int SoundPlayByName(const char *name, const RzV3d *position, float gain, int looping);
int SoundPlayById(int soundId, const RzV3d *position, float gain, int looping);
// Every call below acts only on a handle whose slot still holds it.
void SoundStop(int handle);
void SoundSetLooping(int handle, int looping);
void SoundSetPosition(int handle, const RzV3d *position);
void SoundSetVolume(int handle, float volume);
// The distances of the next play that starts (at least 0.01 and 0.02).
void SoundSetNextDistances(float minimum, float maximum);
// Sets the gain every later play is scaled by (0.01 and less: silence);
// answers the gain it replaces.
float SoundSetMasterGain(float gain);
float SoundGetMasterGain();
// Frees every slot whose sound plays or is paused, stopping its voice.
void SoundStopAllSounds();
// Pauses the looping sounds where they are and stops the others.
void SoundPauseAll();
// Starts the paused sounds again at the master gain.
void SoundResumePaused();
// One fade step of every playing sound towards the target, or back towards
// its own volume; true once all are there (or none plays).
bool SoundFadeAllTo(float target, float step);
bool SoundFadeAllBack(float step);

// The listener at a position with the up, at and right rows of a matrix.
void SoundSetListener(const RzV3d *position, const RzAffineMatrix *frame);
void SoundSetDopplerFactor(float factor);
void SoundSetRolloffFactor(float factor);
void SoundSetDistanceFactor(float factor);
void SoundSetDeviceVolume(float volume);

// A free stream player (it is taken then), or null.
RzaObject *SoundAcquireStreamPlayer();
void SoundReleaseStreamPlayer(RzaObject *player);

// A wave name and its sound id; a list ends with a null name.
struct SoundIdEntry {
    const char *name;
    int id;
};
// Resolves the names of the list to ids. Mode 0 (or nothing resolved)
// answers the mode; otherwise every unresolved entry borrows the id of the
// next resolved one, and the answer is the last index borrowed from.
int ResolveSoundIdList(SoundIdEntry *list, int mode);
// The next index after index, cyclically, whose entry has an id; the index
// itself when none has.
int NextResolvedSoundIndex(const SoundIdEntry *list, int index, int count);

// The id of a wave name; −1 without sound, for an empty name or one not
// found.
int SoundGetId(const char *name);
// Plays a sound at a position (null: at the listener) between a minimum and
// a maximum distance, or with the distances of a category (0 to 5); the play
// handle, or −1.
int PlaySoundByName(const char *name, const RzV3d *position, float volume, int looping);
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
void SetSoundMasterGain(float gain);

#endif
