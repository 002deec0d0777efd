// The generated demo level running on a real device, as a player sees it:
// the game level started on a window through the world render, the game's
// view put where a test wants it, game ticks run with their frames, and the
// screen read back. For Wine tests; the test program links samplecontent,
// fwengine (whole), quellgategame and rzd3d9testsupport.
#ifndef DEMOVIEW_H
#define DEMOVIEW_H

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "appshell.h"
#include "d3d9device.h"
#include "d3d9fixture.h"
#include "frameloop.h"
#include "fwclock.h"
#include "gamerandom.h"
#include "gameevents.h"
#include "heroservices.h"
#include "herotestview.h"
#include "levelmanager.h"
#include "samplegame.h"

namespace fwtest {

// One screen read back: 0xRRGGBB words, row by row from the top.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool Empty() const { return pixels.empty(); }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // Pixels of the rectangle [x0, x1) × [y0, y1) that pass `test`.
    template <typename Test> int Count(int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += test(At(x, y)) ? 1 : 0;
            }
        }
        return n;
    }
    // Written as a PNG beside the test program, for a person to look at.
    void Save(const std::string &path) const { rzd3d9test::WritePng(path.c_str(), width, height, pixels); }
};

class DemoView {
public:
    DemoView() = default;
    DemoView(const DemoView &) = delete;
    DemoView &operator=(const DemoView &) = delete;
    ~DemoView() { Stop(); }

    // Opens a width × height window, writes the sample data into the folder
    // `name` under the current directory and starts the game level on it;
    // `options` leaves parts of the level out (WithoutEnemies); `level` is
    // the level started in place of the game level. False when any step
    // failed (Stop still cleans up).
    bool Start(int width, int height, const char *name,
               const sample::SampleOptions &options = sample::SampleOptions(), std::int32_t level = LEVEL_GAME) {
        GetCurrentDirectoryA(sizeof base_, base_);
        window_ = rzd3d9test::CreateTestWindow(width, height);
        if (!window_ || !StartSampleGameLevel(&window_, width, height, name, &folder_, options, level)) {
            return false;
        }
        started_ = true;
        MainWindow = window_;
        EnableRender(true);
        ShiftRandomSequence();
        // From here the game's clock moves 17 ms at each read, one read a
        // tick: every tick is a sixtieth of a second of game time however
        // long its frame takes, so the level's timed events (the repeating
        // blast, fuses, fades) fall on the same ticks on a slow or loaded
        // machine as on an idle one. It goes on from the tick time the
        // level's running mode read from the wall clock, so the first tick
        // lasts 17 ms too, not 17 plus however long the start took since
        // (longer on a loaded machine), which would move every timer of the
        // run, and the random draws that follow them, by a tick here and
        // there.
        steppedNow() = TickTimeMs();
        clockStep() = 17;
        TickClock = [] { return steppedNow() += clockStep(); };
        return true;
    }

    // With QG_RANDOM_SHIFT=n in the environment the game's generator steps
    // n times once the level has started: a check whose claims hold only
    // for the sequence the level happens to draw fails under some shift.
    static void ShiftRandomSequence() {
        char text[16] = {};
        const DWORD length = GetEnvironmentVariableA("QG_RANDOM_SHIFT", text, sizeof text);
        const long steps = length > 0 && length < sizeof text ? std::strtol(text, nullptr, 10) : 0;
        for (long i = 0; i < steps && i < 1000000; ++i) {
            RandomNext();
        }
    }

    // The game level loaded again on the started engine, for the next case
    // of a program that starts the game once: the level's entities, hero,
    // timers and bodies are new, the engine, its device and the written data
    // stay. What Start set up is set up again (the level's opening skipped,
    // the hero invulnerable, ticks drawn, the clock stepping 17 ms, no test
    // view). False when nothing was started or the level did not load.
    bool Reload() {
        CLevelManager *levels = started_ ? GetLevelManager() : nullptr;
        if (!levels) {
            return false;
        }
        WatchStep("loading the game level again");
        // The game draws and shows every tick. Ticks run undrawn leave work
        // for a frame that never came, and a level loaded over it drew with
        // a freed texture of the old level in its first frame (a crash):
        // one frame drawn and shown first, as the game's last tick before a
        // reload is.
        if (!RenderEnabled()) {
            EnableRender(true);
            RenderFrame();
        }
        HeroSetTestView(nullptr);
        view_ = {};
        TransitionSkipLevelStart = true;
        HeroInvulnerable = 1;
        if (!levels->RequestLevel(LEVEL_GAME)) {
            return false;
        }
        // The request unloads the level at the next update; the load follows
        // a few passes later.
        bool loaded = false;
        for (int pass = 0; pass < 20 && !loaded; ++pass) {
            loaded = levels->Update() != 0 && levels->CurrentLevel() == LEVEL_GAME && levels->IsLoaded();
        }
        EnableRender(true);
        clockStep() = 17;
        WatchStep("the game level loaded again");
        return loaded;
    }

