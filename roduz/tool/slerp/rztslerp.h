// Slerp toolkit: the set-up of a spherical linear interpolation between two
// rotation quaternions. Keeps no state and registers nothing.
#ifndef RZTSLERP_H
#define RZTSLERP_H

#include "rztquat.h"

// Filled by RztSlerpSetup. With nearlyParallel 0 both quaternions have been
// divided by sin(angle), so the quaternion at t is
// sin((1 − t)·angle)·startQuat + sin(t·angle)·endQuat; with 1 they are
// unscaled and the caller mixes them linearly.
struct RztSlerp {
    RztQuat startQuat;
    RztQuat endQuat;
    RzReal angle;  // radians, in [0, π/2]
    RzInt32 nearlyParallel;
};

// Sets up the interpolation from p to q along the shorter arc (q is negated
// when p·q < 0). Returns nearlyParallel (1 when the cosine of the angle is at
// least 0.99999). Never fails.
RzInt32 RztSlerpSetup(const RztQuat *p, const RztQuat *q, RztSlerp *out);

#endif
