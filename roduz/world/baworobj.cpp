// World membership: the world-object module (0x509) with its link pools,
// its plug-in data on cameras, atomics, clumps, lights and worlds, insertion
// and withdrawal, the placement of atomics and local lights in sectors at
// frame synchronisation, the walks over links, the pipeline-rights stream
// handlers and the module's attach.
#include "baworobj.h"

#include <cstring>

#include "badevice.h"
#include "baclump.h"
#include "baframe.h"
#include "balight.h"
#include "bamateri.h"
#include "bamesh.h"
#include "barights.h"
#include "basector.h"
#include "bawldmod.h"
#include "baworld.h"
#include "bawrender.h"
#include "rzwldids.h"
#include "pipe/p2/p2define.h"
#include "plcore/baresour.h"
#include "plcore/bastream.h"

namespace {

// Both pools take the engine-lifetime hint, while a single link drawn from them takes the
// object-lifetime hint below.
const RzMemoryHint kLinkPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_WORLD_MODULE);
const RzMemoryHint kLinkHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_WORLD_MODULE);
const RzUInt32 kAtomicLinksPerBlock = 256;
const RzUInt32 kLightLinksPerBlock = 32;
const RzUInt32 kRightsBodySize = 8;

// An offset below zero means the plug-in data is not registered yet. The accessors for atomic,
// clump, light and camera data test for that and answer null instead of computing an address from
// a bad offset.
RzInt32 moduleOffset = -1;
// Kept apart from moduleOffset because the offset stays set after a failed open and after a close,
// when the pools are gone. RzWorldObjectModuleGetData tests this flag, not the offset.
bool moduleOpen = false;
RzInt32 atomicDataOffset = -1;
RzInt32 clumpDataOffset = -1;
RzInt32 lightDataOffset = -1;
RzInt32 cameraDataOffset = -1;
RzDeviceDataStreamHandlers deviceDataHandlers = {};

// Sets up the two module-wide lists and the two link pools. moduleOpen is raised last, so after a
// failed open the module still counts as closed and other code gets no module data from it.
void *ModuleOpen(void *object, RzInt32 offset, RzInt32) {
    moduleOffset = offset;
    RzWorldObjectModuleData *data = RZ_EXT_DATA(object, offset, RzWorldObjectModuleData);
    RzListInit(&data->atomicsInWorlds);
    RzListInit(&data->camerasInWorlds);
    data->atomicLinkPool =
        RzEntryPoolNewInPlace(sizeof(RzSectorLink), kAtomicLinksPerBlock, 0, 1, nullptr, kLinkPoolHint);
    data->lightLinkPool =
        RzEntryPoolNewInPlace(sizeof(RzSectorLink), kLightLinksPerBlock, 0, 1, nullptr, kLinkPoolHint);
    // One pool may exist while the other failed, so both are given up together and the open fails
    // as a whole. Code that gets the module data can therefore rely on having both pools.
    if (!data->atomicLinkPool || !data->lightLinkPool) {
        RzEntryPoolDelete(data->atomicLinkPool);
        RzEntryPoolDelete(data->lightLinkPool);
        data->atomicLinkPool = data->lightLinkPool = nullptr;
        return nullptr;
    }
    // Frame numbering starts at 1, so an atomic built right after opening gets lastRenderFrame 0
    // in AtomicConstruct, which differs from the current frame.
    static_cast<RzEngineContext *>(object)->renderFrame = 1;
    moduleOpen = true;
    return object;
}

// The pools go with every link still in them; objects destroyed later find
// the module closed and only forget their link lists.
void *ModuleClose(void *object, RzInt32 offset, RzInt32) {
    RzWorldObjectModuleData *data = RZ_EXT_DATA(object, offset, RzWorldObjectModuleData);
    // The flag falls before the pools are deleted. From here on RzWorldObjectModuleGetData answers
    // null, and the withdrawal and destructor code passes a null pool to FreeObjectLinks.
    moduleOpen = false;
    RzEntryPoolDelete(data->atomicLinkPool);
    RzEntryPoolDelete(data->lightLinkPool);
    data->atomicLinkPool = data->lightLinkPool = nullptr;
    return object;
}

// Values other than the Y and Z axis codes read as X. The caller uses the same axis for the box
// minimum and maximum, so both are compared with the extents of one split.
RzReal BoxAxis(const RzV3d &v, RzInt32 axis) {
    switch (axis) {
    case RZ_BSP_AXIS_Y:
        return v.y;
    case RZ_BSP_AXIS_Z:
        return v.z;
    default:
        return v.x;
    }
}

// Frees an object's links, taking each out of its sector's list.
void FreeObjectLinks(RzListNode *head, RzEntryPool *pool) {
    // Without a pool the links' memory is already gone, so the nodes must not be read. The head is
    // then just reset to an empty list.
    if (pool) {
        for (RzListNode *node = head->next; node != head;) {
            // The next node is read before the link goes back to the pool, since a freed link may
            // no longer be read. The inObject nodes are not unlinked one by one, because the whole
            // list is dropped by the reset at the end.
            RzListNode *next = node->next;
            RzSectorLink *link = RZ_CONTAINER(node, RzSectorLink, inObject);
            RzListRemove(&link->inSector);
            RzEntryPoolFree(pool, link);
            node = next;
        }
    }
    RzListInit(head);
}

