// World collision queries on the small world of three sectors: each query's
// reported triangles are compared with a test of every triangle of the world,
// plus the walk's own promises (order along a line, facing, distances,
// atomics, stopping).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "baclump.h"
#include "basector.h"
#include "baworld.h"
#include "ctfixture.h"
#include "rztintsec.h"

namespace {

using ctfix::SmallWorld;

// Copies what the callback gets, since the triangle record is valid only during the call.
struct Hit {
    RzBspSector *sector;
    RzInt32 index;
    RzReal distance;
    RzV3d normal;
};

struct Recorder {
    std::vector<Hit> hits;
    RzpIntersectPrimitive *primitive = nullptr;
    bool primitiveMatched = true;
    int stopAfter = -1;  // >= 0: return null on that many-th call
};

// Checks a report against the sector's own arrays, then stores it. The hit is pushed before the
// stop test, so the call that ends the query is in hits too: stopAfter 3 leaves three.
RzpCollisTriangle *Record(RzpIntersectPrimitive *primitive, RzBspSector *sector, RzpCollisTriangle *t,
                          RzReal distance, void *data) {
    Recorder *r = static_cast<Recorder *>(data);
    if (primitive != r->primitive) r->primitiveMatched = false;
    // The record names the sector's own triangle and positions.
    const RzPolyTriangle &tri = sector->triangles[t->index];
    // Compares addresses, not coordinates: the vertices must point into the sector's position
    // array, in corner order A, B, C.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t->vertices[k], &sector->positions[tri.vertex[k]]);
    EXPECT_EQ(t->point.x, t->vertices[0]->x);
    EXPECT_EQ(t->point.z, t->vertices[0]->z);
    r->hits.push_back(Hit{sector, t->index, distance, t->normal});
    if (r->stopAfter >= 0 && static_cast<int>(r->hits.size()) >= r->stopAfter) return nullptr;
    return t;
}

using Key = std::pair<RzBspSector *, RzInt32>;

// The second member of insert's result is false for a key already present, so a triangle reported
// twice fails here instead of vanishing in the set.
std::set<Key> Keys(const std::vector<Hit> &hits) {
    std::set<Key> keys;
    for (const Hit &h : hits) EXPECT_TRUE(keys.insert(Key{h.sector, h.index}).second) << "reported twice";
    return keys;
}

class QueryTest : public ctfix::CollisTest {
protected:
    void SetUp() override {
        ctfix::CollisTest::SetUp();
        fixture.reset(new SmallWorld);  // its materials need the started engine
        world = ctfix::ReadWorld(fixture->Chunk());
        ASSERT_NE(world, nullptr);
        sectors = ctfix::SectorsOf(world);
        // The tests rely on this order: sectors[0], [1] and [2] are A, B and C.
        ASSERT_EQ(sectors.size(), 3u);
    }
    // GoogleTest runs this even when an ASSERT in SetUp failed, so world may still be null. The
    // fixture is dropped before the base TearDown because its materials need the running engine.
    void TearDown() override {
        if (world) RzBspWorldDelete(world);
        fixture.reset();
        ctfix::CollisTest::TearDown();
    }

    Recorder Query(RzpIntersectPrimitive prim, int stopAfter = -1) {
        Recorder r;
        r.stopAfter = stopAfter;
        // The callback must receive this very address, so the primitive is kept in a member that
        // outlives the returned Recorder. The next Query overwrites it.
        query = prim;
        r.primitive = &query;
        EXPECT_EQ(RzpCollisWorldQuery(world, &query, Record, &r), world);
        EXPECT_TRUE(r.primitiveMatched);
        return r;
    }

    // Every triangle of the world passing a test.
    template <typename Test>
    std::set<Key> Expected(Test test) {
        // Scans the triangle arrays and uses no tree, so a triangle the walk loses through a split
        // bound or a map entry shows up as a difference between the two sets.
        std::set<Key> keys;
        for (RzBspSector *s : sectors) {
            for (RzInt32 i = 0; i < s->triangleCount; ++i) {
                const RzPolyTriangle &t = s->triangles[i];
                if (test(&s->positions[t.vertex[0]], &s->positions[t.vertex[1]], &s->positions[t.vertex[2]])) {
                    keys.insert(Key{s, i});
                }
            }
        }
        return keys;
    }

