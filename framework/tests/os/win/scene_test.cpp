// The demo scene on a real device: the engine started on a window, the
// sample data written into a folder, level 5 requested by index; the frame
// rendered into the back buffer shows the textured sectors, the lit clump
// and the clear colour. The read-back image is kept as scene_test.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "demoview.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

bool Grey(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r == g && g == b;
}

TEST(SceneTest, LevelFiveShowsTexturedSectorsTheLitClumpTheClearColourAndTheCornerView) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kWidth, kHeight, "scene_data"));
    // One tick: the hero sends the main camera its set-up.
    view.Run(1);
    const fwtest::Shot shot = view.Shoot("scene_test.png");
    view.Stop();
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    const int width = shot.width, height = shot.height;
    auto at = [&](int x, int y) { return shot.At(x, y); };

    // The clear colour above the wall.
    EXPECT_EQ(at(kWidth / 2, 1), 0x000080u);
    // The wall's sand checks, the floor's stone checks and the clump's crate
    // checks, counted by their texture colours (the sectors are prelit white).
    int sandChecks = 0, stone = 0, crate = 0, litWhite = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = at(x, y);
            sandChecks += p == 0xE0B060u || p == 0xB07830u;
            stone += p == 0x808080u || p == 0x404040u;
            crate += ((p >> 16) & 0xFF) > 100 && ((p >> 8) & 0xFF) < 60 && !Grey(p);  // red checks
            // White checks lit by the directional light; under the ambient
            // light alone they would stay below a quarter of full.
            litWhite += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
        }
    }
    EXPECT_GT(sandChecks, width * height / 4) << "wall";
    EXPECT_GT(stone, width * height / 20) << "floor";
    EXPECT_GT(crate, 200) << "clump";
    EXPECT_GT(litWhite, 200) << "clump lit";

    // The corner view draws inside its rectangle only (x 208-303, y 12-83:
    // 0.65-0.95 and 0.05-0.35 of the screen, truncated): its own clear colour
    // in its top corners, the main scene's sand wall on every side of it.
    const int left = kWidth * 65 / 100, right = kWidth * 95 / 100;
    const int top = kHeight * 5 / 100, bottom = kHeight * 35 / 100;
    auto sand = [](std::uint32_t p) { return p == 0xE0B060u || p == 0xB07830u; };
    EXPECT_EQ(at(left, top), 0x203060u);
    EXPECT_EQ(at(right - 1, top), 0x203060u);
    EXPECT_TRUE(sand(at(left - 1, top)));
    EXPECT_TRUE(sand(at(right, top)));
    EXPECT_TRUE(sand(at(left, top - 1)));
    EXPECT_TRUE(sand(at(left, bottom)));
    // Its far sand wall under linear fog: blued towards the fog colour
    // (A0B0C0), never the texture's own colours.
    int fogged = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint32_t p = at(x, y);
            fogged += ((p >> 16) & 0xFF) > (p & 0xFF) && (p & 0xFF) >= 0x70;
        }
    }
    EXPECT_GT(fogged, 200) << "fogged corner wall";
}

} // namespace
