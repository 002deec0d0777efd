// The box queries that move and place the hero's body: it is taken as an
// upright elliptic cylinder standing on the probe frame's origin, half
// width a across (local x), half depth c along (local z) and height h.
// The queries work in coordinates scaled so that the body's outline is
// the unit circle (local x over a, local z over c).
#ifndef PROBEBODY_H
#define PROBEBODY_H

#include <cstdint>

#include "plcore/bamatrix.h"
#include "vector3.h"

// Walkable: a unit normal leaning at most 45 degrees from up.
constexpr float kProbeWalkableMinY = 0.70710677f;
// Floor-like: at most 60 degrees.
constexpr float kProbeFloorLikeMinY = 0.5f;

// The world displacement that would carry the contact nearest the axis out
// to the body's rim; moving the body by minus this frees it.
// Triangles whose surface flags share a bit with mask are passed over. Zero
// when nothing reaches inside the body, and zero as well when a floor
// crosses the body's axis within its height (the body stands on it: the
// ground code lifts it, not this push). Returns out.
Vector3 *ProbePushOut(Vector3 *out, const RzAffineMatrix *frame, float a, float h, float c, std::uint32_t mask);

// How deep (in the units of c) geometry reaches into the front half of the
// body. direction receives the contact's unit direction from the axis in
// world axes (zero when nothing was found); ground receives 1 when a floor
// crosses the body's axis within its height, else 0.
float ProbeBodyPenetration(const RzAffineMatrix *frame, float a, float h, float c, Vector3 *direction,
                           std::int32_t *ground);

// 8 (the InvisibleWall flag) when the deepest contact in the front half of
// the body lies within 45 degrees of straight ahead and its surface carries
// that flag; 0 otherwise, and 0 when nothing is in front.
std::int32_t ProbeInvisibleWallAhead(const RzAffineMatrix *frame, float a, float h, float c);

#endif
