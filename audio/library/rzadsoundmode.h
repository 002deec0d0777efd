// The decisions of the DirectSound output device that need no DirectSound:
// creation parameters and their defaults from the device capabilities, the
// mixing-mode flags, output-mode mappings and the EAX 1.0 environment choice.
// The device itself (Windows only) feeds them what DirectSound reports.
#ifndef RZADSOUNDMODE_H
#define RZADSOUNDMODE_H

#include "rzaobject.h"

// The DirectSound output device class (Windows); the software mixer looks
// for its objects.
extern const RzaGuid rzaCLASS_DSOUND_DEVICE;

// The first fields of the device's instance, which the software mixer reads.
struct RzaDeviceHead {
    RzUInt16 voiceCount;
    RzUInt16 bits;  // as set on the primary buffer
    RzUInt32 rate;  // as set on the primary buffer
};

// The real voices the virtual-voice manager may borrow: references through
// the 3D voice interface. One list for the whole library.
struct RzaVoiceList {
    RzUInt32 count;
    RzaObjectRef **references;
};
// Stops every voice of the list held so far (play := 0), then keeps the new
// list (null: none). The device argument is not looked at.
void RzaDeviceSetVoiceList(RzaObject *device, const RzaVoiceList *list);
// The first voice of the list that is not playing, or null.
RzaObjectRef *RzaDeviceFreeVoice(RzaObject *device);

// Output modes.
#define RZA_OUTPUT_STEREO 1
#define RZA_OUTPUT_MONO 2
#define RZA_OUTPUT_HEADPHONES 3
#define RZA_OUTPUT_SURROUND 4
#define RZA_OUTPUT_5_1 5
#define RZA_OUTPUT_7_1 6

// Speaker configurations as DirectSound numbers them (low byte of the
// speaker-configuration word).
#define RZA_SPEAKER_HEADPHONE 1
#define RZA_SPEAKER_MONO 2
#define RZA_SPEAKER_QUAD 3
#define RZA_SPEAKER_STEREO 4
#define RZA_SPEAKER_SURROUND 5
#define RZA_SPEAKER_5POINT1 6
#define RZA_SPEAKER_7POINT1 7

struct RzaDSoundDeviceParams {
    void *window;            // for the cooperative level; null: the foreground window
    const void *deviceGuid;  // null: the default device
    RzUInt32 softwareMixing;
    RzUInt32 environment;    // environmental effects wanted
    RzUInt32 library3D;      // 3D by the library, no hardware 3D
    RzUInt32 rate;           // Hz
    RzUInt16 bits;
    RzUInt16 voiceCount;
    RzUInt32 latencyMs;      // software mixer; half of it is used
    RzUInt32 globalFocus;
    RzInt32 outputMode;      // RZA_OUTPUT_*; 0: the system's speaker configuration
};

// What the defaults and the construction read of DSCAPS.
struct RzaDSoundCapsInfo {
    RzUInt32 minSecondaryRate, maxSecondaryRate;
    RzUInt32 freeHwMixingAllBuffers;
    RzUInt32 freeHwMixingStaticBuffers;
    RzUInt32 freeHw3DAllBuffers;
    RzUInt32 freeHw3DStaticBuffers;
};

// Device flags.
#define RZA_DSDEV_I3DL2 0x1u
#define RZA_DSDEV_EAX1 0x2u
#define RZA_DSDEV_EAX2 0x4u
#define RZA_DSDEV_SOFTMIXER 0x8u       // software mixer with the reverb effect object
#define RZA_DSDEV_ZOOMFX 0x10u
#define RZA_DSDEV_SOFTWARE 0x20u       // buffers in software
#define RZA_DSDEV_LIBRARY3D 0x40u      // no 3D control, no DirectSound listener
#define RZA_DSDEV_ENV_CHANGED 0x80u
#define RZA_DSDEV_OUTPUT_CHANGED 0x100u
#define RZA_DSDEV_GLOBAL_FOCUS 0x400u
#define RZA_DSDEV_ENV_SUPPORT (RZA_DSDEV_I3DL2 | RZA_DSDEV_EAX1 | RZA_DSDEV_EAX2)

// The twelve I3DL2 listener properties in their order (48 bytes in files).
struct RzaEnvironment {
    RzInt32 room, roomHF;
    RzReal roomRolloffFactor, decayTime, decayHFRatio;
    RzInt32 reflections;
    RzReal reflectionsDelay;
    RzInt32 reverb;
    RzReal reverbDelay, diffusion, density, hfReference;
};

// The environment a device with environment support starts with (also the
// probe's test environment).
extern const RzaEnvironment kRzaDefaultEnvironment;

struct RzaEax1Listener {
    RzUInt32 environment;  // EAX environment number, 0 generic .. 22 underwater
    RzReal volume, decayTime, damping;
};

// The table defaults (environment 1, 48000 Hz, 16 bits, 160 ms, stereo); then,
// with caps (null when no DirectSound object could be made: voice count 0),
// the rate clamped into the secondary-rate range and the voice count and 3D
// mode from the free hardware buffers. Returns params.
RzaDSoundDeviceParams *RzaDSoundDeviceDefaultsFromCaps(RzaDSoundDeviceParams *params, const RzaDSoundCapsInfo *caps);

// The mode flags the parameters force before DirectSound is asked (software
// mixing, library-side 3D, global focus).
RzUInt32 RzaDSoundDeviceWantedFlags(const RzaDSoundDeviceParams *params);

// Output mode ↔ speaker configuration (the low byte is looked at).
RzUInt32 RzaOutputModeToSpeaker(RzInt32 mode);
RzInt32 RzaOutputModeFromSpeaker(RzUInt32 speakerConfig);

// The EAX 1.0 listener closest to an environment.
RzaEax1Listener RzaEax1FromEnvironment(const RzaEnvironment *environment);

#endif
