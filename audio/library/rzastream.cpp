/*
 * Keeps a looping buffer filled one half-block at a time. The feeding thread compares the play
 * cursor with the write position, asks the producer for a dry and a wet block, and mixes them into
 * the locked part, with the wet one passing through the effect directly or by way of the delay
 * line. Init must come before Start. After that the thread alone works on the positions and the
 * line until Stop has joined it.
 */
#include "rzastream.h"

#include <cstring>

#include "rzamemory.h"

static const RzMemoryHint kDelayHint = 0x3080C;

// Sums in 32 bits before clamping: 30000 + 10000 gives 32767, and -32768 + 0 gives -32767. Each
// index is read before it is written, which is why out may be one of the inputs.
void RzaMixSaturate16(RzInt16 *out, const RzInt16 *a, const RzInt16 *b, RzUInt32 bytes) {
    for (RzUInt32 i = 0; i < bytes / 2; ++i) {
        RzInt32 sum = static_cast<RzInt32>(a[i]) + b[i];
        if (sum > 32767) sum = 32767;
        if (sum < -32767) sum = -32767;
        out[i] = static_cast<RzInt16>(sum);
    }
}

// For 16 bits at 48000 Hz, c is 15360. A half-block of 4096 gives 4096 * (19456 / 4096) = 16384;
// one of 5120 gives 20480, a whole block more although 15360 is already a multiple.
RzUInt32 RzaStreamDelayBytes(RzUInt32 bits, RzUInt32 rate, RzUInt32 halfBlockBytes) {
    RzUInt32 c = static_cast<RzUInt32>(static_cast<RzUInt64>(bits / 8) * rate * 320 / 1000 / 2);
    if (halfBlockBytes == 0 || halfBlockBytes >= c) return 0;
    return halfBlockBytes * ((c + halfBlockBytes) / halfBlockBytes);
}

RzBool RzaStreamFeederInit(RzaStreamFeeder *feeder, const RzaStreamProducer *producer, const RzaStreamTarget *target,
                           const RzaReverbEffect *effect, RzUInt32 bits, RzUInt32 rate) {
    feeder->producer = *producer;
    feeder->target = *target;
    // Only the pointer is kept, so the effect must outlive the feeder; the producer and target
    // records are copied.
    feeder->effect = effect;
    feeder->effectFailed = 0;
    feeder->writePosition = 0;
    feeder->delay = nullptr;
    feeder->delayOffset = 0;
    feeder->delayBytes = 0;
    feeder->stop = 0;
    feeder->running = 0;
    RzaThreadInit(&feeder->thread, nullptr, 15, 4096);
    if (effect == nullptr) return 1;
    RzUInt32 bytes = RzaStreamDelayBytes(bits, rate, producer->halfBlockBytes);
    if (bytes == 0) return 1;
    // Zeroed: until the line has been processed once, its blocks add silence.
    feeder->delay = static_cast<RzInt16 *>(RzaCalloc(bytes, 1, kDelayHint));
    if (feeder->delay == nullptr) return 0;
    feeder->delayBytes = bytes;
    return 1;
}

// Runs the effect; a failure (Wine's reverb answers E_NOTIMPL and leaves the
// data as it was) turns it off for good, so the raw send is never heard.
static RzBool EffectInPlace(RzaStreamFeeder *feeder, RzInt16 *block, RzUInt32 bytes) {
    // The flag is tested first, so an effect that has failed is not called again. The result is 1
    // only when this call succeeded.
    if (feeder->effectFailed || feeder->effect->processInPlace(feeder->effect->context, block, bytes)) return !feeder->effectFailed;
    feeder->effectFailed = 1;
    return 0;
}

static RzBool EffectTo(RzaStreamFeeder *feeder, const RzInt16 *in, RzInt16 *out, RzUInt32 bytes) {
    if (feeder->effectFailed || feeder->effect->processTo(feeder->effect->context, in, out, bytes)) return !feeder->effectFailed;
    feeder->effectFailed = 1;
    return 0;
}

