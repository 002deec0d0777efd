// Clumps and atomics: the clump module (0x504) with the atomic and clump
// pools, creation, destruction and copying, bounding spheres, rendering and
// the clump membership data of lights and cameras.
#include "baclump.h"

#include <cmath>
#include <cstring>

#include "badevice.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "bawldmod.h"
#include "baworobj.h"
#include "rzwldids.h"
#include "pipe/p2/p2core.h"
#include "plcore/baresour.h"

namespace {

// The atomic pool carries the clump's object id in its hint and the clump
// pool the atomic's: that is how the pools have always been labelled.
const RzMemoryHint kAtomicPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, rzID_CLUMP);
const RzMemoryHint kClumpPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, rzID_ATOMIC);
const RzMemoryHint kAtomicHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, rzID_ATOMIC);
const RzMemoryHint kClumpHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, rzID_CLUMP);

// One pair of pools per engine, kept in the engine's extension data at moduleOffset. Clumps and
// atomics are allocated from these and must be returned to the same pool.
struct ClumpModuleData {
    RzEntryPool *atomicPool;
    RzEntryPool *clumpPool;
};

RzInt32 moduleOffset = -1;
// True only between a successful ModuleOpen and the end of the deletions in ModuleClose;
// ModuleData depends on it.
bool moduleOpen = false;
// Pool sizes are read once, in ModuleOpen, so changing them later has no effect on pools that
// already exist.
RzInt32 atomicsPerBlock = 128;
RzInt32 atomicBlocks = 1;
RzInt32 clumpsPerBlock = 128;
RzInt32 clumpBlocks = 1;

// Each registry starts at the size of the bare struct and grows with every extension added. Its
// current size becomes the pool's entry size, so the extension data lies in the same entry behind
// the struct.
RzExtensionRegistry atomicRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzDrawableAtomic));
RzExtensionRegistry clumpRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzClumpModel));

// Offsets of the clump membership data in lights and cameras (-1: none).
RzInt32 lightMemberOffset = -1;
RzInt32 cameraMemberOffset = -1;

// Null while the module is closed. The New functions turn that into a bad state error, and the
// Delete functions then leave out returning the record to its pool.
ClumpModuleData *ModuleData() {
    if (!moduleOpen) return nullptr;
    return RZ_ENGINE_DATA(moduleOffset, ClumpModuleData);
}

// The clump is already freed when its pointer is returned; the value serves only as a non-null
// result for the pool walk and must not be dereferenced.
void *DeleteClumpEntry(void *entry, void *) {
    RzClumpModelDelete(static_cast<RzClumpModel *>(entry));
    return entry;
}

void *DeleteAtomicEntry(void *entry, void *) {
    RzDrawableAtomicDelete(static_cast<RzDrawableAtomic *>(entry));
    return entry;
}

void *ModuleOpen(void *object, RzInt32 offset, RzInt32) {
    moduleOffset = offset;
    ClumpModuleData *data = RZ_EXT_DATA(object, offset, ClumpModuleData);
    // The entry size is fixed at this moment from the registry, so extensions to atomics and
    // clumps have to be registered before the module opens.
    data->atomicPool = RzEntryPoolNewInPlace(static_cast<RzUInt32>(atomicRegistry.currentSize),
                                             static_cast<RzUInt32>(atomicsPerBlock), 0,
                                             static_cast<RzUInt32>(atomicBlocks), nullptr, kAtomicPoolHint);
    data->clumpPool = RzEntryPoolNewInPlace(static_cast<RzUInt32>(clumpRegistry.currentSize),
                                            static_cast<RzUInt32>(clumpsPerBlock), 0,
                                            static_cast<RzUInt32>(clumpBlocks), nullptr, kClumpPoolHint);
    // Both pools or neither: if one fails, the other is given up too, the pointers are cleared and
    // moduleOpen stays false, so no creation can start from half a module.
    if (!data->atomicPool || !data->clumpPool) {
        RzEntryPoolDelete(data->atomicPool);
        RzEntryPoolDelete(data->clumpPool);
        data->atomicPool = data->clumpPool = nullptr;
        return nullptr;
    }
    moduleOpen = true;
    return object;
}

