#include "samplesurfacesounds.h"

#include <algorithm>
#include <utility>

namespace sample {

const char *const kDirtStepSounds[2] = {"Step Dirt Left", "Step Dirt Right"};
const char *const kStoneStepSounds[2] = {"Step Stone Left", "Step Stone Right"};
const char *const kStoneImpactSound = "Impact Stone";
const char *const kDirtImpactSound = "Impact Dirt";
const char *const kMetalImpactSound = "Impact Metal";
const char *const kGrenadeKnockSound = "Grenade Knock";
const char *const kWeaponKnockSound = "Weapon Knock";
const char *const kGlassBreakSounds[2] = {"Glass Break A", "Glass Break B"};
const char *const kStickSound = "Sticky Stick";

std::string SoundNameList(const char *const (&names)[2]) { return std::string(names[0]) + ", " + names[1]; }

namespace {

const RzUInt32 kRate = 48000;

// Where a burst starts within its sound and how loud, in 256ths.
struct Hit {
    RzUInt32 at;
    RzInt32 share;
};

// One sound: noise from its own seed, smoothed (the share of each new
// noise sample the filter takes, in 256ths: small is dull, 256 is bright
// hiss), rising over `attack` frames at each hit and halving every
// `halfLife` frames after it; a ringing triangle tone of `ringPeriod`
// frames (0: none) that halves every `ringHalfLife`, `ringShare` 256ths of
// the sum. The loudest sample is brought to `peak`.
struct Recipe {
    const char *name;
    RzUInt32 frames;
    RzUInt32 seed;
    RzInt32 smoothing;
    RzUInt32 attack;
    RzUInt32 halfLife;
    RzUInt32 ringPeriod;
    RzUInt32 ringHalfLife;
    RzInt32 ringShare;
    RzInt32 peak;
    Hit hits[4];  // share 0 ends the list
};

// Each sound has two hits or more at uneven spacing (a heel and a toe, a
// crack and its chips, a knock and its bounce): a lone decaying burst looks
// the same a little earlier or later, these have one place in a recording.
std::vector<Recipe> Recipes() {
    return {
        // Footsteps: dull scuffs on dirt, a sharper heel and toe on stone.
        {kDirtStepSounds[0], 4800, 11, 40, 96, 500, 0, 0, 0, 9000, {{0, 256}, {1700, 170}}},
        {kDirtStepSounds[1], 4800, 12, 36, 120, 460, 0, 0, 0, 9000, {{0, 256}, {2100, 150}}},
        {kStoneStepSounds[0], 3600, 21, 160, 24, 320, 0, 0, 0, 10000, {{0, 256}, {1100, 110}}},
        {kStoneStepSounds[1], 3600, 22, 170, 24, 300, 0, 0, 0, 10000, {{0, 256}, {1000, 120}}},
        // Bullet impacts: a crack and chips on stone, a thud on dirt, a ping
        // on metal.
        {kStoneImpactSound, 7200, 31, 200, 8, 600, 0, 0, 0, 20000, {{0, 256}, {1900, 110}, {3300, 70}}},
        {kDirtImpactSound, 8400, 32, 60, 24, 900, 0, 0, 0, 18000, {{0, 256}, {2600, 90}}},
        {kMetalImpactSound, 14400, 33, 220, 4, 400, 37, 3000, 150, 18000, {{0, 256}, {2200, 80}}},
        // Contacts: a thrown grenade's low knock and bounce, a dropped
        // weapon's rattle.
        {kGrenadeKnockSound, 7200, 41, 24, 48, 600, 160, 800, 100, 20000, {{0, 256}, {3000, 120}}},
        {kWeaponKnockSound, 9600, 51, 180, 4, 300, 23, 900, 90, 16000, {{0, 256}, {1900, 180}, {3700, 120}}},
        // Glass: a bright crash and the tinkle of the pieces.
        {kGlassBreakSounds[0], 19200, 61, 256, 4, 2400, 11, 1500, 70, 20000,
         {{0, 256}, {2800, 150}, {6100, 110}, {9300, 80}}},
        {kGlassBreakSounds[1], 19200, 62, 256, 4, 2000, 9, 1300, 70, 20000,
         {{0, 256}, {3500, 140}, {5200, 120}, {11000, 70}}},
        // The sticky grenade: a soft slap and its settling.
        {kStickSound, 3600, 71, 30, 200, 400, 0, 0, 0, 12000, {{0, 256}, {1300, 100}}},
    };
}

// The envelope of the hits at frame i, 1 << 24 being full: each hit rises
// over `attack` frames from its start and halves every `halfLife` frames.
// `level` holds each hit's running decay (Q24) and advances by a frame.
RzInt64 Envelope(const Hit (&hits)[4], RzUInt32 i, RzUInt32 attack, RzUInt32 halfLife, RzInt64 (&level)[4]) {
    // 45426 / 65536 is ln 2: losing this share a frame halves in halfLife.
    const RzInt64 loss = 45426 / static_cast<RzInt64>(halfLife);
    RzInt64 sum = 0;
    for (int h = 0; h < 4 && hits[h].share != 0; ++h) {
        if (i < hits[h].at) continue;
        const RzUInt32 t = i - hits[h].at;
        const RzInt64 rise = t < attack ? static_cast<RzInt64>(t + 1) : static_cast<RzInt64>(attack);
        sum += level[h] * rise / static_cast<RzInt64>(attack) * hits[h].share / 256;
        level[h] -= level[h] * loss / 65536;
    }
    return sum;
}

std::vector<RzInt16> Synthesise(const Recipe &r) {
    std::vector<RzInt64> mix(r.frames);
    RzInt64 noiseLevel[4], ringLevel[4];
    for (int h = 0; h < 4; ++h) noiseLevel[h] = ringLevel[h] = RzInt64(1) << 24;
    RzUInt32 state = r.seed;
    RzInt32 smooth = 0;
    RzInt64 loudest = 0;
    for (RzUInt32 i = 0; i < r.frames; ++i) {
        state = state * 1664525u + 1013904223u;
        const RzInt32 noise = static_cast<RzInt32>(state >> 16) - 32768;
        smooth += (noise - smooth) * r.smoothing / 256;
        RzInt64 v = static_cast<RzInt64>(smooth) * Envelope(r.hits, i, r.attack, r.halfLife, noiseLevel) / (1 << 24) *
                    (256 - r.ringShare) / 256;
        if (r.ringPeriod != 0) {
            const RzUInt32 half = r.ringPeriod / 2;
            const RzUInt32 phase = i % r.ringPeriod;
            const RzInt64 rising = phase < half ? phase : r.ringPeriod - phase;
            const RzInt64 tone = -32768 + 65535 * rising / half;
            v += tone * Envelope(r.hits, i, r.attack, r.ringHalfLife, ringLevel) / (1 << 24) * r.ringShare / 256;
        }
        mix[i] = v;
        loudest = std::max(loudest, v < 0 ? -v : v);
    }
    std::vector<RzInt16> samples(r.frames);
    for (RzUInt32 i = 0; i < r.frames; ++i) {
        samples[i] = static_cast<RzInt16>(loudest == 0 ? 0 : mix[i] * r.peak / loudest);
    }
    return samples;
}

}  // namespace

std::vector<rzfix::BankWave> SurfaceSoundWaves() {
    std::vector<rzfix::BankWave> waves;
    for (const Recipe &r : Recipes()) {
        rzfix::BankWave wave;
        wave.name = r.name;
        wave.source.dataType = &rzaDATATYPE_PCM;
        wave.source.rate = kRate;
        wave.source.bits = 16;
        wave.source.channels = 1;
        wave.positional = true;
        wave.data = rzfix::PcmBytes(Synthesise(r));
        waves.push_back(std::move(wave));
    }
    return waves;
}

std::vector<RzInt16> SurfaceSoundSamples(const std::string &name) {
    for (const Recipe &r : Recipes()) {
        if (name == r.name) return Synthesise(r);
    }
    return {};
}

}  // namespace sample
