// Camera begin, end and clear, raster show, window resizes, lost devices and
// swap chains for other windows, on the real device under Wine.
#include <gtest/gtest.h>


#include "baframe.h"
#include "d3d9fixture.h"
#include "d3d9rasterext.h"
#include "d3d9rendst.h"

namespace rzd3d9test {
namespace {

// Sends engine camera calls through the driver to a real device and checks the result in the log
// of device calls, in pixels read back and in RzD3D9State. SetUp gives each test a camera with
// colour and depth rasters of the window's size. Tests that swap in another raster put the old one
// back before TearDown deletes the camera. Lost devices are mostly imitated by making one chosen
// call fail, and one test brings about a real failed reset. This counter records how often the
// driver runs the restore callback.
int gRestores = 0;
void CountRestore(void) { gRestores++; }

class CameraTest : public DriverTest {
protected:
    void SetUp() override {
        // The base class comes first, because the camera's rasters are made by the driver it
        // starts.
        DriverTest::SetUp();
        // The counter is global and would otherwise carry over from an earlier test in the same
        // process.
        gRestores = 0;
        camera = NewCamera(options.width, options.height, true);
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(camera->frameBuffer, nullptr);
        ASSERT_NE(camera->zBuffer, nullptr);
    }
    void TearDown() override {
        // A test may end, or stop at a failed assertion, between begin and finish. The camera is
        // then still current and has to be finished before it is deleted.
        if (RzEngineInstance->curCamera == camera) {
            RzCameraFinishRender(camera);
        }
        DeleteCamera(camera);
        DriverTest::TearDown();
    }

    // Sets the window's client area to width × height.
    void ResizeClient(HWND target, int width, int height) {
        RECT rect = {0, 0, width, height};
        // SetWindowPos takes the outer size, so the frame is added to the wanted client size
        // first. With a border of 4 pixels on each side, a width of 200 becomes left -4 and right
        // 204, an outer width of 208.
        AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongA(target, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongA(target, GWL_EXSTYLE)));
        SetWindowPos(target, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
        // Lets the window handle its pending messages before the test looks at it again.
        PumpMessages();
    }

    // A client rectangle starts at (0, 0), so its right and bottom are directly the width and
    // height.
    RECT Client(HWND target) {
        RECT rect;
        GetClientRect(target, &rect);
        return rect;
    }

    // A sub-raster of the camera raster at (x, y).
    RzDeviceRaster *SubRaster(int x, int y, int width, int height) {
        // The raster allocates no pixels and borrows those of its parent, so it is usable only
        // while the camera's own raster lives.
        RzDeviceRaster *sub = RzDeviceRasterNew(width, height, 0, RZ_RASTER_CAMERA | RZ_RASTER_DONT_ALLOCATE);
        sub->parent = camera->frameBuffer;
        sub->offsetX = static_cast<RzInt16>(x);
        sub->offsetY = static_cast<RzInt16>(y);
        return sub;
    }

    // Asks the device and not the driver's cache, so a viewport that a reset has overwritten would
    // be noticed.
    D3DVIEWPORT9 Viewport() {
        D3DVIEWPORT9 viewport = {};
        RealDevice()->GetViewport(&viewport);
        return viewport;
    }

    RzCamera *camera = nullptr;
    const RzRGBA red = Rgba(255, 0, 0, 255);
};

// The same colour as `red`, packed as D3DCOLOR with alpha in the top byte, then red, green and
// blue.
const D3DCOLOR kRed = 0xFFFF0000;

TEST_F(CameraTest, ClearRedReadsBackRedAndShows) {
    ASSERT_NE(RzCameraClearBuffers(camera, &red, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), nullptr);
    const std::vector<Call> clears = Log().Calls("Clear");
    ASSERT_EQ(clears.size(), 1u);
    DWORD expected = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    // Stencil was not asked for, but it is cleared together with depth whenever the depth format
    // has it.
    if (RzD3D9State.stencilPresent) {
        expected |= D3DCLEAR_STENCIL;
    }
    EXPECT_EQ(clears[0].c, expected);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 10, 10, "camera_clear_red"), kRed);

    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(RzD3D9State.inScene, 1);
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    EXPECT_NE(RzDeviceRasterShow(camera->frameBuffer, nullptr, 0), nullptr);
    // Checked after the show, by which time the scene has to be closed.
    EXPECT_EQ(RzD3D9State.inScene, 0);
    EXPECT_EQ(Log().Count("Present"), 1);
}