// Everything still alive goes with the module: clumps first (with their
// atomics, lights, cameras and frames), then atomics of no clump.
void *ModuleClose(void *object, RzInt32 offset, RzInt32) {
    ClumpModuleData *data = RZ_EXT_DATA(object, offset, ClumpModuleData);
    RzEntryPoolEachUsed(data->clumpPool, DeleteClumpEntry, nullptr);
    RzEntryPoolEachUsed(data->atomicPool, DeleteAtomicEntry, nullptr);
    // Cleared only after both walks, because RzClumpModelDelete and RzDrawableAtomicDelete reach
    // the pools through ModuleData. Cleared earlier, they would not return their entries.
    moduleOpen = false;
    RzEntryPoolDelete(data->clumpPool);
    RzEntryPoolDelete(data->atomicPool);
    data->atomicPool = data->clumpPool = nullptr;
    return object;
}

RzClumpModel *ClumpCallbackDefault(RzClumpModel *clump) { return clump; }

// A negative offset means the membership data was never attached. The null then reads as "in no
// clump" for the owner queries, as nothing to do for removal and as an error for adding.
RzClumpMember *MemberAt(void *object, RzInt32 offset) {
    if (offset < 0) return nullptr;
    return RZ_EXT_DATA(object, offset, RzClumpMember);
}

// The object that holds a membership link, given the data's offset in it.
void *MemberObject(RzListNode *link, RzInt32 offset) {
    // The inverse of MemberAt: from the link back to the start of its RzClumpMember, then back by
    // the offset to the object. With an offset of 64, a member found at address 1064 belongs to
    // the object at 1000. The link must come from the list that matches the offset, or the result
    // points into the wrong place.
    return reinterpret_cast<RzUInt8 *>(RZ_CONTAINER(link, RzClumpMember, inClump)) - offset;
}

void *MemberConstruct(void *object, RzInt32 offset, RzInt32) {
    RzClumpMember *member = RZ_EXT_DATA(object, offset, RzClumpMember);
    member->clump = nullptr;
    // The link starts out as a list of its own, the same state RzListRemoveInit leaves it in after
    // a removal.
    RzListInit(&member->inClump);
    return object;
}

// A light or camera destroyed on its own leaves its clump, so that the
// clump's list never holds a freed object.
void *MemberDestruct(void *object, RzInt32 offset, RzInt32) {
    RzClumpMember *member = RZ_EXT_DATA(object, offset, RzClumpMember);
    if (member->clump) {
        RzListRemoveInit(&member->inClump);
        member->clump = nullptr;
    }
    return object;
}

// Shared by lights and cameras; the caller passes the clump's list that matches the member's kind.
// An object is in one clump at most, so adding it to another moves it. Adding it again to the same
// clump only brings it to the head of the list.
RzClumpModel *MemberAdd(RzClumpModel *clump, RzClumpMember *member, RzListNode *list) {
    if (!member) return RzErrorNull<RzClumpModel>(RZ_ERR_BAD_STATE);
    // A plain remove is enough, as the next line links the node anew.
    if (member->clump) RzListRemove(&member->inClump);
    RzListAddHead(list, &member->inClump);
    member->clump = clump;
    return clump;
}

// An object that belongs to another clump, or to none, is left alone, and the clump is returned
// either way. A caller cannot tell from the result whether something was removed.
RzClumpModel *MemberRemove(RzClumpModel *clump, RzClumpMember *member) {
    if (member && member->clump == clump) {
        RzListRemoveInit(&member->inClump);
        member->clump = nullptr;
    }
    return clump;
}

