/*
 * Answers world queries from a plain list of triangles, so that collision code can run in tests
 * without the engine's own spatial data. The constructor hooks two static functions into the
 * shared collision and surface state, and both find their object through one file-level pointer.
 * Add fills the triangle list and the per-sector surface words together; Query then tests the
 * triangles in turn and hands those hit to the caller's callback. Only one fake can be in place at
 * a time, and it must outlive the queries made through it.
 */
#include "fakecollisionworld.h"

#include <cmath>

#include "surfacelist.h"

namespace physicstest {

namespace {

// The hooks are plain function pointers without an object argument, so the installed fake is
// reached through here.
FakeCollisionWorld *active = nullptr;

Vector3 Normal(const FakeTriangle &t) {
    Vector3 n = (t.v[1] - t.v[0]).Cross(t.v[2] - t.v[0]);
    n.Normalize();
    return n;
}

// Line against a triangle facing its start: the fraction, or a negative
// value for no crossing. A zero-area triangle that the line passes through
// its points' line is reported at the fraction of its plane as the engine
// may do (its normal is zero then).
float LineFraction(const FakeTriangle &t, const Vector3 &s, const Vector3 &e) {
    const Vector3 d = e - s;
    const Vector3 e1 = t.v[1] - t.v[0];
    const Vector3 e2 = t.v[2] - t.v[0];
    const Vector3 n = e1.Cross(e2);
    if (n.LengthSquared() == 0.0f) {
        // Degenerate: report where the line passes nearest the first vertex.
        const float dd = d.LengthSquared();
        const float u = dd > 0.0f ? (t.v[0] - s).Dot(d) / dd : -1.0f;
        return (u >= 0.0f && u <= 1.0f && (s + d * u - t.v[0]).Length() < 0.5f) ? u : -1.0f;
    }
    // Only lines running against the normal count, so a floor wound upwards is hit from above and
    // missed from below. Past this test det equals -facing and is above zero, which keeps the
    // divisions below valid.
    const float facing = n.Dot(d);
    if (facing >= 0.0f) {
        return -1.0f;
    }
    const Vector3 p = d.Cross(e2);
    const float det = e1.Dot(p);
    const Vector3 tv = s - t.v[0];
    const float u = tv.Dot(p) / det;
    if (u < 0.0f || u > 1.0f) {
        return -1.0f;
    }
    const Vector3 q = tv.Cross(e1);
    const float v = d.Dot(q) / det;
    if (v < 0.0f || u + v > 1.0f) {
        return -1.0f;
    }
    // Fraction of the way from s to e: a line from y 10 to y -10 over a floor at 0 gives 0.5.
    const float f = e2.Dot(q) / det;
    return (f >= 0.0f && f <= 1.0f) ? f : -1.0f;
}

// The point of the triangle nearest p (by the triangle's regions).
Vector3 ClosestOnTriangle(const FakeTriangle &t, const Vector3 &p) {
    const Vector3 &a = t.v[0], &b = t.v[1], &c = t.v[2];
    const Vector3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f) {
        return a;
    }
    const Vector3 bp = p - b;
    const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0.0f && d4 <= d3) {
        return b;
    }
    // vc, vb and va are the unscaled barycentric weights of c, b and a; one at or below zero puts
    // p outside the edge opposite that corner.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        // d1 - d3 is the squared length of ab, so d1 = 3 and d3 = -1 give a point 0.75 of the way
        // from a to b.
        return a + ab * (d1 / (d1 - d3));
    }
    const Vector3 cp = p - c;
    const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0.0f && d5 <= d6) {
        return c;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        return a + ac * (d2 / (d2 - d6));
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

} // namespace

FakeCollisionWorld::FakeCollisionWorld() {
    world_.box.maximum = {1000.0f, 1000.0f, 1000.0f};
    world_.box.minimum = {-1000.0f, -1000.0f, -1000.0f};
    active = this;
    Collision().worldQuery = Query;
    savedBlock_ = Surfaces().sectorSurfaceBlock;
    Surfaces().sectorSurfaceBlock = Block;
    Collision().CollisionWorld = &world_;
}

