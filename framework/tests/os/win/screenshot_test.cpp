// Screenshots on a real device, windowed and full screen: a frame of a red
// clear with a green rectangle (drawn through a sub-raster camera) is shown
// by RunFrame, which then writes the next free screenshotN.bmp; the file
// holds the frame, and a shot already in the folder is kept. (Here the
// front-buffer copy reads back empty, so the shot comes from the back buffer
// kept before the show.)
#include <gtest/gtest.h>

#include <windows.h>

#include <d3d9.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "appshell.h"
#include "bacamera.h"
#include "baimage.h"
#include "baraster.h"
#include "batextur.h"
#include "camerahelpers.h"
#include "d3d9device.h"
#include "d3d9rendst.h"
#include "enginestart.h"
#include "frameloop.h"
#include "rztbmp.h"

namespace {

const RzRasterRect kGreen = {40, 30, 100, 50};

HWND MakeWindow(bool fullScreen, int width, int height) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "screenshot_test";
    RegisterClassA(&windowClass);
    const DWORD style = fullScreen ? WS_POPUP | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, style, FALSE);
    // Windowed, away from the screen's corner, so the crop has to find it.
    const int at = fullScreen ? 0 : 50;
    return CreateWindowA("screenshot_test", "screenshot_test", style, at, at, rect.right - rect.left,
                         rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

std::vector<char> ReadWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shot files in the current directory.
std::vector<std::string> Shots() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("screenshot", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

void ShootOnce(bool fullScreen, const char *folderName) {
    const int width = fullScreen ? 640 : 320;
    const int height = fullScreen ? 480 : 240;
    HWND window = MakeWindow(fullScreen, width, height);
    ASSERT_NE(window, nullptr);
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    const std::string folder = std::string(base) + "\\" + folderName;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    // A shot of an earlier run, in the place of the first name.
    { std::ofstream("screenshot0.bmp", std::ios::binary) << "earlier"; }

    EngineStartParams params = {};
    params.width = width;
    params.height = height;
    params.depth = 32;
    params.flags = fullScreen ? 1 : 0;
    params.zBufferDepth = 16;
    params.window = &window;
    ASSERT_TRUE(StartEngine(params));
    ASSERT_NE(MainCamera, nullptr);
    ASSERT_EQ(MainCamera->frameBuffer->width, width);
    MainWindow = window;
    EnableRender(true);
    RunFrame();  // the first show settles the presentation interval (a device reset)

    // The frame: red, and green through a sub-raster camera; RunFrame shows it.
    const RzRGBA red = {255, 0, 0, 255};
    const RzRGBA green = {0, 255, 0, 255};
    RzCameraClearBuffers(MainCamera, &red, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH);
    RzCamera *sub = CreateSubRasterCamera(kGreen);
    ASSERT_NE(sub, nullptr);
    RzCameraClearBuffers(sub, &green, RZ_CAMERA_CLEAR_IMAGE);
    DestroyCamera(sub);
    ScreenshotRequested = 1;
    RunFrame();
    EXPECT_EQ(ScreenshotRequested, 0);

    const std::vector<std::string> shots = Shots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(std::string(ReadWhole("screenshot0.bmp").data(), 7), "earlier");
    const std::string shot = shots[0] == "screenshot0.bmp" ? shots[1] : shots[0];
    RzPixelImage *image = RztBmpImageRead(shot.c_str());
    ASSERT_NE(image, nullptr) << shot;
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    int wrong = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const RzUInt8 *p = image->pixels + y * image->stride + (image->depth == 32 ? 4 : 3) * x;
            const bool inGreen =
                x >= kGreen.x && x < kGreen.x + kGreen.width && y >= kGreen.y && y < kGreen.y + kGreen.height;
            const RzUInt8 want[3] = {static_cast<RzUInt8>(inGreen ? 0 : 255), static_cast<RzUInt8>(inGreen ? 255 : 0),
                                     0};
            wrong += image->depth == 32 ? (p[0] != want[0] || p[1] != want[1] || p[2] != want[2]) : 1;
        }
    }
    EXPECT_EQ(wrong, 0) << shot << " differs from the frame";
    RzPixelImageDelete(image);

    MainWindow = nullptr;
    StopEngine();
    DestroyWindow(window);
    SetCurrentDirectoryA(base);
}

