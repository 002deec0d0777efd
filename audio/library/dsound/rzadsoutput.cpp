/*
 * Plays a sub-stream through a looping ring of a few packets: a DirectSound voice runs round the
 * ring while packets are written into it. Construction makes the ring wave and the voice from the
 * parent device, then hands both to the stream output as a table of plain functions. From then on
 * a commit of the object enters the stream output, which works back through that table to write
 * data, move the cursor and start or stop the voice. Teardown runs from the stream output to the
 * voice to the ring, because the table reaches into both of them.
 */
#include "rzadsoutput.h"

#include <cstring>
#include <new>

#include "rzadsdevice.h"
#include "rzamemory.h"

const RzaGuid rzaCLASS_DSOUND_STREAM_OUTPUT = {
    0x97EF880B, 0xF418, 0x44F5, {0x8D, 0x75, 0x16, 0x22, 0x8B, 0x45, 0xD4, 0x81}};

namespace {

const RzMemoryHint kOutputHint = RZA_MEMHINT_EVENT(RZA_MODULE_OBJECTS);

const RzaFormatRange kOutPcm16Mono = {&rzaDATATYPE_PCM, 16, 1, 1, 0xFFFFFFFFu, 0};
const RzaFormatRange kOutPcm8Mono = {&rzaDATATYPE_PCM, 8, 1, 1, 0xFFFFFFFFu, RZA_FORMAT_UNSIGNED};
const RzaFormatRange kOutPcm16Stereo = {&rzaDATATYPE_PCM, 16, 2, 1, 0xFFFFFFFFu, 0};
const RzaFormatRange kOutPcm8Stereo = {&rzaDATATYPE_PCM, 8, 2, 1, 0xFFFFFFFFu, RZA_FORMAT_UNSIGNED};
// IMA ADPCM packets are decoded to 16-bit PCM as the ring wave takes them.
const RzaFormatRange kOutImaMono = {&rzaDATATYPE_IMAADPCM2, 4, 1, 1, 0xFFFFFFFFu, 0};
const RzaFormatRange kOutImaStereo = {&rzaDATATYPE_IMAADPCM2, 4, 2, 1, 0xFFFFFFFFu, 0};
const void *const kOutRanges[] = {&kOutPcm16Mono,   &kOutPcm8Mono, &kOutPcm16Stereo,
                                  &kOutPcm8Stereo, &kOutImaMono,  &kOutImaStereo};
// The 6 is the length of kOutRanges and has to follow it when a range is added or removed.
const RzaNodeClassInfo kOutputInfo = {RZA_ROLE_OUTPUT, kOutRanges, 6, nullptr, 0, 32, 0};

// Filled at registration from the output interface's rows. The sizes 5 and 4 recur in the register
// function, and the row numbers are the case labels of OutputSet and OutputGet.
RzaAttributeEntry outputSettable[5], outputReadable[4];
RzaClass *outputClass = nullptr;

RzaDSoundOutputObject *OutputOf(void *context) { return static_cast<RzaDSoundOutputObject *>(context); }

// --- the seam over the voice and the ring wave ---------------------------------

RzBool SeamPlaying(void *c) { return RzaDSoundVoiceIsPlaying(OutputOf(c)->voice); }
// This is the position stored by the voice's last commit or cursor request in frames, not a fresh
// query of the buffer.
RzUInt32 SeamCursor(void *c) { return RzaDSoundVoiceData(OutputOf(c)->voice)->playCursor; }
void SeamSetCursor(void *c, RzUInt32 frames) { RzaDSoundVoiceSetCursor(OutputOf(c)->voice, frames); }
void SeamPlay(void *c, RzBool play) { RzaDSoundVoiceSetPlay(OutputOf(c)->voice, play); }
// Both calls leave requests on the voice; a hardware buffer stops and rewinds at the next
// SeamCommit.
void SeamReset(void *c) {
    RzaDSoundVoiceSetPlay(OutputOf(c)->voice, 0);
    RzaDSoundVoiceSetCursor(OutputOf(c)->voice, 0);
}
RzBool SeamWrite(void *c, RzUInt32 offset, const void *data, RzUInt32 bytes) {
    return RzaWaveWrite(OutputOf(c)->ring, offset, data, bytes) != nullptr;
}
// A handler without a flush function counts as flushed. Where there is one, its result is
// inverted: zero from the handler becomes success here.
RzBool SeamFlush(void *c) {
    RzaWave *ring = OutputOf(c)->ring;
    return ring->handler == nullptr || ring->handler->flush == nullptr || !ring->handler->flush(ring);
}
// The voice takes the output's volume and pan when they changed, then
// applies what it was asked (it is the object's only child).
void SeamCommit(void *c) {
    RzaDSoundOutputObject *o = OutputOf(c);
    RzaDSoundVoice *v = RzaDSoundVoiceData(o->voice);
    // The applied values remember what the voice was last given, so an unchanged volume costs no
    // DirectSound call. They start at 1 and 0, the volume and pan a new voice has.
    if (o->output.volume != o->appliedVolume) {
        v->volume = o->appliedVolume = o->output.volume;
        v->flags |= RZA_DSVOICE_VOLUME_CHANGED;
    }
    if (o->output.pan != o->appliedPan) {
        v->pan = o->appliedPan = o->output.pan;
        v->flags |= RZA_DSVOICE_PAN_CHANGED;
    }
    RzaObjectCommit(o->object, 1);
}

// The stream output knows just the user pointer it was given, so the owner's callback is reached
// through the object and receives the object itself.
void OnEnd(RzaDSoundStreamOutput *, void *user) {
    RzaDSoundOutputObject *o = OutputOf(user);
    if (o->onEnd != nullptr) o->onEnd(o, o->endUser);
}

// --- the class -------------------------------------------------------------------

RzBool IsDeviceObject(RzaObject *object) {
    return object != nullptr && RzaGuidCompare(object->klass->id.guid, &rzaCLASS_DSOUND_DEVICE) == 0;
}

// Two packets are the smallest default that lets one be refilled while the other plays.
// OutputConstruct also falls back to 2 when a caller passes a count of 0.
void OutputDefaults(RzInt32, void *params) {
    RzaStreamOutputParams *p = static_cast<RzaStreamOutputParams *>(params);
    std::memset(static_cast<void *>(p), 0, sizeof(*p));
    RzaNodeParamsDefaults(&p->base);
    p->base.firstCount = 1;
    p->base.secondCount = 0;
    p->count = 2;
}

// Undoes what construction made, in reverse.
void Release(RzaDSoundOutputObject *o) {
    if (o->voice != nullptr) {
        RzaDSoundVoiceSetPlay(o->voice, 0);
        RzaDSoundVoiceSetWave(o->voice, nullptr);
        RzaObjectDestroy(o->voice, nullptr, nullptr);
        o->voice = nullptr;
    }
    if (o->ring != nullptr) RzaWaveRelease(o->ring);
    o->ring = nullptr;
}

// Builds in the order ring, voice, stream output, and returns null when a step fails. The parent
// has to be a DirectSound device, as both the wave handler and the voice work on its data.
void *OutputConstruct(RzaObject *object, RzaObject *parent, void *params, RzaAllocFunc, void *) {
    const RzaStreamOutputParams *p = static_cast<const RzaStreamOutputParams *>(params);
    if (p == nullptr || p->subStream == nullptr || p->subStream->format == nullptr || !IsDeviceObject(parent)) {
        return nullptr;
    }
    RzaDataHandler *handler = RzaDSoundWaveHandlerRegister();
    if (handler == nullptr) return nullptr;
    RzaDSoundOutputObject *o = new (object->data) RzaDSoundOutputObject();
    o->object = object;
    o->onEnd = p->onEnd;
    o->endUser = p->endUser;
    o->appliedVolume = 1.0f;
    const RzaSubStream &sub = *p->subStream;
    const RzUInt32 count = p->count != 0 ? p->count : 2u;
    // The division keeps count times bytesPerPacket within 32 bits: with a count of 2, a packet
    // may have at most 0x7FFFFFFF bytes.
    if (count > 255 || sub.bytesPerPacket == 0 || sub.bytesPerPacket > 0xFFFFFFFFu / count) return nullptr;

    // The ring: N packets of the sub-stream's format, stored as 16-bit PCM.
    RzaSampleFormat source = *sub.format;
    source.dataSize = count * sub.bytesPerPacket;
    source.ring = 1;
    // The format is a plain struct copy, so its extra data still belongs to the sub-stream and
    // must not be freed through this copy.
    source.flags |= RZA_FORMAT_EXTRA_NOT_OWNED;
    const RzUInt32 channels = source.channels == 2 ? 2u : 1u;
    const RzUInt32 frames = RzaSampleFormatBytesToFrames(&source, source.dataSize);
    if (frames == 0) return nullptr;
    RzaSampleFormat stored = {};
    stored.rate = source.rate;
    stored.dataType = &rzaDATATYPE_PCM;
    stored.bits = 16;
    stored.channels = static_cast<RzUInt8>(channels);
    // Sizes the ring by frames, not by source bytes. Two packets of 4096 bytes in 8-bit stereo are
    // 8192 bytes or 4096 frames, and take 4096 * 2 * 2 = 16384 bytes once stored as 16-bit.
    stored.dataSize = frames * 2u * channels;
    stored.ring = 1;
    o->ring = RzaWaveCreate(handler, parent, &source, &stored, 0, nullptr);
    if (o->ring == nullptr) return nullptr;
    RzaWaveRemoveFromAll(o->ring);  // the output's own, in no dictionary of the game

    // The voice moves below this object: the device's commit leaves it alone
    // and the output's commit (on the player thread) commits it.
    o->voice = RzaDSoundVoiceCreate(parent, nullptr, 0, nullptr, nullptr);
    if (o->voice == nullptr) {
        Release(o);
        return nullptr;
    }
    RzaObjectSetParent(o->voice, object);
    RzaDSoundVoiceSetWave(o->voice, o->ring);
    // The voice has to loop, or it would stop at the end of the ring instead of going on with the
    // packets written at its start.
    RzaDSoundVoiceSetLoop(o->voice, 1);
    RzaDSoundVoiceSetReverbMix(o->voice, 0.0f);
    // Setting a wave reports no result. A voice that could not take it is left with a null wave,
    // so this comparison is the test for success.
    if (RzaDSoundVoiceData(o->voice)->wave != o->ring) {
        Release(o);
        return nullptr;
    }
    const RzaStreamOutputVoice seam = {o,         SeamPlaying, SeamCursor, SeamSetCursor, SeamPlay,
                                       SeamReset, SeamWrite,   SeamFlush,  SeamCommit};
    if (!RzaStreamOutputConstruct(&o->output, sub.format, sub.bytesPerPacket, count, &seam, OnEnd, o,
                                  &p->base.notify)) {
        // The object starts zeroed, so non-null slots show that the stream output got far enough
        // to need its own teardown.
        if (o->output.slots != nullptr) RzaStreamOutputDestruct(&o->output);
        Release(o);
        return nullptr;
    }
    return object;
}

// The stream output goes first, while the voice and the ring that its functions use still exist.
void OutputDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaDSoundOutputObject *o = RzaDSoundOutputData(object);
    RzaStreamOutputDestruct(&o->output);
    Release(o);
    o->~RzaDSoundOutputObject();
}

