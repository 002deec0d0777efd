// The title and pause menus off the playthrough's route, played by the pad
// script sample/pads/menuroute.txt on one game start: LOAD GAME with no
// save, the title's items after it, a new game, every page of the pause
// menu, the save screen, QUIT TO TITLE, LOAD GAME with a save, and the
// title's EXIT with its question. At the script's named points the screen
// is kept (menuroute_<point>.png) and what the point must show is listed in
// menuroute_expect.txt for the OCR reader (menuroute_ocr): each row of a
// page as one phrase, its label with its values, so that a value drawn
// over its label is not read whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "appshell.h"
#include "demoendwatch.h"
#include "demoview.h"
#include "entity.h"
#include "frameloop.h"
#include "gameevents.h"
#include "hudmenutext.h"
#include "gameoptions.h"
#include "gamesystem.h"
#include "hero.h"
#include "heroservices.h"
#include "hud.h"
#include "hudmenu.h"
#include "levelmanager.h"
#include "memcard.h"
#include "padrun.h"
#include "samplemenus.h"
#include "samplesavepoint.h"

namespace {

const std::int32_t kShellMenuIds = 70;
const std::int32_t kGameMenuIds = 4400;

// The level starts the program made, by level.
std::map<std::int32_t, int> &LevelStarts() {
    static std::map<std::int32_t, int> starts;
    return starts;
}
const GameSystemRegistration levelStartCount("menuroutelevels",
                                             {{GAME_HOOK_LEVEL_START, 90, "CountLevelStarts", [](void *) {
                                                   if (CLevelManager *levels = FindLevelManager()) {
                                                       ++LevelStarts()[levels->CurrentLevel()];
                                                   }
                                                   return true;
                                               }}});

HudMenu *MenuOf(std::int32_t firstId) {
    return dynamic_cast<HudMenu *>(FindEntityByInstanceId(firstId + sample::SAMPLE_MENU_WIDGET));
}

// The menu of the level that is up: the title's on the shell, the pause
// menu's on the game level.
HudMenu *CurrentMenu() {
    CLevelManager *levels = GetLevelManager();
    if (!levels || !levels->IsLoaded()) {
        return nullptr;
    }
    return MenuOf(levels->CurrentLevel() == LEVEL_SHELL ? kShellMenuIds : kGameMenuIds);
}

// What the OCR reader must find in a kept picture: a line per phrase, the
// picture's name, a tab, the phrase (scripts/menuread-ocr.sh).
struct Expect {
    std::FILE *file = std::fopen("menuroute_expect.txt", "wb");
    ~Expect() {
        if (file) {
            std::fclose(file);
        }
    }
    void Add(const std::string &picture, const std::string &phrase) {
        if (file && !phrase.empty()) {
            std::fprintf(file, "%s\t%s\n", picture.c_str(), phrase.c_str());
        }
    }
    // Each row of the page: its label, then its values as drawn (a choice's
    // two texts, a slider's number).
    void Page(const std::string &picture, const MenuPage &page) {
        for (int i = 0; i < page.count && page.items; ++i) {
            const MenuItem &item = page.items[i];
            std::string row = item.label;
            if (item.type == MENU_ITEM_CHOICE || item.type == MENU_ITEM_CONFIRM) {
                row += std::string(" ") + item.firstChoice + " " + item.secondChoice;
            } else if (item.type == MENU_ITEM_SLIDER) {
                row += " " + std::to_string(static_cast<int>(item.value + 0.5f));
            }
            Add(picture, row);
        }
    }
};

// The program's state at a tick, as the check follows it.
struct Moment {
    long long scriptTick = -1;
    std::int32_t level = LEVEL_NONE;  // LEVEL_NONE while none is loaded
    std::int32_t mode = GAME_MODE_RUNNING;
    std::uint32_t page = 0xFFFFFFFFu;  // the current menu page's id
    std::int32_t cursor = -1;
    bool screen = false;               // the save screen is up
    float heroPitch = 0.0f;            // the hero's camera, positive down
    float effects = -1.0f;             // the effects volume option
};

Moment Now() {
    Moment m;
    m.scriptTick = fwtest::ScriptTick();
    CLevelManager *levels = GetLevelManager();
    m.level = levels && levels->IsLoaded() ? levels->CurrentLevel() : LEVEL_NONE;
    m.mode = GameMode;
    if (const HudMenu *menu = CurrentMenu()) {
        m.page = menu->CurrentPage().menuId;
        m.cursor = menu->CurrentPage().cursor;
    }
    m.screen = MemCardIsActive();
    if (m.level == LEVEL_GAME && TheHero) {
        m.heroPitch = TheHero->camera.pitch;
    }
    m.effects = GameOptions.effectsVolume;
    return m;
}

// The phrases a point's picture must show besides its page's rows.
std::vector<std::string> ShownAt(const std::string &point) {
    if (point == "no-saves" || point == "no-saves-again") {
        return {MemCardText(MEMCARD_TEXT_TITLE_NO_SAVES)};
    }
    if (point == "difficulty") {
        return {MenuHeadingDifficulty[0]};
    }
    // The heading's second line: tesseract splits the first, "PAUSE MENU",
    // when the bright scene stands just above the panel (a person reads it
    // whole).
    if (point == "pause-menu" || point == "audio" || point == "controls" || point == "video") {
        return {MenuHeadingSuspended[0]};
    }
    if (point == "save-screen") {
        return {MemCardText(MEMCARD_TEXT_TITLE_SLOT), "GAME 1 OF 1", MemCardText(MEMCARD_TEXT_NEW_SLOT)};
    }
    if (point == "load-list") {
        return {MemCardText(MEMCARD_TEXT_TITLE_SLOT), "GAME 1 OF 1", "DIFFICULTY: NORMAL"};
    }
    return {};
}

TEST(MenuRouteTest, ThePlayerWalksEveryMenuPageOffTheScriptedRoute) {
    const std::string script = fwtest::ReadPadScript(QG_MENUROUTE_PAD_SCRIPT);
    ASSERT_FALSE(script.empty()) << QG_MENUROUTE_PAD_SCRIPT;
    // The named points in the script's order, each with its picture.
    std::vector<std::string> points;
    {
        const std::string text = "\n" + script;
        std::size_t at = 0;
        while ((at = text.find("\n# @", at)) != std::string::npos) {
            at += 4;
            const std::size_t end = text.find_first_of("\r\n", at);
            points.push_back(text.substr(at, end - at));
        }
    }
    ASSERT_GE(points.size(), 2u);
    ASSERT_EQ(points.front(), "from-the-start");
    std::vector<long long> ticks;
    for (const std::string &point : points) {
        ticks.push_back(fwtest::PadStepTick(script, point.c_str()));
    }
    ASSERT_TRUE(fwtest::UseScriptedPad("menuroute_run", script.c_str()));
    Expect expect;
    ASSERT_NE(expect.file, nullptr);

    std::vector<Moment> trace;
    std::map<std::string, Moment> at;
    std::map<std::string, std::map<std::int32_t, int>> startsAt;
    std::map<std::string, std::string> lookShown;  // the look option's lit text
    std::string folder;
    bool started = false;
    bool saved = false;
    fwtest::demoEndSeen = false;
    AppCloseRequested = 0;
    {
        fwtest::DemoView demo;
        started = demo.Start(640, 480, "menuroute_data");
        folder = demo.Folder();
        CLevelManager *levels = GetLevelManager();
        if (started && levels) {
            // A fresh run: no save, the first pause through the save
            // screen's ask; the title menu on the shell.
            std::error_code ignored;
            std::filesystem::remove_all(folder + "\\Saves", ignored);
            MemCardAskOnPause = 1;
            LevelStarts().clear();
            levels->RequestLevel(LEVEL_SHELL);
            std::size_t next = 1;
            const long long last = ticks.back();
            for (int step = 0; step < 2 * last && AppCloseRequested == 0 && (trace.empty() || trace.back().scriptTick < last);
                 ++step) {
                trace.push_back(Now());
                const Moment &now = trace.back();
                const bool shoot = next < points.size() && now.scriptTick + 2 >= ticks[next];
                if (shoot) {
                    fwtest::WatchStep(points[next].c_str());
                }
                // The menus read the pad as they are drawn; play between
                // the points goes undrawn. A point's tick goes undrawn too:
                // the save screen's texts, gathered in the tick, are drawn
                // once, in the picture.
                demo.DrawTicks(!shoot && (now.mode == GAME_MODE_PAUSED || now.level != LEVEL_GAME));
                demo.IdleStep();
                if (shoot) {
                    const std::string &point = points[next];
                    const std::string picture = "menuroute_" + point + ".png";
                    HudForgetLastFrame();
                    demo.Shoot(picture.c_str());
                    at[point] = Now();
                    startsAt[point] = LevelStarts();
                    const HudMenu *menu = CurrentMenu();
                    if (menu && GameMode == GAME_MODE_PAUSED && !MemCardIsActive()) {
                        expect.Page(picture, menu->CurrentPage());
                        const MenuPage &page = menu->CurrentPage();
                        for (int i = 0; i < page.count && page.items; ++i) {
                            if (page.menuId == MENU_ID_CONTROLS && page.items[i].tag == 3) {
                                lookShown[point] = page.items[i].value == 0.0f ? page.items[i].firstChoice
                                                                              : page.items[i].secondChoice;
                            }
                        }
                    }
                    for (const std::string &phrase : ShownAt(point)) {
                        expect.Add(picture, phrase);
                    }
                    if (point == "save-point") {
                        std::uint32_t id = 0;
                        SendGameEvent(GameEventIdFromName(&id, sample::kSavePointEvent), nullptr);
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
    // For a person reading a failure: where the program was, every half
    // second, and what each point found.
    std::string changes;
    for (std::size_t i = 0; i < trace.size(); i += 30) {
        const Moment &m = trace[i];
        char line[160];
        std::snprintf(line, sizeof line, "step %zu tick %lld level %d mode %d page %u cursor %d screen %d\n", i,
                      m.scriptTick, m.level, m.mode, m.page, m.cursor, m.screen ? 1 : 0);
        changes += line;
    }
    SCOPED_TRACE(changes);
    for (const std::string &point : points) {
        const auto found = at.find(point);
        if (found != at.end()) {
            const Moment &m = found->second;
            std::printf("%-18s tick %5lld level %d mode %d page %2u cursor %d screen %d\n", point.c_str(), m.scriptTick,
                        m.level, m.mode, m.page, m.cursor, m.screen ? 1 : 0);
        }
    }
    auto reached = [&](const char *point) { return at.count(point) != 0; };
    auto starts = [&](const char *point, std::int32_t level) {
        const auto &s = startsAt[point];
        const auto found = s.find(level);
        return found == s.end() ? 0 : found->second;
    };
    auto onPage = [&](const char *point, std::uint32_t level, std::uint32_t page) {
        const Moment &m = at[point];
        return reached(point) && m.level == static_cast<std::int32_t>(level) && m.mode == GAME_MODE_PAUSED &&
               !m.screen && m.page == page;
    };

    // LOAD GAME with no save says so, and the title is as it was after it;
    // each item works afterwards and nothing loads by itself.
    EXPECT_TRUE(onPage("title", LEVEL_SHELL, MENU_ID_TITLE_MAIN));
    EXPECT_TRUE(reached("no-saves") && at["no-saves"].screen) << "LOAD GAME with no save showed nothing";
    EXPECT_TRUE(onPage("title-after-load", LEVEL_SHELL, MENU_ID_TITLE_MAIN));
    EXPECT_EQ(at["title-after-load"].cursor, 1) << "the title did not come back as it was";
    EXPECT_TRUE(onPage("difficulty", LEVEL_SHELL, MENU_ID_DIFFICULTY));
    EXPECT_EQ(at["game"].level, LEVEL_GAME) << "NORMAL did not load the game level";
    EXPECT_EQ(starts("game", LEVEL_GAME), 1);
    // The up key turns the view down with the options as they come, and
    // the look option says so (INVERT LOOK shows ON).
    EXPECT_GT(at["looked"].heroPitch, at["game"].heroPitch + 0.01f) << "the up key did not turn the view down";
    EXPECT_EQ(lookShown["controls"], "ON");
    // The pause menu's pages; a held slider runs down in seconds, a tap is
    // one step.
    EXPECT_TRUE(onPage("pause-menu", LEVEL_GAME, MENU_ID_PAUSE));
    EXPECT_TRUE(onPage("audio", LEVEL_GAME, MENU_ID_AUDIO));
    EXPECT_EQ(at["effects-held"].effects, 0.0f) << "four seconds held did not bring the effects from 100 to 0";
    EXPECT_NEAR(at["effects-tapped"].effects, 0.01f, 1e-4f);
    EXPECT_TRUE(onPage("controls", LEVEL_GAME, MENU_ID_CONTROLS));
    EXPECT_TRUE(onPage("video", LEVEL_GAME, MENU_ID_VIDEO));
    EXPECT_TRUE(onPage("quit-confirm", LEVEL_GAME, MENU_ID_QUIT_CONFIRM));
    // After QUIT TO TITLE, LOAD GAME with no save: the same, and a while on
    // the title loads nothing.
    EXPECT_TRUE(onPage("title-again", LEVEL_SHELL, MENU_ID_TITLE_MAIN));
    EXPECT_TRUE(reached("no-saves-again") && at["no-saves-again"].screen);
    EXPECT_TRUE(onPage("title-waited", LEVEL_SHELL, MENU_ID_TITLE_MAIN));
    EXPECT_EQ(starts("title-waited", LEVEL_GAME), 1) << "the game level loaded with nothing chosen";
    // The save screen over the game, the save written, play on.
    EXPECT_TRUE(reached("save-screen") && at["save-screen"].level == LEVEL_GAME && at["save-screen"].screen);
    EXPECT_EQ(starts("save-screen", LEVEL_GAME), 2);
    EXPECT_TRUE(saved) << "the save screen wrote no save";
    EXPECT_TRUE(reached("saved") && at["saved"].mode == GAME_MODE_RUNNING && !at["saved"].screen);
    // LOAD GAME lists the save; back returns to the title.
    EXPECT_TRUE(onPage("title-third", LEVEL_SHELL, MENU_ID_TITLE_MAIN));
    EXPECT_TRUE(reached("load-list") && at["load-list"].screen);
    EXPECT_TRUE(onPage("title-after-list", LEVEL_SHELL, MENU_ID_TITLE_MAIN));
    EXPECT_EQ(starts("title-after-list", LEVEL_GAME), 2);
    // EXIT asks; NO stays, YES leaves through the demo end.
    EXPECT_TRUE(onPage("leave", LEVEL_SHELL, MENU_ID_LEVEL_LIST));
    EXPECT_TRUE(onPage("stayed", LEVEL_SHELL, MENU_ID_TITLE_MAIN)) << "NO did not keep the title";
    EXPECT_EQ(AppCloseRequested, 1) << "YES did not end the demo";
    EXPECT_TRUE(fwtest::demoEndSeen);
    AppCloseRequested = 0;
}

} // namespace
