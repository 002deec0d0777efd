// Virtual voices and their manager. A virtual voice keeps every value of a
// voice (wave, rate, volume, pan, loop, cursor, place and distances) and
// borrows one of the output device's real voices only while it ranks among
// the loudest playing voices; without one its cursor runs on with the clock,
// so it resumes where it would have been. The manager keeps the playing
// voices sorted by priority and, at the end of every update pass, hands the
// device's voices to the loudest ones and withdraws them from every voice
// below that line. Game thread only.
#ifndef RZAVIRTUALVOICE_H
#define RZAVIRTUALVOICE_H

#include "rzaruntime.h"
#include "rzawave.h"

extern const RzaGuid rzaCLASS_VIRTUAL_VOICE, rzaIID_VIRTUAL_VOICE;

// Instance data of the virtual-voice class.
struct RzaVirtualVoice {
    RzaVirtualVoice *next, *previous;  // in the active list or the free list
    RzaObjectRef *realVoice;           // borrowed, through the 3D voice interface
    RzUInt32 active, counted, play;
    RzReal frequency, volume, pan;
    RzUInt32 loop;
    RzUInt32 cursor;  // sample frames
    RzaWave *wave;
    RzUInt32 timeStamp;  // manager clock of the cursor's last update
    RzReal position[3], velocity[3];
    RzReal minimumDistance, maximumDistance;
    RzReal priorityBias, priorityWeight, priority;
    RzReal reverbSend;
    RzaObject *object;  // the voice's own object
};

// Attribute indices of the virtual voice's own interface (the 3D voice
// interface has the same rows without the first two).
enum {
    RZA_VVOICE_PRIORITY_BIAS = 0,
    RZA_VVOICE_PRIORITY_WEIGHT = 1,
    RZA_VVOICE_POSITION = 2,
    RZA_VVOICE_VELOCITY = 3,
    RZA_VVOICE_MINIMUM_DISTANCE = 4,
    RZA_VVOICE_MAXIMUM_DISTANCE = 5,
    RZA_VVOICE_FREQUENCY = 6,
    RZA_VVOICE_VOLUME = 7,
    RZA_VVOICE_PLAY = 8,
    RZA_VVOICE_CURSOR = 9,
    RZA_VVOICE_LOOP = 10,
    RZA_VVOICE_WAVE = 11,
    RZA_VVOICE_PAN = 12,
    RZA_VVOICE_REVERB = 13,
    RZA_VVOICE_ALWAYS_ZERO = 14,  // readable only
};

// The manager's entries in the library's module table and frame passes;
// install them with RzaSetVoiceManagerHooks before RzaOpen.
extern const RzaVoiceManagerHooks rzaVOICE_MANAGER_HOOKS;
// Empties both lists and registers the class: 1, or 0 when it cannot be.
RzBool RzaVoiceManagerOpen(void);
// Destroys the voices still alive, forgets the real voices and unregisters
// the class.
void RzaVoiceManagerClose(void);
// Advances the manager's millisecond clock from the library's timer.
void RzaVoiceManagerTick(void);
// Lends real voices to the highest-priority voices, takes them from the rest
// and runs the cursors of voices without one. Nothing without real voices.
void RzaVoiceManagerUpdate(void);
RzUInt32 RzaVoiceManagerClock(void);
// Number of voices in the active list.
RzInt32 RzaVoiceManagerActiveCount(void);

RzaClass *RzaVirtualVoiceRegister(void);
void RzaVirtualVoiceUnregister(void);
// A new virtual voice under parent (null: the root object), inactive, with
// its defaults; null on failure or while the manager is closed.
RzaObject *RzaVirtualVoiceCreate(RzaObject *parent, RzUInt32 objectFlags, RzaAllocFunc alloc, void *allocData);
RzaVirtualVoice *RzaVirtualVoiceData(RzaObject *voice);

// Gives the manager the device and its real voices (objects made with a
// reference count); 1, or 0 with the manager left without any.
RzBool RzaVoiceManagerSetRealVoices(RzaObject *device, RzaObject *const *voices, RzInt32 count);
// Takes every real voice back from the virtual voices and the device and
// drops the references.
void RzaVoiceManagerClear(void);

// Flag 0 stops the voice; any other value (re)starts it at its cursor.
void RzaVirtualVoicePlay(RzaObject *voice, RzBool flag);
// Stores the wave (null allowed); a wave sets the frequency to its stored
// rate. Also given to the real voice the voice holds.
void RzaVirtualVoiceSetWave(RzaObject *voice, RzaWave *wave);
// 0 start, 1 stop, 2 reprioritise (only while active).
void RzaVirtualVoiceControl(RzaObject *voice, RzInt32 action);
// Sets or reads an attribute of the own interface by index (the values as
// the attribute tables carry them); 1, or 0 for an unknown index.
RzBool RzaVirtualVoiceSet(RzaObject *voice, RzInt32 index, void *value);
RzBool RzaVirtualVoiceGet(RzaObject *voice, RzInt32 index, void *value);
// Length of the wave in sample frames, counted from its stored format.
RzUInt32 RzaVirtualVoiceWaveFrames(const RzaWave *wave);

#endif
