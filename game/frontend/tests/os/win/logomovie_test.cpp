// The movies in the running program on Wine, on the generated data: the
// intro's movie files are missing, so the intro ends at once and the logos
// follow; the first logo level's "ShowMovie" plays the generated movie
// through the codec stand-in, its frames advancing and the screen showing
// each frame's colour where the movie stands (a frame of it is kept as
// logomovie_frame.png) and its sound track reaching the mix, and the next
// logo's movie, a file the stand-in refuses, gives up and asks for the
// level after it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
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
#include "os/win/soundcapture.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// One frame of the sample movie as the screen showed it: the colour of the
// frame last decoded, and the screen's pixels inside the movie and beside it.
struct MovieSight {
    std::uint32_t expected;
    std::uint32_t inside;
    std::uint32_t beside;
};

// What the frames of the logo levels showed of the movie.
struct MovieWatch {
    std::string file;               // the movie open in the first frame that had one
    unsigned int highestFrame = 0;  // of the sample movie
    int refusedFrames = 0;          // frames while "refused.bik" was the movie named
    std::vector<MovieSight> sights;
};
MovieWatch watch;

// While the sample movie plays (after its first frame and before its last,
// when the player closes it), the frame is drawn again and read back: no
// time passes in between, so the codec decodes nothing new and the frame
// last decoded, the one before the current frame number, is on screen.
void LookAtMovie(HBINK movie) {
    if (MovieFileName() != "movies\\sample.bik" || movie->FrameNum < 2 || movie->FrameNum >= movie->Frames ||
        !MainCamera) {
        return;
    }
    BroadcastIfRegistered(MsgDoRender, MainCamera);
    int width = 0;
    int height = 0;
    const bool keep = movie->FrameNum == movie->Frames / 2;
    const std::vector<RzUInt32> pixels = rzd3d9test::ReadBackBuffer(keep ? "logomovie_frame.png" : nullptr, &width, &height);
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width * height)) {
        return;
    }
    // The movie stands at its own size in a 640 × 480 screen scaled to the
    // back buffer, at the left and centred down it. The middle of it, and a
    // point right of it on the cleared screen.
    const float sx = static_cast<float>(width) / 640.0f;
    const float sy = static_cast<float>(height) / 480.0f;
    const int y = static_cast<int>(240.0f * sy);
    const int inside = static_cast<int>(static_cast<float>(sample::kSampleMovieWidth) * 0.5f * sx);
    const int beside = static_cast<int>(static_cast<float>(sample::kSampleMovieWidth) * sx) + 32;
    const auto at = [&](int px, int py) { return pixels[static_cast<std::size_t>(py * width + px)] & 0xFFFFFFu; };
    watch.sights.push_back({sample::SampleMovieColour(movie->FrameNum - 1), at(inside, y), at(beside, y)});
}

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
                               LookAtMovie(movie);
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
    const BinkTestClockFunc realClock = BinkSetTestClock([]() -> unsigned long { return Now(); });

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
    const std::size_t heardBefore = rztest::ReadSoundCapture().size();
    levels->RequestLevel(LEVEL_LOGO);
    for (int i = 0; i < 3 && levels->CurrentLevel() <= LEVEL_LOGOS; ++i) {
        AppPumpMessages();
        levels->Update();
    }
    EXPECT_EQ(watch.file, "movies\\sample.bik");
    EXPECT_GE(watch.highestFrame, 10u) << "the sample movie's frames did not advance";
    // The screen follows the movie: every frame looked at shows the colour
    // of the frame decoded last, over at least ten different frames, and
    // beside the movie the screen stays black.
    std::vector<std::uint32_t> seen;
    int wrong = 0;
    for (const MovieSight &sight : watch.sights) {
        if (sight.inside != sight.expected || sight.beside != 0) {
            if (wrong++ == 0) {
                ADD_FAILURE() << std::hex << "frame of colour " << sight.expected << ": the movie's pixel "
                              << sight.inside << ", beside it " << sight.beside;
            }
        } else if (std::find(seen.begin(), seen.end(), sight.inside) == seen.end()) {
            seen.push_back(sight.inside);
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << watch.sights.size() << " frames looked at";
    EXPECT_GE(seen.size(), 10u) << "the screen did not follow the movie's frames";
    EXPECT_GT(watch.refusedFrames, 0);
    EXPECT_GE(levels->CurrentLevel(), LEVEL_ENGINE_LOGO);
    // The movie's sound track played while it was open: the codec plays it
    // through DirectSound itself, whatever the game's sound layer does.
    if (std::getenv("RZ_SOUND_CAPTURE")) {
        float loudest = 0.0f;
        const DWORD began = GetTickCount();
        while (loudest <= 0.02f && GetTickCount() - began < 3000) {
            Sleep(20);
            loudest = rztest::LoudestCapturedSince(heardBefore);
        }
        EXPECT_GT(loudest, 0.02f) << "the movie's sound did not reach the mix";
    }

    TickClock = GetTimeMs;
    BinkSetTestClock(realClock);
    SetCurrentDirectoryA(base);
    MainWindow = nullptr;
    DeleteLevelManager();
    StopEngine();
    DestroyWindow(window);
}

} // namespace