// Frees the links of a sector list, taking each out of its object's list.
// Walk markers (links without an object) belong to a walk and stay.
void FreeSectorList(RzListNode *head, RzEntryPool *pool) {
    // A null next means the head was not set up as a list, so there is nothing to walk.
    if (!head->next) return;
    if (!pool) {
        RzListInit(head);
        return;
    }
    for (RzListNode *node = head->next; node != head;) {
        RzListNode *next = node->next;
        RzSectorLink *link = RZ_CONTAINER(node, RzSectorLink, inSector);
        // The head is not reset after this loop, unlike in FreeObjectLinks, because a marker of a
        // running walk may still be linked here. Taking out the links around it keeps the marker's
        // neighbours right, so that walk can go on.
        if (link->object) {
            RzListRemove(&link->inSector);
            RzListRemove(&link->inObject);
            RzEntryPoolFree(pool, link);
        }
        node = next;
    }
}

// Links the object into every sector whose region the box reaches. On a
// split axis the box reaches the left child when its minimum is at most the
// left extent (a point on the plane lands on the left) and the right child
// when its maximum is above the right extent. False (0x80000013) when a link
// cannot be had: the links made so far are freed again.
bool PlaceInSectors(RzBspWorld *world, const RzBoundBox &box, void *object, RzListNode *objectLinks,
                    RzEntryPool *pool, bool atomic) {
    // Holds the right children still to visit when a box reaches both sides of a split. The left
    // side is followed at once, and a right child is taken from the stack when a branch ends.
    RzBspNode *stack[RZ_BSP_MAX_DEPTH];
    RzInt32 depth = 0;
    RzBspNode *node = world->root;
    while (node) {
        RzBspNode *next = nullptr;
        if (RzBspNodeIsSector(node)) {
            RzBspSector *sector = RzBspNodeSector(node);
            RzSectorLink *link = static_cast<RzSectorLink *>(RzEntryPoolAlloc(pool, kLinkHint));
            if (!link) {
                // This empties the object's whole list, not just the newest link. Both sync hooks
                // clear the list before they call here, so what is freed is exactly what this
                // placement made.
                FreeObjectLinks(objectLinks, pool);
                return false;
            }
            // One link sits in two lists at once, through inSector in the sector's list and
            // through inObject in the object's list. Either side can thus find and free it. A
            // sector is reached once in the tree, so an object gets at most one link per sector.
            link->object = object;
            link->sector = sector;
            RzListAddHead(atomic ? &sector->atomicLinks : &sector->lightLinks, &link->inSector);
            RzListAddHead(objectLinks, &link->inObject);
        } else if (RzBspNodeIsSplit(node)) {
            const RzBspSplit *split = RzBspNodeSplit(node);
            // With leftExtent 10 and rightExtent 8, a box from 9 to 12 reaches both sides, since 9
            // <= 10 and 12 > 8. With both extents at 10, a box from 10 to 10 goes left, since 10 >
            // 10 fails. With extents 4 and 8, a box from 5 to 7 lies in the gap and reaches
            // neither child.
            const bool left = BoxAxis(box.minimum, split->axis) <= split->leftExtent;
            const bool right = BoxAxis(box.maximum, split->axis) > split->rightExtent;
            if (left && right) {
                if (depth < RZ_BSP_MAX_DEPTH) stack[depth++] = split->right;
                next = split->left;
            } else if (left) {
                next = split->left;
            } else if (right) {
                next = split->right;
            }
        }
        // A sector, or a split that the box misses on both sides, leaves next null, and the walk
        // resumes at the right child stored last. The loop ends when the stack is empty too.
        if (!next && depth > 0) next = stack[--depth];
        node = next;
    }
    return true;
}

// The box encloses the sphere, so it may reach sectors that the sphere itself does not touch.
// Centre (10, 0, 5) with radius 2 gives minimum (8, -2, 3) and maximum (12, 2, 7).
RzBoundBox BoxAround(const RzV3d &centre, RzReal radius) {
    RzBoundBox box;
    RzV3dSet(&box.maximum, centre.x + radius, centre.y + radius, centre.z + radius);
    RzV3dSet(&box.minimum, centre.x - radius, centre.y - radius, centre.z - radius);
    return box;
}

RzClumpWorldData *ClumpData(const RzClumpModel *clump) {
    if (clumpDataOffset < 0) return nullptr;
    return RZ_EXT_DATA(const_cast<RzClumpModel *>(clump), clumpDataOffset, RzClumpWorldData);
}

// ---------------------------------------------------------------------------
// Plug-in data callbacks

void *AtomicConstruct(void *object, RzInt32 offset, RzInt32) {
    // The atomic's sync callback is replaced by the world hook, and the former one is kept in
    // savedSync so that the hook can call it first. AtomicDestruct puts it back.
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    RzAtomicWorldData *data = RZ_EXT_DATA(object, offset, RzAtomicWorldData);
    data->world = nullptr;
    RzListInit(&data->inWorlds);
    // One less than the current frame keeps a new atomic from carrying the current frame's number.
    // The cast keeps the low 16 bits, so a current frame of 0 gives 65535.
    atomic->lastRenderFrame = static_cast<RzUInt16>(RzEngineInstance->renderFrame - 1u);
    data->savedSync = atomic->object.sync;
    atomic->object.sync = RzAtomicWorldSyncHook;
    return object;
}

void *AtomicDestruct(void *object, RzInt32 offset, RzInt32) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    RzAtomicWorldData *data = RZ_EXT_DATA(object, offset, RzAtomicWorldData);
    RzWorldObjectModuleData *module = RzWorldObjectModuleGetData();
    // The links must go before the atomic's memory does, since sectors reach the atomic through
    // them. After the module has closed the pool is null and the list is merely reset.
    FreeObjectLinks(&atomic->sectorLinks, module ? module->atomicLinkPool : nullptr);
    RzListRemoveInit(&data->inWorlds);
    atomic->object.sync = data->savedSync;
    return object;
}

