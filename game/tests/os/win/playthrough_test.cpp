// The demo played through by the sample's playthrough pad script
// (sample/pads/playthrough.txt), the script scripts/play.sh --pad plays on a
// display: from the program's first level the title menu's NEW GAME and
// NORMAL, the game level's opening, the course (cover at the low platform,
// the ammunition picked up, shots past the enemies' rows, the pause menu
// opened with Escape and left, the save point's save), up the road into the
// end marker, the credits over the level's closing, the demo end's picture
// and the program's request to close, with no title menu between the end
// and the demo end. The hero takes harm as a player's does. At the script's
// named points the screen is kept (playthrough_<point>.png); the health bar
// is read back against the hero's health, the ammunition counter's digits
// against the hero's reserve, the folded weapon panel for the weapon and
// grenade in hand, and the menus' items are listed in playthrough_expect.txt
// for the OCR reader (playthrough_ocr). The same script at two frame rates
// walks the same route.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "alphapicture.h"
#include "appshell.h"
#include "cweapon.h"
#include "demoendwatch.h"
#include "demoview.h"
#include "entity.h"
#include "frameloop.h"
#include "hero.h"
#include "heroservices.h"
#include "hud.h"
#include "hudmenu.h"
#include "hudmessages.h"
#include "levelmanager.h"
#include "memcard.h"
#include "objectives.h"
#include "padrun.h"
#include "panelread.h"
#include "pickupstatic.h"
#include "samplelevelflow.h"
#include "samplehud.h"
#include "samplehudart.h"
#include "samplelocomotion.h"
#include "samplemenus.h"
#include "transitionmgr.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;
// The sample level's entities the check looks at.
const std::int32_t kAmmoPickupId = 3950 + 3;
const std::int32_t kFlowIds = 5400;

struct TickRecord {
    std::int32_t state;
    Vector3 position;
    std::int32_t rounds;  // in the weapon in hand, −1 with none
    std::int32_t reserve; // of the weapon in hand outside its clip, −1 with none
    bool ammoTaken;
    std::int32_t phase;   // the level's sequencer
    float healthShare;    // health over its most
};

TickRecord Record(const hero &h) {
    const PickupStatic *ammo = static_cast<PickupStatic *>(FindEntityByInstanceId(kAmmoPickupId));
    const CTransitionMgr *flow =
        dynamic_cast<CTransitionMgr *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_TRANSITION));
    const bool slot = h.weapons.slot >= 0 && h.weapons.slot < HERO_WEAPON_SLOTS;
    return {h.state,
            h.Position(),
            h.weapons.held ? h.weapons.held->GetRounds() : -1,
            slot ? h.weapons.slots[h.weapons.slot].reserve : -1,
            !ammo || ammo->Hidden(),
            flow ? flow->Phase() : -1,
            h.maxHealth > 0.0f ? h.health / h.maxHealth : 0.0f};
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

// The counter's digits as the shot shows them: each digit of the digit
// texture ("digits", 4 × 4 cells, '0' to '9' in the first ten) scaled to the
// counter's cell on the shot as Direct3D 9 samples it (a pixel reads the
// texture bilinearly at its top-left corner, texel centres half a texel in),
// a pixel inked where the glyph covers more than two thirds of it.
struct DigitGlyphs {
    int side = 0;                          // of a digit's cell on the shot
    std::vector<std::vector<bool>> ink;    // a side × side mask per digit
};
DigitGlyphs ReadDigitGlyphs(const fwtest::AlphaPicture &texture, int shotWidth) {
    DigitGlyphs glyphs;
    const int cell = sample::kHudDigitCellPixels;
    const int side = static_cast<int>(32.0f * sample::kGameHudAmmoScale) * shotWidth / 640;
    if (texture.width != 4 * cell || texture.height != 4 * cell || side <= 0) {
        return glyphs;
    }
    glyphs.side = side;
    for (int d = 0; d < 10; ++d) {
        const auto alpha = [&](int u, int v) {
            return static_cast<float>(texture.At(d % 4 * cell + u, d / 4 * cell + v));
        };
        std::vector<bool> mask(static_cast<std::size_t>(side * side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const float u = static_cast<float>(x * cell) / static_cast<float>(side) - 0.5f;
                const float v = static_cast<float>(y * cell) / static_cast<float>(side) - 0.5f;
                const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
                const float fu = u - static_cast<float>(u0), fv = v - static_cast<float>(v0);
                const float top = alpha(u0, v0) * (1.0f - fu) + alpha(u0 + 1, v0) * fu;
                const float bottom = alpha(u0, v0 + 1) * (1.0f - fu) + alpha(u0 + 1, v0 + 1) * fu;
                mask[static_cast<std::size_t>(y * side + x)] = top * (1.0f - fv) + bottom * fv > 170.0f;
            }
        }
        glyphs.ink.push_back(mask);
    }
    return glyphs;
}

