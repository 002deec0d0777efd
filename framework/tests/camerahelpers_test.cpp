// Sub-raster cameras carve the main camera's rasters; the view window
// follows the camera raster's shape.
#include <gtest/gtest.h>

#include "bacamera.h"
#include "baraster.h"
#include "camerahelpers.h"
#include "enginestart.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "rztestsupport.h"

namespace {

class CameraHelpersTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        rztest::EngineTest::SetUp();
        rztest::Driver().slotOverride[RZ_STD_RASTER_CREATE] = fwtest::CreateRasterLikeDevice;
    }
};

TEST_F(CameraHelpersTest, ASubRasterCameraCarvesTheMainRasters) {
    EXPECT_EQ(CreateSubRasterCamera({0, 0, 320, 240}), nullptr);  // no main camera
    MainCamera = CreateCamera(640, 480, 24);
    ASSERT_NE(MainCamera, nullptr);
    RzCamera *sub = CreateSubRasterCamera({100, 50, 320, 240});
    ASSERT_NE(sub, nullptr);
    for (RzDeviceRaster *const *pair : {&sub->frameBuffer, &sub->zBuffer}) {
        const RzDeviceRaster *raster = *pair;
        // The address of the member being visited tells which of the main camera's rasters should
        // be the parent.
        const RzDeviceRaster *main = pair == &sub->frameBuffer ? MainCamera->frameBuffer : MainCamera->zBuffer;
        EXPECT_EQ(raster->parent, main);
        EXPECT_EQ(raster->offsetX, 100);
        EXPECT_EQ(raster->offsetY, 50);
        EXPECT_EQ(raster->width, 320);
        EXPECT_EQ(raster->height, 240);
    }
    EXPECT_NEAR(sub->viewWindow.x, 0.57735f, 1e-5f);
    // The height follows the carved rectangle, not the main raster: 0.57735 × 240 / 320 = 0.433.
    EXPECT_NEAR(sub->viewWindow.y, 0.433f, 1e-3f);
    DestroyCamera(sub);
    DestroyCamera(MainCamera);
    // MainCamera is a global and would otherwise still point at the destroyed camera when the next
    // test runs.
    MainCamera = nullptr;
}

TEST_F(CameraHelpersTest, ViewWindowFollowsTheRasterShape) {
    const struct {
        RzInt32 width, height, modeFlags;
        float viewHeight;
    } cases[] = {
        {640, 480, 1, 0.433f},
        {640, 240, 1, 0.433f},   // below 400: doubled
        {320, 200, 1, 0.7217f},
        {640, 240, 5, 0.433f},   // frame-interlaced: 480 counts, no doubling
        {640, 480, 5, 0.866f},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The driver offers just this one mode, so index 0 selects it; it is set before the camera
        // exists because the expected height depends on its flags.
        rztest::Driver().modes = {{cases[i].width, cases[i].height, 32, cases[i].modeFlags, 60, 0}};
        rztest::Driver().currentMode = 0;
        RzCamera *camera = CreateCamera(cases[i].width, cases[i].height, 24);
        ASSERT_NE(camera, nullptr);
        // The expected height is 0.57735 times the counted height over the width. For 320 by 200
        // the height counts as 400, giving 0.57735 × 1.25 = 0.7217. For 640 by 480 with flags 5 it
        // counts as 960, giving 0.57735 × 1.5 = 0.866.
        SetCameraViewWindow(0.57735f, camera);
        EXPECT_NEAR(camera->viewWindow.x, 0.57735f, 1e-5f) << "row " << i;
        EXPECT_NEAR(camera->viewWindow.y, cases[i].viewHeight, 1e-3f) << "row " << i;
        DestroyCamera(camera);
    }
}

} // namespace
