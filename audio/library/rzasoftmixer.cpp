/*
 * Wraps the mixer and voice records of the signal path as objects of the class system.
 * Constructing a mixer finds or creates an output device, allocates its blocks and installs
 * RzaSoftMixerProduce as the device's producer; constructing a voice links it into its mixer's
 * list. Voice settings arrive by row number, are stored in the record and, for some rows, leave a
 * change bit for the next update. The mixer's semaphore separates all this from the feeding
 * thread, and it is not recursive, so code that holds it must not call a function that waits on
 * it. The mixer class has to be registered before the voice class, which is its child.
 */
#include "rzasoftmixer.h"

#include <cstring>
#include <new>

#include "rzadsoundmode.h"
#include "rzasoftwave.h"

const RzaGuid rzaCLASS_SOFTMIXER = {0x52F6E329, 0x8ED6, 0x49FA, {0x86, 0x99, 0x1F, 0x3B, 0x2A, 0x90, 0xA4, 0x7A}};
const RzaGuid rzaIID_SOFTMIXER = {0xA7FB2961, 0x7EDF, 0x4AC4, {0xAB, 0x99, 0x5B, 0xE2, 0x84, 0xBE, 0x84, 0x84}};
const RzaGuid rzaCLASS_SOFTVOICE = {0x85510C74, 0x6396, 0x476B, {0x8D, 0x9E, 0xE0, 0x7A, 0xF5, 0x0D, 0xE7, 0x4B}};
const RzaGuid rzaIID_SOFTVOICE = {0x36F5AF07, 0x8FC2, 0x46E1, {0x8A, 0x87, 0xFC, 0x20, 0x86, 0x42, 0x41, 0x29}};

