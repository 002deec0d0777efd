// A game left for the title and a second game after it, in the running
// program on Wine, played by the sample's pad script
// sample/pads/quit-to-title.txt from the program's first level: the title
// menu's NEW GAME and NORMAL, the game level's opening, the pause menu's
// QUIT TO TITLE and YES, the title again, and NEW GAME once more, whose game
// level loads once and plays. Both titles show their scene: the picture is
// not one flat colour and the corner view holds its world; no resource of
// the shell fails to load the second time; once the engine has stopped no
// MemAlloc block is left. The pictures are kept as quittitle_<point>.png
// beside the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "demoview.h"
#include "entity.h"
#include "fwlog.h"
#include "fwmath.h"
#include "hero.h"
#include "heroservices.h"
#include "hud.h"
#include "levelmanager.h"
#include "memcard.h"
#include "padrun.h"
#include "samplelevelflow.h"
#include "transitionmgr.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;
const std::int32_t kFlowIds = 5400;

struct ProgramRecord {
    long long scriptTick = -1;
    std::int32_t level = LEVEL_NONE;  // LEVEL_NONE while none is loaded
    std::int32_t mode = GAME_MODE_RUNNING;
    bool hasHero = false;
    Vector3 hero = {};
};

ProgramRecord RecordProgram() {
    const std::int32_t level = fwtest::LoadedLevel();
    const bool hasHero = level == LEVEL_GAME && TheHero != nullptr;
    return {fwtest::ScriptTick(), level, GameMode, hasHero, hasHero ? TheHero->Position() : Vector3{}};
}

// The log's lines that say a resource did not load.
void CollectFailedLoads(LogLevel, const char *line, void *data) {
    const std::string text(line);
    if (text.find("did not load") != std::string::npos) {
        static_cast<std::vector<std::string> *>(data)->push_back(text);
    }
}

// How the pixels of a rectangle of the shot spread over colours: the
// colours seen and the share of the commonest.
struct Spread {
    std::size_t colours = 0;
    float commonest = 1.0f;
};

Spread SpreadOf(const fwtest::Shot &shot, int x0, int y0, int x1, int y1) {
    std::map<std::uint32_t, int> counts;
    int most = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const int n = ++counts[shot.At(x, y) & 0xFFFFFFu];
            most = n > most ? n : most;
        }
    }
    Spread spread;
    spread.colours = counts.size();
    const int area = (x1 - x0) * (y1 - y0);
    spread.commonest = area > 0 ? static_cast<float>(most) / static_cast<float>(area) : 1.0f;
    return spread;
}

