// The engine with the real Direct3D 9 driver on a window (see d3d9fixture.h).
#include "d3d9fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "baframe.h"
#include "baimage.h"
#include "d3d9rasterext.h"
#include "d3d9rendst.h"
#include "pipe/p2/baim3d.h"
#include "rztestsupport.h"
#include "rztpng.h"

namespace rzd3d9test {

// TestRasterCreate reads this when it makes a camera texture: true adds render-target usage, false
// gives an ordinary texture of the same format and pool. DriverTest::TearDown puts it back to
// true, so a test that clears it does not affect the next one.
bool gTestCameraTextureIsTarget = true;

namespace {

const char *kWindowClass = "rzd3d9test";

// Depth rasters that borrowed the device's own depth surface.
std::set<RzDeviceRaster *> gBorrowedDepth;

// The result is the format constant already shifted down to one byte, the form raster->format
// holds. A display format outside the five listed gives 0.
RzUInt8 DisplayFormatByte(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8: return RZ_RASTER_FORMAT_8888;
    case D3DFMT_X8R8G8B8: return RZ_RASTER_FORMAT_888;
    case D3DFMT_R5G6B5: return RZ_RASTER_FORMAT_565;
    case D3DFMT_X1R5G5B5: return RZ_RASTER_FORMAT_555;
    case D3DFMT_A1R5G5B5: return RZ_RASTER_FORMAT_1555;
    default: return 0;
    }
}

// Stand-in raster creation (slot 4): camera rasters take the display format
// and no surface of their own; depth buffers of the window's size borrow the
// device's depth surface, others get one; camera textures are render-target
// textures; other rasters managed A8R8G8B8 textures.
RzBool TestRasterCreate(void *, void *object, RzInt32 word) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(object);
    RzD3D9DriverState &s = RzD3D9State;
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    // The word packs type and creation flags in its low bits and the pixel format in bits 8-15.
    // NewTexture passes RZ_RASTER_FORMAT_8888 << 8, so the shift below gives back
    // RZ_RASTER_FORMAT_8888. Camera, camera texture and texture cases then overwrite the requested
    // format; a depth buffer keeps it.
    raster->type = static_cast<RzUInt8>(word & RZ_RASTER_TYPE_MASK);
    raster->creationFlags = static_cast<RzUInt8>(word & RZ_RASTER_CREATION_FLAGS_MASK);
    raster->format = static_cast<RzUInt8>((word >> 8) & 0xFF);
    const bool allocate = (raster->creationFlags & RZ_RASTER_DONT_ALLOCATE) == 0;
    IDirect3DDevice9 *device = s.device;
    switch (raster->type) {
    case RZ_RASTER_CAMERA:
        raster->format = DisplayFormatByte(s.currentMode.format);
        raster->depth = s.currentMode.depth;
        ext->format = s.currentMode.format;
        return 1;
    case RZ_RASTER_DEPTH_BUFFER: {
        raster->depth = s.zBufferDepth;
        ext->format = s.present.AutoDepthStencilFormat;
        // With RZ_RASTER_DONT_ALLOCATE the raster still gets its depth and format, but
        // ext->resource is left as it was. The texture cases below follow the same rule.
        if (!allocate) {
            return 1;
        }
        RECT client;
        GetClientRect(s.window, &client);
        // A client rectangle starts at 0,0, so right and bottom are its width and height. Both
        // must match: in a 640x480 window a 640x480 depth buffer borrows the device's surface, a
        // 640x240 one gets its own.
        if (raster->width == client.right && raster->height == client.bottom) {
            ext->resource = s.deviceDepth;
            // Borrowing takes no reference on the surface, so the raster is noted here for
            // TestRasterDestroy to leave that surface unreleased.
            gBorrowedDepth.insert(raster);
            return 1;
        }
        IDirect3DSurface9 *surface = nullptr;
        if (FAILED(device->CreateDepthStencilSurface(raster->width, raster->height, s.present.AutoDepthStencilFormat,
                                                     D3DMULTISAMPLE_NONE, 0, FALSE, &surface, nullptr))) {
            return 0;
        }
        ext->resource = surface;
        return 1;
    }
    case RZ_RASTER_CAMERA_TEXTURE: {
        raster->depth = 32;
        raster->format = RZ_RASTER_FORMAT_888;
        ext->format = D3DFMT_X8R8G8B8;
        if (!allocate) {
            return 1;
        }
        IDirect3DTexture9 *texture = nullptr;
        // Direct3D 9 accepts render-target usage only in the default pool, which is why this
        // texture is not managed like the ordinary ones.
        const DWORD usage = gTestCameraTextureIsTarget ? D3DUSAGE_RENDERTARGET : 0;
        if (FAILED(device->CreateTexture(raster->width, raster->height, 1, usage, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                         &texture, nullptr))) {
            return 0;
        }
        ext->resource = texture;
        return 1;
    }
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE: {
        raster->depth = 32;
        raster->format = RZ_RASTER_FORMAT_8888;
        ext->format = D3DFMT_A8R8G8B8;
        ext->alpha = 1;
        if (!allocate) {
            return 1;
        }
        IDirect3DTexture9 *texture = nullptr;
        // A managed texture can be locked by the processor, which NewTexture relies on to fill in
        // its pixels. A default-pool texture without dynamic usage would refuse the lock.
        if (FAILED(device->CreateTexture(raster->width, raster->height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         &texture, nullptr))) {
            return 0;
        }
        ext->resource = texture;
        return 1;
    }
    default:
        return 0;
    }
}

