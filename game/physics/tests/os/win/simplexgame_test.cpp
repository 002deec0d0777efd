// The generated game level on a real device: the SimplexTest box is drawn
// above the floor when the level starts and, after the physics manager has
// stepped it, rests on the floor, still drawn. The two read-back frames are
// kept as simplexgame_start.png and simplexgame_rest.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "baimage.h"
#include "d3d9device.h"
#include "frameloop.h"
#include "fysxlist.h"
#include "fysxsimplex.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "levelmanager.h"
#include "plcore/bamatrix.h"
#include "rztpng.h"
#include "hero.h"
#include "heroservices.h"
#include "samplegame.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

HWND MakeWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "simplexgame_test";
    RegisterClassA(&windowClass);
    RECT rect = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowA("simplexgame_test", "simplexgame_test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

// Renders one frame into the back buffer and reads it as 0xRRGGBB pixels,
// kept in the named file.
std::vector<std::uint32_t> RenderFrame(const char *file) {
    EnableRender(true);
    BroadcastIfRegistered(MsgDoRender, MainCamera);
    std::vector<std::uint32_t> pixels;
    IDirect3DDevice9 *device = RzD3D9State.device;
    IDirect3DSurface9 *surface = nullptr;
    if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        return pixels;
    }
    D3DSURFACE_DESC desc;
    IDirect3DSurface9 *copy = nullptr;
    if (SUCCEEDED(surface->GetDesc(&desc)) && desc.Width == kWidth && desc.Height == kHeight &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(device->GetRenderTargetData(surface, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
            for (int row = 0; row < kHeight; ++row) {
                std::memcpy(&pixels[static_cast<std::size_t>(row) * kWidth],
                            static_cast<const std::uint8_t *>(locked.pBits) + row * locked.Pitch, kWidth * 4);
            }
            copy->UnlockRect();
        }
        copy->Release();
    }
    surface->Release();
    RzPixelImage *image = pixels.empty() ? nullptr : RzPixelImageNewWithPixels(kWidth, kHeight, 32);
    if (image) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t p = pixels[static_cast<std::size_t>(y * kWidth + x)];
                std::uint8_t *out = image->pixels + y * image->stride + 4 * x;
                out[0] = static_cast<std::uint8_t>(p >> 16);
                out[1] = static_cast<std::uint8_t>(p >> 8);
                out[2] = static_cast<std::uint8_t>(p);
                out[3] = 255;
            }
        }
        RztPngImageWrite(image, file);
        RzPixelImageDelete(image);
    }
    for (std::uint32_t &p : pixels) {
        p &= 0xFFFFFFu;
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
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    std::string folder;
    ASSERT_TRUE(fwtest::StartSampleGameLevel(&window, kWidth, kHeight, "simplexgame_data", &folder));
    // The world render draws from the camera the hero sends on its tick.
    ASSERT_NE(Hero, nullptr);
    Hero->Tick();

    FysxSimplex *body = static_cast<FysxSimplex *>(FysxSimplexList.First());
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
    const std::vector<std::uint32_t> rest = RenderFrame("simplexgame_rest.png");
    EXPECT_TRUE(RedAtCentre(rest, m)) << "box drawn resting on the floor";

    SetCurrentDirectoryA(base);
    DeleteLevelManager();
    StopEngine();
    DestroyWindow(window);
}

} // namespace
