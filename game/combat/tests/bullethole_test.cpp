// Bullet holes: the size search, widening, the ring, the debris events.
#include <gtest/gtest.h>

#include <cmath>

#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "bullethole.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "gameutilities.h"

namespace {

// A flat wall in the plane z = 0 facing +z that reaches `halfSize` units
// around the origin in x and y: a segment meets it when it crosses z = 0
// within that square.
float wallHalfSize = 1000.0f;

bool WallTest(const Vector3 *a, const Vector3 *b) {
    // Two ends on the same side never meet the wall, except that a segment ending exactly on the
    // plane counts as touching it.
    if ((a->z > 0.0f) == (b->z > 0.0f) && b->z != 0.0f) {
        return false;
    }
    // From z 1 to z -1 this gives 0.5, the midpoint. A segment lying in the plane divides 0 by 0,
    // and the resulting NaN fails both comparisons below, so it counts as a miss.
    const float t = a->z / (a->z - b->z);
    const float x = a->x + (b->x - a->x) * t;
    const float y = a->y + (b->y - a->y) * t;
    return std::fabs(x) <= wallHalfSize && std::fabs(y) <= wallHalfSize;
}

// Counts whatever it receives, so each instance is subscribed to a single event.
class EventCounter : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *, void *) override { ++count; }
    int count = 0;
};

// Gives each test a newly built ring and WallTest in place of real scenery.
class BulletHoleTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        FrameworkTest::SetUp();
        hole_ = NewClump();
        surface_ = NewClump();
        ASSERT_TRUE(BulletHoleRingBuild(hole_, surface_));
        BulletHoleSetSceneryTest(WallTest);
        // A global that some tests shrink, so it is put back for the next one.
        wallHalfSize = 1000.0f;
        GameEventIdFromName(&wallParts_, "wallParts");
        GameEventIdFromName(&plasterParts_, "plasterWallParts");
        SubscribeGameEvent(&stoneEvents_, &wallParts_);
        SubscribeGameEvent(&plasterEvents_, &plasterParts_);
    }
    void TearDown() override {
        UnsubscribeGameEvent(&stoneEvents_, &wallParts_);
        UnsubscribeGameEvent(&plasterEvents_, &plasterParts_);
        // Carries out pending list removals while the counters still exist; they die with the
        // fixture.
        ProcessDeferredListOps();
        BulletHoleRingDestroy();
        BulletHoleSetSceneryTest(nullptr);
        DestroyClumpInWorld(hole_);
        DestroyClumpInWorld(surface_);
        FrameworkTest::TearDown();
    }
    static RzClumpModel *NewClump() {
        RzClumpModel *c = RzClumpModelNew();
        if (c) {
            RzClumpModelSetFrame(c, RzFrameNew());
        }
        return c;
    }
    // The record most recently placed.
    static BulletHole &Last() {
        // Adding the count before taking one away keeps the index from going negative: with 64
        // records and a next index of 0, the last is 63.
        return BulletHoleRecords()[(BulletHoleNextIndex() + BULLET_HOLE_COUNT - 1) % BULLET_HOLE_COUNT];
    }

    RzClumpModel *hole_ = nullptr;
    RzClumpModel *surface_ = nullptr;
    std::uint32_t wallParts_ = 0;
    std::uint32_t plasterParts_ = 0;
    EventCounter stoneEvents_;
    EventCounter plasterEvents_;
    const Vector3 normal_{0.0f, 0.0f, 1.0f};
};

// Each row places one hole at the origin. The last row shows the size search at work, with 0.4 ×
// 0.075 giving 0.03.
TEST_F(BulletHoleTest, MaximumScaleByRoomAndSurface) {
    const struct {
        float wall;
        std::int32_t type;
        float maxScale;
    } rows[] = {
        {1000.0f, 1, 0.75f},  // stone, room for every size: 0.4 × 1.875
        {1000.0f, 8, 1.5f},   // plaster: 0.4 × 3.75
        {0.2f, 1, 0.03f},     // a stone ledge where only 0.075 fits
    };
    int i = 0;
    for (const auto &r : rows) {
        wallHalfSize = r.wall;
        const Vector3 p{0.0f, 0.0f, 0.0f};
        BulletHoleAdd(&p, &normal_, r.type);
        BulletHole &h = Last();
        EXPECT_NEAR(h.maxScale, r.maxScale, 1e-5f) << i;
        EXPECT_LE(h.widthScale, r.maxScale + 1e-6f) << i;
        EXPECT_LE(h.heightScale, r.maxScale + 1e-6f) << i;
        // The hole sits 0.1 off the wall along the normal.
        EXPECT_FLOAT_EQ(h.position.z, 0.1f) << i;
        // The hole model's frame carries the scaled axes.
        const RzAffineMatrix *m = RzFrameModellingMatrix(RzClumpModelFrame(h.holeModel));
        EXPECT_NEAR(ToVector3(m->right).Length(), h.widthScale, 1e-5f) << i;
        EXPECT_NEAR(ToVector3(m->up).Length(), h.heightScale, 1e-5f) << i;
        h.active = 0;  // the next row starts on a clean wall
        ++i;
    }
    // Rows one and three are stone and row two is plaster.
    EXPECT_EQ(stoneEvents_.count, 2);
    EXPECT_EQ(plasterEvents_.count, 1);
}