// Counterpart of TestRasterCreate. It releases a resource only when the raster is its own parent,
// is not a camera raster and did not borrow the device's depth surface.
RzBool TestRasterDestroy(void *, void *object, RzInt32) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(object);
    RzD3D9UnbindRasterFromStages(raster);
    // A raster with another parent shares that parent's resource, so releasing it here would take
    // the surface away from the parent.
    if (raster->parent != raster) {
        return 1;
    }
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    // The entry is erased whether or not a release follows. Left behind, it would make a later
    // raster allocated at the same address look like a borrower, and its own surface would never
    // be released.
    const bool borrowed = gBorrowedDepth.erase(raster) != 0;
    if (ext->resource != nullptr && !borrowed && raster->type != RZ_RASTER_CAMERA) {
        ext->resource->Release();
    }
    ext->resource = nullptr;
    return 1;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Writes an uncompressed 32-bit BMP: a 14-byte file header, a 40-byte info header, then the pixels
// as they lie in memory. Four-byte pixels need no row padding. A 2x2 image has 16 pixel bytes and
// a file size of 70. The vector must hold width * height pixels; a file that cannot be opened is
// skipped silently.
void WriteBmp(const std::string &path, const std::vector<RzUInt32> &pixels, int width, int height) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    const RzUInt32 imageBytes = static_cast<RzUInt32>(width * height * 4);
    RzUInt8 header[54] = {'B', 'M'};
    // Stores a value low byte first, as BMP requires: 70 becomes 46 00 00 00 in hexadecimal.
    // Header bytes that are not set stay zero, which also marks the image as uncompressed.
    auto put32 = [&header](int at, RzUInt32 value) {
        for (int i = 0; i < 4; i++) {
            header[at + i] = static_cast<RzUInt8>(value >> (8 * i));
        }
    };
    put32(2, 54 + imageBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<RzUInt32>(width));
    put32(22, static_cast<RzUInt32>(-height));  // top-down rows
    header[26] = 1;
    header[28] = 32;
    put32(34, imageBytes);
    std::fwrite(header, 1, sizeof(header), file);
    std::fwrite(pixels.data(), 4, pixels.size(), file);
    std::fclose(file);
}

// The window DriverTest keeps from one test to the next, so that the proxies
// can keep its device too (a device belongs to the window it was made on),
// and the client size it was made with.
HWND gKeptWindow = nullptr;
int gKeptWidth = 0;
int gKeptHeight = 0;

// Sharing is withdrawn while the window still exists, because a kept device belongs to it. The
// call is harmless when no window is kept, so both a size change and the final clean-up can use
// it.
void DestroyKeptWindow() {
    SetShareableWindow(nullptr);
    if (gKeptWindow != nullptr) {
        DestroyWindow(gKeptWindow);
        gKeptWindow = nullptr;
    }
    PumpMessages();
}