// The squares of the lengths order just as the lengths do, so the caller needs a single square
// root. Axes of length 1, 2 and 3 give 9.
RzReal MaxAxisLengthSquared(const RzAffineMatrix *m) {
    RzReal a = RzV3dDot(&m->right, &m->right);
    RzReal b = RzV3dDot(&m->up, &m->up);
    RzReal c = RzV3dDot(&m->at, &m->at);
    RzReal largest = a > b ? a : b;
    return largest > c ? largest : c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module, pools, registries

RzInt32 RzClumpModuleRegister(void) {
    // The post-read handler is reset at registration, before the engine calls ModuleOpen.
    RzDrawableAtomicResetPostReadHandler();
    moduleOffset = RzEngineAddExtension(sizeof(ClumpModuleData), RZ_ID_CLUMP_MODULE, ModuleOpen, ModuleClose);
    return moduleOffset;
}

RzBool RzDrawableAtomicSetPoolParameters(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks) {
    atomicsPerBlock = entriesPerBlock;
    atomicBlocks = preallocatedBlocks;
    return RZ_TRUE;
}

RzBool RzClumpModelSetPoolParameters(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks) {
    clumpsPerBlock = entriesPerBlock;
    clumpBlocks = preallocatedBlocks;
    return RZ_TRUE;
}

RzExtensionRegistry *RzDrawableAtomicRegistry(void) { return &atomicRegistry; }
RzExtensionRegistry *RzClumpModelRegistry(void) { return &clumpRegistry; }

RzInt32 RzDrawableAtomicAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                     RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&atomicRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzClumpModelAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                 RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&clumpRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzDrawableAtomicAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read,
                                          RzExtensionStreamWrite write, RzExtensionStreamSize size) {
    return RzExtensionRegistrySetStreamHandlers(&atomicRegistry, pluginId, read, write, size);
}

RzInt32 RzClumpModelAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                      RzExtensionStreamSize size) {
    return RzExtensionRegistrySetStreamHandlers(&clumpRegistry, pluginId, read, write, size);
}

RzInt32 RzDrawableAtomicAddRightsHandler(RzInt32 pluginId, RzExtensionRights rights) {
    return RzExtensionRegistrySetRightsHandler(&atomicRegistry, pluginId, rights);
}

RzInt32 RzDrawableAtomicExtensionOffset(RzInt32 pluginId) {
    return RzExtensionRegistryOffset(&atomicRegistry, pluginId);
}

// Both extensions are requested even if the first fails, and success needs both offsets. Until
// this has run, lights and cameras have no membership data, and adding one to a clump raises a bad
// state error.
RzBool RzClumpMemberAttach(void) {
    lightMemberOffset = RzLightSourceAddExtension(sizeof(RzClumpMember), RZ_ID_CLUMP_MEMBER, MemberConstruct,
                                                  MemberDestruct, nullptr);
    cameraMemberOffset =
        RzCameraAddExtension(sizeof(RzClumpMember), RZ_ID_CLUMP_MEMBER, MemberConstruct, MemberDestruct, nullptr);
    return lightMemberOffset >= 0 && cameraMemberOffset >= 0 ? RZ_TRUE : RZ_FALSE;
}

// ---------------------------------------------------------------------------
// Atomics

RzDrawableAtomic *RzDrawableAtomicNew(void) {
    ClumpModuleData *data = ModuleData();
    if (!data) return RzErrorNull<RzDrawableAtomic>(RZ_ERR_BAD_STATE);
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(RzEntryPoolAlloc(data->atomicPool, kAtomicHint));
    if (!atomic) return nullptr;
    // Clears the struct alone; the extension data behind it is left to the constructors run below.
    std::memset(atomic, 0, sizeof *atomic);
    RzFramedObjectInit(&atomic->object, RZ_OBJECT_ATOMIC, RzDrawableAtomicSyncDefault);
    atomic->object.object.flags = RZ_ATOMIC_COLLISION_TEST | RZ_ATOMIC_RENDER;
    // The world sphere starts stale, and the sphere-dirty flag below makes the first
    // RzDrawableAtomicWorldSphere call work out the model sphere as well.
    atomic->object.object.privateFlags = RZ_ATOMIC_WORLD_SPHERE_STALE;
    RzListInit(&atomic->inClump);
    RzListInit(&atomic->sectorLinks);
    atomic->render = RzDrawableAtomicRenderDefault;
    atomic->interpolation.flags = RZ_INTERP_DIRTY | RZ_INTERP_SPHERE_DIRTY;
    atomic->interpolation.duration = 1.0f;
    atomic->interpolation.recipDuration = 1.0f;
    if (!RzExtensionRegistryConstruct(&atomicRegistry, atomic)) {
        // Only the pool entry is given back here. RzDrawableAtomicDelete would run the destructors
        // of a set of extensions whose construction did not complete.
        RzEntryPoolFree(data->atomicPool, atomic);
        return nullptr;
    }
    return atomic;
}

