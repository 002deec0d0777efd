/*
 * Answers collision queries for tests from a plain list of triangles, tried in the order they were
 * added. The constructor hooks the static Query and Block functions into the global collision and
 * surface state, and the destructor unhooks them. Being static, they find the object through one
 * file-wide pointer, so one instance can serve at a time. A reported hit carries a sector and an
 * index, which lead through that sector's user data to the triangle's surface word.
 */
#include "fakecollisionworld.h"

#include <cmath>

#include "surfacelist.h"

namespace physicstest {

namespace {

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
        // Here u is where on the line the first vertex projects. From (0, 10, 0) to (0, -10, 0) a
        // vertex at (0.3, 0, 0) gives 200 / 400 = 0.5, and its distance of 0.3 counts as a hit. A
        // line of no length gives none.
        const float u = dd > 0.0f ? (t.v[0] - s).Dot(d) / dd : -1.0f;
        return (u >= 0.0f && u <= 1.0f && (s + d * u - t.v[0]).Length() < 0.5f) ? u : -1.0f;
    }
    const float facing = n.Dot(d);
    // Rejects lines that run parallel to the triangle or come from behind. Mathematically det
    // below equals -facing, so past this point it is positive and can be divided by.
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
    const float f = e2.Dot(q) / det;
    return (f >= 0.0f && f <= 1.0f) ? f : -1.0f;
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
    // Resets the whole collision state, including anything a test set besides the hooks; the
    // surface hook goes back to the saved function.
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
    // push_back may move the words to new storage, so the block's pointer and count are renewed on
    // each Add.
    block.elements = words.data();
    // Counts within the sector: the first triangle of a second sector has index 0 again.
    const std::int32_t index = block.count - 1;
    triangles_.push_back({{a, b, c}, sector, index, {ToRzV3d(a), ToRzV3d(b), ToRzV3d(c)}});
    return index;
}

void FakeCollisionWorld::AddFloor(float y, float half, std::uint32_t word) {
    // Both triangles are wound so that their normals point up: a line going down hits the floor,
    // one going up passes through.
    Add({-half, y, -half}, {-half, y, half}, {half, y, half}, word);
    Add({-half, y, -half}, {half, y, half}, {half, y, -half}, word);
}

std::uint32_t FakeCollisionWorld::Word(RzBspSector *sector, std::int32_t index) {
    // Sector and index must come from an earlier Add; the index isn't checked.
    return static_cast<std::uint32_t>(words_[sector][static_cast<std::size_t>(index)].integer);
}

RzpUserDataBlock *FakeCollisionWorld::Block(const RzBspSector *sector) {
    if (!active) {
        return nullptr;
    }
    auto found = active->blocks_.find(sector);
    // Uses find, not [], so that asking about a sector without triangles adds no empty block.
    return found == active->blocks_.end() ? nullptr : &found->second;
}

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
            // The sphere is tested against the triangle's plane alone, not its edges. The reported
            // distance is signed and scaled by the radius: a centre 1 above the plane with radius
            // 4 gives 0.25.
            const float plane = (c - t.v[0]).Dot(n);
            if (std::fabs(plane) > r) {
                continue;
            }
            distance = plane / r;
        }
        // A null return from the callback ends the query early.
        if (!callback(primitive, t.sector, &triangle, distance, data)) {
            break;
        }
    }
    return world;
}

} // namespace physicstest