TEST(ScreenshotTest, WindowedShotHoldsTheClientArea) { ShootOnce(false, "shots_windowed"); }

// A 320 × 240 window with the engine started on it.
bool StartSmallWindowed(HWND *window) {
    *window = MakeWindow(false, 320, 240);
    if (!*window) {
        return false;
    }
    EngineStartParams params = {};
    params.width = 320;
    params.height = 240;
    params.depth = 32;
    params.zBufferDepth = 16;
    params.window = window;
    return StartEngine(params);
}

int previousLoads = 0;
RzNamedTexture *CountingLoader(const RzChar *, const RzChar *) {
    ++previousLoads;
    return nullptr;
}

// After the shell's start, a texture is read from its DDS file first; a
// name without one goes to the loader the engine had before.
TEST(ScreenshotTest, TexturesComeFromTheirDdsFilesFirst) {
    HWND window = nullptr;
    ASSERT_TRUE(StartSmallWindowed(&window));
    // A 4 × 4 picture of 32-bit ARGB texels, byte by byte.
    std::vector<unsigned char> dds(128 + 4 * 4 * 4, 0x80);
    const std::uint32_t head[] = {0x20534444u, 124, 0x1007, 4, 4, 0, 0, 0};
    std::memcpy(dds.data(), head, sizeof head);
    std::memset(dds.data() + 32, 0, 96);
    const std::uint32_t format[] = {32, 0x41, 0, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0x1000};
    std::memcpy(dds.data() + 76, format, sizeof format);
    { std::ofstream("ddsfirst.dds", std::ios::binary).write(reinterpret_cast<const char *>(dds.data()), dds.size()); }
    RzNamedTextureSetLoader(CountingLoader);
    EnginePlatformInstallTextureLoader();
    previousLoads = 0;
    RzNamedTexture *texture = RzNamedTextureLoad("ddsfirst", nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->raster->width, 4);
    EXPECT_EQ(previousLoads, 0);
    RzNamedTextureRelease(texture);
    EXPECT_EQ(RzNamedTextureLoad("nodds", nullptr), nullptr);
    EXPECT_EQ(previousLoads, 1);
    std::remove("ddsfirst.dds");
    StopEngine();
    DestroyWindow(window);
}

// A frame starts from linear filtering on the first sampler (at the device)
// and alpha blending on (queued for the next draw).
TEST(ScreenshotTest, AFrameStartsFromLinearFilteringAndAlphaBlending) {
    HWND window = nullptr;
    ASSERT_TRUE(StartSmallWindowed(&window));
    MainWindow = window;
    EnableRender(true);
    RunFrame();  // the first show settles the presentation interval (a device reset)
    ASSERT_NE(RzD3D9State.device, nullptr);
    for (D3DSAMPLERSTATETYPE type : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER}) {
        RzD3D9State.device->SetSamplerState(0, type, D3DTEXF_POINT);
        RzD3D9ApplySamplerState(0, type, D3DTEXF_POINT);
    }
    RzD3D9QueueRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    RunFrame();
    for (D3DSAMPLERSTATETYPE type : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER}) {
        DWORD value = 0;
        RzD3D9State.device->GetSamplerState(0, type, &value);
        EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_LINEAR)) << type;
    }
    RzUInt32 blending = 0;
    RzD3D9CachedRenderState(D3DRS_ALPHABLENDENABLE, &blending);
    EXPECT_EQ(blending, static_cast<RzUInt32>(TRUE));
    MainWindow = nullptr;
    StopEngine();
    DestroyWindow(window);
}

TEST(ScreenshotTest, FullScreenShotHoldsTheScreen) { ShootOnce(true, "shots_full"); }

} // namespace
