// 2D toolkit state: the transform stack, the 2D coordinate system on
// perspective and parallel cameras, the camera binding, the flattening
// tolerance, and opening under memory failure.
#include <cstring>
#include <vector>

#include "t2dtest.h"

namespace {

using t2dtest::Toolkit2dTest;

RzV3d Apply(const RzAffineMatrix *m, RzReal x, RzReal y) {
    const RzV3d in = {x, y, 0};
    RzV3d out;
    RzV3dApplyToPoint(&out, &in, m);
    return out;
}

void ExpectPoint(const RzV3d &p, RzReal x, RzReal y) {
    EXPECT_NEAR(p.x, x, 1e-5f);
    EXPECT_NEAR(p.y, y, 1e-5f);
}

TEST_F(Toolkit2dTest, StackHoldsThirtyTwoEntriesAndPushCopiesTheTop) {
    Rzt2dToolkitState *state = Rzt2dState();
    Rzt2dCTMTranslate(0.25f, -3);
    for (RzInt32 i = 1; i <= 31; ++i) {
        ASSERT_TRUE(Rzt2dCTMPush()) << i;
        EXPECT_EQ(std::memcmp(Rzt2dTransformStack[i], Rzt2dTransformStack[i - 1], sizeof(RzAffineMatrix)), 0);
    }
    EXPECT_FALSE(Rzt2dCTMPush());
    EXPECT_EQ(state->depth, 31);

    // Editing the top leaves the entry below alone.
    RzAffineMatrix below = *Rzt2dTransformStack[30];
    Rzt2dCTMScale(2, 5);
    EXPECT_EQ(std::memcmp(Rzt2dTransformStack[30], &below, sizeof below), 0);
    ExpectPoint(Apply(Rzt2dTransformStack[31], 1, 1), 2.25f, 2);

    for (RzInt32 i = 0; i < 31; ++i) Rzt2dCTMPop();
    EXPECT_EQ(state->depth, 0);
    Rzt2dCTMPop();
    EXPECT_EQ(state->depth, 0);
    ExpectPoint(Apply(Rzt2dTransformStack[0], 0, 0), 0.25f, -3);
    // Popped entries stay allocated for the next push.
    EXPECT_NE(Rzt2dTransformStack[31], nullptr);
}

// With the matrix pool full and no memory to grow it, a push that needs a
// new entry is refused and the toolkit does not open without entry 0.
TEST_F(Toolkit2dTest, PushAndOpenAreRefusedWhenNoMatrixCanBeHad) {
    rztest::Allocator().failAt = rztest::Allocator().totalCalls;
    rztest::Allocator().failAll = true;
    std::vector<RzAffineMatrix *> taken;
    auto takeAll = [&taken] {
        while (RzAffineMatrix *m = RzAffineMatrixNew()) taken.push_back(m);
        rztest::TakeError();
    };
    takeAll();

    EXPECT_FALSE(Rzt2dCTMPush());
    EXPECT_EQ(Rzt2dState()->depth, 0);
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_NO_MEMORY));

    Rzt2dToolkitClose();
    takeAll();  // the entry close gave back
    EXPECT_FALSE(Rzt2dToolkitOpen(camera));
    Rzt2dToolkitClose();

    rztest::Allocator().failAt = -1;
    rztest::Allocator().failAll = false;
    for (RzAffineMatrix *m : taken) RzAffineMatrixFree(m);
    rztest::TakeError();
    ASSERT_TRUE(Rzt2dToolkitOpen(camera));
}

// With the identity on the stack, the origin is the view's bottom-left
// corner and (w/s, h/s) the top-right one; a perspective camera scales by the
// layer depth, a parallel one does not.
TEST_F(Toolkit2dTest, WorldMatrixSpansTheViewFromTheBottomLeftCorner) {
    struct Case {
        RzInt32 projection;
        RzReal layerDepth;
        RzReal a;
    } cases[] = {
        {RZ_CAMERA_PERSPECTIVE, 1.0f, 1.0f},
        {RZ_CAMERA_PERSPECTIVE, 2.0f, 2.0f},
        {RZ_CAMERA_PARALLEL, 2.0f, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.projection * 10 + c.layerDepth);
        ASSERT_TRUE(Rzt2dDeviceSetCamera(NewCamera(c.projection, &raster)));
        Rzt2dState()->layerDepth = c.layerDepth;
        const RzAffineMatrix *w = Rzt2dCTMWorldMatrix();
        ExpectPoint(Apply(w, 0, 0), c.a * 1.0f, c.a * -0.75f);
        ExpectPoint(Apply(w, 4.0f / 3, 1), c.a * -1.0f, c.a * 0.75f);
        ExpectPoint(Apply(w, 0.5f, 0.5f), c.a * (1.0f - 0.75f), 0);
    }
}

