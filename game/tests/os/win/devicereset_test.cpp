// The demo level across a lost device: the device seam reports the device
// lost and ready to be reset in the middle of the level; the engine lets go
// of everything it made in video memory (Direct3D refuses the reset while
// any of it is alive), resets the device and makes it all again. The
// read-back images of one frame drawn before and after the reset are kept
// as devicereset_before.png and devicereset_after.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "d3d9proxy.h"
#include "demoview.h"
#include "gameoptions.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// The proxies are taken out again however the test ends.
struct Proxies {
    Proxies() { rzd3d9test::InstallProxies(); }
    ~Proxies() { rzd3d9test::RemoveProxies(); }
};

int Red(std::uint32_t p) { return static_cast<int>(p >> 16); }
int Green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

// The fountain's yellow sparks.
bool Spark(std::uint32_t p) { return Red(p) > 200 && Green(p) > 180 && Blue(p) < 150; }

// A bright warm pixel, as a spark draws it (the scene has none outside
// the fountain: the lit crate's white is bluish, the box's beige pale).
bool Sparkish(std::uint32_t p) { return Red(p) > 200 && Green(p) > 120 && Blue(p) < 160; }

// Pixels that differ between two shots of one size, leaving out those set
// in `skip` and those where the later shot `b` shows a spark: now and then
// one flies out of the rectangle the earlier drawings gave the particles.
long Differing(const fwtest::Shot &a, const fwtest::Shot &b, const std::vector<bool> &skip) {
    long n = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        n += a.pixels[i] != b.pixels[i] && !skip[i] && !Sparkish(b.pixels[i]) ? 1 : 0;
    }
    return n;
}

// From high above and behind the scene looking down across it, far enough
// back that the crate's sparks leave most of the picture to compare: sky,
// floor, the blended panel, the lit crate and the fountain's particles
// (written into the dynamic vertex ring each frame), so that textures,
// render states, static and dynamic buffers all take part in the picture.
// The particles move each time the frame is drawn, tick or not, so a later
// drawing puts them on pixels that no earlier one did: the rectangle round
// every pixel that changes over a few drawings, with a margin, is left out
// of the comparison.
class DeviceResetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(view.Start(kWidth, kHeight, "devicereset_data", fwtest::WithoutEnemies()));
        // The frame-rate figure changes from drawing to drawing: off.
        GameOptions.showFrameRate = 0;
        ASSERT_TRUE(view.Look({0.0f, 12.0f, -12.0f}, {0.0f, -1.0f, 18.0f}));
        view.Run(20);
        before = view.Shoot("devicereset_before.png");
        ASSERT_EQ(before.width, kWidth);
        ASSERT_EQ(before.height, kHeight);
        int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
        long moved = 0;
        for (int drawing = 0; drawing < 4; ++drawing) {
            const fwtest::Shot again = view.Shoot();
            ASSERT_EQ(again.width, kWidth);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    if (again.At(x, y) != before.At(x, y)) {
                        x0 = std::min(x0, x);
                        y0 = std::min(y0, y);
                        x1 = std::max(x1, x + 1);
                        y1 = std::max(y1, y + 1);
                        ++moved;
                    }
                }
            }
        }
        // The crate's spray and the fountain left of it move; a tenth of
        // the picture a drawing leaves room for both.
        ASSERT_LT(moved, 4 * kWidth * kHeight / 10) << "more than the particles moves between drawings";
        const int margin = 8;
        x0 = std::max(x0 - margin, 0);
        y0 = std::max(y0 - margin, 0);
        x1 = std::min(x1 + margin, kWidth);
        y1 = std::min(y1 + margin, kHeight);
        ASSERT_LT((x1 - x0) * (y1 - y0), kWidth * kHeight / 4) << "the particles' rectangle leaves little to compare";
        moving.assign(before.pixels.size(), false);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                moving[static_cast<std::size_t>(y * kWidth + x)] = true;
            }
        }
        // The next frame finds the device lost and ready to be reset.
        resets = rzd3d9test::Log().Count("Reset");
        rzd3d9test::Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
        after = view.Shoot("devicereset_after.png");
    }

    Proxies proxies;
    fwtest::DemoView view;
    fwtest::Shot before;
    fwtest::Shot after;
    std::vector<bool> moving;
    long resets = 0;
};

// Direct3D takes the reset only when nothing of the engine's is left in
// video memory; after it the level draws on, particles and all.
TEST_F(DeviceResetTest, TheDeviceIsResetInTheMiddleOfTheLevelAndTheLevelDrawsOn) {
    EXPECT_EQ(rzd3d9test::Log().Count("Reset"), resets + 1) << "the device was not reset";
    EXPECT_EQ(rzd3d9test::RealDevice()->TestCooperativeLevel(), D3D_OK)
        << "the reset was refused: something in video memory outlived it";
    ASSERT_EQ(after.width, kWidth);
    EXPECT_GT(after.Count(0, 0, kWidth, kHeight, Spark), 200) << "particles after the reset";
    view.Run(3);
    EXPECT_GT(view.Shoot().Count(0, 0, kWidth, kHeight, Spark), 200);
    EXPECT_EQ(rzd3d9test::RealDevice()->TestCooperativeLevel(), D3D_OK);
}

// The same frame drawn after the reset is the same picture, and after a
// second and a third reset too: Wine's device keeps, across a reset, the
// active-light slots of the lights that were on, so unless the engine
// switches its lights off first the slots run out after a reset or two, and
// the lit clumps (the crate and the box beside it) draw by ambient light
// alone.
TEST_F(DeviceResetTest, TheSameFrameShowsTheSamePictureAfterTheReset) {
    ASSERT_EQ(after.width, kWidth);
    EXPECT_EQ(Differing(before, after, moving), 0) << "pixels changed across the reset";
    for (int reset = 2; reset <= 3; ++reset) {
        rzd3d9test::Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
        const fwtest::Shot again = view.Shoot();
        ASSERT_EQ(again.width, kWidth);
        EXPECT_EQ(rzd3d9test::Log().Count("Reset"), resets + reset);
        EXPECT_EQ(Differing(before, again, moving), 0) << "pixels changed across reset " << reset;
    }
}

}  // namespace
