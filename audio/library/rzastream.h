// The device's streaming buffer feeder: a looping buffer of two half-blocks,
// refilled by a time-critical thread every 10 ms from a producer (the
// software mixer) whose dry block is added to the reverb effect's output of
// its wet block. The buffer and the effect are reached through seams, so the
// feeding logic runs without DirectSound; the device supplies the DirectSound
// buffer and the I3DL2 reverb object.
#ifndef RZASTREAM_H
#define RZASTREAM_H

#include <atomic>

#include "rzaos.h"

// What a producer hands back: count blocks (2: dry, wet), each half-block
// bytes of 16-bit stereo samples.
struct RzaProducerResult {
    RzUInt32 count;
    RzInt16 **blocks;
};
typedef const RzaProducerResult *(*RzaProduceFunc)(RzUInt32 halfBlockBytes, void *user);

struct RzaStreamProducer {
    RzaProduceFunc produce;
    RzUInt32 halfBlockBytes;
    void *user;
};

// The looping buffer. Every call answers 1 on success.
struct RzaStreamTarget {
    void *context;
    RzBool (*playCursor)(void *context, RzUInt32 *bytes);
    RzBool (*lock)(void *context, RzUInt32 offset, RzUInt32 bytes, void **part, RzUInt32 *partBytes);
    RzBool (*unlock)(void *context, void *part, RzUInt32 partBytes);
};

// The reverb effect. processInPlace may be null (no in-place interface);
// processTo writes the effect of in into out. Every call answers 1 on success.
struct RzaReverbEffect {
    void *context;
    RzBool (*processInPlace)(void *context, RzInt16 *block, RzUInt32 bytes);
    RzBool (*processTo)(void *context, const RzInt16 *in, RzInt16 *out, RzUInt32 bytes);
};

struct RzaStreamFeeder {
    RzaStreamProducer producer;
    RzaStreamTarget target;
    const RzaReverbEffect *effect;  // null: the dry block alone
    RzBool effectFailed;            // an effect call failed: dry alone from then on
    RzUInt32 writePosition;         // 0 or one half-block
    RzInt16 *delay;                 // reverb delay line, or null
    RzUInt32 delayOffset, delayBytes;
    std::atomic<RzInt32> stop;      // the feeding thread's own stop request
    RzaThread thread;
    RzBool running;
};

// Adds two runs of 16-bit samples (bytes / 2 of them) into out, each sum
// saturating at ±32767; out may be a or b.
void RzaMixSaturate16(RzInt16 *out, const RzInt16 *a, const RzInt16 *b, RzUInt32 bytes);

// Bytes of the reverb delay line for a half-block on a device of rate and
// bits: the smallest multiple of the half-block above 160 ms of one channel,
// or 0 when the half-block is not shorter than that.
RzUInt32 RzaStreamDelayBytes(RzUInt32 bits, RzUInt32 rate, RzUInt32 halfBlockBytes);

// Sets up the feeder (not running); with an effect and a delay line needed,
// the line is allocated zeroed. 0 when memory cannot be had.
RzBool RzaStreamFeederInit(RzaStreamFeeder *feeder, const RzaStreamProducer *producer, const RzaStreamTarget *target,
                           const RzaReverbEffect *effect, RzUInt32 bits, RzUInt32 rate);
// One round of the feeding thread: the half-block the feeder writes next is
// filled again once playback has moved out of it. A round whose cursor read
// or lock fails does nothing.
void RzaStreamFeedOnce(RzaStreamFeeder *feeder);
// Starts the feeding thread (time critical, 4096-byte stack); 0 on failure.
RzBool RzaStreamFeederStart(RzaStreamFeeder *feeder);
// Asks the thread to stop and waits until it has ended; frees the delay line.
// Safe on a feeder that never started.
void RzaStreamFeederStop(RzaStreamFeeder *feeder);

#endif