// Drawing the same frame twice: the second sends no state at all.
TEST_F(CameraTest, RepeatedFrameMakesNoRedundantDeviceCalls) {
    RzDeviceRaster *texture = RzDeviceRasterNew(8, 8, 0, RZ_RASTER_TEXTURE);
    ASSERT_NE(texture, nullptr);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0, 0, 1};
    light.Diffuse = {1, 1, 1, 1};
    const RzReal coefficients[3] = {1.0f, 0.0f, 1.0f};
    const RzUInt8 white[4] = {255, 255, 255, 255};
    RzAffineMatrix world;
    RzAffineMatrixSetIdentity(&world);
    world.pos = {0, 0, 5};
    world.flags = 0;
    // One complete frame from fixed inputs, so two runs ask for exactly the same things. An
    // assertion that fails in here leaves only the lambda, not the test.
    auto frame = [&]() {
        ASSERT_NE(RzCameraClearBuffers(camera, &red, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), nullptr);
        ASSERT_NE(RzCameraStartRender(camera), nullptr);
        RzRenderStateApply(RZ_RS_TEXTURE_RASTER, texture);
        RzRenderStateApply(RZ_RS_VERTEX_ALPHA, reinterpret_cast<void *>(1));
        RzRenderStateApply(RZ_RS_TEXTURE_FILTER, reinterpret_cast<void *>(6));
        RzRenderStateApply(RZ_RS_CULL_MODE, reinterpret_cast<void *>(D3DCULL_NONE));
        RzD3D9ApplyWorldMatrix(&world);
        RzD3D9ApplyLight(0, &light);
        RzD3D9EnableLight(0, 1);
        RzD3D9ApplySurfaceMaterial(coefficients, white, 0);
        RzD3D9FlushQueuedStates();
        ASSERT_NE(RzCameraFinishRender(camera), nullptr);
        ASSERT_NE(RzDeviceRasterShow(camera->frameBuffer, nullptr, 0), nullptr);
    };
    // The first run fills the caches; only the second, after the log is cleared, is measured.
    frame();
    Log().Clear();
    frame();
    for (const char *call : {"SetRenderState", "SetTextureStageState", "SetSamplerState", "SetTexture", "SetTransform",
                             "SetRenderTarget", "SetDepthStencilSurface", "SetLight", "LightEnable", "SetMaterial",
                             "Reset"}) {
        EXPECT_EQ(Log().Count(call), 0) << call;
    }
    // Clearing and presenting are work and not state, so each still happens once per frame.
    EXPECT_EQ(Log().Count("Clear"), 1);
    EXPECT_EQ(Log().Count("Present"), 1);
    // The texture is taken out of the render state before it is deleted, so that no later draw
    // refers to a raster that is gone.
    RzRenderStateApply(RZ_RS_TEXTURE_RASTER, nullptr);
    RzDeviceRasterDelete(texture);
}

