/*
 * Puts a DirectSound device behind the library's class system, with voices served by DirectSound
 * or by a software mixer. Construction opens DirectSound, settles the output format and probes a
 * tiny buffer for environment extensions; the findings stay as bits in the device's flags, which
 * steer the later code. Several setters just store a value and raise a changed bit, and the commit
 * pass then sends it on. Streaming loops one buffer that a feeder thread refills, and that thread
 * has to stop before the buffer goes. The last section registers the device, mixer, voice and node
 * classes in order and takes them down again.
 */
#include "rzadsdevice.h"

#include <objbase.h>

#include <cmath>
#include <cstring>
#include <new>

#include "rzadsdecoder.h"
#include "rzadsoutput.h"
#include "rzalistener.h"
#include "rzamemalloc.h"
#include "rzamemory.h"
#include "rzanodeclass.h"
#include "rzanumber.h"
#include "rzaplayer.h"
#include "rzasoftmixer.h"
#include "rzasoftwave.h"

const RzaGuid rzaIID_DSOUND_DEVICE = {0x9D0E9B7B, 0x1803, 0x4ABF, {0x9B, 0x80, 0xB5, 0x91, 0xF3, 0x88, 0x59, 0x66}};

namespace {

const RzMemoryHint kClassHint = 0x3080C;
const RzMemoryHint kStreamHint = 0x3080C;

// Property sets of the environment extensions (defined here: no SDK header
// of them is used).
const GUID kI3DL2ListenerSet = {0xDA0F0520, 0x300A, 0x11D3, {0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11}};
const GUID kEax1ListenerSet = {0x4A4E6FC1, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kEax2ListenerSet = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const GUID kZoomFxSet = {0xCD5368E0, 0x3450, 0x11D3, {0x8B, 0x6E, 0x00, 0x10, 0x5A, 0x9B, 0x7B, 0xBC}};
// The effect class RzaDSoundStreamSet builds its reverb from when the software mixer is in use.
const GUID kI3DL2ReverbClass = {0xEF985E71, 0xD5C7, 0x42D4, {0xBA, 0x4D, 0x2D, 0x07, 0x3E, 0x2E, 0x96, 0xF4}};
// A property counts as supported when the driver reports both bits; one that can be read but not
// written is no use for sending an environment.
const ULONG kSupportGetSet = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;

// This function and the four after it forward straight to DirectSound and fill the default seam.
// RzaDSoundSetSeam can replace them one at a time.
HRESULT RealCreate(const GUID *device, IDirectSound8 **out) { return DirectSoundCreate8(device, out, nullptr); }
HRESULT RealGetCaps(IDirectSound8 *dsound, DSCAPS *caps) { return dsound->GetCaps(caps); }
HRESULT RealCreateBuffer(IDirectSound8 *dsound, const DSBUFFERDESC *desc, IDirectSoundBuffer **out) {
    return dsound->CreateSoundBuffer(desc, out, nullptr);
}
HRESULT RealQuerySupport(IKsPropertySet *set, REFGUID guid, ULONG id, ULONG *support) {
    return set->QuerySupport(guid, id, support);
}
HRESULT RealSetProperty(IKsPropertySet *set, REFGUID guid, ULONG id, void *data, ULONG bytes) {
    return set->Set(guid, id, nullptr, 0, data, bytes);
}
const RzaDSoundSeam kRealSeam = {RealCreate, RealGetCaps, RealCreateBuffer, RealQuerySupport, RealSetProperty};
// Calls go through this copy, so its members are never null even when a caller's seam fills in
// just some of them.
RzaDSoundSeam seam = kRealSeam;
// The pointer the last caller passed in, kept so that RzaDSoundSetSeam can hand it back.
const RzaDSoundSeam *installed = nullptr;

RzaClass *deviceClass = nullptr;
RzaInterface deviceInterface;
RzaInterfaceEntry deviceInterfaceSettable[6];
RzaInterfaceEntry deviceInterfaceReadable[5];
RzaAttributeEntry deviceSettable[6];
RzaAttributeEntry deviceReadable[5];
// Devices between a successful ComAcquire and their ComRelease; the step from 0 to 1 opens COM and
// the step back to 0 closes it.
RzUInt32 liveDevices = 0;
RzBool comInitialised = 0;  // balanced by CoUninitialize with the last device

WAVEFORMATEX PcmFormat(RzUInt32 channels, RzUInt32 rate, RzUInt32 bits) {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = static_cast<WORD>(bits);
    // One frame in bytes: 16 bits on 2 channels give 16 / 8 * 2 = 4, and at 44100 Hz the next line
    // makes that 176400 bytes a second.
    f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// DirectSound wants a window for its cooperative level, so without one from the caller the
// foreground window serves, and the desktop when no window is in the foreground at that moment.
HWND CooperativeWindow(HWND window) {
    if (window != nullptr) return window;
    HWND foreground = GetForegroundWindow();
    return foreground != nullptr ? foreground : GetDesktopWindow();
}

void ReleaseInterface(IUnknown **p) {
    if (*p != nullptr) (*p)->Release();
    *p = nullptr;
}
// The cast relies on COM interfaces beginning with the IUnknown methods, so a pointer to any of
// them can be released through IUnknown.
template <typename T> void ReleaseCom(T **p) { ReleaseInterface(reinterpret_cast<IUnknown **>(p)); }

// A 4-byte mono buffer at the device's rate and bits that carries the
// listener's environment properties.
RzaDSoundBuffer *CreateCarrier(RzaDSoundDevice *d, DWORD flags, RzBool with3D) {
    RzaSampleFormat f{};
    f.rate = d->head.rate;
    f.dataType = &rzaDATATYPE_PCM;
    f.bits = static_cast<RzUInt8>(d->head.bits);
    // DirectSound gives 3D control to mono buffers, and the carrier is created with 3D control for
    // the probe.
    f.channels = 1;
    // Four bytes is the smallest secondary buffer DirectSound accepts (DSBSIZE_MIN); the carrier
    // is there for its property set and is not played here.
    f.dataSize = 4;
    return RzaDSoundBufferCreate(d->dsound, &f, with3D, 1, flags, &d->carrier);
}

// Lets go of the interfaces obtained through DirectSound before the DirectSound object itself.
// Released pointers become null, so this also works on a device whose construction stopped
// halfway.
void DeviceRelease(RzaDSoundDevice *d) {
    RzaDSoundBufferRelease(&d->carrier);
    ReleaseCom(&d->listenerProperties);
    ReleaseCom(&d->listener3D);
    ReleaseCom(&d->dsound);
}

// The first device of the process opens COM and the wave-format heap, the
// last one closes them.
RzBool ComAcquire() {
    // The count goes up before anything is opened, so the failure path below has to put it back to
    // 0 for the next device to try again as the first.
    if (liveDevices++ > 0) return 1;
    const HRESULT hr = CoInitialize(nullptr);
    // S_FALSE, meaning COM was already open on this thread, counts as success too and needs its
    // CoUninitialize. RPC_E_CHANGED_MODE took no reference and must not be balanced, which is why
    // the result is remembered.
    comInitialised = SUCCEEDED(hr);
    // A thread already in the multithreaded apartment can use COM as it is.
    if ((comInitialised || hr == RPC_E_CHANGED_MODE) && RzaDSWaveFormatHeapOpen()) return 1;
    if (comInitialised) CoUninitialize();
    comInitialised = 0;
    liveDevices = 0;
    return 0;
}

void ComRelease() {
    if (--liveDevices != 0) return;
    // Closed in the reverse order of ComAcquire, the heap while COM is still open.
    RzaDSWaveFormatHeapClose();
    if (comInitialised) CoUninitialize();
    comInitialised = 0;
}

// Sends the listener values whose dirty bits are set to the DirectSound listener, then clears the
// bits. When the library does the 3D work itself, or there is no DirectSound listener, the bits
// are just cleared.
void ApplyListener(RzaDSoundDevice *d) {
    RzaListener *l = RzaListenerData(d->listener);
    if ((d->flags & RZA_DSDEV_LIBRARY3D) != 0 || d->listener3D == nullptr) {
        l->dirty = 0;
        return;
    }
    IDirectSound3DListener *dl = d->listener3D;
    if ((l->dirty & RZA_LISTENER_DOPPLER) != 0) dl->SetDopplerFactor(l->doppler, DS3D_IMMEDIATE);
    if ((l->dirty & RZA_LISTENER_DISTANCE) != 0) dl->SetDistanceFactor(l->distance, DS3D_IMMEDIATE);
    if ((l->dirty & RZA_LISTENER_ROLLOFF) != 0) dl->SetRolloffFactor(l->rolloff, DS3D_IMMEDIATE);
    if ((l->dirty & (RZA_LISTENER_AT | RZA_LISTENER_UP)) != 0) {
        // The x component changes sign here and in the position and velocity below, because
        // DirectSound's axes are left-handed and the library's x runs the other way. A listener at
        // (3, 1, 2) is sent as (-3, 1, 2). Leaving out one of the three would swap left and right
        // for that value alone.
        dl->SetOrientation(-l->at[0], l->at[1], l->at[2], -l->up[0], l->up[1], l->up[2], DS3D_IMMEDIATE);
    }
    if ((l->dirty & RZA_LISTENER_POSITION) != 0) {
        dl->SetPosition(-l->position[0], l->position[1], l->position[2], DS3D_IMMEDIATE);
    }
    if ((l->dirty & RZA_LISTENER_VELOCITY) != 0) {
        dl->SetVelocity(-l->velocity[0], l->velocity[1], l->velocity[2], DS3D_IMMEDIATE);
    }
    l->dirty = 0;
}

// The device's own voices commit first. Only those: players and stream
// outputs are children of the device too, until their chain is built, and
// are driven by the player thread; committing them here as well would run
// them on two threads.
void CommitVoices(RzaObject *device) {
    for (RzListNode *link = device->children.next; link != &device->children;) {
        // The next link is read before the commit, so a voice may leave the list during its own
        // commit without breaking the walk.
        RzListNode *next = link->next;
        RzaObject *child = RZ_CONTAINER(link, RzaObject, siblingLink);
        if (RzaGuidCompare(child->klass->id.guid, &rzaCLASS_DSOUND_VOICE) == 0 && child->klass->commit != nullptr) {
            child->klass->commit(child);
        }
        link = next;
    }
}

// One pass of the device: voices, then listener, window focus, environment and speaker setup. The
// setters leave changed bits behind, and this is where they reach DirectSound, so a device that is
// not committed keeps its old settings.
void *DeviceCommit(RzaObject *object) {
    CommitVoices(object);
    RzaDSoundDevice *d = RzaDSoundDeviceData(object);
    if (d->listener != nullptr) ApplyListener(d);
    // DirectSound silences buffers without global focus when the window of the cooperative level
    // loses the focus. A device with no window of its own therefore has to follow the foreground
    // window from time to time.
    if (d->window == nullptr && (d->flags & RZA_DSDEV_GLOBAL_FOCUS) == 0) {
        // A count of 0 makes the call at once and reloads 30. The next 29 commits bring it down to
        // 1, and the 30th reaches 0 and calls again.
        if (d->cooperativeCountdown == 0 || --d->cooperativeCountdown == 0) {
            d->dsound->SetCooperativeLevel(CooperativeWindow(nullptr), DSSCL_PRIORITY);
            d->cooperativeCountdown = 30;
        }
    }
    const RzUInt32 environmental = RZA_DSDEV_ENV_SUPPORT | RZA_DSDEV_SOFTMIXER;
    if ((d->flags & RZA_DSDEV_ENV_CHANGED) != 0 && (d->flags & environmental) != 0) {
        // Without an extension in the driver the environment goes to the software reverb, which
        // exists while a stream is playing. With one, the carrier's property set takes it.
        if ((d->flags & RZA_DSDEV_ENV_SUPPORT) == 0) {
            if (d->reverb.mediaObject != nullptr) RzaReverbSetEnvironment(&d->reverb, &d->environment);
        } else {
            RzaEaxApplyListener(&d->carrier, d->flags, &d->environment);
        }
    }
    d->flags &= ~RZA_DSDEV_ENV_CHANGED;
    if ((d->flags & RZA_DSDEV_OUTPUT_CHANGED) != 0) {
        d->dsound->SetSpeakerConfig(RzaOutputModeToSpeaker(d->outputMode));
        d->flags &= ~RZA_DSDEV_OUTPUT_CHANGED;
    }
    return object;
}

// Builds the device in stages, with ok carrying the result from one stage to the next so that a
// single block near the end undoes a failure. The carrier is made for probing first and made again
// once its final form is known; the mixer and the DirectSound listener follow, as both depend on
// the flags settled before them.
void *DeviceConstruct(RzaObject *object, RzaObject *, void *params, RzaAllocFunc, void *) {
    const RzaDSoundDeviceParams *p = static_cast<const RzaDSoundDeviceParams *>(params);
    RzaDSoundDevice *d = new (object->data) RzaDSoundDevice();
    if (!ComAcquire()) return nullptr;
    d->head.voiceCount = p->voiceCount;
    d->window = static_cast<HWND>(p->window);
    d->masterVolume = 1.0f;
    d->flags = RzaDSoundDeviceWantedFlags(p);
    const RzBool global = (d->flags & RZA_DSDEV_GLOBAL_FOCUS) != 0;
    if (FAILED(seam.create(static_cast<const GUID *>(p->deviceGuid), &d->dsound))) {
        d->dsound = nullptr;
        ComRelease();
        return nullptr;
    }
    // This has to come before the primary format is set, since DirectSound refuses a format change
    // at the normal level.
    d->dsound->SetCooperativeLevel(CooperativeWindow(d->window), global ? DSSCL_NORMAL : DSSCL_PRIORITY);
    RzUInt32 rate = p->rate, bits = p->bits;
    // With global focus the device runs at the normal level, so the requested rate and bits are
    // taken as they are. Otherwise both are replaced by what the primary buffer really accepted.
    if (global || !RzaDSoundPrimaryFormat(d->dsound, 2, &rate, &bits, (d->flags & RZA_DSDEV_LIBRARY3D) == 0, nullptr)) {
        rate = p->rate;
        bits = p->bits;
    }
    d->head.rate = rate;
    d->head.bits = static_cast<RzUInt16>(bits);

    bool ok = true;
    DWORD carrierFlags = DSBCAPS_CTRLVOLUME;
    // Unless software was asked for, the free hardware 3D buffers decide: one or more puts the
    // carrier in hardware, none turns the software flag on. The carrier's location follows from
    // that flag.
    if ((d->flags & RZA_DSDEV_SOFTWARE) == 0) {
        DSCAPS caps = {};
        caps.dwSize = sizeof(caps);
        if (FAILED(seam.getCaps(d->dsound, &caps))) ok = false;
        else if (caps.dwFreeHw3DAllBuffers != 0) carrierFlags |= DSBCAPS_LOCHARDWARE;
        else d->flags |= RZA_DSDEV_SOFTWARE;
    }
    if ((d->flags & RZA_DSDEV_SOFTWARE) != 0) carrierFlags |= DSBCAPS_LOCSOFTWARE;
    if (global) carrierFlags |= DSBCAPS_GLOBALFOCUS;
    if (ok && CreateCarrier(d, carrierFlags, 1) == nullptr) {
        // A second try makes sense just when the first asked for hardware. A carrier that already
        // failed in software leaves ok false here and ends the construction.
        ok = (carrierFlags & DSBCAPS_LOCHARDWARE) != 0;
        carrierFlags = (carrierFlags & ~DSBCAPS_LOCHARDWARE) | DSBCAPS_LOCSOFTWARE;
        if (ok) ok = CreateCarrier(d, carrierFlags, 1) != nullptr;
    }
    if (ok && p->environment != 0) {
        d->flags |= RzaEaxProbe(&d->carrier);
        // An environment was asked for but the driver has no extension for it, so the software
        // flag goes on, which makes the step below create the mixer.
        if ((d->flags & (RZA_DSDEV_ENV_SUPPORT | RZA_DSDEV_SOFTWARE)) == 0) d->flags |= RZA_DSDEV_SOFTWARE;
    }
    // The probing carrier had 3D control and may hold test values. The lasting one starts afresh,
    // and has 3D control only when DirectSound and not the library places the sounds.
    if (ok) {
        RzaDSoundBufferRelease(&d->carrier);
        ok = CreateCarrier(d, carrierFlags, (d->flags & RZA_DSDEV_LIBRARY3D) == 0) != nullptr;
    }
    // The mixer hangs under this device object and runs at the rate settled above, which is why it
    // cannot be created earlier.
    if (ok && p->environment != 0 && (d->flags & RZA_DSDEV_SOFTWARE) != 0) {
        d->flags |= RZA_DSDEV_SOFTMIXER;
        RzaSoftMixerParams mp = {object, p->voiceCount, d->head.rate, p->latencyMs / 2};
        d->mixer = RzaSoftMixerCreate(&mp, 0, nullptr, nullptr);
        ok = d->mixer != nullptr;
    }
    if (ok && (d->flags & RZA_DSDEV_LIBRARY3D) == 0) {
        // DirectSound hands out its listener through a primary buffer created with 3D control,
        // hence the 1.
        IDirectSoundBuffer *primary = RzaDSoundPrimaryBuffer(d->dsound, 1);
        ok = primary != nullptr &&
             SUCCEEDED(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void **>(&d->listener3D))) &&
             SUCCEEDED(d->listener3D->QueryInterface(IID_IKsPropertySet,
                                                     reinterpret_cast<void **>(&d->listenerProperties)));
        // The interfaces queried from the primary buffer hold references of their own, so this one
        // can go whether or not the queries worked.
        if (primary != nullptr) primary->Release();
        if (ok) {
            // A neutral start: normal Doppler, no movement, looking along +z with +y up. Later
            // changes come from an attached listener through ApplyListener.
            d->listener3D->SetDopplerFactor(1.0f, DS3D_IMMEDIATE);
            d->listener3D->SetVelocity(0.0f, 0.0f, 0.0f, DS3D_IMMEDIATE);
            d->listener3D->SetOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, DS3D_IMMEDIATE);
        }
    }
    // Gives back whatever the stages above got hold of. The mixer goes before DirectSound, and the
    // COM count drops last, after the last interface is released.
    if (!ok) {
        if (d->mixer != nullptr) RzaObjectDestroy(d->mixer, nullptr, nullptr);
        d->mixer = nullptr;
        RzaDSoundStreamSet(object, nullptr);
        DeviceRelease(d);
        ComRelease();
        return nullptr;
    }
    if (RzaZoomFxProbe(&d->carrier)) d->flags |= RZA_DSDEV_ZOOMFX;
    RzaDSoundSetMasterVolume(object, 1.0f);
    // Only stereo is forced on the system, at the next commit. For another requested mode the
    // device takes over the speaker setup that DirectSound reports.
    if (p->outputMode == RZA_OUTPUT_STEREO)
        RzaDSoundSetOutputMode(object, RZA_OUTPUT_STEREO);
    else
        d->outputMode = RzaDSoundGetOutputMode(object);
    // Raising the changed bit makes the first commit send the default environment, so the driver
    // or the reverb does not depend on a caller setting one.
    if ((d->flags & (RZA_DSDEV_ENV_SUPPORT | RZA_DSDEV_SOFTMIXER)) != 0) {
        d->environment = kRzaDefaultEnvironment;
        d->flags |= RZA_DSDEV_ENV_CHANGED;
    }
    return object;
}

// The stream ends first because its feeder thread works on the buffer and the reverb. The listener
// is detached while the mixer still exists to be told, and COM closes after the last DirectSound
// interface is gone.
void DeviceDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaDSoundDevice *d = RzaDSoundDeviceData(object);
    RzaDSoundStreamSet(object, nullptr);
    RzaDeviceAttachListener(object, nullptr);
    if (d->mixer != nullptr) RzaObjectDestroy(d->mixer, nullptr, nullptr);
    d->mixer = nullptr;
    DeviceRelease(d);
    d->~RzaDSoundDevice();
    ComRelease();
}

