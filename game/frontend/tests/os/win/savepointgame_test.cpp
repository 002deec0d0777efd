// The save point in the running program on Wine: the hero walks into the
// save point up the course, the save screen pauses play over the scene,
// which stays drawn behind its see-through panel, with the HUD hidden,
// Return takes the new slot and the save is written into the check's own
// data folder, after which play goes on with the HUD as it was. The game then stops and starts again as a new run
// would (what a program keeps between levels back to its start values),
// the save is put into the new run's "Saves" folder, the title menu's LOAD
// GAME lists it, and Return on it loads the game level with the hero's
// weapons, rounds and grenades as they were saved. The screens are kept as
// savepoint_*.png beside the test.
#include <gtest/gtest.h>

#include <windows.h>
// <windows.h> would turn the renderer's DrawText into DrawTextA.
#undef DrawText

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cweapon.h"
#include "demoview.h"
#include "entity.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "hero.h"
#include "heardevents.h"
#include "heroservices.h"
#include "hud.h"
#include "hudmenu.h"
#include "initialload.h"
#include "levelmanager.h"
#include "memcard.h"
#include "os/win/xdotool.h"
#include "padinput.h"
#include "samplehud.h"
#include "samplemenus.h"
#include "samplesavepoint.h"
#include "savegame.h"

namespace {

namespace fs = std::filesystem;

const int kWidth = 640;
const int kHeight = 480;
const std::int32_t kShellMenuIds = 70;

// What a save keeps of the hero: per weapon slot whether it is carried, its
// reserve and the rounds in its clip; the grenades; the weapon in hand.
struct Loadout {
    int present[HERO_WEAPON_SLOTS] = {};
    int reserve[HERO_WEAPON_SLOTS] = {};
    int rounds[HERO_WEAPON_SLOTS] = {};
    int grenades[HERO_GRENADE_KINDS] = {};
    int selected = -1;
};

Loadout LoadoutOf(hero *h) {
    Loadout out;
    for (int i = 0; i < HERO_WEAPON_SLOTS; ++i) {
        const HeroWeaponSlot &slot = h->weapons.slots[i];
        out.present[i] = slot.present;
        out.reserve[i] = slot.present ? slot.reserve : 0;
        out.rounds[i] = slot.present && slot.weapon ? slot.weapon->GetRounds() : 0;
    }
    for (int i = 0; i < HERO_GRENADE_KINDS; ++i) {
        out.grenades[i] = h->weapons.grenadeCount[i];
    }
    out.selected = h->weapons.slot;
    return out;
}

void ExpectSameLoadout(const Loadout &got, const Loadout &want) {
    for (int i = 0; i < HERO_WEAPON_SLOTS; ++i) {
        EXPECT_EQ(got.present[i], want.present[i]) << "slot " << i;
        EXPECT_EQ(got.reserve[i], want.reserve[i]) << "slot " << i << "'s reserve";
        EXPECT_EQ(got.rounds[i], want.rounds[i]) << "slot " << i << "'s clip";
    }
    for (int i = 0; i < HERO_GRENADE_KINDS; ++i) {
        EXPECT_EQ(got.grenades[i], want.grenades[i]) << "grenades of kind " << i;
    }
    EXPECT_EQ(got.selected, want.selected);
}

bool SameLoadout(const Loadout &a, const Loadout &b) {
    for (int i = 0; i < HERO_WEAPON_SLOTS; ++i) {
        if (a.present[i] != b.present[i] || a.reserve[i] != b.reserve[i] || a.rounds[i] != b.rounds[i]) {
            return false;
        }
    }
    for (int i = 0; i < HERO_GRENADE_KINDS; ++i) {
        if (a.grenades[i] != b.grenades[i]) {
            return false;
        }
    }
    return a.selected == b.selected;
}

// The program as a player drives it: idle steps, with keys held through
// xdotool on the game's window in the foreground.
class SavePointGame {
public:
    bool Start(const char *name) {
        if (!view.Start(kWidth, kHeight, name, fwtest::WithoutEnemies())) {
            return false;
        }
        HWND window = static_cast<HWND>(MainWindow);
        SetForegroundWindow(window);
        SetFocus(window);
        return true;
    }

    template <typename Condition> int Until(Condition condition, int steps) {
        return view.IdleUntil(condition, steps);
    }

    // The key held until the condition holds (at most `steps` idle steps),
    // then let go, and the pad seen empty again. A key that went down while
    // the game was still deaf is pressed again.
    template <typename Condition> bool Hold(const char *key, Condition condition, int steps = 200) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!rztest::Xdotool(std::string("keydown ") + key)) {
                return false;
            }
            const bool done = Until(condition, steps) >= 0;
            rztest::Xdotool(std::string("keyup ") + key);
            Until([] { return GetPadOutputs().buttons == 0; }, 120);
            if (done || Until(condition, 12) >= 0) {
                Until([] { return false; }, 12);
                return true;
            }
        }
        return false;
    }

    // One tick undrawn, then its frame drawn with the HUD: the save
    // screen's texts, gathered during the tick, are drawn once and gone.
    fwtest::Shot Shoot(const char *png) {
        view.DrawTicks(false);
        view.IdleStep();
        view.DrawTicks(true);
        HudForgetLastFrame();
        return view.Shoot(png);
    }

    fwtest::DemoView view;
};

