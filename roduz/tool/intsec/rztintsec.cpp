// Box and sphere against triangle. Both tests reject early with cheap
// comparisons and avoid divisions where a product comparison does.
#include "rztintsec.h"

#include <cmath>

namespace {

// Outcode bits: the box face a vertex lies beyond.
enum : RzUInt32 {
    kAboveX = 0x01,
    kBelowX = 0x02,
    kAboveY = 0x04,
    kBelowY = 0x08,
    kAboveZ = 0x10,
    kBelowZ = 0x20,
};

RzUInt32 Outcode(const RzBoundBox *box, const RzV3d *p) {
    RzUInt32 code = 0;
    if (p->x > box->maximum.x) {
        code |= kAboveX;
    } else if (p->x < box->minimum.x) {
        code |= kBelowX;
    }
    if (p->y > box->maximum.y) {
        code |= kAboveY;
    } else if (p->y < box->minimum.y) {
        code |= kBelowY;
    }
    if (p->z > box->maximum.z) {
        code |= kAboveZ;
    } else if (p->z < box->minimum.z) {
        code |= kBelowZ;
    }
    return code;
}

RzReal Component(const RzV3d *v, int axis) { return axis == 0 ? v->x : axis == 1 ? v->y : v->z; }
RzReal Component(const RzV3d &v, int axis) { return Component(&v, axis); }

// Whether p + (num / extent)·delta lies strictly between lo and hi, decided
// without the division: both sides are multiplied by the extent, whose sign
// turns the comparisons around.
bool StrictlyBetween(RzReal extent, RzReal num, RzReal lo, RzReal hi, RzReal p, RzReal delta) {
    const RzReal offset = num * delta;
    if (extent > 0.0f) {
        return (lo - p) * extent < offset && offset < (hi - p) * extent;
    }
    return (lo - p) * extent > offset && offset > (hi - p) * extent;
}

// Whether the edge from p to q crosses one of the faces named by the bits
// inside the face (strictly within its two other axes).
bool EdgeCrossesFace(const RzBoundBox *box, const RzV3d *p, const RzV3d *q, RzUInt32 faces) {
    for (int bit = 0; bit < 6; ++bit) {
        if (!(faces & (1u << bit))) {
            continue;
        }
        const int axis = bit >> 1;
        const RzReal plane = (bit & 1) ? Component(box->minimum, axis) : Component(box->maximum, axis);
        const RzReal extent = Component(q, axis) - Component(p, axis);
        const RzReal num = plane - Component(p, axis);
        const int u = (axis + 1) % 3;
        const int w = (axis + 2) % 3;
        if (StrictlyBetween(extent, num, Component(box->minimum, u), Component(box->maximum, u), Component(p, u),
                            Component(q, u) - Component(p, u)) &&
            StrictlyBetween(extent, num, Component(box->minimum, w), Component(box->maximum, w), Component(p, w),
                            Component(q, w) - Component(p, w))) {
            return true;
        }
    }
    return false;
}

bool EdgeHits(const RzBoundBox *box, const RzV3d *p, RzUInt32 cp, const RzV3d *q, RzUInt32 cq) {
    if (cp & cq) {
        return false;
    }
    return EdgeCrossesFace(box, p, q, cp ^ cq);
}

// One axis of that diagonal: from the minimum towards the maximum when the
// normal's sign on this axis matches its sign on x, the other way otherwise.
void DiagonalAxis(bool sameSign, RzReal minimum, RzReal maximum, RzReal *start, RzReal *delta) {
    if (sameSign) {
        *start = minimum;
        *delta = maximum - minimum;
    } else {
        *start = maximum;
        *delta = minimum - maximum;
    }
}

// Whether the box diagonal that runs against the triangle's normal crosses
// the triangle's interior.
bool DiagonalCrosses(const RzBoundBox *box, const RzV3d *a, const RzV3d *b, const RzV3d *c) {
    RzV3d ab;
    RzV3d ac;
    RzV3dSub(&ab, b, a);
    RzV3dSub(&ac, c, a);
    RzV3d n;
    RzV3dCross(&n, &ab, &ac);
    RzV3d p0;
    RzV3d d;
    p0.x = box->minimum.x;
    d.x = box->maximum.x - box->minimum.x;
    DiagonalAxis(std::signbit(n.x) == std::signbit(n.y), box->minimum.y, box->maximum.y, &p0.y, &d.y);
    DiagonalAxis(std::signbit(n.x) == std::signbit(n.z), box->minimum.z, box->maximum.z, &p0.z, &d.z);
    RzV3d s;
    RzV3dSub(&s, &p0, a);
    const RzReal g = -RzV3dDot(&d, &n);
    const RzReal h = RzV3dDot(&n, &s);
    RzV3d k;
    RzV3dCross(&k, &s, &d);
    const RzReal u = RzV3dDot(&ac, &k);
    const RzReal v = -RzV3dDot(&ab, &k);
    if (g < 0.0f) {
        return h < 0.0f && g < h && u < 0.0f && g < u && v < 0.0f && g < u + v;
    }
    return h > 0.0f && g > h && u > 0.0f && g > u && v > 0.0f && g > u + v;
}

// Keeps the part of the polygon (n corners in poly) on the inner side of
// one box face: coordinate `axis` at least `plane` when `below` is false, at
// most `plane` when it is true. Returns the new corner count (at most one
// more than before).
int ClipToFace(const RzV3d *poly, int n, int axis, RzReal plane, bool below, RzV3d *out) {
    auto inside = [&](const RzV3d &p) { return below ? Component(p, axis) <= plane : Component(p, axis) >= plane; };
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const RzV3d &p = poly[i];
        const RzV3d &q = poly[(i + 1) % n];
        const bool pin = inside(p);
        if (pin) {
            out[kept++] = p;
        }
        if (pin != inside(q)) {
            const RzReal t = (plane - Component(p, axis)) / (Component(q, axis) - Component(p, axis));
            RzV3d &x = out[kept++];
            x.x = p.x + (q.x - p.x) * t;
            x.y = p.y + (q.y - p.y) * t;
            x.z = p.z + (q.z - p.z) * t;
        }
    }
    return kept;
}

