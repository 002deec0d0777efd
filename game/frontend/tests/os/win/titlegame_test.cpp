// The menus in the running program on Wine: the generated data started at
// the shell as the program starts it, played with keys held through xdotool
// and read back from the screen. The shell shows the title menu with no
// press; its cursor moves with the sound's bank at hand, and with quick
// taps, the press and release read in one update (LOAD GAME with no save
// says so and leaves the title as it was); a new game through the hard difficulty runs the game level with the hard flag
// and the play time restarted; there the pause key opens the pause menu,
// whose video page reaches the device's gamma ramp and whose audio page,
// left by resuming, writes the options file that the next start applies;
// the title's demo-end item shows "demoend.png" and asks the program to
// close. The screens are kept as title_*.png beside the test.
#include <gtest/gtest.h>

#include <windows.h>
// <windows.h> would turn the renderer's DrawText into DrawTextA.
#undef DrawText

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "appshell.h"
#include "batextur.h"
#include "d3d9device.h"
#include "d3d9fixture.h"
#include "d3d9proxy.h"
#include "demoendwatch.h"
#include "demoview.h"
#include "enginestart.h"
#include "entity.h"
#include "frameloop.h"
#include "fwclock.h"
#include "fwmath.h"
#include "gameoptions.h"
#include "gamesound.h"
#include "gamesystem.h"
#include "heroservices.h"
#include "hud.h"
#include "hudmenu.h"
#include "levelmanager.h"
#include "memcard.h"
#include "message.h"
#include "os/win/soundcapture.h"
#include "os/win/xdotool.h"
#include "padinput.h"
#include "plcore/rzstring.h"
#include "samplecontent.h"
#include "samplemenus.h"
#include "savefile.h"
#include "transitionmgr.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const std::int32_t kShellMenuIds = 70;
const std::int32_t kGameMenuIds = 4400;

// The program on a window of its own in the foreground (where xdotool's
// keys arrive), the engine started on it with the generated data in
// `name`, and the game's clock moving a sixtieth of a second per tick.
class TitleGame {
public:
    ~TitleGame() { Stop(); }

