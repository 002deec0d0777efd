// Small helpers shared by the hero's source files (one definition for the
// whole library, which may be built as one unit).
#ifndef HEROLOCAL_H
#define HEROLOCAL_H

#include <cmath>

#include "animcontroller.h"
#include "vector3.h"

namespace herolocal {

constexpr float kPi = 3.14159265f;
constexpr float kDegree = kPi / 180.0f;
// The camera pitch stays within 81 degrees of level.
constexpr float kPitchLimit = 1.4137167f;
// The sound layer's category of the hero's sounds (their distances).
constexpr int kHeroSoundCategory = 3;

inline float HorizontalLength(const Vector3 &v) { return std::sqrt(v.x * v.x + v.z * v.z); }
inline bool FadeRunning(const AnimController *anim) { return anim && anim->blendRemaining > 0.0f; }
inline bool InRange(int id, int lo, int hi) { return id >= lo && id <= hi; }

} // namespace herolocal

#endif
