// Small helpers shared by the hero's source files (one definition for the
// whole library, which may be built as one unit).
#ifndef HEROLOCAL_H
#define HEROLOCAL_H

#include <cmath>

#include "animcontroller.h"
#include "gamepi.h"
#include "tunedupdate.h"
#include "vector3.h"

namespace herolocal {

constexpr float kDegree = kPi / 180.0f;
// The camera pitch stays within 81 degrees of level.
constexpr float kPitchLimit = 1.4137167f;
// The sound layer's category of the hero's sounds (their distances).
constexpr int kHeroSoundCategory = 3;

inline float HorizontalLength(const Vector3 &v) { return std::sqrt(v.x * v.x + v.z * v.z); }
inline bool FadeRunning(const AnimController *anim) { return anim && anim->blendRemaining > 0.0f; }
inline bool InRange(int id, int lo, int hi) { return id >= lo && id <= hi; }

// The animation rate of an update that starts a cross-fade, asked for
// `rate`. An update of 1/60 s (the loop's 17 ms among them) runs at that
// rate and the rest of the fade at the plain pace (the states set the rate
// back to 1 while a fade runs); a longer update runs its first 1/60 s at
// that rate and the rest of itself at the plain pace, so a fade paced from
// a standstill holds still for 1/60 s, not for the whole update.
inline float FadeStartRate(float rate, float frameTime) {
    if (IsTunedUpdate(frameTime)) {
        return rate;
    }
    return (rate * kTunedUpdate + (frameTime - kTunedUpdate)) / frameTime;
}

// One axis of the hero's velocity carried over `time` seconds under a steady
// acceleration while it loses the share `damping` of itself every 1/60 s;
// returns the distance covered and updates *velocity. The movement was tuned
// as steps of 1/60 s: the step moves by v/60 + a/7200, then the velocity is
// damped and the acceleration added. Here the velocity takes its closed
// form, which meets those steps' velocity after every 1/60 s and settles at
// a / (60 · damping) as they do; the distance is the velocity's integral
// stretched by 1 + damping/2, the share by which those steps move further
// than their velocity's own path. A drive held for a while and let go then
// covers exactly the ground the 1/60 s steps cover, and the same ground
// whether the time comes as one step or many. Without damping it is the
// plain constant-acceleration step.
inline float DampedAxisStep(float *velocity, float accel, float damping, float time) {
    const double v = *velocity;
    const double a = accel;
    const double t = time;
    if (!(damping > 0.0f)) {
        *velocity = static_cast<float>(v + a * t);
        return static_cast<float>(v * t + 0.5 * a * t * t);
    }
    if (!(damping < 1.0f)) {
        // All of the speed goes every step: the velocity is the drive's at once.
        *velocity = static_cast<float>(a / 60.0);
        return static_cast<float>(1.5 * a / 60.0 * t);
    }
    const double rate = -60.0 * std::log1p(-static_cast<double>(damping));
    const double settled = a / (60.0 * damping);
    const double lost = -std::expm1(-rate * t);  // the share of (v − settled) gone
    *velocity = static_cast<float>(settled + (v - settled) * (1.0 - lost));
    const double path = settled * t + (v - settled) * lost / rate;
    return static_cast<float>(path * (1.0 + 0.5 * damping));
}

} // namespace herolocal

#endif