void *ClumpConstruct(void *object, RzInt32 offset, RzInt32) {
    RzClumpWorldData *data = RZ_EXT_DATA(object, offset, RzClumpWorldData);
    data->world = nullptr;
    data->reserved = nullptr;
    return object;
}

void *ClumpCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    const RzClumpWorldData *source = RZ_EXT_DATA(const_cast<void *>(src), offset, RzClumpWorldData);
    // The world pointer is not copied into the new clump. Insertion sets it together with the
    // clump count, the list node and the membership of the clump's atomics, lights and cameras,
    // which a bare copy of the pointer would leave out of step.
    if (source->world) RzBspWorldInsertClump(source->world, static_cast<RzClumpModel *>(dst));
    return dst;
}

void *LightConstruct(void *object, RzInt32 offset, RzInt32) {
    RzLightSource *light = static_cast<RzLightSource *>(object);
    RzLightWorldData *data = RZ_EXT_DATA(object, offset, RzLightWorldData);
    data->world = nullptr;
    // Works as for atomics: the earlier sync callback is kept for chaining and for the destructor.
    data->savedSync = light->object.sync;
    light->object.sync = RzLightWorldSyncHook;
    return object;
}

void *LightDestruct(void *object, RzInt32 offset, RzInt32) {
    RzLightSource *light = static_cast<RzLightSource *>(object);
    RzLightWorldData *data = RZ_EXT_DATA(object, offset, RzLightWorldData);
    RzWorldObjectModuleData *module = RzWorldObjectModuleGetData();
    // Frees the sector links only. The light's node in its world's light list is the business of
    // RzBspWorldWithdrawLight.
    FreeObjectLinks(&light->sectorLinks, module ? module->lightLinkPool : nullptr);
    light->object.sync = data->savedSync;
    return object;
}

void *LightCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    const RzLightWorldData *source = RZ_EXT_DATA(const_cast<void *>(src), offset, RzLightWorldData);
    // As with clumps, the copy enters the world by a regular insertion, which picks the global or
    // the local list by the kind of the new light.
    if (source->world) RzBspWorldInsertLight(source->world, static_cast<RzLightSource *>(dst));
    return dst;
}

void *CameraConstruct(void *object, RzInt32 offset, RzInt32) {
    RzCamera *camera = static_cast<RzCamera *>(object);
    RzCameraWorldData *data = RZ_EXT_DATA(object, offset, RzCameraWorldData);
    data->sectors = nullptr;
    data->capacity = 0;
    data->count = 0;
    data->world = nullptr;
    RzListInit(&data->inWorlds);
    // Three callbacks of the camera are taken over here, begin, end and sync. The earlier ones are
    // stored before the hooks are written, otherwise the hooks would end up saved as their own
    // predecessors.
    data->savedBegin = camera->beginUpdate;
    data->savedEnd = camera->endUpdate;
    data->savedSync = camera->object.sync;
    camera->beginUpdate = RzCameraWorldBeginHook;
    camera->endUpdate = RzCameraWorldEndHook;
    camera->object.sync = RzCameraWorldSyncHook;
    return object;
}

void *CameraDestruct(void *object, RzInt32 offset, RzInt32) {
    RzCamera *camera = static_cast<RzCamera *>(object);
    RzCameraWorldData *data = RZ_EXT_DATA(object, offset, RzCameraWorldData);
    // The sector array belongs to this camera and is freed with it. The pointer and both counts
    // are cleared together so that they keep agreeing.
    if (data->sectors) RzEngineFree(data->sectors);
    data->sectors = nullptr;
    data->capacity = data->count = 0;
    RzListRemoveInit(&data->inWorlds);
    camera->beginUpdate = data->savedBegin;
    camera->endUpdate = data->savedEnd;
    camera->object.sync = data->savedSync;
    return object;
}

void *CameraCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    const RzCameraWorldData *source = RZ_EXT_DATA(const_cast<void *>(src), offset, RzCameraWorldData);
    RzCameraWorldData *data = RZ_EXT_DATA(dst, offset, RzCameraWorldData);
    // The copy starts with no listed sectors, and neither the source's array pointer nor its
    // capacity is taken over. Sharing the array would have both destructors free the same memory.
    data->count = 0;
    if (source->world) RzBspWorldInsertCamera(source->world, static_cast<RzCamera *>(dst));
    return dst;
}

