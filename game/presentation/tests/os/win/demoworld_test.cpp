// The generated demo level running on a real device, drawn by the world
// render from the placeholder hero's camera: sky, floor and blended panel in
// place, the scrolling stripe the only thing that moves in its view, the
// particles over the crate, and the room of the visibility boxes drawn only
// while the viewer stands inside them. The screenshots are kept beside the
// test program as demoworld_*.png.
#include <gtest/gtest.h>

#include <cstdint>

#include "demoview.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const std::uint32_t kSky = 0x78AAEBu;

class DemoWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(view.Start(kWidth, kHeight, "demoworld_data"));
        view.Run(3);
    }

    fwtest::DemoView view;
};

int Red(std::uint32_t p) { return static_cast<int>(p >> 16); }
int Green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

// From above the scene looking down across it to the low wall: the sky at
// the top corners, the stone floor along the bottom, the ".blend" panel
// (crate checks tinted blue by its prelight) left of the crate, and the
// additive sparks of the emitters yellow over and beside the crate.
TEST_F(DemoWorldTest, TheSceneShowsSkyFloorBlendedPanelAndParticles) {
    ASSERT_TRUE(view.Look({0.0f, 3.0f, 1.5f}, {0.0f, -1.0f, 18.0f}));
    view.Run(20);
    const fwtest::Shot shot = view.Shoot("demoworld_scene.png");
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    EXPECT_EQ(shot.At(0, 0), kSky);
    EXPECT_EQ(shot.At(kWidth - 1, 0), kSky);
    const int floor = shot.Count(0, kHeight - 4, kWidth, kHeight - 3, [](std::uint32_t p) {
        return Red(p) == Green(p) && Green(p) == Blue(p) && Red(p) >= 0x30;
    });
    EXPECT_GT(floor, kWidth * 3 / 4) << "floor";
    const int panel = shot.Count(0, 90, 100, 140, [](std::uint32_t p) { return Blue(p) > Red(p) + 80; });
    EXPECT_GT(panel, 400) << "blended panel";
    const int sparks = shot.Count(80, 80, 220, 140,
                             [](std::uint32_t p) { return Red(p) > 200 && Green(p) > 180 && Blue(p) < 150; });
    EXPECT_GT(sparks, 200) << "particles";
}

// Close to the stripe panel on the wall: a second of game time later only
// the panel's pixels have changed, and its stripe has moved.
TEST_F(DemoWorldTest, OnlyTheStripeMovesInASecond) {
    ASSERT_TRUE(view.Look({-5.0f, 1.0f, 14.0f}, {-5.0f, 0.5f, 19.0f}));
    view.Run(3);
    const fwtest::Shot first = view.Shoot("demoworld_stripe0.png");
    view.RunFor(1.0f);
    const fwtest::Shot second = view.Shoot("demoworld_stripe1.png");
    ASSERT_EQ(first.width, kWidth);
    ASSERT_EQ(second.pixels.size(), first.pixels.size());
    // The panel fills the middle band of the view (rows 55-181).
    const int top = 55, bottom = 182;
    int inPanel = 0, elsewhere = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (first.At(x, y) != second.At(x, y)) {
                (y >= top && y < bottom ? inPanel : elsewhere) += 1;
            }
        }
    }
    EXPECT_GT(inPanel, 1000) << "the stripe did not move";
    EXPECT_EQ(elsewhere, 0) << "pixels changed outside the stripe panel";
}

// The room left of the scene has a sector of its own, which the two linked
// boxes round it hold: seen from outside the boxes it is not drawn (the sky
// shows through), from inside the first box its "crate" back wall fills the
// view.
TEST_F(DemoWorldTest, TheRoomSectorShowsOnlyWhileTheViewerIsInItsBoxes) {
    auto crateRed = [](std::uint32_t p) { return p == 0xA02020u; };
    ASSERT_TRUE(view.Look({-30.0f, 2.0f, -6.0f}, {-30.0f, 0.0f, 30.0f}));
    view.Run(3);
    const fwtest::Shot outside = view.Shoot("demoworld_roomout.png");
    ASSERT_EQ(outside.width, kWidth);
    EXPECT_EQ(outside.At(kWidth / 2, kHeight / 2), kSky);
    EXPECT_EQ(outside.Count(0, 0, kWidth, kHeight, crateRed), 0);

    ASSERT_TRUE(view.Look({-30.0f, 2.0f, 12.0f}, {-30.0f, 0.0f, 30.0f}));
    view.Run(3);
    const fwtest::Shot inside = view.Shoot("demoworld_roomin.png");
    ASSERT_EQ(inside.width, kWidth);
    EXPECT_GT(inside.Count(0, 0, kWidth, kHeight, crateRed), kWidth * kHeight / 20);

    // Out again: hidden again.
    ASSERT_TRUE(view.Look({-30.0f, 2.0f, -6.0f}, {-30.0f, 0.0f, 30.0f}));
    view.Run(3);
    EXPECT_EQ(view.Shoot().Count(0, 0, kWidth, kHeight, crateRed), 0);
}

} // namespace