    // From here each read of the game's clock moves it `ms` on (17 after
    // Start): from 67 on every tick is the longest the loop allows, a
    // fifteenth of a second of game time.
    void SetClockStep(std::uint32_t ms) { clockStep() = ms; }

    // Whether the ticks are drawn and shown (from Start on they are). A
    // check that reads no picture, or only the ones Shoot draws, runs its
    // ticks undrawn when nothing it asserts follows from drawing: the
    // bodies of enemies out of view, particles and the HUD change with it.
    void DrawTicks(bool on) { EnableRender(on); }

    // The game's view from `eye` (where the hero's chest, the point the
    // visibility boxes follow, now stands) looking at `target`, on every tick
    // from now on, through the hero services' test view.
    bool Look(const Vector3 &eye, const Vector3 &target) {
        view_ = {eye, target};
        HeroSetTestView(&view_);
        return true;
    }

    // The running mode's tick event alone (no frame), after which the view
    // is sent again, as the end of a whole tick does.
    void SendRunTick() {
        std::uint32_t tick = 0;
        SendGameEvent(GameEventIdFromName(&tick, "RunTick"), nullptr);
        HeroSetTestView(&view_);
    }

    // `count` game ticks, each with its frame shown.
    void Run(int count) {
        char step[96];
        std::snprintf(step, sizeof step, "running %d ticks from tick %lu", count,
                      static_cast<unsigned long>(FrameCounter));
        WatchStep(step, true);
        for (int i = 0; i < count; ++i) {
            RunFrame();
            rzd3d9test::PumpMessages();
        }
        WatchStep("checking what the ticks did");
    }

    // The program's idle step: window messages, the level manager (which
    // moves to a requested level), then one tick with its frame.
    void IdleStep() {
        AppPumpMessages();
        if (CLevelManager *levels = GetLevelManager()) {
            levels->Update();
        }
        RunFrame();
        rzd3d9test::PumpMessages();
    }

    // Idle steps until the condition holds, at most `steps`: the steps it
    // took, or -1 when it never held.
    template <typename Condition> int IdleUntil(Condition condition, int steps) {
        for (int i = 0; i < steps; ++i) {
            if (condition()) {
                return i;
            }
            IdleStep();
        }
        return condition() ? steps : -1;
    }

    // Game ticks with their frames until `seconds` of game time have passed
    // (a tick lasts at most a fifteenth of a second, however slow the frame).
    void RunFor(float seconds) {
        char step[96];
        std::snprintf(step, sizeof step, "running %.1f s of game time from tick %lu", seconds,
                      static_cast<unsigned long>(FrameCounter));
        WatchStep(step, true);
        for (float passed = 0.0f; passed < seconds;) {
            RunFrame();
            rzd3d9test::PumpMessages();
            passed += FrameTime;
        }
        WatchStep("checking what the ticks did");
    }

    // The frame's render step without its show, read back from the back
    // buffer; kept as `png` when a name is given.
    Shot Shoot(const char *png = nullptr) {
        Shot shot;
        if (!MainCamera || !RzD3D9State.device) {
            return shot;
        }
        WatchStep(png ? png : "reading back a picture");
        BroadcastIfRegistered(MsgDoRender, MainCamera);
        const std::string path = png ? std::string(base_) + "\\" + png : std::string();
        shot.pixels = rzd3d9test::ReadBackBuffer(png ? path.c_str() : nullptr, &shot.width, &shot.height);
        if (shot.pixels.empty()) {
            shot.width = shot.height = 0;
        }
        return shot;
    }

    // Back to the first directory, the level manager deleted, the engine
    // stopped and the window gone; safe to call twice.
    void Stop() {
        WatchStep("stopping the game level");
        TickClock = GetTimeMs;
        HeroSetTestView(nullptr);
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

    const std::string &Folder() const { return folder_; }

private:
    static std::uint32_t &steppedNow() {
        static std::uint32_t now = 0;
        return now;
    }
    static std::uint32_t &clockStep() {
        static std::uint32_t step = 17;
        return step;
    }

    HWND window_ = nullptr;
    HeroTestView view_ = {};
    char base_[MAX_PATH] = {};
    std::string folder_;
    bool started_ = false;
};

}  // namespace fwtest

#endif
