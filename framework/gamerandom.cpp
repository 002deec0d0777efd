#include "gamerandom.h"

#include "fwmath.h"

namespace {
const std::uint32_t kModulus = 139968;
const float kScale = 1.0f / 139968.0f;
} // namespace

std::uint32_t RandomNext() {
    // Wrapping 32-bit arithmetic, as the behaviours that step the state inline
    // do: a state reseeded from other bits (above the modulus) gives the same
    // sequence either way.
    GameRandomState = (GameRandomState * 3877u + 29573u) % kModulus;
    return GameRandomState;
}

float RandomFloat() { return static_cast<float>(RandomNext()) * kScale; }

// The products in this order: (b − a) × x first, then the scale.
float RandomRange(float a, float b) { return a + (b - a) * static_cast<float>(RandomNext()) * kScale; }

float RandomJitter(float value, float spread) {
    const float x = static_cast<float>(RandomNext());
    return ((x * value * spread) * (2.0f * kScale) - value * spread) + value + value;
}