// The kept window when it still has the asked client size and is shown as
// made; else a new one, kept from now on.
HWND KeptTestWindow(int width, int height) {
    // This compares the sizes asked for, not the window's present size. A window that a test
    // resized is caught earlier, by KeptWindowIsAsMade in TearDown.
    if (gKeptWindow != nullptr && (width != gKeptWidth || height != gKeptHeight)) {
        DestroyKeptWindow();
    }
    if (gKeptWindow == nullptr) {
        gKeptWindow = CreateTestWindow(width, height);
        gKeptWidth = width;
        gKeptHeight = height;
    }
    SetShareableWindow(gKeptWindow);
    return gKeptWindow;
}

// True when a test left the kept window as it was made: same client size,
// neither minimised nor maximised, and still holding a kept device.
bool KeptWindowIsAsMade() {
    RECT client;
    return HoldsSharedDevice() && !IsIconic(gKeptWindow) && !IsZoomed(gKeptWindow) &&
           GetClientRect(gKeptWindow, &client) && client.right == gKeptWidth && client.bottom == gKeptHeight;
}

// Destroys the window left by the last test. GoogleTest runs this after all tests and owns the
// registered object, so nothing here deletes it.
class KeptWindowEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { DestroyKeptWindow(); }
};

::testing::Environment *const kKeptWindowEnvironment =
    ::testing::AddGlobalTestEnvironment(new KeptWindowEnvironment);

}  // namespace

HWND CreateTestWindow(int width, int height) {
    // A window class can be registered only once per process under one name, so later windows
    // reuse the first registration.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassA(&windowClass);
        registered = true;
    }
    RECT rect = {0, 0, width, height};
    // Turns the wanted client size into the outer size. With side and bottom borders of 8 and a
    // top of 31, 640x480 becomes -8, -31, 648, 488, so the window is created 656x519. The left and
    // top edges turn negative, hence the subtractions below.
    AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HWND window = CreateWindowExA(0, kWindowClass, "rzd3d9 test", WS_OVERLAPPEDWINDOW, 0, 0, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    PumpMessages();
    return window;
}

// Handles what is queued for this thread's windows and returns once the queue is empty; unlike
// GetMessage, PeekMessage does not wait.
void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// argb holds w * h pixels, row by row from the top. On success the caller gets the named texture;
// if naming fails, the raster is deleted here so it does not leak.
RzNamedTexture *NewTexture(int w, int h, const std::vector<RzUInt32> &argb) {
    RzDeviceRaster *raster = RzDeviceRasterNew(w, h, 32, RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8));
    if (raster == nullptr) {
        return nullptr;
    }
    IDirect3DTexture9 *texture = static_cast<IDirect3DTexture9 *>(RzD3D9RasterExt(raster)->resource);
    D3DLOCKED_RECT rect;
    if (texture != nullptr && SUCCEEDED(texture->LockRect(0, &rect, nullptr, 0))) {
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                // Pitch is in bytes and may exceed w * 4, so the two indices differ. With w = 5
                // and a pitch of 32, pixel x = 3, y = 2 goes to word 2 * 32 / 4 + 3 = 19 but comes
                // from argb[13].
                static_cast<RzUInt32 *>(rect.pBits)[y * rect.Pitch / 4 + x] =
                    argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            }
        }
        texture->UnlockRect(0);
    }
    RzNamedTexture *named = RzNamedTextureNew(raster);
    if (named == nullptr) {
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    named->filterAddressing = 0x1101;  // nearest, wrap
    return named;
}

RzRGBA Rgba(RzUInt8 red, RzUInt8 green, RzUInt8 blue, RzUInt8 alpha) { return RzRGBA{red, green, blue, alpha}; }

