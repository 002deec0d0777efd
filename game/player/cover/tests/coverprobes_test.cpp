// The cover tests about the hero on generated walls and floors: stepping
// out at the side, centring, the distance ahead, the ground under the feet,
// the turn at an edge and the distance kept from the cover.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coverprobes.h"
#include "probecache.h"
#include "probetestworld.h"
#include "surfacelist.h"

namespace {

using probetest::AddFloor;
using probetest::AddSceneQuad;
using probetest::AddWall;
using probetest::kPi;
using probetest::SceneTriangle;

class CoverProbesTest : public probetest::ProbeWorldTest {
protected:
    void Use(const std::vector<SceneTriangle> &scene) {
        UseScene(scene);
        ProbeCachesReset();
    }
    const Vector3 feet = {0, 0, 0};
};

// A wall 3 ahead facing the hero, from 10 to his left to `end` on his
// right.
std::vector<SceneTriangle> WallEndingAt(float end, std::uint32_t flags = 0) {
    std::vector<SceneTriangle> scene;
    AddSceneQuad(&scene, {-10, 0, 3}, {-10, 20, 3}, {end, 20, 3}, {end, 0, 3}, flags);
    return scene;
}

TEST_F(CoverProbesTest, SideOpenToleratesOneHundredthPastTheStep) {
    struct Row {
        float end;
        std::uint32_t flags;
        bool open;
    } rows[] = {
        {2.01f, 0, true},
        {2.011f, 0, false},
        {4.0f, SURFACE_NO_SHOOT, true},  // shots pass: it does not close the side
    };
    for (const Row &r : rows) {
        Use(WallEndingAt(r.end, r.flags));
        EXPECT_EQ(CoverSideOpen(feet, 0.0f, 2, 2.0f), r.open) << r.end;
    }
    EXPECT_FALSE(CoverSideOpen(feet, 0.0f, 0, 2.0f));
    // Turned half round, with the wall's end on the hero's right: the
    // tolerance counts from wherever the step is asked.
    std::vector<SceneTriangle> turned;
    AddSceneQuad(&turned, {10, 0, -3}, {10, 20, -3}, {-2.011f, 20, -3}, {-2.011f, 0, -3});
    Use(turned);
    EXPECT_FALSE(CoverSideOpen(feet, kPi, 2, 2.0f));
    EXPECT_TRUE(CoverSideOpen(feet, kPi, 2, 2.005f));
}

TEST_F(CoverProbesTest, CentringFromTheRoomOnEachSide) {
    struct Row {
        float left, right;
        std::int32_t side;
        float amount;
    } rows[] = {
        {3, 3, 0, 0.0f},     // both short, already centred
        {2, 10, 1, -1.5f},   // 1.5 away from the left: to the right
        {10, 2, 2, -1.5f},
        {2, 4, 1, -1.0f},    // too short for both margins: centred
        {10, 10, 0, 0.0f},
    };
    for (const Row &r : rows) {
        std::int32_t side = -1;
        EXPECT_FLOAT_EQ(CoverCentringAmount(r.left, r.right, 3.5f, 3.5f, &side), r.amount) << r.left << " " << r.right;
        EXPECT_EQ(side, r.side);
    }
    // In the scene: a wall ending 2 to the right of the hero, open beyond.
    std::vector<SceneTriangle> scene = WallEndingAt(2.0f);
    AddFloor(&scene, 30, 0);
    Use(scene);
    float end = 0.0f;
    ASSERT_TRUE(CoverEndDistance(feet, 0.0f, StandCoverRightParams, &end));
    EXPECT_NEAR(end, 2.0f, 1e-4f);
    const Vector3 move = CoverCentring(feet, 0.0f, false);
    EXPECT_NEAR(move.x, -1.5f, 1e-4f);  // back from the end, to the left
    EXPECT_NEAR(move.z, 0.0f, 1e-4f);
}

TEST_F(CoverProbesTest, DistancesAheadAndBeside) {
    std::vector<SceneTriangle> scene;
    AddWall(&scene, 180, 5, 20);  // behind: nothing ahead
    Use(scene);
    EXPECT_FLOAT_EQ(CoverDistanceAhead(feet, 0.0f, StandCoverParams), 10.0f);
    scene.clear();
    AddWall(&scene, 0, 6, 20);
    Use(scene);
    EXPECT_NEAR(CoverDistanceAhead(feet, 0.0f, StandCoverParams), 6.0f, 1e-4f);
    EXPECT_NEAR(CoverGap(feet, 0.0f, StandCoverParams, 3.0f), 3.0f, 1e-4f);
    scene.clear();
    AddWall(&scene, 0, 2, 20);
    Use(scene);
    EXPECT_FLOAT_EQ(CoverGap(feet, 0.0f, StandCoverParams, 3.0f), 0.0f);
    // A wall 4 to the right.
    scene.clear();
    AddWall(&scene, 90, 4, 20);
    Use(scene);
    Vector3 s = {0, 0, 0};
    EXPECT_NEAR(CoverSideClearance(feet, 0.0f, StandCoverRightParams, &s), 4.0f, 1e-4f);
    EXPECT_NEAR(s.x, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(CoverSideClearance(feet, 0.0f, StandCoverLeftParams), 10.0f);
    EXPECT_FLOAT_EQ(CoverSideClearance(feet, 0.0f, StandCoverParams), 1.0f);
    EXPECT_FLOAT_EQ(CoverSideLimit(feet, 0.0f, StandCoverParams), 10.0f);
    // The squeeze keeps five from the wall on the far side.
    const Vector3 squeeze = CoverSideSqueeze(feet, 0.0f, 1, 7, 18);
    EXPECT_NEAR(squeeze.x, -1.0f, 1e-4f);  // 1 to the left
}

TEST_F(CoverProbesTest, HeadingsIntoTheWall) {
    std::vector<SceneTriangle> scene;
    AddWall(&scene, 20, 5, 20);
    Use(scene);
    float heading = 0.0f;
    ASSERT_TRUE(CoverFindHeading(feet, 0.0f, 1, 18, 1.0471976f, &heading));
    EXPECT_NEAR(heading, 20 * kPi / 180, 1e-4f);
    EXPECT_NEAR(CoverRefineHeading(feet, 0.0f, 8, 18, 0.7853982f), 20 * kPi / 180, 1e-4f);
    // A short wall well to the side lies out of the sector: the heading
    // stays.
    scene.clear();
    AddWall(&scene, 70, 5, 4);
    Use(scene);
    EXPECT_FLOAT_EQ(CoverRefineHeading(feet, 0.0f, 8, 18, 0.7853982f), 0.0f);
}

TEST_F(CoverProbesTest, GroundUnderTheFeet) {
    std::vector<SceneTriangle> scene;
    AddFloor(&scene, 20, -4);
    Use(scene);
    GroundSample ground = {};
    EXPECT_NEAR(CoverGroundHeight(feet, 0.3f, &ground), 4.0f, 1e-5f);
    EXPECT_NEAR(ground.normal.y, 1.0f, 1e-5f);
    scene.clear();
    AddFloor(&scene, 20, -1);
    Use(scene);
    EXPECT_NEAR(CoverGroundHeightFine(feet, 0.0f, &ground), 1.0f, 1e-5f);
}

TEST(CoverGeometry, EdgeTurnAndNominalDistance) {
    const Vector3 c = {0, 0, 0};
    EXPECT_FLOAT_EQ(CoverEdgeTurnAngle(c, c, {0, 0, 5}), 0.0f);
    EXPECT_FLOAT_EQ(CoverEdgeTurnAngle(c, {0, 0, 10}, {0, 3, 0}), 0.0f);
    EXPECT_NEAR(CoverEdgeTurnAngle(c, {0, 0, 10}, {0, 0, 5}), -kPi / 3, 1e-5f);
    EXPECT_FLOAT_EQ(CoverNominalDistance(88, false, 0.25f), 5.0f);
    EXPECT_FLOAT_EQ(CoverNominalDistance(149, false, 0.75f), 3.0f);
    EXPECT_FLOAT_EQ(CoverNominalDistance(88, true, 0.0f), 3.0f);
    EXPECT_FLOAT_EQ(CoverNominalDistance(12, false, 0.0f), 3.0f);
}

} // namespace
