// The ground probes under a point: the highest floor-like place (a surface
// whose unit normal leans at most 60 degrees from up) inside a vertical
// cylinder, or an elliptic one, about a probe frame's height axis.
#ifndef PROBEGROUND_H
#define PROBEGROUND_H

#include <cstdint>

#include "plcore/bamatrix.h"
#include "vector3.h"

// What a ground probe found, in the caller's record.
struct GroundSample {
    std::uint32_t own;      // the caller's; the probes never touch it
    float height;           // in the probe frame
    Vector3 normal;         // the unit world normal of the floor found
    std::uint32_t surface;  // that triangle's surface word
};

// The highest floor-like point within radius of the frame's height axis,
// between lowest and highest (a sloping floor that enters that band may
// report a height above highest, the height of its plane at the axis or at
// its uphill rim). The sample's height becomes lowest first; a floor above
// that also gives its normal and surface word, otherwise they stay as they
// were. Returns the sample's height: lowest when nothing was found.
float ProbeGroundInCylinder(const RzAffineMatrix *frame, float radius, float lowest, float highest,
                            GroundSample *sample);
// The same within an ellipse of radii xRadius (along the frame's right) and
// zRadius (along its at).
float ProbeGroundInEllipse(const RzAffineMatrix *frame, float xRadius, float lowest, float highest, float zRadius,
                           GroundSample *sample);

#endif