// Slots 0, 2 and 3 take a pointer to the value, while 1, 4 and 5 take the object or record itself.
// Null detaches the listener in slot 1 and stops the stream in slot 4; slot 2 refuses it, and
// slots 0 and 3 need a real pointer. The numbers must match the order of rzaDEVICE_SETTABLE.
RzBool DeviceSet(RzaObject *object, RzInt32 index, void *value) {
    RzaDSoundDevice *d = RzaDSoundDeviceData(object);
    switch (index) {
    case 0: RzaDSoundSetMasterVolume(object, *static_cast<const RzReal *>(value)); return 1;
    case 1: RzaDeviceAttachListener(object, static_cast<RzaObject *>(value)); return 1;
    case 2:
        if (value == nullptr) return 0;
        d->environment = *static_cast<const RzaEnvironment *>(value);
        d->flags |= RZA_DSDEV_ENV_CHANGED;
        return 1;
    case 3: RzaDSoundSetOutputMode(object, *static_cast<const RzInt32 *>(value)); return 1;
    case 4: RzaDSoundStreamSet(object, static_cast<const RzaStreamProducer *>(value)); return 1;
    case 5: RzaDeviceSetVoiceList(object, static_cast<const RzaVoiceList *>(value)); return 1;
    default: return 0;
    }
}

