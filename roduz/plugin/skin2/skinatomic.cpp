// The skin's atomic data: the skeleton that drives the atomic's skin, the
// older skin form that atomic chunks may carry, and the skin pipeline an
// atomic gets after it is read.
#include "baclump.h"
#include "bageomet.h"
#include "skinpriv.h"

static RzInt32 atomicOffset = -1;

static RzpHAnimSkeleton **SkeletonSlot(const void *atomic) {
    return RZ_EXT_DATA(const_cast<void *>(atomic), atomicOffset, RzpHAnimSkeleton *);
}

static void *AtomicConstruct(void *object, RzInt32, RzInt32) {
    *SkeletonSlot(object) = nullptr;
    return object;
}

static void *AtomicCopy(void *dst, const void *src, RzInt32, RzInt32) {
    *SkeletonSlot(dst) = *SkeletonSlot(src);
    return dst;
}

// The older form: skin data read with the atomic. A geometry that has skin
// already keeps it and the chunk is skipped.
static RzByteStream *AtomicRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    RzPolyGeometry *geometry = static_cast<RzDrawableAtomic *>(object)->geometry;
    if (!geometry || RzpSkinOfGeometry(geometry)) return RzByteStreamSkip(stream, static_cast<RzUInt32>(length));
    RzpSkinData *skin = RzpSkinAtomicStreamRead(stream, length, geometry->vertexCount);
    if (!skin) return nullptr;
    RzpSkinGeometrySetSkin(geometry, skin);
    return stream;
}

// Atomics never write skin data.
static RzByteStream *AtomicWrite(RzByteStream *stream, RzInt32, const void *, RzInt32, RzInt32) { return stream; }
static RzInt32 AtomicSize(const void *, RzInt32, RzInt32) { return 0; }

static void ApplyPipeline(RzDrawableAtomic *atomic, RzInt32 type) {
    if (atomic->geometry && RzpSkinOfGeometry(atomic->geometry)) RzpSkinAtomicSelectPipeline(atomic, type);
}

// After an atomic is read: the material-effects skin pipeline when the
// material-effects plug-in marked the atomic (the first byte of its atomic
// data), else the plain one.
static RzBool AtomicAlways(void *object, RzInt32, RzInt32) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    const RzInt32 matFx = RzDrawableAtomicExtensionOffset(RZP_SKIN_MATFX_PLUGIN_ID);
    RzInt32 type = RzpSkinPipelinePlain;
    if (matFx >= 0 && *RZ_EXT_DATA(atomic, matFx, RzUInt8) != 0) type = RzpSkinPipelineMatFx;
    ApplyPipeline(atomic, type);
    return RZ_TRUE;
}

// The atomic stream names this plug-in as the owner of its rendering; the
// extra word is the pipeline type.
static RzBool AtomicRights(void *object, RzInt32, RzInt32, RzUInt32 extra) {
    ApplyPipeline(static_cast<RzDrawableAtomic *>(object), static_cast<RzInt32>(extra));
    return RZ_TRUE;
}

RzBool RzpSkinAttachAtomic(void) {
    atomicOffset = RzDrawableAtomicAddExtension(sizeof(RzpHAnimSkeleton *), RZP_SKIN_PLUGIN_ID, AtomicConstruct,
                                                AtomicConstruct, AtomicCopy);
    if (atomicOffset < 0) return RZ_FALSE;
    if (RzDrawableAtomicAddStreamHandlers(RZP_SKIN_PLUGIN_ID, AtomicRead, AtomicWrite, AtomicSize) < 0) return RZ_FALSE;
    if (RzExtensionRegistrySetAlwaysHandler(RzDrawableAtomicRegistry(), RZP_SKIN_PLUGIN_ID, AtomicAlways) < 0)
        return RZ_FALSE;
    return RzDrawableAtomicAddRightsHandler(RZP_SKIN_PLUGIN_ID, AtomicRights) >= 0;
}

RzBool RzpSkinPluginRegistered(RzInt32 pluginId) { return RzDrawableAtomicExtensionOffset(pluginId) >= 0; }

RzDrawableAtomic *RzpSkinAtomicSetSkeleton(RzDrawableAtomic *atomic, RzpHAnimSkeleton *skeleton) {
    if (atomic && atomicOffset >= 0) *SkeletonSlot(atomic) = skeleton;
    return atomic;
}

RzpHAnimSkeleton *RzpSkinAtomicGetSkeleton(const RzDrawableAtomic *atomic) {
    return atomic && atomicOffset >= 0 ? *SkeletonSlot(atomic) : nullptr;
}

RzDrawableAtomic *RzpSkinAtomicSelectPipeline(RzDrawableAtomic *atomic, RzInt32 type) {
    if (!atomic) return atomic;
    type = RzpSkinResolvePipelineType(type, RzpSkinPluginRegistered(RZP_SKIN_MATFX_PLUGIN_ID),
                                      RzpSkinPluginRegistered(RZP_SKIN_EXTRA_PLUGIN_ID));
    atomic->pipeline = RzpSkinPipeline(RzpSkinPipelineSlotOfType(type));
    return atomic;
}
