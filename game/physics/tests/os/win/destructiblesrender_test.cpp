// Breakable objects on a real device: the generated game level's crate
// shows its next stage after scripted hits. The read-back images are kept
// as bustable_before.png and bustable_after.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "baimage.h"
#include "bustable.h"
#include "commandhandler.h"
#include "d3d9device.h"
#include "frameloop.h"
#include "gameutilities.h"
#include "levelmanager.h"
#include "rztpng.h"
#include "hero.h"
#include "heroservices.h"
#include "samplegame.h"

namespace {

// Starts the sample level in its own window, turns the hero's camera to the crate and reads the
// back buffer three times: twice before the hit and once after it. The two early captures must
// agree around the crate, so a change in the third can be put down to the damage. All comparisons
// run on colour values held in row order, and the window, level, PNG files and pixel indexes share
// the one size given here.
const int kWidth = 320;
const int kHeight = 240;
// The sample level's breakable crate.
const std::int32_t kCrateId = 3500;

HWND MakeWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "destructibles_test";
    RegisterClassA(&windowClass);
    RECT rect = {0, 0, kWidth, kHeight};
    // Grows the rectangle by the borders and title bar, so that the client area, not the whole
    // window, measures 320 by 240.
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowA("destructibles_test", "destructibles_test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

// One frame's render step without its show; the back buffer as 0xRRGGBB.
std::vector<std::uint32_t> RenderAndRead() {
    // Draws into the back buffer without presenting it, because a present may leave the back
    // buffer's contents undefined.
    BroadcastIfRegistered(MsgDoRender, MainCamera);
    std::vector<std::uint32_t> pixels;
    IDirect3DDevice9 *device = RzD3D9State.device;
    IDirect3DSurface9 *surface = nullptr;
    // Any failure from here on yields an empty vector, which callers can tell by its size. A
    // successful GetBackBuffer adds a reference, so the surface is released at the end.
    if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        return pixels;
    }
    D3DSURFACE_DESC desc;
    IDirect3DSurface9 *copy = nullptr;
    // The device's back buffer is read through a copy: GetRenderTargetData needs a system-memory
    // surface of the same size and format, hence the values taken from the description.
    if (SUCCEEDED(surface->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(device->GetRenderTargetData(surface, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            pixels.resize(static_cast<std::size_t>(desc.Width) * desc.Height);
            for (UINT row = 0; row < desc.Height; ++row) {
                // Pitch counts bytes and may be larger than the row's pixels, so the row start is
                // worked out in bytes before the cast. Reading whole 32-bit values relies on a
                // format with four bytes per pixel.
                const auto *line = reinterpret_cast<const std::uint32_t *>(
                    static_cast<const std::uint8_t *>(locked.pBits) + row * locked.Pitch);
                for (UINT x = 0; x < desc.Width; ++x) {
                    // Drops the top byte, which is alpha or unused, so that only colour takes part
                    // in comparisons.
                    pixels[row * desc.Width + x] = line[x] & 0xFFFFFFu;
                }
            }
            copy->UnlockRect();
        }
        copy->Release();
    }
    surface->Release();
    return pixels;
}

void SavePng(const std::vector<std::uint32_t> &pixels, const char *name) {
    RzPixelImage *image = RzPixelImageNewWithPixels(kWidth, kHeight, 32);
    // Nothing is written unless the capture has exactly 320 * 240 = 76800 pixels; an image already
    // made is freed first.
    if (!image || pixels.size() != static_cast<std::size_t>(kWidth * kHeight)) {
        if (image) {
            RzPixelImageDelete(image);
        }
        return;
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y * kWidth + x)];
            // Rows are found by the image's own stride. The bytes go out as red, green, blue and
            // full alpha: 0x123456 becomes 0x12, 0x34, 0x56, 255.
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

// Pixels that differ within `radius` of (cx, cy): the rest of the level
// (sparks, scrolling panels) moves by itself.
int CountDifferent(const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b, int cx, int cy,
                   int radius) {
    int n = 0;
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            // Clips the square to the screen, so a crate near an edge is simply compared over
            // fewer pixels.
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
                continue;
            }
            const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
            // Positions beyond the end of either capture add nothing, so an empty capture gives a
            // count of 0.
            n += i < a.size() && i < b.size() && a[i] != b[i] ? 1 : 0;
        }
    }
    return n;
}

TEST(DestructiblesRenderTest, TheCratesNextStageShowsAfterScriptedHits) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    char base[MAX_PATH] = {};
    // Remembered so that the PNG files, written by relative name, land here whatever the current
    // folder is by then.
    GetCurrentDirectoryA(sizeof base, base);
    std::string folder;
    ASSERT_TRUE(fwtest::StartSampleGameLevel(&window, kWidth, kHeight, "destructibles_data", &folder));
    EnableRender(true);

    // The cast is unchecked: the id has to belong to a Bustable in the generated level.
    auto *crate = static_cast<Bustable *>(FindEntityByInstanceId(kCrateId));
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->Stages().GetCount(), 3u);
    // The world render draws from the camera the hero sends on its tick:
    // turned towards the crate.
    ASSERT_NE(Hero, nullptr);
    const RzV3d *crateAt = GetObjectWorldPosition(crate->Stages().GetCurrentClump());
    ASSERT_NE(crateAt, nullptr);
    Hero->CameraSetup().target = {crateAt->x, crateAt->y, crateAt->z};
    Hero->Tick();
    const std::vector<std::uint32_t> before = RenderAndRead();
    // A control capture with no tick or damage in between, showing that drawing alone does not
    // change the crate.
    const std::vector<std::uint32_t> again = RenderAndRead();
    const Vector3 none = {0.0f, 0.0f, 0.0f};
    // The hit has no place, push or normal; 40 points alone must move the crate from its first
    // stage to index 1, not on to index 2.
    crate->ApplyDamage(none, none, none, 40.0f);
    EXPECT_EQ(crate->Stages().GetCurrentIndex(), 1u);
    const std::vector<std::uint32_t> after = RenderAndRead();
    SetCurrentDirectoryA(base);
    SavePng(before, "bustable_before.png");
    SavePng(after, "bustable_after.png");
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kWidth * kHeight));
    // Where the crate stands on the screen.
    RzV3d at = {};
    // Asked for again, since the current clump after the hit is that of the new stage.
    RzV3d *where = GetObjectWorldPosition(crate->Stages().GetCurrentClump());
    ASSERT_NE(where, nullptr);
    ASSERT_TRUE(ProjectToRaster(&at, where));
    const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
    EXPECT_EQ(CountDifferent(before, again, cx, cy, 20), 0) << "the crate stays as it is by itself";
    // A radius of 20 covers 41 * 41 = 1681 pixels, so more than about an eighth of them must
    // change.
    EXPECT_GT(CountDifferent(before, after, cx, cy, 20), 200) << "the second stage's model shows";

    DeleteLevelManager();
    StopEngine();
    // The window goes last, because the level was started on its handle.
    DestroyWindow(window);
}

} // namespace
