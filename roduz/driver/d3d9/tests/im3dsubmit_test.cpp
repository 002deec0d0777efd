// Immediate 3D through the driver's default pipelines on the real device
// under Wine: pixels of a drawn triangle, the submission rules, which buffer
// each batch goes through, and the immediate device objects across a lost
// device.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "d3d9fixture.h"
#include "d3d9im2d.h"
#include "d3d9im3d.h"
#include "d3d9rendst.h"
#include "pipe/p2/baim3d.h"
#include "pipe/p2/p2core.h"
#include "rztestsupport.h"

namespace rzd3d9test {
namespace {

// Draws immediate 3D batches through the public submit, draw and finish calls and checks return
// values, error codes, logged Direct3D draws and pixels of the finished frame. A batch is opened
// by submitting vertices, may be drawn several times, and ends with RzImmediate3dFinish; a draw
// after that is refused. The fixture keeps a camera rendering over a blue clear and offers one red
// triangle that most tests share. The lost-device tests reuse that fixture with software or
// hardware vertex processing, and a last test runs the driver fixture by hand before starting an
// engine on the fake driver.
const D3DCOLOR kRed = 0xFFFF0000;
const D3DCOLOR kBlue = 0xFF0000FF;

RzImmediateVertex V3(RzReal x, RzReal y, RzReal z) {
    // Value initialisation zeroes the members that are not set below, so no vertex carries stray
    // data.
    RzImmediateVertex v = {};
    v.position = {x, y, z};
    v.colour = kRed;
    return v;
}

void ExpectError(RzInt32 pluginId, RzUInt32 code) {
    // Called right after the refused call, so that the error taken is the one that call raised.
    const RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, pluginId);
    EXPECT_EQ(static_cast<RzUInt32>(error.code), code);
}

class Im3DSubmitTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        camera = NewCamera(options.width, options.height, true);
        ASSERT_NE(camera, nullptr);
        BeginFrame();
    }
    void TearDown() override {
        // A test stopped by a failed ASSERT can leave a batch open, so it is closed here, while
        // the camera and the engine still exist.
        RzImmediate3dFinish();
        if (RzEngineInstance->curCamera == camera) {
            RzCameraFinishRender(camera);
        }
        DeleteCamera(camera);
        DriverTest::TearDown();
    }

    void BeginFrame() {
        ASSERT_NE(RzCameraClearBuffers(camera, &blue, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), nullptr);
        ASSERT_NE(RzCameraStartRender(camera), nullptr);
        RzRenderStateApply(RZ_RS_CULL_MODE, reinterpret_cast<void *>(static_cast<RzUIntPtr>(D3DCULL_NONE)));
        // Emptied last, so that the clear and the state change above do not show up in a test's
        // counts.
        Log().Clear();
    }

    // A red triangle in front of the camera (which looks along +z), over the
    // middle of the screen.
    void DrawRedTriangle() {
        ASSERT_NE(RzImmediate3dSubmitVertices(triangle, 3, nullptr, 0), nullptr);
        // Fatal assertions need a function returning void, and a failure leaves only this helper;
        // the calling test carries on with its next line.
        ASSERT_EQ(RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_LIST), 1);
        ASSERT_EQ(RzImmediate3dFinish(), 1);
    }

    RzCamera *camera = nullptr;
    const RzRGBA blue = Rgba(0, 0, 255, 255);
    // At height 0 the triangle reaches from x = -1 to x = 1, so the view axis, and with it the
    // centre pixel, passes through its inside.
    RzImmediateVertex triangle[3] = {V3(-2, -2, 5), V3(2, -2, 5), V3(0, 2, 5)};
};

TEST_F(Im3DSubmitTest, RedTriangleLandsOnItsPixels) {
    DrawRedTriangle();
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    const int cx = options.width / 2;
    const int cy = options.height / 2;
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, cx, cy, "im3d_triangle"), kRed);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 2, 2), kBlue);
}

