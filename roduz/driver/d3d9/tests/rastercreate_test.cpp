// Raster creation on the real device under Wine: every raster type, rasters
// made in a given Direct3D format, palette numbers, re-creation in a plain
// colour format, and default-pool rasters across a lost device.
#include <gtest/gtest.h>

#include "bacamera.h"
#include "d3d9rendst.h"
#include "rasterfixture.h"

namespace rzd3d9test {
namespace {

// What a created raster's Direct3D object is.
enum Holds { kNothing, kOwn, kDeviceDepth };

// One row of the creation table: the request passed to RzDeviceRasterNew, then what the raster
// must look like before and after its deletion.
struct TypeCase {
    const char *name;
    RzInt32 width, height, word;
    // The high byte of the resolved format word, not of the request: 0x0004 names no pixel format
    // and still expects 0x05, which is 8888.
    RzUInt8 format;  // pixel nibble and options
    RzInt32 depth;
    // Decides how the Direct3D object is checked: none at all, the device's shared depth surface,
    // or an object whose last reference the raster must hold.
    Holds holds;
    // Whether the raster must be on the driver's list after creation. In this table those are the
    // camera, the depth rasters and the camera texture, while plain textures stay off it.
    bool listed;
};

TEST_F(RasterTest, EveryTypeCreatesAndReleasesItsObjects) {
    // The low bits of a word are the raster type and the bits above them the format, so 0x8404 is
    // a luminance texture (0x0400, type 4) with the mip bit 0x8000.
    const TypeCase cases[] = {
        {"texture", 64, 32, 0x0004, 0x05, 32, kOwn, false},
        {"normal 565", 16, 16, 0x0200, 0x02, 16, kOwn, false},
        {"luminance with mips", 16, 16, 0x8404, 0x84, 8, kOwn, false},
        {"depth texture", 32, 32, 0x0704, 0x07, 16, kOwn, true},
        {"depth buffer the window's size", 160, 120, 0x0001, 0x09, 32, kDeviceDepth, true},
        {"depth buffer of its own", 64, 64, 0x0001, 0x09, 32, kOwn, true},
        {"camera", 160, 120, 0x0002, RzUInt8((RzD3D9FormatInfoOf(RzD3D9DisplayFormat()).formatWord >> 8)), 32,
         kNothing, true},
        {"camera texture", 64, 64, 0x0005, 0x06, 32, kOwn, true},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.name);
        RzDeviceRaster *raster = RzDeviceRasterNew(c.width, c.height, 0, c.word);
        ASSERT_NE(raster, nullptr);
        RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
        EXPECT_EQ(raster->format, c.format);
        EXPECT_EQ(raster->depth, c.depth);
        EXPECT_EQ(raster->type, c.word & RZ_RASTER_TYPE_MASK);
        EXPECT_EQ(RzD3D9RasterListHas(raster), c.listed ? 1 : 0);
        // Copied out now because the reference count is checked after the raster and its extension
        // are gone.
        IUnknown *resource = ext->resource;
        switch (c.holds) {
        case kNothing:
            EXPECT_EQ(resource, nullptr);
            break;
        case kDeviceDepth:
            EXPECT_EQ(resource, RzD3D9State.deviceDepth);
            break;
        case kOwn:
            ASSERT_NE(resource, nullptr);
            // This extra reference keeps the object alive through the raster's deletion, so that
            // its count can still be read afterwards.
            resource->AddRef();
            break;
        }
        RzDeviceRasterDelete(raster);
        EXPECT_FALSE(RzD3D9RasterListHas(raster));
        if (c.holds == kOwn) {
            // The count was two, the raster's and the test's. Deletion takes one and this call the
            // other, so a leaked reference would show as 1 here.
            EXPECT_EQ(resource->Release(), 0u) << "the raster let go of exactly its one reference";
        }
    }
    // Nothing of the device's default pool is left: a reset goes through.
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    // The injected answer sends the driver into its reset path. The real Reset fails while a
    // default-pool object is alive, so success shows that the loop left none behind.
    EXPECT_TRUE(RzD3D9RestoreDevice());
    EXPECT_EQ(Log().Count("Reset"), 1);
    // A successful restore leaves a scene open, which has to be ended before the fixture is torn
    // down.
    CloseScene();
}

// One zero side is enough: 0 by 16 gives a raster that carries the don't-allocate flag although
// the caller never passed it, and the device is not called.
TEST_F(RasterTest, RasterWithoutSizeHasNoPixels) {
    RzDeviceRaster *texture = RzDeviceRasterNew(0, 16, 0, RZ_RASTER_TEXTURE);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->creationFlags & RZ_RASTER_DONT_ALLOCATE);
    EXPECT_EQ(RzD3D9RasterExt(texture)->resource, nullptr);
    EXPECT_EQ(Log().Count("CreateTexture"), 0);
    RzDeviceRaster *camera = RzDeviceRasterNew(0, 0, 0, RZ_RASTER_CAMERA);
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(RzD3D9RasterListHas(camera)) << "camera rasters follow resets even before they are carved";
    RzDeviceRasterDelete(camera);
    RzDeviceRasterDelete(texture);
}