// The number the ammunition counter shows on the shot: its cells read from
// the left (the counter prints "%d" from its left edge) until one holds no
// ink. The counter's white is told from the level behind it by its least
// channel, which the sand, the sky and the walls keep well below. Each cell
// is the digit whose mask, shifted up to a pixel either way, differs from
// its ink in the fewest pixels; a cell that no digit fits within a twelfth
// of its pixels (the right digit differs in a few, the nearest wrong one in
// some seventy) reads '?'. Empty when the shot or the glyphs are missing.
std::string ReadAmmoCounter(const fwtest::Shot &shot, const DigitGlyphs &glyphs) {
    std::string text;
    const int side = glyphs.side;
    if (shot.Empty() || side <= 0 || glyphs.ink.size() != 10) {
        return text;
    }
    const auto white = [](std::uint32_t p) {
        return (p >> 16 & 0xFF) >= 0xC8 && (p >> 8 & 0xFF) >= 0xC8 && (p & 0xFF) >= 0xC8;
    };
    const int x0 = static_cast<int>(sample::kGameHudAmmoX) * shot.width / 640;
    const int y0 = static_cast<int>(sample::kGameHudAmmoY) * shot.height / 480;
    for (int left = x0; left + side <= shot.width && y0 + side <= shot.height; left += side) {
        const auto inked = [&](int x, int y) {
            const int sx = left + x, sy = y0 + y;
            return sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height && white(shot.At(sx, sy));
        };
        int ink = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                ink += inked(x, y) ? 1 : 0;
            }
        }
        if (ink < side) {
            break;
        }
        int best = side * side, bestDigit = -1;
        for (int d = 0; d < 10; ++d) {
            const std::vector<bool> &glyph = glyphs.ink[static_cast<std::size_t>(d)];
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    int differ = 0;
                    for (int y = 0; y < side; ++y) {
                        for (int x = 0; x < side; ++x) {
                            differ += glyph[static_cast<std::size_t>(y * side + x)] != inked(x + dx, y + dy) ? 1 : 0;
                        }
                    }
                    if (differ < best) {
                        best = differ;
                        bestDigit = d;
                    }
                }
            }
        }
        text += bestDigit >= 0 && best * 12 <= side * side ? static_cast<char>('0' + bestDigit) : '?';
    }
    return text;
}

bool InCover(std::int32_t state) {
    return state == HERO_STATE_START_STAND_COVER || state == HERO_STATE_WALL_COVER ||
           state == HERO_STATE_START_CROUCH_COVER || state == HERO_STATE_CROUCH_COVER;
}

// The program's state a tick, as the check follows it.
struct ProgramRecord {
    long long scriptTick = -1;
    std::int32_t level = LEVEL_NONE;  // LEVEL_NONE while none is loaded
    std::int32_t mode = GAME_MODE_RUNNING;
    bool hasHero = false;             // the game level's hero is there
    TickRecord hero = {-1, {}, -1, -1, false, -1, 0.0f};
    bool saving = false;              // the save screen is up
    bool credits = false;             // the credits are up
};

ProgramRecord RecordProgram() {
    CLevelManager *levels = GetLevelManager();
    ProgramRecord r;
    r.scriptTick = fwtest::ScriptTick();
    r.level = levels && levels->IsLoaded() ? levels->CurrentLevel() : LEVEL_NONE;
    r.mode = GameMode;
    r.hasHero = r.level == LEVEL_GAME && TheHero != nullptr;
    if (r.hasHero) {
        r.hero = Record(*TheHero);
    }
    r.saving = MemCardIsActive();
    const HudCredits *credits = dynamic_cast<HudCredits *>(FindEntityByInstanceId(sample::kGameHudCreditsId));
    r.credits = r.level == LEVEL_GAME && credits && credits->IsVisible();
    return r;
}

HudMenu *MenuOf(std::int32_t firstId) {
    return dynamic_cast<HudMenu *>(FindEntityByInstanceId(firstId + sample::SAMPLE_MENU_WIDGET));
}