TEST_F(Im3DSubmitTest, SubmissionRulesWithTheDefaultPipelines) {
    // Kept for the end of the test, where setting a null pipeline must give this same default
    // back.
    RzRenderPipeline *render = RzImmediate3dGetRenderPipeline(RZ_PRIMITIVE_TRIANGLE_LIST);
    EXPECT_NE(RzRenderPipelineNodeNamed(render, "nodeD3D9SubmitNoLight.csl", nullptr, nullptr), nullptr);
    EXPECT_NE(RzRenderPipelineNodeNamed(RzImmediate3dGetTransformPipeline(), "ImmInstance.csl", nullptr, nullptr),
              nullptr);

    std::vector<RzImmediateVertex> many(RZ_IM3D_MAX_VERTICES + 1, V3(0, 0, 5));
    // One vertex too many refuses the whole submission and opens no batch; the next call, at
    // exactly the limit, succeeds and returns the caller's own array.
    EXPECT_EQ(RzImmediate3dSubmitVertices(many.data(), RZ_IM3D_MAX_VERTICES + 1, nullptr, 0), nullptr);
    ExpectError(1, 50);
    ASSERT_EQ(RzImmediate3dSubmitVertices(many.data(), RZ_IM3D_MAX_VERTICES, nullptr, 0), many.data());
    ASSERT_EQ(RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_LIST), 1);
    ASSERT_EQ(Log().Count("DrawPrimitive"), 1);
    // 21845 x 3 = 65535 vertices, so a batch at the limit still goes out in a single draw.
    EXPECT_EQ(Log().Calls("DrawPrimitive")[0].c, 21845u);
    ASSERT_EQ(RzImmediate3dFinish(), 1);

    // 7 line indices draw 3 lines, 8 triangle indices 2 triangles.
    ASSERT_NE(RzImmediate3dSubmitVertices(many.data(), 8, nullptr, 0), nullptr);
    // Neither draw has more indices than the eight submitted vertices, so both are expected as
    // plain DrawPrimitive calls. The surplus is dropped by whole-number division: 7 / 2 = 3 lines
    // and 8 / 3 = 2 triangles.
    const RzUInt16 indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    Log().Clear();
    ASSERT_EQ(RzImmediate3dDrawIndexed(RZ_PRIMITIVE_LINE_LIST, indices, 7), 1);
    ASSERT_EQ(RzImmediate3dDrawIndexed(RZ_PRIMITIVE_TRIANGLE_LIST, indices, 8), 1);
    const std::vector<Call> draws = Log().Calls("DrawPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].a, static_cast<std::uintptr_t>(D3DPT_LINELIST));
    EXPECT_EQ(draws[0].c, 3u);
    EXPECT_EQ(draws[1].a, static_cast<std::uintptr_t>(D3DPT_TRIANGLELIST));
    EXPECT_EQ(draws[1].c, 2u);
    // A line list cut down to no index draws nothing (not every vertex).
    Log().Clear();
    // 1 / 2 leaves no whole line. The call still reports success, and the zero that remains must
    // not be read as an unindexed batch.
    ASSERT_EQ(RzImmediate3dDrawIndexed(RZ_PRIMITIVE_LINE_LIST, indices, 1), 1);
    EXPECT_EQ(Log().Count("DrawPrimitive") + Log().Count("DrawPrimitiveUP"), 0);

    EXPECT_EQ(RzImmediate3dDrawVertices(6), 0);
    ExpectError(1, 37);
    // The unknown primitive type did not close the batch, so finishing still succeeds. The draw
    // after it fails with a different code, because no batch is open any more.
    ASSERT_EQ(RzImmediate3dFinish(), 1);
    EXPECT_EQ(RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_LIST), 0);
    ExpectError(1, 35);

    // A replaced triangle-list pipeline takes the draws until the default is
    // restored.
    static RzRenderNodeDef silent = {};
    silent.name = "Silent.csl";
    silent.body = [](RzRenderNode *, const RzRenderCallParams *) -> RzBool { return 1; };
    RzRenderPipeline *custom = RzRenderPipelineNew();
    ASSERT_NE(RzRenderPipelineOpenEdit(custom), nullptr);
    ASSERT_NE(RzRenderPipelineAppendNodes(custom, nullptr, &silent), nullptr);
    ASSERT_NE(RzRenderPipelineCloseEdit(custom), nullptr);
    ASSERT_EQ(RzImmediate3dSetRenderPipeline(custom, RZ_PRIMITIVE_TRIANGLE_LIST), custom);
    Log().Clear();
    DrawRedTriangle();
    EXPECT_EQ(Log().Count("DrawPrimitive"), 0);
    EXPECT_EQ(RzImmediate3dSetRenderPipeline(nullptr, RZ_PRIMITIVE_TRIANGLE_LIST), render);
    DrawRedTriangle();
    EXPECT_EQ(Log().Count("DrawPrimitive"), 1);
    // Deleted only now that the default is back in place, so the triangle-list slot never refers
    // to a deleted pipeline.
    RzRenderPipelineDelete(custom);
}