    bool Start(const char *name, bool writeData) {
        GetCurrentDirectoryA(sizeof base_, base_);
        folder_ = std::string(base_) + "\\" + name;
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "titlegame_test";
        RegisterClassA(&windowClass);
        window_ = CreateWindowA("titlegame_test", "titlegame_test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                kWidth + 16, kHeight + 40, nullptr, nullptr, windowClass.hInstance, nullptr);
        if (!window_) {
            return false;
        }
        SetForegroundWindow(window_);
        SetFocus(window_);
        MainWindow = window_;
        EngineStartParams params = {};
        params.width = kWidth;
        params.height = kHeight;
        params.depth = 32;
        params.zBufferDepth = 16;
        params.window = &window_;
        if (!StartEngine(params)) {
            std::fprintf(stderr, "the engine did not start\n");
            return false;
        }
        started_ = true;
        // The data is written by the engine's own writers, once it runs.
        if (writeData) {
            std::filesystem::remove_all(folder_);
            if (!sample::WriteSampleData(folder_)) {
                std::fprintf(stderr, "the sample data was not written\n");
                return false;
            }
        }
        if (!SetCurrentDirectoryA(folder_.c_str())) {
            return false;
        }
        EnableRender(true);
        // The game level's opening sequence would hold the pad and the
        // pause key for seconds; this check pauses it at once.
        TransitionSkipLevelStart = true;
        now() = TickClock();
        TickClock = [] { return now() += 17; };
        return true;
    }

    // The level requested and loaded, as the program's idle step does it.
    bool GoTo(std::int32_t level) {
        CLevelManager *levels = GetLevelManager();
        if (!levels) {
            return false;
        }
        levels->RequestLevel(level);
        return Until([&] { return levels->CurrentLevel() == level && levels->IsLoaded(); }, 60);
    }

    // The program's idle step: the level manager, then one frame.
    void Step() {
        AppPumpMessages();
        if (CLevelManager *levels = GetLevelManager()) {
            levels->Update();
        }
        RunFrame();
    }

    template <typename Condition> bool Until(Condition condition, int steps = 600) {
        for (int i = 0; i < steps; ++i) {
            if (condition()) {
                return true;
            }
            Step();
        }
        return condition();
    }

    void Run(int steps) {
        for (int i = 0; i < steps; ++i) {
            Step();
        }
    }

    // The key held until the condition holds (at most `holdSteps` ticks),
    // then let go and a few ticks run for the release to be seen and the
    // menu's select delay to pass. A key that went down while the menu was
    // still deaf is pressed again.
    template <typename Condition> bool Hold(const char *key, Condition condition, int holdSteps = 200) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::string name(key);
            if (!rztest::Xdotool("keydown " + name)) {
                return false;
            }
            const bool done = Until(condition, holdSteps);
            rztest::Xdotool("keyup " + name);
            Until([] { return GetPadOutputs().buttons == 0; }, 120);
            if (done || Until(condition, 12)) {
                Run(12);
                return true;
            }
        }
        return false;
    }

    // A quick tap as a person's key comes on a slow frame: xdotool's key
    // (down, 12 ms, up) sent while the program stands still, so that one
    // update reads the press and the release together; then ticks run until
    // the condition holds and a few more for the menu's select delay.
    template <typename Condition> bool Tap(const char *key, Condition condition) {
        if (!rztest::Xdotool(std::string("key ") + key, 3000)) {
            return false;
        }
        Sleep(100);
        const bool done = Until(condition, 60);
        Run(12);
        return done;
    }

    // The menu's cursor stepped with `key` (one step a press, wrapping)
    // until it stands on `index`.
    bool MoveTo(HudMenu *menu, std::int32_t index, const char *key = "Down") {
        for (int i = 0; i < 8 && menu->CurrentPage().cursor != index; ++i) {
            const std::int32_t before = menu->CurrentPage().cursor;
            if (!Hold(key, [&] { return menu->CurrentPage().cursor != before; })) {
                return false;
            }
        }
        return menu->CurrentPage().cursor == index;
    }

    // The frame drawn again with its HUD and read back.
    fwtest::Shot Shoot(const char *png) {
        fwtest::Shot shot;
        HudForgetLastFrame();
        BroadcastIfRegistered(MsgDoRender, MainCamera);
        const std::string path = std::string(base_) + "\\" + png;
        shot.pixels = rzd3d9test::ReadBackBuffer(path.c_str(), &shot.width, &shot.height);
        return shot;
    }

    void Stop() {
        TickClock = GetTimeMs;
        if (base_[0]) {
            SetCurrentDirectoryA(base_);
        }
        if (started_) {
            MainWindow = nullptr;
            DeleteLevelManager();
            StopEngine();
            started_ = false;
        }
        if (window_) {
            DestroyWindow(window_);
            window_ = nullptr;
        }
    }

private:
    static std::uint32_t &now() {
        static std::uint32_t value = 0;
        return value;
    }

    HWND window_ = nullptr;
    char base_[MAX_PATH] = {};
    std::string folder_;
    bool started_ = false;
};

HudMenu *MenuOf(std::int32_t firstId) {
    return dynamic_cast<HudMenu *>(FindEntityByInstanceId(firstId + sample::SAMPLE_MENU_WIDGET));
}

std::vector<int> Tags(const MenuPage &page) {
    std::vector<int> tags;
    for (int i = 0; i < page.count && page.items; ++i) {
        tags.push_back(page.items[i].tag);
    }
    return tags;
}

