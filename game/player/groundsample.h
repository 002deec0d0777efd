// GroundSample: what a ground probe found under a point, in the caller's
// record (the hero keeps the one under its feet).
#ifndef GROUNDSAMPLE_H
#define GROUNDSAMPLE_H

#include <cstdint>

#include "vector3.h"

struct GroundSample {
    std::uint32_t own;      // the caller's; the probes never touch it
    float height;           // in the probe frame
    Vector3 normal;         // the unit world normal of the floor found
    std::uint32_t surface;  // that triangle's surface word
};

#endif
