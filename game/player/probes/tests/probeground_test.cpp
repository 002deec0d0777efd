// The ground probe under a point on the small level: the highest floor in
// the cylinder with its normal and surface word, nothing found leaving the
// sample's normal and surface alone, walls never ground, a floor that only
// reaches into the cylinder from its side; and the hero's start snapping
// onto a floor only when one is found.
#include <gtest/gtest.h>

#include "hero.h"
#include "probeground.h"
#include "probetestworld.h"

namespace {

using probetest::kCrateWord;
using probetest::kFloorWord;
using probetest::YawFrame;

using ProbeGroundTest = probetest::ProbeWorldTest;

TEST_F(ProbeGroundTest, HighestFloorInTheCylinder) {
    const Vector3 untouched = {7.0f, 8.0f, 9.0f};
    struct Row {
        Vector3 at;
        float lowest, highest;
        bool found;
        float height;
        std::uint32_t surface;
    } rows[] = {
        /* 0 */ {{2, 5, 2}, -10, 10, true, -5, kFloorWord},
        /* 1 */ {{-5, 5, -5}, -10, 10, true, -3, kCrateWord},   // the crate's top over the floor
        /* 2 */ {{0, 5, 5.5f}, -10, 10, true, -5, kFloorWord},  // the wall beside it is no ground
        /* 3 */ {{3, 5, 10.5f}, -10, 10, true, -5, kFloorWord}, // the floor's edge inside the rim only
        /* 4 */ {{20, 5, 2}, -10, 10, true, -5, 0},             // a sector without surface data
        /* 5 */ {{100, 5, 2}, -10, 10, false, -10, 0},          // beyond the level
        /* 6 */ {{2, -50, 2}, -10, 10, false, -10, 0},          // the floor above the band
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        const RzAffineMatrix frame = YawFrame(0.3f, r.at);
        GroundSample sample = {42, 0.0f, untouched, 77};
        EXPECT_NEAR(ProbeGroundInCylinder(&frame, 1.0f, r.lowest, r.highest, &sample), r.height, 1e-4f) << i;
        EXPECT_NEAR(sample.height, r.height, 1e-4f) << i;
        EXPECT_EQ(sample.own, 42u) << i;
        if (r.found) {
            EXPECT_EQ(sample.surface, r.surface) << i;
            EXPECT_NEAR(sample.normal.y, 1.0f, 1e-5f) << i;
        } else {
            EXPECT_EQ(sample.surface, 77u) << i;
            EXPECT_EQ(sample.normal.x, untouched.x) << i;
        }
    }
}

// The start stands on the floor found under it; with none it stays where
// the level put it.
TEST_F(ProbeGroundTest, TheHerosStartSnapsOnlyOntoAFloorFound) {
    struct Row {
        Vector3 start;
        float y;
    } rows[] = {
        /* 0 */ {{2, 5, 2}, 0},
        /* 1 */ {{-5, 3, -5}, 2},
        /* 2 */ {{100, 5, 2}, 5},
        /* 3 */ {{2, -50, 2}, -50},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        hero h;
        const RzAffineMatrix start = YawFrame(1.0f, rows[i].start);
        h.PlaceAtStart(&start);
        EXPECT_NEAR(h.Position().y, rows[i].y, 1e-4f) << i;
        EXPECT_FLOAT_EQ(h.Position().x, rows[i].start.x) << i;
        EXPECT_NEAR(h.heading, 1.0f, 1e-5f) << i;
    }
}

} // namespace
