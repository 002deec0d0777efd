// The demo's game level played through by the sample's playthrough pad
// script (sample/pads/playthrough.txt), as scripts/play.sh --pad plays it
// after the title menu: the hero takes cover against the low platform and
// fires from it, picks up the ammunition ahead of the start, fires on the
// way past the enemies' rows, walks up the road and the ramp into the demo
// scene, over the health kit there, and the end marker ends the level with
// its end objective done, after which the title menu comes up on the shell. The hero is spared harm (as in every running-game
// check), the opening is skipped. At the script's named points the screen is
// kept (playthrough_<point>.png) and the HUD's health bar is read back: full.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cweapon.h"
#include "demoview.h"
#include "entity.h"
#include "frameloop.h"
#include "hero.h"
#include "hud.h"
#include "levelmanager.h"
#include "objectives.h"
#include "padrun.h"
#include "pickupstatic.h"
#include "samplelevelflow.h"
#include "samplehud.h"
#include "samplelocomotion.h"
#include "transitionmgr.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
// The sample level's entities the check looks at.
const std::int32_t kAmmoPickupId = 3950 + 3;
const std::int32_t kFlowIds = 5400;

struct TickRecord {
    std::int32_t state;
    Vector3 position;
    std::int32_t rounds;  // in the weapon in hand, −1 with none
    bool ammoTaken;
    std::int32_t phase;   // the level's sequencer
};

TickRecord Record(const hero &h) {
    const PickupStatic *ammo = static_cast<PickupStatic *>(FindEntityByInstanceId(kAmmoPickupId));
    const CTransitionMgr *flow =
        dynamic_cast<CTransitionMgr *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_TRANSITION));
    return {h.state, h.Position(), h.weapon ? h.weapon->GetRounds() : -1, !ammo || ammo->Hidden(),
            flow ? flow->Phase() : -1};
}

// The pixels of the health bar's colour in its rectangle, and the
// rectangle's size (the HUD's 640 × 480 units scaled to the shot).
struct BarRead {
    int lit = 0;
    int area = 0;
};
BarRead ReadHealthBar(const fwtest::Shot &shot) {
    const int x0 = static_cast<int>(sample::kGameHudBarX) * shot.width / 640;
    const int y0 = static_cast<int>(sample::kGameHudBarY) * shot.height / 480;
    const int x1 = static_cast<int>(sample::kGameHudBarX + sample::kGameHudBarWidth) * shot.width / 640;
    const int y1 = static_cast<int>(sample::kGameHudBarY + sample::kGameHudBarHeight) * shot.height / 480;
    BarRead bar;
    bar.area = (x1 - x0) * (y1 - y0);
    bar.lit = shot.Empty() ? 0 : shot.Count(x0, y0, x1, y1, [](std::uint32_t p) { return p == sample::kGameHudBarColour; });
    return bar;
}

bool InCover(std::int32_t state) {
    return state == HERO_STATE_START_STAND_COVER || state == HERO_STATE_WALL_COVER ||
           state == HERO_STATE_START_CROUCH_COVER || state == HERO_STATE_CROUCH_COVER;
}

