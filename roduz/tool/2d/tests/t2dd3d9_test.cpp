// The 2D toolkit on the real device under Wine: a square drawn in 2D units
// through the toolkit's world matrix lands in the bottom-left corner of the
// screen, one unit being the screen's height, whether or not the camera's
// frame has moved; brush strokes and bitmap text land where their outlines
// and glyph cells say, in the brush's colours and the page's texels.
#include <gtest/gtest.h>

#include <functional>

#include "barendst.h"
#include "baframe.h"
#include "baraster.h"
#include "batextur.h"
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

    // Runs draw between the camera's begin and end on blue, culling off;
    // returns the back buffer's pixels.
    std::vector<RzUInt32> Render(const std::function<void()> &draw, const char *name) {
        const RzRGBA blue = Rgba(0, 0, 255, 255);
        EXPECT_NE(RzCameraClearBuffers(camera, &blue, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), nullptr);
        EXPECT_NE(RzCameraStartRender(camera), nullptr);
        RzRenderStateApply(RZ_RS_CULL_MODE, reinterpret_cast<void *>(static_cast<RzUIntPtr>(D3DCULL_NONE)));
        draw();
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

TEST_F(Toolkit2dDeviceTest, StrokeCoversItsBandInTheBrushColours) {
    // From (0.25, 0.5) to (1, 0.5), 0.2 units wide: pixels 30..120 across,
    // rows 48..72; edge A (above the line) red, edge B green.
    Rzt2dBrush *brush = Rzt2dBrushCreate();
    ASSERT_NE(brush, nullptr);
    brush->halfWidth = 0.1f;
    const RzRGBA red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255);
    Rzt2dBrushSetRGBA(brush, &green, &green, &red, &red);
    Rzt2dPath *path = Rzt2dPathCreate();
    Rzt2dPathMoveto(path, 0.25f, 0.5f);
    Rzt2dPathLineto(path, 1.0f, 0.5f);
    std::vector<RzUInt32> pixels = Render([&] { Rzt2dPathStroke(path, brush); }, "t2d_stroke");
    Rzt2dPathDestroy(path);
    Rzt2dBrushDestroy(brush);
    ASSERT_FALSE(pixels.empty());
    const D3DCOLOR top = At(pixels, 75, 50), bottom = At(pixels, 75, 70);
    EXPECT_GT(top >> 16 & 0xFF, 0xD0u) << std::hex << top;
    EXPECT_LT(top >> 8 & 0xFF, 0x30u) << std::hex << top;
    EXPECT_GT(bottom >> 8 & 0xFF, 0xD0u) << std::hex << bottom;
    EXPECT_LT(bottom >> 16 & 0xFF, 0x30u) << std::hex << bottom;
    EXPECT_EQ(At(pixels, 75, 44), kBlue);
    EXPECT_EQ(At(pixels, 75, 76), kBlue);
    EXPECT_EQ(At(pixels, 26, 60), kBlue);
}

TEST_F(Toolkit2dDeviceTest, BitmapGlyphShowsItsPageTexels) {
    // An 8 × 8 page all green, one glyph over the whole page, one unit wide.
    RzDeviceRaster *raster = RzDeviceRasterNew(8, 8, 32, RZ_RASTER_TEXTURE | RZ_RASTER_FORMAT_8888 << 8);
    ASSERT_NE(raster, nullptr);
    RzUInt8 *texels = RzDeviceRasterLock(raster, 0, RZ_RASTER_LOCK_WRITE);
    ASSERT_NE(texels, nullptr);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            RzUInt8 *p = texels + y * raster->stride + x * 4;
            p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 255;  // B, G, R, A
        }
    }
    ASSERT_NE(RzDeviceRasterUnlock(raster), nullptr);
    Rzt2dTypeface *typeface = Rzt2dTypefaceNew();
    ASSERT_NE(typeface, nullptr);
    typeface->kind = RZT2D_TYPEFACE_BITMAP;
    typeface->pages[0] = RzNamedTextureNew(raster);
    Rzt2dGlyph *glyph = static_cast<Rzt2dGlyph *>(RzGrowArrayPush(typeface->glyphs, 0x30199));
    *glyph = Rzt2dGlyph{1.0f, typeface->pages[0], 0, 0, 1, 1, nullptr, 0};
    typeface->lowCodes['A'] = 0;
    typeface->glyphCount = 1;
    Rzt2dBrush *brush = Rzt2dBrushCreate();

    // Half a unit tall from (0.25, 0.25): pixels 30..90 across and up.
    RzV2d anchor = {0.25f, 0.25f};
    std::vector<RzUInt32> pixels = Render([&] { Rzt2dTypefaceShow(typeface, "A", 0.5f, &anchor, brush); }, "t2d_text");
    Rzt2dBrushDestroy(brush);
    Rzt2dTypefaceDestroy(typeface);
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, nullptr);
    ASSERT_FALSE(pixels.empty());
    EXPECT_FLOAT_EQ(anchor.x, 0.75f);
    EXPECT_EQ(At(pixels, 60, 60), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 33, 87), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 87, 33), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 27, 60), kBlue);
    EXPECT_EQ(At(pixels, 93, 60), kBlue);
    EXPECT_EQ(At(pixels, 60, 27), kBlue);
    EXPECT_EQ(At(pixels, 60, 93), kBlue);
}

}  // namespace
}  // namespace rzd3d9test
