/*
 * Finds how level triangles reach into the hero's body, seen from above as a unit circle. Each
 * query checks the sizes, sets up a context and passes it with a triangle callback to
 * ProbeBoxPass. The callback clips the triangle to the box, scales it and keeps the best contact
 * in the context: PushTriangle the nearest one all round, FrontTriangle the deepest one in the
 * front half. A triangle over the body's axis sets ground and gives no contact.
 */
#include "probebody.h"

#include <cmath>

#include "fysxsimplex.h"
#include "probecontext.h"
#include "probegeometry.h"
#include "surfacelist.h"

namespace {

// A key larger than any contact's, so the first contact inside wins.
const float kNoKey = 1.2345679e9f;

struct PushContext : ProbeContext {
    float bestKey;
    std::int32_t ground;
    Vector3 push;  // local, before turning into world axes
    float a, h, c;
};

// direction and surface are replaced together with bestDepth, so the three describe the same
// contact.
struct FrontContext : ProbeContext {
    float bestDepth;
    std::int32_t ground;
    Vector3 direction;  // local, in the divided coordinates
    std::uint32_t surface;
    float a, h, c;
};

// The clipped triangle with x divided by a and z by c.
int ClipAndDivide(Vector3 *out, const ProbeContext *context, const Vector3 *local, float a, float c) {
    // The box is in undivided local units, so the clipping has to come before the division.
    const int count = ClipTriangleToBox(out, context->box, local);
    for (int i = 0; i < count; ++i) {
        out[i].x /= a;
        out[i].z /= c;
    }
    return count;
}

void PushTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *, const std::uint32_t *surface) {
    PushContext *p = static_cast<PushContext *>(base);
    // Tested before the axis, so a floor with a masked flag does not count as ground either.
    if (((*surface >> 16) & p->mask) != 0) {
        return;
    }
    if (TriangleOverProbeAxis(p, local)) {
        p->ground = 1;
        return;
    }
    Vector3 poly[kProbeClipPoints];
    const int count = ClipAndDivide(poly, p, local, p->a, p->c);
    if (count < 3) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const Vector3 &from = poly[i];
        const Vector3 &to = poly[(i + 1) % count];
        const float dx = to.x - from.x;
        const float dz = to.z - from.z;
        const float dd = dx * dx + dz * dz;
        // An edge that is vertical in the level has no length seen from above, and the division
        // below would fail.
        if (!(dd > 0.0f)) {
            continue;
        }
        // The point of the edge nearest the axis, seen from above; clamping t keeps it between the
        // two corners.
        float t = -(from.x * dx + from.z * dz) / dd;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const Vector3 near = from + (to - from) * t;
        const float d2 = near.x * near.x + near.z * near.z;
        // A contact exactly on the axis has no direction to push in. One beyond 1 lies in a corner
        // of the box, outside the round body.
        if (!(d2 > 0.0f) || d2 > 1.0f) {
            continue;
        }
        // The ordering key divides once more; it only ranks the contacts.
        const float kx = near.x / p->a;
        const float kz = near.z / p->c;
        const float key = std::sqrt(kx * kx + kz * kz);
        if (key < p->bestKey) {
            p->bestKey = key;
            // The factor that stretches the contact to the rim, less the contact itself. With a
            // and c both 0.5 and a contact at scaled z 0.5, k is 1 and the push is 0.25: from 0.25
            // out to the rim at 0.5.
            const float k = 1.0f / std::sqrt(d2) - 1.0f;
            p->push = {near.x * k * p->a, 0.0f, near.z * k * p->c};
        }
    }
}