namespace {

const RzMemoryHint kClassHint = 0x3080C;
const RzMemoryHint kVoiceClassHint = 0x3080D;

// Settable row 4 of the device interface: the streaming producer.
const RzInt32 kDeviceSetProducer = 4;

// The voice's rows: row 0 its own loop start, rows 1.. the 3D voice's.
const RzaAttributeDesc kLoopStartSet = {
    {0x56CD7508, 0x1EA3, 0x4410, {0xBA, 0x5E, 0xB7, 0xDA, 0xC0, 0x4E, 0x1D, 0x76}}, &rzaTYPE_INT32};
const RzaAttributeDesc kLoopStartGet = {
    {0xD5C373FD, 0x7BDE, 0x4E1A, {0x81, 0x42, 0xA0, 0xDA, 0xED, 0x70, 0xC6, 0x3A}}, &rzaTYPE_INT32};
// One own row plus 12 settable and 13 readable rows of the 3D voice. These counts must match the
// row numbers handled in RzaSoftVoiceSet (0 to 12) and RzaSoftVoiceGet (0 to 13).
const RzInt32 kVoiceSettableCount = 13;
const RzInt32 kVoiceReadableCount = 14;
// Empty until BuildVoiceDescriptions joins the two sources; RzaSoftVoiceRegister runs it before
// the tables below are filled from these.
RzaAttributeDesc voiceSettableDesc[kVoiceSettableCount];
RzaAttributeDesc voiceReadableDesc[kVoiceReadableCount];

RzaClass *mixerClass = nullptr;
RzaInterface mixerInterface;
// The sizes 6 and 5 are repeated as counts in RzaSoftMixerRegister and as the cases of
// RzaSoftMixerSet and MixerGet; change them together.
RzaInterfaceEntry mixerInterfaceSettable[6];
RzaInterfaceEntry mixerInterfaceReadable[5];
RzaAttributeEntry mixerSettable[6];
RzaAttributeEntry mixerReadable[5];

RzaClass *voiceClass = nullptr;
RzaInterface voiceInterface;
RzaInterfaceEntry voiceInterfaceSettable[kVoiceSettableCount];
RzaInterfaceEntry voiceInterfaceReadable[kVoiceReadableCount];
RzaAttributeEntry voiceSettable[kVoiceSettableCount];
RzaAttributeEntry voiceReadable[kVoiceReadableCount];

// 8-byte alignment for the 64-bit positions.
RzUInt32 SizeWord(std::size_t size) { return static_cast<RzUInt32>(size) | (3u << 28); }

// Visitor for RzaObjectForEach: 1 goes on to the next object, 0 ends the walk at the first match.
// Without a match the caller's pointer keeps its null, which is how MixerConstruct tells that no
// device exists.
RzBool IsDevice(RzaObject *object, void *userData) {
    if (RzaGuidCompare(object->klass->id.guid, &rzaCLASS_DSOUND_DEVICE) != 0) return 1;
    *static_cast<RzaObject **>(userData) = object;
    return 0;
}

// As the device is null here, the rate of 48000 does not last: MixerConstruct replaces it with the
// rate of the device it finds or creates.
void Defaults(RzInt32, void *params) {
    *static_cast<RzaSoftMixerParams *>(params) = RzaSoftMixerParams{nullptr, 48, 48000, 20};
}

// Installs or, with a null value, removes the producer. The block size is in bytes: a stereo frame
// of 16-bit samples takes 4, so 960 frames give 3840.
RzBool StreamSet(RzaSoftMixer *mixer, RzBool start) {
    RzaStreamProducer producer = {RzaSoftMixerProduce, 4 * mixer->framesPerBlock, mixer};
    return RzaObjectSetByGuid(static_cast<RzaObject *>(mixer->device), &rzaDEVICE_SETTABLE[kDeviceSetProducer].guid,
                              start ? &producer : nullptr);
}

// Serves both the destructor and the constructor's failure paths, so it may meet a mixer that is
// only partly built. The producer must not be installed any more when this runs, because
// RzaSoftMixerProduce works in the memory freed here.
void MixerRelease(RzaSoftMixer *mixer) {
    RzEngineFree(mixer->blocks[1]);  // the start of the one allocation
    mixer->blocks[0] = mixer->blocks[1] = nullptr;
    // Only a device the constructor created itself is destroyed; one that was passed in or found
    // by the search stays alive for its other users.
    if ((mixer->flags & RZA_SOFTMIXER_OWNS_DEVICE) != 0 && mixer->device != nullptr) {
        RzaObjectDestroy(static_cast<RzaObject *>(mixer->device), nullptr, nullptr);
    }
    mixer->device = nullptr;
    RzaSemaphoreClose(mixer->semaphore);
    mixer->semaphore = nullptr;
}

void *MixerConstruct(RzaObject *object, RzaObject *, void *params, RzaAllocFunc, void *) {
    const RzaSoftMixerParams *p = static_cast<const RzaSoftMixerParams *>(params);
    // The empty parentheses zero the whole record first, so flags, listener and the pointers start
    // as 0 and MixerRelease can rely on them after an early failure.
    RzaSoftMixer *mixer = new (object->data) RzaSoftMixer();
    mixer->voiceCount = p->voiceCount;
    mixer->masterVolume = 1.0f;
    mixer->outputMode = RZA_OUTPUT_STEREO;
    mixer->rate = p->rate;
    RzListInit(&mixer->voices);
    RzaObject *device = p->device;
    if (device == nullptr) {
        // An existing device is preferred; a new one is created, and marked as owned, only when
        // the walk finds none.
        RzaObjectForEach(IsDevice, &device);
        if (device == nullptr) {
            RzaClass *deviceClass = RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr);
            // This return and the next need no MixerRelease: there is no block, no semaphore and
            // no owned device yet.
            if (deviceClass == nullptr) return nullptr;
            device = RzaObjectCreate(deviceClass, nullptr, 0, nullptr, nullptr, nullptr);
            if (device == nullptr) return nullptr;
            mixer->flags |= RZA_SOFTMIXER_OWNS_DEVICE;
        }
        // The instance data is read as an RzaDeviceHead, so that head has to lie at the start of
        // the device's data. The rate must be settled before the block size is computed from it.
        mixer->rate = static_cast<const RzaDeviceHead *>(device->data)->rate;
    }
    mixer->device = device;
    // c is the size of one 16-bit stereo block in bytes. For 20 ms at 48000 it is 960 frames, c =
    // 3840, and each accumulator, with 8 bytes per frame, takes 7680.
    const RzUInt32 c = RzaSoftMixerBlockBytes(p->latencyMs, mixer->rate);
    mixer->framesPerBlock = c / 4;
    mixer->accumulatorBytes = 2 * c;
    // One allocation holds four areas: the wet block at 0, the dry block at c, the dry accumulator
    // at 2c and the wet one at 4c, ending at 6c. With c = 3840 the offsets are 0, 3840, 7680 and
    // 15360, the end 23040. As c is a multiple of 4, the 32-bit accumulators stay aligned.
    RzUInt8 *block = static_cast<RzUInt8 *>(RzaCalloc(1, 6u * c, kClassHint));
    // The semaphore starts at 1 with a maximum of 1 and so works as a lock. On failure the block
    // is freed here because blocks[1] is not set yet and MixerRelease could not find it.
    if (block == nullptr || RzaSemaphoreCreate(&mixer->semaphore, 1, 1) == nullptr) {
        RzEngineFree(block);
        MixerRelease(mixer);
        return nullptr;
    }
    mixer->blocks[1] = reinterpret_cast<RzInt16 *>(block);
    mixer->blocks[0] = reinterpret_cast<RzInt16 *>(block + c);
    mixer->dryAccumulator = reinterpret_cast<RzInt32 *>(block + 2 * c);
    mixer->wetAccumulator = reinterpret_cast<RzInt32 *>(block + 4 * c);
    mixer->result.count = 2;
    // The result points at the mixer's own array, dry block first, so it holds only as long as the
    // mixer lives.
    mixer->result.blocks = mixer->blocks;
    // Comes last because the feeding thread may call RzaSoftMixerProduce from here on, and that
    // needs the semaphore, the blocks and the result in place.
    if (!StreamSet(mixer, 1)) {
        MixerRelease(mixer);
        return nullptr;
    }
    return object;
}

void MixerDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaSoftMixer *mixer = RzaSoftMixerData(object);
    // The producer is taken off before the release, or the feeding thread could still mix into
    // freed blocks.
    StreamSet(mixer, 0);
    MixerRelease(mixer);
    mixer->~RzaSoftMixer();
}

// Holds the semaphore across the whole object update, because RzaSoftVoiceUpdate, reached through
// VoiceUpdate, expects its caller to hold it. Nothing called from the update may use
// RzaSoftVoiceSet or RzaSoftVoiceGet on this mixer's voices: they would wait on the same semaphore
// forever.
void *MixerUpdate(RzaObject *object) {
    RzaSoftMixer *mixer = RzaSoftMixerData(object);
    RzaSemaphoreWait(mixer->semaphore);
    RzaObjectUpdate(object, 1);
    RzaSemaphoreRelease(mixer->semaphore);
    return object;
}

RzBool MixerGet(RzaObject *object, RzInt32 row, void *value) {
    RzaSoftMixer *mixer = RzaSoftMixerData(object);
    switch (row) {
    case 0: *static_cast<RzReal *>(value) = mixer->masterVolume; return 1;
    case 1: *static_cast<RzaObject **>(value) = mixer->listener; return 1;
    // Answers 1 without writing to value, so the caller's variable keeps what it held.
    case 2: return 1;  // the environment belongs to the device
    case 3: *static_cast<RzInt32 *>(value) = mixer->outputMode; return 1;
    case 4: *static_cast<RzaObjectRef **>(value) = RzaDeviceFreeVoice(object); return 1;
    default: return 0;
    }
}

// The parent must be a mixer, since its data is read as one without a check.
void *VoiceConstruct(RzaObject *object, RzaObject *parent, void *, RzaAllocFunc, void *) {
    RzaSoftMixer *mixer = RzaSoftMixerData(parent);
    RzaSoftVoice *voice = new (object->data) RzaSoftVoice();
    voice->state = RZA_SOFTVOICE_STOPPED;
    // Frequency equal to the mixer's rate, with a doppler ratio of 1, means one source frame per
    // output frame: a step of 1.0, or 2^32 in 32.32.
    voice->frequency = static_cast<RzReal>(mixer->rate);
    voice->dopplerRatio = voice->volume = voice->reverbSend = voice->distanceGain = 1.0f;
    voice->minimumDistance = 1.0f;
    voice->maximumDistance = 10000.0f;
    voice->gainLeft = voice->gainRight = voice->reverbGain = 255;
    // All voices of a mixer share this one scratch block, so each resampled block must be added to
    // the accumulators before the next voice is resampled.
    voice->scratch = mixer->blocks[1];
    voice->mixer = mixer;
    // Linked only once the fields are filled, because the feeding thread can reach the voice as
    // soon as it is in the list.
    RzaSemaphoreWait(mixer->semaphore);
    RzListAddHead(&mixer->voices, &voice->link);
    RzaSemaphoreRelease(mixer->semaphore);
    return object;
}

