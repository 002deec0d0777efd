// The generated demo level's glass and rope while the game runs, as the
// world render draws them: the repeating blast breaks the pane behind it and
// its shards fall; the rope hangs from its anchor as a ribbon. The screens
// are kept as debrisgame_*.png beside the test program.
#include <gtest/gtest.h>

#include <cstdint>

#include "commandhandler.h"
#include "demoview.h"
#include "fysxrope.h"
#include "gameutilities.h"
#include "glasspane.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
// The sample level's pane and rope.
const std::int32_t kPaneId = 3700;
const std::int32_t kRopeId = 3701;

int Red(std::uint32_t p) { return static_cast<int>(p >> 16); }
int Green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

// Pixels of the rectangle [x0, x1) × [y0, y1) that pass the test.
template <typename Test> int Count(const fwtest::Shot &shot, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            n += test(shot.At(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// A red check of the pane's "crate" texture seen through the white glass:
// far redder than the wooden wall behind it ever is.
bool PaneRed(std::uint32_t p) { return Red(p) >= 0x90 && Red(p) - Green(p) > 0x50 && Red(p) - Blue(p) > 0x50; }

// The rope's "stone" ribbon: grey, unlike the sky, the wooden wall or the
// black of the window.
bool RopeGrey(std::uint32_t p) { return Red(p) == Green(p) && Green(p) == Blue(p) && Red(p) >= 0x20; }

int FallingShards(const GlassShardSet &shards) {
    int n = 0;
    for (std::uint32_t i = 0; i < shards.count; ++i) {
        n += (shards.flags[i] & GLASS_SHARD_INTACT) == 0 && (shards.flags[i] & GLASS_SHARD_DRAWN) != 0 ? 1 : 0;
    }
    return n;
}

TEST(DebrisGameTest, PaneBreaksUnderTheBlastAndTheRopeHangs) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kWidth, kHeight, "debrisgame_data", fwtest::WithoutEnemies()));
    auto *pane = static_cast<GlassPane *>(FindEntityByInstanceId(kPaneId));
    auto *rope = static_cast<FysxRope *>(FindEntityByInstanceId(kRopeId));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(rope, nullptr);

    // The pane from the front and above, past the blast's place and the
    // crates before it: its top shows over the wooden wall at rows 88-100,
    // where columns 120-270 hold neither the checked crate on the left nor
    // the red box on the right.
    const auto top = [](const fwtest::Shot &shot) { return Count(shot, 120, 88, 270, 100, PaneRed); };
    const Vector3 frontEye = {-3.0f, 5.0f, -2.0f}, frontTarget = {-3.0f, 0.0f, 17.5f};
    ASSERT_TRUE(view.Look(frontEye, frontTarget));
    view.Run(3);
    ASSERT_FALSE(pane->Body().Shards().broken);
    const fwtest::Shot whole = view.Shoot("debrisgame_pane_whole.png");
    ASSERT_EQ(whole.width, kWidth);
    ASSERT_EQ(whole.height, kHeight);
    const int wholeTop = top(whole);
    EXPECT_GT(wholeTop, 150 * 12 * 3 / 10) << "the whole pane's top";
    // The clump-glass window at the top left: pale blue, the sky showing
    // through it lighter than the open sky above.
    const int window = Count(whole, 0, 60, 40, 80, [](std::uint32_t p) {
        return p != 0x78AAEBu && Red(p) > 0x80 && Blue(p) > Red(p) + 0x30;
    });
    EXPECT_GT(window, 40 * 20 * 8 / 10) << "the glass window";
    // The whole pane from behind, between it and the wall, looking up past
    // its top: its checks, red and white over the level's deep blue
    // background, fill the upper left of the view (the background has no
    // red).
    ASSERT_TRUE(view.Look({-8.0f, -2.0f, 18.8f}, {-4.0f, 5.0f, 12.0f}));
    view.Run(1);
    ASSERT_FALSE(pane->Body().Shards().broken);
    const fwtest::Shot behind = view.Shoot("debrisgame_pane_behind.png");
    ASSERT_EQ(behind.pixels.size(), whole.pixels.size());
    EXPECT_GT(Count(behind, 0, 0, 200, 100, [](std::uint32_t p) { return Red(p) >= 0x60; }), 200 * 100 * 9 / 10)
        << "the whole pane from behind";
    ASSERT_TRUE(view.Look(frontEye, frontTarget));

    // The blast comes round every 181 ticks.
    int ticks = 0;
    while (!pane->Body().Shards().broken && ticks < 400) {
        view.Run(1);
        ++ticks;
    }
    ASSERT_TRUE(pane->Body().Shards().broken) << "no blast broke the pane in " << ticks << " ticks";
    view.Run(10);
    EXPECT_GT(FallingShards(pane->Body().Shards()), 0);
    // Half a second on the glass has left the pane's top. (Where the shards
    // then lie the blast's smoke hangs before them: they are counted as
    // falling above, not read back.)
    view.Run(20);
    const fwtest::Shot broken = view.Shoot("debrisgame_pane_broken.png");
    ASSERT_EQ(broken.pixels.size(), whole.pixels.size());
    EXPECT_LT(top(broken), wholeTop / 4) << "glass still at the pane's top";

    // The rope from below its middle, hanging straight after its swing: a
    // grey ribbon down the middle columns from the anchor (row 56) over the
    // sky, and nothing grey beside it. Below row 140 the blast's flashes may pass before it.
    const Vector3 &anchor = rope->Body().Anchor();
    ASSERT_TRUE(view.Look(anchor + Vector3{0.0f, -7.0f, -10.0f}, anchor + Vector3{0.0f, -4.0f, 0.0f}));
    view.Run(120);
    EXPECT_NEAR(rope->GetPointAt(0.5f).x, anchor.x, 0.5f);
    EXPECT_NEAR(rope->GetPointAt(0.5f).z, anchor.z, 0.5f);
    EXPECT_LT(rope->GetPointAt(1.0f).y, anchor.y - 8.0f);
    const fwtest::Shot hanging = view.Shoot("debrisgame_rope.png");
    ASSERT_EQ(hanging.pixels.size(), whole.pixels.size());
    int ribbonRows = 0;
    for (int y = 60; y < 140; ++y) {
        const int ribbon = Count(hanging, 140, y, 180, y + 1, RopeGrey);
        ribbonRows += ribbon >= 8 && ribbon <= 30 ? 1 : 0;
    }
    EXPECT_EQ(ribbonRows, 80) << "rows 60-139 crossing the ribbon";
    EXPECT_EQ(Count(hanging, 0, 40, 130, 140, RopeGrey), 0) << "grey left of the rope";
    EXPECT_EQ(Count(hanging, 190, 40, kWidth, 140, RopeGrey), 0) << "grey right of the rope";
}

} // namespace
