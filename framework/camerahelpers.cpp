/*
 * Builds a camera that draws into part of the main camera's rasters: it checks the inputs, creates
 * the camera, carves both rasters and then sets the view window.
 */
#include "camerahelpers.h"

#include "bacamera.h"
#include "badevice.h"
#include "baraster.h"
#include "enginestart.h"
#include "frameloop.h"

namespace {

const float kViewTan = 0.57735f;  // tan 30°

} // namespace

RzCamera *CreateSubRasterCamera(const RzRasterRect &rect) {
    if (!MainCamera || !MainCamera->frameBuffer || !MainCamera->zBuffer || rect.width <= 0 || rect.height <= 0) {
        return nullptr;
    }
    RzCamera *camera = CreateCamera(0, 0, 0);
    if (!camera) {
        return nullptr;
    }
    if (!RzDeviceRasterCarve(camera->frameBuffer, MainCamera->frameBuffer, &rect) ||
        !RzDeviceRasterCarve(camera->zBuffer, MainCamera->zBuffer, &rect)) {
        // The colour raster may already be carved when the depth one fails, so the whole camera
        // goes.
        DestroyCamera(camera);
        return nullptr;
    }
    // The divisor is the aspect ratio: a 200 × 100 rectangle gives about (0.577, 0.289).
    const RzV2d window = {kViewTan, kViewTan / (static_cast<float>(rect.width) / static_cast<float>(rect.height))};
    RzCameraSetViewExtent(camera, &window);
    return camera;
}
