// The arc cosine of a cosine computed from rounded or degenerate vectors:
// the argument is held to [−1, 1] first, and a NaN (from a zero length)
// counts as 1, so the angle is 0 rather than NaN.
#ifndef CLAMPEDACOS_H
#define CLAMPEDACOS_H

#include <cmath>

#include "gamepi.h"

inline float ClampedAcos(float x) {
    if (!(x < 1.0f)) {
        return 0.0f;  // 1 and above, and NaN
    }
    return x <= -1.0f ? kPi : std::acos(x);
}

#endif