// Here value points to the place that receives the result, except in slot 2. The slot numbers
// differ from those of DeviceSet: 4 returns a free voice and there is no 5.
RzBool DeviceGet(RzaObject *object, RzInt32 index, void *value) {
    RzaDSoundDevice *d = RzaDSoundDeviceData(object);
    switch (index) {
    case 0: *static_cast<RzReal *>(value) = d->masterVolume; return 1;
    case 1: *static_cast<RzaObject **>(value) = d->listener; return 1;
    case 2: {
        // The slot holds the caller's record.
        RzaEnvironment *out = *static_cast<RzaEnvironment **>(value);
        if (out == nullptr) return 0;
        *out = d->environment;
        return 1;
    }
    case 3: *static_cast<RzInt32 *>(value) = RzaDSoundGetOutputMode(object); return 1;
    case 4: *static_cast<RzaObjectRef **>(value) = RzaDeviceFreeVoice(object); return 1;
    default: return 0;
    }
}

RzBool SetListenerProperty(RzaDSoundBuffer *carrier, const GUID &set, ULONG id, void *data, ULONG bytes) {
    return carrier->properties != nullptr && SUCCEEDED(seam.setProperty(carrier->properties, set, id, data, bytes));
}

RzBool Supports(RzaDSoundBuffer *carrier, const GUID &set, ULONG id) {
    // Starts at zero so that a driver that succeeds without writing an answer counts as no
    // support.
    ULONG support = 0;
    return carrier->properties != nullptr && SUCCEEDED(seam.querySupport(carrier->properties, set, id, &support)) &&
           (support & kSupportGetSet) == kSupportGetSet;
}

}  // namespace