// Creation from a Direct3D format has to work backwards to the raster's depth, pixel nibble and
// alpha flag. The second half separates the two ways it can fail.
TEST_F(RasterTest, CreateWithFormat) {
    struct Case {
        const char *name;
        D3DFORMAT format;
        // For the compressed formats this is the depth of the matching 16-bit pixel format, not
        // the storage per pixel: DXT1 packs a pixel into 4 bits and still expects 16.
        RzInt32 depth;
        // Zero where no raster pixel format is expected, as for A8 and A8L8. The mip bit 0x80 is
        // added in the comparison, so DXT1 must read 0x82.
        RzUInt8 nibble;
        RzUInt8 alpha;
        bool compressed;
    };
    const Case cases[] = {
        {"DXT1", D3DFMT_DXT1, 16, RZ_RASTER_FORMAT_565, 0, true},
        {"DXT5", D3DFMT_DXT5, 16, RZ_RASTER_FORMAT_4444, 1, true},
        {"A8", D3DFMT_A8, 8, 0, 1, false},
        {"A8L8", D3DFMT_A8L8, 16, 0, 1, false},
        {"X8R8G8B8", D3DFMT_X8R8G8B8, 32, RZ_RASTER_FORMAT_888, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RzDeviceRaster *raster = RzD3D9RasterCreateWithFormat(64, 64, c.format, RZ_RASTER_TEXTURE | 0x8000);
        ASSERT_NE(raster, nullptr);
        RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
        EXPECT_EQ(raster->depth, c.depth);
        EXPECT_EQ(raster->format, 0x80 | c.nibble);
        EXPECT_EQ(ext->alpha, c.alpha);
        EXPECT_EQ(ext->format, static_cast<RzUInt32>(c.format));
        // The field also carries mip information, so the compression bit is masked out before
        // comparing.
        EXPECT_EQ((ext->mipAndCompression & RZ_D3D9_COMPRESSED) != 0, c.compressed);
        EXPECT_FALSE(raster->creationFlags & RZ_RASTER_DONT_ALLOCATE);
        // The 0x8000 in the request asks for a full chain: 64, 32, 16, 8, 4, 2, 1 makes seven
        // levels.
        EXPECT_EQ(RzDeviceRasterMipLevelCount(raster), 7);
        RzDeviceRasterDelete(raster);
    }

    RefusedFormats() = {D3DFMT_DXT3};
    // The fixture's format check turns DXT3 down, so this fails with the raster-create error,
    // reported under plugin 0.
    EXPECT_EQ(RzD3D9RasterCreateWithFormat(64, 64, D3DFMT_DXT3, RZ_RASTER_TEXTURE), nullptr);
    ExpectError(0, RZ_ERR_RASTER_CREATE);
    Log().FailNext("CreateTexture", E_OUTOFMEMORY);
    // DXT1 passes the format check and the device call itself fails, which is reported as a
    // Direct3D raster error of the core plugin instead.
    EXPECT_EQ(RzD3D9RasterCreateWithFormat(64, 64, D3DFMT_DXT1, RZ_RASTER_TEXTURE), nullptr);
    ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_D3D9_RASTER);
}