// A world that is deleted takes out whatever is still in it, so that no
// clump, light, atomic or camera is left pointing at it. Its sectors' links
// are gone already with its tree.
void *WorldDestruct(void *object, RzInt32, RzInt32) {
    RzBspWorld *world = static_cast<RzBspWorld *>(object);
    // A null next marks a head that was not set up as a list. The emptiness test is made only
    // after this check.
    if (world->clumps.next) {
        // Withdrawal unlinks the clump, so the loop takes the first entry until none is left.
        // Clumps go first because that also takes out those of their atomics, lights and cameras
        // that are in this world, leaving the directly inserted ones for the loops below.
        while (!RzListEmpty(&world->clumps)) {
            RzBspWorldWithdrawClump(world, RzClumpModelFromWorldLink(world->clumps.next));
        }
    }
    RzListNode *lists[2] = {&world->globalLights, &world->localLights};
    for (RzListNode *head : lists) {
        if (!head->next) continue;
        while (!RzListEmpty(head)) RzBspWorldWithdrawLight(world, RzLightSourceFromWorldLink(head->next));
    }
    RzWorldObjectModuleData *module = RzWorldObjectModuleGetData();
    if (!module) return object;
    // Atomics have no list in the world itself. They hang in one module list shared by all worlds,
    // so it is searched for those whose world is this one. The next node is read first because
    // withdrawal takes the current one out of the list.
    for (RzListNode *node = module->atomicsInWorlds.next; node != &module->atomicsInWorlds;) {
        RzListNode *next = node->next;
        RzAtomicWorldData *data = RZ_CONTAINER(node, RzAtomicWorldData, inWorlds);
        if (data->world == world) {
            // The list node gives the plug-in data, and the data sits atomicDataOffset bytes into
            // the atomic. Subtracting that offset leads back to the atomic, and the camera loop
            // below does the same with its own offset.
            RzBspWorldWithdrawAtomic(world,
                                     reinterpret_cast<RzDrawableAtomic *>(reinterpret_cast<RzUInt8 *>(data) -
                                                                          atomicDataOffset));
        }
        node = next;
    }
    for (RzListNode *node = module->camerasInWorlds.next; node != &module->camerasInWorlds;) {
        RzListNode *next = node->next;
        RzCameraWorldData *data = RZ_CONTAINER(node, RzCameraWorldData, inWorlds);
        if (data->world == world) {
            RzBspWorldWithdrawCamera(
                world, reinterpret_cast<RzCamera *>(reinterpret_cast<RzUInt8 *>(data) - cameraDataOffset));
        }
        node = next;
    }
    return object;
}

// ---------------------------------------------------------------------------
// Pipeline rights

RzByteStream *RightsRead(RzRightsClass rightsClass, RzByteStream *stream, RzInt32 length) {
    // The plug-in id takes 4 bytes, so a shorter body cannot hold one and is refused before
    // anything is read.
    if (length < 4) return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    RzUInt32 pluginId = 0;
    RzUInt32 pluginData = 0;
    if (!RzByteStreamReadUInt32(stream, &pluginId)) return nullptr;
    RzUInt32 rest = static_cast<RzUInt32>(length) - 4u;
    // Only a body of exactly 8 bytes carries the second value. A body of 4 bytes gives the id
    // alone. A body of 12 bytes gives the id, has its other 8 bytes skipped and leaves the data at
    // 0. In each case the stream ends up just past the body.
    if (length == static_cast<RzInt32>(kRightsBodySize)) {
        if (!RzByteStreamReadUInt32(stream, &pluginData)) return nullptr;
        rest = 0;
    }
    if (rest > 0 && !RzByteStreamSkip(stream, rest)) return nullptr;
    // The values go into a slot for the class of object, not into the object being read. The slot
    // is written after the whole body has been read or skipped, so a failed read leaves its former
    // content in place.
    if (RzPipelineRightsSlot *slot = RzPipelineRightsSlotOf(rightsClass)) {
        slot->pluginId = pluginId;
        slot->data = pluginData;
    }
    return stream;
}

// Writes the id and then the data, 4 bytes each, in the order RightsRead expects. The pipeline
// must not be null, which RightsSize answers with a size of 0.
RzByteStream *RightsWrite(const RzRenderPipeline *pipeline, RzByteStream *stream) {
    if (!RzByteStreamWriteUInt32(stream, pipeline->pluginId)) return nullptr;
    return RzByteStreamWriteUInt32(stream, pipeline->pluginData);
}

// The size is 8 for a pipeline with a plug-in id. A missing pipeline or an id of 0 gives 0, as
// there are no rights to record.
RzInt32 RightsSize(const RzRenderPipeline *pipeline) {
    return pipeline && pipeline->pluginId != 0 ? static_cast<RzInt32>(kRightsBodySize) : 0;
}

// The four read handlers differ in the rights class they pass on. They ignore the object, since
// the result goes to the class's slot.
RzByteStream *AtomicRightsRead(RzByteStream *s, RzInt32 length, void *, RzInt32, RzInt32) {
    return RightsRead(RZ_RIGHTS_ATOMIC, s, length);
}
RzByteStream *WorldRightsRead(RzByteStream *s, RzInt32 length, void *, RzInt32, RzInt32) {
    return RightsRead(RZ_RIGHTS_WORLD, s, length);
}
RzByteStream *SectorRightsRead(RzByteStream *s, RzInt32 length, void *, RzInt32, RzInt32) {
    return RightsRead(RZ_RIGHTS_SECTOR, s, length);
}
RzByteStream *MaterialRightsRead(RzByteStream *s, RzInt32 length, void *, RzInt32, RzInt32) {
    return RightsRead(RZ_RIGHTS_MATERIAL, s, length);
}

// These accessors take an untyped pointer because the stream callbacks hand over their object that
// way. Each must be registered with its own object type, or the cast reads the wrong structure.
const RzRenderPipeline *AtomicPipeline(const void *o) { return static_cast<const RzDrawableAtomic *>(o)->pipeline; }
const RzRenderPipeline *WorldPipeline(const void *o) { return static_cast<const RzBspWorld *>(o)->sectorPipeline; }
const RzRenderPipeline *SectorPipeline(const void *o) { return static_cast<const RzBspSector *>(o)->pipeline; }
const RzRenderPipeline *MaterialPipeline(const void *o) {
    return static_cast<const RzSurfaceMaterial *>(o)->pipeline;
}

// The accessor is a template argument because the write callback has no parameter to carry it.
// Every accessor thus yields a plain function of its own that can be registered as a handler.
template <const RzRenderPipeline *(*Pipeline)(const void *)>
RzByteStream *RightsWriteOf(RzByteStream *stream, RzInt32, const void *object, RzInt32, RzInt32) {
    return RightsWrite(Pipeline(object), stream);
}