// The extensions are destructed first, while geometry, frame and clump are still in place for them
// to look at. The atomic's geometry reference is released and its frame is unlinked but not
// deleted, since RzClumpModelDelete removes frames by whole hierarchy.
RzBool RzDrawableAtomicDelete(RzDrawableAtomic *atomic) {
    RzExtensionRegistryDestruct(&atomicRegistry, atomic);
    if (atomic->arenaEntry) RzArenaEntryFree(atomic->arenaEntry);
    // Fetched before the unlink further down, which ends the atomic's tie to its frame.
    RzFrame *frame = RzDrawableAtomicFrame(atomic);
    if (atomic->geometry) {
        if (frame && RzDrawableAtomicOwningWorld(atomic)) RzFrameMarkDirty(frame);
        RzPolyGeometryRelease(atomic->geometry);
        atomic->geometry = nullptr;
    }
    if (atomic->clump) {
        // Taken out of the clump's list before the record is freed, or the clump would walk into a
        // freed entry.
        RzListRemoveInit(&atomic->inClump);
        atomic->clump = nullptr;
    }
    RzFramedObjectUnlink(&atomic->object);
    ClumpModuleData *data = ModuleData();
    if (data) RzEntryPoolFree(data->atomicPool, atomic);
    return RZ_TRUE;
}

// Setting the geometry the atomic already has returns at once, without refreshing the sphere even
// when bit 0 of flags is clear. A null geometry is accepted: the old one is released and the model
// sphere keeps its last value.
RzDrawableAtomic *RzDrawableAtomicUseGeometry(RzDrawableAtomic *atomic, RzPolyGeometry *geometry, RzUInt32 flags) {
    if (geometry == atomic->geometry) return atomic;
    // Retained before the old geometry is released, so that the release cannot take the new one's
    // last reference with it.
    if (geometry) RzPolyGeometryRetain(geometry);
    // Instanced data made from the previous geometry no longer fits.
    if (atomic->arenaEntry) RzArenaEntryFree(atomic->arenaEntry);
    if (atomic->geometry) RzPolyGeometryRelease(atomic->geometry);
    atomic->geometry = geometry;
    // Bit 0 of flags keeps the current model sphere. Otherwise the sphere of the first morph
    // target is taken over, and the cached world sphere made from the old one becomes stale.
    if (!(flags & 0x1u) && geometry && geometry->morphTargetCount > 0) {
        atomic->modelSphere = geometry->morphTargets[0].sphere;
        atomic->object.object.privateFlags |= RZ_ATOMIC_WORLD_SPHERE_STALE;
        RzFrame *frame = RzDrawableAtomicFrame(atomic);
        if (frame && RzDrawableAtomicOwningWorld(atomic)) RzFrameMarkDirty(frame);
    }
    return atomic;
}

RzDrawableAtomic *RzDrawableAtomicAttachFrame(RzDrawableAtomic *atomic, RzFrame *frame) {
    RzFramedObjectAttach(&atomic->object, frame);
    // The cached world sphere was computed with the previous frame's matrix, or with none.
    atomic->object.object.privateFlags |= RZ_ATOMIC_WORLD_SPHERE_STALE;
    return atomic;
}

// The copy shares the geometry by reference and belongs to no clump and no frame; the caller
// attaches both, as RzClumpModelCopy does. The source's instanced data is not carried over, so the
// copy starts with no arena entry.
RzDrawableAtomic *RzDrawableAtomicCopy(const RzDrawableAtomic *source) {
    RzDrawableAtomic *copy = RzDrawableAtomicNew();
    if (!copy) return nullptr;
    copy->object.object.type = source->object.object.type;
    copy->object.object.subType = source->object.object.subType;
    copy->object.object.flags = source->object.object.flags;
    copy->object.object.privateFlags = source->object.object.privateFlags | RZ_ATOMIC_WORLD_SPHERE_STALE;
    // Bit 0 keeps this call from replacing the sphere, as the source's own, possibly interpolated,
    // sphere is copied next.
    RzDrawableAtomicUseGeometry(copy, source->geometry, 1);
    copy->modelSphere = source->modelSphere;
    copy->render = source->render;
    copy->pipeline = source->pipeline;
    copy->interpolation = source->interpolation;
    if (!RzExtensionRegistryCopy(&atomicRegistry, copy, source)) {
        RzDrawableAtomicDelete(copy);
        return nullptr;
    }
    return copy;
}

