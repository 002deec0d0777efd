// The engine with the real Direct3D 9 driver on a window, for driver tests.
//
// DriverTest boots the engine with the counting allocator and this driver
// (through the counting proxies of the device seam), opens it on a window of
// the asked client size and starts it; at the end it stops, closes and shuts
// down, and every block allocated through the engine must be freed.
#ifndef D3D9FIXTURE_H
#define D3D9FIXTURE_H

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "bacamera.h"
#include "baraster.h"
#include "batextur.h"
#include "d3d9device.h"
#include "d3d9proxy.h"

namespace rzd3d9test {

// A shown top-level window whose client area is width × height.
HWND CreateTestWindow(int width, int height);
// Handles the window messages waiting on this thread.
void PumpMessages();

struct DriverOptions {
    bool softwareTransform = true;
    bool start = true;
    bool proxies = true;
    // The fixture makes camera, depth, camera-texture and texture rasters
    // itself (standard slots 4, 5) with fixed formats, so tests outside the
    // raster module do not depend on its format choice; raster tests turn
    // this off.
    bool testRasters = true;
    int width = 160;
    int height = 120;
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs between boot and open (injections, pool sizes).
    virtual void BeforeOpen() {}

    // The steps SetUp takes, for tests that stop before some of them.
    bool Boot();
    bool Open();
    bool Start();
    void Shutdown();

    // A camera on a frame with a camera raster (and a depth buffer when
    // asked) of the given size; DeleteCamera destroys all of it.
    RzCamera *NewCamera(int width, int height, bool depth);
    void DeleteCamera(RzCamera *camera);

    DriverOptions options;
    HWND window = nullptr;
};

// A camera texture's texture becomes a plain one (not a render target) while
// this is set.
extern bool gTestCameraTextureIsTarget;

// The pixel at (x, y) of a render-target surface, read back through system
// memory (A8R8G8B8 / X8R8G8B8 targets). 0 when the read failed. The surface
// is also written as "<name>.bmp" beside the test program when a name is
// given, for a person to look at.
D3DCOLOR ReadPixel(IDirect3DSurface9 *surface, int x, int y, const char *name = nullptr);
// Every pixel word of such a surface, row by row (width words a row); empty
// when the read failed. Written as "<name>.bmp" as above.
std::vector<RzUInt32> ReadPixels(IDirect3DSurface9 *surface, const char *name = nullptr);
// Writes 0xRRGGBB words, width × height row by row from the top, as the PNG
// file `path` (opaque). False when the sizes disagree or the write failed.
bool WritePng(const char *path, int width, int height, const std::vector<RzUInt32> &pixels);
// The device's back buffer, each pixel 0xRRGGBB (its alpha byte means
// nothing there), row by row; its size in *width and *height when asked.
// Empty when the read failed. Written as the PNG file `png` when given.
std::vector<RzUInt32> ReadBackBuffer(const char *png = nullptr, int *width = nullptr, int *height = nullptr);

// A texture of w × h pixels given as ARGB words row by row (a managed
// A8R8G8B8 texture raster, nearest filtering, wrap); null when the raster
// could not be made. The caller releases it.
RzNamedTexture *NewTexture(int w, int h, const std::vector<RzUInt32> &argb);

// Red, green, blue, alpha bytes.
RzRGBA Rgba(RzUInt8 red, RzUInt8 green, RzUInt8 blue, RzUInt8 alpha);

}  // namespace rzd3d9test

#endif