// Which buffer each batch goes through.
TEST_F(Im3DSubmitTest, BatchesUseTheRingTheIndexBufferOrUserMemory) {
    // Three triangles over the same three corners, with different windings; culling is off, so
    // none is dropped for its winding. Nine indices exceed three vertices, which calls for the
    // index buffer, whereas three indices over three go out unindexed.
    const std::vector<RzUInt16> nine = {0, 1, 2, 0, 2, 1, 1, 2, 0};
    std::vector<RzUInt16> lines(65536);
    for (size_t i = 0; i < lines.size(); i++) {
        // Indices cycle through 0, 1, 2 and stay inside the three submitted vertices, so only
        // their number, 65536, pushes the batch out of the index buffer into user memory.
        lines[i] = static_cast<RzUInt16>(i % 3);
    }
    struct Case {
        const char *name;
        std::function<RzBool()> draw;
        const char *expected;  // the one draw call made
    };
    const Case cases[] = {
        {"unindexed", [] { return RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_LIST); }, "DrawPrimitive"},
        {"three_indices", [&] { return RzImmediate3dDrawIndexed(RZ_PRIMITIVE_TRIANGLE_LIST, nine.data(), 3); },
         "DrawPrimitive"},
        {"nine_indices_over_three",
         [&] { return RzImmediate3dDrawIndexed(RZ_PRIMITIVE_TRIANGLE_LIST, nine.data(), 9); },
         "DrawIndexedPrimitive"},
        {"65536_indices",
         [&] { return RzImmediate3dDrawIndexed(RZ_PRIMITIVE_LINE_LIST, lines.data(), 65536); },
         "DrawIndexedPrimitiveUP"},
        {"unindexed_without_ring_space",
         [] {
             // Set inside the lambda, which runs after the loop has cleared the log, so the
             // failing lock meets this draw and none of the earlier cases. The draw must still
             // succeed, straight from user memory.
             Log().FailNext("VB.Lock", D3DERR_INVALIDCALL);
             return RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_LIST);
         },
         "DrawPrimitiveUP"},
    };
    const char *draws[] = {"DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveUP", "DrawIndexedPrimitiveUP"};
    // One submission serves the whole table: drawing leaves the batch open until the finish after
    // the loop.
    ASSERT_NE(RzImmediate3dSubmitVertices(triangle, 3, nullptr, 0), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Log().Clear();
        EXPECT_EQ(c.draw(), 1);
        for (const char *draw : draws) {
            // Checking the four kinds of draw, and not just the expected one, also catches a batch
            // that is drawn twice by different routes.
            EXPECT_EQ(Log().Count(draw), std::string(draw) == c.expected ? 1 : 0) << draw;
        }
    }
    ASSERT_EQ(RzImmediate3dFinish(), 1);
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, options.width / 2, options.height / 2, "im3d_batches"), kRed);
}

