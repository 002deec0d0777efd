// What the cover offers on generated walls: the open ends, the place the
// search settles on, a corner round a block, and the side the stick picks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coveravailability.h"
#include "probecache.h"
#include "probetestworld.h"

namespace {

using probetest::AddFloor;
using probetest::AddSceneQuad;
using probetest::kPi;
using probetest::SceneTriangle;

class CoverAvailabilityTest : public probetest::ProbeWorldTest {
protected:
    void Use(const std::vector<SceneTriangle> &scene) {
        UseScene(scene);
        ProbeCachesReset();
    }
};

// On a floor, the front of a block 3 ahead of the origin from x −20 to 0,
// facing the hero, and its right face running on from the corner 17 long,
// turned away by turnDegrees (90: straight back), facing out.
std::vector<SceneTriangle> Block(float turnDegrees) {
    std::vector<SceneTriangle> scene;
    AddFloor(&scene, 60, 0);
    AddSceneQuad(&scene, {-20, 0, 3}, {-20, 20, 3}, {0, 20, 3}, {0, 0, 3});
    const float t = turnDegrees * kPi / 180.0f;
    const Vector3 along = {std::cos(t), 0.0f, std::sin(t)};
    const Vector3 end = Vector3{0, 0, 3} + along * 17.0f;
    AddSceneQuad(&scene, {0, 0, 3}, {0, 20, 3}, {end.x, 20, end.z}, {end.x, 0, end.z});
    return scene;
}

TEST_F(CoverAvailabilityTest, OpenEndsOfAWall) {
    std::vector<SceneTriangle> scene;
    AddSceneQuad(&scene, {-10, 0, 3}, {-10, 20, 3}, {10, 20, 3}, {10, 0, 3});
    Use(scene);
    // Flat against the middle: both ends far, no side bits.
    EXPECT_EQ(StandCoverFlags({0, 0, 0}, 0.0f, 0, 0, false), 0);
    // 3.8 from the left end: open past it.
    EXPECT_EQ(StandCoverFlags({-6.2f, 0, 0}, 0.0f, 0, 0, false), COVER_LEFT_OPEN | COVER_LEFT_PAST_END);
    // Beyond it: open outright.
    EXPECT_EQ(StandCoverFlags({-12.0f, 0, 0}, 0.0f, 0, 0, false) & COVER_LEFT_OPEN, COVER_LEFT_OPEN);
    EXPECT_EQ(CoverLeftCode(COVER_LEFT_OPEN | COVER_LEFT_PAST_END), 1);
    EXPECT_EQ(CoverLeftCode(COVER_LEFT_OPEN | COVER_RIGHT_OPEN), 3);
    EXPECT_EQ(CoverRightCode(COVER_RIGHT_LIMIT_NEAR), COVER_RIGHT_LIMIT_NEAR);
}

TEST_F(CoverAvailabilityTest, SearchSettlesOffTheWallAndTheEnd) {
    std::vector<SceneTriangle> scene;
    AddFloor(&scene, 60, 0);
    AddSceneQuad(&scene, {-10, 0, 3}, {-10, 20, 3}, {10, 20, 3}, {10, 0, 3});
    Use(scene);
    Vector3 at = {0, 0, 0}, normal = {0, 0, 0};
    ASSERT_TRUE(StandCoverSearch({8, 0, -2}, 0.0f, 0.0f, 3.0f, &at, &normal));
    EXPECT_NEAR(at.z, 0.0f, 1e-3f);  // 3 from the wall
    EXPECT_LT(at.x, 8.0f);           // drawn back from the right end
    EXPECT_FLOAT_EQ(normal.z, -1.0f);
    // Falling hard: no cover.
    EXPECT_FALSE(StandCoverSearch({0, 0, -2}, 0.0f, -6.0f, 3.0f, &at, &normal));
}

TEST_F(CoverAvailabilityTest, CornerRoundABlock) {
    struct Row {
        float turn;
        bool corner;
    } rows[] = {{90.0f, true}, {60.0f, false}};
    for (const Row &r : rows) {
        Use(Block(r.turn));
        Vector3 point = {0, 0, 0};
        float heading = 0.0f;
        const bool found = CornerSearch({-3, 0, 0}, 0.0f, StandCoverRightParams, 7.0f, 0.0f, 3.0f, &point, &heading);
        EXPECT_EQ(found, r.corner) << r.turn;
        if (found) {
            EXPECT_NEAR(heading, -kPi / 2, 0.1f);
            EXPECT_GT(point.x, 0.0f);
        }
    }
}

TEST(CoverStickSide, HeldSidewaysPastFourTenths) {
    struct Row {
        float angle, x;
        std::int32_t current, side;
        float lateralX;
    } rows[] = {
        {kPi / 2, 0.4f, 0, 0, 0.0f},
        {kPi / 2, 0.41f, 0, 2, 0.41f},
        {-kPi / 2, -0.41f, 0, 1, -0.41f},
        {kPi / 2, 0.5f, 1, 2, 0.0f},  // away from the side he is at
        {kPi / 4, 0.9f, 0, 0, 0.0f},  // 45° is not sideways
    };
    for (const Row &r : rows) {
        Vector3 lateral = {9, 9, 9};
        EXPECT_EQ(CoverStickSide(r.angle, r.x, 0.0f, r.current, &lateral), r.side) << r.angle << " " << r.x;
        EXPECT_FLOAT_EQ(lateral.x, r.lateralX);
        EXPECT_FLOAT_EQ(lateral.z, 0.0f);
    }
    EXPECT_EQ(CoverSideFromAnim(7, 2, 2), 1);
    EXPECT_EQ(CoverSideFromAnim(3, 1, 1), 2);
    EXPECT_EQ(CoverSideFromAnim(0, 0, 2), 2);
    EXPECT_EQ(CoverSideFromAnim(0, 1, 2), 1);
    EXPECT_EQ(CoverSideFromAnim(5, 1, 2), 0);
}

} // namespace
