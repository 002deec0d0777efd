// The patch plug-in's atomic data: the LOD callback with its word and the
// patch mesh the atomic draws (one reference held); choosing the atomic's
// patch pipeline after reads and on request.
#include "baclump.h"
#include "bageomet.h"
#include "patchpriv.h"

// Keeps the patch plug-in's data on each atomic and picks the pipeline that will draw it. The
// init, destroy and copy handlers keep one mesh reference per atomic in balance. After a read or a
// rights request, TakeGeometryMesh adopts the geometry's mesh and RzpPatchAtomicChoosePipeline
// turns a type into a pipeline. The accessors depend on the extension offset that
// RzpPatchAttachAtomic stores, so attaching has to come first.
static RzInt32 atomicOffset = -1;

RzpPatchAtomicData *RzpPatchAtomicDataOf(const RzDrawableAtomic *atomic) {
    // The offset stays negative until the extension is registered, and callers then get null
    // instead of a wild address.
    if (!atomic || atomicOffset < 0) return nullptr;
    return RZ_EXT_DATA(const_cast<RzDrawableAtomic *>(atomic), atomicOffset, RzpPatchAtomicData);
}

static void *AtomicDataInit(void *object, RzInt32 offset, RzInt32) {
    RzpPatchAtomicData *data = RZ_EXT_DATA(object, offset, RzpPatchAtomicData);
    // Starting with a real callback lets RzpPatchAtomicLod work on atomics nobody has configured.
    data->lodCallback = RzpPatchAtomicLodByDepth;
    data->lodUserData = 0;
    data->mesh = nullptr;
    return object;
}

static void *AtomicDataDestroy(void *object, RzInt32 offset, RzInt32) {
    RzpPatchAtomicData *data = RZ_EXT_DATA(object, offset, RzpPatchAtomicData);
    // Gives back the reference taken by a copy or by TakeGeometryMesh.
    RzpPatchMeshDrop(data->mesh);
    data->mesh = nullptr;
    return object;
}

static void *AtomicDataCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    RzpPatchAtomicData *to = RZ_EXT_DATA(dst, offset, RzpPatchAtomicData);
    const RzpPatchAtomicData *from = RZ_EXT_DATA(const_cast<void *>(src), offset, RzpPatchAtomicData);
    to->lodCallback = from->lodCallback;
    to->lodUserData = from->lodUserData;
    RzpPatchMesh *old = to->mesh;
    // The new mesh is held before the old one is dropped. In the other order, copying between
    // atomics that share a mesh could release its last reference while it is still needed.
    to->mesh = RzpPatchMeshHold(from->mesh);
    RzpPatchMeshDrop(old);
    return dst;
}

// Atomics carry no patch data in streams; a sub-chunk that is there anyway
// is passed over.
static RzByteStream *AtomicRead(RzByteStream *stream, RzInt32 length, void *, RzInt32, RzInt32) {
    return length > 0 ? RzByteStreamSkip(stream, static_cast<RzUInt32>(length)) : stream;
}
// Returning the stream untouched reports success, in step with the size of 0 below.
static RzByteStream *AtomicWrite(RzByteStream *stream, RzInt32, const void *, RzInt32, RzInt32) { return stream; }
static RzInt32 AtomicSize(const void *, RzInt32, RzInt32) { return 0; }

// The atomic takes its geometry's mesh and the pipeline of the type.
static void TakeGeometryMesh(RzDrawableAtomic *atomic, RzInt32 type) {
    RzpPatchMesh *mesh = RzpPatchGeometryGetMesh(atomic->geometry);
    // A geometry without a patch mesh leaves the atomic's pipeline as it was.
    if (!mesh) return;
    RzpPatchAtomicData *data = RzpPatchAtomicDataOf(atomic);
    // Holding and dropping are skipped when the atomic already has this mesh, so its count does
    // not change.
    if (data->mesh != mesh) {
        RzpPatchMeshHold(mesh);
        RzpPatchMeshDrop(data->mesh);
        data->mesh = mesh;
    }
    RzpPatchAtomicChoosePipeline(atomic, type);
}

static RzBool AtomicPostRead(void *object, RzInt32, RzInt32) {
    // A read brings no pipeline type with it, so the type is worked out from the mesh.
    TakeGeometryMesh(static_cast<RzDrawableAtomic *>(object), RzpPatchPipelineFromMesh);
    return RZ_TRUE;
}

