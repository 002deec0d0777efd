// The end of the level and of the demo in the running program on Wine,
// under the pad script sample/pads/finale.txt: the hero walks into the end
// marker on the demo scene's floor, the level ends (its objective done), the
// credits come up over the level's closing and scroll (their glyphs drawn in
// the frame), and once they have scrolled past the level manager moves on
// to the demo end, which shows its picture and asks the program to close;
// the title menu never comes between. The screen with the credits is kept
// as finale_credits.png beside the test.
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
#include "objectives.h"
#include "padrun.h"
#include "samplehud.h"
#include "samplelevelflow.h"
#include "samplelocomotion.h"
#include "transitionmgr.h"

namespace {

const std::int32_t kFlowIds = 5400;

TEST(FinaleGameTest, TheEndMarkerBringsTheCreditsThenTheDemoEndClosesTheProgram) {
    const std::string script = fwtest::ReadPadScript(QG_FINALE_PAD_SCRIPT);
    ASSERT_FALSE(script.empty()) << QG_FINALE_PAD_SCRIPT;
    const int toMarker = fwtest::PadStepTick(script, "to-the-marker");
    ASSERT_GT(toMarker, 0);
    ASSERT_TRUE(fwtest::UseScriptedPad("finale_run", script.c_str()));
    {
        fwtest::DemoView view;
        ASSERT_TRUE(view.Start(640, 480, "finale_data", fwtest::WithoutEnemies()));
        HudCredits *credits = dynamic_cast<HudCredits *>(FindEntityByInstanceId(sample::kGameHudCreditsId));
        ASSERT_NE(credits, nullptr);
        EXPECT_FALSE(credits->IsVisible());
        CTransitionMgr *sequencer =
            dynamic_cast<CTransitionMgr *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_TRANSITION));
        CObjectiveManager *objectives =
            dynamic_cast<CObjectiveManager *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_OBJECTIVES));
        ASSERT_NE(sequencer, nullptr);
        ASSERT_NE(objectives, nullptr);
        ASSERT_NE(TheHero, nullptr);

        // On the scene's floor short of the marker, as the script's walk
        // begins.
        TheHero->SetPosition({sample::kEndTriggerCentre[0], sample::kSceneFloorY,
                              sample::kEndTriggerCentre[2] - sample::kEndTriggerHalf[2] - 20.0f});
        ASSERT_GE(view.IdleUntil([&] { return fwtest::ScriptTick() >= toMarker; }, 600), 0)
            << "the script did not reach its walk";
        const int walked = view.IdleUntil([&] { return sequencer->Phase() == TRANSITION_LEVEL_END; }, 300);
        ASSERT_GE(walked, 0) << "the hero did not reach the end marker (at z " << TheHero->Position().z << ")";
        EXPECT_EQ(objectives->Find("e")->State(), 2) << "the end objective is not done";

        // The credits follow the end; the text enters from below after 240
        // ticks and is drawn in white. Meanwhile no other level comes.
        CLevelManager *levels = GetLevelManager();
        ASSERT_NE(levels, nullptr);
        bool left = false;
        const auto stillHere = [&] {
            left = left || levels->CurrentLevel() != LEVEL_GAME;
            return !left;
        };
        ASSERT_GE(view.IdleUntil([&] { return !stillHere() || credits->IsVisible(); }, 300), 0);
        ASSERT_TRUE(credits->IsVisible()) << "the credits did not come after the end";
        ASSERT_GE(view.IdleUntil([&] { return !stillHere() || (credits->IsStarted() && credits->ScrollPosition() > 400.0f); },
                                 900),
                  0)
            << "the credits did not scroll up";
        ASSERT_FALSE(left) << "another level came while the credits ran";
        EXPECT_EQ(sequencer->Phase(), TRANSITION_LEVEL_END) << "the level's closing did not wait for the credits";
        HudForgetLastFrame();
        const fwtest::Shot shot = view.Shoot("finale_credits.png");
        ASSERT_FALSE(shot.Empty());
        EXPECT_GT(shot.Count(0, 0, shot.width, shot.height,
                             [](std::uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFFFFu; }),
                  200)
            << "no credits text in the frame";

        // Past the end of the text the credits ask for the next level: the
        // demo end, whose picture is up until it asks the program to close
        // (its frames run inside the level manager's pass). The title menu's
        // level never loads on the way.
        fwtest::demoEndSeen = false;
        AppCloseRequested = 0;
        bool shell = false;
        ASSERT_GE(view.IdleUntil(
                      [&] {
                          shell = shell || (levels->IsLoaded() && levels->CurrentLevel() == LEVEL_SHELL);
                          return AppCloseRequested == 1;
                      },
                      3000),
                  0)
            << "the demo did not end";
        EXPECT_TRUE(fwtest::demoEndSeen) << "the demo end's picture was not up";
        EXPECT_FALSE(shell) << "the title menu came between the credits and the demo end";
        AppCloseRequested = 0;
        view.Stop();
    }
    fwtest::EndScriptedPad();
}

} // namespace
