// The box pass on a small level: world and static-object triangles reach
// the query in the probe's frame with their surface words, degenerate
// triangles never do, a sector without surface data gives the word 0, a
// triangle inside the box's world bounds but outside the turned box stays
// out, and the scenery line leaves no stale hit behind.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "collisionstate.h"
#include "colllasthit.h"
#include "frameloop.h"
#include "fysxqueries.h"
#include "probecontext.h"
#include "probetestworld.h"
#include "rzpcollis.h"
#include "surfacelist.h"

namespace {

using probetest::kCrateWord;
using probetest::kFloorWord;
using probetest::kNoCoverFlag;
using probetest::kWallWord;
using probetest::YawFrame;

struct Seen {
    Vector3 local[3];
    Vector3 normal;
    std::int32_t index;
    std::uint32_t word;
};

// Records every triangle handed to the query.
struct RecordContext : ProbeContext {
    std::vector<Seen> seen;
    int Count(std::uint32_t word) const {
        int n = 0;
        for (const Seen &s : seen) {
            n += s.word == word;
        }
        return n;
    }
};

void Record(const Vector3 *local, ProbeContext *context, RzpCollisTriangle *triangle, const std::uint32_t *surface) {
    static_cast<RecordContext *>(context)->seen.push_back(
        {{local[0], local[1], local[2]}, ToVector3(triangle->normal), triangle->index, *surface});
}

bool Near(const Vector3 &a, const Vector3 &b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

bool HasCorner(const Seen &s, const Vector3 &p) { return Near(s.local[0], p) || Near(s.local[1], p) || Near(s.local[2], p); }

using BoxPassTest = probetest::ProbeWorldTest;

TEST_F(BoxPassTest, WorldAndStaticTrianglesArriveInTheProbeFrame) {
    // Turned a quarter right, over the crate's middle: local x runs along
    // world −z, local z along world +x.
    const RzAffineMatrix frame = YawFrame(1.5707964f, {-5, 1, -5});
    RecordContext context;
    EXPECT_TRUE(ProbeBoxPass(&context, &frame, {-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f}, Record));
    EXPECT_EQ(probetest::worldQueries, 1);
    EXPECT_EQ(context.box.max.y, 1.5f);
    EXPECT_EQ(context.callback, &Record);
    // The floor's half on this side of its diagonal, and the crate.
    ASSERT_EQ(context.seen.size(), 1u + 12u);
    EXPECT_EQ(context.Count(kFloorWord), 1);
    EXPECT_EQ(context.Count(kCrateWord), 12);
    for (const Seen &s : context.seen) {
        if (s.word == kFloorWord) {
            // The floor lies 1 below the frame; its corner (−10, 0, −10) is
            // 5 to the frame's right and 5 behind it.
            EXPECT_TRUE(Near(s.normal, {0, 1, 0}));
            for (const Vector3 &p : s.local) {
                EXPECT_NEAR(p.y, -1.0f, 1e-5f);
            }
            EXPECT_GE(s.index, 0);
        } else {
            // The crate's corners lie one unit from its middle on every axis,
            // and its face normals are the world axes.
            for (const Vector3 &p : s.local) {
                EXPECT_NEAR(std::fabs(p.x), 1.0f, 1e-5f);
                EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-5f);
                EXPECT_NEAR(std::fabs(p.z), 1.0f, 1e-5f);
            }
            EXPECT_NEAR(s.normal.Length(), 1.0f, 1e-5f);
            EXPECT_EQ(s.index, -1);
        }
    }
    bool floorCorner = false;
    bool crateTopCorner = false;  // world (−4, 2, −4)
    for (const Seen &s : context.seen) {
        floorCorner |= s.word == kFloorWord && HasCorner(s, {5, -1, -5});
        crateTopCorner |= s.word == kCrateWord && s.normal.y > 0.5f && HasCorner(s, {-1, 1, 1});
    }
    EXPECT_TRUE(floorCorner);
    EXPECT_TRUE(crateTopCorner);
}

TEST_F(BoxPassTest, DegenerateTrianglesNeverArriveAndBareSectorsGiveWordZero) {
    // The engine reports the zero-area triangle to a plain world query...
    struct Raw {
        int degenerate = 0;
    } raw;
    RzpIntersectPrimitive box;
    box.type = RZP_INTERSECT_BOX;
    box.t.box = {{2.5f, 1.5f, 1.5f}, {1.5f, 0.5f, 0.5f}};
    RzpCollisWorldQuery(
        world, &box,
        [](RzpIntersectPrimitive *, RzBspSector *sector, RzpCollisTriangle *triangle, RzReal, void *data) {
            std::uint32_t word = 0;
            if (SurfaceList::GetTriangleSurface(sector, triangle, &word) && (word & 0xFFFFu) == SURFACE_DEGENERATE) {
                ++static_cast<Raw *>(data)->degenerate;
            }
            return triangle;
        },
        &raw);
    ASSERT_EQ(raw.degenerate, 1);
    // ...but the box pass keeps it from the query.
    const RzAffineMatrix there = YawFrame(0.0f, {2, 1, 1});
    RecordContext onDegenerate;
    ProbeBoxPass(&onDegenerate, &there, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, Record);
    EXPECT_TRUE(onDegenerate.seen.empty());

    const RzAffineMatrix bare = YawFrame(0.0f, {20, 0, 0.5f});
    RecordContext onBare;
    ProbeBoxPass(&onBare, &bare, {-1, -1, -1}, {1, 1, 1}, Record);
    ASSERT_EQ(onBare.seen.size(), 2u);
    EXPECT_EQ(onBare.Count(0), 2);
}

bool CountObjectTriangle(const FysxQueryTriangle *, void *context) {
    ++*static_cast<int *>(context);
    return true;
}

TEST_F(BoxPassTest, OnlyTrianglesTouchingTheTurnedBoxArrive) {
    // An eighth turn over (−2, 1, −2): the box's world bounds reach x and z
    // −4.12, into the crate's corner, but the diamond itself stops 2.12
    // along each axis from its middle and never meets it.
    const RzAffineMatrix frame = YawFrame(0.7853982f, {-2, 1, -2});
    RecordContext context;
    ProbeBoxPass(&context, &frame, {-1.5f, -0.5f, -1.5f}, {1.5f, 0.5f, 1.5f}, Record);
    RzBoundBox bounds;
    ProbeBoxWorldBounds(&bounds, &context);
    const float reach = 1.5f * std::sqrt(2.0f);
    EXPECT_NEAR(bounds.maximum.x, -2 + reach, 1e-5f);
    EXPECT_NEAR(bounds.minimum.x, -2 - reach, 1e-5f);
    EXPECT_NEAR(bounds.maximum.y, 1.5f, 1e-5f);
    EXPECT_NEAR(bounds.minimum.y, 0.5f, 1e-5f);
    EXPECT_NEAR(bounds.minimum.z, -2 - reach, 1e-5f);

    int objectTriangles = 0;
    FysxBoxQuery query = {ToVector3(bounds.minimum), ToVector3(bounds.maximum), 3.0f, CountObjectTriangle,
                          &objectTriangles, FYSX_QUERY_STATIC, 0};
    FysxQueryBox(&query);
    EXPECT_GT(objectTriangles, 0) << "the crate lies within the world bounds";
    EXPECT_TRUE(context.seen.empty());
}

TEST_F(BoxPassTest, WithoutACollisionWorldTheMainWorldIsAsked) {
    Collision().CollisionWorld = nullptr;
    RzBspWorld *const saved = MainWorld;
    MainWorld = world;
    const RzAffineMatrix frame = YawFrame(0.0f, {20, 0, 0.5f});
    RecordContext context;
    ProbeBoxPass(&context, &frame, {-1, -1, -1}, {1, 1, 1}, Record);
    MainWorld = saved;
    EXPECT_EQ(context.seen.size(), 2u);
    EXPECT_EQ(probetest::worldQueries, 1);
}

TEST_F(BoxPassTest, TheSceneryLineLeavesNoStaleHit) {
    const struct {
        Vector3 from, to;
        std::uint32_t mask;
        float fraction;  // kFysxNoHit: none
        std::uint32_t word;
    } cases[] = {
        {{-5, 5, -5}, {-5, -1, -5}, 0, 0.5f, kCrateWord},  // onto the crate's top
        {{0, 5, 0}, {0, 3, 0}, 0, kFysxNoHit, 0},          // open air, after a hit
        {{0, 2, 0}, {0, 2, 10}, 0, 0.6f, kWallWord},      // into the wall
        {{0, 2, 0}, {0, 2, 10}, kNoCoverFlag, kFysxNoHit, 0},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const CollSceneryHit hit = CollSceneryLineHit(&cases[i].from, &cases[i].to, cases[i].mask);
        EXPECT_NEAR(hit.fraction, cases[i].fraction, 1e-5f) << "case " << i;
        EXPECT_EQ(hit.surfaceType | (static_cast<std::uint32_t>(hit.surfaceFlags) << 16), cases[i].word)
            << "case " << i;
        if (cases[i].fraction == kFysxNoHit) {
            EXPECT_EQ(hit.triangleIndex, -1) << "case " << i;
        }
    }
}

TEST(ProbeDirToLocal, GivesTheDirectionInTheFramesAxes) {
    const RzAffineMatrix frame = YawFrame(1.5707964f, {7, 8, 9});
    const Vector3 local = ProbeDirToLocal(&frame, {1, 2, 3});
    EXPECT_NEAR(local.x, -3.0f, 1e-5f);
    EXPECT_NEAR(local.y, 2.0f, 1e-5f);
    EXPECT_NEAR(local.z, 1.0f, 1e-5f);
}

} // namespace
