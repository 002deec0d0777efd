// The generated demo level running on a real device: the world render draws
// the level through the screen copy under the sky dome, from the camera the
// placeholder hero sets up. Two screenshots a second apart differ only where
// something moves: the scrolling stripe (and the sparks over the crate,
// which this check leaves out). The shots are kept as demoworld_0.png and
// demoworld_1.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "appshell.h"
#include "baimage.h"
#include "frameloop.h"
#include "levelmanager.h"
#include "rztbmp.h"
#include "rztpng.h"
#include "samplegame.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

HWND MakeWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "demoworld_test";
    RegisterClassA(&windowClass);
    RECT rect = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowA("demoworld_test", "demoworld_test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

// A screenshot of the next frame as 0xRRGGBB pixels, row by row from the
// top; empty when none was written.
std::vector<std::uint32_t> Shoot(int index) {
    const std::string name = "screenshot" + std::to_string(index) + ".bmp";
    std::vector<std::uint32_t> pixels;
    ScreenshotRequested = 1;
    RunFrame();
    RzPixelImage *image = RztBmpImageRead(name.c_str());
    if (!image) {
        return pixels;
    }
    if (image->width == kWidth && image->height == kHeight && image->depth == 32) {
        pixels.resize(static_cast<std::size_t>(kWidth * kHeight));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const RzUInt8 *p = image->pixels + y * image->stride + 4 * x;
                pixels[static_cast<std::size_t>(y * kWidth + x)] =
                    (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
            }
        }
    }
    RzPixelImageDelete(image);
    return pixels;
}

void SavePng(const std::vector<std::uint32_t> &pixels, const std::string &path) {
    RzPixelImage *image = RzPixelImageNewWithPixels(kWidth, kHeight, 32);
    if (!image) {
        return;
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y * kWidth + x)];
            RzUInt8 *out = image->pixels + y * image->stride + 4 * x;
            out[0] = static_cast<RzUInt8>(p >> 16);
            out[1] = static_cast<RzUInt8>(p >> 8);
            out[2] = static_cast<RzUInt8>(p);
            out[3] = 255;
        }
    }
    RztPngImageWrite(image, path.c_str());
    RzPixelImageDelete(image);
}

TEST(DemoWorldTest, SkyFloorAndGlowShowAndOnlyTheStripeMovesInASecond) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    std::string folder;
    ASSERT_TRUE(fwtest::StartSampleGameLevel(&window, kWidth, kHeight, "demoworld_data", &folder));
    MainWindow = window;
    EnableRender(true);
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame();
    }
    const std::vector<std::uint32_t> first = Shoot(0);
    Sleep(1000);
    RunFrame();
    const std::vector<std::uint32_t> second = Shoot(1);
    SetCurrentDirectoryA(base);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(kWidth * kHeight));
    ASSERT_EQ(second.size(), first.size());
    SavePng(first, "demoworld_0.png");
    SavePng(second, "demoworld_1.png");
    auto at = [&](const std::vector<std::uint32_t> &shot, int x, int y) {
        return shot[static_cast<std::size_t>(y * kWidth + x)];
    };

    // Sky in both top corners (the corner view sits below the top edge).
    const std::uint32_t sky = 0x78AAEBu;
    EXPECT_EQ(at(first, 0, 0), sky);
    EXPECT_EQ(at(first, kWidth - 1, 0), sky);
    // The stone floor along the bottom: grey, neither black nor sky.
    int floor = 0;
    for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t p = at(first, x, kHeight - 4);
        const std::uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
        floor += r == g && g == b && r >= 0x30;
    }
    EXPECT_GT(floor, kWidth * 3 / 4) << "floor";
    // The ".blend" glow panel left of the crate: its crate checks tinted
    // blue by its prelight, the white ones clearly bluer than red.
    int glow = 0;
    for (int y = 95; y < 140; ++y) {
        for (int x = 0; x < 80; ++x) {
            const std::uint32_t p = at(first, x, y);
            glow += (p & 0xFF) > (p >> 16) + 80;
        }
    }
    EXPECT_GT(glow, 400) << "glow panel";

    // A second later only what moves has changed: the stripe scrolled within
    // its panel (right of the crate); the sparks over the crate are left out.
    const int stripeLeft = 215, stripeRight = 310, stripeTop = 95, stripeBottom = 135;
    const int sparksLeft = 110, sparksRight = 210, sparksTop = 85, sparksBottom = 135;
    int inStripe = 0, elsewhere = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (at(first, x, y) == at(second, x, y)) {
                continue;
            }
            const bool stripe = x >= stripeLeft && x < stripeRight && y >= stripeTop && y < stripeBottom;
            const bool sparks = x >= sparksLeft && x < sparksRight && y >= sparksTop && y < sparksBottom;
            inStripe += stripe;
            elsewhere += !stripe && !sparks;
        }
    }
    EXPECT_GT(inStripe, 50) << "the stripe did not move";
    EXPECT_EQ(elsewhere, 0) << "pixels changed outside the stripe";

    MainWindow = nullptr;
    DeleteLevelManager();
    StopEngine();
    DestroyWindow(window);
}

} // namespace
