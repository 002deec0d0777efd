// The generated game level on a real device: the SimplexTest box is drawn
// above the floor when the level starts and, after the physics manager has
// stepped it, rests on the floor, still drawn. The two read-back frames are
// kept as simplexgame_start.png and simplexgame_rest.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "d3d9fixture.h"
#include "frameloop.h"
#include "fysxstate.h"
#include "fysxsimplex.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "levelmanager.h"
#include "plcore/bamatrix.h"
#include "hero.h"
#include "heroservices.h"
#include "herotestview.h"
#include "samplegame.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// Renders one frame into the back buffer and reads it as 0xRRGGBB pixels,
// kept in the named file.
std::vector<std::uint32_t> RenderFrame(const char *file) {
    EnableRender(true);
    BroadcastIfRegistered(MsgDoRender, MainCamera);
    std::vector<std::uint32_t> pixels = rzd3d9test::ReadBackBuffer(file);
    if (pixels.size() != static_cast<std::size_t>(kWidth) * kHeight) {
        pixels.clear();
    }
    return pixels;
}

// The box's red (material 200, 40, 40 over a reddish prelight) where the
// body's centre projects: red clearly above green and blue.
bool RedAtCentre(const std::vector<std::uint32_t> &pixels, const RzAffineMatrix *m) {
    RzV3d screen;
    if (pixels.empty() || !ProjectToRaster(&screen, &m->pos)) {
        return false;
    }
    const int x = static_cast<int>(screen.x), y = static_cast<int>(screen.y);
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
        return false;
    }
    const std::uint32_t p = pixels[static_cast<std::size_t>(y * kWidth + x)];
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 40 && r > 2 * g && r > 2 * b;
}

TEST(SimplexGameTest, TheBoxFallsOntoTheFloorAndRests) {
    HWND window = rzd3d9test::CreateTestWindow(kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    std::string folder;
    ASSERT_TRUE(fwtest::StartSampleGameLevel(&window, kWidth, kHeight, "simplexgame_data", &folder,
                                             fwtest::WithoutEnemies()));
    // The world render draws from the camera the hero's services send: a
    // view from just in front of the origin along +z, over the floor.
    ASSERT_NE(TheHero, nullptr);
    const HeroTestView view = {{0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 32.0f}};
    HeroSetTestView(&view);

    FysxSimplex *body = static_cast<FysxSimplex *>(Fysx().simplexList.First());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->state, 2);
    RzAffineMatrix *m = body->GetMatrix();
    ASSERT_NE(m, nullptr);
    EXPECT_GT(m->pos.y, 0.0f);  // above the floor at −4
    const std::vector<std::uint32_t> start = RenderFrame("simplexgame_start.png");
    EXPECT_TRUE(RedAtCentre(start, m)) << "box drawn above the floor";

    // Four steps a tick, until it rests (at most 10 s of game time).
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    FrameTime = 1.0f / 15.0f;
    for (int tick = 0; tick < 150 && body->state == 2; ++tick) {
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_EQ(body->state, 1);
    // The box's bottom (1 below its centre) lies on the floor.
    EXPECT_NEAR(m->pos.y, -3.0f, 0.25f);
    EXPECT_NEAR(m->pos.x, 3.0f, 1.0f);
    HeroSetTestView(&view);  // again: the hero's ticks sent its own camera
    const std::vector<std::uint32_t> rest = RenderFrame("simplexgame_rest.png");
    HeroSetTestView(nullptr);
    EXPECT_TRUE(RedAtCentre(rest, m)) << "box drawn resting on the floor";

    SetCurrentDirectoryA(base);
    DeleteLevelManager();
    StopEngine();
    DestroyWindow(window);
}

} // namespace