// Lost device, with and without hardware vertex processing: the immediate
// device objects are released before the reset (a default-pool object left
// alive would make it fail) and made again after it.
class ImmediateLostDeviceTest : public Im3DSubmitTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which brings up the device; changed afterwards, it
        // would come too late for the choice of vertex processing.
        options.softwareTransform = GetParam();
        Im3DSubmitTest::SetUp();
    }
};

TEST_P(ImmediateLostDeviceTest, ImmediateObjectsFollowTheDevice) {
    // SetUp left the camera rendering. The frame is ended here so that the next
    // RzCameraStartRender is the place where the driver asks for the device's state.
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    RzD3D9Im2DState *im2d = RzD3D9Im2DGetState();
    RzD3D9Im3DState *im3d = RzD3D9Im3DGetState();
    EXPECT_EQ(im2d->ownBuffer, GetParam() ? 1 : 0);
    ASSERT_NE(im2d->indexBuffer, nullptr);
    ASSERT_NE(im3d->indexBuffer, nullptr);

    Log().Clear();
    // Only the logged answer is faked; the real device is not lost. The driver must react with a
    // genuine Reset, which Direct3D refuses while default-pool objects are alive, so the check on
    // the real device below shows they were released.
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(Log().Count("Reset"), 1);
    EXPECT_EQ(RealDevice()->TestCooperativeLevel(), D3D_OK);
    // One index buffer for 2D and one for 3D. The log was cleared after the first creation, so
    // these two come from the reset.
    EXPECT_EQ(Log().Count("CreateIndexBuffer"), 2);
    EXPECT_EQ(im2d->ownBuffer, GetParam() ? 1 : 0);
    EXPECT_NE(im2d->indexBuffer, nullptr);
    EXPECT_NE(im2d->declaration, nullptr);
    EXPECT_NE(im3d->indexBuffer, nullptr);
    EXPECT_NE(im3d->plainDeclaration, nullptr);

    // Both kinds draw again (on buffers cleared after the reset).
    ASSERT_NE(RzCameraClearBuffers(camera, &blue, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), nullptr);
    // Reset puts Direct3D's render states back to their defaults, and the default cull mode drops
    // one winding, so culling is switched off again.
    RzRenderStateApply(RZ_RS_CULL_MODE, reinterpret_cast<void *>(static_cast<RzUIntPtr>(D3DCULL_NONE)));
    DrawRedTriangle();
    const RzIm2DVertex square[4] = {{2, 2, 0, 1, kRed, 0, 0}, {12, 2, 0, 1, kRed, 0, 0},
                                    {12, 12, 0, 1, kRed, 0, 0}, {2, 12, 0, 1, kRed, 0, 0}};
    // Six indices over four vertices take the indexed route, so this draw exercises the 2D index
    // buffer made after the reset. Pixel (6, 6) lies inside the square from 2 to 12.
    const RzUInt16 indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(RzEngineInstance->device.im2DIndexedPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, square, 4, indices, 6), 1);
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, options.width / 2, options.height / 2, "im3d_after_reset"), kRed);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 6, 6), kRed);
}

INSTANTIATE_TEST_SUITE_P(VertexProcessing, ImmediateLostDeviceTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // True stands for software vertex processing, matching the value
                             // copied to options.softwareTransform, and the name becomes the
                             // suffix of the test's name.
                             return std::string(info.param ? "Software" : "Hardware");
                         });

// A test on the driver, then an engine on the fake driver in the same
// program: the fake engine's immediate-3D module opens with the built-in
// nodes, not with the driver's (whose device objects need a device).
class DriverTestRun final : public DriverTest {
public:
    void TestBody() override {}
    void SetUpAndTearDown() {
        SetUp();
        TearDown();
    }
};

TEST(DriverTestFixture, AnEngineOnTheFakeDriverStartsAfterIt) {
    // The temporary is destroyed at the end of this statement, so the driver fixture is gone
    // completely before the second engine starts. A plain TEST is used because a driver fixture
    // around it would still be active.
    DriverTestRun().SetUpAndTearDown();
    ASSERT_TRUE(rztest::StartEngine());
    rztest::StopEngine();
}

}  // namespace
}  // namespace rzd3d9test