TEST_F(CameraTest, BeginSetsViewProjectionAndViewport) {
    // The four expected projection entries that depend on the kind of camera; the others are the
    // same for both.
    struct Case {
        RzInt32 projection;
        float m33;
        float m34;
        float m44;
    };
    const float nearPlane = 1.0f, farPlane = 101.0f;
    // With the planes at 1 and 101, m33 is 101 / 100 = 1.01 for perspective and 1 / 100 = 0.01 for
    // parallel. Perspective copies z into w (m34 is 1, m44 is 0), while parallel keeps w at 1.
    const Case cases[] = {
        {RZ_CAMERA_PERSPECTIVE, farPlane / (farPlane - nearPlane), 1.0f, 0.0f},
        {RZ_CAMERA_PARALLEL, 1.0f / (farPlane - nearPlane), 0.0f, 1.0f},
    };
    const RzV2d window = {0.5f, 0.25f};
    const RzV2d shift = {0.1f, -0.2f};
    const RzV3d position = {1.0f, 2.0f, 3.0f};
    RzFrameTranslateBy(RzCameraFrame(camera), &position, RZ_COMBINE_REPLACE);
    RzCameraSetViewExtent(camera, &window);
    RzCameraSetViewShift(camera, &shift);
    RzCameraSetFarDistance(camera, farPlane);
    RzCameraSetNearDistance(camera, nearPlane);
    RzDeviceRaster *whole = camera->frameBuffer;
    RzDeviceRaster *sub = SubRaster(16, 8, 32, 24);
    // An offset sub-raster is used so that a viewport covering the whole target cannot pass by
    // accident.
    camera->frameBuffer = sub;
    for (const Case &c : cases) {
        RzCameraSetProjectionKind(camera, c.projection);
        ASSERT_NE(RzCameraStartRender(camera), nullptr);
        D3DMATRIX p, v;
        RzD3D9CachedTransform(D3DTS_PROJECTION, &p);
        RzD3D9CachedTransform(D3DTS_VIEW, &v);
        // The scale is one over the view extent: 1 / 0.5 = 2 and 1 / 0.25 = 4.
        EXPECT_FLOAT_EQ(p._11, 2.0f);
        EXPECT_FLOAT_EQ(p._22, 4.0f);
        // The shift times that scale: 0.1 × 2 = 0.2 and -0.2 × 4 = -0.8. The fourth row holds the
        // negatives, so the two cancel at z = 1 and the shift has no effect at that depth.
        EXPECT_FLOAT_EQ(p._31, 0.2f);
        EXPECT_FLOAT_EQ(p._32, -0.8f);
        EXPECT_FLOAT_EQ(p._41, -0.2f);
        EXPECT_FLOAT_EQ(p._42, 0.8f);
        EXPECT_FLOAT_EQ(p._33, c.m33);
        EXPECT_FLOAT_EQ(p._34, c.m34);
        EXPECT_FLOAT_EQ(p._44, c.m44);
        // This puts the near plane at depth 0. For perspective, z = 1 gives 1.01 - 1.01 = 0, and z
        // = 101 gives 102.01 - 1.01 = 101, which divided by w = 101 is 1.
        EXPECT_FLOAT_EQ(p._43, -c.m33 * nearPlane);
        // The inverse of a translation by (1, 2, 3) with x mirrored.
        EXPECT_FLOAT_EQ(v._11, -1.0f);
        EXPECT_FLOAT_EQ(v._22, 1.0f);
        EXPECT_FLOAT_EQ(v._33, 1.0f);
        // The inverse moves x by -1 and the mirroring turns that into +1; y and z keep their plain
        // negatives.
        EXPECT_FLOAT_EQ(v._41, 1.0f);
        EXPECT_FLOAT_EQ(v._42, -2.0f);
        EXPECT_FLOAT_EQ(v._43, -3.0f);
        EXPECT_FLOAT_EQ(v._44, 1.0f);
        EXPECT_EQ(RzD3D9State.viewProjection, nullptr);
        const D3DVIEWPORT9 viewport = Viewport();
        EXPECT_EQ(viewport.X, 16u);
        EXPECT_EQ(viewport.Y, 8u);
        EXPECT_EQ(viewport.Width, 32u);
        EXPECT_EQ(viewport.Height, 24u);
        ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    }
    // The camera gets its own raster back before the borrowed one is deleted, since TearDown
    // deletes whatever the camera holds.
    camera->frameBuffer = whole;
    RzDeviceRasterDelete(sub);
}