template <const RzRenderPipeline *(*Pipeline)(const void *)>
RzInt32 RightsSizeOf(const void *object, RzInt32, RzInt32) {
    return RightsSize(Pipeline(object));
}

// For each type the plug-in id is registered first, with 0 bytes of data, and its stream handlers
// follow. The chain stops at the first negative result, so registrations made before a failure
// stay in place.
bool AttachRights() {
    return RzDrawableAtomicAddExtension(0, RZ_ID_PIPELINE_RIGHTS, nullptr, nullptr, nullptr) >= 0 &&
           RzDrawableAtomicAddStreamHandlers(RZ_ID_PIPELINE_RIGHTS, AtomicRightsRead, RightsWriteOf<AtomicPipeline>,
                                             RightsSizeOf<AtomicPipeline>) >= 0 &&
           RzBspWorldAddExtension(0, RZ_ID_PIPELINE_RIGHTS, nullptr, nullptr, nullptr) >= 0 &&
           RzBspWorldAddStreamHandlers(RZ_ID_PIPELINE_RIGHTS, WorldRightsRead, RightsWriteOf<WorldPipeline>,
                                       RightsSizeOf<WorldPipeline>) >= 0 &&
           RzBspSectorAddExtension(0, RZ_ID_PIPELINE_RIGHTS, nullptr, nullptr, nullptr) >= 0 &&
           RzBspSectorAddStreamHandlers(RZ_ID_PIPELINE_RIGHTS, SectorRightsRead, RightsWriteOf<SectorPipeline>,
                                        RightsSizeOf<SectorPipeline>) >= 0 &&
           RzSurfaceMaterialAddExtension(0, RZ_ID_PIPELINE_RIGHTS, nullptr, nullptr, nullptr) >= 0 &&
           RzSurfaceMaterialAddStreamHandlers(RZ_ID_PIPELINE_RIGHTS, MaterialRightsRead,
                                              RightsWriteOf<MaterialPipeline>, RightsSizeOf<MaterialPipeline>) >= 0;
}

