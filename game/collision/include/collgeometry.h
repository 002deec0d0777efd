// Geometric helpers of the collision queries and their callers: sphere
// tests against lines and sticks, closest points, segment-near tests, the
// projected point-in-triangle test and the path of a thrown object.
#ifndef COLLGEOMETRY_H
#define COLLGEOMETRY_H

#include <cstdint>

#include "boundingsphere.h"
#include "vector3.h"

struct RzClumpModel;
struct FysxLineQuery;
struct FysxThickLineQuery;

// Merges the world spheres of the clump's atomics; false (out untouched)
// when the result has no positive radius.
bool ClumpBoundingSphere(RzClumpModel *clump, BoundingSphere *out);
// Exact sphere tests of proxies and glass; the line test records its hit
// whatever was recorded before; motion may be null.
bool SphereTestLine(const BoundingSphere *sphere, FysxLineQuery *query, const Vector3 *motion);
bool SphereTestThickLine(const BoundingSphere *sphere, FysxThickLineQuery *query);
bool CollSegmentNearSphere(const Vector3 *a, const Vector3 *b, const Vector3 *centre, float radiusSquared,
                           Vector3 *out);
bool CollSegmentNearCylinder(const Vector3 *a, const Vector3 *b, const Vector3 *base, float radiusSquared,
                             float height, Vector3 *out);
void ClosestPointOnSegment(Vector3 *out, const Vector3 *point, const Vector3 *a, const Vector3 *b);
bool PointInTriangleProjected(const Vector3 *normal, const Vector3 *v0, const Vector3 *v1, const Vector3 *v2,
                              const Vector3 *point);
// p(t) = A t² + B t + C for a throw.
void MakeBallisticCurve(const Vector3 *start, const Vector3 *velocity, Vector3 *a, Vector3 *b, Vector3 *c);
// Outcode of a point against the box lo..hi: 1 x above the maximum, 2 x
// below the minimum, 4 / 8 the same for y, 16 / 32 for z.
std::uint8_t BoxOutcode(const Vector3 &p, const Vector3 &lo, const Vector3 &hi);
// Whether a convex polygon touches the box lo..hi. The polygon answers
// through its context: its n corners in order (corner) and whether a point
// on its plane normal · x = d lies in it (inside). It touches when a corner
// lies in the box; it misses when all corners lie beyond one face; else
// when an edge crosses one of the faces x = min, x = max, z = min, z = max
// and y = min strictly inside that face (a crossing through the top face
// alone is left to the diagonals), or one of the box's four diagonals,
// strictly within its half-lengths of the middle, meets the plane at a
// point inside the polygon.
struct BoxPolygon {
    const void *context;
    int n;
    const Vector3 &(*corner)(const void *context, int k);
    bool (*inside)(const void *context, const Vector3 &point);
    Vector3 normal;
    float d;
};
bool PolygonTouchesBox(const BoxPolygon &polygon, const Vector3 &lo, const Vector3 &hi);
// 2D segment crossing: u along q in 0..1 when p and q cross.
bool SegmentIntersect2D(const float *p0, const float *p1, const float *q0, const float *q1, float *u);

#endif
