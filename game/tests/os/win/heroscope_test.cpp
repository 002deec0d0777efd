// The hero's sniper scope in the running demo level: entering it lends the
// world renderer the scope's near plane, and leaving gives the renderer its
// own plane back, read back from the camera the frames render through,
// while the hero keeps the scope's plane for the next time.
#include <gtest/gtest.h>

#include <windows.h>

#include "bacamera.h"
#include "demoview.h"
#include "frameloop.h"
#include "hero.h"
#include "heroanimdef.h"
#include "heroscope.h"

namespace {

TEST(HeroScopeGameTest, LeavingTheScopeGivesTheRendererItsNearPlaneBack) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(320, 240, "hero_scope_data", fwtest::WithoutEnemies()));
    view.Run(2);
    ASSERT_NE(TheHero, nullptr);
    ASSERT_NE(MainCamera, nullptr);
    const float before = MainCamera->nearPlane;
    const float scopePlane = TheHero->nearPlaneSwap;
    // The standing stance allows the scope.
    HeroPlayAnim(TheHero->Animation(), 0);
    TheHero->Animation()->Advance(1.0f, nullptr, nullptr);
    HeroToggleScope(*TheHero, kHeroActionScope);
    EXPECT_EQ(TheHero->scopeOn, 1);
    view.Run(2);
    HeroLeaveSniperScope(*TheHero);
    EXPECT_EQ(TheHero->scopeOn, 0);
    view.Run(2);
    const float after = MainCamera->nearPlane;
    const float kept = TheHero->nearPlaneSwap;
    view.Stop();
    EXPECT_FLOAT_EQ(after, before) << "the renderer's own plane";
    EXPECT_FLOAT_EQ(kept, scopePlane) << "the scope's plane for the next time";
}

} // namespace