TEST_F(RasterTest, MipLevelCount) {
    // Without a texture the count comes from the larger side.
    RzDeviceRaster *unmade = RzDeviceRasterNew(256, 16, 0, RZ_RASTER_TEXTURE | RZ_RASTER_DONT_ALLOCATE | 0x8000);
    ASSERT_NE(unmade, nullptr);
    // 256 halves eight times to reach 1, and the top level makes nine. Counting from the side of
    // 16 would give five.
    EXPECT_EQ(RzDeviceRasterMipLevelCount(unmade), 9);
    RzDeviceRaster *made = RzDeviceRasterNew(256, 64, 0, RZ_RASTER_TEXTURE | 0x8000);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(RzDeviceRasterMipLevelCount(made), 9);
    RzDeviceRaster *single = RzDeviceRasterNew(256, 64, 0, RZ_RASTER_TEXTURE);
    // Without the mip bit the size does not matter and there is one level.
    EXPECT_EQ(RzDeviceRasterMipLevelCount(single), 1);
    RzDeviceRasterDelete(single);
    RzDeviceRasterDelete(made);
    RzDeviceRasterDelete(unmade);
}

// Numbers are handed out lowest free first. The test opens a gap at 0 while 1 stays taken, then
// checks after each step that the gap is free again.
TEST_F(RasterTest, PaletteNumbersAreReused) {
    RzD3D9PaletteRecord *a = RzD3D9PaletteRecordTake();
    RzD3D9PaletteRecord *b = RzD3D9PaletteRecordTake();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Holds only if no palette record is still taken when the test starts, so a test that keeps
    // one would break this.
    EXPECT_EQ(a->number, 0u);
    EXPECT_EQ(b->number, 1u);
    RzD3D9PaletteRecordGive(a);

    // A palettised texture the device fails to make gives its number back.
    GrantedFormats() = {D3DFMT_P8};
    Log().FailNext("CreateTexture", E_OUTOFMEMORY);
    // The word asks for an 8-bit palette with 888 colours. With P8 granted the request gets as far
    // as CreateTexture, where the injected failure hits after the format was accepted.
    EXPECT_EQ(RzDeviceRasterNew(16, 16, 0, RZ_RASTER_TEXTURE | 0x2600), nullptr);
    ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_D3D9_RASTER);

    // Destroying a palettised raster gives its number back too.
    RzDeviceRaster *raster = FakePalettised(8, 8, RZ_RASTER_FORMAT_888);
    ASSERT_NE(raster, nullptr);
    // Had the failed creation kept its number, this raster would have been given 2.
    EXPECT_EQ(RzD3D9RasterExt(raster)->palette->number, 0u);
    RzDeviceRasterDelete(raster);
    RzD3D9PaletteRecord *c = RzD3D9PaletteRecordTake();
    EXPECT_EQ(c->number, 0u);
    RzD3D9PaletteRecord *d = RzD3D9PaletteRecordTake();
    // 0 is held by c and 1 still by b, so the next free number is 2.
    EXPECT_EQ(d->number, 2u);
    // The first record is left out because it was given back near the start of the test.
    for (RzD3D9PaletteRecord *record : {b, c, d}) {
        RzD3D9PaletteRecordGive(record);
    }
}

