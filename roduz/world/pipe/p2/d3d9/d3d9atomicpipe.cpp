// The atomic node: keeps the atomic's instance record current (on the
// geometry when it has one morph target, else on the atomic), then lights,
// places and draws it.
#include <d3d9.h>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamesh.h"
#include "baworld.h"
#include "d3d9rendst.h"
#include "d3d9worldpipe.h"
#include "plcore/bamatrix.h"
#include "plcore/baresour.h"

namespace {

// D3DRS_NORMALIZENORMALS for a world matrix while lighting is on: needed when
// a row's squared length leaves [0.9, 1.1], i.e. the matrix scales.
RzUInt32 NormalizeNormalsFor(const RzAffineMatrix *matrix) {
    RzUInt32 lighting = 0;
    RzD3D9CachedRenderState(D3DRS_LIGHTING, &lighting);
    if (!lighting || !matrix) return 0;
    if (matrix->flags & (RZ_MATRIX_TYPE_NORMAL | RZ_MATRIX_TYPE_IDENTITY)) return 0;
    const RzV3d *rows[3] = {&matrix->right, &matrix->up, &matrix->at};
    for (const RzV3d *row : rows) {
        const float squared = row->x * row->x + row->y * row->y + row->z * row->z;
        if (squared > 1.1f || squared < 0.9f) return 1;
    }
    return 0;
}

}  // namespace

RzBool RzD3D9AtomicAllInOneBody(RzRenderNode *node, const RzRenderCallParams *params) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(params->object);
    RzD3D9NodeCallbacks *callbacks = RzD3D9NodeCallbacksOf(node);
    RzPolyGeometry *geometry = atomic->geometry;
    // A geometry still open for editing has no mesh set: nothing to draw yet.
    if (!geometry || geometry->vertexCount <= 0 || !geometry->meshSet || geometry->meshSet->meshCount == 0) {
        return RZ_TRUE;
    }
    const RzUInt32 flags = geometry->flags;
    RzArenaEntry *entry = nullptr;
    if (flags & RZ_GEOMETRY_NATIVE) {
        entry = geometry->arenaEntry;
        // A native geometry whose device data never arrived has nothing to draw.
        if (!entry) return RZ_TRUE;
    } else {
        const bool onGeometry = geometry->morphTargetCount <= 1;
        void *owner = onGeometry ? static_cast<void *>(geometry) : static_cast<void *>(atomic);
        RzArenaEntry **slot = onGeometry ? &geometry->arenaEntry : &atomic->arenaEntry;
        entry = *slot;
        if (entry && RzD3D9InstanceHeaderOf(entry)->serial == geometry->meshSet->serial) {
            if (geometry->lockFlags != 0 || geometry->morphTargetCount > 1) {
                if (callbacks->reinstance && !callbacks->reinstance(atomic, entry, callbacks->instance)) {
                    RzArenaEntryFree(entry);
                    return RZ_FALSE;
                }
                atomic->interpolation.flags &= ~RZ_INTERP_DIRTY;
                geometry->lockFlags = 0;
            }
            if (entry->link.next) RzArenaEntryUse(entry);
        } else {
            if (entry) RzArenaEntryFree(entry);
            entry = RzD3D9Instance(atomic, owner, RZ_D3D9_OBJECT_ATOMIC, slot, geometry->meshSet, callbacks->instance,
                                   (flags & RZ_WORLD_INSTANCING) ? RZ_TRUE : RZ_FALSE);
            if (!entry) return RZ_FALSE;
            geometry->lockFlags = 0;
        }
    }
    if (flags & RZ_WORLD_INSTANCING) return RZ_TRUE;

    if (callbacks->lighting) callbacks->lighting(atomic);
    const RzAffineMatrix *matrix = nullptr;
    if (RzFrame *frame = RzDrawableAtomicFrame(atomic)) matrix = RzFrameWorldMatrix(frame);
    RzD3D9ApplyWorldMatrix(matrix);
    RzD3D9QueueRenderState(D3DRS_NORMALIZENORMALS, NormalizeNormalsFor(matrix));
    if (callbacks->render) callbacks->render(entry, atomic, RZ_D3D9_OBJECT_ATOMIC, flags);
    return RZ_TRUE;
}
