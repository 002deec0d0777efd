// Collision queries against a replaceable world: the line, the last-hit
// record, the surface mask, the vertical offset and the sphere slide.
#include <gtest/gtest.h>

#include "colllasthit.h"
#include "colllasthitrecord.h"
#include "collisionworld.h"
#include "fakecollisionworld.h"
#include "fysxqueries.h"
#include "surfacelist.h"

namespace {

using physicstest::FakeCollisionWorld;

const std::uint32_t kNoShootWall = 0x00010001u;  // stone, NoShoot

// Floor y = 0 and a "NoShoot" wall in the plane x = 0 facing −x, from y 0 to
// 10 and z −5 to 5.
class CollisionQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.AddFloor(0.0f, 100.0f, 2);
        world.Add({0, 0, -5}, {0, 0, 5}, {0, 10, 5}, kNoShootWall);
        world.Add({0, 0, -5}, {0, 10, 5}, {0, 10, -5}, kNoShootWall);
        CollResetLastHit();
    }
    FakeCollisionWorld world;
};

TEST_F(CollisionQueryTest, DownwardLineHitsTheFloorHalfWay) {
    const Vector3 from = {0, 10, 0};
    const Vector3 to = {0, -10, 0};
    ASSERT_EQ(CollLineHitsWorld(&from, &to, 0), 1);
    EXPECT_FLOAT_EQ(CollLastHit().fraction, 0.5f);
    EXPECT_FLOAT_EQ(CollLastHit().normal.y, 1.0f);
    EXPECT_FLOAT_EQ(CollLastHit().point.y, 0.0f);
    EXPECT_EQ(CollLastHit().surfaceType, 2);
    EXPECT_EQ(CollLastHit().sector, world.DefaultSector());
    EXPECT_GE(CollLastHit().triangleIndex, 0);
}

TEST_F(CollisionQueryTest, ALevelsEndForgetsTheLastHitButNotTheWorld) {
    const Vector3 from = {0, 10, 0};
    const Vector3 to = {0, -10, 0};
    ASSERT_EQ(CollLineHitsWorld(&from, &to, 0), 1);
    CollisionLevelReset();
    const CollLastHitRecord &hit = CollLastHit();
    EXPECT_EQ(hit.sector, nullptr);  // which a reset between queries keeps
    EXPECT_EQ(hit.triangleVertices[0], nullptr);
    EXPECT_EQ(hit.triangleIndex, -1);
    EXPECT_EQ(hit.fraction, kFysxNoHit);
    EXPECT_EQ(Collision().CollisionWorld, world.World());
    EXPECT_EQ(CollLineHitsWorld(&from, &to, 0), 1);  // the fake still answers
}

TEST_F(CollisionQueryTest, TheMaskPassesNoShootTriangles) {
    const Vector3 from = {-10, 5, 0};
    const Vector3 to = {10, 5, 0};
    ASSERT_EQ(CollLineHitsWorld(&from, &to, 0), 1);
    EXPECT_FLOAT_EQ(CollLastHit().fraction, 0.5f);
    EXPECT_EQ(CollLastHit().surfaceFlags, 1);
    EXPECT_EQ(CollLineHitsWorld(&from, &to, SURFACE_NO_SHOOT), 0);
    EXPECT_EQ(CollLastHit().fraction, kFysxNoHit);
}

TEST_F(CollisionQueryTest, OnlyALineThatDoesNotRiseIsLowered) {
    // Just above the wall's top: lowered by 2 it crosses the wall.
    Vector3 from = {-10, 11, 0};
    Vector3 level = {10, 11, 0};
    Vector3 rising = {10, 11.5f, 0};
    struct Case {
        const Vector3 *end;
        bool hit;
    } cases[] = {{&level, true}, {&rising, false}};
    for (const Case &c : cases) {
        FysxLineQuery query;
        query.Init(&from, c.end, FYSX_QUERY_WORLD, 0);
        query.verticalOffset = 2.0f;
        EXPECT_EQ(FysxQueryLine(&query), c.hit);
        if (c.hit) {
            // The hit point lies on the caller's own, unlowered line.
            EXPECT_FLOAT_EQ(query.hitPoint.y, 11.0f);
        }
    }
}

TEST_F(CollisionQueryTest, APointLineTestsNothing) {
    const Vector3 p = {0, 5, 0};
    EXPECT_EQ(CollLineHitsWorld(&p, &p, 0), 0);
    EXPECT_EQ(world.queries, 0);
}