    std::unique_ptr<SmallWorld> fixture;
    RzBspWorld *world = nullptr;
    std::vector<RzBspSector *> sectors;
    RzpIntersectPrimitive query{};
};

RzpIntersectPrimitive Line(RzV3d start, RzV3d end) {
    RzpIntersectPrimitive p{};
    p.type = RZP_INTERSECT_LINE;
    p.t.line = RzpIntersectLine{start, end};
    return p;
}
RzpIntersectPrimitive Box(RzV3d min, RzV3d max) {
    RzpIntersectPrimitive p{};
    p.type = RZP_INTERSECT_BOX;
    // The struct holds the maximum corner first, the reverse of the parameters.
    p.t.box = RzBoundBox{max, min};
    return p;
}
RzpIntersectPrimitive Sphere(RzV3d centre, RzReal radius) {
    RzpIntersectPrimitive p{};
    p.type = RZP_INTERSECT_SPHERE;
    p.t.sphere = RzBoundSphere{centre, radius};
    return p;
}

// A segment against a triangle facing its start, by the plane crossing and
// the side of each edge (the lines below keep clear of edges).
bool SegmentCrossesFront(RzV3d s, RzV3d e, const RzV3d *a, const RzV3d *b, const RzV3d *c, RzReal *fraction) {
    RzV3d ab, ac, n, d, as;
    RzV3dSub(&ab, b, a);
    RzV3dSub(&ac, c, a);
    RzV3dCross(&n, &ab, &ac);
    RzV3dSub(&d, &e, &s);
    // n is not normalised, as its length k cancels in the division below. A den of zero or more
    // means the segment runs along the plane or comes from behind. Going from y 5 to y -5 over A,
    // t = -5k / -10k = 0.5.
    const RzReal den = RzV3dDot(&n, &d);
    if (den >= 0.0f) return false;
    RzV3dSub(&as, a, &s);
    const RzReal t = RzV3dDot(&n, &as) / den;
    if (t < 0.0f || t > 1.0f) return false;
    RzV3d p = s;
    RzV3dIncrementScaled(&p, &d, t);
    const RzV3d *v[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        RzV3d edge, toP, x;
        // The point is inside when edge x (p - corner) points along n, or is zero, for all three
        // edges. The fraction is written only after that, so a miss leaves the caller's value
        // alone.
        RzV3dSub(&edge, v[(k + 1) % 3], v[k]);
        RzV3dSub(&toP, &p, v[k]);
        RzV3dCross(&x, &edge, &toP);
        if (RzV3dDot(&x, &n) < 0.0f) return false;
    }
    *fraction = t;
    return true;
}

struct LineCase {
    const char *name;
    RzV3d start, end;
};

// Expected hits are computed, so lines that report nothing belong here too: the one going up into
// A meets only a back face, and the one between the planes stays at y 0.5, parallel to all
// triangles. The first seam line meets B's plane at fraction 0.8, where x is 0.12, well inside the
// overlap of the root's children (-0.5..0.5).
const LineCase kLines[] = {
    {"down into A", {-1.3f, 5.0f, 0.7f}, {-1.3f, -5.0f, 0.7f}},
    {"up into A from below", {-1.3f, -5.0f, 0.7f}, {-1.3f, 5.0f, 0.7f}},
    {"down into B", {2.7f, 5.0f, 0.4f}, {2.7f, -5.0f, 0.4f}},
    {"down into C", {5.3f, 5.0f, -0.6f}, {5.3f, -5.0f, -0.6f}},
    {"down outside C", {5.3f, 5.0f, 1.1f}, {5.3f, -5.0f, 1.1f}},
    {"slanted towards +x", {-3.3f, 2.0f, 1.1f}, {7.1f, -1.0f, -0.9f}},
    {"slanted towards -x", {3.5f, 2.0f, 0.3f}, {-4.5f, -2.0f, 0.3f}},
    {"slanted towards -z", {-2.6f, 3.0f, 1.7f}, {-2.2f, -1.0f, -1.3f}},
    {"between the planes", {-5.0f, 0.5f, 0.3f}, {9.0f, 0.5f, -0.3f}},
    {"stops short", {2.7f, 5.0f, 0.4f}, {2.7f, 1.5f, 0.4f}},
    // Lines that only just cross a seam, where the children overlap.
    {"just past the root seam into B", {-1.0f, 3.0f, 0.3f}, {0.4f, 0.5f, 0.3f}},
    {"just past the root seam into A", {0.9f, 3.0f, -0.7f}, {-0.3f, -0.5f, -0.7f}},
    {"just past the seam inside A", {-2.4f, 3.0f, 1.3f}, {-1.7f, -1.0f, 1.3f}},
};

TEST_F(QueryTest, LineReportsTheTrianglesItCrossesFromTheFront) {
    for (const LineCase &c : kLines) {
        const Recorder r = Query(Line(c.start, c.end));
        std::vector<RzReal> fractions;
        const std::set<Key> expected = Expected([&](const RzV3d *a, const RzV3d *b, const RzV3d *cc) {
            RzReal f;
            return SegmentCrossesFront(c.start, c.end, a, b, cc, &f);
        });
        EXPECT_EQ(Keys(r.hits), expected) << c.name;
        for (const Hit &h : r.hits) {
            const RzPolyTriangle &t = h.sector->triangles[h.index];
            // No valid fraction is -1, so a reported triangle that the reference test rejects
            // fails the distance check as well.
            RzReal f = -1.0f;
            SegmentCrossesFront(c.start, c.end, &h.sector->positions[t.vertex[0]], &h.sector->positions[t.vertex[1]],
                                &h.sector->positions[t.vertex[2]], &f);
            EXPECT_NEAR(h.distance, f, 1e-4f) << c.name;
            EXPECT_NEAR(h.normal.y, 1.0f, 1e-3f) << c.name;
        }
    }
}

// B must come first although A is the root's left child, because the line starts at x 3.5, on the
// right side. It meets y 1 at x 1.5 and y 0 at x -0.5.
TEST_F(QueryTest, LineVisitsSectorsFromItsStart) {
    // Crosses B (y 1) a quarter of the way, then A (y 0) half way.
    const Recorder down = Query(Line({3.5f, 2.0f, 0.3f}, {-4.5f, -2.0f, 0.3f}));
    ASSERT_EQ(down.hits.size(), 2u);
    EXPECT_EQ(down.hits[0].sector, sectors[1]);
    EXPECT_NEAR(down.hits[0].distance, 0.25f, 1e-5f);
    EXPECT_EQ(down.hits[1].sector, sectors[0]);
    EXPECT_NEAR(down.hits[1].distance, 0.5f, 1e-5f);
}

// The fraction is (0 - 2) / (-2 - 0) = 1: the end point still belongs to the line.
TEST_F(QueryTest, LineEndingOnATriangleReportsDistanceOne) {
    const Recorder r = Query(Line({-1.3f, 2.0f, 0.7f}, {-1.3f, 0.0f, 0.7f}));
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_FLOAT_EQ(r.hits[0].distance, 1.0f);
}

struct BoxCase {
    const char *name;
    RzV3d min, max;
};

// The box around the left half of A is flat and ends at x -2, the edge shared with column 1, so it
// tests contact without overlap. The last two boxes lie wholly inside a seam's overlap, at x
// 0.1..0.3 and x -1.9..-1.8, where a walk using the wrong bound for a child can skip the one that
// holds the triangles.
const BoxCase kBoxes[] = {
    {"inside one cell of A", {-1.5f, -0.1f, 0.2f}, {-1.2f, 0.1f, 0.4f}},
    {"across the seam of A and B", {-0.5f, -0.5f, -0.5f}, {0.5f, 1.5f, 0.5f}},
    {"the plane of B", {0.1f, 0.9f, -1.9f}, {3.9f, 1.1f, 1.9f}},
    {"across B and C", {3.0f, -0.5f, -1.5f}, {5.0f, 1.5f, -0.5f}},
    {"above everything", {-10.0f, 2.0f, -10.0f}, {10.0f, 3.0f, 10.0f}},
    {"the whole world", {-10.0f, -1.0f, -10.0f}, {10.0f, 2.0f, 10.0f}},
    {"left half of A exactly", {-4.0f, 0.0f, -2.0f}, {-2.0f, 0.0f, 2.0f}},
    {"just past the root seam in B", {0.1f, 0.9f, -0.5f}, {0.3f, 1.1f, 0.5f}},
    {"just past the seam inside A", {-1.9f, -0.1f, 0.5f}, {-1.8f, 0.1f, 0.6f}},
};

TEST_F(QueryTest, BoxReportsTheTrianglesItTouches) {
    for (const BoxCase &c : kBoxes) {
        const RzBoundBox box = {c.max, c.min};
        const Recorder r = Query(Box(c.min, c.max));
        EXPECT_EQ(Keys(r.hits), Expected([&](const RzV3d *a, const RzV3d *b, const RzV3d *cc) {
                      return RztIntSecBoxTriangle(&box, a, b, cc) != 0;
                  }))
            << c.name;
        for (const Hit &h : r.hits) EXPECT_EQ(h.distance, 0.0f) << c.name;
    }
    // All triangles of the world: 8 in A, 8 in B and 4 in C.
    EXPECT_EQ(Query(Box({-10.0f, -1.0f, -10.0f}, {10.0f, 2.0f, 10.0f})).hits.size(), 20u);
}

struct SphereCase {
    const char *name;
    RzV3d centre;
    RzReal radius;
};

// The sphere at the seam of B and C sits midway between their planes, so one query gives both
// signs: -0.5 / 0.8 = -0.625 for B and +0.625 for C.
const SphereCase kSpheres[] = {
    {"over A", {-3.0f, -0.5f, 0.0f}, 5.0f},
    {"small over B", {2.2f, 1.3f, 0.1f}, 0.5f},
    {"at the seam of B and C", {4.0f, 0.5f, -1.0f}, 0.8f},
    {"below C", {6.0f, -0.3f, -1.0f}, 0.4f},
    {"far away", {20.0f, 0.0f, 0.0f}, 1.0f},
    {"everything", {2.0f, 0.5f, 0.0f}, 9.0f},
    {"just past the root seam in B", {0.2f, 1.0f, 0.3f}, 0.15f},
};

TEST_F(QueryTest, SphereReportsTheTrianglesItReachesWithPlaneDistances) {
    for (const SphereCase &c : kSpheres) {
        const RzBoundSphere sphere = {c.centre, c.radius};
        const Recorder r = Query(Sphere(c.centre, c.radius));
        EXPECT_EQ(Keys(r.hits), Expected([&](const RzV3d *a, const RzV3d *b, const RzV3d *cc) {
                      RzV3d n;
                      RzReal d;
                      return RztIntSecSphereTriangle(&sphere, a, b, cc, &n, &d) != 0;
                  }))
            << c.name;
        // Every triangle here faces +y: the distance is the height over it
        // in radii, negative below.
        for (const Hit &h : r.hits) {
            // Each triangle lies at a single height, so its first corner is enough.
            const RzReal height = c.centre.y - h.sector->positions[h.sector->triangles[h.index].vertex[0]].y;
            EXPECT_NEAR(h.distance, height / c.radius, 1e-4f) << c.name;
        }
    }
}

TEST_F(QueryTest, SphereContainingALeafReportsItsTrianglesBelowTheCentre) {
    // The cube inside this sphere holds the left half of A (x -4..-2): those
    // four triangles are reported with the plane distance, negative as the
    // centre is below them.
    const Recorder r = Query(Sphere({-3.0f, -0.5f, 0.0f}, 5.0f));
    // A cube inscribed in radius 5 reaches 5 / sqrt(3) = 2.887 from the centre: x -5.887..-0.113
    // and z -2.887..2.887. That holds column 0, triangles 0, 1, 4 and 5, but not column 1, which
    // ends at x 0. The expected distance is -0.5 / 5 = -0.1.
    int leftHalf = 0;
    for (const Hit &h : r.hits) {
        if (h.sector == sectors[0] && (h.index == 0 || h.index == 1 || h.index == 4 || h.index == 5)) {
            ++leftHalf;
            EXPECT_NEAR(h.distance, -0.1f, 1e-5f);
            EXPECT_NEAR(h.normal.y, 1.0f, 1e-3f);
        }
    }
    EXPECT_EQ(leftHalf, 4);
}

TEST_F(QueryTest, AtomicIsQueriedWithItsBoundingSphere) {
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    ASSERT_NE(atomic, nullptr);
    const RzBoundSphere sphere = {{4.0f, 0.5f, -1.0f}, 0.8f};
    atomic->modelSphere = sphere;
    const RzBoundSphere *used = RzDrawableAtomicWorldSphere(atomic);
    // With another world radius the two queries below would not be comparable.
    ASSERT_EQ(used->radius, 0.8f);
    RzpIntersectPrimitive prim{};
    prim.type = RZP_INTERSECT_ATOMIC;
    prim.t.atomic = atomic;
    const Recorder byAtomic = Query(prim);  // checks the callback got the atomic primitive
    const Recorder bySphere = Query(Sphere(sphere.centre, sphere.radius));
    // Two empty sets would also be equal, so at least one hit is required first.
    EXPECT_FALSE(byAtomic.hits.empty());
    EXPECT_EQ(Keys(byAtomic.hits), Keys(bySphere.hits));
    RzDrawableAtomicDelete(atomic);
}

TEST_F(QueryTest, OtherPrimitivesReportNothing) {
    // The data is that of a sphere centred on A's plane, which would report triangles; the type
    // alone is changed, so it alone can keep the list empty.
    RzpIntersectPrimitive point = Sphere({-1.3f, 0.0f, 0.7f}, 1.0f);
    point.type = RZP_INTERSECT_POINT;
    EXPECT_TRUE(Query(point).hits.empty());
}

// Without the null these queries would report more: 20 triangles for the box, 20 for the sphere
// and 2 for the line. The line's second hit lies in another sector, so the stop has to end the
// sector walk too.
TEST_F(QueryTest, NullFromTheCallbackStopsTheWholeQuery) {
    EXPECT_EQ(Query(Box({-10.0f, -1.0f, -10.0f}, {10.0f, 2.0f, 10.0f}), 1).hits.size(), 1u);
    EXPECT_EQ(Query(Sphere({2.0f, 0.5f, 0.0f}, 9.0f), 3).hits.size(), 3u);
    EXPECT_EQ(Query(Line({3.5f, 2.0f, 0.3f}, {-4.5f, -2.0f, 0.3f}), 1).hits.size(), 1u);
}

}  // namespace
