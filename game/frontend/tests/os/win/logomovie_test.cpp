// The movies in the running program on Wine, on the generated data: the
// intro's movie files are missing, so the intro ends at once and the logos
// follow; the first logo level's "ShowMovie" plays the generated movie
// through the codec stand-in (its frames advance; the pixels a movie draws
// are checked by the movie player's grid test), and the next logo's movie, a file the stand-in refuses, gives up
// and asks for the level after it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "appshell.h"
#include "d3d9device.h"
#include "d3d9fixture.h"
#include "enginestart.h"
#include "frameloop.h"
#include "fwclock.h"
#include "gamesystem.h"
#include "levelmanager.h"
#include "binkw32.h"
#include "movieplayer.h"
#include "samplecontent.h"
#include "samplemovies.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// What the frames of the logo levels showed of the movie.
struct MovieWatch {
    std::string file;               // the movie open in the first frame that had one
    unsigned int highestFrame = 0;  // of the sample movie
    int refusedFrames = 0;          // frames while "refused.bik" was the movie named
};
MovieWatch watch;

const GameSystemRegistration movieWatch(
    "logomovietest", {{GAME_HOOK_FRAME_END, 90, "WatchLogoMovie", [](void *) {
                           if (HBINK movie = MovieCodecHandle()) {
                               if (watch.file.empty()) {
                                   watch.file = MovieFileName();
                               }
                               if (MovieFileName() == "movies\\sample.bik") {
                                   watch.highestFrame = movie->FrameNum > watch.highestFrame ? movie->FrameNum
                                                                                            : watch.highestFrame;
                               }
                           }
                           if (MovieFileName() == "movies\\refused.bik") {
                               ++watch.refusedFrames;
                           }
                           return true;
                       }}});

std::uint32_t &Now() {
    static std::uint32_t now = 0;
    return now;
}

TEST(LogoMovieTest, TheIntroReachesTheLogosWhoseMoviesPlayOrGiveUp) {
    char base[MAX_PATH];
    GetCurrentDirectoryA(sizeof base, base);
    const std::string folder = std::string(base) + "\\logomovie_data";
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "logomovie_test";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("logomovie_test", "logomovie_test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                kWidth + 16, kHeight + 40, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    MainWindow = window;
    EngineStartParams params = {};
    params.width = kWidth;
    params.height = kHeight;
    params.depth = 32;
    params.zBufferDepth = 16;
    params.window = &window;
    ASSERT_TRUE(StartEngine(params));
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(sample::WriteSampleData(folder));
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    EnableRender(true);
    Now() = TickClock();
    TickClock = [] { return Now() += 17; };
    // The codec's frames fall due on the same stepped clock, so how far the
    // movie gets does not depend on how fast the machine draws.
    const BinkStandInClockFunc realClock = BinkStandInSetClock([]() -> unsigned long { return Now(); });

    // The intro: both movie files are missing, so it is over in a few steps.
    bool introOver = false;
    for (int step = 0; step < 10 && !introOver; ++step) {
        introOver = RunGameHook(GAME_HOOK_INTRO, EnginePlatformDevice());
    }
    EXPECT_TRUE(introOver);

    // The first logo level (and the second, which the manager asks for after
    // it): each is shown for its frames inside the manager's update.
    CLevelManager *levels = GetLevelManager();
    ASSERT_NE(levels, nullptr);
    levels->RequestLevel(LEVEL_LOGO);
    for (int i = 0; i < 3 && levels->CurrentLevel() <= LEVEL_LOGOS; ++i) {
        AppPumpMessages();
        levels->Update();
    }
    EXPECT_EQ(watch.file, "movies\\sample.bik");
    EXPECT_GE(watch.highestFrame, 10u) << "the sample movie's frames did not advance";
    EXPECT_GT(watch.refusedFrames, 0);
    EXPECT_GE(levels->CurrentLevel(), LEVEL_ENGINE_LOGO);

    TickClock = GetTimeMs;
    BinkStandInSetClock(realClock);
    SetCurrentDirectoryA(base);
    MainWindow = nullptr;
    DeleteLevelManager();
    StopEngine();
    DestroyWindow(window);
}

} // namespace