TEST(TitleGameTest, TheTitleLeadsToTheGameWhosePauseMenuSavesTheOptionsAndTheDemoEndCloses) {
    rzd3d9test::InstallProxies();
    GameOptions = GameOptionsDefaults = GameOptionsBuiltIn;
    MemCardAskOnPause = 1;
    TitleGame game;
    ASSERT_TRUE(game.Start("titlegame_data", true));
    EXPECT_EQ(MenuSetGammaRamp, &SetGammaRamp) << "the program's start sets the menu's gamma seam";

    // The shell: its menu manager pauses at once, through the save screen's
    // first ask, and the title menu is up with no key pressed.
    ASSERT_TRUE(game.GoTo(LEVEL_SHELL));
    ASSERT_TRUE(game.Until([] { return GameMode == GAME_MODE_PAUSED; }, 120)) << "the title menu did not come up";
    EXPECT_EQ(MemCardAskOnPause, 0);
    HudMenu *title = MenuOf(kShellMenuIds);
    ASSERT_NE(title, nullptr);
    game.Run(12);
    EXPECT_EQ(title->CurrentPage().menuId, 3u);
    EXPECT_EQ(Tags(title->CurrentPage()), (std::vector<int>{0, 1, 4, 5}));
    const MenuPage &main = title->CurrentPage();
    ASSERT_GT(main.count, 0);
    EXPECT_STREQ(main.items[main.count - 1].label, "EXIT");
    const fwtest::Shot shot = game.Shoot("title_menu.png");
    EXPECT_FALSE(shot.pixels.empty());
    // No stray pieces on the title: no white ink in the columns at its
    // right edge (a digit sheet stood there, cut off by the edge), and none
    // of the red of a lone striped panel (white, red, white) low down.
    const auto channel = [](std::uint32_t p, int shift) { return static_cast<int>(p >> shift & 0xFF); };
    const auto white = [&](std::uint32_t p) {
        return channel(p, 16) > 200 && channel(p, 8) > 200 && channel(p, 0) > 200;
    };
    EXPECT_EQ(shot.Count(shot.width * 95 / 100, 0, shot.width, shot.height, white), 0)
        << "white pieces at the title's right edge";
    EXPECT_EQ(shot.Count(0, 0, shot.width, shot.height,
                         [&](std::uint32_t p) {
                             return channel(p, 16) > 200 && channel(p, 8) < 60 && channel(p, 0) < 60;
                         }),
              0)
        << "the red of a striped panel on the title";
    // Nor a counter under the title's name that nothing counts (it read
    // "00").
    EXPECT_EQ(shot.Count(shot.width * 4 / 100, shot.height * 18 / 100, shot.width * 18 / 100,
                         shot.height * 28 / 100, white),
              0)
        << "white digits under the title's name";

    // Down: the cursor moves and "MenuScroll", a one-shot shorter than one
    // block of the mixer, reaches the mix.
    const std::size_t start = rztest::ReadSoundCapture().size();
    ASSERT_TRUE(game.Hold("Down", [&] { return title->CurrentPage().cursor != 0; }));
    EXPECT_TRUE(SoundIsEnabled());
    EXPECT_NE(SoundGetId("MenuScroll"), -1) << "the shell's bank lacks MenuScroll";
    if (std::getenv("RZ_SOUND_CAPTURE")) {
        const DWORD began = GetTickCount();
        float loudest = 0.0f;
        while (loudest <= 0.05f && GetTickCount() - began < 2000) {
            game.Step();
            Sleep(20);
            loudest = rztest::LoudestCapturedSince(start);
        }
        EXPECT_GT(loudest, 0.05f) << "the cursor's MenuScroll is not in the mix";
    }
    ASSERT_TRUE(game.MoveTo(title, 0));

    // Quick taps: LOAD GAME with no save says so, Escape brings the title
    // back as it was, and its cursor still answers.
    ASSERT_TRUE(game.Tap("Down", [&] { return title->CurrentPage().cursor == 1; })) << "a quick tap was lost";
    ASSERT_TRUE(game.Tap("Return", [] { return MemCardIsActive(); })) << "LOAD GAME showed nothing";
    ASSERT_TRUE(game.Tap("Escape", [] { return !MemCardIsActive(); }));
    EXPECT_EQ(title->CurrentPage().menuId, 3u);
    EXPECT_EQ(title->CurrentPage().cursor, 1);
    ASSERT_TRUE(game.Tap("Up", [&] { return title->CurrentPage().cursor == 0; }));

    // New game → hard: the game level with the hard flag and the play time
    // begun again.
    ASSERT_TRUE(game.Hold("Return", [&] { return title->CurrentPage().menuId == 11u; }));
    ASSERT_TRUE(game.MoveTo(title, 1));
    EXPECT_EQ(title->CurrentPage().items[1].tag, 32);
    PlayTimeMs = 50000000;
    CLevelManager *levels = GetLevelManager();
    ASSERT_TRUE(game.Hold("Return", [&] { return levels->CurrentLevel() == LEVEL_GAME; }));
    ASSERT_TRUE(game.Until([&] { return levels->CurrentLevel() == LEVEL_GAME && levels->IsLoaded(); }));
    game.Run(20);
    EXPECT_EQ(GameOptions.hardDifficulty, 1);
    EXPECT_LT(PlayTimeMs, 50000000);
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    game.Shoot("title_game.png");

    // The pause key opens the pause menu.
    HudMenu *pause = MenuOf(kGameMenuIds);
    ASSERT_NE(pause, nullptr);
    ASSERT_TRUE(game.Hold("Escape", [] { return GameMode == GAME_MODE_PAUSED; }, 8));
    EXPECT_EQ(pause->CurrentPage().menuId, 0u);
    game.Shoot("title_pause.png");

    // The video page: the brightness reaches the device's gamma ramp (Wine
    // reads the ramp back as zeros: the call is what is seen).
    ASSERT_TRUE(game.MoveTo(pause, 3));
    EXPECT_EQ(pause->CurrentPage().items[3].tag, 20);
    ASSERT_TRUE(game.Hold("Return", [&] { return pause->CurrentPage().menuId == 6u; }));
    const long gammaCalls = rzd3d9test::Log().Count("SetGammaRamp");
    const float brightness = GameOptions.brightness;
    ASSERT_TRUE(game.Hold("Right", [&] { return GameOptions.brightness != brightness; }));
    EXPECT_GT(rzd3d9test::Log().Count("SetGammaRamp"), gammaCalls);
    ASSERT_TRUE(game.Hold("Escape", [&] { return pause->CurrentPage().menuId == 0u; }, 8));

    // The audio page: the effects volume lowered, then raised; resuming
    // saves the options.
    ASSERT_TRUE(game.MoveTo(pause, 1));
    EXPECT_EQ(pause->CurrentPage().items[1].tag, 21);
    ASSERT_TRUE(game.Hold("Return", [&] { return pause->CurrentPage().menuId == 7u; }));
    // One of the two keys lowers the volume (it starts at the top), the
    // other raises it.
    const char *lower = "Left";
    const char *raise = "Right";
    if (!game.Hold(lower, [] { return GameOptions.effectsVolume <= 0.9f; })) {
        std::swap(lower, raise);
        ASSERT_TRUE(game.Hold(lower, [] { return GameOptions.effectsVolume <= 0.9f; }));
    }
    const float lowered = GameOptions.effectsVolume;
    ASSERT_TRUE(game.Hold(raise, [&] { return GameOptions.effectsVolume >= lowered + 0.02f; }));
    const float chosen = GameOptions.effectsVolume;
    EXPECT_LT(chosen, 1.0f);
    ASSERT_TRUE(game.Hold("Escape", [&] { return pause->CurrentPage().menuId == 0u; }, 8));
    ASSERT_TRUE(game.MoveTo(pause, 0));
    ASSERT_TRUE(game.Hold("Return", [] { return GameMode == GAME_MODE_RUNNING; }));
    std::uint32_t size = 0;
    void *saved = SaveFileRead("quellg.cfg", &size);
    ASSERT_NE(saved, nullptr) << "resuming did not write the options file";
    MemFree(saved);
    game.Stop();

    // The next start applies the saved volume, and the title's demo-end
    // item shows its picture and asks the program to close.
    GameOptions = GameOptionsDefaults = GameOptionsBuiltIn;
    TitleGame again;
    ASSERT_TRUE(again.Start("titlegame_data", false));
    ASSERT_TRUE(again.GoTo(LEVEL_SHELL));
    EXPECT_NEAR(GameOptions.effectsVolume, chosen, 0.006f);
    ASSERT_TRUE(again.Until([] { return GameMode == GAME_MODE_PAUSED; }, 120));
    HudMenu *second = MenuOf(kShellMenuIds);
    ASSERT_NE(second, nullptr);
    again.Run(12);
    ASSERT_TRUE(again.MoveTo(second, 2));
    EXPECT_EQ(second->CurrentPage().items[2].tag, 4);
    fwtest::demoEndSeen = false;
    AppCloseRequested = 0;
    // The demo end runs its frames inside the level manager's pass.
    ASSERT_TRUE(again.Hold("Return", [] { return AppCloseRequested == 1; }));
    EXPECT_TRUE(fwtest::demoEndSeen) << "the demo end's picture was not up";
    AppCloseRequested = 0;
    again.Stop();
    rzd3d9test::RemoveProxies();
    GameOptions = GameOptionsDefaults = GameOptionsBuiltIn;
}

} // namespace
