/*
 * Bakes a few life keys into a table of particle entries at 60 per second, and steps particles
 * along such entries. Keys come from an attribute block or directly; SetKeys checks and stores
 * them, and Bake fills the table, which the curve owns, by calling Evaluate once per entry.
 * ParticleDefaultUpdate consumes one entry per call through the node's cursor until its life runs
 * out.
 */
#include "particlelifecurve.h"

#include <cmath>
#include <cstring>

#include "fwmath.h"
#include "frameloop.h"
#include "particlesystem.h"

namespace {

const float kTwoPi = 6.2831855f;
const std::size_t kKeyBytes = 36;

// Little-endian, built byte by byte, so neither host byte order nor alignment of p matters.
std::uint32_t ReadU32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

float ReadF32(const std::uint8_t *p) {
    const std::uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Keys a curve may be baked from: count 1..6, finite times, the last at 0
// to PARTICLE_CURVE_MAX_SECONDS.
bool KeysUsable(const ParticleLifeCurveKey *keys, std::int32_t count) {
    if (count < 1 || count > PARTICLE_CURVE_KEYS) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(keys[i].time) || !std::isfinite(keys[i].size) || !std::isfinite(keys[i].gravity) ||
            !std::isfinite(keys[i].drag)) {
            return false;
        }
    }
    // Only the last key's time is range checked, because it alone sets the table length; earlier
    // ones need only be finite.
    const float last = keys[count - 1].time;
    return last >= 0.0f && last <= PARTICLE_CURVE_MAX_SECONDS;
}

float Lerp(float a, float b, float f) { return a + f * (b - a); }

// A colour byte from an interpolated value, truncated; keys out of time
// order can push it outside 0..255.
std::uint8_t ColourByte(float v) {
    // Written as a negation so that NaN also gives 0.
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= 255.0f ? 255 : static_cast<std::uint8_t>(v);
}

} // namespace

ParticleLifeCurve::~ParticleLifeCurve() { MemFree(baked); }

bool ParticleLifeCurve::SetFromAttributes(const std::uint8_t *block, std::size_t size) {
    if (!block || size < PARTICLE_CURVE_BLOCK_SIZE) {
        return false;
    }
    ParticleLifeCurveKey read[PARTICLE_CURVE_KEYS] = {};
    for (std::size_t k = 0; k < PARTICLE_CURVE_KEYS; ++k) {
        // Within a key the channel mask is at 0, four colour words at 4 to 19 and four floats from
        // 20 on. Only the low byte of a colour word is kept.
        const std::uint8_t *p = block + k * kKeyBytes;
        ParticleLifeCurveKey &key = read[k];
        key.channels = ReadU32(p);
        for (int c = 0; c < 4; ++c) {
            key.colour[c] = static_cast<std::uint8_t>(ReadU32(p + 4 + 4 * c) & 0xFF);
        }
        key.time = ReadF32(p + 20);
        key.size = ReadF32(p + 24);
        key.gravity = ReadF32(p + 28);
        key.drag = ReadF32(p + 32);
    }
    const std::int32_t count = static_cast<std::int32_t>(ReadU32(block + PARTICLE_CURVE_KEYS * kKeyBytes));
    return SetKeys(read, count);
}

// The check comes before the copy, so rejected keys leave the present keys and table as they were.
bool ParticleLifeCurve::SetKeys(const ParticleLifeCurveKey *newKeys, std::int32_t count) {
    if (!newKeys || !KeysUsable(newKeys, count)) {
        return false;
    }
    std::memcpy(keys, newKeys, sizeof(ParticleLifeCurveKey) * static_cast<std::size_t>(count));
    for (std::int32_t i = count; i < PARTICLE_CURVE_KEYS; ++i) {
        keys[i] = ParticleLifeCurveKey{};
    }
    keyCount = count;
    return Bake();
}

bool ParticleLifeCurve::Bake() {
    if (!KeysUsable(keys, keyCount)) {
        MemFree(baked);
        baked = nullptr;
        bakedCount = 0;
        return false;
    }
    // Truncated: a last key at 0.5 s gives 30 entries, for times 0 to 29/60. A last key below 1/60
    // s gives no table, yet Bake still returns true.
    const std::int32_t n = static_cast<std::int32_t>(keys[keyCount - 1].time * 60.0f);
    // With an unchanged count the table is refilled in place and its address stays the same.
    if (n != bakedCount || !baked) {
        MemFree(baked);
        baked = nullptr;
        bakedCount = 0;
        if (n > 0) {
            baked = static_cast<ParticleCurveEntry *>(MemAlloc(sizeof(ParticleCurveEntry) * static_cast<std::size_t>(n)));
            if (!baked) {
                return false;
            }
        }
        bakedCount = n;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        baked[i] = Evaluate(static_cast<float>(i) * (1.0f / 60.0f));
    }
    return true;
}