static RzBool AtomicRights(void *object, RzInt32, RzInt32, RzUInt32 extra) {
    // The extra word is used as the pipeline type; RzpPatchAtomicChoosePipeline replaces values
    // out of range with plain.
    TakeGeometryMesh(static_cast<RzDrawableAtomic *>(object), static_cast<RzInt32>(extra));
    return RZ_TRUE;
}

// Registers the data first, then the stream, post-read and rights handlers. The first failure
// stops it and returns false; nothing registered so far is undone here.
RzBool RzpPatchAttachAtomic(void) {
    atomicOffset = RzDrawableAtomicAddExtension(static_cast<RzInt32>(sizeof(RzpPatchAtomicData)), RZP_PATCH_PLUGIN_ID,
                                                AtomicDataInit, AtomicDataDestroy, AtomicDataCopy);
    if (atomicOffset < 0) return RZ_FALSE;
    if (RzDrawableAtomicAddStreamHandlers(RZP_PATCH_PLUGIN_ID, AtomicRead, AtomicWrite, AtomicSize) < 0)
        return RZ_FALSE;
    if (RzExtensionRegistrySetAlwaysHandler(RzDrawableAtomicRegistry(), RZP_PATCH_PLUGIN_ID, AtomicPostRead) < 0)
        return RZ_FALSE;
    return RzDrawableAtomicAddRightsHandler(RZP_PATCH_PLUGIN_ID, AtomicRights) >= 0;
}

// Returns the atomic's mesh without adding a reference, so a caller that keeps it must hold it.
RzpPatchMesh *RzpPatchAtomicGetMesh(const RzDrawableAtomic *atomic) {
    const RzpPatchAtomicData *data = RzpPatchAtomicDataOf(atomic);
    return data ? data->mesh : nullptr;
}

RzDrawableAtomic *RzpPatchAtomicSetLodCallback(RzDrawableAtomic *atomic, RzpPatchLodCallback callback,
                                               RzUIntPtr userData) {
    RzpPatchAtomicData *data = RzpPatchAtomicDataOf(atomic);
    if (!data) return atomic;
    // Null brings back the default, while the user word is stored either way.
    data->lodCallback = callback ? callback : RzpPatchAtomicLodByDepth;
    data->lodUserData = userData;
    return atomic;
}

RzInt32 RzpPatchAtomicLod(RzDrawableAtomic *atomic) {
    const RzpPatchAtomicData *data = RzpPatchAtomicDataOf(atomic);
    // Without data or a callback the lowest LOD is used. Whatever a callback returns is clamped
    // below, so it need not check the range itself.
    RzInt32 lod = data && data->lodCallback ? data->lodCallback(atomic, data->lodUserData) : RZP_PATCH_MIN_LOD;
    if (lod < RZP_PATCH_MIN_LOD) lod = RZP_PATCH_MIN_LOD;
    if (lod > RZP_PATCH_MAX_LOD) lod = RZP_PATCH_MAX_LOD;
    return lod;
}

RzInt32 RzpPatchMeshPipelineType(const RzpPatchMesh *mesh) {
    const bool effects = RzpPatchMeshHasEffects(mesh) != nullptr;
    const bool skinned = RzpPatchMeshSkin(mesh) != nullptr;
    // The combined case has to come first, or a skinned mesh with effects would be taken for one
    // with effects alone.
    if (effects && skinned) return RzpPatchPipelineSkinMatFx;
    if (effects) return RzpPatchPipelineMatFx;
    if (skinned) return RzpPatchPipelineSkin;
    return RzpPatchPipelinePlain;
}

RzDrawableAtomic *RzpPatchAtomicChoosePipeline(RzDrawableAtomic *atomic, RzInt32 type) {
    if (!atomic) return atomic;
    if (type == RzpPatchPipelineFromMesh) {
        RzpPatchMesh *mesh = RzpPatchAtomicGetMesh(atomic);
        // An atomic that has not yet taken a mesh is judged by its geometry's.
        if (!mesh) mesh = RzpPatchGeometryGetMesh(atomic->geometry);
        type = RzpPatchMeshPipelineType(mesh);
    } else if (type < RzpPatchPipelinePlain || type > RzpPatchPipelineSkinMatFx) {
        type = RzpPatchPipelinePlain;
    }
    // Without material-effect pipelines those types draw without effects.
    if (type == RzpPatchPipelineMatFx && !RzpPatchPipeline(type)) type = RzpPatchPipelinePlain;
    // Skinning is kept when effects are dropped, since the control points must still be blended.
    if (type == RzpPatchPipelineSkinMatFx && !RzpPatchPipeline(type)) type = RzpPatchPipelineSkin;
    atomic->pipeline = RzpPatchPipeline(type);
    return atomic;
}