TEST_F(CameraTest, ResizedWindowGivesTheNewBackBufferSize) {
    // Resizing changes only the window; the driver compares sizes when the camera begins, and the
    // reset is made there.
    ResizeClient(window, 200, 150);
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(Log().Count("Reset"), 1);
    EXPECT_EQ(RzD3D9State.currentMode.width, 200u);
    EXPECT_EQ(RzD3D9State.currentMode.height, 150u);
    D3DSURFACE_DESC desc;
    ASSERT_HRESULT_SUCCEEDED(RzD3D9State.backBuffer->GetDesc(&desc));
    EXPECT_EQ(desc.Width, 200u);
    EXPECT_EQ(desc.Height, 150u);
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    // The same size again: no reset.
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(Log().Count("Reset"), 1);
}

TEST_F(CameraTest, RefusedResizePutsTheWindowBack) {
    // Meets the first Reset, the one for 200 × 150. The driver then returns the window to its old
    // size and resets again, which is why two are counted.
    Log().FailNext("Reset", D3DERR_INVALIDCALL);
    ResizeClient(window, 200, 150);
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(Log().Count("Reset"), 2);
    const RECT client = Client(window);
    EXPECT_EQ(client.right, options.width);
    EXPECT_EQ(client.bottom, options.height);
    EXPECT_EQ(RzD3D9State.currentMode.width, static_cast<RzUInt32>(options.width));
}

TEST_F(CameraTest, MinimisedWindowRefusesBegin) {
    ShowWindow(window, SW_MINIMIZE);
    PumpMessages();
    ASSERT_TRUE(IsIconic(window));
    EXPECT_EQ(RzCameraStartRender(camera), nullptr);
    ShowWindow(window, SW_RESTORE);
    PumpMessages();
    // Left without a finish on purpose of no check; TearDown finishes a camera that is still
    // current.
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
}

// Measured under Wine: a reset while a default-pool texture lives fails and
// leaves the device waiting for a reset.
TEST_F(CameraTest, LostDeviceIsResetAndRestored) {
    RzD3D9SetDeviceRestoreCallback(CountRestore);
    IDirect3DTexture9 *texture = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        RealDevice()->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr));
    // A copy, because Reset may write into the parameters it is given and the driver's own must
    // stay as they are.
    D3DPRESENT_PARAMETERS present = RzD3D9State.present;
    EXPECT_EQ(RealDevice()->Reset(&present), D3DERR_INVALIDCALL);
    EXPECT_EQ(RealDevice()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Released before the begin, since the driver's own reset would fail for the same reason as
    // long as the texture exists.
    texture->Release();

    RzDeviceRaster *whole = camera->frameBuffer;
    RzDeviceRaster *sub = SubRaster(16, 8, 32, 24);
    // A reset sets the viewport to the whole back buffer, so the offset of the sub-raster shows
    // whether the driver's viewport was applied afterwards.
    camera->frameBuffer = sub;
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(gRestores, 1);
    EXPECT_EQ(RealDevice()->TestCooperativeLevel(), D3D_OK);
    // Targets and viewport are bound after the reset, not overwritten by it.
    const D3DVIEWPORT9 viewport = Viewport();
    EXPECT_EQ(viewport.X, 16u);
    EXPECT_EQ(viewport.Width, 32u);
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    camera->frameBuffer = whole;
    RzDeviceRasterDelete(sub);

    ASSERT_NE(RzCameraClearBuffers(camera, &red, RZ_CAMERA_CLEAR_IMAGE), nullptr);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 3, 3, "camera_after_reset"), kRed);
    // The clear found a working device, so no second restore took place.
    EXPECT_EQ(gRestores, 1);
}