ParticleCurveEntry ParticleLifeCurve::Evaluate(float t) const {
    ParticleCurveEntry entry = {};
    entry.drag = 1.0f;  // a curve without drag keys keeps the velocity
    const std::uint32_t channels[5] = {PARTICLE_CURVE_COLOUR, PARTICLE_CURVE_ALPHA, PARTICLE_CURVE_SIZE,
                                       PARTICLE_CURVE_GRAVITY, PARTICLE_CURVE_DRAG};
    const std::int32_t count = keyCount < 0 ? 0 : (keyCount > PARTICLE_CURVE_KEYS ? PARTICLE_CURVE_KEYS : keyCount);
    for (std::uint32_t channel : channels) {
        const ParticleLifeCurveKey *previous = nullptr;
        const ParticleLifeCurveKey *next = nullptr;
        for (std::int32_t i = 0; i < count; ++i) {
            const ParticleLifeCurveKey &key = keys[i];
            if (!(key.channels & channel)) {
                continue;
            }
            // In array order, previous moves on to the last key not after t, while next stays at
            // the first later key found once a previous exists.
            if (key.time <= t) {
                previous = &key;
            } else if (previous && !next) {
                next = &key;
            }
        }
        if (!previous) {
            continue;
        }
        float f = 0.0f;
        if (next && next->time != previous->time) {
            f = (t - previous->time) / (next->time - previous->time);
        }
        const ParticleLifeCurveKey &b = next ? *next : *previous;
        switch (channel) {
        case PARTICLE_CURVE_COLOUR:
            if (next) {
                for (int c = 0; c < 3; ++c) {
                    entry.colour[c] = ColourByte(Lerp(previous->colour[c], b.colour[c], f));
                }
            } else {
                // A held colour key supplies its alpha byte as well; the alpha channel comes after
                // colour in the array and overwrites it if it has a key by then.
                std::memcpy(entry.colour, previous->colour, 4);
            }
            break;
        case PARTICLE_CURVE_ALPHA:
            entry.colour[3] = ColourByte(Lerp(previous->colour[3], b.colour[3], f));
            break;
        case PARTICLE_CURVE_SIZE:
            entry.size = Lerp(previous->size, b.size, f);
            break;
        case PARTICLE_CURVE_GRAVITY:
            entry.gravity = Lerp(previous->gravity, b.gravity, f);
            break;
        default:
            entry.drag = Lerp(previous->drag, b.drag, f);
            break;
        }
    }
    return entry;
}

std::uint8_t ParticleDefaultUpdate(ParticleNode *node) {
    ParticleEmitterState &s = node->state.emitter;
    // Life is counted down before anything moves, so a life of 30 gives 29 successful calls and
    // dies on the 30th. The entries from the cursor on must therefore number at least life - 1.
    if (--s.life <= 0 || !s.cursor) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        node->position[i] += s.velocity[i];
    }
    node->rotation += FrameTime * s.spin;
    if (node->rotation >= kTwoPi) {
        node->rotation -= kTwoPi;
    } else if (node->rotation <= -kTwoPi) {
        node->rotation += kTwoPi;
    }
    const ParticleCurveEntry &e = *s.cursor;
    node->width = node->height = e.size;
    std::memcpy(node->colour, e.colour, 4);
    // Velocity changes after the move, so this entry's gravity and drag first show in the next
    // position. Velocity is per call, while spin is scaled by FrameTime.
    s.velocity[1] -= e.gravity;
    for (float &v : s.velocity) {
        v *= e.drag;
    }
    ++s.cursor;
    return 1;
}

std::uint8_t ParticleDeadUpdate(ParticleNode *) { return 0; }

// Rotates row vectors about X by a, then Y by b, then Z by c, in radians; out holds the three rows
// one after another.
void MakeEulerRotation(float a, float b, float c, float out[9]) {
    const float sa = a == 0.0f ? 0.0f : std::sin(a), ca = a == 0.0f ? 1.0f : std::cos(a);
    const float sb = b == 0.0f ? 0.0f : std::sin(b), cb = b == 0.0f ? 1.0f : std::cos(b);
    const float sc = c == 0.0f ? 0.0f : std::sin(c), cc = c == 0.0f ? 1.0f : std::cos(c);
    const float m[9] = {cb * cc, cb * sc, -sb,
                        sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb,
                        ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb};
    std::memcpy(out, m, sizeof m);
}

// Shifts 1..10 up by one, so 1 gives 2 and 10 gives 11; any other index gives 1.
std::int32_t ParticleBlendFromIndex(std::int32_t index) { return index >= 1 && index <= 10 ? index + 1 : 1; }