// Conversion works in place: the raster pointer stays the same while its texture, format and depth
// change. A failure must leave all of them, and the pixels, as they were.
TEST_F(RasterTest, MakeTrueColourKeepsPixelsAndFailsWithoutHarm) {
    RzDeviceRaster *raster = RzDeviceRasterNew(16, 16, 0, RZ_RASTER_TEXTURE | 0x0400);
    ASSERT_NE(raster, nullptr);
    // Each pixel gets a different value, from 0 up to 15 * 16 + 15 = 255, so it fits the single
    // byte and a swap of x and y would show.
    ASSERT_TRUE(WriteLevel(raster, 0, 1, [](int x, int y) { return static_cast<RzUInt32>(x * 16 + y); }));

    // The device cannot make the new texture: nothing changes.
    IUnknown *old = RzD3D9RasterExt(raster)->resource;
    Log().FailNext("CreateTexture", E_OUTOFMEMORY);
    EXPECT_EQ(RzD3D9RasterMakeTrueColour(raster), nullptr);
    EXPECT_EQ(RzD3D9RasterExt(raster)->resource, old);
    EXPECT_EQ(raster->format, RZ_RASTER_FORMAT_LUM8);
    // ReadLevel goes row by row, so this index is x = 3, y = 5, whose written value is 3 * 16 + 5
    // = 53.
    EXPECT_EQ(ReadLevel(raster, 0, 1)[5 * 16 + 3], 3u * 16 + 5);

    ASSERT_EQ(RzD3D9RasterMakeTrueColour(raster), raster);
    // The result carries the mip bits 0x90 although the luminance raster had none: 0x90 | 0x06 =
    // 0x96.
    EXPECT_EQ(raster->format, 0x90 | RZ_RASTER_FORMAT_888);
    EXPECT_EQ(raster->depth, 32);
    EXPECT_EQ(RzD3D9RasterExt(raster)->format, static_cast<RzUInt32>(D3DFMT_X8R8G8B8));
    const std::vector<RzUInt32> pixels = ReadLevel(raster, 0, 4);
    ASSERT_EQ(pixels.size(), 256u);
    const RzUInt32 grey = 3 * 16 + 5;
    // The luminance is copied into red, green and blue and the unused top byte reads as FF: 53 is
    // 0x35, so the pixel is 0xFF353535.
    EXPECT_EQ(pixels[5 * 16 + 3], 0xFF000000u | grey << 16 | grey << 8 | grey);
    RzDeviceRasterDelete(raster);
}

TEST_F(RasterTest, CameraTextureFallsBackToAPlainTexture) {
    // The device refuses the render target: a texture in the display format,
    // drawn through the back buffer.
    Log().Clear();
    Log().FailNext("CreateTexture", D3DERR_NOTAVAILABLE);
    RzDeviceRaster *raster = RzDeviceRasterNew(32, 32, 0, RZ_RASTER_CAMERA_TEXTURE | 0x0500);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(RzD3D9RasterExt(raster)->format, static_cast<RzUInt32>(RzD3D9DisplayFormat()));
    // The requested 8888 (0x0500) gives way to whatever raster format the display uses.
    EXPECT_EQ(raster->format, (RzD3D9FormatInfoOf(RzD3D9DisplayFormat()).formatWord >> 8));
    D3DSURFACE_DESC desc;
    ASSERT_HRESULT_SUCCEEDED(static_cast<IDirect3DTexture9 *>(RzD3D9RasterExt(raster)->resource)->GetLevelDesc(0, &desc));
    // Shows that the second attempt dropped the render-target usage and did not merely change the
    // format.
    EXPECT_EQ(desc.Usage & D3DUSAGE_RENDERTARGET, 0u);
    RzDeviceRasterDelete(raster);

    // Out of video memory is no reason to try again.
    Log().FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(RzDeviceRasterNew(32, 32, 0, RZ_RASTER_CAMERA_TEXTURE), nullptr);
    ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_D3D9_RASTER);
    // Refused target, plain fallback, and one attempt that ran out of memory make three. A retry
    // after the last one would make four.
    EXPECT_EQ(Log().Count("CreateTexture"), 3);
}

// The window is 160 by 120, so the height fits and the width alone is enough for the refusal.
TEST_F(RasterTest, CameraRasterLargerThanTheWindowIsRefused) {
    EXPECT_EQ(RzDeviceRasterNew(400, 120, 0, RZ_RASTER_CAMERA), nullptr);
    ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_D3D9_RASTER);
}

