// Level of detail by depth: the z of the atomic frame's world position in the
// current camera's view space, mapped through the plug-in's LOD range.
#include "badevice.h"
#include "baclump.h"
#include "bacamera.h"
#include "baframe.h"
#include "patchpriv.h"

RzInt32 RzpPatchAtomicLodByDepth(RzDrawableAtomic *atomic, RzUIntPtr) {
    const RzpPatchLodRange *range = RzpPatchGetLodRange();
    if (!range) return RZP_PATCH_MIN_LOD;
    RzFrame *frame = atomic ? RzDrawableAtomicFrame(atomic) : nullptr;
    const RzCamera *camera = RzEngineInstance ? RzEngineInstance->curCamera : nullptr;
    if (!frame || !camera) return range->largest;
    const RzV3d &p = RzFrameWorldMatrix(frame)->pos;
    const RzAffineMatrix &view = camera->viewMatrix;
    const RzReal depth = p.x * view.right.z + p.y * view.up.z + p.z * view.at.z + view.pos.z;
    return RzpPatchLodOfDepth(range, depth);
}
