// The generated demo level's glass and rope while the game runs: the
// repeating blast breaks the pane behind it and its shards fall; the rope
// hangs from the wall's top. The screens, from cameras looking at each, are
// kept as debrisgame_*.png beside the test program (the physics bodies'
// drawing shows there once the level draws through the world render).
#include <gtest/gtest.h>

#include <memory>

#include "commandhandler.h"
#include "demoview.h"
#include "fysxrope.h"
#include "gameutilities.h"
#include "hero.h"
#include "simplecamera.h"
#include "glasspane.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
// The sample level's pane and rope.
const std::int32_t kPaneId = 3700;
const std::int32_t kRopeId = 3701;

int FallingShards(const GlassShardSet &shards) {
    int n = 0;
    for (std::uint32_t i = 0; i < shards.count; ++i) {
        n += (shards.flags[i] & GLASS_SHARD_INTACT) == 0 && (shards.flags[i] & GLASS_SHARD_DRAWN) != 0 ? 1 : 0;
    }
    return n;
}

TEST(DebrisGameTest, PaneBreaksUnderTheBlastAndTheRopeHangs) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kWidth, kHeight, "debrisgame_data"));
    auto *pane = static_cast<GlassPane *>(FindEntityByInstanceId(kPaneId));
    auto *rope = static_cast<FysxRope *>(FindEntityByInstanceId(kRopeId));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(rope, nullptr);

    // The placeholder hero and the main camera behaviour (which also sends
    // "render", on which the physics bodies draw) when the level brings
    // none (both go before the view stops the level).
    std::unique_ptr<hero> ownHero(Hero == nullptr ? new hero() : nullptr);
    std::unique_ptr<simplecamera> ownCamera(SimpleCameraInstanceCount == 0 ? new simplecamera() : nullptr);
    // The pane from the front, past the blast's place.
    const Vector3 paneCentre = *AsVector3(&pane->Body().GetMatrix()->pos);
    ASSERT_TRUE(view.Look(paneCentre + Vector3{0.0f, 1.0f, -14.0f}, paneCentre));
    view.Run(2);
    ASSERT_FALSE(pane->Body().Shards().broken);
    view.Shoot("debrisgame_pane_whole.png");

    // The blast comes round every 181 ticks.
    int ticks = 0;
    while (!pane->Body().Shards().broken && ticks < 400) {
        view.Run(1);
        ++ticks;
    }
    ASSERT_TRUE(pane->Body().Shards().broken) << "no blast broke the pane in " << ticks << " ticks";
    view.Run(10);
    EXPECT_GT(FallingShards(pane->Body().Shards()), 0);
    view.Shoot("debrisgame_pane_broken.png");

    // The rope from the front, hanging straight after its swing.
    const Vector3 &anchor = rope->Body().Anchor();
    const Vector3 middle = anchor + Vector3{0.0f, -4.0f, 0.0f};
    ASSERT_TRUE(view.Look(middle + Vector3{0.0f, 0.0f, -16.0f}, middle));
    view.Run(120);
    EXPECT_NEAR(rope->GetPointAt(0.5f).x, anchor.x, 0.5f);
    EXPECT_NEAR(rope->GetPointAt(0.5f).z, anchor.z, 0.5f);
    EXPECT_LT(rope->GetPointAt(1.0f).y, anchor.y - 8.0f);
    view.Shoot("debrisgame_rope.png");
}

} // namespace