// A carved raster has no texture of its own. It takes its parent's format and depth, and binding
// it must reach the parent's texture.
TEST_F(RasterTest, SubRasterBindsItsTopLevelTexture) {
    RzDeviceRaster *texture = RzDeviceRasterNew(32, 32, 0, RZ_RASTER_TEXTURE);
    RzDeviceRaster *sub = RzDeviceRasterNew(0, 0, 0, RZ_RASTER_TEXTURE | RZ_RASTER_DONT_ALLOCATE);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(sub, nullptr);
    const RzRasterRect rect = {8, 4, 16, 16};
    ASSERT_EQ(RzDeviceRasterCarve(sub, texture, &rect), sub);
    EXPECT_EQ(sub->format, texture->format);
    EXPECT_EQ(sub->depth, 32);
    // Cleared so that the SetTexture calls counted below come from this bind alone.
    Log().Clear();
    ASSERT_TRUE(RzD3D9BindRasterToStage(sub, 0));
    const std::vector<Call> binds = Log().Calls("SetTexture");
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].b, reinterpret_cast<std::uintptr_t>(RzD3D9RasterExt(texture)->resource));
    // The device keeps a reference to a bound texture, so the stage is emptied before the rasters
    // are deleted.
    RzD3D9BindRasterToStage(nullptr, 0);
    RzDeviceRasterDelete(sub);
    RzDeviceRasterDelete(texture);
}

// A lost device: the camera, the depth buffers, depth textures and camera
// textures let go of their default-pool objects before the reset (or it
// would fail) and have them again after it; palettes are sent again.
class RasterResetTest : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        camera = NewCamera(options.width, options.height, true);
        ASSERT_NE(camera, nullptr);
    }
    // A test may end while the camera is still rendering, so rendering is finished first, then the
    // camera is deleted, and the base fixture is taken down last.
    void TearDown() override {
        if (RzEngineInstance->curCamera == camera) {
            RzCameraFinishRender(camera);
        }
        DeleteCamera(camera);
        RasterTest::TearDown();
    }
    RzCamera *camera = nullptr;
};

TEST_F(RasterResetTest, DefaultPoolRastersFollowAReset) {
    RzDeviceRaster *target = RzDeviceRasterNew(64, 64, 0, RZ_RASTER_CAMERA_TEXTURE);
    RzDeviceRaster *depthTexture = RzDeviceRasterNew(32, 32, 0, RZ_RASTER_TEXTURE | 0x0700);
    RzDeviceRaster *depthBuffer = RzDeviceRasterNew(64, 64, 0, RZ_RASTER_DEPTH_BUFFER);
    RzDeviceRaster *palettised = FakePalettised(8, 8, RZ_RASTER_FORMAT_888);
    ASSERT_TRUE(target && depthTexture && depthBuffer && palettised);

    // The device's own forced loss: a reset refused while default-pool
    // objects live leaves the device waiting for a reset.
    D3DPRESENT_PARAMETERS present = RzD3D9State.present;
    // Called on the real device, past the driver, so the driver does not yet know of the loss. A
    // copy of the parameters is passed because Reset may write to them.
    ASSERT_EQ(RealDevice()->Reset(&present), D3DERR_INVALIDCALL);
    ASSERT_EQ(RealDevice()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    Log().Clear();
    // The start of rendering is where the driver notices the loss and resets. That succeeds only
    // if each listed raster has released its default-pool object first.
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    EXPECT_EQ(Log().Count("Reset"), 1);
    EXPECT_EQ(RealDevice()->TestCooperativeLevel(), D3D_OK);

    for (RzDeviceRaster *raster : {target, depthTexture, depthBuffer}) {
        EXPECT_NE(RzD3D9RasterExt(raster)->resource, nullptr);
    }
    // The camera's depth raster borrows the device's own surface, so it must follow to the one the
    // reset made and not keep the old pointer.
    EXPECT_EQ(RzD3D9RasterExt(camera->zBuffer)->resource, RzD3D9State.deviceDepth);
    // The log was cleared before rendering began, so this counts the one resend of this palette
    // number after the reset.
    EXPECT_EQ(Log().Count("SetPaletteEntries", RzD3D9RasterExt(palettised)->palette->number), 1);

    // The camera texture draws again.
    RzDeviceRaster *whole = camera->frameBuffer;
    // The camera borrows the target for one clear. Its own raster is put back right after, as the
    // target is deleted here and the camera's raster in TearDown.
    camera->frameBuffer = target;
    const RzRGBA red = Rgba(255, 0, 0, 255);
    ASSERT_NE(RzCameraClearBuffers(camera, &red, RZ_CAMERA_CLEAR_IMAGE), nullptr);
    camera->frameBuffer = whole;
    IDirect3DSurface9 *surface = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        static_cast<IDirect3DTexture9 *>(RzD3D9RasterExt(target)->resource)->GetSurfaceLevel(0, &surface));
    EXPECT_EQ(ReadPixel(surface, 9, 9, "camera_texture_after_reset"), 0xFFFF0000u);
    // GetSurfaceLevel added a reference, which would keep the default-pool texture's surface alive
    // after the raster is deleted.
    surface->Release();

    for (RzDeviceRaster *raster : {target, depthTexture, depthBuffer, palettised}) {
        RzDeviceRasterDelete(raster);
    }
}