// What the OCR reader must find in the kept pictures: a line per phrase,
// the picture's name, a tab, the phrase (scripts/menuread-ocr.sh reads
// them).
struct Expect {
    std::FILE *file = std::fopen("playthrough_expect.txt", "wb");
    ~Expect() {
        if (file) {
            std::fclose(file);
        }
    }
    // The labels of the menu's page; false when the page is not `menuId`.
    bool Menu(const std::string &picture, const HudMenu *menu, std::uint32_t menuId) {
        if (!menu || menu->CurrentPage().menuId != menuId) {
            return false;
        }
        const MenuPage &page = menu->CurrentPage();
        for (int i = 0; file && i < page.count && page.items; ++i) {
            if (page.items[i].label[0]) {
                std::fprintf(file, "%s\t%s\n", picture.c_str(), page.items[i].label);
            }
        }
        return page.count > 0;
    }
};

// The menu pages the reader looks at: the picture kept at a named point,
// the menu (by its widgets' first id) and the page it must show.
struct MenuPoint {
    const char *point;
    std::int32_t menuIds;
    std::uint32_t page;
};
const std::int32_t kShellMenuIds = 70;
const std::int32_t kGameMenuIds = 4400;
const MenuPoint kMenuPoints[] = {
    {"title", kShellMenuIds, 3}, {"difficulty", kShellMenuIds, 11}, {"pause-menu", kGameMenuIds, 0}};