TEST_F(CameraTest, LostAndNotResettableRefusesBegin) {
    // D3DERR_DEVICELOST means that a reset is not possible yet, so the begin gives up without
    // opening a scene. The failure applies to one call only, and the next begin succeeds.
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICELOST);
    EXPECT_EQ(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(RzD3D9State.inScene, 0);
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
}

TEST_F(CameraTest, DeviceLostAtPresentResets) {
    RzD3D9SetDeviceRestoreCallback(CountRestore);
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    Log().FailNext("Present", D3DERR_DEVICELOST);
    // Two answers are needed: Present reports the loss, and the check that follows must say that a
    // reset is now possible. The show still succeeds, because the device was recovered within it.
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    EXPECT_NE(RzDeviceRasterShow(camera->frameBuffer, nullptr, 0), nullptr);
    EXPECT_EQ(Log().Count("Reset"), 1);
    EXPECT_EQ(gRestores, 1);
}

TEST_F(CameraTest, RetraceFlagResetsOncePerSwitch) {
    const RzInt32 flags[] = {1, 1, 0, 0, 1};
    // Running totals, not single steps. The device starts without waiting for the retrace, so the
    // first 1 resets; the repeats change nothing, and the switches to 0 and back to 1 bring the
    // total to 2 and 3.
    const long resets[] = {1, 1, 2, 2, 3};
    for (int i = 0; i < 5; i++) {
        EXPECT_NE(RzDeviceRasterShow(camera->frameBuffer, nullptr, flags[i]), nullptr);
        EXPECT_EQ(Log().Count("Reset"), resets[i]) << "show " << i;
        EXPECT_EQ(RzD3D9State.present.PresentationInterval,
                  flags[i] ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE);
    }
}

TEST_F(CameraTest, ClearAndEndReportTheDevicesAnswer) {
    Log().FailNext("Clear", D3DERR_INVALIDCALL);
    EXPECT_EQ(RzCameraClearBuffers(camera, &red, RZ_CAMERA_CLEAR_IMAGE), nullptr);

    // Without render-target support the camera texture is drawn on the back
    // buffer, and the copy into it waits for the end of the frame.
    gTestCameraTextureIsTarget = false;
    RzDeviceRaster *texture = RzDeviceRasterNew(32, 32, 0, RZ_RASTER_CAMERA_TEXTURE);
    ASSERT_NE(texture, nullptr);
    RzDeviceRaster *whole = camera->frameBuffer;
    camera->frameBuffer = texture;
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(RzD3D9State.copyPending, 1);
    Log().FailNext("StretchRect", E_FAIL);
    EXPECT_EQ(RzCameraFinishRender(camera), nullptr);
    // The flag is cleared even though the copy failed, so a later frame does not try to finish
    // this one's copy.
    EXPECT_EQ(RzD3D9State.copyPending, 0);
    // The finish reported failure, so the engine may still hold this camera as current; clearing
    // it keeps TearDown from finishing it again.
    RzEngineInstance->curCamera = nullptr;
    camera->frameBuffer = whole;
    RzDeviceRasterDelete(texture);
}

TEST_F(CameraTest, CameraTextureTargetWithoutDepthClearsOnlyColour) {
    RzDeviceRaster *texture = RzDeviceRasterNew(32, 32, 0, RZ_RASTER_CAMERA_TEXTURE);
    ASSERT_NE(texture, nullptr);
    RzDeviceRaster *whole = camera->frameBuffer;
    RzDeviceRaster *depth = camera->zBuffer;
    camera->frameBuffer = texture;
    camera->zBuffer = nullptr;
    ASSERT_NE(RzCameraClearBuffers(camera, &red, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH | RZ_CAMERA_CLEAR_STENCIL),
              nullptr);
    const std::vector<Call> clears = Log().Calls("Clear");
    ASSERT_EQ(clears.size(), 1u);
    // Depth and stencil were asked for as well, but without a depth raster those flags must be
    // dropped, or the device would be told to clear a buffer that is not bound.
    EXPECT_EQ(clears[0].c, static_cast<std::uintptr_t>(D3DCLEAR_TARGET));
    IDirect3DSurface9 *surface = nullptr;
    // A camera texture's resource is the texture itself, so its top surface has to be fetched;
    // that adds a reference, which is given back after the read.
    ASSERT_HRESULT_SUCCEEDED(static_cast<IDirect3DTexture9 *>(RzD3D9RasterExt(texture)->resource)
                                 ->GetSurfaceLevel(0, &surface));
    EXPECT_EQ(ReadPixel(surface, 5, 5, "camera_texture_red"), kRed);
    surface->Release();
    camera->frameBuffer = whole;
    camera->zBuffer = depth;
    RzDeviceRasterDelete(texture);
}

