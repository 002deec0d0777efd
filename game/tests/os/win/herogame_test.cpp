// The hero in the running demo level: created from the level's packet, at
// its start in the relaxed idle, and drawn there: a view of its start shows
// its skinned body where its bones put it (chest, hips and both shins), the
// same view without its model does not. The read-back images are kept as
// hero_start.png and hero_start_hidden.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "demoview.h"
#include "gameutilities.h"
#include "hero.h"
#include "heroanimdef.h"
#include "samplelocomotion.h"
#include "systemcommands.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

TEST(HeroGameTest, TheHeroStandsAtItsStartInTheRelaxedIdle) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kWidth, kHeight, "hero_data", fwtest::WithoutEnemies()));
    view.Run(1);
    ASSERT_NE(TheHero, nullptr);
    ASSERT_NE(TheHero->Model(), nullptr);
    // Still in its start, or already idle once the pad answered.
    EXPECT_TRUE(TheHero->state == HERO_STATE_START || TheHero->state == HERO_STATE_IDLE) << TheHero->state;
    EXPECT_EQ(HeroCurrentAnim(TheHero->Animation()), HERO_ANIM_RELAX_IDLE);
    const Vector3 start = TheHero->Position();
    EXPECT_FLOAT_EQ(start.z, sample::kHeroStart[2]);

    // The level shows the model. From 18 units in front of it (it faces
    // +z), looking at its waist.
    ASSERT_TRUE(view.Look(start + Vector3{0.0f, 10.0f, 18.0f}, start + Vector3{0.0f, 8.0f, 0.0f}));
    view.Run(2);
    const fwtest::Shot shown = view.Shoot("hero_start.png");
    // Front faces of the skinned boxes at rest, from the generated skeleton
    // (feet at the start, figure's left at +x): the chest between spine and
    // neck, the hips, the left and the right shin. A skin whose bones drew
    // it elsewhere leaves these points empty.
    const Vector3 onBody[] = {{0.0f, 11.5f, 1.1f}, {0.0f, 8.5f, 1.0f}, {1.0f, 2.0f, 0.6f}, {-1.0f, 2.0f, 0.6f}};
    int bodyX[4] = {}, bodyY[4] = {};
    for (int i = 0; i < 4; ++i) {
        const Vector3 p = start + onBody[i];
        const RzV3d at = {p.x, p.y, p.z};
        RzV3d raster = {0.0f, 0.0f, 0.0f};
        ASSERT_TRUE(ProjectToRaster(&raster, &at)) << i;
        bodyX[i] = static_cast<int>(raster.x);
        bodyY[i] = static_cast<int>(raster.y);
        ASSERT_TRUE(bodyX[i] >= 0 && bodyX[i] < kWidth && bodyY[i] >= 0 && bodyY[i] < kHeight) << i;
    }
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
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(shown.At(bodyX[i], bodyY[i]), hidden.At(bodyX[i], bodyY[i]))
            << "body point " << i << " at " << bodyX[i] << ", " << bodyY[i];
    }
}

} // namespace