// Replaces the DirectSound entry points. The real set is put back first, so members left null do
// not keep functions of an earlier seam, and null restores all five. The result can be passed in
// again later to restore the earlier seam, which must still exist then because its members are
// read again.
const RzaDSoundSeam *RzaDSoundSetSeam(const RzaDSoundSeam *newSeam) {
    const RzaDSoundSeam *before = installed;
    installed = newSeam;
    seam = kRealSeam;
    if (newSeam != nullptr) {
        if (newSeam->create != nullptr) seam.create = newSeam->create;
        if (newSeam->getCaps != nullptr) seam.getCaps = newSeam->getCaps;
        if (newSeam->createBuffer != nullptr) seam.createBuffer = newSeam->createBuffer;
        if (newSeam->querySupport != nullptr) seam.querySupport = newSeam->querySupport;
        if (newSeam->setProperty != nullptr) seam.setProperty = newSeam->setProperty;
    }
    return before;
}

const RzaDSoundSeam *RzaDSoundSeamInUse(void) { return &seam; }

RzaDSoundDevice *RzaDSoundDeviceData(RzaObject *device) { return static_cast<RzaDSoundDevice *>(device->data); }

// --- buffers -------------------------------------------------------------------

RzaDSoundBuffer *RzaDSoundBufferCreate(IDirectSound8 *dsound, const RzaSampleFormat *format, RzBool with3D,
                                       RzBool withProperties, DWORD flags, RzaDSoundBuffer *record) {
    *record = RzaDSoundBuffer{};
    WAVEFORMATEX wf = PcmFormat(format->channels, format->rate, format->bits);
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    // Muting beyond the maximum distance is a 3D option, so it goes in together with 3D control.
    desc.dwFlags = flags | (with3D ? DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE : 0);
    desc.dwBufferBytes = format->dataSize;
    desc.lpwfxFormat = &wf;
    if (FAILED(seam.createBuffer(dsound, &desc, &record->buffer))) {
        record->buffer = nullptr;
        return nullptr;
    }
    // The 3D interface can be had just for a buffer made with 3D control, so it is not asked for
    // otherwise. When either query fails, the buffer is released as well and the record is left
    // empty.
    bool ok = !with3D || SUCCEEDED(record->buffer->QueryInterface(IID_IDirectSound3DBuffer,
                                                                   reinterpret_cast<void **>(&record->buffer3D)));
    if (ok && withProperties) {
        ok = SUCCEEDED(record->buffer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void **>(&record->properties)));
    }
    if (!ok) {
        RzaDSoundBufferRelease(record);
        return nullptr;
    }
    return record;
}