// Adds a second window of 120 × 90 for the camera to present to. The base TearDown runs first, so
// the camera and its swap chain are gone before the window is destroyed.
class SwapChainTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        second = CreateTestWindow(120, 90);
    }
    void TearDown() override {
        CameraTest::TearDown();
        DestroyWindow(second);
    }
    HWND second = nullptr;
};

TEST_F(SwapChainTest, CameraDrawsIntoAnotherWindow) {
    EXPECT_FALSE(RzD3D9CameraSwapChainNew(camera, window)) << "never the device's own window";
    ASSERT_TRUE(RzD3D9CameraSwapChainNew(camera, second));
    // Read only now, because a successful call gives the camera new rasters of the window's client
    // size.
    RzDeviceRaster *raster = camera->frameBuffer;
    EXPECT_EQ(raster->width, 120);
    EXPECT_EQ(raster->height, 90);
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    ASSERT_NE(ext->swapChain, nullptr);
    EXPECT_EQ(ext->window, second);
    ASSERT_NE(camera->zBuffer, nullptr);
    EXPECT_EQ(camera->zBuffer->width, 120);

    ASSERT_NE(RzCameraClearBuffers(camera, &red, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), nullptr);
    // For a swap chain the resource is a surface and can be read directly, unlike that of a camera
    // texture.
    EXPECT_EQ(ReadPixel(static_cast<IDirect3DSurface9 *>(ext->resource), 7, 7, "swap_chain_red"), kRed);
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    EXPECT_NE(RzDeviceRasterShow(raster, nullptr, 0), nullptr);
    EXPECT_EQ(Log().Count("Present"), 0) << "the swap chain presents, not the device";

    // The other window grows: the next begin rebuilds the swap chain.
    ResizeClient(second, 140, 100);
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    // Read through the camera again and not through `raster`, since the rebuild may have replaced
    // the raster that pointer refers to.
    EXPECT_EQ(camera->frameBuffer->width, 140);
    EXPECT_EQ(camera->zBuffer->width, 140);
}

TEST_F(SwapChainTest, FailedRebuildLeavesTheCameraAsItWas) {
    RzDeviceRaster *colour = camera->frameBuffer;
    RzDeviceRaster *depth = camera->zBuffer;
    // Each of the two device creations is refused in turn. Whichever one fails, the camera must
    // keep both of its old raster pointers, so they are compared after the two attempts.
    Log().FailNext("CreateAdditionalSwapChain", E_OUTOFMEMORY);
    EXPECT_FALSE(RzD3D9CameraSwapChainNew(camera, second));
    Log().FailNext("CreateDepthStencilSurface", E_OUTOFMEMORY);
    EXPECT_FALSE(RzD3D9CameraSwapChainNew(camera, second));
    EXPECT_EQ(camera->frameBuffer, colour);
    EXPECT_EQ(camera->zBuffer, depth);
    ASSERT_NE(RzCameraClearBuffers(camera, &red, RZ_CAMERA_CLEAR_IMAGE), nullptr) << "the old rasters still work";
}

}  // namespace
}  // namespace rzd3d9test
