// The demo scene on a real device: the engine started on a window, the
// sample data written into a folder, level 5 requested by index; the frame
// rendered into the back buffer shows the textured sectors, the lit clump
// and the clear colour. The read-back image is kept as scene_test.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "baimage.h"
#include "d3d9device.h"
#include "frameloop.h"
#include "levelmanager.h"
#include "rztpng.h"
#include "samplegame.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

HWND MakeWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "scene_test";
    RegisterClassA(&windowClass);
    RECT rect = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowA("scene_test", "scene_test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    return window;
}

// The back buffer as 0xAARRGGBB pixels (empty when it could not be read).
std::vector<std::uint32_t> BackBuffer(int *width, int *height) {
    std::vector<std::uint32_t> pixels;
    IDirect3DDevice9 *device = RzD3D9State.device;
    IDirect3DSurface9 *surface = nullptr;
    if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        return pixels;
    }
    D3DSURFACE_DESC desc;
    IDirect3DSurface9 *copy = nullptr;
    if (SUCCEEDED(surface->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(device->GetRenderTargetData(surface, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            pixels.resize(static_cast<std::size_t>(desc.Width) * desc.Height);
            for (UINT row = 0; row < desc.Height; ++row) {
                std::memcpy(&pixels[row * desc.Width], static_cast<const std::uint8_t *>(locked.pBits) + row * locked.Pitch,
                            desc.Width * 4);
            }
            copy->UnlockRect();
            *width = static_cast<int>(desc.Width);
            *height = static_cast<int>(desc.Height);
        }
        copy->Release();
    }
    surface->Release();
    return pixels;
}

void SavePng(const std::vector<std::uint32_t> &pixels, int width, int height, const char *name) {
    RzPixelImage *image = RzPixelImageNewWithPixels(width, height, 32);
    if (!image) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y * width + x)];
            std::uint8_t *out = image->pixels + y * image->stride + 4 * x;
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
            out[3] = 255;
        }
    }
    RztPngImageWrite(image, name);
    RzPixelImageDelete(image);
}

bool Grey(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r == g && g == b;
}

TEST(SceneTest, LevelFiveShowsTexturedSectorsTheLitClumpTheClearColourAndTheCornerView) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    std::string folder;
    ASSERT_TRUE(fwtest::StartSampleGameLevel(&window, kWidth, kHeight, "scene_data", &folder));

    // The frame's render step without its show, so the back buffer holds it.
    EnableRender(true);
    BroadcastIfRegistered(MsgDoRender, MainCamera);
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = BackBuffer(&width, &height);
    SetCurrentDirectoryA(base);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    SavePng(pixels, width, height, "scene_test.png");
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFFu; };

    // The clear colour above the wall.
    EXPECT_EQ(at(kWidth / 2, 1), 0x000080u);
    // The wall's sand checks, the floor's stone checks and the clump's crate
    // checks, counted by their texture colours (the sectors are prelit white).
    int sandChecks = 0, stone = 0, crate = 0, litWhite = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = at(x, y);
            sandChecks += p == 0xE0B060u || p == 0xB07830u;
            stone += p == 0x808080u || p == 0x404040u;
            crate += ((p >> 16) & 0xFF) > 100 && ((p >> 8) & 0xFF) < 60 && !Grey(p);  // red checks
            // White checks lit by the directional light; under the ambient
            // light alone they would stay below a quarter of full.
            litWhite += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
        }
    }
    EXPECT_GT(sandChecks, width * height / 4) << "wall";
    EXPECT_GT(stone, width * height / 20) << "floor";
    EXPECT_GT(crate, 200) << "clump";
    EXPECT_GT(litWhite, 200) << "clump lit";

    // The corner view draws inside its rectangle only (x 208-303, y 12-83:
    // 0.65-0.95 and 0.05-0.35 of the screen, truncated): its own clear colour
    // in its top corners, the main scene's sand wall on every side of it.
    const int left = kWidth * 65 / 100, right = kWidth * 95 / 100;
    const int top = kHeight * 5 / 100, bottom = kHeight * 35 / 100;
    auto sand = [](std::uint32_t p) { return p == 0xE0B060u || p == 0xB07830u; };
    EXPECT_EQ(at(left, top), 0x203060u);
    EXPECT_EQ(at(right - 1, top), 0x203060u);
    EXPECT_TRUE(sand(at(left - 1, top)));
    EXPECT_TRUE(sand(at(right, top)));
    EXPECT_TRUE(sand(at(left, top - 1)));
    EXPECT_TRUE(sand(at(left, bottom)));
    // Its far sand wall under linear fog: blued towards the fog colour
    // (A0B0C0), never the texture's own colours.
    int fogged = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint32_t p = at(x, y);
            fogged += ((p >> 16) & 0xFF) > (p & 0xFF) && (p & 0xFF) >= 0x70;
        }
    }
    EXPECT_GT(fogged, 200) << "fogged corner wall";

    DeleteLevelManager();
    StopEngine();
    DestroyWindow(window);
}

} // namespace
