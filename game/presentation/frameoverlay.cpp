/*
 * Draws the queued immediate-mode geometry between a camera's own render start and finish; when
 * the start fails it returns at once, without calling the finish.
 */
#include "frameoverlay.h"

#include "bacamera.h"
#include "baframe.h"
#include "plcore/bamatrix.h"
#include "im3d.h"

void RenderFrameOverlay(RzCamera *camera) {
    if (!camera || !RzCameraStartRender(camera)) {
        return;
    }
    RzFrame *frame = RzCameraFrame(camera);
    if (frame) {
        const RzAffineMatrix *world = RzFrameWorldMatrix(frame);
        RzAffineMatrix inverse;
        RzAffineMatrixInverse(&inverse, world);
        Im3dRenderAll(camera, &inverse, world);
    } else {
        // Null matrices make Im3dRenderAll use identity for both.
        Im3dRenderAll(camera, nullptr, nullptr);
    }
    RzCameraFinishRender(camera);
}