// Unlinks the voice first, so the feeding thread no longer meets it. The semaphore is released
// before RzaSoftVoiceSetWave, which takes it itself. The mixer must outlive its voices, as both
// steps go through voice->mixer.
void VoiceDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaSoftVoice *voice = RzaSoftVoiceData(object);
    RzaSemaphoreWait(voice->mixer->semaphore);
    RzListRemove(&voice->link);
    RzaSemaphoreRelease(voice->mixer->semaphore);
    RzaSoftVoiceSetWave(voice, nullptr);
    voice->~RzaSoftVoice();
}

// Takes no semaphore of its own; MixerUpdate already holds it.
void *VoiceUpdate(RzaObject *object) {
    RzaSoftVoiceUpdate(RzaSoftVoiceData(object));
    return object;
}

// Shifts the 3D voice's rows up by one to make room for the loop start. Row 5, the frequency, is
// thus entry 4 of rzaVOICE3D_SETTABLE, and the last settable row, 12, is entry 11.
void BuildVoiceDescriptions() {
    voiceSettableDesc[0] = kLoopStartSet;
    voiceReadableDesc[0] = kLoopStartGet;
    for (RzInt32 i = 1; i < kVoiceSettableCount; ++i) voiceSettableDesc[i] = rzaVOICE3D_SETTABLE[i - 1];
    for (RzInt32 i = 1; i < kVoiceReadableCount; ++i) voiceReadableDesc[i] = rzaVOICE3D_READABLE[i - 1];
}

// A class with its tables and its primary interface in static records, or
// null with nothing left.
RzaClass *RegisterClass(RzaClass *parent, const RzaGuid *guid, RzMemoryHint hint, RzaInterface *record,
                        const RzaGuid *iid, RzaAttributeEntry *settable, RzaInterfaceEntry *iSettable,
                        const RzaAttributeDesc *settableDesc, RzInt32 settableCount, RzaAccessor set,
                        RzaAttributeEntry *readable, RzaInterfaceEntry *iReadable, const RzaAttributeDesc *readableDesc,
                        RzInt32 readableCount, RzaAccessor get) {
    RzaClass *klass = RzaClassCreate(parent, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, hint);
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, guid, nullptr);
    // Class tables and interface are built from the same descriptors in the same order, so a row
    // number means the same attribute in both.
    RzaClassEntriesFill(settable, settableDesc, settableCount, set);
    RzaClassEntriesFill(readable, readableDesc, readableCount, get);
    RzaInterface *iface =
        RzaClassSetAttributes(klass, settable, settableCount, readable, readableCount) == nullptr
            ? nullptr
            : RzaInterfaceRegisterStatic(record, iid, iSettable, settableDesc, settableCount, iReadable, readableDesc,
                                         readableCount);
    // Undoes in reverse order: the interface goes first if it was registered, then the class. The
    // record is static, so it must not stay registered for a class that is gone.
    if (iface == nullptr || RzaClassSetInterface(klass, iface) == nullptr) {
        if (iface != nullptr) RzaInterfaceDestroy(iface);
        RzaClassDestroy(klass);
        return nullptr;
    }
    return klass;
}

void UnregisterClass(RzaClass **klass, const RzaGuid *guid, RzaInterface *record, const RzaGuid *iid) {
    // Looks the interface up on its own, whatever *klass holds, so the voice's record is still
    // removed after RzaSoftMixerUnregister has set voiceClass to null.
    if (RzaInterfaceFind(iid) == record) RzaInterfaceDestroy(record);
    // The pointer is destroyed only if the registry still returns that same class for the guid. A
    // second call, or one after the class went with its parent, therefore destroys nothing twice.
    if (*klass != nullptr && RzaClassFind(nullptr, guid, nullptr) == *klass) RzaClassDestroy(*klass);
    *klass = nullptr;
}

}  // namespace