// Extra interfaces go before the buffer they belong to. The pointers end up null, so an empty or
// already released record is accepted.
void RzaDSoundBufferRelease(RzaDSoundBuffer *record) {
    ReleaseCom(&record->properties);
    ReleaseCom(&record->buffer3D);
    ReleaseCom(&record->buffer);
}

// The copy shares its sample memory with the source, as DirectSound duplicates do, so writing
// samples through one changes both. Its interfaces are its own and are queried anew, the same ones
// the source has, which lets a duplicate be used wherever its source could be.
RzaDSoundBuffer *RzaDSoundBufferDuplicate(IDirectSound8 *dsound, const RzaDSoundBuffer *source,
                                          RzaDSoundBuffer *record) {
    *record = RzaDSoundBuffer{};
    if (source->buffer == nullptr || FAILED(dsound->DuplicateSoundBuffer(source->buffer, &record->buffer))) {
        record->buffer = nullptr;
        return nullptr;
    }
    bool ok = source->buffer3D == nullptr ||
              SUCCEEDED(record->buffer->QueryInterface(IID_IDirectSound3DBuffer,
                                                       reinterpret_cast<void **>(&record->buffer3D)));
    if (ok && source->properties != nullptr) {
        ok = SUCCEEDED(record->buffer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void **>(&record->properties)));
    }
    if (!ok) {
        RzaDSoundBufferRelease(record);
        return nullptr;
    }
    return record;
}

IDirectSoundBuffer *RzaDSoundPrimaryBuffer(IDirectSound8 *dsound, RzBool with3D) {
    // Size and format stay zero, as DirectSound demands for a primary buffer; the format is set
    // afterwards with SetFormat.
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | (with3D ? DSBCAPS_CTRL3D : 0);
    IDirectSoundBuffer *primary = nullptr;
    if (FAILED(seam.createBuffer(dsound, &desc, &primary))) return nullptr;
    return primary;
}

RzBool RzaDSoundPrimaryFormat(IDirectSound8 *dsound, RzUInt32 channels, RzUInt32 *rate, RzUInt32 *bits, RzBool with3D,
                              IDirectSoundBuffer **out) {
    IDirectSoundBuffer *primary = RzaDSoundPrimaryBuffer(dsound, with3D);
    if (primary == nullptr) return 0;
    bool set = false;
    // Tries fewer bits at the same rate until a format is taken: 24 leads to 24, 16 and 8. After 8
    // the count reaches 0, which fails the test, and the function returns 0 with the caller's
    // values unchanged.
    for (RzUInt32 b = *bits; b >= 8 && !set; b -= 8) {
        WAVEFORMATEX wf = PcmFormat(channels, *rate, b);
        set = SUCCEEDED(primary->SetFormat(&wf));
    }
    WAVEFORMATEX actual = {};
    // SetFormat may succeed with the nearest format the device has, so the real one is read back
    // and handed to the caller.
    const bool read = set && SUCCEEDED(primary->GetFormat(&actual, sizeof(actual), nullptr));
    if (read) {
        *rate = actual.nSamplesPerSec;
        *bits = actual.wBitsPerSample;
    }
    // Ownership passes to the caller only on success and when out is given; in the other cases the
    // buffer is released here.
    if (read && out != nullptr)
        *out = primary;
    else
        primary->Release();
    return read;
}

