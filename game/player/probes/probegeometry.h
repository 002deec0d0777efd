// Geometry of the collision probes on triangles already in a probe frame:
// the unit normal, the test of the frame's vertical axis against a
// triangle, and the clipping of triangles and convex polygons to a probe
// box, to the box's height band, to its column or to one band of one
// coordinate.
//
// Clipping keeps a polygon's order. Each band is closed: a point exactly on
// a bound stays. A band is clipped edge by edge; an edge gives its start
// when the start lies in the band, else the crossing where it enters, then
// the crossing where it leaves when it does. A crossing lies exactly on the
// bound, the other two coordinates interpolated along the edge. Callers
// treat fewer than 3 points as no contact: a triangle that meets a box only
// along an edge or at a corner leaves 2 or 1.
#ifndef PROBEGEOMETRY_H
#define PROBEGEOMETRY_H

#include "probecontext.h"
#include "vector3.h"

// Room for the points of any clip: a triangle clipped to a box leaves at
// most 9, a convex polygon one more band adds at most 2. No clip writes more
// than this many points, whatever rounding does to a polygon's shape.
constexpr int kProbeClipPoints = 16;

// A bound to pass as hi for a band that is open above (a half-space).
constexpr float kProbeOpenBound = 1.2345679e9f;

// out := (p1 − p0) × (p2 − p0) scaled to length 1, or left at zero when
// the product is zero.
void TriangleNormal(Vector3 *out, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2);

// The collision triangle's world normal at unit length, written back into
// its record (the box pass hands each query its own copy).
Vector3 ProbeUnitNormal(RzpCollisTriangle *triangle);

// The lowest and highest y of count points (count > 0).
float ProbeLowestY(const Vector3 *points, int count);
float ProbeHighestY(const Vector3 *points, int count);

// True when the frame's vertical axis (x = z = 0) passes through the local
// triangle, the triangle faces up ((p1 − p0) × (p2 − p0) has y > 0, taken
// with the edge tests, which count an axis on an edge as inside), and its
// plane's height at the axis lies within the context box's height band.
bool TriangleOverProbeAxis(const ProbeContext *context, const Vector3 *local);

// The triangle clipped to the box: the height band, then x, then z; a
// stage that leaves under 3 points ends the clip there. out holds
// kProbeClipPoints; returns the count.
int ClipTriangleToBox(Vector3 *out, const ProbeLocalBox &box, const Vector3 *triangle);
// The height band alone.
int ClipTriangleToSlabY(Vector3 *out, const ProbeLocalBox &box, const Vector3 *triangle);
// The column: x, then z; heights are not clipped.
int ClipTriangleToColumn(Vector3 *out, const ProbeLocalBox &box, const Vector3 *triangle);

// The convex polygon of count points clipped to lo ≤ c ≤ hi on one
// coordinate. out holds kProbeClipPoints and must not be polygon.
int ClipPolygonToSlabX(Vector3 *out, float lo, float hi, const Vector3 *polygon, int count);
int ClipPolygonToSlabY(Vector3 *out, float lo, float hi, const Vector3 *polygon, int count);
int ClipPolygonToSlabZ(Vector3 *out, float lo, float hi, const Vector3 *polygon, int count);

#endif
