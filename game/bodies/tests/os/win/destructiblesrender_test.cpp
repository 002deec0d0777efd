// Breakable objects on a real device: the generated game level's crate
// shows its next stage after scripted hits. The read-back images are kept
// as bustable_before.png and bustable_after.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "bustable.h"
#include "commandhandler.h"
#include "d3d9fixture.h"
#include "frameloop.h"
#include "gameutilities.h"
#include "levelmanager.h"
#include "hero.h"
#include "heroservices.h"
#include "herotestview.h"
#include "samplegame.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
// The sample level's breakable crate.
const std::int32_t kCrateId = 3500;

// One frame's render step without its show; the back buffer as 0xRRGGBB,
// kept in the named PNG file when given.
std::vector<std::uint32_t> RenderAndRead(const char *png = nullptr) {
    BroadcastIfRegistered(MsgDoRender, MainCamera);
    return rzd3d9test::ReadBackBuffer(png);
}

// Pixels that differ within `radius` of (cx, cy): the rest of the level
// (sparks, scrolling panels) moves by itself.
int CountDifferent(const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b, int cx, int cy,
                   int radius) {
    int n = 0;
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
                continue;
            }
            const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
            n += i < a.size() && i < b.size() && a[i] != b[i] ? 1 : 0;
        }
    }
    return n;
}

TEST(DestructiblesRenderTest, TheCratesNextStageShowsAfterScriptedHits) {
    HWND window = rzd3d9test::CreateTestWindow(kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    std::string folder;
    ASSERT_TRUE(fwtest::StartSampleGameLevel(&window, kWidth, kHeight, "destructibles_data", &folder,
                                             fwtest::WithoutEnemies()));
    EnableRender(true);

    auto *crate = static_cast<Bustable *>(FindEntityByInstanceId(kCrateId));
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->Stages().GetCount(), 3u);
    // The world render draws from the camera the hero's services send: a
    // view from just in front of the origin turned towards the crate.
    ASSERT_NE(TheHero, nullptr);
    const RzV3d *crateAt = GetObjectWorldPosition(crate->Stages().GetCurrentClump());
    ASSERT_NE(crateAt, nullptr);
    const HeroTestView view = {{0.0f, 0.0f, 2.0f}, {crateAt->x, crateAt->y, crateAt->z}};
    HeroSetTestView(&view);
    const std::vector<std::uint32_t> before = RenderAndRead("bustable_before.png");
    const std::vector<std::uint32_t> again = RenderAndRead();
    const Vector3 none = {0.0f, 0.0f, 0.0f};
    crate->ApplyDamage(none, none, none, 40.0f);
    EXPECT_EQ(crate->Stages().GetCurrentIndex(), 1u);
    const std::vector<std::uint32_t> after = RenderAndRead("bustable_after.png");
    SetCurrentDirectoryA(base);
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kWidth * kHeight));
    // Where the crate stands on the screen.
    RzV3d at = {};
    RzV3d *where = GetObjectWorldPosition(crate->Stages().GetCurrentClump());
    ASSERT_NE(where, nullptr);
    ASSERT_TRUE(ProjectToRaster(&at, where));
    const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
    EXPECT_EQ(CountDifferent(before, again, cx, cy, 20), 0) << "the crate stays as it is by itself";
    EXPECT_GT(CountDifferent(before, after, cx, cy, 20), 200) << "the second stage's model shows";
    HeroSetTestView(nullptr);

    DeleteLevelManager();
    StopEngine();
    DestroyWindow(window);
}

} // namespace
