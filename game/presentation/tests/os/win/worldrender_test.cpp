// The world render on a real device: the screen copy is cleared with the
// background colour of command 23 and drawn onto the main camera as one
// full-screen quad; "ClearBackgroundBlack" blackens the clear until
// "iMsgAfterLevelLoad". The read-back image is kept as worldrender_test.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstring>
#include <vector>

#include "baimage.h"
#include "baworld.h"
#include "renderextensions.h"
#include "commandpacket.h"
#include "d3d9device.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "message.h"
#include "rztpng.h"
#include "screencopy.h"
#include "torvoworld.h"
#include "worldrender_fixture.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

HWND MakeWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "worldrender_test";
    RegisterClassA(&windowClass);
    RECT rect = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowA("worldrender_test", "worldrender_test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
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

// The RGB of the four corners (a few pixels in), each 0xRRGGBB.
std::vector<std::uint32_t> Corners(const char *png) {
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = BackBuffer(&width, &height);
    std::vector<std::uint32_t> corners;
    if (pixels.empty()) {
        return corners;
    }
    SavePng(pixels, width, height, png);
    for (const int y : {2, height - 3}) {
        for (const int x : {2, width - 3}) {
            corners.push_back(pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFFu);
        }
    }
    return corners;
}

RzBspSector *DisableSector(RzBspSector *sector, void *) {
    if (SectorData *data = GetSectorData(sector)) {
        data->enabled = 0;
    }
    return sector;
}

// The pixel at the centre, 0xRRGGBB.
std::uint32_t Centre() {
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = BackBuffer(&width, &height);
    return pixels.empty() ? 0xDEADu : pixels[static_cast<std::size_t>(height / 2 * width + width / 2)] & 0xFFFFFFu;
}

TEST(WorldRenderTest, BackgroundColourAndClearBlack) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    EngineStartParams params = {};
    params.width = kWidth;
    params.height = kHeight;
    params.depth = 32;
    params.zBufferDepth = 16;
    params.window = &window;
    ASSERT_TRUE(StartEngine(params));
    ASSERT_NE(MainCamera, nullptr);
    // The level resource whose world the world render draws.
    RzBspWorld *quadWorld = AddRedQuadLevel();
    ASSERT_NE(quadWorld, nullptr);

    fwtest::PacketBuilder b;
    b.Class("TorvoWorld").Text(0, "render").Int(23, static_cast<std::int32_t>(0xFF0000FFu));
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    TorvoWorld *world =
        static_cast<TorvoWorld *>(CEntityFactory::Create("TorvoWorld", CCommandPacket(bytes.data(), bytes.size())));
    ASSERT_NE(world, nullptr);
    ASSERT_NE(GetScreenCopyCamera(), nullptr);
    CMessageRef render;
    render.Register("render", "RzCamera*");
    CMessageRef after;
    after.Register("iMsgAfterLevelLoad", nullptr);
    std::uint32_t black = 0;
    GameEventIdFromName(&black, "ClearBackgroundBlack");

    const std::uint32_t blue = 0x0000FF;
    const std::uint32_t red = 0xFF0000;
    BroadcastMessage(render, MainCamera);
    EXPECT_EQ(Corners("worldrender_test.png"), std::vector<std::uint32_t>(4, blue));
    EXPECT_EQ(Centre(), red);
    SendGameEvent(&black, nullptr);
    BroadcastMessage(render, MainCamera);
    EXPECT_EQ(Corners("worldrender_black.png"), std::vector<std::uint32_t>(4, 0u));
    EXPECT_EQ(Centre(), red);
    BroadcastMessage(after, nullptr);
    BroadcastMessage(render, MainCamera);
    EXPECT_EQ(Corners("worldrender_after.png"), std::vector<std::uint32_t>(4, blue));
    // A sector switched off (enabled word 0) is not drawn.
    RzBspWorldEachSector(quadWorld, DisableSector, nullptr);
    BroadcastMessage(render, MainCamera);
    EXPECT_EQ(Corners("worldrender_sectoroff.png"), std::vector<std::uint32_t>(4, blue));
    EXPECT_EQ(Centre(), blue);

    after.Unregister();
    render.Unregister();
    delete world;
    FreeLevelResources();
    StopEngine();
    DestroyWindow(window);
}

} // namespace