bool AttachDeviceData() {
    // The handler pointers are read from the stored set at this moment and passed by value. A set
    // stored after the attach does not change what was registered here.
    const RzDeviceDataStreamHandlers &h = deviceDataHandlers;
    return RzPolyGeometryAddExtension(0, RZ_ID_DEVICE_DATA, nullptr, nullptr, nullptr) >= 0 &&
           RzPolyGeometryAddStreamHandlers(RZ_ID_DEVICE_DATA, h.geometryRead, h.geometryWrite, h.geometrySize) >=
               0 &&
           RzBspSectorAddExtension(0, RZ_ID_DEVICE_DATA, nullptr, nullptr, nullptr) >= 0 &&
           RzBspSectorAddStreamHandlers(RZ_ID_DEVICE_DATA, h.sectorRead, h.sectorWrite, h.sectorSize) >= 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module and attach

RzWorldObjectModuleData *RzWorldObjectModuleGetData(void) {
    // Null before the module opens and after it closes. Callers use this to tell whether the pools
    // and the two module lists may be touched.
    if (!moduleOpen) return nullptr;
    return RZ_ENGINE_DATA(moduleOffset, RzWorldObjectModuleData);
}

void RzWorldObjectSetDeviceDataHandlers(const RzDeviceDataStreamHandlers *handlers) {
    // The set is copied, so the caller's structure need not outlive the call. A null argument puts
    // back an empty set of handlers.
    deviceDataHandlers = handlers ? *handlers : RzDeviceDataStreamHandlers{};
}

RzBool RzWorldObjectModuleAttach(void) {
    // The same module id is used on every object type, while the returned offsets differ per type
    // and are kept separately. They are tested together after these calls, so one failure does not
    // stop the registrations that follow it here.
    moduleOffset = RzEngineAddExtension(sizeof(RzWorldObjectModuleData), RZ_ID_WORLD_OBJECT_MODULE, ModuleOpen,
                                        ModuleClose);
    cameraDataOffset = RzCameraAddExtension(sizeof(RzCameraWorldData), RZ_ID_WORLD_OBJECT_MODULE, CameraConstruct,
                                            CameraDestruct, CameraCopy);
    atomicDataOffset = RzDrawableAtomicAddExtension(sizeof(RzAtomicWorldData), RZ_ID_WORLD_OBJECT_MODULE,
                                                    AtomicConstruct, AtomicDestruct, nullptr);
    clumpDataOffset = RzClumpModelAddExtension(sizeof(RzClumpWorldData), RZ_ID_WORLD_OBJECT_MODULE, ClumpConstruct,
                                               nullptr, ClumpCopy);
    lightDataOffset = RzLightSourceAddExtension(sizeof(RzLightWorldData), RZ_ID_WORLD_OBJECT_MODULE, LightConstruct,
                                                LightDestruct, LightCopy);
    if (moduleOffset < 0 || cameraDataOffset < 0 || atomicDataOffset < 0 || clumpDataOffset < 0 ||
        lightDataOffset < 0) {
        return RZ_FALSE;
    }
    if (!RzMeshSetStreamAttach() || !AttachDeviceData() || !AttachRights()) return RZ_FALSE;
    // Worlds get no data of their own here, just a destructor. It empties the world of what is
    // still in it.
    return RzBspWorldAddExtension(0, RZ_ID_WORLD_OBJECT_MODULE, nullptr, WorldDestruct, nullptr) >= 0 ? RZ_TRUE
                                                                                                     : RZ_FALSE;
}

RzAtomicWorldData *RzDrawableAtomicWorldData(const RzDrawableAtomic *atomic) {
    if (atomicDataOffset < 0) return nullptr;
    return RZ_EXT_DATA(const_cast<RzDrawableAtomic *>(atomic), atomicDataOffset, RzAtomicWorldData);
}

RzClumpWorldData *RzClumpModelWorldData(const RzClumpModel *clump) { return ClumpData(clump); }

RzLightWorldData *RzLightSourceWorldData(const RzLightSource *light) {
    if (lightDataOffset < 0) return nullptr;
    return RZ_EXT_DATA(const_cast<RzLightSource *>(light), lightDataOffset, RzLightWorldData);
}

RzCameraWorldData *RzCameraGetWorldData(const RzCamera *camera) {
    if (cameraDataOffset < 0) return nullptr;
    return RZ_EXT_DATA(const_cast<RzCamera *>(camera), cameraDataOffset, RzCameraWorldData);
}

// The link must be the inWorld node of a clump. The head of the world's clump list must not be
// passed, as the result would not be a clump.
RzClumpModel *RzClumpModelFromWorldLink(RzListNode *link) { return RZ_CONTAINER(link, RzClumpModel, inWorld); }

// Must run while the sector's memory still exists, because its list heads are neighbours of the
// links taken out. Each freed link also leaves its object's list, so no atomic or light keeps a
// link to the sector.
void RzBspSectorFreeLinks(RzBspSector *sector) {
    RzWorldObjectModuleData *module = RzWorldObjectModuleGetData();
    FreeSectorList(&sector->atomicLinks, module ? module->atomicLinkPool : nullptr);
    FreeSectorList(&sector->lightLinks, module ? module->lightLinkPool : nullptr);
}

// ---------------------------------------------------------------------------
// Atomics

RzBspWorld *RzBspWorldInsertAtomic(RzBspWorld *world, RzDrawableAtomic *atomic) {
    RzAtomicWorldData *data = RzDrawableAtomicWorldData(atomic);
    RzWorldObjectModuleData *module = RzWorldObjectModuleGetData();
    if (!data || !module) return RzErrorNull<RzBspWorld>(RZ_ERR_BAD_STATE);
    // A move between worlds goes through a full withdrawal, which drops the links to the old
    // world's sectors. Inserting into the world the atomic is already in skips both this and the
    // list insertion, so its node is not linked twice.
    if (data->world && data->world != world) RzBspWorldWithdrawAtomic(data->world, atomic);
    if (!data->world) RzListAddHead(&module->atomicsInWorlds, &data->inWorlds);
    data->world = world;
    // No sector is chosen here. The frame is marked dirty so that the next synchronisation runs
    // RzAtomicWorldSyncHook, which makes the links. An atomic without a frame becomes a member but
    // gets no links from this call.
    if (RzFrame *frame = RzDrawableAtomicFrame(atomic)) RzFrameMarkDirty(frame);
    return world;
}

RzBspWorld *RzBspWorldWithdrawAtomic(RzBspWorld *world, RzDrawableAtomic *atomic) {
    RzAtomicWorldData *data = RzDrawableAtomicWorldData(atomic);
    RzWorldObjectModuleData *module = RzWorldObjectModuleGetData();
    if (atomic->arenaEntry) RzArenaEntryFree(atomic->arenaEntry);
    // Sector links, list membership and the world pointer are dropped together. Links left behind
    // would let sector walks still find the atomic. The call also does no harm to an atomic that
    // has no links, whose list is simply reset.
    FreeObjectLinks(&atomic->sectorLinks, module ? module->atomicLinkPool : nullptr);
    if (data) {
        RzListRemoveInit(&data->inWorlds);
        data->world = nullptr;
    }
    return world;
}

RzBspWorld *RzDrawableAtomicOwningWorld(const RzDrawableAtomic *atomic) {
    RzAtomicWorldData *data = RzDrawableAtomicWorldData(atomic);
    return data ? data->world : nullptr;
}

RzFramedObjectHeader *RzAtomicWorldSyncHook(RzFramedObjectHeader *object) {
    RzDrawableAtomic *atomic = reinterpret_cast<RzDrawableAtomic *>(object);
    RzAtomicWorldData *data = RzDrawableAtomicWorldData(atomic);
    // The earlier callback runs first, and its failure ends the synchronisation before the old
    // links are touched.
    if (data->savedSync && !data->savedSync(object)) return nullptr;
    RzWorldObjectModuleData *module = RzWorldObjectModuleGetData();
    if (!data->world || !module) return object;
    // The old links are all dropped and the atomic is placed afresh, with no comparison of old and
    // new sectors. If the placement runs out of links the atomic is left in no sector, though it
    // still belongs to the world.
    FreeObjectLinks(&atomic->sectorLinks, module->atomicLinkPool);
    const RzBoundSphere *sphere = RzDrawableAtomicWorldSphere(atomic);
    const RzBoundBox box = BoxAround(sphere->centre, sphere->radius);
    if (!PlaceInSectors(data->world, box, atomic, &atomic->sectorLinks, module->atomicLinkPool, true)) {
        return nullptr;
    }
    return object;
}

// ---------------------------------------------------------------------------
// Lights

RzBspWorld *RzBspWorldInsertLight(RzBspWorld *world, RzLightSource *light) {
    RzLightWorldData *data = RzLightSourceWorldData(light);
    if (!data) return RzErrorNull<RzBspWorld>(RZ_ERR_BAD_STATE);
    // The light's one inWorld node must leave its present list before it can join another, so this
    // happens even when the world is the same.
    if (data->world) RzBspWorldWithdrawLight(data->world, light);
    data->world = world;
    // Global lights are held by the world list alone and get no sector links. Local lights also
    // need their frame synchronised, because RzLightWorldSyncHook places them by position and
    // radius.
    if (!RzLightSourceIsLocal(light)) {
        RzListAddHead(&world->globalLights, &light->inWorld);
    } else {
        RzListAddHead(&world->localLights, &light->inWorld);
        if (RzFrame *frame = RzLightSourceFrame(light)) RzFrameMarkDirty(frame);
    }
    return world;
}

RzBspWorld *RzBspWorldWithdrawLight(RzBspWorld *world, RzLightSource *light) {
    RzLightWorldData *data = RzLightSourceWorldData(light);
    RzWorldObjectModuleData *module = RzWorldObjectModuleGetData();
    // Used for both kinds of light. A global one has no sector links, so this step just leaves its
    // list empty. The steps act on the light's own nodes, whichever of the two world lists it is
    // in.
    FreeObjectLinks(&light->sectorLinks, module ? module->lightLinkPool : nullptr);
    RzListRemoveInit(&light->inWorld);
    if (data) data->world = nullptr;
    return world;
}

RzBspWorld *RzLightSourceOwningWorld(const RzLightSource *light) {
    RzLightWorldData *data = RzLightSourceWorldData(light);
    return data ? data->world : nullptr;
}

RzFramedObjectHeader *RzLightWorldSyncHook(RzFramedObjectHeader *object) {
    RzLightSource *light = reinterpret_cast<RzLightSource *>(object);
    RzLightWorldData *data = RzLightSourceWorldData(light);
    if (data->savedSync && !data->savedSync(object)) RzErrorSetCommon(RZ_ERR_NULL_ARGUMENT);
    RzWorldObjectModuleData *module = RzWorldObjectModuleGetData();
    RzFrame *frame = RzLightSourceFrame(light);
    // Global lights, lights outside a world and lights without a frame have no place among the
    // sectors and leave here. The frame test must come before the position is read from its
    // matrix.
    if (!RzLightSourceIsLocal(light) || !data->world || !frame || !module) return object;
    FreeObjectLinks(&light->sectorLinks, module->lightLinkPool);
    const RzBoundBox box = BoxAround(RzFrameWorldMatrix(frame)->pos, light->radius);
    if (!PlaceInSectors(data->world, box, light, &light->sectorLinks, module->lightLinkPool, false)) return nullptr;
    return object;
}

// ---------------------------------------------------------------------------
// Clumps and cameras

RzBspWorld *RzBspWorldInsertClump(RzBspWorld *world, RzClumpModel *clump) {
    RzClumpWorldData *data = ClumpData(clump);
    if (!data) return RzErrorNull<RzBspWorld>(RZ_ERR_BAD_STATE);
    // A clump belongs to one world at a time. The withdrawal also lowers the count of the world it
    // leaves, so the counts of both worlds stay right, and reinserting into the same world ends
    // with the same count.
    if (data->world) RzBspWorldWithdrawClump(data->world, clump);
    RzListAddHead(&world->clumps, &clump->inWorld);
    ++world->clumpCount;
    data->world = world;
    // The members are inserted one by one, so an atomic that was in another world is moved here
    // with its clump.
    for (RzListNode *node = clump->atomics.next; node != &clump->atomics; node = node->next) {
        RzBspWorldInsertAtomic(world, RZ_CONTAINER(node, RzDrawableAtomic, inClump));
    }
    // The lambda captures nothing so that it can serve as a plain callback, and the world travels
    // through the data pointer. It returns the light to keep the walk going, since null would stop
    // it.
    RzClumpModelEachLight(
        clump,
        [](RzLightSource *light, void *w) {
            RzBspWorldInsertLight(static_cast<RzBspWorld *>(w), light);
            return light;
        },
        world);
    RzClumpModelEachCamera(
        clump,
        [](RzCamera *camera, void *w) {
            RzBspWorldInsertCamera(static_cast<RzBspWorld *>(w), camera);
            return camera;
        },
        world);
    if (RzFrame *root = RzClumpModelFrame(clump)) {
        RzAffineMatrixClassify(RzFrameModellingMatrix(root), nullptr);
        // Marking the root frame dirty has the placement done at synchronisation, as for a single
        // atomic.
        RzFrameMarkDirty(root);
    }
    return world;
}

RzBspWorld *RzBspWorldWithdrawClump(RzBspWorld *world, RzClumpModel *clump) {
    RzClumpWorldData *data = ClumpData(clump);
    if (!data || !data->world) return RzErrorNullModule<RzBspWorld>(RZ_PLUGIN_WORLD, RZ_WORLD_ERR_CLUMP_NOT_IN_WORLD);
    // The world recorded in the clump is the one worked on. The argument is just the return value.
    RzBspWorld *owner = data->world;
    --owner->clumpCount;
    // If a walk over the clumps stands at this one, it is moved to the following clump. This has
    // to be done while the clump is still linked and its next pointer names its neighbour.
    if (owner->clumpCursor == &clump->inWorld) owner->clumpCursor = clump->inWorld.next;
    RzListRemoveInit(&clump->inWorld);
    for (RzListNode *node = clump->atomics.next; node != &clump->atomics; node = node->next) {
        RzDrawableAtomic *atomic = RZ_CONTAINER(node, RzDrawableAtomic, inClump);
        // A member may have been inserted into a different world on its own since the clump came
        // in. The test leaves such members where they are, and the lights and cameras below are
        // treated alike.
        if (RzDrawableAtomicOwningWorld(atomic) == owner) RzBspWorldWithdrawAtomic(owner, atomic);
    }
    RzClumpModelEachLight(
        clump,
        [](RzLightSource *light, void *w) {
            if (RzLightSourceOwningWorld(light) == w) RzBspWorldWithdrawLight(static_cast<RzBspWorld *>(w), light);
            return light;
        },
        owner);
    RzClumpModelEachCamera(
        clump,
        [](RzCamera *camera, void *w) {
            if (RzCameraOwningWorld(camera) == w) RzBspWorldWithdrawCamera(static_cast<RzBspWorld *>(w), camera);
            return camera;
        },
        owner);
    data->world = nullptr;
    return world;
}

RzBspWorld *RzClumpModelOwningWorld(const RzClumpModel *clump) {
    RzClumpWorldData *data = ClumpData(clump);
    return data ? data->world : nullptr;
}

RzBspWorld *RzBspWorldInsertCamera(RzBspWorld *world, RzCamera *camera) {
    RzCameraWorldData *data = RzCameraGetWorldData(camera);
    RzWorldObjectModuleData *module = RzWorldObjectModuleGetData();
    if (!data || !module) return RzErrorNull<RzBspWorld>(RZ_ERR_BAD_STATE);
    // The list holds cameras of all worlds, so a camera that changes worlds keeps its node there
    // and just gets a new world pointer. Linking it again would corrupt the list.
    if (!data->world) RzListAddHead(&module->camerasInWorlds, &data->inWorlds);
    data->world = world;
    if (RzFrame *frame = RzCameraFrame(camera)) RzFrameMarkDirty(frame);
    return world;
}

RzBspWorld *RzBspWorldWithdrawCamera(RzBspWorld *world, RzCamera *camera) {
    RzCameraWorldData *data = RzCameraGetWorldData(camera);
    // A camera that is in no world gives null without an error being set, unlike the clump
    // withdrawal, which sets one.
    if (!data || !data->world) return nullptr;
    data->world = nullptr;
    // The sectors counted belong to the world being left, so the count drops to 0. The array and
    // its capacity are kept for reuse until the camera is destroyed.
    data->count = 0;
    RzListRemoveInit(&data->inWorlds);
    return world;
}

RzBspWorld *RzCameraOwningWorld(const RzCamera *camera) {
    RzCameraWorldData *data = RzCameraGetWorldData(camera);
    return data ? data->world : nullptr;
}

// ---------------------------------------------------------------------------
// Walks over links

namespace {

// Walks a sector list with a marker link (no object) after the current link,
// so that the callback may free or move the link it was called for.
template <typename Visit>
void WalkSectorList(RzListNode *head, Visit visit) {
    // The marker lives on the stack and has a null object, by which FreeSectorList and nested
    // walks over the same list recognise it and pass over it.
    RzSectorLink marker = {};
    for (RzListNode *node = head->next; node != head;) {
        RzSectorLink *link = RZ_CONTAINER(node, RzSectorLink, inSector);
        // The marker copies its neighbours before they are pointed at it, otherwise node->next
        // would already be lost. With links A and B the list reads head, A, marker, B during the
        // visit to A.
        marker.inSector.prev = node;
        marker.inSector.next = node->next;
        node->next->prev = &marker.inSector;
        node->next = &marker.inSector;
        const bool go = link->object ? visit(link->object) : true;
        // The next node is read from the marker after the callback, not saved before it. If the
        // callback frees B while A is visited, the removal makes marker.next the head and the walk
        // ends cleanly. Links added meanwhile go to the front and are not visited.
        RzListNode *next = marker.inSector.next;
        // The marker comes out before the loop can break, because a list still pointing at it
        // would refer to dead stack memory after the return.
        RzListRemove(&marker.inSector);
        if (!go) break;
        node = next;
    }
}

}  // namespace

RzBspSector *RzBspSectorEachAtomic(RzBspSector *sector, RzSectorAtomicCallback callback, void *data) {
    // The lambda turns the callback's pointer result into the go-on flag, so a null answer stops
    // the walk. The sector is returned either way.
    WalkSectorList(&sector->atomicLinks,
                   [&](void *object) { return callback(static_cast<RzDrawableAtomic *>(object), data) != nullptr; });
    return sector;
}

RzBspSector *RzBspSectorEachLight(RzBspSector *sector, RzSectorLightCallback callback, void *data) {
    WalkSectorList(&sector->lightLinks,
                   [&](void *object) { return callback(static_cast<RzLightSource *>(object), data) != nullptr; });
    return sector;
}

RzDrawableAtomic *RzDrawableAtomicEachSector(RzDrawableAtomic *atomic, RzObjectSectorCallback callback, void *data) {
    for (RzListNode *node = atomic->sectorLinks.next; node != &atomic->sectorLinks;) {
        // Saving the next node lets the callback lose the link it was called for. It must not
        // withdraw the atomic or have it placed again, since that frees the other links as well,
        // including the saved one.
        RzListNode *next = node->next;
        if (!callback(RZ_CONTAINER(node, RzSectorLink, inObject)->sector, data)) break;
        node = next;
    }
    return atomic;
}

RzLightSource *RzLightSourceEachSector(RzLightSource *light, RzObjectSectorCallback callback, void *data) {
    // There is no marker here either, so the same rule holds for the light: its remaining links
    // must stay in place until the walk is over.
    for (RzListNode *node = light->sectorLinks.next; node != &light->sectorLinks;) {
        RzListNode *next = node->next;
        if (!callback(RZ_CONTAINER(node, RzSectorLink, inObject)->sector, data)) break;
        node = next;
    }
    return light;
}
