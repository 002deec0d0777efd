/*
 * Mixes voices in software into two 16-bit stereo blocks, one dry and one for reverb. The setters
 * leave a state or a change flag on the voice, and RzaSoftVoiceUpdate turns these into a sample
 * pointer, a step, gains and ramps. For each block RzaSoftMixerProduce resamples every playing
 * voice into its scratch buffer, adds that to the accumulators and converts the sums. The state
 * word is changed by compare and exchange, so a start written while a voice is ending is not lost.
 */
#include "rzasoftmix.h"

#include <cstring>

#include "rzanumber.h"

// Cursors and steps hold whole frames in the upper 32 bits and the fraction in the lower 32; this
// is one input frame per output frame.
static const RzUInt64 kOne = 1ull << 32;

// Milliseconds times rate over 250 is the frame count times 4 bytes, a 16-bit stereo frame. 20 ms
// at 48000 gives 960000 / 250 = 3840 bytes, or 960 frames. The result is rounded up to whole
// frames: 5 ms at 22050 gives 441, then 444. The product keeps its low 30 bits.
RzUInt32 RzaSoftMixerBlockBytes(RzUInt32 latencyMs, RzUInt32 rate) {
    RzUInt32 product = static_cast<RzUInt32>((static_cast<RzUInt64>(latencyMs) * rate) & 0x3FFFFFFFu);
    return (product / 250 + 3) & ~3u;
}

// A ramp's current value is a gain times 256, so a target of 255 is 65280 here. The division can
// leave the ramp short of its target; after the fade the mixer uses the plain gain, which makes up
// the rest.
static RzInt32 RampStep(RzInt32 target, RzInt32 current) {
    // Integer division truncates toward zero.
    return ((target & 0xFFFFFF) * 256 - current) / RZA_RAMP_FRAMES;
}

// The fade starts from the current value, not from the old target, so a gain changed in the middle
// of a fade goes on without a jump.
void RzaRampSet(RzaRamp *ramp, RzInt32 left, RzInt32 right) {
    ramp->stepLeft = RampStep(left, ramp->currentLeft);
    ramp->stepRight = RampStep(right, ramp->currentRight);
    ramp->count = (ramp->stepLeft != 0 || ramp->stepRight != 0) ? RZA_RAMP_FRAMES : 0;
}

void RzaRampClear(RzaRamp *ramp) { std::memset(ramp, 0, sizeof(*ramp)); }

// The sums are samples times gains of up to 255 at full volume, hence the shift by 8: a sample of
// 1000 at gain 128 gives 128000, then 500. Voices add up without limit until here, so the sum is
// clamped to the 16-bit range.
void RzaMixToPcm16(const RzInt32 *accumulator, RzInt16 *out, RzUInt32 frames) {
    for (RzUInt32 i = 0; i < frames * 2; ++i) {
        RzInt32 value = accumulator[i];
        if (value < -0x800000)
            out[i] = -32768;
        else if (value > 0x7FFF00)
            out[i] = 32767;
        else
            out[i] = static_cast<RzInt16>(value >> 8);
    }
}

void RzaSoftVoiceStep(RzaSoftVoice *voice) {
    RzUInt32 rate = voice->mixer->rate;
    RzUInt64 hz = static_cast<RzUInt64>(static_cast<RzInt64>(voice->dopplerRatio * voice->frequency));
    // A voice at half the mixer's rate gets 0x80000000, and equal rates give exactly kOne, which
    // selects the plain copy in RzaSoftVoiceResample. A mixer rate of 0 gives step 0, which holds
    // the cursor still.
    voice->step = rate != 0 ? ((hz << 32) / rate) & ~0xFFFFull : 0;
}