// Blends the spheres of the two morph targets in use. With position 0.25 and a reciprocal duration
// of 2, t is 0.5, so radii 2 and 4 give 3 and the centre lies halfway. Equal targets take that
// target's sphere directly, and an index at or past the target count falls back to target 0.
// Without geometry or targets nothing changes, and the dirty flag stays set for a later call.
RzDrawableAtomic *RzDrawableAtomicUpdateMorphSphere(RzDrawableAtomic *atomic) {
    const RzPolyGeometry *geometry = atomic->geometry;
    if (!geometry || geometry->morphTargetCount < 1) return atomic;
    const RzInt32 n = geometry->morphTargetCount;
    const RzMorphInterpolation &in = atomic->interpolation;
    const RzInt32 s = in.startTarget;
    const RzInt32 e = in.endTarget;
    if (s != e && s < n && e < n) {
        const RzBoundSphere &a = geometry->morphTargets[s].sphere;
        const RzBoundSphere &b = geometry->morphTargets[e].sphere;
        const RzReal t = in.position * in.recipDuration;
        RzV3d delta;
        RzV3dSub(&delta, &b.centre, &a.centre);
        atomic->modelSphere.centre = a.centre;
        RzV3dIncrementScaled(&atomic->modelSphere.centre, &delta, t);
        atomic->modelSphere.radius = a.radius + (b.radius - a.radius) * t;
    } else if (s < n && e < n) {
        atomic->modelSphere = geometry->morphTargets[s].sphere;
    } else {
        atomic->modelSphere = geometry->morphTargets[0].sphere;
    }
    atomic->interpolation.flags &= ~RZ_INTERP_SPHERE_DIRTY;
    atomic->object.object.privateFlags |= RZ_ATOMIC_WORLD_SPHERE_STALE;
    return atomic;
}

// Returns a pointer into the atomic itself, valid as long as the atomic and overwritten by a later
// recomputation. The model sphere is brought up to date first because the world sphere is derived
// from it.
const RzBoundSphere *RzDrawableAtomicWorldSphere(RzDrawableAtomic *atomic) {
    if (atomic->interpolation.flags & RZ_INTERP_SPHERE_DIRTY) RzDrawableAtomicUpdateMorphSphere(atomic);
    RzFrame *frame = RzDrawableAtomicFrame(atomic);
    // Without a frame, model space counts as world space. RzDrawableAtomicAttachFrame sets the
    // stale flag again, so this result does not outlive the attachment of a frame.
    if (!frame) {
        atomic->worldSphere = atomic->modelSphere;
        atomic->object.object.privateFlags &= ~RZ_ATOMIC_WORLD_SPHERE_STALE;
        return &atomic->worldSphere;
    }
    // The hierarchy is asked as well as the flag: a frame change still waiting for its sync has
    // not yet reached RzDrawableAtomicSyncDefault, which is what marks the sphere stale.
    if (RzFrameHierarchyNeedsSync(frame) || (atomic->object.object.privateFlags & RZ_ATOMIC_WORLD_SPHERE_STALE)) {
        const RzAffineMatrix *matrix = RzFrameWorldMatrix(frame);
        RzV3dApplyToPoint(&atomic->worldSphere.centre, &atomic->modelSphere.centre, matrix);
        // An orthonormal matrix keeps lengths, so the radius carries over unchanged. Otherwise it
        // grows by the longest axis: a radius of 2 with axes of length 1, 2 and 3 becomes 6.
        if ((matrix->flags & RZ_MATRIX_TYPE_ORTHONORMAL) == RZ_MATRIX_TYPE_ORTHONORMAL) {
            atomic->worldSphere.radius = atomic->modelSphere.radius;
        } else {
            atomic->worldSphere.radius = atomic->modelSphere.radius * std::sqrt(MaxAxisLengthSquared(matrix));
        }
        atomic->object.object.privateFlags &= ~RZ_ATOMIC_WORLD_SPHERE_STALE;
    }
    return &atomic->worldSphere;
}