// Measures depth along local z, from the edge forward to the rim. Unlike PushTriangle it passes
// over no surface flags.
void FrontTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *, const std::uint32_t *surface) {
    FrontContext *f = static_cast<FrontContext *>(base);
    if (TriangleOverProbeAxis(f, local)) {
        f->ground = 1;
        return;
    }
    Vector3 poly[kProbeClipPoints];
    const int count = ClipAndDivide(poly, f, local, f->a, f->c);
    if (count < 3) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const Vector3 &from = poly[i];
        const Vector3 &to = poly[(i + 1) % count];
        const float dx = to.x - from.x;
        const float dz = to.z - from.z;
        if (dx == 0.0f) {
            continue;  // an edge straight along z
        }
        // n is the direction from the axis square to the edge's line. The rim runs parallel to the
        // edge there, so the gap between them is widest at x = n.x.
        const float t = -(from.x * dx + from.z * dz) / (dx * dx + dz * dz);
        Vector3 n = {from.x + t * dx, 0.0f, from.z + t * dz};
        n.Normalize();
        const Vector3 &lo = from.x <= to.x ? from : to;
        const Vector3 &hi = from.x <= to.x ? to : from;
        float x;
        float z;
        float zc;
        // When the widest place lies beyond the edge's end, the nearer end is the deepest point
        // the edge has. fmax keeps rounding from putting a negative number under the root.
        if (n.x > hi.x) {
            x = hi.x;
            z = hi.z;
            zc = std::sqrt(std::fmax(0.0f, 1.0f - hi.x * hi.x));
        } else if (n.x < lo.x) {
            x = lo.x;
            z = lo.z;
            zc = std::sqrt(std::fmax(0.0f, 1.0f - lo.x * lo.x));
        } else {
            x = n.x;
            z = from.z + (n.x - from.x) / dx * dz;
            zc = n.z;
        }
        // An edge from (-0.6, 0.5) to (0.6, 0.5) gives n = (0, 1), so zc is 1 and z is 0.5; with c
        // = 0.4 the depth is 0.2.
        const float depth = (zc - z) * f->c;
        if (x * x + z * z <= 1.0f && depth > f->bestDepth) {
            f->bestDepth = depth;
            // The point on the rim, not on the edge, which makes it a unit vector.
            f->direction = {x, 0.0f, zc};
            f->surface = *surface;
        }
    }
}

void RunFront(FrontContext *f, const RzAffineMatrix *frame, float a, float h, float c) {
    f->bestDepth = 0.0f;
    f->ground = 0;
    f->direction = {0.0f, 0.0f, 0.0f};
    f->surface = 0;
    f->a = a;
    f->h = h;
    f->c = c;
    // The box starts at z = 0, which leaves out everything behind the axis.
    ProbeBoxPass(f, frame, {-a, 0.0f, 0.0f}, {a, h, c}, FrontTriangle);
}

} // namespace

Vector3 *ProbePushOut(Vector3 *out, const RzAffineMatrix *frame, float a, float h, float c, std::uint32_t mask) {
    *out = {0.0f, 0.0f, 0.0f};
    // Written as a negated test so that NaN is refused along with zero and negative sizes, which
    // the scaling would divide by.
    if (!(a > 0.0f) || !(c > 0.0f)) {
        return out;
    }
    PushContext p;
    p.mask = mask;
    p.bestKey = kNoKey;
    p.ground = 0;
    p.push = {0.0f, 0.0f, 0.0f};
    p.a = a;
    p.h = h;
    p.c = c;
    ProbeBoxPass(&p, frame, {-a, 0.0f, -c}, {a, h, c}, PushTriangle);
    // Contacts found before or after the floor are dropped as well, whatever the order of the
    // triangles.
    if (p.ground) {
        return out;
    }
    *out = p.push;
    MatrixRotateVectorInPlace(frame, out);
    return out;
}

float ProbeBodyPenetration(const RzAffineMatrix *frame, float a, float h, float c, Vector3 *direction,
                           std::int32_t *ground) {
    *direction = {0.0f, 0.0f, 0.0f};
    *ground = 0;
    if (!(a > 0.0f) || !(c > 0.0f)) {
        return 0.0f;
    }
    FrontContext f;
    RunFront(&f, frame, a, h, c);
    *direction = ProbeDirToWorld(frame, {f.direction.x, 0.0f, f.direction.z});
    *ground = f.ground;
    return f.bestDepth;
}

std::int32_t ProbeInvisibleWallAhead(const RzAffineMatrix *frame, float a, float h, float c) {
    if (!(a > 0.0f) || !(c > 0.0f)) {
        return 0;
    }
    FrontContext f;
    RunFront(&f, frame, a, h, c);
    // With no contact the direction is still zero, so this returns here too. The angle is measured
    // in the scaled coordinates.
    if (f.direction.z < kProbeWalkableMinY) {
        return 0;
    }
    // The flags sit in the upper 16 bits of the surface word.
    return static_cast<std::int32_t>((f.surface >> 16) & SURFACE_INVISIBLE_WALL);
}
