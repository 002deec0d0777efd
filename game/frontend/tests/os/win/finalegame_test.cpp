// The end of the demo in the running program on Wine: the hero walks into
// the box at the far end of the course, the credits come up over play and
// scroll (their glyphs drawn in the frame), and once they have scrolled
// past the level manager moves on to the demo end, which shows its picture
// and asks the program to close. The screen with the credits is kept as
// finale_credits.png beside the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "appshell.h"
#include "demoendwatch.h"
#include "demoview.h"
#include "entity.h"
#include "hero.h"
#include "hud.h"
#include "hudmessages.h"
#include "levelmanager.h"
#include "os/win/xdotool.h"
#include "samplefinale.h"
#include "samplehud.h"

namespace {

TEST(FinaleGameTest, TheFarEndOfTheCourseShowsTheCreditsThenTheDemoEndClosesTheProgram) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(640, 480, "finale_data", fwtest::WithoutEnemies()));
    HWND window = static_cast<HWND>(MainWindow);
    SetForegroundWindow(window);
    SetFocus(window);
    HudCredits *credits = dynamic_cast<HudCredits *>(FindEntityByInstanceId(sample::kGameHudCreditsId));
    ASSERT_NE(credits, nullptr);
    EXPECT_FALSE(credits->IsVisible());
    ASSERT_NE(TheHero, nullptr);

    // Forward into the finale's box.
    float centre[3], half[3];
    sample::FinaleBox(centre, half);
    TheHero->SetPosition({centre[0], centre[1] - 10.0f, centre[2] - half[2] - 15.0f});
    view.IdleUntil([] { return false; }, 5);
    ASSERT_TRUE(rztest::Xdotool("keydown w"));
    const int walked = view.IdleUntil([&] { return credits->IsVisible(); }, 600);
    rztest::Xdotool("keyup w");
    ASSERT_GE(walked, 0) << "the hero did not reach the far end (at z " << TheHero->Position().z << ")";

    // The text enters from below after 240 ticks and is drawn in white.
    ASSERT_GE(view.IdleUntil([&] { return credits->IsStarted() && credits->ScrollPosition() > 400.0f; }, 900), 0)
        << "the credits did not scroll up";
    HudForgetLastFrame();
    const fwtest::Shot shot = view.Shoot("finale_credits.png");
    ASSERT_FALSE(shot.Empty());
    EXPECT_GT(shot.Count(0, 0, shot.width, shot.height, [](std::uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFFFFu; }),
              200)
        << "no credits text in the frame";

    // Past the end of the text the credits ask for the next level: the demo
    // end, whose picture is up until it asks the program to close (its
    // frames run inside the level manager's pass).
    fwtest::demoEndSeen = false;
    AppCloseRequested = 0;
    ASSERT_GE(view.IdleUntil([] { return AppCloseRequested == 1; }, 3000), 0) << "the demo did not end";
    EXPECT_TRUE(fwtest::demoEndSeen) << "the demo end's picture was not up";
    AppCloseRequested = 0;
    view.Stop();
}

} // namespace