TEST_F(Toolkit2dTest, WorldMatrixFollowsTheTransformAndTheCameraFrame) {
    Rzt2dCTMTranslate(0.5f, 0.25f);
    Rzt2dCTMScale(2, 2);
    // (0.1, 0.1) is 2D (0.7, 0.45) under the identity.
    ExpectPoint(Apply(Rzt2dCTMWorldMatrix(), 0.1f, 0.1f), 1.0f - 1.5f * 0.7f, 1.5f * 0.45f - 0.75f);

    const RzV3d move = {10, 20, 30};
    RzFrameTranslateBy(RzCameraFrame(camera), &move, RZ_COMBINE_REPLACE);
    RzV3d p = Apply(Rzt2dCTMWorldMatrix(), 0.1f, 0.1f);
    ExpectPoint(p, 10 + 1.0f - 1.5f * 0.7f, 20 + 1.5f * 0.45f - 0.75f);
    EXPECT_NEAR(p.z, 30, 1e-5f);

    Rzt2dCTMSetIdentity();
    ExpectPoint(Apply(Rzt2dCTMWorldMatrix(), 0, 0), 11, 19.25f);
}

// Half a pixel across at the layer depth, in 2D units: for 640 pixels over
// a view 2 wide and s = 1.5, (2/640 · 0.5 / 1.5)² = (1/960)².
TEST_F(Toolkit2dTest, ToleranceIsHalfAPixelInCurrentUnits) {
    EXPECT_NEAR(Rzt2dFlatnessToleranceSquared(), 1.0 / (960.0 * 960.0), 1e-12);
    Rzt2dCTMPush();
    Rzt2dCTMScale(4, 4);
    EXPECT_NEAR(Rzt2dFlatnessToleranceSquared(), 1.0 / (3840.0 * 3840.0), 1e-14);
    Rzt2dCTMPop();
    EXPECT_NEAR(Rzt2dFlatnessToleranceSquared(), 1.0 / (960.0 * 960.0), 1e-12);

    // A camera over a raster twice as wide halves the tolerance.
    RzDeviceRaster wide = Raster(1280, 960);
    ASSERT_TRUE(Rzt2dDeviceSetCamera(NewCamera(RZ_CAMERA_PERSPECTIVE, &wide)));
    EXPECT_NEAR(Rzt2dFlatnessToleranceSquared(), 1.0 / (1920.0 * 1920.0), 1e-13);
}

TEST_F(Toolkit2dTest, BindingRefusesCamerasWithoutColourRaster) {
    RzCamera *bare = NewCamera(RZ_CAMERA_PERSPECTIVE, nullptr);
    EXPECT_FALSE(Rzt2dDeviceSetCamera(bare));
    EXPECT_EQ(Rzt2dState()->camera, camera);
    EXPECT_FLOAT_EQ(Rzt2dState()->rasterWidth, 640);

    EXPECT_FALSE(Rzt2dDeviceSetCamera(nullptr));
    EXPECT_EQ(Rzt2dState()->camera, nullptr);

    // A camera without a frame draws as if its frame were at the origin.
    RzCamera *loose = NewCamera(RZ_CAMERA_PERSPECTIVE, &raster);
    RzFrame *frame = RzCameraFrame(loose);
    RzFramedObjectAttach(&loose->object, nullptr);
    RzFrameDelete(frame);
    ASSERT_TRUE(Rzt2dDeviceSetCamera(loose));
    ExpectPoint(Apply(Rzt2dCTMWorldMatrix(), 0, 0), 1, -0.75f);
}

// The toolkit opens whatever allocation fails: it either opens fully or
// reports 0, and close leaves nothing behind (the fixture checks for leaks).
TEST_F(Toolkit2dTest, OpenSurvivesEveryAllocationFailure) {
    Rzt2dToolkitClose();
    rztest::OutOfMemorySweep([&] {
        const RzBool opened = Rzt2dToolkitOpen(camera);
        if (opened) {
            // Whatever failed to open refuses its operations instead of crashing.
            Rzt2dPath *path = Rzt2dPathCreate();
            Rzt2dPathDestroy(path);
            EXPECT_NE(Rzt2dCTMWorldMatrix(), nullptr);
        }
        Rzt2dToolkitClose();
        return opened != 0;
    });
    ASSERT_TRUE(Rzt2dToolkitOpen(camera));
}

}  // namespace
