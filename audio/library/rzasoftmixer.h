// The software mixer and software voice classes: the objects around the
// signal path of rzasoftmix.h. The mixer belongs to an output device (the
// DirectSound device in software-mixer mode), whose streaming it feeds with
// RzaSoftMixerProduce; its voices are the software fronts of the device's
// voices.
#ifndef RZASOFTMIXER_H
#define RZASOFTMIXER_H

#include "rzasoftmix.h"

extern const RzaGuid rzaCLASS_SOFTMIXER, rzaIID_SOFTMIXER, rzaCLASS_SOFTVOICE, rzaIID_SOFTVOICE;

struct RzaSoftMixerParams {
    RzaObject *device;  // null: the first DirectSound device, or a new one the mixer owns
    RzUInt32 voiceCount;
    RzUInt32 rate;       // taken from the device when the device is not given
    RzUInt32 latencyMs;  // one block
};

// Attribute rows of the software voice (settable; the readable rows are the
// same, with "not positional" at 12 and the reverb send at 13).
enum {
    RZA_SOFTVOICE_SET_LOOP_START = 0,
    RZA_SOFTVOICE_SET_POSITION = 1,
    RZA_SOFTVOICE_SET_VELOCITY = 2,
    RZA_SOFTVOICE_SET_MIN_DISTANCE = 3,
    RZA_SOFTVOICE_SET_MAX_DISTANCE = 4,
    RZA_SOFTVOICE_SET_FREQUENCY = 5,
    RZA_SOFTVOICE_SET_VOLUME = 6,
    RZA_SOFTVOICE_SET_PLAY = 7,
    RZA_SOFTVOICE_SET_CURSOR = 8,
    RZA_SOFTVOICE_SET_LOOP = 9,
    RZA_SOFTVOICE_SET_WAVE = 10,
    RZA_SOFTVOICE_SET_PAN = 11,
    RZA_SOFTVOICE_SET_REVERB = 12,
    RZA_SOFTVOICE_GET_NOT_POSITIONAL = 12,
    RZA_SOFTVOICE_GET_REVERB = 13,
};

// Register the classes (the mixer under the root class, the voice under the
// mixer) with their attribute tables and primary interfaces: the class or
// null, nothing left registered. Registering twice keeps the first.
RzaClass *RzaSoftMixerRegister(void);
void RzaSoftMixerUnregister(void);
RzaClass *RzaSoftVoiceRegister(void);
void RzaSoftVoiceUnregister(void);
RzaClass *RzaSoftMixerClass(void);
RzaClass *RzaSoftVoiceClass(void);
RzBool RzaSoftMixerClassesRegister(void);  // both, as one registration step
// The software wave handler under the mixer class, as a registration step.
RzBool RzaSoftWaveHandlerRegisterStep(void);

// A mixer under the root object (params null: the defaults {null, 48, 48000,
// 20}). It starts the device's streaming: null when there is no device, no
// memory or the streaming cannot start.
RzaObject *RzaSoftMixerCreate(const RzaSoftMixerParams *params, RzUInt32 objectFlags, RzaAllocFunc alloc,
                              void *allocData);
// A voice of the mixer, stopped, without a wave; null on failure.
RzaObject *RzaSoftVoiceCreate(RzaObject *mixer, RzUInt32 objectFlags, RzaAllocFunc alloc, void *allocData);
RzaSoftMixer *RzaSoftMixerData(RzaObject *mixer);
RzaSoftVoice *RzaSoftVoiceData(RzaObject *voice);

// Settable and readable attributes by row, for the DirectSound voice that
// fronts a software voice: 1 or 0.
RzBool RzaSoftVoiceSet(RzaObject *voice, RzInt32 row, void *value);
RzBool RzaSoftVoiceGet(RzaObject *voice, RzInt32 row, void *value);
// Mixer settable rows 0 (master volume), 1 (listener), 3 (output mode).
RzBool RzaSoftMixerSet(RzaObject *mixer, RzInt32 row, void *value);

#endif