// A half-size of 0.05 leaves no room for even the small hole that fits the stone ledge above, so
// no record is used and no debris event is sent.
TEST_F(BulletHoleTest, NoRoomNoHole) {
    wallHalfSize = 0.05f;
    const std::int32_t start = BulletHoleNextIndex();
    const Vector3 p{0.0f, 0.0f, 0.0f};
    BulletHoleAdd(&p, &normal_, 1);
    EXPECT_EQ(BulletHoleNextIndex(), start);
    EXPECT_EQ(stoneEvents_.count, 0);
}

TEST_F(BulletHoleTest, NearHitsWidenFartherOnesDoNothing) {
    const std::int32_t start = BulletHoleNextIndex();
    const std::int32_t after = (start + 1) % BULLET_HOLE_COUNT;
    const Vector3 p{0.0f, 0.0f, 0.0f};
    BulletHoleAdd(&p, &normal_, 8);
    // Stays valid throughout, because widening changes this record in place.
    BulletHole &h = BulletHoleRecords()[start];
    const Vector3 where = h.position;
    const float a = h.widthScale;
    const Vector3 near{1.0f, 0.0f, 0.0f};
    BulletHoleAdd(&near, &normal_, 8);
    EXPECT_EQ(BulletHoleNextIndex(), after);
    // Not a strict comparison, as the first hole may already be at its maximum.
    EXPECT_GE(h.widthScale, a);
    EXPECT_FLOAT_EQ(h.position.x, where.x);
    // A hit that only widens still sends debris; the one 3 units away sends none.
    EXPECT_EQ(plasterEvents_.count, 2);
    const Vector3 far{3.0f, 0.0f, 0.0f};
    BulletHoleAdd(&far, &normal_, 8);
    EXPECT_EQ(BulletHoleNextIndex(), after);
    EXPECT_EQ(plasterEvents_.count, 2);
    // Widening stops at the maximum scale.
    for (int i = 0; i < 100; ++i) {
        BulletHoleAdd(&near, &normal_, 8);
    }
    EXPECT_FLOAT_EQ(h.widthScale, h.maxScale);
    EXPECT_FLOAT_EQ(h.heightScale, h.maxScale);
}

// Holes 20 units apart are too far from each other to widen, so each takes a record. The first
// lands at 20 × -32, or -640, and filling the ring brings the next index back to it.
TEST_F(BulletHoleTest, TheSixtyFifthReusesTheFirstRecord) {
    const std::int32_t start = BulletHoleNextIndex();
    for (int i = 0; i < BULLET_HOLE_COUNT; ++i) {
        const Vector3 p{20.0f * static_cast<float>(i - 32), 0.0f, 0.0f};
        BulletHoleAdd(&p, &normal_, 8);
    }
    EXPECT_EQ(BulletHoleNextIndex(), start);
    EXPECT_FLOAT_EQ(BulletHoleRecords()[start].position.x, -640.0f);
    const Vector3 p{0.0f, 500.0f, 0.0f};
    BulletHoleAdd(&p, &normal_, 8);
    EXPECT_EQ(BulletHoleNextIndex(), (start + 1) % BULLET_HOLE_COUNT);
    EXPECT_FLOAT_EQ(BulletHoleRecords()[start].position.y, 500.0f);
}

TEST_F(BulletHoleTest, TheLevelsEndClearsTheRingAndStartsItOver) {
    // A hole or two, so that the next record is not the first.
    for (int i = 0; i == 0 || BulletHoleNextIndex() == 0; ++i) {
        const Vector3 p{20.0f * static_cast<float>(i), 0.0f, 0.0f};
        BulletHoleAdd(&p, &normal_, 8);
    }
    BulletHoleRingReset();
    EXPECT_FALSE(BulletHoleRingIsBuilt());
    EXPECT_EQ(BulletHoleNextIndex(), 0);
    for (int i = 0; i < BULLET_HOLE_COUNT; ++i) {
        const BulletHole &h = BulletHoleRecords()[i];
        EXPECT_EQ(h.active, 0) << i;
        EXPECT_EQ(h.holeModel, nullptr) << i;
        EXPECT_EQ(h.surfaceModel, nullptr) << i;
    }
}

// Adding and drawing must both be harmless without a ring, and a build lacking one of its models
// must fail and leave it unbuilt. The drawing call passes simply by returning.
TEST_F(BulletHoleTest, UnbuiltRingDoesNothing) {
    BulletHoleRingDestroy();
    EXPECT_FALSE(BulletHoleRingIsBuilt());
    const Vector3 p{0.0f, 0.0f, 0.0f};
    BulletHoleAdd(&p, &normal_, 8);
    EXPECT_EQ(plasterEvents_.count, 0);
    EXPECT_FALSE(BulletHoleRingBuild(hole_, nullptr));
    EXPECT_FALSE(BulletHoleRingIsBuilt());
    RenderBulletHoles();
}

TEST_F(BulletHoleTest, RingBuildSurvivesOutOfMemory) {
    BulletHoleRingDestroy();
    // Whenever an allocation fails, the build's result must agree with the ring's own state.
    // Destroying it each time gives the next attempt a clean start.
    fwtest::OutOfMemorySweep([&] {
        const bool built = BulletHoleRingBuild(hole_, surface_);
        EXPECT_EQ(built, BulletHoleRingIsBuilt());
        BulletHoleRingDestroy();
        return built;
    });
}

} // namespace
