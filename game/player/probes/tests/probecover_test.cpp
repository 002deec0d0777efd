// The cover probes on generated scenes: heights in a box, walls facing the
// hero and the nearest wall in a sector, spans of wall and floor, where
// walls cross a cylinder, and ground under columns and a row of cells.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "probecache.h"
#include "probecover.h"
#include "probetestworld.h"
#include "surfacelist.h"

namespace {

using probetest::AddFloor;
using probetest::AddSceneQuad;
using probetest::AddWall;
using probetest::SceneTriangle;
using probetest::YawFrame;

using probetest::kPi;

// A flat floor at y 0 over x −half..half and z z0..z1.
void AddFloorStrip(std::vector<SceneTriangle> *scene, float half, float z0, float z1, std::uint32_t flags = 0) {
    AddSceneQuad(scene, {-half, 0, z1}, {half, 0, z1}, {half, 0, z0}, {-half, 0, z0}, flags);
}

class ProbeCoverTest : public probetest::ProbeWorldTest {
protected:
    void Use(const std::vector<SceneTriangle> &scene) {
        UseScene(scene);
        ProbeCachesReset();
    }
    const RzAffineMatrix frame = YawFrame(0.0f, {0, 0, 0});
};

TEST_F(ProbeCoverTest, HeightsInABox) {
    std::vector<SceneTriangle> scene;
    AddFloor(&scene, 20, 0);
    Use(scene);
    // Empty: the lowest contact is the box height, the highest 0.
    EXPECT_FLOAT_EQ(ProbeLowestSurface(&frame, {-1, 2, -1}, {1, 5, 1}, 0), 3.0f);
    EXPECT_FLOAT_EQ(ProbeHighestSurface(&frame, {-1, 2, -1}, {1, 5, 1}, 0), 0.0f);
    EXPECT_EQ(ProbeBoxOccupied(&frame, {-1, 2, -1}, {1, 5, 1}, 0), 0);
    // The floor 1 above the box's floor; masked, it is not there.
    EXPECT_FLOAT_EQ(ProbeHighestSurface(&frame, {-1, -1, -1}, {1, 3, 1}, 0), 1.0f);
    EXPECT_FLOAT_EQ(ProbeLowestSurface(&frame, {-1, -1, -1}, {1, 3, 1}, 0), 1.0f);
    EXPECT_EQ(ProbeBoxOccupied(&frame, {-1, -1, -1}, {1, 3, 1}, 0), 1);
    EXPECT_FLOAT_EQ(ProbeHighestSurface(&frame, {-1, -1, -1}, {1, 3, 1}, probetest::kNoCoverFlag), 1.0f);
    Use([] {
        std::vector<SceneTriangle> s;
        AddFloor(&s, 20, 0, 0, SURFACE_NO_COVER);
        return s;
    }());
    EXPECT_FLOAT_EQ(ProbeHighestSurface(&frame, {-1, -1, -1}, {1, 3, 1}, SURFACE_NO_COVER), 0.0f);
    EXPECT_EQ(ProbeBoxOccupied(&frame, {-1, -1, -1}, {1, 3, 1}, SURFACE_NO_COVER), 0);
}

TEST_F(ProbeCoverTest, FloorPatchBridgesHalfAUnitNotMore) {
    struct Row {
        float gap;
        int patch;
    } rows[] = {{0.0f, 1}, {0.5f, 1}, {0.6f, 0}};
    for (const Row &r : rows) {
        std::vector<SceneTriangle> scene;
        AddFloorStrip(&scene, 10, -10, -1);
        AddFloorStrip(&scene, 10, -1 + r.gap, 10);
        Use(scene);
        EXPECT_EQ(ProbeFloorPatch(&frame), r.patch) << r.gap;
    }
}

TEST_F(ProbeCoverTest, FloorLanesCountSteepStairsOnly) {
    struct Row {
        float slope;
        std::uint32_t flags;
        float zEnd;  // the floor's far edge
        float lanes;
    } rows[] = {
        {0.0f, 0, 20.0f, 10.0f},          // floor all the way
        {0.0f, 0, 6.0f, 6.0f},            // floor ends 6 ahead
        {45.0f, SURFACE_STAIRS, 20.0f, 3.0f},  // stairs rise out of the box at 3
        {45.0f, 0, 20.0f, 10.0f},         // a steep ramp is no floor
    };
    for (const Row &r : rows) {
        std::vector<SceneTriangle> scene;
        if (r.slope == 0.0f) {
            AddFloorStrip(&scene, 10, -10, r.zEnd);
        } else {
            AddFloor(&scene, 20, 0, r.slope, r.flags);
        }
        Use(scene);
        EXPECT_NEAR(ProbeFloorLanes(&frame), r.lanes, 1e-4f) << r.slope << " " << r.zEnd;
    }
}

TEST_F(ProbeCoverTest, WallsFacingAndNearest) {
    // A wall square ahead, and one turned 20° at 5.
    std::vector<SceneTriangle> scene;
    AddWall(&scene, 0, 3, 20);
    Use(scene);
    EXPECT_EQ(ProbeFacingWall(&frame, {-2, 0, 0}, {2, 10, 5}, 0.0f), 1);
    EXPECT_EQ(ProbeFacingWallsBothSides(&frame, 0, 10, 0.1f), 1);
    Vector3 out = {0, 0, 0};
    ASSERT_EQ(ProbeWallSearch(&frame, 0, 10, 10, 0, kPi / 4, &out), 1);
    EXPECT_NEAR(out.z, 1.0f, 1e-5f);

    scene.clear();
    AddWall(&scene, 20, 5, 20);
    Use(scene);
    EXPECT_EQ(ProbeFacingWall(&frame, {-2, 0, 0}, {2, 10, 8}, 0.1f), 0);
    EXPECT_EQ(ProbeFacingWall(&frame, {-2, 0, 0}, {2, 10, 8}, 0.4f), 1);

    // The nearer wall refuses cover: the search gives up on it, the near-wall
    // probe does not see it and finds the other.
    AddWall(&scene, 0, 3, 20, SURFACE_NO_COVER);
    Use(scene);
    EXPECT_EQ(ProbeWallSearch(&frame, 0, 10, 10, 0, kPi / 4, &out), 0);
    ASSERT_EQ(ProbeNearWall(&frame, 0, 10, 10, 0, kPi / 4, &out), 1);
    EXPECT_NEAR(out.x, std::sin(20 * kPi / 180), 1e-4f);
    EXPECT_NEAR(out.z, std::cos(20 * kPi / 180), 1e-4f);
    // Turned frames answer in world axes.
    const RzAffineMatrix turned = YawFrame(kPi / 2, {0, 0, 0});
    scene.clear();
    AddWall(&scene, 90, 4, 20);
    Use(scene);
    ASSERT_EQ(ProbeNearWall(&turned, 0, 10, 10, 0, kPi / 4, &out), 1);
    EXPECT_NEAR(out.x, 1.0f, 1e-4f);
    EXPECT_NEAR(out.z, 0.0f, 1e-4f);
}

TEST_F(ProbeCoverTest, WallSpans) {
    struct Row {
        float width;
        std::uint32_t flags;
        float bottom;  // the wall lifted off the floor
        int face, beyond, fromFloor;
    } rows[] = {
        {20, 0, 0, 1, 1, 1},
        {2, 0, 0, 0, 0, 1},                // not across the whole width
        {20, SURFACE_NO_COVER, 0, 0, 0, 1},  // refuses cover
    };
    for (const Row &r : rows) {
        std::vector<SceneTriangle> scene;
        AddWall(&scene, 0, 3, r.width, r.flags);
        Use(scene);
        EXPECT_EQ(ProbeWallFace(&frame, 2, 8), r.face) << r.width << " " << r.flags;
        EXPECT_EQ(ProbeWallBeyond(&frame, 0, 10, 2, 8), r.beyond) << r.width << " " << r.flags;
        float top = -1.0f;
        EXPECT_EQ(ProbeSpanFromFloor(&frame, {-1, 0, 0}, {1, 10, 5}, &top), r.fromFloor);
        EXPECT_FLOAT_EQ(top, 10.0f);
    }
    // A wall that starts above the box's floor gives no span from it.
    std::vector<SceneTriangle> scene;
    AddSceneQuad(&scene, {-10, 2, 3}, {-10, 20, 3}, {10, 20, 3}, {10, 2, 3});
    Use(scene);
    float top = -1.0f;
    EXPECT_EQ(ProbeSpanFromFloor(&frame, {-1, 0, 0}, {1, 10, 5}, &top), 0);
    // Nothing ahead: the only wall is behind.
    scene.clear();
    AddWall(&scene, 180, 3, 20);
    Use(scene);
    EXPECT_EQ(ProbeWallBeyond(&frame, 0, 10, 2, 8), 0);
}

TEST_F(ProbeCoverTest, CrossingsOfTheCylinder) {
    // A frame at x 100 and a wall 3 to its right facing it; the box has
    // one x face on the axis and radius 5.
    std::vector<SceneTriangle> scene;
    AddSceneQuad(&scene, {103, 0, 10}, {103, 20, 10}, {103, 20, -10}, {103, 0, -10});
    Use(scene);
    const RzAffineMatrix placed = YawFrame(0.0f, {100, 0, 0});
    Vector3 out = {0, 0, 0};
    ASSERT_EQ(ProbeWallCrossing(&placed, {0, 0, 0}, {5, 10, 3}, &out), 1);
    EXPECT_NEAR(out.x, 103.0f, 1e-4f);
    EXPECT_NEAR(out.z, 3.0f, 1e-4f);
    ASSERT_EQ(ProbeSteepestCrossing(&placed, {0, 0, 0}, {5, 10, 3}, &out), 1);
    EXPECT_NEAR(out.x, 3.0f, 1e-4f);  // in the probe frame
    EXPECT_NEAR(out.z, 3.0f, 1e-4f);
    // Nothing within a radius of 2.
    EXPECT_EQ(ProbeWallCrossing(&placed, {0, 0, 0}, {2, 10, 3}, &out), 0);
}

TEST_F(ProbeCoverTest, GroundUnderColumnsAndARow) {
    std::vector<SceneTriangle> scene;
    AddFloor(&scene, 20, 0);
    Use(scene);
    GroundSample columns[6];
    EXPECT_TRUE(ProbeFootColumns({0, 1, 0}, 0.3f, columns));
    for (const GroundSample &c : columns) {
        EXPECT_NEAR(c.height, -1.0f, 1e-5f);
        EXPECT_NEAR(c.normal.y, 1.0f, 1e-5f);
    }
    EXPECT_TRUE(ProbeFootColumns({0, 30, 0}, 0.3f, columns));
    for (const GroundSample &c : columns) {
        EXPECT_FLOAT_EQ(c.height, -10.0f);
    }

    // A raised slab over x 5..10: the cells left of it keep the row's floor,
    // those under it take its height.
    scene.clear();
    AddSceneQuad(&scene, {5, 1, 2}, {10, 1, 2}, {10, 1, -2}, {5, 1, -2});
    Use(scene);
    GroundSample row[10];
    EXPECT_TRUE(ProbeGroundRow(&frame, {0, -2, -1}, {10, 3, 1}, 10, 1.0f, row));
    for (int j = 0; j < 10; ++j) {
        EXPECT_FLOAT_EQ(row[j].height, j < 5 ? -2.0f : 1.0f) << j;
    }
}

} // namespace
