/*
 * Keeps one set of colour raster, depth raster, camera and frame in a single static, sized from
 * the main camera's raster. CreateScreenCopy first destroys an older set, then builds a new one
 * aside and publishes it only when complete, so the getters never see half a set.
 * DestroyScreenCopy has to be given the world the camera was inserted into.
 */
#include "screencopy.h"

#include "bacamera.h"
#include "baframe.h"
#include "baraster.h"
#include "baworobj.h"
#include "frameloop.h"

namespace {

struct ScreenCopy {
    RzDeviceRaster *colour;
    RzDeviceRaster *depth;
    RzCamera *camera;
    RzFrame *frame;
};

ScreenCopy copy = {};

void DestroyPieces(ScreenCopy &set) {
    if (set.camera) {
        // The camera lets go of its frame and rasters before it is deleted, so each piece is then
        // deleted on its own.
        RzFramedObjectAttach(&set.camera->object, nullptr);
        set.camera->frameBuffer = nullptr;
        set.camera->zBuffer = nullptr;
        RzCameraDelete(set.camera);
    }
    if (set.frame) {
        RzFrameDelete(set.frame);
    }
    RzDeviceRasterDelete(set.depth);
    RzDeviceRasterDelete(set.colour);
    set = ScreenCopy{};
}

} // namespace

bool CreateScreenCopy(RzBspWorld *world) {
    DestroyScreenCopy(world);
    const RzDeviceRaster *main = MainCamera ? MainCamera->frameBuffer : nullptr;
    if (!main || main->width <= 0 || main->height <= 0) {
        return false;
    }
    ScreenCopy set = {};
    // Each piece is tried only when the one before it was made, so a null camera at the end means
    // a failure anywhere in the chain.
    set.colour = RzDeviceRasterNew(main->width, main->height, main->depth, RZ_RASTER_CAMERA_TEXTURE);
    set.depth = set.colour ? RzDeviceRasterNew(main->width, main->height, 0, RZ_RASTER_DEPTH_BUFFER) : nullptr;
    set.frame = set.depth ? RzFrameNew() : nullptr;
    set.camera = set.frame ? RzCameraNew() : nullptr;
    if (!set.camera) {
        DestroyPieces(set);
        return false;
    }
    RzFramedObjectAttach(&set.camera->object, set.frame);
    set.camera->frameBuffer = set.colour;
    set.camera->zBuffer = set.depth;
    const RzV2d window = {0.4f, 0.4f};
    RzCameraSetFarDistance(set.camera, 250.0f);
    RzCameraSetNearDistance(set.camera, 0.1f);
    RzCameraSetViewExtent(set.camera, &window);
    if (world) {
        RzBspWorldInsertCamera(world, set.camera);
    }
    copy = set;
    return true;
}

void DestroyScreenCopy(RzBspWorld *world) {
    // The camera leaves the world before it is deleted; otherwise the world would keep a pointer
    // to it.
    if (copy.camera && world) {
        RzBspWorldWithdrawCamera(world, copy.camera);
    }
    DestroyPieces(copy);
}

RzDeviceRaster *GetScreenRaster(int index) { return index == 0 ? copy.colour : nullptr; }

int ScreenToRasterUV(const float position[2], float *u, float *v) {
    const RzDeviceRaster *main = MainCamera ? MainCamera->frameBuffer : nullptr;
    if (!main || main->width <= 0 || main->height <= 0) {
        return 0;
    }
    *u = position[0] / static_cast<float>(main->width);
    *v = position[1] / static_cast<float>(main->height);
    return 1;
}

void GetScreenCopyUVRect(float *left, float *top, float *right, float *bottom) {
    *left = 0.0f;
    *top = 0.0f;
    *right = 1.0f;
    *bottom = 1.0f;
}

RzCamera *GetScreenCopyCamera() { return copy.camera; }