// --- environment probes --------------------------------------------------------

RzBool RzaEaxApplyListener(RzaDSoundBuffer *carrier, RzUInt32 flags, const RzaEnvironment *e) {
    // The flags pick one extension, I3DL2 ahead of the others. The block is sent whole, so its
    // fields must keep the order and size of the driver's record: twelve fields of 4 bytes make
    // 48.
    if ((flags & RZA_DSDEV_I3DL2) != 0) {
        // The twelve properties as they are, written field by field.
        struct {
            LONG room, roomHF;
            FLOAT rolloff, decayTime, decayHFRatio;
            LONG reflections;
            FLOAT reflectionsDelay;
            LONG reverb;
            FLOAT reverbDelay, diffusion, density, hfReference;
        } block = {e->room,        e->roomHF,      e->roomRolloffFactor, e->decayTime,
                   e->decayHFRatio, e->reflections, e->reflectionsDelay,  e->reverb,
                   e->reverbDelay, e->diffusion,   e->density,           e->hfReference};
        static_assert(sizeof(block) == 48, "I3DL2 listener properties are 48 bytes");
        return SetListenerProperty(carrier, kI3DL2ListenerSet, 0, &block, sizeof(block));
    }
    // The environment number from this conversion also goes into the EAX 2.0 block below, so it is
    // worked out ahead of both branches.
    const RzaEax1Listener eax1 = RzaEax1FromEnvironment(e);
    if ((flags & RZA_DSDEV_EAX1) != 0) {
        struct {
            DWORD environment;
            FLOAT volume, decayTime, damping;
        } block = {eax1.environment, eax1.volume, eax1.decayTime, eax1.damping};
        static_assert(sizeof(block) == 16, "EAX 1.0 listener is 16 bytes");
        return SetListenerProperty(carrier, kEax1ListenerSet, 0, &block, sizeof(block));
    }
    if ((flags & RZA_DSDEV_EAX2) != 0) {
        struct {
            LONG room, roomHF;
            FLOAT rolloff, decayTime, decayHFRatio;
            LONG reflections;
            FLOAT reflectionsDelay;
            LONG reverb;
            FLOAT reverbDelay;
            DWORD environment;
            FLOAT size, diffusion, airAbsorptionHF;
            DWORD flags;
        } block = {e->room,         e->roomHF,           e->roomRolloffFactor, e->decayTime,
                   e->decayHFRatio, e->reflections,      e->reflectionsDelay,  e->reverb,
                   e->reverbDelay,  eax1.environment,    e->density * 0.01f,   e->diffusion * 0.01f,
                   -5.0f,           0};
        static_assert(sizeof(block) == 56, "EAX 2.0 listener is 56 bytes");
        // The listener block is property 1 in this set and property 0 in the other two; the table
        // in RzaEaxProbe has to use the same numbers.
        return SetListenerProperty(carrier, kEax2ListenerSet, 1, &block, sizeof(block));
    }
    return 0;
}

// Returns the flag of the first extension that works, or 0. The order of the table is the order of
// preference, so a driver with both EAX 2.0 and EAX 1.0 yields EAX 2.0 alone.
RzUInt32 RzaEaxProbe(RzaDSoundBuffer *carrier) {
    static const struct {
        const GUID *set;
        ULONG id;
        RzUInt32 flag;
    } kProbes[] = {{&kI3DL2ListenerSet, 0, RZA_DSDEV_I3DL2},
                   {&kEax2ListenerSet, 1, RZA_DSDEV_EAX2},
                   {&kEax1ListenerSet, 0, RZA_DSDEV_EAX1}};
    for (const auto &probe : kProbes) {
        // A driver's answer to the query is not enough: the default environment must also be
        // written successfully. Passing the single flag makes RzaEaxApplyListener use just the set
        // being probed.
        if (Supports(carrier, *probe.set, probe.id) &&
            RzaEaxApplyListener(carrier, probe.flag, &kRzaDefaultEnvironment)) {
            return probe.flag;
        }
    }
    return 0;
}

RzBool RzaZoomFxProbe(RzaDSoundBuffer *carrier) { return Supports(carrier, kZoomFxSet, 0); }

// --- device --------------------------------------------------------------------

void RzaDSoundDeviceDefaults(RzInt32, void *params) {
    RzaDSoundDeviceParams *p = static_cast<RzaDSoundDeviceParams *>(params);
    IDirectSound8 *dsound = nullptr;
    // Opens the default device for a moment to read its capabilities. When it cannot be opened or
    // queried, the defaults are worked out without them.
    if (FAILED(seam.create(nullptr, &dsound))) {
        RzaDSoundDeviceDefaultsFromCaps(p, nullptr);
        return;
    }
    DSCAPS caps = {};
    caps.dwSize = sizeof(caps);
    if (FAILED(seam.getCaps(dsound, &caps))) {
        RzaDSoundDeviceDefaultsFromCaps(p, nullptr);
    } else {
        RzaDSoundCapsInfo info = {caps.dwMinSecondarySampleRate, caps.dwMaxSecondarySampleRate,
                                  caps.dwFreeHwMixingAllBuffers, caps.dwFreeHwMixingStaticBuffers,
                                  caps.dwFreeHw3DAllBuffers,     caps.dwFreeHw3DStaticBuffers};
        RzaDSoundDeviceDefaultsFromCaps(p, &info);
    }
    // Environmental effects are wanted by default; the probe on a test
    // buffer could only confirm that.
    dsound->Release();
}