FakeCollisionWorld::~FakeCollisionWorld() {
    // Resets the whole collision state, not just the two fields set here, so neither the query nor
    // world_ stays reachable.
    Collision() = CollisionState();
    Surfaces().sectorSurfaceBlock = savedBlock_;
    active = nullptr;
}

std::int32_t FakeCollisionWorld::Add(const Vector3 &a, const Vector3 &b, const Vector3 &c, std::uint32_t word,
                                     RzBspSector *sector) {
    if (!sector) {
        sector = &sector_;
    }
    std::vector<RzpUserDataElement> &words = words_[sector];
    RzpUserDataElement element;
    element.integer = static_cast<RzInt32>(word);
    words.push_back(element);
    RzpUserDataBlock &block = blocks_[sector];
    block.name = nullptr;
    block.format = RzpUserDataInteger;
    block.count = static_cast<RzInt32>(words.size());
    // Set again on each call because push_back may have moved the words.
    block.elements = words.data();
    // Indices count per sector: the third triangle of a sector gets 2, whatever other sectors
    // hold.
    const std::int32_t index = block.count - 1;
    triangles_.push_back({{a, b, c}, sector, index, {ToRzV3d(a), ToRzV3d(b), ToRzV3d(c)}});
    return index;
}

void FakeCollisionWorld::AddFloor(float y, float half, std::uint32_t word) {
    // Both halves are wound so that their normals point to +y.
    Add({-half, y, -half}, {-half, y, half}, {half, y, half}, word);
    Add({-half, y, -half}, {half, y, half}, {half, y, -half}, word);
}

std::uint32_t FakeCollisionWorld::Word(RzBspSector *sector, std::int32_t index) {
    // The sector and index must come from an earlier Add; a null sector is not turned into the
    // default one here.
    return static_cast<std::uint32_t>(words_[sector][static_cast<std::size_t>(index)].integer);
}

RzpUserDataBlock *FakeCollisionWorld::Block(const RzBspSector *sector) {
    if (!active) {
        return nullptr;
    }
    auto found = active->blocks_.find(sector);
    return found == active->blocks_.end() ? nullptr : &found->second;
}

// Reports hits in the order they were added, not nearest first. The callback must not add
// triangles, since that could move the list being walked.
RzBspWorld *FakeCollisionWorld::Query(RzBspWorld *world, RzpIntersectPrimitive *primitive,
                                      RzpCollisTriangleCallback callback, void *data) {
    FakeCollisionWorld *self = active;
    ++self->queries;
    for (FakeTriangle &t : self->triangles_) {
        RzpCollisTriangle triangle;
        const Vector3 n = Normal(t);
        triangle.normal = ToRzV3d(n);
        triangle.point = t.corners[0];
        triangle.index = t.index;
        for (int i = 0; i < 3; ++i) {
            // These point into the stored triangle, while the record itself lasts only for this
            // turn of the loop.
            triangle.vertices[i] = &t.corners[i];
        }
        float distance = 0.0f;
        if (primitive->type == RZP_INTERSECT_LINE) {
            distance = LineFraction(t, ToVector3(primitive->t.line.start), ToVector3(primitive->t.line.end));
            if (distance < 0.0f) {
                continue;
            }
        } else if (primitive->type == RZP_INTERSECT_SPHERE) {
            const Vector3 c = ToVector3(primitive->t.sphere.centre);
            const float r = primitive->t.sphere.radius;
            const float plane = (c - t.v[0]).Dot(n);
            // Only a triangle the sphere reaches, not merely its plane.
            const Vector3 nearest = ClosestOnTriangle(t, c);
            if (std::fabs(plane) > r || (c - nearest).LengthSquared() > r * r) {
                continue;
            }
            // Signed, from -1 to 1: a centre 1 above a floor with radius 2 gives 0.5, and one
            // below it a negative value.
            distance = plane / r;
        }
        // A null return from the callback ends the walk.
        if (!callback(primitive, t.sector, &triangle, distance, data)) {
            break;
        }
    }
    return world;
}

} // namespace physicstest