// The sync callback installed by RzDrawableAtomicNew. It only marks the world sphere stale and
// leaves the transform to the next RzDrawableAtomicWorldSphere call, so an atomic nobody asks
// about costs no matrix work. The cast relies on the framed object being the first field of the
// atomic.
RzFramedObjectHeader *RzDrawableAtomicSyncDefault(RzFramedObjectHeader *object) {
    RzDrawableAtomic *atomic = reinterpret_cast<RzDrawableAtomic *>(object);
    if (atomic->interpolation.flags & RZ_INTERP_SPHERE_DIRTY) RzDrawableAtomicUpdateMorphSphere(atomic);
    atomic->object.object.privateFlags |= RZ_ATOMIC_WORLD_SPHERE_STALE;
    return object;
}

// The atomic's own pipeline wins over the world's default one. With neither, the call fails with a
// null argument error; a pipeline that fails to run gives null too.
RzDrawableAtomic *RzDrawableAtomicRenderDefault(RzDrawableAtomic *atomic) {
    RzRenderPipeline *pipeline = atomic->pipeline;
    if (!pipeline) {
        RzWorldPipeData *pipes = RzWorldPipeDataGet();
        pipeline = pipes ? pipes->defaultAtomicPipeline : nullptr;
    }
    if (!pipeline) return RzErrorNull<RzDrawableAtomic>(RZ_ERR_NULL_ARGUMENT);
    return RzRenderPipelineRun(pipeline, atomic, RZ_TRUE) ? atomic : nullptr;
}

RzDrawableAtomic *RzDrawableAtomicSetRenderCallback(RzDrawableAtomic *atomic, RzDrawableAtomicRenderFunc callback) {
    // Null restores the default, so RzClumpModelRender can call the pointer without testing it.
    atomic->render = callback ? callback : RzDrawableAtomicRenderDefault;
    return atomic;
}

// ---------------------------------------------------------------------------
// Clumps

RzClumpModel *RzClumpModelNew(void) {
    ClumpModuleData *data = ModuleData();
    if (!data) return RzErrorNull<RzClumpModel>(RZ_ERR_BAD_STATE);
    RzClumpModel *clump = static_cast<RzClumpModel *>(RzEntryPoolAlloc(data->clumpPool, kClumpHint));
    if (!clump) return nullptr;
    std::memset(clump, 0, sizeof *clump);
    RzObjectHeaderInit(&clump->object, RZ_OBJECT_CLUMP);
    RzListInit(&clump->atomics);
    RzListInit(&clump->lights);
    RzListInit(&clump->cameras);
    RzListInit(&clump->inWorld);
    clump->callback = ClumpCallbackDefault;
    // As with atomics, a failed construction gives the entry straight back to the pool without
    // running destructors.
    if (!RzExtensionRegistryConstruct(&clumpRegistry, clump)) {
        RzEntryPoolFree(data->clumpPool, clump);
        return nullptr;
    }
    return clump;
}

// A clump owns its contents: atomics, lights, cameras and the frame hierarchy go with it. To keep
// one of the objects, remove it from the clump first. The frames go last because the objects
// deleted before them may still be attached to them.
RzBool RzClumpModelDelete(RzClumpModel *clump) {
    // A clump that is still in a world would leave the world's clump list and
    // its objects' sector links pointing at freed records.
    if (RzBspWorld *world = RzClumpModelOwningWorld(clump)) RzBspWorldWithdrawClump(world, clump);
    RzExtensionRegistryDestruct(&clumpRegistry, clump);
    for (RzListNode *node = clump->atomics.next; node != &clump->atomics;) {
        // The next link is read first, since the node lies inside the record about to be freed.
        RzListNode *next = node->next;
        RzDrawableAtomicDelete(RZ_CONTAINER(node, RzDrawableAtomic, inClump));
        node = next;
    }
    for (RzListNode *node = clump->lights.next; node != &clump->lights;) {
        RzListNode *next = node->next;
        RzLightSource *light = static_cast<RzLightSource *>(MemberObject(node, lightMemberOffset));
        // Leaving the clump first clears the membership, so MemberDestruct finds nothing left to
        // unlink when the light is deleted.
        RzClumpModelRemoveLight(clump, light);
        RzLightSourceDelete(light);
        node = next;
    }
    for (RzListNode *node = clump->cameras.next; node != &clump->cameras;) {
        RzListNode *next = node->next;
        RzCamera *camera = static_cast<RzCamera *>(MemberObject(node, cameraMemberOffset));
        RzClumpModelRemoveCamera(clump, camera);
        RzCameraDelete(camera);
        node = next;
    }
    if (RzFrame *root = RzClumpModelFrame(clump)) {
        // A root hung under a foreign frame is cut loose first, or that parent would keep a link
        // to a deleted child.
        if (RzFrameParent(root)) RzFrameDetach(root);
        RzFrameDeleteTree(root);
        clump->object.parent = nullptr;
    }
    ClumpModuleData *data = ModuleData();
    if (data) RzEntryPoolFree(data->clumpPool, clump);
    return RZ_TRUE;
}

