#include "rzasoftwave.h"

#include <cstdint>
#include <cstring>

#include "rzasoftmixer.h"

const RzaGuid rzaHANDLER_SOFTWARE = {0x5033FD43, 0xC38D, 0x4330, {0xB5, 0xE9, 0x89, 0x35, 0x79, 0xE9, 0x14, 0x49}};

static const RzMemoryHint kSoftWaveHint = 0x30806;

static const RzaFormatRange kPcm16Mono = {&rzaDATATYPE_PCM, 16, 1, 1, 0xFFFFFFFFu, 0};
static const RzaFormatRange kPcm16Stereo = {&rzaDATATYPE_PCM, 16, 2, 1, 0xFFFFFFFFu, 0};
static const RzaFormatRange *const kRanges[] = {&kPcm16Mono, &kPcm16Stereo};

static RzaDataHandler softHandler;

static RzUInt32 FrameBytes(const RzaWave *wave) {
    RzUInt32 bytes = (wave->stored.bits / 8u) * wave->stored.channels;
    return bytes != 0 ? bytes : 2;
}

static RzBool SoftCreate(RzaWave *wave, void *user) {
    wave->privateData = user;
    // A size near 4 GB plus the guard frame does not fit in a 32-bit size:
    // refused, never wrapped to a small block.
    if (wave->stored.dataSize > SIZE_MAX - FrameBytes(wave)) return 0;
    // Zeroed, so data not yet written and the guard frame read as silence.
    wave->data = RzaCalloc(1, static_cast<std::size_t>(wave->stored.dataSize) + FrameBytes(wave), kSoftWaveHint);
    return wave->data != nullptr;
}

// Every software voice that plays the wave lets go of it (stopped, without
// wave or samples); one that has moved on to another wave but still mixes
// these samples until its next update only drops them. Under the mixer's
// semaphore, so the feeding thread is never inside the samples as they go.
static RzBool DetachVoices(RzaObject *object, void *userData) {
    if (object->klass != RzaSoftMixerClass()) return 1;
    const RzaWave *wave = static_cast<const RzaWave *>(userData);
    RzaSoftMixer *mixer = RzaSoftMixerData(object);
    if (mixer->semaphore == nullptr) return 1;
    RzaSemaphoreWait(mixer->semaphore);
    for (RzListNode *n = mixer->voices.next; n != &mixer->voices; n = n->next) {
        RzaSoftVoice *voice = RZ_CONTAINER(n, RzaSoftVoice, link);
        if (voice->wave != wave && (wave->data == nullptr || voice->samples != wave->data)) continue;
        voice->samples = nullptr;
        voice->channels = 1;
        if (voice->wave != wave) continue;
        voice->wave = nullptr;
        voice->flags &= ~RZA_SOFTVOICE_WAVE_CHANGED;
        voice->end = 0;
        voice->cursor = 0;
        voice->state = RZA_SOFTVOICE_STOPPED;
    }
    RzaSemaphoreRelease(mixer->semaphore);
    return 1;
}

static void SoftDestroy(RzaWave *wave) {
    if (RzaSoftMixerClass() != nullptr) RzaObjectForEach(DetachVoices, wave);
    wave->privateData = nullptr;
    RzEngineFree(wave->data);
    wave->data = nullptr;
}

static RzaWave *SoftWrite(RzaWave *wave, RzUInt32 offset, const void *data, RzUInt32 length) {
    const RzUInt32 size = wave->stored.dataSize;
    if (offset > size || length > size - offset) return nullptr;
    RzUInt8 *block = static_cast<RzUInt8 *>(wave->data);
    std::memcpy(block + offset, data, length);
    if (wave->stored.ring == 0) {
        const RzUInt32 frame = FrameBytes(wave);
        const RzUInt32 frames = size / frame;
        std::memcpy(block + static_cast<std::size_t>(frames) * frame, block, frame);
    }
    return wave;
}

static RzaWave *SoftRead(RzaWave *wave, const RzaSampleFormat *format, RzUInt32 offset, void *buffer) {
    const RzUInt32 size = wave->stored.dataSize;
    if (offset > size || format->dataSize > size - offset) return nullptr;
    std::memcpy(buffer, static_cast<const RzUInt8 *>(wave->data) + offset, format->dataSize);
    return wave;
}

RzBool RzaSoftWaveHandlerRegister(RzaClass *klass) {
    if (RzaDataHandlerLinked(&softHandler)) return 1;
    RzaDataHandler *handler = RzaDataHandlerCreate(klass, &softHandler);
    if (handler == nullptr) return 0;
    if (RzaIdentifierSet(&handler->id, &rzaHANDLER_SOFTWARE, nullptr) == nullptr) {
        RzaDataHandlerDestroy(handler);
        return 0;
    }
    RzaDataHandlerSetRanges(handler, kRanges, 2);
    handler->create = SoftCreate;
    handler->destroy = SoftDestroy;
    handler->write = SoftWrite;
    handler->read = SoftRead;
    handler->privateSize = 0;
    return 1;
}

RzBool RzaSoftWaveHandlerUnregister(void) {
    return RzaDataHandlerLinked(&softHandler) && RzaDataHandlerDestroy(&softHandler);
}

RzaDataHandler *RzaSoftWaveHandler(void) { return RzaDataHandlerLinked(&softHandler) ? &softHandler : nullptr; }

RzaWave *RzaSoftWaveCreate(RzaObject *owner, const RzaSampleFormat *source, const RzaSampleFormat *stored,
                           RzBool positional, void *record) {
    if (!RzaDataHandlerLinked(&softHandler)) return nullptr;
    return RzaWaveCreate(&softHandler, owner, source, stored, positional, record);
}
