// The body probes and the box-height probes on small scenes built for each
// case: the push out of walls and its silence over a floor crossing the
// body's axis, the penetration of the front half, the invisible wall test
// by angle, and which slopes each ground query takes as ground.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "probebody.h"
#include "probeground.h"
#include "probetestworld.h"
#include "surfacelist.h"

namespace {

using probetest::AddSceneQuad;
using probetest::SceneTriangle;
using probetest::SceneWord;
using probetest::YawFrame;

using probetest::kPi;

using probetest::AddFloor;
using probetest::AddWall;

using ProbeBodyTest = probetest::ProbeWorldTest;

TEST_F(ProbeBodyTest, PushOutOfTheNearestContact) {
    enum Scene { WALL, WALL_ON_RIM, WALL_AND_RAMP, STAIRS_WALL, NOTHING };
    struct Row {
        Scene scene;
        float yaw;
        std::uint32_t mask;
        Vector3 push;
    } rows[] = {
        /* 0 */ {WALL, 0.0f, 0, {0, 0, 2.5f}},       // wall 3 ahead: out by 2.5 to the rim
        /* 1 */ {WALL, kPi / 2, 0, {0, 0, 2.5f}},    // the same seen from a turned frame
        /* 2 */ {WALL_ON_RIM, 0.0f, 0, {0, 0, 0}},   // touching the rim needs no push
        /* 3 */ {WALL_AND_RAMP, 0.0f, 0, {0, 0, 0}}, // a ramp through the axis silences it
        /* 4 */ {STAIRS_WALL, 0.0f, SURFACE_STAIRS, {0, 0, 0}},
        /* 5 */ {STAIRS_WALL, 0.0f, 0, {0, 0, 2.5f}},
        /* 6 */ {NOTHING, 0.0f, 0, {0, 0, 0}},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        std::vector<SceneTriangle> scene;
        switch (r.scene) {
        case WALL: AddWall(&scene, 0, 3, 20); break;
        case WALL_ON_RIM: AddWall(&scene, 0, 5.5f, 20); break;
        case WALL_AND_RAMP:
            AddWall(&scene, 0, 3, 20);
            AddFloor(&scene, 8, 1, 30);
            break;
        case STAIRS_WALL: AddWall(&scene, 0, 3, 20, SURFACE_STAIRS); break;
        case NOTHING: AddWall(&scene, 0, 30, 20); break;
        }
        UseScene(scene);
        const RzAffineMatrix frame = YawFrame(r.yaw, {0, 0, 0});
        Vector3 push = {9, 9, 9};
        EXPECT_EQ(ProbePushOut(&push, &frame, 5.5f, 13, 5.5f, r.mask), &push) << i;
        EXPECT_NEAR(push.x, r.push.x, 1e-4f) << i;
        EXPECT_NEAR(push.y, r.push.y, 1e-4f) << i;
        EXPECT_NEAR(push.z, r.push.z, 1e-4f) << i;
    }
}

TEST_F(ProbeBodyTest, PenetrationOfTheFrontHalf) {
    std::vector<SceneTriangle> scene;
    AddWall(&scene, 0, 4, 6);
    UseScene(scene);
    const RzAffineMatrix turned = YawFrame(kPi / 2, {-4, 0, 0});  // faces +x, the wall on its left
    const RzAffineMatrix ahead = YawFrame(0, {0, 0, 0});
    Vector3 direction;
    std::int32_t ground = 7;
    EXPECT_NEAR(ProbeBodyPenetration(&ahead, 5.5f, 13, 5.5f, &direction, &ground), 1.5f, 1e-4f);
    EXPECT_NEAR(direction.z, 1.0f, 1e-5f);
    EXPECT_NEAR(direction.x, 0.0f, 1e-5f);
    EXPECT_EQ(ground, 0);
    // A wall running straight along the body (no edge across it) gives nothing.
    EXPECT_EQ(ProbeBodyPenetration(&turned, 5.5f, 13, 5.5f, &direction, &ground), 0.0f);
    EXPECT_EQ(direction.LengthSquared(), 0.0f);

    // A floor crossing the axis a little above the feet.
    AddFloor(&scene, 8, 0.5f);
    UseScene(scene);
    EXPECT_NEAR(ProbeBodyPenetration(&ahead, 5.5f, 13, 5.5f, &direction, &ground), 1.5f, 1e-4f);
    EXPECT_EQ(ground, 1);
}

TEST_F(ProbeBodyTest, InvisibleWallOnlyWithin45DegreesAhead) {
    struct Row {
        float yaw;
        std::uint32_t flags;
        std::int32_t result;
    } rows[] = {
        /* 0 */ {0, SURFACE_INVISIBLE_WALL, 8},
        /* 1 */ {30, SURFACE_INVISIBLE_WALL, 8},
        /* 2 */ {50, SURFACE_INVISIBLE_WALL, 0},
        /* 3 */ {-50, SURFACE_INVISIBLE_WALL, 0},
        /* 4 */ {0, 0, 0},  // an ordinary wall
        /* 5 */ {0, SURFACE_INVISIBLE_WALL | SURFACE_STAIRS, 8},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        std::vector<SceneTriangle> scene;
        AddWall(&scene, rows[i].yaw, 4, 6, rows[i].flags);
        UseScene(scene);
        const RzAffineMatrix frame = YawFrame(0, {0, 0, 0});
        EXPECT_EQ(ProbeInvisibleWallAhead(&frame, 5.5f, 13, 5.5f), rows[i].result) << i;
    }
    std::vector<SceneTriangle> empty;
    AddWall(&empty, 180, 4, 6, SURFACE_INVISIBLE_WALL);  // behind
    UseScene(empty);
    const RzAffineMatrix frame = YawFrame(0, {0, 0, 0});
    EXPECT_EQ(ProbeInvisibleWallAhead(&frame, 5.5f, 13, 5.5f), 0);
}

// Which slopes are ground: the cylinder takes anything up to 60 degrees,
// the grid only up to 45; the walkable top counts floor-like surfaces.
TEST_F(ProbeBodyTest, SlopesAsGroundByQuery) {
    struct Row {
        float slope;
        bool cylinder;
        bool grid;
    } rows[] = {
        /* 0 */ {30, true, true},
        /* 1 */ {44, true, true},
        /* 2 */ {50, true, false},
        /* 3 */ {65, false, false},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        std::vector<SceneTriangle> scene;
        AddFloor(&scene, 20, 0, rows[i].slope);
        UseScene(scene);
        const RzAffineMatrix frame = YawFrame(0, {0, 0, 0});
        GroundSample sample = {0, 0, {0, 0, 0}, 0};
        const float found = ProbeGroundInCylinder(&frame, 0.5f, -5, 5, &sample);
        EXPECT_EQ(found > -5, rows[i].cylinder) << i;
        GroundSample cells[49];
        EXPECT_TRUE(ProbeHeightGrid(&frame, {-3.5f, -5, -3.5f}, {3.5f, 5, 3.5f}, 1, 7, 1, 7, cells));
        EXPECT_EQ(cells[24].height > -5, rows[i].grid) << i;
        EXPECT_EQ(ProbeWalkableTop(&frame, {-0.5f, -5, -0.5f}, {0.5f, 5, 0.5f}) > 0, rows[i].cylinder) << i;
    }
}

// A 7 × 7 grid over a floor with a raised block in one corner: indexes run
// column first, then row, and each cell holds its own highest point.
TEST_F(ProbeBodyTest, HeightGridCells) {
    std::vector<SceneTriangle> scene;
    AddFloor(&scene, 20, 0);
    // The block's top at height 1: x 0.75..3.5, z −3.5..−2.75.
    AddSceneQuad(&scene, {0.75f, 1, -2.75f}, {3.5f, 1, -2.75f}, {3.5f, 1, -3.5f}, {0.75f, 1, -3.5f});
    UseScene(scene);
    const RzAffineMatrix frame = YawFrame(0, {0, 0, 0});
    GroundSample cells[49];
    for (GroundSample &c : cells) {
        c = {5, 9, {0, 0, 0}, 0};
    }
    EXPECT_TRUE(ProbeHeightGrid(&frame, {-3.5f, -5, -3.5f}, {3.5f, 5, 3.5f}, 1, 7, 1, 7, cells));
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 7; ++col) {
            const GroundSample &c = cells[col + row * 7];
            const float expected = (row == 0 && col >= 4) ? 1.0f : 0.0f;
            EXPECT_NEAR(c.height, expected, 1e-5f) << col << "," << row;
            EXPECT_EQ(c.surface, SceneWord(0));
            EXPECT_NEAR(c.normal.y, 1.0f, 1e-5f);
            EXPECT_EQ(c.own, 5u);
        }
    }
    // A grid beyond the level keeps the box's floor everywhere.
    const RzAffineMatrix far = YawFrame(0, {100, 0, 0});
    EXPECT_TRUE(ProbeHeightGrid(&far, {-3.5f, -5, -3.5f}, {3.5f, 5, 3.5f}, 1, 7, 1, 7, cells));
    EXPECT_EQ(cells[10].height, -5.0f);
}

TEST_F(ProbeBodyTest, TopsInABox) {
    std::vector<SceneTriangle> scene;
    AddFloor(&scene, 20, 0);
    AddWall(&scene, 0, 3, 6);  // 0..20 high
    UseScene(scene);
    const RzAffineMatrix frame = YawFrame(0, {0, 0, 0});
    struct Row {
        Vector3 min, max;
        float walkable, occupied;
    } rows[] = {
        /* 0 */ {{-1, -1, -1}, {1, 10, 1}, 1, 0},    // the floor only: its top is at 0
        /* 1 */ {{-1, -1, 2}, {1, 10, 4}, 1, 10},    // the wall reaches the box's top
        /* 2 */ {{-1, 1, -1}, {1, 10, 1}, 0, 0},     // empty
        /* 3 */ {{-1, -2, 2}, {1, 4.5f, 4}, 2, 4.5f},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        EXPECT_NEAR(ProbeWalkableTop(&frame, r.min, r.max), r.walkable, 1e-5f) << i;
        EXPECT_NEAR(ProbeOccupiedTop(&frame, r.min, r.max), r.occupied, 1e-5f) << i;
    }
}

} // namespace