void RzaSoftVoiceGains(RzaSoftVoice *voice) {
    RzReal g = voice->mixer->masterVolume * voice->distanceGain * voice->volume;
    // Pan -1 to 1 becomes 0 to 1, and the square roots keep the summed power of both sides even.
    // At pan 0 and full volume each side gets about 0.707 * 255, so 180.
    RzReal d = voice->pan * 0.5f + 0.5f;
    voice->gainLeft = static_cast<RzInt32>(RzaTableSqrt(1.0f - d) * g * 255.0f);
    voice->gainRight = static_cast<RzInt32>(RzaTableSqrt(d) * g * 255.0f);
    voice->reverbGain = static_cast<RzInt32>(voice->reverbSend * 255.0f);
    RzaRampSet(&voice->dryRamp, voice->gainLeft, voice->gainRight);
    RzaRampSet(&voice->reverbRamp, voice->reverbGain, voice->reverbGain);
}

// The layout of the samples being mixed. A new wave set by the game thread
// takes effect at the next update, together with its samples: its channel
// count must not be used on the old samples before then.
static RzUInt32 VoiceChannels(const RzaSoftVoice *voice) { return voice->channels == 2 ? 2 : 1; }

// The end of the wave: a playing voice becomes "stop requested"; a start the
// game thread wrote meanwhile stays.
static void EndVoice(RzaSoftVoice *voice) {
    RzUInt32 expected = RZA_SOFTVOICE_PLAYING;
    voice->state.compare_exchange_strong(expected, RZA_SOFTVOICE_STOPPING);
}

// A position at or past the end (a cursor set there, or an end moved by a new
// wave) is brought back into the loop, or stops a voice without loop.
static RzBool BoundCursor(RzaSoftVoice *voice) {
    RzUInt64 whole = voice->cursor >> 32;
    if (whole < voice->end) return 1;
    if ((voice->flags & RZA_SOFTVOICE_LOOP) == 0 || voice->loopStart >= voice->end) {
        EndVoice(voice);
        return 0;
    }
    // The span is above 0 because of the test before it. With a loop from 100 to 500, frame 950
    // becomes 100 + 850 % 400 = 150. The fraction is kept, so a loop does not drift.
    RzUInt64 span = voice->end - voice->loopStart;
    whole = voice->loopStart + (whole - voice->loopStart) % span;
    voice->cursor = (whole << 32) | (voice->cursor & 0xFFFFFFFFu);
    return 1;
}

// Fills the scratch buffer with one block at the voice's step and moves the cursor along. 0 means
// there is nothing to mix; 1 also covers a voice that ended within the block.
RzBool RzaSoftVoiceResample(RzaSoftVoice *voice) {
    if (voice->state != RZA_SOFTVOICE_PLAYING || voice->samples == nullptr) return 0;
    if (!BoundCursor(voice)) return 0;
    const RzUInt32 ch = VoiceChannels(voice);
    const RzInt16 *in = voice->samples;
    RzInt16 *out = voice->scratch;
    RzUInt32 remaining = voice->mixer->framesPerBlock;
    while (remaining > 0) {
        RzUInt32 chunk = remaining;
        RzBool endReached = 0;
        if (voice->step != 0) {
            RzUInt64 left = (static_cast<RzUInt64>(voice->end) << 32) - voice->cursor;
            // Steps needed to reach the end, rounded up. With the end at 10, the cursor at 8.5 and
            // a step of 1, 1.5 frames are left and 2 are made; the cursor then stands at 10.5,
            // which a loop from 0 brings back to 0.5. BoundCursor keeps the cursor below the end,
            // so each turn makes at least one frame.
            RzUInt64 frames = left / voice->step + (left % voice->step != 0 ? 1 : 0);
            if (frames <= remaining) {
                chunk = static_cast<RzUInt32>(frames);
                endReached = 1;
            }
        }
        // While the dry ramp still fades, the samples are needed even
        // towards gains of 0.
        if (voice->gainLeft == 0 && voice->gainRight == 0 && voice->dryRamp.count == 0) {
            // A silent voice still moves on, so it is at the right place when its gain returns.
            // The scratch buffer keeps old samples, which the zero gains cancel.
            voice->cursor += voice->step * chunk;
        } else if (voice->step == kOne) {
            std::memcpy(out, in + (voice->cursor >> 32) * ch, static_cast<std::size_t>(chunk) * ch * sizeof(RzInt16));
            voice->cursor += static_cast<RzUInt64>(chunk) << 32;
        } else {
            for (RzUInt32 f = 0; f < chunk; ++f) {
                RzUInt64 i = voice->cursor >> 32;
                // 15 bits of fraction keep the product with the largest sample difference, 65535 *
                // 32767, inside 32 bits. Halfway between 100 and 200 the fraction is 16384 and the
                // result 150.
                RzInt32 fraction = static_cast<RzInt32>((voice->cursor & 0xFFFFFFFFu) >> 17);
                for (RzUInt32 c = 0; c < ch; ++c) {
                    RzInt32 s0 = in[i * ch + c];
                    RzInt32 s1 = in[(i + 1) * ch + c];
                    out[f * ch + c] = static_cast<RzInt16>(s0 + (((s1 - s0) * fraction) >> 15));
                }
                voice->cursor += voice->step;
            }
        }
        out += static_cast<std::size_t>(chunk) * ch;
        remaining -= chunk;
        if (endReached) {
            // The frames after the end of a one-shot are silence; they are
            // mixed with the wave's last frames, so its tail is heard.
            if ((voice->flags & RZA_SOFTVOICE_LOOP) == 0 || !BoundCursor(voice)) {
                std::memset(out, 0, static_cast<std::size_t>(remaining) * ch * sizeof(RzInt16));
                EndVoice(voice);
                return 1;
            }
        }
    }
    return 1;
}

