#include "gamerandom.h"

#include "fwmath.h"

namespace {
const std::uint32_t kModulus = 139968;
const float kScale = 1.0f / 139968.0f;
} // namespace

std::uint32_t RandomNext() {
    GameRandomState = (GameRandomState % kModulus * 3877u + 29573u) % kModulus;
    return GameRandomState;
}

float RandomFloat() { return static_cast<float>(RandomNext()) * kScale; }

float RandomRange(float a, float b) { return a + (b - a) * (static_cast<float>(RandomNext()) * kScale); }

float RandomJitter(float value, float spread) {
    const float x = static_cast<float>(RandomNext());
    return ((x * value * spread) * (2.0f * kScale) - value * spread) + value + value;
}
