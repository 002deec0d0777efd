// Life curves: at most six keys giving a particle's size, colour, alpha,
// gravity and drag at moments of its life, sampled ahead of time into one
// entry for each 1/60 s update; the default particle update that plays a baked curve; and
// the cone rotation of the emitters.
#ifndef PARTICLELIFECURVE_H
#define PARTICLELIFECURVE_H

#include <cstddef>
#include <cstdint>

struct ParticleNode;

enum ParticleCurveChannel : std::uint32_t {
    PARTICLE_CURVE_COLOUR = 1,
    PARTICLE_CURVE_ALPHA = 2,
    PARTICLE_CURVE_SIZE = 4,
    PARTICLE_CURVE_GRAVITY = 8,
    PARTICLE_CURVE_DRAG = 16,
};

#define PARTICLE_CURVE_KEYS 6
// Bytes of the attribute block of the curve commands: six keys of 36 bytes
// and the key count.
#define PARTICLE_CURVE_BLOCK_SIZE 220
// Longest curve accepted: the last key may lie at most this many seconds
// after birth (600 baked entries at 60 per second).
#define PARTICLE_CURVE_MAX_SECONDS 10.0f

struct ParticleLifeCurveKey {
    float size;
    std::uint8_t colour[4];  // R, G, B, alpha
    float gravity;           // subtracted from the vertical velocity per update
    float drag;              // velocity factor per update
    float time;              // seconds from birth
    std::uint32_t channels;  // ParticleCurveChannel bits
};

struct ParticleCurveEntry {
    float size;
    std::uint8_t colour[4];
    float gravity;
    float drag;
};

class ParticleLifeCurve {
public:
    ParticleLifeCurve() = default;
    ParticleLifeCurve(const ParticleLifeCurve &) = delete;
    ParticleLifeCurve &operator=(const ParticleLifeCurve &) = delete;
    virtual ~ParticleLifeCurve();

    // Reads the 220-byte block (size bytes available) and bakes. A block
    // that is short, has a key count outside 1..6, a key time that is not
    // finite, or a last key before 0 or past PARTICLE_CURVE_MAX_SECONDS is
    // refused: false, the curve unchanged. False too when the bake cannot
    // get memory (the curve is then empty: baked count 0).
    bool SetFromAttributes(const std::uint8_t *block, std::size_t size);
    // Sets the keys directly (count 1..6, same checks) and bakes.
    bool SetKeys(const ParticleLifeCurveKey *newKeys, std::int32_t count);
    // One entry per 1/60 s up to the last key's time (truncated). False when
    // the array cannot be had (baked count 0 then).
    bool Bake();
    // The curve at t seconds. A channel without a key at or before t keeps
    // the value 0 (alpha 0), drag 1.
    ParticleCurveEntry Evaluate(float t) const;

    ParticleLifeCurveKey keys[PARTICLE_CURVE_KEYS] = {};
    ParticleCurveEntry *baked = nullptr;
    std::int32_t keyCount = 2;
    std::int32_t bakedCount = 0;
};

// The update of emitted particles (state: ParticleEmitterState): life − 1
// (dies at 0), position += velocity, spin, then size, colour, gravity and
// drag from the entry under the cursor, which moves on.
std::uint8_t ParticleDefaultUpdate(ParticleNode *node);
// An update that kills the particle: detached particles get it.
std::uint8_t ParticleDeadUpdate(ParticleNode *node);
// Rows r0, r1, r2 (out[0..8]) of the cone rotation of angles a, b, c.
void MakeEulerRotation(float a, float b, float c, float out[9]);
// The engine blend factor of a level-data blend index: the index plus one
// for 1 … 10, RZ_BLEND_ZERO (1) for any other.
std::int32_t ParticleBlendFromIndex(std::int32_t index);

#endif