static void AdvanceRamp(RzaRamp *ramp) {
    // A finished ramp keeps its current value, from which RzaRampSet starts the next one.
    if (ramp->count == 0) return;
    ramp->currentLeft += ramp->stepLeft;
    ramp->currentRight += ramp->stepRight;
    --ramp->count;
}

void RzaSoftVoiceMix(RzaSoftVoice *voice) {
    if (voice->samples == nullptr) return;
    const RzUInt32 ch = VoiceChannels(voice);
    const RzInt16 *r = voice->scratch;
    RzInt32 *dry = voice->mixer->dryAccumulator;
    RzInt32 *wet = voice->mixer->wetAccumulator;
    const RzUInt32 frames = voice->mixer->framesPerBlock;
    RzUInt32 f = 0;
    for (; f < frames && voice->dryRamp.count != 0; ++f) {
        RzInt64 sl = r[f * ch];
        // With one channel this is the same sample as the left one; with two it is the right one.
        RzInt64 sr = r[f * ch + ch - 1];
        // The ramp value carries 8 more bits than a plain gain, so the shift gives the scale of
        // the loop below: 65280 * 1000 >> 8 = 255 * 1000. The reverb product takes 16 for the same
        // reason and needs the 64-bit type.
        RzInt64 l = (voice->dryRamp.currentLeft * sl) >> 8;
        RzInt64 rt = (voice->dryRamp.currentRight * sr) >> 8;
        dry[2 * f] += static_cast<RzInt32>(l);
        dry[2 * f + 1] += static_cast<RzInt32>(rt);
        wet[2 * f] += static_cast<RzInt32>((voice->reverbRamp.currentLeft * l) >> 16);
        wet[2 * f + 1] += static_cast<RzInt32>((voice->reverbRamp.currentRight * rt) >> 16);
        AdvanceRamp(&voice->dryRamp);
        AdvanceRamp(&voice->reverbRamp);
    }
    // The dry ramp's count alone chooses the loop. When it is 0, the plain reverb gain applies at
    // once, whatever the reverb ramp holds.
    const RzInt64 gl = voice->gainLeft, gr = voice->gainRight, rg = voice->reverbGain;
    for (; f < frames; ++f) {
        RzInt64 l = gl * r[f * ch];
        RzInt64 rt = gr * r[f * ch + ch - 1];
        dry[2 * f] += static_cast<RzInt32>(l);
        dry[2 * f + 1] += static_cast<RzInt32>(rt);
        wet[2 * f] += static_cast<RzInt32>((rg * l) >> 8);
        wet[2 * f + 1] += static_cast<RzInt32>((rg * rt) >> 8);
    }
}