TEST_F(CollisionQueryTest, SphereSlideLiftsOutOfTheFloor) {
    Vector3 centre = {0, 2, 20};
    Vector3 velocity = {1, -4, 0};
    const Vector3 *moved = CollSphereSlide(&centre, &velocity, 3.0f);
    EXPECT_NEAR(moved->x, 0.0f, 1e-6f);
    EXPECT_NEAR(moved->y, 1.0f, 1e-6f);
    EXPECT_NEAR(moved->z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(centre.y, 3.0f);
    // The part of the velocity into the floor is gone.
    EXPECT_FLOAT_EQ(velocity.x, 1.0f);
    EXPECT_FLOAT_EQ(velocity.y, 0.0f);
}

TEST_F(CollisionQueryTest, GroundProbeFindsTheFloor) {
    const Vector3 above = {3, 7, 3};
    Vector3 ground;
    ASSERT_EQ(CollProbeGround(&above, &ground), 1);
    EXPECT_FLOAT_EQ(ground.y, 0.0f);
    const Vector3 outside = {500, 7, 500};
    EXPECT_EQ(CollProbeGround(&outside, nullptr), 0);
}

// The queries that return their hit give what the record holds after them,
// and a miss gives no hit.
TEST_F(CollisionQueryTest, TheReturningQueriesGiveTheirHit) {
    const Vector3 above = {3, 7, 3};
    const Vector3 below = {3, -7, 3};
    const CollWorldHit floor = CollWorldLineHit(&above, &below, 0);
    EXPECT_TRUE(floor.hit);
    EXPECT_FLOAT_EQ(floor.point.y, 0.0f);
    const Vector3 left = {-10, 5, 0};
    const Vector3 right = {10, 5, 0};
    const CollWorldHit wall = CollWorldLineHit(&left, &right, 0);
    ASSERT_TRUE(wall.hit);
    EXPECT_FLOAT_EQ(wall.point.x, 0.0f);
    EXPECT_EQ(wall.surfaceFlags, CollLastHit().surfaceFlags);
    EXPECT_NE(wall.surfaceFlags, 0);
    const Vector3 higher = {3, 9, 3};
    EXPECT_FALSE(CollWorldLineHit(&above, &higher, 0).hit);

    const CollWorldHit ground = CollGroundHit(&above);
    EXPECT_TRUE(ground.hit);
    EXPECT_FLOAT_EQ(ground.point.y, 0.0f);
    const Vector3 outside = {500, 7, 500};
    EXPECT_FALSE(CollGroundHit(&outside).hit);

    EXPECT_FLOAT_EQ(CollSceneryLineHit(&above, &below, 0).fraction, 0.5f);
    EXPECT_EQ(CollSceneryLineHit(&above, &higher, 0).fraction, kFysxNoHit);
}

TEST_F(CollisionQueryTest, ClipPullsTheTargetBackToTheWall) {
    const Vector3 from = {-10, 5, 0};
    Vector3 target = {10, 5, 0};
    ASSERT_EQ(CollClipLineToScenery(&from, &target), 1);
    EXPECT_FLOAT_EQ(target.x, 0.0f);
}

// A stick through the floor with front and back hits but no edge crossing
// (this sector holds no triangle arrays) reports no contact and leaves the
// contact fields as they were.
TEST_F(CollisionQueryTest, AStickWithoutEdgeContactsWritesNoAverages) {
    world.Add({-100, -1, -100}, {100, -1, 100}, {-100, -1, 100}, 0);  // the floor's back, facing down
    Vector3 a0 = {0, 2, 0}, a1 = {0, 1, 0};
    Vector3 b0 = {0, 1, 0}, b1 = {0, -2, 0};
    FysxThickLineQuery query;
    query.Init(&a0, &a1, &b0, &b1, FYSX_QUERY_WORLD, 0);
    query.contactNormal = {7, 7, 7};
    EXPECT_FALSE(FysxQueryThickLine(&query));
    EXPECT_LT(query.frontFraction, kFysxNoHit);
    EXPECT_GT(query.backValue, -kFysxNoHit);
    EXPECT_EQ(query.contactParameter, kFysxNoHit);
    EXPECT_EQ(query.contactNormal.x, 7.0f);
}

} // namespace