// Neither this nor RzaSoftVoiceData checks the class; the caller must pass an object of the right
// kind.
RzaSoftMixer *RzaSoftMixerData(RzaObject *mixer) { return static_cast<RzaSoftMixer *>(mixer->data); }
RzaSoftVoice *RzaSoftVoiceData(RzaObject *voice) { return static_cast<RzaSoftVoice *>(voice->data); }
RzaClass *RzaSoftMixerClass(void) { return mixerClass; }
RzaClass *RzaSoftVoiceClass(void) { return voiceClass; }

// The rows are those of rzaDEVICE_SETTABLE, the table StreamSet uses on the output device, so rows
// with no effect on the mixer still answer 1.
RzBool RzaSoftMixerSet(RzaObject *object, RzInt32 row, void *value) {
    RzaSoftMixer *mixer = RzaSoftMixerData(object);
    switch (row) {
    case 0: mixer->masterVolume = *static_cast<const RzReal *>(value); return 1;
    // The value is the listener pointer itself, whereas rows 0 and 3 take a pointer to their
    // value.
    case 1: mixer->listener = static_cast<RzaObject *>(value); return 1;
    case 2: return 1;  // the environment goes to the device's reverb
    case 3: mixer->outputMode = *static_cast<const RzInt32 *>(value); return 1;
    case 4: return 1;  // the mixer is the producer
    case 5: RzaDeviceSetVoiceList(object, static_cast<const RzaVoiceList *>(value)); return 1;
    default: return 0;
    }
}

RzBool RzaSoftVoiceSet(RzaObject *object, RzInt32 row, void *value) {
    RzaSoftVoice *voice = RzaSoftVoiceData(object);
    const RzReal *real = static_cast<const RzReal *>(value);
    // These two rows are served before the semaphore is taken, because their setters wait on it
    // themselves and would block forever inside the section below.
    switch (row) {
    case RZA_SOFTVOICE_SET_CURSOR: RzaSoftVoiceSetCursor(voice, *static_cast<const RzUInt32 *>(value)); return 1;
    case RZA_SOFTVOICE_SET_WAVE: RzaSoftVoiceSetWave(voice, static_cast<RzaWave *>(value)); return 1;
    default: break;
    }
    // The rest are values the mixer's update (game thread, under the
    // semaphore) or the resampler (feeding thread) reads, and change bits the
    // update clears; the DirectSound voice in front sets them from whichever
    // thread commits it (a stream's voice: the player thread), so they
    // change under the semaphore as well.
    RzBool known = 1;
    // Setting a bit in flags is a read followed by a write; without the semaphore, a change made
    // by the update in between would be lost. From here each case leaves through break, never
    // return, so that the release is reached.
    RzaSemaphoreWait(voice->mixer->semaphore);
    switch (row) {
    case RZA_SOFTVOICE_SET_LOOP_START: voice->loopStart = *static_cast<const RzUInt32 *>(value); break;
    // Position and velocity take a pointer to three reals. Unlike frequency, volume, pan and
    // reverb, they set no change bit, nor do the two distances and the loop start.
    case RZA_SOFTVOICE_SET_POSITION: std::memcpy(voice->position, real, sizeof(voice->position)); break;
    case RZA_SOFTVOICE_SET_VELOCITY: std::memcpy(voice->velocity, real, sizeof(voice->velocity)); break;
    case RZA_SOFTVOICE_SET_MIN_DISTANCE: voice->minimumDistance = *real; break;
    case RZA_SOFTVOICE_SET_MAX_DISTANCE: voice->maximumDistance = *real; break;
    case RZA_SOFTVOICE_SET_FREQUENCY:
        voice->frequency = *real;
        voice->flags |= RZA_SOFTVOICE_FREQUENCY_CHANGED;
        break;
    case RZA_SOFTVOICE_SET_VOLUME:
        voice->volume = *real;
        voice->flags |= RZA_SOFTVOICE_GAINS_CHANGED;
        break;
    case RZA_SOFTVOICE_SET_LOOP:
        // The loop bit is a lasting setting that shares the word with the change bits, so only
        // that bit may be touched: flags of 0x14 become 0x1C with the loop on and 0x14 again with
        // it off.
        if (*static_cast<const RzUInt32 *>(value) != 0) {
            voice->flags |= RZA_SOFTVOICE_LOOP;
        } else {
            voice->flags &= ~RZA_SOFTVOICE_LOOP;
        }
        break;
    case RZA_SOFTVOICE_SET_PAN:
        voice->pan = *real;
        voice->flags |= RZA_SOFTVOICE_PAN_CHANGED;
        break;
    case RZA_SOFTVOICE_SET_REVERB:
        voice->reverbSend = *real;
        voice->flags |= RZA_SOFTVOICE_GAINS_CHANGED;
        break;
    // May be called with the semaphore held, since it changes only the atomic state and does not
    // wait.
    case RZA_SOFTVOICE_SET_PLAY: RzaSoftVoiceSetPlay(voice, *static_cast<const RzUInt32 *>(value) != 0); break;
    default: known = 0; break;
    }
    RzaSemaphoreRelease(voice->mixer->semaphore);
    return known;
}