// Moves the atomic if it already sits in a clump, and makes this clump responsible for deleting
// it. New atomics go to the head, so they are visited in reverse order of adding. Frames are not
// touched: the atomic's frame has to be placed in the clump's hierarchy separately.
RzClumpModel *RzClumpModelAddAtomic(RzClumpModel *clump, RzDrawableAtomic *atomic) {
    if (atomic->clump) RzListRemove(&atomic->inClump);
    RzListAddHead(&clump->atomics, &atomic->inClump);
    atomic->clump = clump;
    return clump;
}

RzClumpModel *RzClumpModelRemoveAtomic(RzClumpModel *clump, RzDrawableAtomic *atomic) {
    if (atomic->clump == clump) {
        RzListRemoveInit(&atomic->inClump);
        atomic->clump = nullptr;
    }
    return clump;
}

RzClumpMember *RzLightSourceClumpMember(RzLightSource *light) { return MemberAt(light, lightMemberOffset); }
RzClumpMember *RzCameraClumpMember(RzCamera *camera) { return MemberAt(camera, cameraMemberOffset); }

// Null both for a light in no clump and when membership data was never attached.
RzClumpModel *RzLightSourceOwningClump(RzLightSource *light) {
    RzClumpMember *member = RzLightSourceClumpMember(light);
    return member ? member->clump : nullptr;
}

RzClumpModel *RzCameraOwningClump(RzCamera *camera) {
    RzClumpMember *member = RzCameraClumpMember(camera);
    return member ? member->clump : nullptr;
}

RzClumpModel *RzClumpModelAddLight(RzClumpModel *clump, RzLightSource *light) {
    return MemberAdd(clump, RzLightSourceClumpMember(light), &clump->lights);
}

RzClumpModel *RzClumpModelRemoveLight(RzClumpModel *clump, RzLightSource *light) {
    return MemberRemove(clump, RzLightSourceClumpMember(light));
}

RzClumpModel *RzClumpModelAddCamera(RzClumpModel *clump, RzCamera *camera) {
    return MemberAdd(clump, RzCameraClumpMember(camera), &clump->cameras);
}

RzClumpModel *RzClumpModelRemoveCamera(RzClumpModel *clump, RzCamera *camera) {
    return MemberRemove(clump, RzCameraClumpMember(camera));
}

// The next node is saved before the call, so the callback may remove or delete the atomic it is
// given, but not the one after it. A null result from the callback ends the walk early, yet the
// clump is still returned.
RzClumpModel *RzClumpModelEachAtomic(RzClumpModel *clump, RzDrawableAtomicCallback callback, void *data) {
    for (RzListNode *node = clump->atomics.next; node != &clump->atomics;) {
        RzListNode *next = node->next;
        if (!callback(RZ_CONTAINER(node, RzDrawableAtomic, inClump), data)) break;
        node = next;
    }
    return clump;
}

RzClumpModel *RzClumpModelEachLight(RzClumpModel *clump, RzClumpLightCallback callback, void *data) {
    for (RzListNode *node = clump->lights.next; node != &clump->lights;) {
        RzListNode *next = node->next;
        // The list holds links inside the membership data, so each one is turned back into its
        // light with the offset for lights.
        if (!callback(static_cast<RzLightSource *>(MemberObject(node, lightMemberOffset)), data)) break;
        node = next;
    }
    return clump;
}

RzClumpModel *RzClumpModelEachCamera(RzClumpModel *clump, RzClumpCameraCallback callback, void *data) {
    for (RzListNode *node = clump->cameras.next; node != &clump->cameras;) {
        RzListNode *next = node->next;
        if (!callback(static_cast<RzCamera *>(MemberObject(node, cameraMemberOffset)), data)) break;
        node = next;
    }
    return clump;
}