// The last word on triangles the tests above cannot decide, those whose
// edges or plane pass exactly through corners of the box (a box centred on
// a seam of the floor, whose diagonal is an edge of two floor triangles):
// the triangle cut down to the box meets it when what is left has an area
// and does not lie flat on one of the box's faces. Touching along an edge or
// at a point still counts as no contact.
bool ClippedPartInside(const RzBoundBox *box, const RzV3d *a, const RzV3d *b, const RzV3d *c) {
    RzV3d poly[2][9] = {{*a, *b, *c}};
    int n = 3;
    int from = 0;
    for (int axis = 0; axis < 3 && n >= 3; ++axis) {
        n = ClipToFace(poly[from], n, axis, Component(box->minimum, axis), false, poly[1 - from]);
        from = 1 - from;
        if (n >= 3) {
            n = ClipToFace(poly[from], n, axis, Component(box->maximum, axis), true, poly[1 - from]);
            from = 1 - from;
        }
    }
    if (n < 3) {
        return false;
    }
    const RzV3d *p = poly[from];
    RzV3d twiceArea = {0.0f, 0.0f, 0.0f};
    RzV3d sum = p[0];
    for (int i = 1; i + 1 < n; ++i) {
        RzV3d e1;
        RzV3d e2;
        RzV3d cross;
        RzV3dSub(&e1, &p[i], &p[0]);
        RzV3dSub(&e2, &p[i + 1], &p[0]);
        RzV3dCross(&cross, &e1, &e2);
        RzV3dAdd(&twiceArea, &twiceArea, &cross);
    }
    for (int i = 1; i < n; ++i) {
        RzV3dAdd(&sum, &sum, &p[i]);
    }
    if (!(RzV3dDot(&twiceArea, &twiceArea) > 0.0f)) {
        return false;
    }
    const RzReal inverse = 1.0f / static_cast<RzReal>(n);
    for (int axis = 0; axis < 3; ++axis) {
        const RzReal centre = Component(sum, axis) * inverse;
        if (!(centre > Component(box->minimum, axis) && centre < Component(box->maximum, axis))) {
            return false;
        }
    }
    return true;
}

}  // namespace

RzBool RztIntSecBoxTriangle(const RzBoundBox *box, const RzV3d *a, const RzV3d *b, const RzV3d *c) {
    const RzUInt32 ca = Outcode(box, a);
    const RzUInt32 cb = Outcode(box, b);
    const RzUInt32 cc = Outcode(box, c);
    if (ca == 0 || cb == 0 || cc == 0) {
        return RZ_TRUE;
    }
    if (ca & cb & cc) {
        return RZ_FALSE;
    }
    if (EdgeHits(box, a, ca, b, cb) || EdgeHits(box, a, ca, c, cc) || EdgeHits(box, b, cb, c, cc)) {
        return RZ_TRUE;
    }
    return DiagonalCrosses(box, a, b, c) || ClippedPartInside(box, a, b, c) ? RZ_TRUE : RZ_FALSE;
}