// Without a delay line each wet block is processed at once. In the in-place case with a line of
// 16384 and h of 4096, three rounds store wet blocks and play blocks 1 to 3 of the previous pass;
// the fourth completes the line, processes it whole and plays block 0. A wet block is thus heard
// three rounds after it was stored.
static void FillHalfBlock(RzaStreamFeeder *feeder, RzInt16 *part, RzUInt32 h, RzInt16 *dry, RzInt16 *wet) {
    const RzaReverbEffect *effect = feeder->effect;
    if (effect == nullptr || feeder->effectFailed) {
        std::memcpy(part, dry, h);
        return;
    }
    if (feeder->delay == nullptr) {
        if (effect->processInPlace != nullptr) {
            if (EffectInPlace(feeder, wet, h)) {
                RzaMixSaturate16(part, dry, wet, h);
                return;
            }
        } else if (EffectTo(feeder, wet, part, h)) {
            RzaMixSaturate16(part, part, dry, h);
            return;
        }
        std::memcpy(part, dry, h);
        return;
    }
    RzUInt8 *line = reinterpret_cast<RzUInt8 *>(feeder->delay);
    std::memcpy(line + feeder->delayOffset, wet, h);
    feeder->delayOffset += h;
    if (feeder->delayOffset < feeder->delayBytes) {
        RzaMixSaturate16(part, dry, reinterpret_cast<RzInt16 *>(line + feeder->delayOffset), h);
        return;
    }
    feeder->delayOffset = 0;
    if (effect->processInPlace != nullptr) {
        if (EffectInPlace(feeder, feeder->delay, feeder->delayBytes)) {
            RzaMixSaturate16(part, dry, feeder->delay, h);
            return;
        }
    } else if (EffectTo(feeder, wet, part, h)) {
        RzaMixSaturate16(part, part, dry, h);
        return;
    }
    std::memcpy(part, dry, h);
}

void RzaStreamFeedOnce(RzaStreamFeeder *feeder) {
    const RzUInt32 h = feeder->producer.halfBlockBytes;
    RzUInt32 cursor = 0;
    if (h == 0 || !feeder->target.playCursor(feeder->target.context, &cursor)) return;
    RzUInt32 p = cursor - cursor % h;
    // Playback is still inside the half-block due next, so writing would disturb what is heard.
    // With h 4096 and write position 0, cursor 100 waits while cursor 5000 rounds down to 4096 and
    // lets the first half be refilled.
    if (p == feeder->writePosition) return;
    const RzaProducerResult *result = feeder->producer.produce(h, feeder->producer.user);
    if (result == nullptr || result->count < 2) return;
    void *part = nullptr;
    RzUInt32 partBytes = 0;
    // Without a part to write into, the half-block waits for the next round.
    if (!feeder->target.lock(feeder->target.context, feeder->writePosition, h, &part, &partBytes)) return;
    if (partBytes >= h) FillHalfBlock(feeder, static_cast<RzInt16 *>(part), h, result->blocks[0], result->blocks[1]);
    feeder->target.unlock(feeder->target.context, part, partBytes);
    feeder->writePosition += h;
    if (feeder->writePosition >= 2 * h) feeder->writePosition = 0;
}

static RzUInt32 FeedThread(void *argument) {
    RzaStreamFeeder *feeder = static_cast<RzaStreamFeeder *>(argument);
    while (feeder->stop.load() == 0) {
        RzaStreamFeedOnce(feeder);
        RzaSleep(10);
    }
    return 0;
}

RzBool RzaStreamFeederStart(RzaStreamFeeder *feeder) {
    // Cleared before the thread starts, since a request left from an earlier stop would end its
    // loop at once.
    feeder->stop = 0;
    RzaThreadInit(&feeder->thread, FeedThread, 15, 4096);
    if (RzaThreadStart(&feeder->thread, feeder) == nullptr) return 0;
    feeder->running = 1;
    return 1;
}

void RzaStreamFeederStop(RzaStreamFeeder *feeder) {
    if (feeder->running) {
        feeder->stop = 1;
        // Joined before the delay line is freed, because a round in progress may still be using
        // it.
        RzaThreadJoin(&feeder->thread);
        feeder->running = 0;
    }
    RzEngineFree(feeder->delay);
    feeder->delay = nullptr;
    feeder->delayBytes = feeder->delayOffset = 0;
}