RzBool RzaSoftVoiceGet(RzaObject *object, RzInt32 row, void *value) {
    RzaSoftVoice *voice = RzaSoftVoiceData(object);
    RzReal *real = static_cast<RzReal *>(value);
    RzUInt32 *word = static_cast<RzUInt32 *>(value);
    if (row == RZA_SOFTVOICE_SET_CURSOR) {
        *word = RzaSoftVoicePosition(voice);  // under the semaphore itself
        return 1;
    }
    // The update and the resampler change the state and flags: read under
    // the semaphore, as they are written.
    RzBool known = 1;
    RzaSemaphoreWait(voice->mixer->semaphore);
    switch (row) {
    case RZA_SOFTVOICE_SET_LOOP_START: *word = voice->loopStart; break;
    case RZA_SOFTVOICE_SET_POSITION: std::memcpy(real, voice->position, sizeof(voice->position)); break;
    case RZA_SOFTVOICE_SET_VELOCITY: std::memcpy(real, voice->velocity, sizeof(voice->velocity)); break;
    case RZA_SOFTVOICE_SET_MIN_DISTANCE: *real = voice->minimumDistance; break;
    case RZA_SOFTVOICE_SET_MAX_DISTANCE: *real = voice->maximumDistance; break;
    case RZA_SOFTVOICE_SET_FREQUENCY: *real = voice->frequency; break;
    case RZA_SOFTVOICE_SET_VOLUME: *real = voice->volume; break;
    case RZA_SOFTVOICE_SET_PLAY: {
        // Loaded once so that both comparisons judge the same value, as the state is atomic and
        // can change outside the semaphore. A voice that is stopping already reads as not playing.
        const RzUInt32 state = voice->state;
        *word = state == RZA_SOFTVOICE_STARTING || state == RZA_SOFTVOICE_PLAYING;
        break;
    }
    case RZA_SOFTVOICE_SET_LOOP: *word = (voice->flags & RZA_SOFTVOICE_LOOP) != 0; break;
    case RZA_SOFTVOICE_SET_WAVE: *static_cast<RzaWave **>(value) = voice->wave; break;
    case RZA_SOFTVOICE_SET_PAN: *real = voice->pan; break;
    // Row 12 means the reverb send when set, but this test when read. A voice without a wave
    // answers 0, the same as one with a positional wave.
    case RZA_SOFTVOICE_GET_NOT_POSITIONAL:
        *word = voice->wave != nullptr && (voice->wave->flags & RZA_WAVE_POSITIONAL) == 0;
        break;
    case RZA_SOFTVOICE_GET_REVERB: *real = voice->reverbSend; break;
    default: known = 0; break;
    }
    RzaSemaphoreRelease(voice->mixer->semaphore);
    return known;
}