namespace {

// All three coordinates at least r on the positive side, or at least r on the
// negative side: the sphere cannot reach the triangle along this axis.
bool SeparatedOnAxis(RzReal p, RzReal q, RzReal s, RzReal r) {
    if (!std::signbit(p) && !std::signbit(q) && !std::signbit(s) && !std::signbit(p - r) && !std::signbit(q - r) &&
        !std::signbit(s - r)) {
        return true;
    }
    return std::signbit(p) && std::signbit(q) && std::signbit(s) && std::signbit(p + r) && std::signbit(q + r) &&
           std::signbit(s + r);
}

// The edge from start to end, against the centre at the origin: separated
// when the nearest point of the edge's line lies outside the sphere and the
// third vertex lies beyond that line as seen from the centre.
bool EdgeSeparates(const RzV3d &start, const RzV3d &end, const RzV3d &third, RzReal r2) {
    RzV3d e;
    RzV3dSub(&e, &end, &start);
    const RzReal along = RzV3dDot(&start, &e) / RzV3dDot(&e, &e);
    RzV3d f;
    RzV3dSet(&f, start.x - e.x * along, start.y - e.y * along, start.z - e.z * along);
    const RzReal f2 = RzV3dDot(&f, &f);
    return r2 < f2 && f2 < RzV3dDot(&third, &f);
}

}  // namespace

RzBool RztIntSecSphereTriangle(const RzBoundSphere *sphere, const RzV3d *a, const RzV3d *b, const RzV3d *c,
                               RzV3d *normal, RzReal *distance) {
    const RzReal r = sphere->radius;
    RzV3d pa;
    RzV3d pb;
    RzV3d pc;
    RzV3dSub(&pa, a, &sphere->centre);
    RzV3dSub(&pb, b, &sphere->centre);
    RzV3dSub(&pc, c, &sphere->centre);
    if (SeparatedOnAxis(pa.x, pb.x, pc.x, r) || SeparatedOnAxis(pa.y, pb.y, pc.y, r) ||
        SeparatedOnAxis(pa.z, pb.z, pc.z, r)) {
        return RZ_FALSE;
    }
    RzV3d ab;
    RzV3d ac;
    RzV3dSub(&ab, b, a);
    RzV3dSub(&ac, c, a);
    RzV3d n;
    RzV3dCross(&n, &ab, &ac);
    const RzReal n2 = RzV3dDot(&n, &n);
    if (!(n2 > 0.0f)) {
        return RZ_FALSE;
    }
    RzV3dScale(normal, &n, RzFastInverseSqrt(n2));
    const RzReal s = RzV3dDot(normal, &pa);
    if (s < -r || s > r) {
        return RZ_FALSE;
    }
    *distance = -s;
    const RzReal r2 = r * r;
    const RzReal w = RzV3dDot(&pa, &pa);
    const RzReal x = RzV3dDot(&pb, &pb);
    const RzReal y = RzV3dDot(&pc, &pc);
    if (w <= r2 || x <= r2 || y <= r2) {
        return RZ_TRUE;
    }
    // The vertex nearest the centre: the triangle lies beyond it when both
    // other vertices are on the far side of the plane through it facing the
    // centre.
    const RzReal ba = RzV3dDot(&pb, &pa);
    const RzReal ca = RzV3dDot(&pc, &pa);
    const RzReal bc = RzV3dDot(&pb, &pc);
    if (w < x) {
        if (y < w) {
            if (y < ca && y < bc) {
                return RZ_FALSE;
            }
        } else if (w < ba && w < ca) {
            return RZ_FALSE;
        }
    } else if (x > y) {
        if (y < ca && y < bc) {
            return RZ_FALSE;
        }
    } else if (x < ba && x < bc) {
        return RZ_FALSE;
    }
    if (EdgeSeparates(pa, pb, pc, r2) || EdgeSeparates(pb, pc, pa, r2) || EdgeSeparates(pc, pa, pb, r2)) {
        return RZ_FALSE;
    }
    return RZ_TRUE;
}