TEST(QuitTitleGameTest, TheGameLeftForTheTitleShowsTheTitlesSceneAndASecondGamePlays) {
    const std::string script = fwtest::ReadPadScript(QG_QUIT_TITLE_PAD_SCRIPT);
    ASSERT_FALSE(script.empty()) << QG_QUIT_TITLE_PAD_SCRIPT;
    ASSERT_GE(fwtest::PadStepTick(script, "from-the-start"), 0) << "the script does not play the title menu";
    const char *const points[] = {"title", "opening", "first-game", "pause-menu", "quit-asked",
                                  "leaving", "title-again", "reopening", "second-game", "end"};
    enum Point { TITLE, OPENING, FIRST_GAME, PAUSE_MENU, QUIT_ASKED, LEAVING, TITLE_AGAIN, REOPENING, SECOND_GAME,
                 END, POINTS };
    static_assert(sizeof points / sizeof points[0] == POINTS, "a name per point");
    std::vector<long long> at;
    for (const char *point : points) {
        at.push_back(fwtest::PadStepTick(script, point));
        ASSERT_GT(at.back(), 0) << point;
    }
    ASSERT_TRUE(fwtest::UseScriptedPad("quittitle_run", script.c_str()));

    std::vector<std::string> failedLoads;
    const LogCaptureFunc previousCapture = LogSetCapture(CollectFailedLoads, &failedLoads);
    std::vector<ProgramRecord> trace;
    std::vector<fwtest::Shot> shots(POINTS);
    std::vector<ProgramRecord> atPoint(POINTS);
    bool started = false;
    const long liveBeforeStart = MemLiveBlocks;
    {
        fwtest::DemoView demo;
        // The program's own start: the boot levels, then the title menu on
        // the shell; the game level opens as it does for a player.
        TransitionSkipLevelStart = false;
        MemCardAskOnPause = 1;
        started = demo.Start(kWidth, kHeight, "quittitle_data", fwtest::WithoutEnemies(), LEVEL_LOGO);
        TransitionSkipLevelStart = false;
        if (started) {
            std::size_t next = 0;
            for (int step = 0; step < 3 * at[END] && next < POINTS; ++step) {
                trace.push_back(RecordProgram());
                const ProgramRecord &now = trace.back();
                const bool shoot = now.scriptTick + 2 >= at[next];
                if (shoot) {
                    fwtest::WatchStep(points[next]);
                }
                // Play is drawn only at the named points; the menus (which
                // read the pad as they are drawn) and the level's opening
                // end only in drawn frames.
                const CTransitionMgr *flow = now.hasHero ? dynamic_cast<CTransitionMgr *>(FindEntityByInstanceId(
                                                               kFlowIds + sample::SAMPLE_FLOW_TRANSITION))
                                                         : nullptr;
                demo.DrawTicks(shoot || now.mode == GAME_MODE_PAUSED || now.level != LEVEL_GAME ||
                               (flow && flow->Phase() != TRANSITION_IDLE));
                demo.IdleStep();
                if (shoot) {
                    HudForgetLastFrame();
                    shots[next] = demo.Shoot(("quittitle_" + std::string(points[next]) + ".png").c_str());
                    atPoint[next] = RecordProgram();
                    ++next;
                    fwtest::WatchStep("between the named points", true);
                }
            }
        }
    }
    fwtest::EndScriptedPad();
    LogSetCapture(previousCapture, nullptr);
    ASSERT_TRUE(started);
    // The engine stop after the levels left nothing of MemAlloc's live.
    EXPECT_EQ(MemLiveBlocks, liveBeforeStart);
    ASSERT_FALSE(trace.empty());
    for (std::size_t k = 0; k < POINTS; ++k) {
        const ProgramRecord &r = atPoint[k];
        std::printf("%-12s script tick %5lld level %d mode %d hero at %7.1f %6.1f %7.1f\n", points[k], r.scriptTick,
                    r.level, r.mode, r.hero.x, r.hero.y, r.hero.z);
    }
    // The game level loaded, counted where it comes up after another level
    // or none, between two named points.
    auto gameLoads = [&](Point from, Point to) {
        int loads = 0;
        std::int32_t before = LEVEL_NONE;
        for (const ProgramRecord &r : trace) {
            if (r.scriptTick >= at[from] && r.scriptTick < at[to] && r.level == LEVEL_GAME && before != LEVEL_GAME) {
                ++loads;
            }
            before = r.level;
        }
        return loads;
    };

    // The first game was up and the pause menu's question left it for the
    // title menu.
    EXPECT_EQ(atPoint[TITLE].level, LEVEL_SHELL);
    EXPECT_TRUE(atPoint[FIRST_GAME].hasHero && atPoint[FIRST_GAME].mode == GAME_MODE_RUNNING);
    EXPECT_TRUE(atPoint[PAUSE_MENU].hasHero && atPoint[PAUSE_MENU].mode == GAME_MODE_PAUSED);
    EXPECT_TRUE(atPoint[TITLE_AGAIN].level == LEVEL_SHELL && atPoint[TITLE_AGAIN].mode == GAME_MODE_PAUSED)
        << "QUIT TO TITLE did not bring the title menu up";
    // Both titles draw their scene: the picture is not one flat colour, and
    // the corner view (the sub-raster camera's 0.65..0.95 × 0.05..0.35 of
    // the screen) shows its world, not its clear colour alone.
    for (Point k : {TITLE, TITLE_AGAIN}) {
        const fwtest::Shot &shot = shots[k];
        ASSERT_EQ(shot.width, kWidth) << points[k];
        ASSERT_EQ(shot.height, kHeight) << points[k];
        const Spread whole = SpreadOf(shot, 0, 0, kWidth, kHeight);
        EXPECT_LT(whole.commonest, 0.7f) << "the picture at " << points[k] << " is all but one colour";
        const Spread corner = SpreadOf(shot, kWidth * 65 / 100 + 2, kHeight * 5 / 100 + 2, kWidth * 95 / 100 - 2,
                                       kHeight * 35 / 100 - 2);
        EXPECT_GT(corner.colours, 16u) << "the corner view at " << points[k] << " is empty";
        EXPECT_LT(corner.commonest, 0.8f) << "the corner view at " << points[k] << " is empty";
    }
    EXPECT_TRUE(failedLoads.empty()) << "a resource did not load: " << failedLoads.front();
    // The second new game: the game level loads once and the hero walks.
    EXPECT_EQ(gameLoads(TITLE_AGAIN, END), 1) << "the second game's level did not load just once";
    EXPECT_EQ(atPoint[SECOND_GAME].level, LEVEL_GAME);
    ASSERT_TRUE(atPoint[SECOND_GAME].hasHero && atPoint[END].hasHero) << "the second game is not up";
    const Vector3 walked = atPoint[END].hero - atPoint[SECOND_GAME].hero;
    EXPECT_GT(walked.x * walked.x + walked.z * walked.z, 20.0f * 20.0f) << "the hero did not walk in the second game";
}

} // namespace
