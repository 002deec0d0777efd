// The hero in the running demo level: created from the level's packet, at
// its start in the relaxed idle, and drawn there once shown: a view of its
// start shows it, the same view without its model does not. The read-back images are
// kept as hero_start.png and hero_start_hidden.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "demoview.h"
#include "hero.h"
#include "heroanimdef.h"
#include "systemcommands.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

TEST(HeroGameTest, TheHeroStandsAtItsStartInTheRelaxedIdle) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kWidth, kHeight, "hero_data"));
    view.Run(1);
    ASSERT_NE(TheHero, nullptr);
    ASSERT_NE(TheHero->Model(), nullptr);
    // Still in its start, or already idle once the pad answered.
    EXPECT_TRUE(TheHero->state == HERO_STATE_START || TheHero->state == HERO_STATE_IDLE) << TheHero->state;
    EXPECT_EQ(HeroCurrentAnim(TheHero->Animation()), HERO_ANIM_RELAX_IDLE);
    const Vector3 start = TheHero->Position();
    EXPECT_FLOAT_EQ(start.z, 32.0f);

    // The level hides the model; shown, from 18 units in front of it (it
    // faces +z), looking at its waist.
    SetClumpVisible(TheHero->Model(), true);
    ASSERT_TRUE(view.Look(start + Vector3{0.0f, 10.0f, 18.0f}, start + Vector3{0.0f, 8.0f, 0.0f}));
    view.Run(2);
    const fwtest::Shot shown = view.Shoot("hero_start.png");
    SetClumpVisible(TheHero->Model(), false);
    view.Run(1);
    const fwtest::Shot hidden = view.Shoot("hero_start_hidden.png");
    view.Stop();
    ASSERT_EQ(shown.width, kWidth);
    ASSERT_EQ(hidden.width, kWidth);
    // The middle of the screen changes where the figure stands.
    int changed = 0;
    for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y) {
        for (int x = kWidth / 3; x < kWidth * 2 / 3; ++x) {
            changed += shown.At(x, y) != hidden.At(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(changed, kWidth * kHeight / 40) << "the hero's figure";
}

} // namespace