RzaClass *RzaDSoundDeviceRegister(void) {
    // The remembered pointer counts only while the registry still finds the same class under this
    // id; otherwise the class is built again.
    if (deviceClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr) == deviceClass)
        return deviceClass;
    RzaClass *klass = RzaClassCreate(nullptr, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, kClassHint);
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, &rzaCLASS_DSOUND_DEVICE, nullptr);
    RzaClassEntriesFill(deviceSettable, rzaDEVICE_SETTABLE, 6, DeviceSet);
    RzaClassEntriesFill(deviceReadable, rzaDEVICE_READABLE, 5, DeviceGet);
    RzaInterface *iface = RzaClassSetAttributes(klass, deviceSettable, 6, deviceReadable, 5) == nullptr
                              ? nullptr
                              : RzaInterfaceRegisterStatic(&deviceInterface, &rzaIID_DSOUND_DEVICE,
                                                           deviceInterfaceSettable, rzaDEVICE_SETTABLE, 6,
                                                           deviceInterfaceReadable, rzaDEVICE_READABLE, 5);
    // Undoes a half-finished registration, the interface before the class, so that a later attempt
    // starts with neither. The deviceClass pointer is set only at the end, after success.
    if (iface == nullptr || RzaClassSetInterface(klass, iface) == nullptr) {
        if (iface != nullptr) RzaInterfaceDestroy(iface);
        RzaClassDestroy(klass);
        return nullptr;
    }
    // The instance size shares this word with a value placed from bit 28 upwards, so the size has
    // to stay below 2^28 bytes.
    klass->sizeWord = static_cast<RzUInt32>(sizeof(RzaDSoundDevice)) | (3u << 28);
    klass->paramSize = sizeof(RzaDSoundDeviceParams);
    klass->instancesPerBlock = 1;
    klass->construct = DeviceConstruct;
    klass->commit = DeviceCommit;
    klass->destruct = DeviceDestruct;
    klass->defaults = RzaDSoundDeviceDefaults;
    deviceClass = klass;
    return klass;
}

void RzaDSoundDeviceUnregister(void) {
    // The comparison makes sure that the interface found under this id is the one registered here,
    // so a second call or a failed registration destroys nothing.
    if (RzaInterfaceFind(&rzaIID_DSOUND_DEVICE) == &deviceInterface) RzaInterfaceDestroy(&deviceInterface);
    if (deviceClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr) == deviceClass)
        RzaClassDestroy(deviceClass);
    deviceClass = nullptr;
}

RzaObjectRef *RzaDSoundDeviceCreate(RzaObjectRef *parent, RzaDSoundDeviceParams *params, RzaInterface *iface,
                                    const RzaRefParams *refParams) {
    if (deviceClass == nullptr) return nullptr;
    return RzaObjectCreateRef(deviceClass, parent, params, iface, refParams);
}

// Stores the volume and marks the voices directly under this device; the voices themselves have to
// act on the mark. The mixer keeps its own copy and is told at once.
void RzaDSoundSetMasterVolume(RzaObject *object, RzReal volume) {
    RzaDSoundDevice *d = RzaDSoundDeviceData(object);
    d->masterVolume = volume;
    RzaClass *voiceClass = RzaClassFind(deviceClass, &rzaCLASS_DSOUND_VOICE, nullptr);
    for (RzListNode *n = object->children.next; n != &object->children; n = n->next) {
        RzaObject *child = RZ_CONTAINER(n, RzaObject, siblingLink);
        if (child->klass == voiceClass) RzaDSoundVoiceData(child)->flags |= RZA_DSVOICE_VOLUME_CHANGED;
    }
    if (d->mixer != nullptr) RzaSoftMixerSet(d->mixer, 0, &volume);
}

void RzaDeviceAttachListener(RzaObject *object, RzaObject *listener) {
    RzaDSoundDevice *d = RzaDSoundDeviceData(object);
    // Just the pointer is kept, and DeviceCommit reads the listener's data on each pass. A
    // listener must therefore be detached with null before it is destroyed.
    d->listener = listener;
    if (d->mixer != nullptr) RzaSoftMixerSet(d->mixer, 1, listener);
}

void RzaDSoundSetOutputMode(RzaObject *object, RzInt32 mode) {
    RzaDSoundDevice *d = RzaDSoundDeviceData(object);
    d->outputMode = mode;
    // The mixer gets the mode now, DirectSound at the next commit.
    d->flags |= RZA_DSDEV_OUTPUT_CHANGED;
    if (d->mixer != nullptr) RzaSoftMixerSet(d->mixer, 3, &mode);
}

// Asks DirectSound and not the stored mode, so a mode that was set but not yet committed does not
// show here. The stored one is the answer when the query fails.
RzInt32 RzaDSoundGetOutputMode(RzaObject *object) {
    RzaDSoundDevice *d = RzaDSoundDeviceData(object);
    DWORD config = 0;
    if (d->dsound == nullptr || FAILED(d->dsound->GetSpeakerConfig(&config))) return d->outputMode;
    return RzaOutputModeFromSpeaker(config);
}

// --- streaming -----------------------------------------------------------------