void *OutputCommit(RzaObject *object) {
    RzaStreamOutputCommit(&RzaDSoundOutputData(object)->output);
    return object;
}

// Returns 1 for a row it accepts. A new frequency is marked on the voice and takes effect at its
// next commit, while gain, state and flush go straight to the stream output or its node.
RzBool OutputSet(RzaObject *object, RzInt32 row, void *value) {
    RzaDSoundOutputObject *o = RzaDSoundOutputData(object);
    switch (row) {
    case 0: {
        RzaDSoundVoice *v = RzaDSoundVoiceData(o->voice);
        v->frequency = static_cast<RzReal>(*static_cast<const RzUInt32 *>(value));
        v->flags |= RZA_DSVOICE_FREQUENCY_CHANGED;
        return 1;
    }
    case 1: {
        const RzaChannelGain *gain = static_cast<const RzaChannelGain *>(value);
        if (gain == nullptr) return 0;
        RzaStreamOutputSetChannelGain(&o->output, gain->channel, gain->output, gain->gain);
        return 1;
    }
    case 2: {
        const RzUInt32 state = *static_cast<const RzUInt32 *>(value);
        // Both ends of the range are accepted; a value outside it changes nothing and returns 0.
        if (state < RZA_REQUEST_STOP || state > RZA_REQUEST_PRIME) return 0;
        RzaNodeSetRequestedState(&o->output.node, state);
        return 1;
    }
    case 3: return 1;  // a consumer connects to its producer, not the other way
    case 4: RzaStreamOutputFlush(&o->output, *static_cast<const RzBool *>(value)); return 1;
    default: return 0;
    }
}

