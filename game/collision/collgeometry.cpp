/*
 * Answers the geometric questions of the collision code: spheres against lines, points against
 * triangles and polygons against boxes. The functions keep no state; results go back through
 * return values, out parameters or fields of the query passed in. Segment tests project a point
 * onto the line and clamp to its ends, and two private helpers share that work. Plane tests drop a
 * coordinate or compare box sides instead of working in full 3D. Tests that return false leave
 * their out parameters and query results as they were.
 */
#include "collgeometry.h"

#include <cmath>

#include "baclump.h"
#include "fwmath.h"
#include "fysxmanager.h"
#include "fysxqueries.h"

bool BoundingSphere::HitsSegment(const Vector3 &a, const Vector3 &b) const {
    const Vector3 d = b - a;
    const float dd = d.LengthSquared();
    // Too short to divide by dd, so the segment counts as the point a.
    if (dd < 0.00001f) {
        return (a - centre).LengthSquared() <= radius * radius;
    }
    float u = (centre - a).Dot(d) / dd;
    // Clamping makes the ends count: a centre beyond b is measured against b, not against the
    // endless line.
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    return (a + d * u - centre).LengthSquared() <= radius * radius;
}

// Grows this sphere to enclose both. A radius that is not above zero marks an empty sphere: an
// empty one takes over the other, and merging an empty one in changes nothing. That lets a caller
// start from a zero sphere.
void BoundingSphere::Merge(const BoundingSphere &other) {
    if (!(radius > 0.0f)) {
        *this = other;
        return;
    }
    if (!(other.radius > 0.0f)) {
        return;
    }
    if (centre.x == other.centre.x && centre.y == other.centre.y && centre.z == other.centre.z) {
        if (other.radius > radius) {
            radius = other.radius;
        }
        return;
    }
    const float distance = (other.centre - centre).Length();
    // The other sphere already contains this one. If the reverse holds, neither branch runs and
    // nothing changes.
    if (distance + radius <= other.radius) {
        *this = other;
    } else if (radius < other.radius + distance) {
        // The centre moves by e and the radius grows by e, so the far side of this sphere stays
        // put. Two spheres of radius 1 with centres 4 apart give e = 2: the centre moves half way
        // and the radius becomes 3.
        const float e = (other.radius + distance - radius) * 0.5f;
        centre += (other.centre - centre) * (e / distance);
        radius += e;
    }
}

namespace {

RzDrawableAtomic *MergeAtomicSphere(RzDrawableAtomic *atomic, void *data) {
    const RzBoundSphere *world = RzDrawableAtomicWorldSphere(atomic);
    if (world) {
        BoundingSphere sphere = {ToVector3(world->centre), world->radius};
        static_cast<BoundingSphere *>(data)->Merge(sphere);
    }
    // Returning the atomic lets the walk over the clump go on.
    return atomic;
}

} // namespace

// Merges the world spheres of the clump's atomics. A null clump, or one whose atomics yield no
// positive radius, returns false and leaves out unwritten.
bool ClumpBoundingSphere(RzClumpModel *clump, BoundingSphere *out) {
    if (!clump) {
        return false;
    }
    BoundingSphere sphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
    RzClumpModelEachAtomic(clump, MergeAtomicSphere, &sphere);
    if (!(sphere.radius > 0.0f)) {
        return false;
    }
    *out = sphere;
    return true;
}