// Back to what a program holds when it starts: no carried loadout, no play
// time, the built-in options, no save list or current save, the first
// pause's ask still to come.
void AsAtProgramStart() {
    InitialLoadResetCarried();
    PlayTimeMs = 0;
    GameOptions = GameOptionsDefaults = GameOptionsBuiltIn;
    SaveGameListRelease();
    SaveCurrentName[0] = '\0';
    MemCardAskOnPause = 1;
    MenuInputLockFrames = 0;
}

// The save screen's yellow texts (251, 251, 1), blended at their edges.
bool Yellow(std::uint32_t pixel) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 200 && g > 200 && b < 60;
}

// Whether each of the game HUD's widgets is shown, by instance id (the
// prompts left out: they follow where the hero stands).
std::vector<std::pair<std::int32_t, bool>> HudShown() {
    std::vector<std::pair<std::int32_t, bool>> shown;
    for (std::int32_t id = sample::kGameHudFirstId; id < sample::kGameHudFirstId + 64; ++id) {
        if (id == sample::kGameHudPromptsId) {
            continue;
        }
        if (const Hud *widget = dynamic_cast<const Hud *>(FindEntityByInstanceId(id))) {
            shown.emplace_back(id, widget->IsVisible());
        }
    }
    return shown;
}

// The widgets of such a list, by instance id.
std::vector<std::int32_t> WidgetIds(const std::vector<std::pair<std::int32_t, bool>> &shown) {
    std::vector<std::int32_t> ids;
    for (const auto &widget : shown) {
        ids.push_back(widget.first);
    }
    return ids;
}

bool IsLoaded(std::int32_t level) {
    CLevelManager *levels = GetLevelManager();
    return levels && levels->CurrentLevel() == level && levels->IsLoaded();
}