// Counted by walking the list, as no count is stored.
RzInt32 RzClumpModelCountAtomics(const RzClumpModel *clump) {
    RzInt32 count = 0;
    for (const RzListNode *node = clump->atomics.next; node != &clump->atomics; node = node->next) ++count;
    return count;
}

// One failing atomic does not stop the others: the remaining ones are still drawn and the failure
// shows only as a null result. Atomics without the render flag are skipped and do not count as
// failures.
RzClumpModel *RzClumpModelRender(RzClumpModel *clump) {
    RzClumpModel *result = clump;
    for (RzListNode *node = clump->atomics.next; node != &clump->atomics;) {
        RzListNode *next = node->next;
        RzDrawableAtomic *atomic = RZ_CONTAINER(node, RzDrawableAtomic, inClump);
        if (atomic->object.object.flags & RZ_ATOMIC_RENDER) {
            // Called for its effect on the frame, not its result: the world matrix is requested
            // before the render callback runs.
            if (RzFrame *frame = RzDrawableAtomicFrame(atomic)) RzFrameWorldMatrix(frame);
            if (!atomic->render(atomic)) result = nullptr;
        }
        node = next;
    }
    return result;
}

RzClumpModel *RzClumpModelSetCallback(RzClumpModel *clump, RzClumpModelCallbackFunc callback) {
    clump->callback = callback ? callback : ClumpCallbackDefault;
    return clump;
}

// Copies the frame hierarchy first, then the atomics onto the copied frames, then the clump's
// extensions. This code does not itself copy lights, cameras or world membership. Since atomics
// are added at the head, a source list A, B, C becomes C, B, A in the copy.
RzClumpModel *RzClumpModelCopy(RzClumpModel *clump) {
    RzClumpModel *copy = RzClumpModelNew();
    if (!copy) return nullptr;
    RzFrame *root = RzClumpModelFrame(clump);
    RzFrame *copyRoot = nullptr;
    if (root) {
        copyRoot = RzFrameCloneHierarchy(root);
        if (!copyRoot) {
            RzClumpModelDelete(copy);
            return nullptr;
        }
        // From here on the copy owns the new frames, so deleting the copy on a later failure
        // removes them too.
        RzClumpModelSetFrame(copy, copyRoot);
    }

    // While the copy is made each source frame's root field names its copy.
    bool ok = true;
    for (RzListNode *node = clump->atomics.next; node != &clump->atomics; node = node->next) {
        RzDrawableAtomic *source = RZ_CONTAINER(node, RzDrawableAtomic, inClump);
        RzFrame *frame = RzDrawableAtomicFrame(source);
        if (!frame) {
            RzErrorSet(RZ_PLUGIN_WORLD, RZ_WORLD_ERR_ATOMIC_WITHOUT_FRAME);
            ok = false;
            break;
        }
        RzDrawableAtomic *atomic = RzDrawableAtomicCopy(source);
        if (!atomic) {
            ok = false;
            break;
        }
        // A frame outside the clump's hierarchy has no copy: the copy hangs
        // on the source's frame.
        RzFrame *mapped = copyRoot ? RzFrameRootOf(frame) : nullptr;
        // For a frame inside the hierarchy the lookup gives its copy, whose own root is copyRoot.
        // For an outside frame it gives that frame's ordinary root, the second lookup does not
        // match, and the source's frame is used.
        RzDrawableAtomicAttachFrame(atomic, mapped && RzFrameRootOf(mapped) == copyRoot ? mapped : frame);
        RzClumpModelAddAtomic(copy, atomic);
    }
    // Reached after a failed loop as well, because the breaks above only leave the loop. Without
    // it the source frames would go on naming copies as their roots.
    if (root) RzFrameRestoreRoots(root);

    if (ok) {
        copy->callback = clump->callback;
        ok = RzExtensionRegistryCopy(&clumpRegistry, copy, clump) != nullptr;
    }
    if (!ok) {
        // Also deletes the atomics added so far and the copied frames.
        RzClumpModelDelete(copy);
        return nullptr;
    }
    return copy;
}
