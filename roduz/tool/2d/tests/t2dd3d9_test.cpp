// The 2D coordinate system on the real device under Wine: a square drawn in
// 2D units through the toolkit's world matrix lands in the bottom-left
// corner of the screen, one unit being the screen's height, whether or not
// the camera's frame has moved.
#include <gtest/gtest.h>

#include "baframe.h"
#include "d3d9fixture.h"
#include "d3d9rendst.h"
#include "pipe/p2/baim3d.h"
#include "rzt2d.h"

namespace rzd3d9test {
namespace {

const D3DCOLOR kRed = 0xFFFF0000;
const D3DCOLOR kBlue = 0xFF0000FF;

class Toolkit2dDeviceTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        if (HasFatalFailure()) return;
        camera = NewCamera(options.width, options.height, true);
        ASSERT_NE(camera, nullptr);
        // 160 × 120 pixels: the view spans 4/3 × 1 units, 120 pixels a unit.
        const RzV2d window = {1.0f, 0.75f};
        RzCameraSetViewExtent(camera, &window);
        ASSERT_TRUE(Rzt2dToolkitOpen(camera));
    }
    void TearDown() override {
        Rzt2dToolkitClose();
        DeleteCamera(camera);
        DriverTest::TearDown();
    }

    // A red square of 2D corners (x0, y0) and (x1, y1) at the layer depth,
    // on blue; returns the back buffer's pixels.
    std::vector<RzUInt32> DrawSquare(RzReal x0, RzReal y0, RzReal x1, RzReal y1, const char *name) {
        const RzRGBA blue = Rgba(0, 0, 255, 255);
        EXPECT_NE(RzCameraClearBuffers(camera, &blue, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), nullptr);
        EXPECT_NE(RzCameraStartRender(camera), nullptr);
        RzRenderStateApply(RZ_RS_CULL_MODE, reinterpret_cast<void *>(static_cast<RzUIntPtr>(D3DCULL_NONE)));
        const RzReal z = Rzt2dLayerDepth;
        RzImmediateVertex v[4] = {};
        const RzReal corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (int i = 0; i < 4; ++i) {
            v[i].position = {corners[i][0], corners[i][1], z};
            v[i].colour = kRed;
        }
        EXPECT_NE(RzImmediate3dSubmitVertices(v, 4, Rzt2dCTMWorldMatrix(), 0), nullptr);
        EXPECT_EQ(RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_FAN), 1);
        RzImmediate3dFinish();
        EXPECT_NE(RzCameraFinishRender(camera), nullptr);
        return ReadPixels(RzD3D9State.backBuffer, name);
    }

    D3DCOLOR At(const std::vector<RzUInt32> &pixels, int x, int y) const {
        return pixels.empty() ? 0 : pixels[static_cast<size_t>(y * options.width + x)] | 0xFF000000u;
    }

    RzCamera *camera = nullptr;
};

TEST_F(Toolkit2dDeviceTest, HalfUnitSquareFillsTheBottomLeftCorner) {
    // 0.5 units: 60 pixels across and up from the bottom-left corner.
    std::vector<RzUInt32> pixels = DrawSquare(0, 0, 0.5f, 0.5f, "t2d_square");
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(At(pixels, 2, 117), kRed);
    EXPECT_EQ(At(pixels, 57, 62), kRed);
    EXPECT_EQ(At(pixels, 63, 117), kBlue);
    EXPECT_EQ(At(pixels, 2, 57), kBlue);
    EXPECT_EQ(At(pixels, 150, 10), kBlue);

    // The top-right corner of the view is (4/3, 1).
    pixels = DrawSquare(1, 0.5f, 4.0f / 3, 1, nullptr);
    EXPECT_EQ(At(pixels, 157, 2), kRed);
    EXPECT_EQ(At(pixels, 123, 57), kRed);
    EXPECT_EQ(At(pixels, 117, 2), kBlue);
    EXPECT_EQ(At(pixels, 157, 63), kBlue);
}

TEST_F(Toolkit2dDeviceTest, SquareStaysInPlaceWhenTheCameraMoves) {
    const RzV3d axis = {0, 1, 0}, move = {3, -2, 7};
    RzFrame *frame = RzCameraFrame(camera);
    RzFrameRotateAboutAxis(frame, &axis, 30, RZ_COMBINE_REPLACE);
    RzFrameTranslateBy(frame, &move, RZ_COMBINE_AFTER);
    Rzt2dCTMTranslate(0.25f, 0.25f);
    std::vector<RzUInt32> pixels = DrawSquare(0, 0, 0.5f, 0.5f, nullptr);
    ASSERT_FALSE(pixels.empty());
    // Pixels 30..90 across, rows 30..90 (from the top).
    EXPECT_EQ(At(pixels, 33, 87), kRed);
    EXPECT_EQ(At(pixels, 87, 33), kRed);
    EXPECT_EQ(At(pixels, 27, 60), kBlue);
    EXPECT_EQ(At(pixels, 93, 60), kBlue);
    EXPECT_EQ(At(pixels, 60, 27), kBlue);
    EXPECT_EQ(At(pixels, 60, 93), kBlue);
}

}  // namespace
}  // namespace rzd3d9test