// The block size comes from the mixer, not from the argument. The returned record and its blocks
// belong to the mixer and are overwritten by the next call. The semaphore is held while the voices
// are walked, so a cursor or wave set meanwhile waits for the whole pass.
const RzaProducerResult *RzaSoftMixerProduce(RzUInt32 halfBlockBytes, void *user) {
    (void)halfBlockBytes;
    RzaSoftMixer *mixer = static_cast<RzaSoftMixer *>(user);
    std::memset(mixer->dryAccumulator, 0, mixer->accumulatorBytes);
    std::memset(mixer->wetAccumulator, 0, mixer->accumulatorBytes);
    RzaSemaphoreWait(mixer->semaphore);
    for (RzListNode *n = mixer->voices.next; n != &mixer->voices; n = n->next) {
        RzaSoftVoice *voice = RZ_CONTAINER(n, RzaSoftVoice, link);
        if (RzaSoftVoiceResample(voice)) RzaSoftVoiceMix(voice);
        // A stop requested during the block, or the end of the wave.
        RzUInt32 expected = RZA_SOFTVOICE_STOPPING;
        if (voice->state.compare_exchange_strong(expected, RZA_SOFTVOICE_STOPPED)) voice->cursor = 0;
    }
    RzaSemaphoreRelease(mixer->semaphore);
    RzaMixToPcm16(mixer->dryAccumulator, mixer->blocks[0], mixer->framesPerBlock);
    RzaMixToPcm16(mixer->wetAccumulator, mixer->blocks[1], mixer->framesPerBlock);
    mixer->result.count = 2;
    mixer->result.blocks = mixer->blocks;
    return &mixer->result;
}

void RzaSoftVoiceSetPlay(RzaSoftVoice *voice, RzBool flag) {
    // A start waits for RzaSoftVoiceUpdate, and the producer skips the voice until then. It does
    // not rewind: a voice restarted while playing fades in from where its cursor stands.
    voice->state = flag ? RZA_SOFTVOICE_STARTING : RZA_SOFTVOICE_STOPPING;
}

void RzaSoftVoiceSetWave(RzaSoftVoice *voice, RzaWave *wave) {
    RzaSemaphoreWait(voice->mixer->semaphore);
    voice->wave = wave;
    // A frequency change still waiting is dropped here, so one meant for the new wave has to be
    // flagged after this call.
    voice->flags = (voice->flags | RZA_SOFTVOICE_WAVE_CHANGED) & ~RZA_SOFTVOICE_FREQUENCY_CHANGED;
    RzaSemaphoreRelease(voice->mixer->semaphore);
}

// The frame may lie past the end; BoundCursor settles that at the next block. A wave change still
// waiting for its update resets the cursor to 0, so set the cursor after that update.
void RzaSoftVoiceSetCursor(RzaSoftVoice *voice, RzUInt32 frames) {
    RzaSemaphoreWait(voice->mixer->semaphore);
    voice->cursor = static_cast<RzUInt64>(frames) << 32;
    RzaSemaphoreRelease(voice->mixer->semaphore);
}

RzUInt32 RzaSoftVoicePosition(RzaSoftVoice *voice) {
    RzaSemaphoreWait(voice->mixer->semaphore);
    RzUInt32 frames = static_cast<RzUInt32>(voice->cursor >> 32);
    RzaSemaphoreRelease(voice->mixer->semaphore);
    return frames;
}

