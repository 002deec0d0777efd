// The software mixer's signal path: software voices resampled between
// neighbouring frames (the step a 64-bit value, 32 bits of fraction), panned
// with a constant-power law, every gain change ramped over 64 frames, mixed
// into 32-bit dry and wet (reverb send) accumulators and converted to 16-bit
// stereo blocks.
// The records are the instance fields of the mixer and voice classes.
#ifndef RZASOFTMIX_H
#define RZASOFTMIX_H

#include <atomic>

#include "rzalistener.h"
#include "rzaos.h"
#include "rzastream.h"
#include "rzawave.h"

#define RZA_RAMP_FRAMES 64

// A gain ramp: its current values and steps hold gains scaled by 256.
struct RzaRamp {
    RzInt32 count;  // frames left
    RzInt32 currentLeft, currentRight;
    RzInt32 stepLeft, stepRight;
};

// Software voice states.
#define RZA_SOFTVOICE_STOPPING 1  // stop requested or end reached
#define RZA_SOFTVOICE_STARTING 2
#define RZA_SOFTVOICE_STOPPED 3
#define RZA_SOFTVOICE_PLAYING 4

// Software voice flags.
#define RZA_SOFTVOICE_WAVE_CHANGED 0x1u
#define RZA_SOFTVOICE_PAN_CHANGED 0x2u
#define RZA_SOFTVOICE_FREQUENCY_CHANGED 0x4u
#define RZA_SOFTVOICE_LOOP 0x8u
#define RZA_SOFTVOICE_GAINS_CHANGED 0x10u

struct RzaSoftMixer;

struct RzaSoftVoice {
    // Written by the game thread while the feeding thread mixes.
    std::atomic<RzUInt32> state;
    RzUInt32 loopStart;  // frames
    RzUInt32 end;        // frames of the wave
    RzReal frequency;
    RzReal dopplerRatio;
    RzReal volume;
    RzReal reverbSend;
    RzReal distanceGain;
    RzReal pan;  // -1 left .. +1 right
    RzReal position[3], velocity[3];  // engine coordinates
    RzReal minimumDistance, maximumDistance;
    RzInt32 gainLeft, gainRight, reverbGain;  // 0 to 255
    const RzInt16 *samples;  // the wave's data, one guard frame behind the last
    RzUInt32 channels;       // of the samples (1 or 2), switched with them
    RzInt16 *scratch;        // resampling target (the mixer's wet block)
    RzUInt64 step;           // source frames per output frame, 32.32
    RzUInt64 cursor;         // position in the wave, 32.32
    RzaWave *wave;
    RzaSoftMixer *mixer;
    RzaRamp dryRamp, reverbRamp;
    RzUInt32 flags;  // RZA_SOFTVOICE_*
    RzListNode link;  // in the mixer's voice list
};

struct RzaSoftMixer {
    RzUInt32 voiceCount;  // stored only
    RzaSemaphore semaphore;  // guards the voice list, the mix of a block and the voices' updates
    RzReal masterVolume;
    RzaObject *listener;
    RzInt32 outputMode;
    void *device;
    RzUInt32 rate;
    RzListNode voices;  // newest first
    RzUInt32 flags;
    RzUInt32 framesPerBlock;      // N
    RzInt16 *blocks[2];           // dry block, wet block (the wet one is also the voices' scratch)
    RzUInt32 accumulatorBytes;    // 8 N
    RzInt32 *dryAccumulator;      // N stereo pairs
    RzInt32 *wetAccumulator;
    RzaProducerResult result;     // {2, blocks}
};
#define RZA_SOFTMIXER_OWNS_DEVICE 0x1u

// Bytes of one 16-bit stereo block for latency milliseconds at rate, rounded
// up to whole frames (a multiple of 4).
RzUInt32 RzaSoftMixerBlockBytes(RzUInt32 latencyMs, RzUInt32 rate);

// Starts a ramp from the currents to left and right (gains 0-255).
void RzaRampSet(RzaRamp *ramp, RzInt32 left, RzInt32 right);
void RzaRampClear(RzaRamp *ramp);

// Converts frames stereo pairs of 24.8 accumulator values to 16-bit samples,
// saturating.
void RzaMixToPcm16(const RzInt32 *accumulator, RzInt16 *out, RzUInt32 frames);

// The step of the voice's frequency and doppler ratio on the mixer's rate.
void RzaSoftVoiceStep(RzaSoftVoice *voice);
// The pan law and the reverb send into the ramps' targets.
void RzaSoftVoiceGains(RzaSoftVoice *voice);
// Resamples the mixer's block of frames into the scratch block (playing
// voices only); at the end of a wave without loop the voice stops and the
// rest of the block is silence. True when a block was written to be mixed.
RzBool RzaSoftVoiceResample(RzaSoftVoice *voice);
// Adds the scratch block into the mixer's accumulators; called for a block
// the resampler has just written, the one where a one-shot ends included.
void RzaSoftVoiceMix(RzaSoftVoice *voice);
// Setters of the game thread. Play and stop change only the atomic state; a
// start written while the feeding thread ends the voice is not lost. The wave
// and the cursor change under the mixer semaphore, so the 64-bit position
// never tears.
void RzaSoftVoiceSetPlay(RzaSoftVoice *voice, RzBool flag);
void RzaSoftVoiceSetWave(RzaSoftVoice *voice, RzaWave *wave);
void RzaSoftVoiceSetCursor(RzaSoftVoice *voice, RzUInt32 frames);
// The whole-frame position.
RzUInt32 RzaSoftVoicePosition(RzaSoftVoice *voice);
// The mixer's update of one voice (game thread, mixer semaphore held): a new
// wave, the step, the 3D position, the gains and the state requests.
void RzaSoftVoiceUpdate(RzaSoftVoice *voice);

// The streaming producer: mixes one block of every voice of the mixer (user)
// into its dry and wet blocks and lists the two. Runs on the feeding thread;
// the half-block size is the mixer's own block.
const RzaProducerResult *RzaSoftMixerProduce(RzUInt32 halfBlockBytes, void *user);

#endif
