// Slerp toolkit: spherical linear interpolation set-up.
#include "rztslerp.h"

#include <cmath>

// Flips q when the dot product is negative, takes the angle from the clamped cosine and divides
// both ends by its sine, unless they nearly coincide.
RzInt32 RztSlerpSetup(const RztQuat *p, const RztQuat *q, RztSlerp *out) {
    out->startQuat = *p;
    RzReal d = RztQuatDot(p, q);
    RzReal c;
    if (d < 0.0f) {
        out->endQuat.x = -q->x;
        out->endQuat.y = -q->y;
        out->endQuat.z = -q->z;
        out->endQuat.w = -q->w;
        c = d < -1.0f ? 1.0f : -d;
    } else {
        out->endQuat = *q;
        c = d > 1.0f ? 1.0f : d;
    }
    out->angle = std::acos(c);
    out->nearlyParallel = c >= 0.99999f ? 1 : 0;
    // Leaving here keeps a sine close to 0 out of the divisor below.
    if (out->nearlyParallel) return 1;
    RzReal k = 1.0f / RztSinKernel(out->angle);
    RztQuat *qs[2] = {&out->startQuat, &out->endQuat};
    for (RztQuat *r : qs) {
        r->x *= k;
        r->y *= k;
        r->z *= k;
        r->w *= k;
    }
    return 0;
}