void RzaSoftVoiceUpdate(RzaSoftVoice *voice) {
    // A playing voice goes on even without flags, because a positional one is computed against the
    // listener at each update.
    if (voice->flags == 0 && voice->state == RZA_SOFTVOICE_STOPPED) return;
    RzaSoftMixer *mixer = voice->mixer;
    if ((voice->flags & RZA_SOFTVOICE_WAVE_CHANGED) != 0) {
        RzaWave *wave = voice->wave;
        if (wave != nullptr) {
            RzUInt32 frameBytes = (wave->stored.bits / 8u) * wave->stored.channels;
            voice->cursor = 0;
            voice->loopStart = 0;
            // 4000 bytes of 16-bit stereo make 1000 frames. A frame size of 0 gives end 0, at
            // which BoundCursor stops the voice.
            voice->end = frameBytes != 0 ? wave->stored.dataSize / frameBytes : 0;
            // The samples are used in place, so the wave's data must stay alive until an update
            // has taken up another wave or null.
            voice->samples = static_cast<const RzInt16 *>(wave->data);
            voice->channels = wave->stored.channels == 2 ? 2 : 1;
        } else {
            voice->samples = nullptr;
            voice->channels = 1;
        }
        voice->flags &= ~RZA_SOFTVOICE_WAVE_CHANGED;
    }
    if ((voice->flags & RZA_SOFTVOICE_FREQUENCY_CHANGED) != 0) {
        RzaSoftVoiceStep(voice);
        voice->flags &= ~RZA_SOFTVOICE_FREQUENCY_CHANGED;
    }
    if ((voice->flags & RZA_SOFTVOICE_PAN_CHANGED) != 0) RzaSoftVoiceGains(voice);
    if (voice->wave != nullptr && (voice->wave->flags & RZA_WAVE_POSITIONAL) != 0 && mixer->listener != nullptr) {
        RzaVoice3DSource source;
        for (int i = 0; i < 3; ++i) {
            source.position[i] = voice->position[i];
            source.velocity[i] = voice->velocity[i];
        }
        source.minimumDistance = voice->minimumDistance;
        source.maximumDistance = voice->maximumDistance;
        RzaVoice3DResult result;
        RzaVoice3DCompute(mixer->listener, &source, &result, mixer->outputMode);
        voice->distanceGain = result.gain;
        voice->dopplerRatio = result.doppler;
        // Undoes the mapping in RzaSoftVoiceGains: a side of 0.75 becomes pan 0.5, which is turned
        // back into 0.75 there.
        voice->pan = 2.0f * result.side - 1.0f;
        RzaSoftVoiceStep(voice);
        voice->flags |= RZA_SOFTVOICE_GAINS_CHANGED;
    }
    if ((voice->flags & RZA_SOFTVOICE_GAINS_CHANGED) != 0) {
        RzaSoftVoiceGains(voice);
        voice->flags &= ~RZA_SOFTVOICE_GAINS_CHANGED;
    }
    voice->flags &= ~RZA_SOFTVOICE_PAN_CHANGED;
    RzUInt32 expected = RZA_SOFTVOICE_STARTING;
    if (voice->state.compare_exchange_strong(expected, RZA_SOFTVOICE_PLAYING)) {
        // A fade-in from silence over the ramp.
        voice->dopplerRatio = 1.0f;
        // The step and gains computed above stay as they are; the two resets count from the next
        // time either is computed.
        voice->distanceGain = 1.0f;
        // Clearing puts the current values at 0, so the ramps rise from silence and not from what
        // the last play left.
        RzaRampClear(&voice->dryRamp);
        RzaRampClear(&voice->reverbRamp);
        RzaRampSet(&voice->dryRamp, voice->gainLeft, voice->gainRight);
        RzaRampSet(&voice->reverbRamp, voice->reverbGain, voice->reverbGain);
        return;
    }
    // The producer completes stops in the same way; whichever comes first rewinds the voice, and
    // the other finds nothing to do.
    expected = RZA_SOFTVOICE_STOPPING;
    if (voice->state.compare_exchange_strong(expected, RZA_SOFTVOICE_STOPPED)) voice->cursor = 0;
}
