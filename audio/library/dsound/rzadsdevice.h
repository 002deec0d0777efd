// The DirectSound output device and its voices: the library's connection to
// DirectSound 8. The device chooses hardware 3D voices, library-positioned
// voices or the software mixer, owns the primary format, the DirectSound
// listener and the environment, and applies them at its commit; its voices
// play bank waves through duplicates of the waves' static buffers, or front
// software voices in software-mixer mode. Every DirectSound call that decides
// a branch (creation, capabilities, property sets) goes through a seam that
// tests replace.
#ifndef RZADSDEVICE_H
#define RZADSDEVICE_H

#include <dsound.h>

#include "rzadsoundmode.h"
#include "rzadsstream.h"
#include "rzawave.h"

extern const RzaGuid rzaIID_DSOUND_DEVICE, rzaCLASS_DSOUND_VOICE, rzaIID_DSOUND_VOICE;

// The calls that decide the device's branches. Null entries use the real
// call.
struct RzaDSoundSeam {
    HRESULT (*create)(const GUID *device, IDirectSound8 **out);
    HRESULT (*getCaps)(IDirectSound8 *dsound, DSCAPS *caps);
    HRESULT (*createBuffer)(IDirectSound8 *dsound, const DSBUFFERDESC *desc, IDirectSoundBuffer **out);
    HRESULT (*querySupport)(IKsPropertySet *set, REFGUID guid, ULONG id, ULONG *support);
    HRESULT (*setProperty)(IKsPropertySet *set, REFGUID guid, ULONG id, void *data, ULONG bytes);
};
// Installs a seam (null: the real calls); returns the one before.
const RzaDSoundSeam *RzaDSoundSetSeam(const RzaDSoundSeam *seam);

// A DirectSound buffer with its optional 3D and property-set interfaces.
struct RzaDSoundBuffer {
    IDirectSoundBuffer *buffer;
    IDirectSound3DBuffer *buffer3D;
    IKsPropertySet *properties;
};

// Instance of the device class.
struct RzaDSoundDevice {
    RzaDeviceHead head;  // voice count, bits and rate as set
    HWND window;         // own window, or null
    RzUInt16 cooperativeCountdown;
    RzReal masterVolume;
    RzaObject *listener;
    RzaEnvironment environment;
    RzInt32 outputMode;
    RzUInt32 flags;  // RZA_DSDEV_*
    IDirectSound8 *dsound;
    RzaDSoundBuffer carrier;  // carries the listener's environment properties
    IDirectSound3DListener *listener3D;
    IKsPropertySet *listenerProperties;
    // Streaming (software mixer).
    RzaDSoundBuffer stream;
    RzaReverb reverb;
    RzaReverbEffect effect;
    RzaStreamFeeder feeder;
    RzBool streaming;
    RzaObject *mixer;
};

// Instance of the voice class.
struct RzaDSoundVoice {
    RzUInt32 flags;  // RZA_DSVOICE_*
    RzReal frequency, volume, pan, distanceGain, dopplerRatio;
    RzaEnvironment environment;  // room, room HF and room rolloff used
    RzInt32 direct, obstruction;
    RzReal obstructionLFRatio;
    RzInt32 occlusion;
    RzReal occlusionLFRatio;
    RzaWave *wave;
    RzUInt32 playCursor;     // frames, as of the last commit
    RzUInt32 cursorRequest;  // bytes
    RzaDSoundDevice *device;
    RzReal minimumDistance;  // the library's own
    DS3DBUFFER buffer3D;     // DirectSound coordinates (x negated)
    RzaDSoundBuffer buffer;
    struct {
        D3DVECTOR boxMinimum, boxMaximum, front, top;
        LONG macroFx;
    } zoomFx;
    RzaObject *softVoice;  // software-mixer mode
};
#define RZA_DSVOICE_ZOOMFX_PARAMS 0x1u
#define RZA_DSVOICE_HEAD_RELATIVE 0x2u
#define RZA_DSVOICE_3D_CHANGED 0x4u
#define RZA_DSVOICE_ZOOMFX_CHANGED 0x8u
#define RZA_DSVOICE_ENV_CHANGED 0x10u
#define RZA_DSVOICE_FREQUENCY_CHANGED 0x20u
#define RZA_DSVOICE_VOLUME_CHANGED 0x40u
#define RZA_DSVOICE_PAN_CHANGED 0x80u
#define RZA_DSVOICE_PLAY_PENDING 0x100u
#define RZA_DSVOICE_PLAY 0x200u
#define RZA_DSVOICE_CURSOR_PENDING 0x400u
#define RZA_DSVOICE_LOOP 0x800u
#define RZA_DSVOICE_WAVE_CHANGED 0x1000u