// The demo from the program's start to its close, as a player plays it with
// the pad script: the title menu's NEW GAME and NORMAL, the level's opening,
// the course (cover, a pickup, the fight, the pause menu opened and left,
// the save point), the end marker, the credits, the demo end's picture and
// the program's close. Drawn only where the game needs it (the menus read
// the pad as they are drawn, the opening and the credits end in drawn
// frames) and at the named points, whose pictures are kept.
TEST(PlaythroughTest, APlayerPlaysTheDemoFromTheTitleMenuToItsEnd) {
    const std::string script = fwtest::ReadPadScript(QG_PLAYTHROUGH_PAD_SCRIPT);
    ASSERT_FALSE(script.empty()) << QG_PLAYTHROUGH_PAD_SCRIPT;
    ASSERT_GE(fwtest::PadStepTick(script, "from-the-start"), 0) << "the script does not play the title menu";
    // The named points, in the script's order; a picture is kept at each.
    const char *const points[] = {"title",       "difficulty",  "opening",     "to-cover", "take-cover",
                                  "pickup",      "fight",       "past-the-wave", "pause",  "pause-menu",
                                  "save-point",  "save-screen", "to-the-road", "road",     "ramp",
                                  "end",         "credits",     "closed"};
    enum Point { TITLE, DIFFICULTY, OPENING, TO_COVER, TAKE_COVER, PICKUP, FIGHT, PAST_THE_WAVE, PAUSE, PAUSE_MENU,
                 SAVE_POINT, SAVE_SCREEN, TO_THE_ROAD, ROAD, RAMP, END, CREDITS, CLOSED, POINTS };
    static_assert(sizeof points / sizeof points[0] == POINTS, "a name per point");
    std::vector<long long> at;
    for (const char *point : points) {
        at.push_back(fwtest::PadStepTick(script, point));
        ASSERT_GT(at.back(), 0) << point;
    }
    ASSERT_TRUE(fwtest::UseScriptedPad("playthrough_run", script.c_str()));
    Expect expect;
    ASSERT_NE(expect.file, nullptr);

    std::vector<ProgramRecord> trace;
    std::vector<fwtest::Shot> shots(POINTS);
    std::vector<ProgramRecord> atPoint(POINTS);
    std::vector<bool> menuRead;
    bool started = false;
    bool objectiveDone = false;
    bool saved = false;
    std::string folder;
    DigitGlyphs glyphs;
    fwtest::demoEndSeen = false;
    AppCloseRequested = 0;
    {
        fwtest::DemoView demo;
        // The level as the playable demo has it.
        started = demo.Start(kWidth, kHeight, "playthrough_data");
        folder = demo.Folder();
        glyphs = ReadDigitGlyphs(fwtest::ReadAlpha((folder + "\\digits.png").c_str()), kWidth);
        CLevelManager *levels = GetLevelManager();
        if (started && levels) {
            // The program's own start: the boot levels, then the title menu
            // on the shell; the game level opens as it does for a player.
            TransitionSkipLevelStart = false;
            // The hero takes harm as a player's does.
            HeroInvulnerable = 0;
            MemCardAskOnPause = 1;
            levels->RequestLevel(LEVEL_LOGO);
            std::size_t next = 0;
            for (int step = 0; step < 3 * at[CLOSED] && AppCloseRequested == 0; ++step) {
                trace.push_back(RecordProgram());
                const ProgramRecord &now = trace.back();
                if (now.hasHero) {
                    if (CObjectiveManager *objectives = dynamic_cast<CObjectiveManager *>(
                            FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_OBJECTIVES))) {
                        objectiveDone = objectiveDone || objectives->Find("e")->State() == 2;
                    }
                }
                // The frame before a named point is drawn and the point's
                // picture kept: it shows what the point's step meets.
                const bool shoot = next < POINTS && now.scriptTick + 2 >= at[next];
                if (shoot) {
                    fwtest::WatchStep(points[next]);
                }
                // Play is drawn only at the named points; the menus (which
                // read the pad as they are drawn), the level's opening and
                // end, and the credits end only in drawn frames.
                demo.DrawTicks(shoot || now.mode == GAME_MODE_PAUSED || now.level != LEVEL_GAME ||
                               (now.hasHero && now.hero.phase != TRANSITION_IDLE) || now.credits);
                demo.IdleStep();
                if (shoot) {
                    HudForgetLastFrame();
                    const std::string picture = "playthrough_" + std::string(points[next]) + ".png";
                    shots[next] = demo.Shoot(picture.c_str());
                    atPoint[next] = RecordProgram();
                    for (const MenuPoint &m : kMenuPoints) {
                        if (std::string(m.point) == points[next]) {
                            menuRead.push_back(expect.Menu(picture, MenuOf(m.menuIds), m.page));
                        }
                    }
                    ++next;
                    fwtest::WatchStep("between the named points", true);
                }
                saved = saved || std::filesystem::exists(folder + "\\Saves\\qg1.sav");
            }
        }
    }
    fwtest::EndScriptedPad();
    ASSERT_TRUE(started);
    ASSERT_FALSE(trace.empty());
    // For a person reading a failure: where the program was, every second.
    std::string changes;
    for (std::size_t i = 0; i < trace.size(); i += 60) {
        const ProgramRecord &r = trace[i];
        char line[200];
        std::snprintf(line, sizeof line, "step %zu script tick %lld level %d mode %d phase %d state %d at %.1f %.1f %.1f rounds %d\n",
                      i, r.scriptTick, r.level, r.mode, r.hero.phase, r.hero.state, r.hero.position.x,
                      r.hero.position.y, r.hero.position.z, r.hero.rounds);
        changes += line;
    }
    SCOPED_TRACE(changes);
    // For a person comparing a watched run: where each named point found
    // the program.
    for (std::size_t k = 0; k < POINTS; ++k) {
        const ProgramRecord &r = atPoint[k];
        std::printf("%-14s script tick %5lld level %d mode %d hero at %7.1f %6.1f %7.1f\n", points[k], r.scriptTick,
                    r.level, r.mode, r.hero.position.x, r.hero.position.y, r.hero.position.z);
    }
    // Whether a tick between two named points (by the script's time)
    // passes the test.
    auto any = [&](Point from, Point to, auto test) {
        for (const ProgramRecord &r : trace) {
            if (r.scriptTick >= at[from] && r.scriptTick < at[to] && test(r)) {
                return true;
            }
        }
        return false;
    };
    auto playing = [](const ProgramRecord &r) { return r.hasHero && r.mode == GAME_MODE_RUNNING; };

    // The title menu, the difficulty page and the pause menu were up at
    // their points, their items listed for the reader.
    ASSERT_EQ(menuRead.size(), sizeof kMenuPoints / sizeof kMenuPoints[0]) << "a menu's point was not reached";
    for (std::size_t i = 0; i < menuRead.size(); ++i) {
        EXPECT_TRUE(menuRead[i]) << "the menu page at " << kMenuPoints[i].point;
    }
    EXPECT_EQ(atPoint[TITLE].level, LEVEL_SHELL);
    // The game level opened with its opening, which ended by itself.
    EXPECT_TRUE(any(DIFFICULTY, TO_COVER, [](const ProgramRecord &r) {
        return r.hasHero && r.hero.phase == TRANSITION_LEVEL_START;
    })) << "the opening did not play";
    EXPECT_TRUE(playing(atPoint[TO_COVER]) && atPoint[TO_COVER].hero.phase == TRANSITION_IDLE)
        << "the opening had not ended by the course's start";
    // The course: cover, the pickup, a shot.
    EXPECT_TRUE(any(TAKE_COVER, PICKUP, [](const ProgramRecord &r) { return r.hasHero && InCover(r.hero.state); }))
        << "no cover against the low platform";
    EXPECT_TRUE(any(PICKUP, PAST_THE_WAVE, [](const ProgramRecord &r) { return r.hasHero && r.hero.ammoTaken; }))
        << "the ammunition was not taken";
    const std::int32_t roundsAtFight = atPoint[FIGHT].hero.rounds;
    EXPECT_TRUE(any(FIGHT, PAUSE, [&](const ProgramRecord &r) {
        return r.hasHero && r.hero.rounds >= 0 && r.hero.rounds < roundsAtFight;
    })) << "no shot on the way past the rows";
    // The pause menu opened on the course and play went on after it.
    EXPECT_TRUE(atPoint[PAUSE_MENU].hasHero && atPoint[PAUSE_MENU].mode == GAME_MODE_PAUSED);
    EXPECT_TRUE(playing(atPoint[SAVE_POINT])) << "play did not go on after the pause menu";
    // The save point: its screen came up, the save was written and play
    // went on.
    EXPECT_TRUE(any(SAVE_POINT, TO_THE_ROAD, [](const ProgramRecord &r) { return r.saving; }))
        << "the save screen did not come up";
    EXPECT_TRUE(saved) << "no save in " << folder;
    EXPECT_TRUE(playing(atPoint[TO_THE_ROAD])) << "play did not go on after the save";
    // The end marker ended the level with its objective done, the hero at
    // the top of the ramp, on the landing at the demo scene floor's height
    // or on that floor; the credits came over the level's closing.
    const ProgramRecord *ended = nullptr;
    for (const ProgramRecord &r : trace) {
        if (!ended && r.hasHero && r.hero.phase == TRANSITION_LEVEL_END) {
            ended = &r;
        }
    }
    ASSERT_NE(ended, nullptr) << "the level did not end";
    EXPECT_LT(ended->scriptTick, at[CREDITS]);
    EXPECT_TRUE(objectiveDone) << "the end objective was not done";
    EXPECT_GT(ended->hero.position.z, sample::kLandingZ[0]) << "the hero is not at the top of the ramp";
    EXPECT_NEAR(ended->hero.position.y, sample::kSceneFloorY, 1.0f) << "the hero is not at the scene floor's height";
    EXPECT_TRUE(atPoint[CREDITS].credits) << "the credits were not up after the level's end";
    // Then the demo end's picture and the program's close, with no title
    // menu between: the level has the one end.
    EXPECT_FALSE(any(END, CLOSED, [](const ProgramRecord &r) { return r.level == LEVEL_SHELL; }))
        << "the title menu came after the level's end";
    EXPECT_TRUE(fwtest::demoEndSeen) << "the demo end's picture was not up";
    EXPECT_EQ(AppCloseRequested, 1) << "the program was not asked to close";
    AppCloseRequested = 0;
    // The health bar read back on the course: as full as the hero's health.
    for (Point k : {TO_COVER, TAKE_COVER, PICKUP, FIGHT, PAST_THE_WAVE, PAUSE, TO_THE_ROAD, ROAD}) {
        const BarRead bar = ReadHealthBar(shots[k]);
        ASSERT_GT(bar.area, 0) << points[k];
        EXPECT_NEAR(static_cast<float>(bar.lit) / static_cast<float>(bar.area), atPoint[k].hero.healthShare, 0.03f)
            << "the health bar at " << points[k];
    }
    // The ammunition counter read back: the reserve of the weapon in hand in
    // its digits, before the pickup, after it (the reserve grew) and on the
    // road.
    ASSERT_EQ(glyphs.ink.size(), 10u) << "the digit texture was not read";
    EXPECT_GT(atPoint[FIGHT].hero.reserve, atPoint[PICKUP].hero.reserve) << "the pickup did not add to the reserve";
    for (Point k : {PICKUP, FIGHT, ROAD}) {
        EXPECT_EQ(ReadAmmoCounter(shots[k], glyphs), std::to_string(atPoint[k].hero.reserve))
            << "the ammunition counter at " << points[k];
    }
    // On the road, long after the last change of weapon, the folded panel
    // still shows the weapon and grenade in hand.
    const fwtest::PanelRead panel = fwtest::ReadPanel(shots[ROAD]);
    EXPECT_GT(panel.weapon, 20) << "the folded weapon panel shows no weapon on the road";
    EXPECT_GT(panel.grenade, 10) << "the folded weapon panel shows no grenade on the road";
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
