/*
 * Sets the main camera's window and frame from a full view angle in radians, and draws atomics
 * under a per-frame guard. The guard compares a stamp on the atomic with the engine's frame
 * counter.
 */
#include "maincamera.h"

#include <cmath>

#include "bacamera.h"
#include "baclump.h"
#include "badevice.h"
#include "baframe.h"
#include "camerahelpers.h"
#include "frameloop.h"
#include "plcore/bamatrix.h"

void SetMainCameraWideViewWindow(int wide, float viewAngle) {
    if (!MainCamera) {
        return;
    }
    const float w = std::tan(viewAngle * 0.5f);
    const float aspect = wide ? 1.7778f : 1.3333f;
    // For a right angle and wide set, w is 1 and the height about 0.5625.
    const RzV2d window = {w, w / aspect};
    RzCameraSetViewExtent(MainCamera, &window);
}

void PlaceMainCamera(RzAffineMatrix *matrix, float viewAngle) {
    RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
    if (!frame || !matrix) {
        return;
    }
    RzFrameResetMatrix(frame);
    SetCameraViewWindow(std::tan(viewAngle * 0.5f), MainCamera);
    RzAffineMatrixRenormalise(matrix, matrix);
    RzFrameApplyMatrix(frame, matrix, RZ_COMBINE_BEFORE);
    // The main camera is the one the frame's render step sends.
}

RzDrawableAtomic *RenderAtomicOncePerFrame(RzDrawableAtomic *atomic, void *) {
    const RzUInt16 frame = RzEngineInstance->renderFrame;
    if ((atomic->object.object.flags & 0x04) && atomic->lastRenderFrame != frame) {
        RzCamera *camera = RzEngineInstance->curCamera;
        if (!camera || RzCameraSphereVisibility(camera, RzDrawableAtomicWorldSphere(atomic)) != RZ_FRUSTUM_OUTSIDE) {
            atomic->render(atomic);
        }
        // Stamped even when culled, so further calls in the same frame skip the visibility test
        // too.
        atomic->lastRenderFrame = frame;
    }
    return atomic;
}