// Rows 1 and 3 give out pointers into the object instead of copies, so they hold just as long as
// the output lives. Row 0 drops the fraction of the voice's frequency.
RzBool OutputGet(RzaObject *object, RzInt32 row, void *value) {
    RzaDSoundOutputObject *o = RzaDSoundOutputData(object);
    switch (row) {
    case 0: *static_cast<RzUInt32 *>(value) = static_cast<RzUInt32>(RzaDSoundVoiceData(o->voice)->frequency); return 1;
    case 1: *static_cast<const RzaStreamPosition **>(value) = &o->output.playing; return 1;
    case 2: *static_cast<RzUInt32 *>(value) = RzaNodeGetState(&o->output.node); return 1;
    case 3: static_cast<RzaNodeConnection *>(value)->record = &o->output.node.input; return 1;
    default: return 0;
    }
}

}  // namespace

RzaDSoundOutputObject *RzaDSoundOutputData(RzaObject *output) {
    return static_cast<RzaDSoundOutputObject *>(output->data);
}

RzaClass *RzaDSoundStreamOutputRegister(void) {
    // The stored pointer counts only while a lookup by id finds the same class. If the class went
    // away by another route, a new one is made below.
    if (outputClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_DSOUND_STREAM_OUTPUT, nullptr) == outputClass) {
        return outputClass;
    }
    RzaClass *device = RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr);
    RzaInterface *node = RzaInterfaceFind(&rzaIID_NODE);
    // The output interface is required here although the class is attached to the node interface
    // alone; its rows fill the attribute tables.
    if (device == nullptr || node == nullptr || RzaInterfaceFind(&rzaIID_OUTPUT) == nullptr) return nullptr;
    RzaClass *klass = RzaClassCreate(device, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, kOutputHint);
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, &rzaCLASS_DSOUND_STREAM_OUTPUT, nullptr);
    RzaClassEntriesFill(outputSettable, rzaOUTPUT_SETTABLE, 5, OutputSet);
    RzaClassEntriesFill(outputReadable, rzaOUTPUT_READABLE, 4, OutputGet);
    if (RzaClassSetAttributes(klass, outputSettable, 5, outputReadable, 4) == nullptr ||
        RzaClassSetInterface(klass, node) == nullptr) {
        RzaClassDestroy(klass);
        return nullptr;
    }
    // The object size shares this word with the bits set from bit 28 up, so the size has to stay
    // below them.
    klass->sizeWord = static_cast<RzUInt32>(sizeof(RzaDSoundOutputObject)) | (3u << 28);
    klass->paramSize = sizeof(RzaStreamOutputParams);
    klass->instancesPerBlock = 1;
    klass->construct = OutputConstruct;
    klass->destruct = OutputDestruct;
    klass->commit = OutputCommit;
    klass->defaults = OutputDefaults;
    klass->info = &kOutputInfo;
    outputClass = klass;
    return klass;
}

// Destroys the class if it is still the registered one, and forgets the pointer in either case, so
// a second call does nothing.
void RzaDSoundStreamOutputUnregister(void) {
    if (outputClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_DSOUND_STREAM_OUTPUT, nullptr) == outputClass) {
        RzaClassDestroy(outputClass);
    }
    outputClass = nullptr;
}
