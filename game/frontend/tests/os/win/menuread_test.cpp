// The running game's text as a reader sees it: the title menu on the shell,
// the typed objectives on the game level and its pause menu (opened with the
// Escape key held through xdotool), each kept as a picture beside the test
// (menuread_*.png; of the objectives also their corner alone,
// menuread_objective*_text.png), with what each must say in
// menuread_expect.txt (a line per phrase: the picture's name, a tab, the
// phrase). The phrases are the
// menus' item labels and the objectives' texts as the running game holds
// them. scripts/menuread-ocr.sh runs this program and then reads the
// pictures with tesseract.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appshell.h"
#include "d3d9fixture.h"
#include "demoview.h"
#include "entity.h"
#include "frameloop.h"
#include "gameevents.h"
#include "hud.h"
#include "hero.h"
#include "hudmenu.h"
#include "levelmanager.h"
#include "objectives.h"
#include "os/win/xdotool.h"
#include "padinput.h"
#include "samplelevelflow.h"
#include "samplemenus.h"

namespace {

const std::int32_t kShellMenuIds = 70;
const std::int32_t kGameMenuIds = 4400;
const std::int32_t kFlowIds = 5400;
// Where the objectives' lines stand (from (62, 110), a line 32 pixels
// down).
const int kObjectivesLeft = 40, kObjectivesTop = 96, kObjectivesRight = 412, kObjectivesBottom = 224;

HudMenu *MenuOf(std::int32_t firstId) {
    return dynamic_cast<HudMenu *>(FindEntityByInstanceId(firstId + sample::SAMPLE_MENU_WIDGET));
}

// The phrases each picture must show.
struct Expect {
    std::FILE *file = std::fopen("menuread_expect.txt", "wb");
    ~Expect() {
        if (file) {
            std::fclose(file);
        }
    }
    void Add(const char *picture, const char *phrase) {
        if (file && phrase && *phrase) {
            std::fprintf(file, "%s\t%s\n", picture, phrase);
        }
    }
    void Menu(const char *picture, const HudMenu &menu) {
        const MenuPage &page = menu.CurrentPage();
        for (int i = 0; i < page.count && page.items; ++i) {
            Add(picture, page.items[i].label);
        }
    }
};

TEST(MenuReadTest, TheMenusAndTheObjectivesAreDrawnAsTextAndKeptForTheReader) {
    Expect expect;
    ASSERT_NE(expect.file, nullptr);
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(640, 480, "menuread_data"));
    // In the foreground, where xdotool's keys arrive.
    SetForegroundWindow(static_cast<HWND>(MainWindow));
    SetFocus(static_cast<HWND>(MainWindow));
    CLevelManager *levels = GetLevelManager();
    ASSERT_NE(levels, nullptr);
    // The view turned up to the sky, one colour behind the text: what is
    // read is the text, not the scene's shapes.
    ASSERT_NE(TheHero, nullptr);
    const Vector3 eye = TheHero->Position() + Vector3{0.0f, 10.0f, 0.0f};
    view.Look(eye, eye + Vector3{0.0f, 200.0f, 1.0f});

    // The objectives, typed one after the other once the level shows them,
    // a line each: each is kept when its whole text stands.
    CObjectiveManager *objectives = dynamic_cast<CObjectiveManager *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_OBJECTIVES));
    ASSERT_NE(objectives, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < objectives->ObjectiveCount(); ++i) {
        const ObjectiveRecord *record = objectives->Record(i);
        texts.push_back(record->State() == OBJECTIVE_ENABLED && record->ShortText() ? record->ShortText() : "");
    }
    std::uint32_t enabled = 0;
    GameEventIdFromName(&enabled, "iMsgEnabledObjectives");
    SendGameEvent(&enabled, nullptr);
    std::vector<bool> kept(texts.size(), false);
    int shots = 0;
    for (int tick = 0; tick < 900 && shots < static_cast<int>(texts.size()); ++tick) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const ObjectiveRecord *record = objectives->Record(static_cast<std::int32_t>(i));
            if (kept[i] || texts[i].empty() || !record->ShortShowing() || texts[i] != record->ShortText()) {
                continue;
            }

            // The whole screen, and for the reader the objectives' corner.
            const std::string name = "menuread_objective" + std::to_string(i);
            HudForgetLastFrame();
            const fwtest::Shot shot = view.Shoot((name + ".png").c_str());
            ASSERT_EQ(shot.width, 640);
            fwtest::Shot corner;
            corner.width = kObjectivesRight - kObjectivesLeft;
            corner.height = kObjectivesBottom - kObjectivesTop;
            for (int y = kObjectivesTop; y < kObjectivesBottom; ++y) {
                for (int x = kObjectivesLeft; x < kObjectivesRight; ++x) {
                    corner.pixels.push_back(shot.At(x, y));
                }
            }
            corner.Save(std::string(base) + "\\" + name + "_text.png");
            expect.Add((name + "_text.png").c_str(), texts[i].c_str());
            kept[i] = true;
        }
        shots = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            shots += kept[i] || texts[i].empty() ? 1 : 0;
        }
        view.IdleStep();
    }
    EXPECT_EQ(shots, static_cast<int>(texts.size())) << "not every objective was typed out";

    // The pause menu, on the Escape key.
    HudMenu *pause = MenuOf(kGameMenuIds);
    ASSERT_NE(pause, nullptr);
    bool paused = false;
    for (int attempt = 0; attempt < 3 && !paused; ++attempt) {
        ASSERT_TRUE(rztest::Xdotool("keydown Escape"));
        paused = view.IdleUntil([] { return GameMode == GAME_MODE_PAUSED; }, 200) >= 0;
        rztest::Xdotool("keyup Escape");
        view.IdleUntil([] { return GetPadOutputs().buttons == 0; }, 120);
    }
    ASSERT_TRUE(paused) << "the pause menu did not open";
    view.IdleUntil([] { return false; }, 30);
    EXPECT_EQ(pause->CurrentPage().menuId, 0u);
    HudForgetLastFrame();
    EXPECT_FALSE(view.Shoot("menuread_pause.png").Empty());
    expect.Menu("menuread_pause.png", *pause);

    // The title menu: the shell's menu manager pauses at once and brings it
    // up.
    levels->RequestLevel(LEVEL_SHELL);
    ASSERT_GE(view.IdleUntil([&] { return levels->CurrentLevel() == LEVEL_SHELL && levels->IsLoaded(); }, 120), 0);
    ASSERT_GE(view.IdleUntil([] { return GameMode == GAME_MODE_PAUSED; }, 120), 0) << "the title menu did not come up";
    view.IdleUntil([] { return false; }, 30);
    HudMenu *title = MenuOf(kShellMenuIds);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->CurrentPage().menuId, 3u);
    HudForgetLastFrame();
    EXPECT_FALSE(view.Shoot("menuread_title.png").Empty());
    expect.Menu("menuread_title.png", *title);
}

} // namespace