// Registers every output-side class that exists (the device, its voice, the
// software mixer and voice) and the two wave handlers: 1, or 0 with nothing
// left registered.
RzBool RzaRegisterDeviceClasses(void);
void RzaUnregisterDeviceClasses(void);
RzaClass *RzaDSoundDeviceRegister(void);
void RzaDSoundDeviceUnregister(void);
RzaClass *RzaDSoundVoiceRegister(void);
void RzaDSoundVoiceUnregister(void);
RzaDataHandler *RzaDSoundWaveHandlerRegister(void);
RzBool RzaDSoundWaveHandlerUnregister(void);

// The defaults, completed from a temporary DirectSound object's caps.
void RzaDSoundDeviceDefaults(RzInt32 zero, void *params);
// A device under parent (null: the root) through the interface (null: the
// class's primary one); null when DirectSound, its caps, the carrier buffer,
// the mixer or the listener cannot be had.
RzaObjectRef *RzaDSoundDeviceCreate(RzaObjectRef *parent, RzaDSoundDeviceParams *params, RzaInterface *iface,
                                    const RzaRefParams *refParams);
RzaDSoundDevice *RzaDSoundDeviceData(RzaObject *device);
// A voice under the device (params null: the defaults, flags 1).
RzaObject *RzaDSoundVoiceCreate(RzaObject *device, RzUInt32 *params, RzUInt32 objectFlags, RzaAllocFunc alloc,
                                void *allocData);
RzaDSoundVoice *RzaDSoundVoiceData(RzaObject *voice);

void RzaDSoundSetMasterVolume(RzaObject *device, RzReal volume);
void RzaDeviceAttachListener(RzaObject *device, RzaObject *listener);
void RzaDSoundSetOutputMode(RzaObject *device, RzInt32 mode);
RzInt32 RzaDSoundGetOutputMode(RzaObject *device);
// Starts the streaming buffer and its feeding thread for the producer, or
// stops them (null). A failing start leaves no streaming.
void RzaDSoundStreamSet(RzaObject *device, const RzaStreamProducer *producer);

// Buffers.
RzaDSoundBuffer *RzaDSoundBufferCreate(IDirectSound8 *dsound, const RzaSampleFormat *format, RzBool with3D,
                                       RzBool withProperties, DWORD flags, RzaDSoundBuffer *record);
void RzaDSoundBufferRelease(RzaDSoundBuffer *record);
RzaDSoundBuffer *RzaDSoundBufferDuplicate(IDirectSound8 *dsound, const RzaDSoundBuffer *source,
                                          RzaDSoundBuffer *record);
IDirectSoundBuffer *RzaDSoundPrimaryBuffer(IDirectSound8 *dsound, RzBool with3D);
RzBool RzaDSoundPrimaryFormat(IDirectSound8 *dsound, RzUInt32 channels, RzUInt32 *rate, RzUInt32 *bits, RzBool with3D,
                              IDirectSoundBuffer **primary);

// Environment probes through the carrier's property set: 1 I3DL2, 4 EAX 2.0,
// 2 EAX 1.0, 0 none.
RzUInt32 RzaEaxProbe(RzaDSoundBuffer *carrier);
RzBool RzaZoomFxProbe(RzaDSoundBuffer *carrier);
RzBool RzaEaxApplyListener(RzaDSoundBuffer *carrier, RzUInt32 flags, const RzaEnvironment *environment);

// Voice operations.
void RzaDSoundVoiceSetPlay(RzaObject *voice, RzBool flag);
RzBool RzaDSoundVoiceIsPlaying(RzaObject *voice);
void RzaDSoundVoiceSetCursor(RzaObject *voice, RzUInt32 frames);
void RzaDSoundVoiceSetLoop(RzaObject *voice, RzBool flag);
void RzaDSoundVoiceSetWave(RzaObject *voice, RzaWave *wave);
void RzaDSoundVoiceSetReverbMix(RzaObject *voice, RzReal level);
RzReal RzaDSoundVoiceGetReverbMix(RzaObject *voice);

// Internal: the seam in use.
const RzaDSoundSeam *RzaDSoundSeamInUse(void);

#endif