// Writes its hit without comparing it with the fraction already in the query, so a caller looking
// for the nearest of several hits has to do that itself.
bool SphereTestLine(const BoundingSphere *sphere, FysxLineQuery *query, const Vector3 *motion) {
    Vector3 s = *query->start;
    std::int32_t moving = 0;
    if ((query->flags & FYSX_QUERY_MOVING_PROXIES) && motion && motion->LengthSquared() > 0.00001f) {
        // Only the start is shifted by the motion; the end stays. From here on s must be used
        // instead of the query's start, so that the fraction and the hit point refer to the same
        // line.
        s += *motion;
        moving = 1;
    }
    const Vector3 &c = sphere->centre;
    const float r2 = sphere->radius * sphere->radius;
    const Vector3 d = *query->end - s;
    const float dd = d.LengthSquared();
    if (dd < 0.00001f) {
        return false;
    }
    const float u = (c - s).Dot(d) / dd;
    // The centre lies behind the start, so the sphere can only be touched if the start is inside
    // it. The next check does the same for the end.
    if (u < 0.0f && (s - c).LengthSquared() > r2) {
        return false;
    }
    if (u > 1.0f && (*query->end - c).LengthSquared() > r2) {
        return false;
    }
    // The line's nearest point is within the radius here, so the quadratic below has real roots.
    if ((s + d * u - c).LengthSquared() > r2) {
        return false;
    }
    const Vector3 sc = s - c;
    float t0, t1;
    // Solves |s + d·t - c|² = r² for t. From x = 0 to 10 with a sphere of radius 1 at x = 5 the
    // terms are 100, -100 and 24, with roots 0.4 and 0.6; a t0 of 0.4 puts the hit at x = 4.
    SolveQuadratic(dd, 2.0f * d.Dot(sc), sc.LengthSquared() - r2, &t0, &t1);
    query->fraction = t0;
    query->hitPoint = s + d * t0;
    query->hitNormal = query->hitPoint - c;
    query->hitNormal.Normalize();
    query->moving = moving;
    return true;
}

namespace {

// From the segment's nearest point to p: p − a before a, p − b past b (or
// for a segment of no length, p − a), else p less its part along the
// segment.
Vector3 SegmentToPoint(const Vector3 &a, const Vector3 &b, const Vector3 &p) {
    Vector3 v = p - a;
    const Vector3 ab = b - a;
    const float abab = ab.LengthSquared();
    if (abab != 0.0f) {
        Vector3 n = ab;
        n.Normalize();
        const float w = v.Dot(n);
        // A negative w means p lies before a, where p - a is already the answer.
        if (w >= 0.0f) {
            // Compares squares to spare a root, which is valid because w is not negative here.
            if (w * w > abab) {
                v = p - b;
            } else {
                v -= n * w;
            }
        }
    }
    return v;
}

// Where the point's nearest point on the segment a + d·u lies, u from 0
// to 1 (0 for a segment of no length).
float SegmentParameter(const Vector3 &a, const Vector3 &d, const Vector3 &p) {
    const float dd = d.LengthSquared();
    const float u = dd > 0.0f ? (p - a).Dot(d) / dd : 0.0f;
    return u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
}

} // namespace

// Tests only the b line of the thick line. For b from (0, 0, 0) to (10, 0, 0) and a sphere of
// radius 3 at (5, 2, 0), u is 0.5, the normal is (0, -1, 0) and the contact is (5, -1, 0), on the
// sphere's surface and not on the line.
bool SphereTestThickLine(const BoundingSphere *sphere, FysxThickLineQuery *query) {
    const Vector3 &b0 = *query->b0;
    const Vector3 d = *query->b1 - b0;
    const Vector3 &c = sphere->centre;
    const float u = SegmentParameter(b0, d, c);
    const Vector3 q = b0 + d * u;
    if ((q - c).LengthSquared() > sphere->radius * sphere->radius) {
        return false;
    }
    Vector3 n = q - c;
    n.Normalize();
    query->contactParameter = u;
    query->contactNormal = n;
    query->contactPoint = c + n * sphere->radius;
    return true;
}

// On success out holds the vector from the segment's nearest point to the centre, not a position.
// A distance equal to the radius does not count.
bool CollSegmentNearSphere(const Vector3 *a, const Vector3 *b, const Vector3 *centre, float radiusSquared,
                           Vector3 *out) {
    const Vector3 v = SegmentToPoint(*a, *b, *centre);
    if (v.LengthSquared() < radiusSquared) {
        *out = v;
        return true;
    }
    return false;
}

// The cylinder stands upright, from base up to base plus height. On success out is again a vector,
// from the segment to the base.
bool CollSegmentNearCylinder(const Vector3 *a, const Vector3 *b, const Vector3 *base, float radiusSquared,
                             float height, Vector3 *out) {
    const float ya = a->y - base->y;
    const float yb = b->y - base->y;
    // Rejects only when both ends lie below or both above, so a segment that passes through the
    // height range stays in.
    if ((ya < 0.0f && yb < 0.0f) || (ya > height && yb > height)) {
        return false;
    }
    const Vector3 v = SegmentToPoint(*a, *b, *base);
    // Leaves y out: this is the horizontal distance, taken at the segment's point nearest to the
    // base in 3D.
    if (v.x * v.x + v.z * v.z < radiusSquared) {
        *out = v;
        return true;
    }
    return false;
}

