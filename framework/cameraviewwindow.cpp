// The view window of a camera from its raster's shape; in the framework
// library, as the game's camera behaviours set it (the rest of the camera
// helpers need the engine start's cameras).
#include "camerahelpers.h"

#include "bacamera.h"
#include "badevice.h"
#include "baraster.h"

namespace {

const RzInt32 kVideoModeInterlaced = 0x4;

} // namespace

void SetCameraViewWindow(float w, RzCamera *camera) {
    if (!camera || !camera->frameBuffer || camera->frameBuffer->width <= 0) {
        return;
    }
    const float width = static_cast<float>(camera->frameBuffer->width);
    float height = static_cast<float>(camera->frameBuffer->height);
    RzVideoModeRecord mode = {};
    if (RzEngineVideoModeDescription(&mode, RzEngineCurrentVideoModeIndex()) && (mode.flags & kVideoModeInterlaced)) {
        height *= 2.0f;
    }
    RzV2d window = {w, w * height / width};
    if (height < 400.0f) {
        window.y *= 2.0f;
    }
    RzCameraSetViewExtent(camera, &window);
}