RzaClass *RzaSoftMixerRegister(void) {
    // The cached pointer counts only while the registry still knows it; if the class was destroyed
    // elsewhere, it is registered afresh.
    if (mixerClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_SOFTMIXER, nullptr) == mixerClass) return mixerClass;
    RzaClass *klass = RegisterClass(nullptr, &rzaCLASS_SOFTMIXER, kClassHint, &mixerInterface, &rzaIID_SOFTMIXER,
                                    mixerSettable, mixerInterfaceSettable, rzaDEVICE_SETTABLE, 6, RzaSoftMixerSet,
                                    mixerReadable, mixerInterfaceReadable, rzaDEVICE_READABLE, 5, MixerGet);
    if (klass == nullptr) return nullptr;
    klass->sizeWord = SizeWord(sizeof(RzaSoftMixer));
    klass->paramSize = sizeof(RzaSoftMixerParams);
    klass->instancesPerBlock = 1;
    klass->construct = MixerConstruct;
    klass->update = MixerUpdate;
    klass->destruct = MixerDestruct;
    klass->defaults = Defaults;
    // Published only after the sizes and callbacks are filled in, because RzaSoftMixerCreate takes
    // a non-null mixerClass as ready for use.
    mixerClass = klass;
    return klass;
}

void RzaSoftMixerUnregister(void) {
    UnregisterClass(&mixerClass, &rzaCLASS_SOFTMIXER, &mixerInterface, &rzaIID_SOFTMIXER);
    voiceClass = nullptr;  // destroyed with its parent
}

RzaClass *RzaSoftVoiceRegister(void) {
    if (voiceClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_SOFTVOICE, nullptr) == voiceClass) return voiceClass;
    // The voice class is registered as a child of the mixer class, so without that parent there is
    // nothing to attach it to.
    if (mixerClass == nullptr) return nullptr;
    BuildVoiceDescriptions();
    RzaClass *klass = RegisterClass(mixerClass, &rzaCLASS_SOFTVOICE, kVoiceClassHint, &voiceInterface,
                                    &rzaIID_SOFTVOICE, voiceSettable, voiceInterfaceSettable, voiceSettableDesc,
                                    kVoiceSettableCount, RzaSoftVoiceSet, voiceReadable, voiceInterfaceReadable,
                                    voiceReadableDesc, kVoiceReadableCount, RzaSoftVoiceGet);
    if (klass == nullptr) return nullptr;
    klass->sizeWord = SizeWord(sizeof(RzaSoftVoice));
    klass->instancesPerBlock = 8;
    klass->construct = VoiceConstruct;
    klass->update = VoiceUpdate;
    klass->destruct = VoiceDestruct;
    voiceClass = klass;
    return klass;
}

void RzaSoftVoiceUnregister(void) {
    UnregisterClass(&voiceClass, &rzaCLASS_SOFTVOICE, &voiceInterface, &rzaIID_SOFTVOICE);
}

RzBool RzaSoftMixerClassesRegister(void) {
    if (RzaSoftMixerRegister() == nullptr) return 0;
    if (RzaSoftVoiceRegister() != nullptr) return 1;
    // Both classes or neither: when the voice class fails, the mixer class is taken back too.
    RzaSoftMixerUnregister();
    return 0;
}

// Depends on the mixer class, so this step fails with 0 unless RzaSoftMixerClassesRegister has run
// before it.
RzBool RzaSoftWaveHandlerRegisterStep(void) { return mixerClass != nullptr && RzaSoftWaveHandlerRegister(mixerClass); }

RzaObject *RzaSoftMixerCreate(const RzaSoftMixerParams *params, RzUInt32 objectFlags, RzaAllocFunc alloc,
                              void *allocData) {
    if (mixerClass == nullptr) return nullptr;
    // The cast only fits the object layer's untyped parameter; MixerConstruct reads the parameters
    // through a const pointer.
    return RzaObjectCreate(mixerClass, nullptr, objectFlags, const_cast<RzaSoftMixerParams *>(params), alloc,
                           allocData);
}

// The mixer becomes the new object's parent and reaches VoiceConstruct as such. No parameters are
// passed because that constructor takes none into account.
RzaObject *RzaSoftVoiceCreate(RzaObject *mixer, RzUInt32 objectFlags, RzaAllocFunc alloc, void *allocData) {
    if (voiceClass == nullptr || mixer == nullptr) return nullptr;
    return RzaObjectCreate(voiceClass, mixer, objectFlags, nullptr, alloc, allocData);
}
