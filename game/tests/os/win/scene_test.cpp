// The demo scene on a real device: the engine started on a window, the
// sample data written into a folder, level 5 requested by index; the frame
// rendered through the world render shows the textured sectors, the lit clump
// and the sky above them, each from a view aimed at it, and no corner view
// over the play; the shell level shows the corner view. The read-back images
// are kept as scene_test.png (sectors), scene_clump.png, scene_sky.png and
// scene_corner.png (the shell).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "demoview.h"
#include "levelmanager.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

bool Grey(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r == g && g == b;
}

// Each view is aimed past the other areas' content standing in the level.
TEST(SceneTest, LevelFiveShowsTexturedSectorsTheLitClumpAndTheSkyAndTheShellTheCornerView) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kWidth, kHeight, "scene_data", fwtest::WithoutEnemies()));
    view.Run(1);

    // Close to the wall's right end, looking down at its foot: the wall's
    // sand checks and the floor's stone checks, counted by their texture
    // colours (the sectors are prelit white).
    ASSERT_TRUE(view.Look({-11.0f, 2.0f, 14.0f}, {-11.0f, -2.0f, 20.0f}));
    view.Run(2);
    const fwtest::Shot sectors = view.Shoot("scene_test.png");
    ASSERT_EQ(sectors.width, kWidth);
    ASSERT_EQ(sectors.height, kHeight);
    const int whole = kWidth * kHeight;
    const int sandChecks = sectors.Count(0, 0, kWidth, kHeight, [](std::uint32_t p) { return p == 0xE0B060u || p == 0xB07830u; });
    const int stone = sectors.Count(0, 0, kWidth, kHeight, [](std::uint32_t p) { return p == 0x808080u || p == 0x404040u; });
    EXPECT_GT(sandChecks, whole / 16) << "wall";
    EXPECT_GT(stone, whole / 20) << "floor";

    // The clump before the eye, filling the middle: its crate's red checks,
    // and its white checks lit by the directional light (under the ambient
    // light alone they would stay below a quarter of full). The sparks over
    // the crate stay above the counted rows.
    ASSERT_TRUE(view.Look({0.0f, 0.5f, 5.0f}, {0.0f, -1.0f, 10.0f}));
    view.Run(2);
    const fwtest::Shot clump = view.Shoot("scene_clump.png");
    ASSERT_EQ(clump.width, kWidth);
    const int x0 = kWidth / 4, x1 = kWidth * 3 / 4, y0 = kHeight / 2, y1 = kHeight * 7 / 8;
    const int crate = clump.Count(x0, y0, x1, y1, [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) > 100 && ((p >> 8) & 0xFF) < 60 && !Grey(p);  // red checks
    });
    const int litWhite = clump.Count(x0, y0, x1, y1, [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
    });
    EXPECT_GT(crate, 200) << "clump";
    EXPECT_GT(litWhite, 200) << "clump lit";

    // Looking up over the low wall and the sparks over the crate: the sky
    // dome fills the top of the view, its top right quarter too: no view of
    // another world covers the play.
    ASSERT_TRUE(view.Look({0.0f, 1.0f, 4.0f}, {0.0f, 9.0f, 20.0f}));
    view.Run(2);
    const fwtest::Shot sky = view.Shoot("scene_sky.png");
    ASSERT_EQ(sky.width, kWidth);
    const std::uint32_t skyBlue = 0x78AAEBu;
    const int left = kWidth * 65 / 100, right = kWidth * 95 / 100;
    const int top = kHeight * 5 / 100, bottom = kHeight * 35 / 100;
    EXPECT_EQ(sky.At(kWidth / 2, 1), skyBlue);
    EXPECT_EQ(sky.Count(left, top, right, bottom, [&](std::uint32_t p) { return p == skyBlue; }),
              (right - left) * (bottom - top))
        << "the top right of the game view is not the level's sky";

    // The corner view is the title screen's: on the shell level it draws
    // inside its rectangle only (x 208-303, y 12-83: 0.65-0.95 and 0.05-0.35
    // of the screen, truncated), its own clear colour in its top corners and
    // the shell's scene round it.
    CLevelManager *levels = GetLevelManager();
    ASSERT_NE(levels, nullptr);
    levels->RequestLevel(LEVEL_SHELL);
    ASSERT_EQ(levels->Update(), 1);
    ASSERT_EQ(levels->CurrentLevel(), LEVEL_SHELL);
    ASSERT_TRUE(levels->IsLoaded());
    view.Run(2);
    const fwtest::Shot shot = view.Shoot("scene_corner.png");
    view.Stop();
    ASSERT_EQ(shot.width, kWidth);
    const std::uint32_t cornerClear = 0x203060u;
    EXPECT_EQ(shot.At(left, top), cornerClear);
    EXPECT_EQ(shot.At(right - 1, top), cornerClear);
    EXPECT_NE(shot.At(left - 1, top), cornerClear);
    EXPECT_NE(shot.At(right, top), cornerClear);
    EXPECT_NE(shot.At(left, top - 1), cornerClear);
    EXPECT_NE(shot.At(left, bottom), cornerClear);
    // Its far sand wall under linear fog: blued towards the fog colour
    // (A0B0C0), never the texture's own colours.
    const int fogged = shot.Count(left, top, right, bottom, [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) > (p & 0xFF) && (p & 0xFF) >= 0x70;
    });
    EXPECT_GT(fogged, 200) << "fogged corner wall";
}

} // namespace