TEST(PlaythroughTest, TheHeroWalksTheCourseFightsTakesCoverPicksUpAndEndsTheLevel) {
    const std::string script = fwtest::ReadPadScript(QG_PLAYTHROUGH_PAD_SCRIPT);
    ASSERT_FALSE(script.empty()) << QG_PLAYTHROUGH_PAD_SCRIPT;
    const char *const points[] = {"to-cover", "take-cover", "pickup", "fight", "past-the-wave", "to-the-road", "road",
                                  "ramp",     "end"};
    std::vector<int> at;
    for (const char *point : points) {
        at.push_back(fwtest::PadStepTick(script, point));
        ASSERT_GT(at.back(), 0) << point;
    }
    const int total = at.back();
    ASSERT_TRUE(fwtest::UseScriptedPad("playthrough_run", script.c_str()));

    std::vector<TickRecord> trace;
    std::vector<BarRead> bars;
    bool started = false;
    bool objectiveDone = false;
    bool titleMenu = false;
    {
        fwtest::DemoView demo;
        started = demo.Start(kWidth, kHeight, "playthrough_data");
        CObjectiveManager *objectives =
            dynamic_cast<CObjectiveManager *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_OBJECTIVES));
        if (started && TheHero && objectives) {
            // The walk is not drawn; the frames at the named points are.
            EnableRender(false);
            for (int i = 0; i < total && TheHero; ++i) {
                demo.Run(1);
                trace.push_back(Record(*TheHero));
                objectiveDone = objectiveDone || objectives->Find("e")->State() == 2;
                for (std::size_t k = 0; k + 1 < at.size(); ++k) {
                    if (i == at[k + 1] - 1) {
                        EnableRender(true);
                        demo.Run(1);
                        trace.push_back(Record(*TheHero));
                        ++i;
                        // The shot draws the frame again: the HUD, drawn
                        // once a frame, is let draw once more.
                        HudForgetLastFrame();
                        bars.push_back(ReadHealthBar(demo.Shoot(("playthrough_" + std::string(points[k]) + ".png").c_str())));
                        EnableRender(false);
                    }
                }
                if (trace.back().phase == TRANSITION_LEVEL_END) {
                    break;
                }
            }
            EnableRender(true);
            // The level's end leads back to the shell, whose menu manager
            // pauses at once and brings the title menu up.
            if (!trace.empty() && trace.back().phase == TRANSITION_LEVEL_END) {
                CLevelManager *levels = GetLevelManager();
                titleMenu = levels &&
                            demo.IdleUntil([&] { return levels->CurrentLevel() == LEVEL_SHELL && levels->IsLoaded(); },
                                           900) >= 0 &&
                            demo.IdleUntil([] { return GameMode == GAME_MODE_PAUSED; }, 120) >= 0;
                if (titleMenu) {
                    demo.IdleUntil([] { return false; }, 30);
                    HudForgetLastFrame();
                    demo.Shoot("playthrough_title.png");
                }
            }
        }
    }
    fwtest::EndScriptedPad();
    ASSERT_TRUE(started);
    ASSERT_FALSE(trace.empty());
    // For a person reading a failure: where the hero was, every second.
    std::string changes;
    for (std::size_t i = 0; i < trace.size(); i += 60) {
        char line[160];
        std::snprintf(line, sizeof line, "tick %zu state %d at %.1f %.1f %.1f rounds %d\n", i, trace[i].state,
                      trace[i].position.x, trace[i].position.y, trace[i].position.z, trace[i].rounds);
        changes += line;
    }
    SCOPED_TRACE(changes);

    auto any = [&](int from, int to, auto test) {
        for (int i = from; i < to && i < static_cast<int>(trace.size()); ++i) {
            if (test(trace[static_cast<std::size_t>(i)])) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(any(at[1], at[2], [](const TickRecord &r) { return InCover(r.state); }))
        << "no cover against the low platform";
    EXPECT_TRUE(any(at[2], at[4], [](const TickRecord &r) { return r.ammoTaken; })) << "the ammunition was not taken";
    EXPECT_TRUE(any(at[3], at[5], [&](const TickRecord &r) { return r.rounds >= 0 && r.rounds < trace[at[3]].rounds; }))
        << "no shot on the way past the rows";
    EXPECT_EQ(trace.back().phase, TRANSITION_LEVEL_END) << "the level did not end";
    EXPECT_TRUE(objectiveDone) << "the end objective was not done";
    EXPECT_TRUE(titleMenu) << "the level's end did not bring the title menu up";
    EXPECT_GT(trace.back().position.z, sample::kSceneFloorZ) << "the hero is not in the demo scene";
    EXPECT_NEAR(trace.back().position.y, sample::kSceneFloorY, 1.0f) << "the hero is not on the scene's floor";
    // The health bar, full all the way up the road (the hero is spared
    // harm); the level may end before the last point's picture.
    ASSERT_GE(bars.size(), at.size() - 2) << "a named point's picture was not taken";
    for (std::size_t k = 0; k < at.size() - 2; ++k) {
        EXPECT_GT(bars[k].area, 0);
        EXPECT_EQ(bars[k].lit, bars[k].area) << "the health bar at " << points[k];
    }
}

// The hero's way under a pad script, with the game's clock stepping `stepMs`
// a tick: where the hero stands every 34 ms of game time, for the script's
// `scriptTicks` ticks of 17 ms.
std::vector<Vector3> RouteAt(std::uint32_t stepMs, const char *script, int scriptTicks) {
    std::vector<Vector3> route;
    if (!fwtest::UseScriptedPad("playthrough_route", script)) {
        return route;
    }
    {
        fwtest::DemoView demo;
        if (demo.Start(kWidth, kHeight, "playthrough_route_data", fwtest::WithoutEnemies()) && TheHero) {
            demo.DrawTicks(false);
            demo.SetClockStep(stepMs);
            const int every = static_cast<int>(34 / stepMs);
            const int ticks = scriptTicks * 17 / static_cast<int>(stepMs);
            for (int i = 0; i <= ticks && TheHero; ++i) {
                if (i % every == 0) {
                    route.push_back(TheHero->Position());
                }
                demo.Run(1);
            }
        }
    }
    fwtest::EndScriptedPad();
    return route;
}

// A script walks the same way whether the game ticks at its full rate or at
// half of it (as a watched run, drawn, may): the script follows the game's
// time, not its frames.
TEST(PlaythroughTest, ThePadScriptWalksTheSameRouteAtTwoFrameRates) {
    // Steps of even tick counts, so that both rates meet every step's start.
    const char *const script = "20\n60 y=-1000\n30 x=1000\n20 rz=800\n60 y=-1000\n20\n";
    const int scriptTicks = 210;
    const std::vector<Vector3> quick = RouteAt(17, script, scriptTicks);
    const std::vector<Vector3> slow = RouteAt(34, script, scriptTicks);
    ASSERT_FALSE(quick.empty());
    ASSERT_EQ(quick.size(), slow.size());
    float walked = 0.0f, worst = 0.0f;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < quick.size(); ++i) {
        const Vector3 d = quick[i] - slow[i];
        const float apart = std::sqrt(d.x * d.x + d.z * d.z);
        if (apart > worst) {
            worst = apart;
            worstAt = i;
        }
        if (i > 0) {
            const Vector3 step = quick[i] - quick[i - 1];
            walked += std::sqrt(step.x * step.x + step.z * step.z);
        }
    }
    EXPECT_GT(walked, 100.0f) << "the hero hardly moved";
    EXPECT_LT(worst, 0.03f * walked) << "the two ways part by " << worst << " at " << worstAt * 34 << " ms (quick at "
                                     << quick[worstAt].x << ", " << quick[worstAt].z << "; slow at " << slow[worstAt].x
                                     << ", " << slow[worstAt].z << "), of " << walked << " walked";
}

} // namespace