TEST_F(RasterResetTest, CameraRasterFollowsTheWindowSize) {
    RECT rect = {0, 0, 200, 150};
    // 200 by 150 is the wanted client area. This call widens the rectangle by the borders and may
    // make left and top negative, so the outer size is taken as differences.
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    // The new size is taken up when rendering starts. The test does not finish rendering itself,
    // since TearDown does it.
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(camera->frameBuffer->width, 200);
    EXPECT_EQ(camera->frameBuffer->height, 150);
    EXPECT_EQ(camera->zBuffer->width, 200);
    EXPECT_EQ(RzD3D9RasterExt(camera->zBuffer)->resource, RzD3D9State.deviceDepth);
}

// A camera on another window: its swap chain goes before the reset and a
// new one comes after; the released one is never released again.
TEST_F(RasterResetTest, SwapChainIsMadeAgainAndReleasedOnce) {
    HWND second = CreateTestWindow(120, 90);
    ASSERT_TRUE(RzD3D9CameraSwapChainNew(camera, second));
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(camera->frameBuffer);
    ASSERT_NE(ext->swapChain, nullptr);

    // The reset fails: the chain is released and not made again yet.
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    Log().FailNext("Reset", D3DERR_DEVICELOST);
    // Two answers are queued: the device asks for a reset, then the reset fails. The driver is
    // thus stopped after releasing its objects and before making them again.
    EXPECT_FALSE(RzD3D9RestoreDevice());
    EXPECT_EQ(ext->swapChain, nullptr) << "no pointer to the released chain is kept";
    // This flag marks a chain that still has to be made again, while the pointer is null. It goes
    // back to 0 once the new chain exists.
    EXPECT_EQ(ext->swapChainReleased, 1);
    EXPECT_EQ(ext->resource, nullptr);

    // The next reset goes through (nothing of the default pool is left) and
    // the camera gets a new chain on the same window.
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(RzD3D9RestoreDevice());
    ASSERT_NE(ext->swapChain, nullptr);
    EXPECT_EQ(ext->swapChainReleased, 0);
    // The window outlives the failed attempt in the extension, which is how the new chain finds
    // its target.
    EXPECT_EQ(ext->window, second);
    CloseScene();

    const RzRGBA red = Rgba(255, 0, 0, 255);
    ASSERT_NE(RzCameraClearBuffers(camera, &red, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), nullptr);
    EXPECT_EQ(ReadPixel(static_cast<IDirect3DSurface9 *>(ext->resource), 5, 5), 0xFFFF0000u);

    IDirect3DSwapChain9 *chain = ext->swapChain;
    // Holds the chain past the raster's deletion, so the Release below returns 0 only if the
    // raster gave up its own reference.
    chain->AddRef();
    RzDeviceRasterDelete(camera->frameBuffer);
    // Cleared so that TearDown does not delete the same raster again with the camera.
    camera->frameBuffer = nullptr;
    EXPECT_EQ(chain->Release(), 0u);
    DestroyWindow(second);
}

}  // namespace
}  // namespace rzd3d9test