// Copies a render target into a system-memory surface that can be locked, then into a tightly
// packed vector. An empty vector means some step failed. The surface must have 4 bytes per pixel
// and stays the caller's to release. A name also saves the pixels as name.bmp.
std::vector<RzUInt32> ReadPixels(IDirect3DSurface9 *surface, const char *name) {
    std::vector<RzUInt32> pixels;
    IDirect3DDevice9 *device = RzD3D9State.device;
    D3DSURFACE_DESC desc;
    if (device == nullptr || surface == nullptr || FAILED(surface->GetDesc(&desc))) {
        return pixels;
    }
    IDirect3DSurface9 *copy = nullptr;
    // GetRenderTargetData demands a system-memory destination of the same size and format as the
    // source.
    if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr))) {
        return pixels;
    }
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->GetRenderTargetData(surface, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        const RzUInt8 *bits = static_cast<const RzUInt8 *>(locked.pBits);
        pixels.resize(static_cast<std::size_t>(desc.Width) * desc.Height);
        for (UINT row = 0; row < desc.Height; row++) {
            // Copying row by row drops any padding that the pitch adds, so callers can index with
            // y * width + x.
            std::memcpy(&pixels[row * desc.Width], bits + row * locked.Pitch, desc.Width * 4);
        }
        copy->UnlockRect();
        if (name != nullptr) {
            WriteBmp(std::string(name) + ".bmp", pixels, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
        }
    }
    copy->Release();
    return pixels;
}

bool WritePng(const char *path, int width, int height, const std::vector<RzUInt32> &pixels) {
    // The sign tests come first because a negative size cast to size_t would become huge. The size
    // comparison also rejects the empty vector of a failed read.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return false;
    }
    RzPixelImage *image = RzPixelImageNewWithPixels(width, height, 32);
    if (image == nullptr) {
        return false;
    }
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const RzUInt32 pixel = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            RzUInt8 *out = image->pixels + y * image->stride + 4 * x;
            // Splits 0xAARRGGBB into red, green, blue and forces full opacity: 0x80FF4010 is
            // stored as FF 40 10 FF. Render targets often carry meaningless alpha that would make
            // the picture transparent.
            out[0] = static_cast<RzUInt8>(pixel >> 16);
            out[1] = static_cast<RzUInt8>(pixel >> 8);
            out[2] = static_cast<RzUInt8>(pixel);
            out[3] = 255;
        }
    }
    const bool written = RztPngImageWrite(image, path) != nullptr;
    RzPixelImageDelete(image);
    return written;
}

// Returns the back buffer's pixels without their top byte, or an empty vector on failure, in which
// case width and height are not written. Each of the three pointers may be null.
std::vector<RzUInt32> ReadBackBuffer(const char *png, int *width, int *height) {
    std::vector<RzUInt32> pixels;
    IDirect3DDevice9 *device = RzD3D9State.device;
    IDirect3DSurface9 *surface = nullptr;
    if (device == nullptr || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        return pixels;
    }
    D3DSURFACE_DESC desc;
    if (SUCCEEDED(surface->GetDesc(&desc))) {
        pixels = ReadPixels(surface);
    }
    // GetBackBuffer added a reference, dropped here before the early return. A back buffer still
    // referenced would make a device reset fail.
    surface->Release();
    if (pixels.empty()) {
        return pixels;
    }
    const int w = static_cast<int>(desc.Width);
    const int h = static_cast<int>(desc.Height);
    for (RzUInt32 &pixel : pixels) {
        // Clears alpha or unused bits so pixels compare by colour alone: 0xFF102030 becomes
        // 0x00102030.
        pixel &= 0xFFFFFFu;
    }
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
    if (png != nullptr) {
        WritePng(png, w, h, pixels);
    }
    return pixels;
}

// Each call copies the whole surface, so to check many pixels call ReadPixels once. x and y must
// lie inside the surface. Failure gives 0, the same value as transparent black.
D3DCOLOR ReadPixel(IDirect3DSurface9 *surface, int x, int y, const char *name) {
    D3DSURFACE_DESC desc;
    if (surface == nullptr || FAILED(surface->GetDesc(&desc))) {
        return 0;
    }
    const std::vector<RzUInt32> pixels = ReadPixels(surface, name);
    return pixels.empty() ? 0 : pixels[static_cast<std::size_t>(y) * desc.Width + static_cast<std::size_t>(x)];
}

bool DriverTest::Boot() {
    // Comes before the engine makes its first allocation, since TearDown expects this allocator to
    // end with no live blocks.
    rztest::ResetAllocator();
    if (options.proxies) {
        InstallProxies();
    }
    RzD3D9InstallDriver();
    RzD3D9SelectSoftwareTransform(options.softwareTransform);
    return RzEngineBoot(rztest::CountingAllocatorTable(), 0, 1u << 20) != 0;
}