TEST(SavePointGameTest, ASaveAtTheSavePointLoadsFromTheTitleAfterARestartWithTheHerosLoadout) {
    AsAtProgramStart();
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    const fs::path kept = fs::path(base) / "savepoint_qg1.sav";
    fs::remove(kept);
    Loadout saved;
    {
        SavePointGame game;
        ASSERT_TRUE(game.Start("savepoint_data"));
        ASSERT_NE(TheHero, nullptr);
        // A loadout of this run's own: rounds spent from the reserve of
        // the weapon in hand and a grenade thrown.
        HeroWeaponSlot &inHand = TheHero->weapons.slots[TheHero->weapons.slot];
        ASSERT_TRUE(inHand.present);
        inHand.reserve -= 7;
        for (int &count : TheHero->weapons.grenadeCount) {
            if (count > 0) {
                --count;
                break;
            }
        }
        saved = LoadoutOf(TheHero);

        // Forward into the save point: the save screen pauses play and
        // offers the new slot.
        const auto hudBefore = HudShown();
        ASSERT_FALSE(hudBefore.empty()) << "no widget of the game HUD was found";
        EXPECT_TRUE(std::any_of(hudBefore.begin(), hudBefore.end(), [](const auto &w) { return w.second; }))
            << "no widget of the HUD shows in play";
        fwtest::EventCounter hudHidden("iMsgHideHud"), hudShown("iMsgShowHud"), sceneOff("iMsgScreenEfxRenderOff");
        float centre[3], half[3];
        sample::SavePointBox(centre, half);
        TheHero->SetPosition({centre[0], centre[1] - 10.0f, centre[2] - half[2] - 15.0f});
        game.Until([] { return false; }, 5);
        ASSERT_TRUE(rztest::Xdotool("keydown w"));
        const int walked = game.Until([] { return MemCardIsActive(); }, 600);
        rztest::Xdotool("keyup w");
        ASSERT_GE(walked, 0) << "the hero did not reach the save point (at z " << TheHero->Position().z << ")";
        EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
        ASSERT_GE(game.Until([] { return SaveFlow.step == SAVE_FLOW_CHOOSE; }, 30), 0);
        game.Until([] { return GetPadOutputs().buttons == 0; }, 120);
        const fwtest::Shot screen = game.Shoot("savepoint_screen.png");
        ASSERT_FALSE(screen.Empty());
        EXPECT_GT(screen.Count(0, 0, screen.width, screen.height, Yellow), 100)
            << "the save screen's yellow \"NEW GAME\" is not drawn";
        // Left of its texts the panel lets the scene show through (sky and
        // ground), not one flat clear colour.
        int lowest = 255, highest = 0;
        for (int y = 0; y < screen.height; ++y) {
            for (int x = 0; x < screen.width / 10; ++x) {
                const int blue = static_cast<int>(screen.At(x, y) & 0xFF);
                lowest = blue < lowest ? blue : lowest;
                highest = blue > highest ? blue : highest;
            }
        }
        EXPECT_GT(highest - lowest, 20) << "the scene is not drawn behind the save screen";
        const auto hudOverSave = HudShown();
        ASSERT_EQ(WidgetIds(hudOverSave), WidgetIds(hudBefore)) << "the HUD's widgets changed with the save screen";
        for (const auto &widget : hudOverSave) {
            EXPECT_FALSE(widget.second) << "widget " << widget.first << " shows over the save screen";
        }
        EXPECT_EQ(SaveFlow.cursor, SaveListCount) << "a fresh folder offers the new slot";

        // Return saves; after the panel's fade play goes on.
        ASSERT_TRUE(game.Hold("Return", [] { return SaveFlow.step == SAVE_FLOW_DONE; }));
        ASSERT_GE(game.Until([] { return !MemCardIsActive() && GameMode == GAME_MODE_RUNNING; }, 300), 0)
            << "play did not go on after the save";
        EXPECT_STREQ(SaveCurrentName, "qg1.sav");
        const fs::path file = fs::path(game.view.Folder()) / "Saves" / "qg1.sav";
        ASSERT_TRUE(fs::exists(file)) << file.string();
        EXPECT_EQ(fs::file_size(file), 344u);
        const fwtest::Shot after = game.Shoot("savepoint_after.png");
        EXPECT_EQ(after.Count(0, 0, after.width, after.height, Yellow), 0) << "the save screen stays drawn";
        // The HUD is back as it was, the health bar drawn; one hide and one
        // show, and the scene never switched off.
        EXPECT_EQ(HudShown(), hudBefore);
        const auto healthGreen = [](std::uint32_t p) {
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            return g > 180 && r < 90 && b < 110;
        };
        EXPECT_GT(after.Count(0, 0, after.width / 3, after.height / 6, healthGreen), 100)
            << "the health bar is not drawn after the save";
        EXPECT_EQ(hudHidden.count, 1);
        EXPECT_EQ(hudShown.count, 1);
        EXPECT_EQ(sceneOff.count, 0);
        fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
    }

    // A new run: its data written afresh, the save put back into its
    // folder, and the program's state as at its start.
    AsAtProgramStart();
    SavePointGame game;
    ASSERT_TRUE(game.Start("savepoint_again"));
    ASSERT_NE(TheHero, nullptr);
    EXPECT_FALSE(SameLoadout(LoadoutOf(TheHero), saved)) << "the new run starts with the saved loadout already";
    fs::create_directories(fs::path(game.view.Folder()) / "Saves");
    fs::copy_file(kept, fs::path(game.view.Folder()) / "Saves" / "qg1.sav", fs::copy_options::overwrite_existing);

    // The title menu over the shell.
    GetLevelManager()->RequestLevel(LEVEL_SHELL);
    ASSERT_GE(game.Until([] { return IsLoaded(LEVEL_SHELL) && GameMode == GAME_MODE_PAUSED; }, 300), 0)
        << "the title menu did not come up";
    HudMenu *title = dynamic_cast<HudMenu *>(FindEntityByInstanceId(kShellMenuIds + sample::SAMPLE_MENU_WIDGET));
    ASSERT_NE(title, nullptr);
    game.Until([] { return false; }, 12);
    ASSERT_EQ(title->CurrentPage().menuId, 3u);
    for (int i = 0; i < 8 && title->CurrentPage().cursor != 1; ++i) {
        const std::int32_t before = title->CurrentPage().cursor;
        ASSERT_TRUE(game.Hold("Down", [&] { return title->CurrentPage().cursor != before; }));
    }
    ASSERT_EQ(title->CurrentPage().cursor, 1);
    ASSERT_EQ(title->CurrentPage().items[1].tag, 1) << "LOAD GAME";

    // LOAD GAME lists the save; Return on it loads the game level.
    ASSERT_TRUE(game.Hold("Return", [] { return MemCardIsActive() && SaveFlow.step == SAVE_FLOW_CHOOSE; }));
    ASSERT_EQ(SaveListCount, 1);
    EXPECT_STREQ(SaveList[0].name, "qg1.sav");
    game.Shoot("savepoint_load.png");
    ASSERT_TRUE(game.Hold("Return", [] { return GetCurrentLevelIndex() == LEVEL_GAME; }));
    ASSERT_GE(game.Until([] { return IsLoaded(LEVEL_GAME) && TheHero != nullptr; }, 600), 0)
        << "the save's level did not load";
    game.Until([] { return false; }, 10);
    ExpectSameLoadout(LoadoutOf(TheHero), saved);
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    game.Shoot("savepoint_loaded.png");
    game.view.Stop();
    AsAtProgramStart();
    fs::remove(kept);
}

} // namespace