void RzaDSoundStreamSet(RzaObject *object, const RzaStreamProducer *producer) {
    // Starts streaming from a producer, or stops it on null. While a stream runs another producer
    // is ignored, so a change needs a stop in between. Nothing is reported on failure; streaming
    // simply stays 0 and a new attempt is possible.
    RzaDSoundDevice *d = RzaDSoundDeviceData(object);
    if (producer == nullptr) {
        if (!d->streaming) return;
        // The thread writes into the stream buffer and runs the reverb, so it has to be gone
        // before either is released below.
        RzaStreamFeederStop(&d->feeder);  // joins the feeding thread
        if (d->stream.buffer != nullptr) d->stream.buffer->Stop();
        if (d->reverb.mediaObject != nullptr) RzaReverbRelease(&d->reverb);
        RzaDSoundBufferRelease(&d->stream);
        d->streaming = 0;
        return;
    }
    if (d->streaming || producer->halfBlockBytes == 0) return;
    const RzUInt32 h = producer->halfBlockBytes;
    const RzBool withReverb = (d->flags & RZA_DSDEV_SOFTMIXER) != 0;
    RzaSampleFormat f{};
    f.rate = d->head.rate;
    f.dataType = &rzaDATATYPE_PCM;
    f.bits = static_cast<RzUInt8>(d->head.bits);
    f.channels = 2;
    // The buffer holds two half blocks, so that one can be refilled while the other plays. With
    // halfBlockBytes at 4096 it is 8192 bytes long.
    f.dataSize = 2 * h;
    DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
    if ((d->flags & RZA_DSDEV_GLOBAL_FOCUS) != 0) flags |= DSBCAPS_GLOBALFOCUS;
    if (RzaDSoundBufferCreate(d->dsound, &f, 0, 0, flags, &d->stream) == nullptr) return;
    // A reverb is needed only with the software mixer, where no driver extension takes the
    // environment; without the mixer this step counts as done.
    bool ok = !withReverb || RzaReverbCreate(kI3DL2ReverbClass, 2, d->head.rate, d->head.bits, &d->reverb) != nullptr;
    void *part1 = nullptr, *part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    if (ok) ok = SUCCEEDED(d->stream.buffer->Lock(0, 2 * h, &part1, &bytes1, &part2, &bytes2, 0));
    if (ok) {
        // New buffer memory holds undefined data and playback starts before the feeder does, so
        // silence is written over both locked parts first. The second part is null when the lock
        // did not wrap.
        std::memset(part1, 0, bytes1);
        if (part2 != nullptr) std::memset(part2, 0, bytes2);
        ok = SUCCEEDED(d->stream.buffer->Unlock(part1, bytes1, part2, bytes2)) &&
             SUCCEEDED(d->stream.buffer->Play(0, 0, DSBPLAY_LOOPING));
    }
    RzaStreamTarget target;
    RzaDSoundStreamTargetOf(d->stream.buffer, &target);
    // Null tells the feeder to run without an effect.
    const RzaReverbEffect *effect = withReverb && ok ? RzaReverbEffectOf(&d->reverb, &d->effect) : nullptr;
    if (ok) ok = RzaStreamFeederInit(&d->feeder, producer, &target, effect, d->head.bits, d->head.rate);
    if (ok && !RzaStreamFeederStart(&d->feeder)) {
        RzaStreamFeederStop(&d->feeder);  // frees the delay line
        ok = false;
    }
    // Stops playback before the release and leaves streaming at 0, so that a later stop or the
    // destructor finds nothing to do.
    if (!ok) {
        if (d->stream.buffer != nullptr) d->stream.buffer->Stop();
        if (d->reverb.mediaObject != nullptr) RzaReverbRelease(&d->reverb);
        RzaDSoundBufferRelease(&d->stream);
        return;
    }
    d->streaming = 1;
}

// --- registration --------------------------------------------------------------

static RzBool DeviceStep() { return RzaDSoundDeviceRegister() != nullptr; }
// These small wrappers turn the class pointer a registration returns into the truth value that
// RzaRunSteps works with.
static RzBool VoiceStep() { return RzaDSoundVoiceRegister() != nullptr; }
static RzBool MixerStep() { return RzaSoftMixerRegister() != nullptr; }
static RzBool SoftVoiceStep() { return RzaSoftVoiceRegister() != nullptr; }
static RzBool HandlerStep() { return RzaDSoundWaveHandlerRegister() != nullptr; }
static RzBool DemuxStep() { return RzaDemuxRegister() != nullptr; }
static RzBool StreamStep() { return RzaStreamRegister() != nullptr; }
static RzBool PlayerStep() { return RzaPlayerRegister() != nullptr; }
static RzBool OutputStep() { return RzaDSoundStreamOutputRegister() != nullptr; }
static RzBool DecoderStep() { return RzaDSDecoderRegister() != nullptr; }

RzBool RzaRegisterDeviceClasses(void) {
    // The interfaces come first: the player and node classes take them as
    // their primary interface.
    static const RzaStepFunc kInterfaces[] = {RzaPlayerInterfaceRegister, RzaNodeInterfacesRegister};
    // The device class goes first, and the handlers in the next table wait until the classes they
    // hang under exist.
    static const RzaStepFunc kClasses[] = {DeviceStep, VoiceStep,  MixerStep,  SoftVoiceStep, DemuxStep,
                                           StreamStep, PlayerStep, OutputStep, DecoderStep};
    static const RzaStepFunc kHandlers[] = {HandlerStep, RzaSoftWaveHandlerRegisterStep};
    // The counts must match the lengths of the three tables; a step added without raising its
    // count would not run.
    if (RzaRunSteps(kInterfaces, 2) && RzaRunSteps(kClasses, 9) && RzaRunSteps(kHandlers, 2)) return 1;
    // A failure takes everything down, including steps that had not run, so each unregister
    // function has to cope with a class that is not registered.
    RzaUnregisterDeviceClasses();
    return 0;
}

void RzaUnregisterDeviceClasses(void) {
    // The handlers first: each hangs under one of the classes.
    RzaDSoundWaveHandlerUnregister();
    RzaSoftWaveHandlerUnregister();
    // The player thread stops before the node classes go.
    RzaPlayerUnregister();
    RzaDSDecoderUnregister();
    RzaDSoundStreamOutputUnregister();
    RzaStreamUnregister();
    RzaDemuxUnregister();
    // The two interfaces go only after the node and player classes that use them as their primary
    // interface.
    RzaNodeInterfacesUnregister();
    RzaPlayerInterfaceUnregister();
    RzaSoftVoiceUnregister();
    RzaSoftMixerUnregister();
    RzaDSoundVoiceUnregister();
    // The device class was registered first among the classes and goes last.
    RzaDSoundDeviceUnregister();
}