bool DriverTest::Open() {
    // A window the test has already set is used as it is, and TearDown later destroys it instead
    // of keeping it.
    if (window == nullptr) {
        window = KeptTestWindow(options.width, options.height);
    }
    BeforeOpen();
    HWND params[1] = {window};
    if (!RzEngineOpenDevice(params)) {
        return false;
    }
    if (options.testRasters) {
        // The two slots must be replaced together: only TestRasterDestroy knows which depth
        // surfaces TestRasterCreate borrowed.
        RzEngineInstance->stdFunc.slots[RZ_STD_RASTER_CREATE] = TestRasterCreate;
        RzEngineInstance->stdFunc.slots[RZ_STD_RASTER_DESTROY] = TestRasterDestroy;
    }
    return true;
}

bool DriverTest::Start() { return RzEngineStartDevice() != 0; }

// Steps down from whatever state the engine is in. The status is read again after the stop, so a
// started engine is stopped and then closed, while one that was only opened skips the first step.
void DriverTest::Shutdown() {
    if (RzEngineGetStatus() == RZ_ENGINE_STARTED) {
        RzEngineStopDevice();
    }
    if (RzEngineGetStatus() == RZ_ENGINE_OPENED) {
        RzEngineCloseDevice();
    }
    RzEngineShutDown();
}

void DriverTest::SetUp() {
    // Every test of the program needs the device. When it cannot be had
    // (Wine's Direct3D now and then fails to set up the display output while
    // other programs start theirs), the program ends here and says which
    // step failed: a fixture built on top would otherwise go on without an
    // engine and crash, and the crash would wait for a debugger until the
    // test run's time-out.
    const char *failed = !Boot() ? "boot" : !Open() ? "open" : options.start && !Start() ? "start" : nullptr;
    if (failed != nullptr) {
        ADD_FAILURE() << "the engine's " << failed << " step failed: the program stops";
        std::fflush(stdout);
        std::exit(1);
    }
}

// The engine goes first, so that the block count is final and nothing uses the window any more.
// The proxies go last, because KeptWindowIsAsMade still asks about the shared device.
void DriverTest::TearDown() {
    Shutdown();
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0) << "engine blocks left after shut-down";
    RzD3D9SetDeviceRestoreCallback(nullptr);
    RzD3D9SelectSoftwareTransform(0);
    // The driver's boot made its immediate-3D nodes the ones every later
    // engine opens with: the built-in ones back, so an engine on the fake
    // driver after this test starts.
    RzImmediate3dSetNodeSource(nullptr);
    gTestCameraTextureIsTarget = true;
    // The kept window stays for the next test unless this one changed it or
    // its device.
    if (window != nullptr && window == gKeptWindow) {
        if (!KeptWindowIsAsMade()) {
            DestroyKeptWindow();
        }
    } else if (window != nullptr) {
        DestroyWindow(window);
    }
    window = nullptr;
    PumpMessages();
    RemoveProxies();
}

RzCamera *DriverTest::NewCamera(int width, int height, bool depth) {
    RzCamera *camera = RzCameraNew();
    if (camera == nullptr) {
        return nullptr;
    }
    RzFrame *frame = RzFrameNew();
    RzFramedObjectAttach(&camera->object, frame);
    // Depth and format are passed as 0; TestRasterCreate fills them in from the display mode. A
    // depth buffer of the window's client size borrows the device's surface there.
    camera->frameBuffer = RzDeviceRasterNew(width, height, 0, RZ_RASTER_CAMERA);
    if (depth) {
        camera->zBuffer = RzDeviceRasterNew(width, height, 0, RZ_RASTER_DEPTH_BUFFER);
    }
    return camera;
}

void DriverTest::DeleteCamera(RzCamera *camera) {
    if (camera == nullptr) {
        return;
    }
    RzDeviceRasterDelete(camera->frameBuffer);
    RzDeviceRasterDelete(camera->zBuffer);
    // The frame is fetched while the camera still exists, as the pointer cannot be read from a
    // deleted camera, and is deleted only after the camera attached to it.
    RzFrame *frame = RzCameraFrame(camera);
    RzCameraDelete(camera);
    if (frame != nullptr) {
        RzFrameDelete(frame);
    }
}

}  // namespace rzd3d9test