void ClosestPointOnSegment(Vector3 *out, const Vector3 *point, const Vector3 *a, const Vector3 *b) {
    const Vector3 d = *b - *a;
    *out = *a + d * SegmentParameter(*a, d, *point);
}

// Projects along the normal's largest component, where the triangle keeps its largest area, then
// counts how many edges a ray from the point crosses. An odd count means inside. The point is
// taken to lie in the triangle's plane already; its distance from it is not checked.
bool PointInTriangleProjected(const Vector3 *normal, const Vector3 *v0, const Vector3 *v1, const Vector3 *v2,
                              const Vector3 *point) {
    const float ax = std::fabs(normal->x), ay = std::fabs(normal->y), az = std::fabs(normal->z);
    int straddle, compare;  // coordinate indices
    if (az > ay && ax < az) {
        straddle = 1;  // drop z
        compare = 0;
    } else if (ay >= az && ay > ax) {
        straddle = 2;  // drop y
        compare = 0;
    } else {
        straddle = 1;  // drop x
        compare = 2;
    }
    const Vector3 *v[3] = {v0, v1, v2};
    // Reads x, y and z as an array, which relies on the three floats lying next to each other in
    // Vector3.
    const float *p = &point->x;
    int crossings = 0;
    for (int i = 0; i < 3; ++i) {
        const float *e0 = &v[i]->x;
        const float *e1 = &v[(i + 1) % 3]->x;
        // One end must be at or below the point and the other above. A shared corner is thus not
        // counted twice, and an edge level with the ray is skipped, so the division below never
        // has a zero divisor.
        const bool straddles = (e0[straddle] <= p[straddle]) != (e1[straddle] <= p[straddle]);
        if (!straddles) {
            continue;
        }
        const float t = (p[straddle] - e0[straddle]) / (e1[straddle] - e0[straddle]);
        // For the triangle (0,0), (4,0), (0,4) and the point (1,1), the slanted edge is met at 3,
        // beyond 1, and the edge at 0 is not. One crossing, so the point is inside.
        if (e0[compare] + (e1[compare] - e0[compare]) * t > p[compare]) {
            ++crossings;
        }
    }
    return (crossings & 1) != 0;
}

// Coefficients of the curve a·t² + b·t + c. Half the gravity is the usual square term, and the
// velocity part bends the curve back against the motion: a speed of 10 along x covers 9.025 by t =
// 1 instead of 10.
void MakeBallisticCurve(const Vector3 *start, const Vector3 *velocity, Vector3 *a, Vector3 *b, Vector3 *c) {
    *a = {-0.0975f * velocity->x, Fysx().FysxGravity * 0.5f - 0.0975f * velocity->y, -0.0975f * velocity->z};
    *b = *velocity;
    *c = *start;
}

// Gives u along the second segment, q, and not along p. For p from (0,0) to (4,0) and q from
// (1,-1) to (1,3), d is -16 and u is -4 / -16 = 0.25, the point (1,0).
bool SegmentIntersect2D(const float *p0, const float *p1, const float *q0, const float *q1, float *u) {
    const float rx = p1[0] - p0[0], ry = p1[1] - p0[1];
    const float sx = q1[0] - q0[0], sy = q1[1] - q0[1];
    const float d = ry * sx - sy * rx;
    // Parallel segments give no crossing, even when they overlap.
    if (d == 0.0f) {
        return false;
    }
    const float along = (rx * (q0[1] - p0[1]) - ry * (q0[0] - p0[0])) / d;
    // Both ends belong to the segment. The negated form also turns away a NaN.
    if (!(along >= 0.0f && along <= 1.0f)) {
        return false;
    }
    const float alongP = (sx * (q0[1] - p0[1]) - sy * (q0[0] - p0[0])) / d;
    if (!(alongP >= 0.0f && alongP <= 1.0f)) {
        return false;
    }
    *u = along;
    return true;
}

// One bit for each side of the box that the point is beyond. A point on a face gets no bit, so 0
// means inside or on the surface.
std::uint8_t BoxOutcode(const Vector3 &p, const Vector3 &lo, const Vector3 &hi) {
    std::uint8_t code = 0;
    code |= p.x > hi.x ? 0x01 : 0;
    code |= p.x < lo.x ? 0x02 : 0;
    code |= p.y > hi.y ? 0x04 : 0;
    code |= p.y < lo.y ? 0x08 : 0;
    code |= p.z > hi.z ? 0x10 : 0;
    code |= p.z < lo.z ? 0x20 : 0;
    return code;
}

namespace {

float AxisOf(const Vector3 &p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

} // namespace

// Goes from cheap to costly: a corner inside the box, all corners beyond one side, an edge through
// a face, and last the box's diagonals through the polygon. Each stage relies on the earlier ones
// having ruled out their cases.
bool PolygonTouchesBox(const BoxPolygon &polygon, const Vector3 &lo, const Vector3 &hi) {
    const int n = polygon.n;
    // A bit survives only if every corner is beyond that same side, and then the polygon cannot
    // reach the box. With no corners all bits survive and the answer is false.
    std::uint8_t shared = 0x3F;
    for (int k = 0; k < n; ++k) {
        const std::uint8_t code = BoxOutcode(polygon.corner(polygon.context, k), lo, hi);
        if (code == 0) {
            return true;
        }
        shared &= code;
    }
    if (shared) {
        return false;
    }
    struct BoxFace {
        int axis;
        float value;
        int a, b;  // the other two axes
    };
    // The top face is left out. Both ends of an edge are outside by now, so an edge through the
    // box enters by one face and leaves by another, and one of the two is in this list unless it
    // exactly grazes a box edge.
    const BoxFace boxFaces[5] = {
        {0, lo.x, 1, 2}, {0, hi.x, 1, 2}, {2, lo.z, 0, 1}, {2, hi.z, 0, 1}, {1, lo.y, 2, 0},
    };
    for (int k = 0; k < n; ++k) {
        const Vector3 &p = polygon.corner(polygon.context, k);
        const Vector3 &q = polygon.corner(polygon.context, (k + 1) % n);
        for (const BoxFace &bf : boxFaces) {
            const float pa = AxisOf(p, bf.axis), qa = AxisOf(q, bf.axis);
            // An edge parallel to the face would divide by zero below.
            if (pa == qa) {
                continue;
            }
            const float t = (bf.value - pa) / (qa - pa);
            if (!(t > 0.0f && t < 1.0f)) {
                continue;
            }
            const Vector3 c = p + (q - p) * t;
            const float ca = AxisOf(c, bf.a), cb = AxisOf(c, bf.b);
            if (ca > AxisOf(lo, bf.a) && ca < AxisOf(hi, bf.a) && cb > AxisOf(lo, bf.b) && cb < AxisOf(hi, bf.b)) {
                return true;
            }
        }
    }
    // What remains is a polygon so large that the box pokes through its middle. Its plane must
    // then cut one of the four diagonals, which run from mid - diagonal to mid + diagonal.
    const Vector3 mid = (lo + hi) * 0.5f;
    const Vector3 half = (hi - lo) * 0.5f;
    const Vector3 diagonals[4] = {
        {half.x, half.y, half.z}, {-half.x, half.y, half.z}, {half.x, half.y, -half.z}, {-half.x, half.y, -half.z}};
    for (const Vector3 &diagonal : diagonals) {
        const float denom = polygon.normal.Dot(diagonal);
        if (denom == 0.0f) {
            continue;
        }
        // Where the diagonal meets the plane normal·p = d. For a box from -1 to 1 with normal (0,
        // 1, 0) and d = 0.5, t is 0.5. Being on the plane is not enough, so inside then decides
        // about the polygon itself.
        const float t = (polygon.d - polygon.normal.Dot(mid)) / denom;
        if (t > -1.0f && t < 1.0f && polygon.inside(polygon.context, mid + diagonal * t)) {
            return true;
        }
    }
    return false;
}
