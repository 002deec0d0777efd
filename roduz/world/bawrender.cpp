// Drawing worlds: the camera hooks of the world-object module (current
// world, render-frame counter, visible-sector list), the visible-sector walk
// and the world render.
#include "bawrender.h"

#include "badevice.h"
#include "baclump.h"
#include "baframe.h"
#include "basector.h"
#include "baworld.h"
#include "baworobj.h"
#include "rzwldids.h"
#include "bageomet.h"
#include "pipe/p2/p2core.h"
#include "plcore/baresour.h"

namespace {

const RzMemoryHint kVisibleListHint =
    RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_WORLD_MODULE);

RzReal Axis(const RzV3d &v, RzInt32 axis) {
    switch (axis) {
    case RZ_BSP_AXIS_Y:
        return v.y;
    case RZ_BSP_AXIS_Z:
        return v.z;
    default:
        return v.x;
    }
}

// A sector is outside when, for some frustum plane, even the corner of its
// region box that lies furthest inside that plane is outside it.
bool SectorVisible(const RzCamera *camera, const RzBspSector *sector) {
    const RzBoundBox &box = sector->regionBox;
    for (const RzFrustumPlane &plane : camera->frustumPlanes) {
        RzV3d corner;
        corner.x = plane.positive[0] ? box.minimum.x : box.maximum.x;
        corner.y = plane.positive[1] ? box.minimum.y : box.maximum.y;
        corner.z = plane.positive[2] ? box.minimum.z : box.maximum.z;
        if (RzV3dDot(&plane.normal, &corner) - plane.distance > 0.0f) return false;
    }
    return true;
}

// Appends a sector, growing the list by a step when it is full. False
// (0x80000013) when it cannot grow; the list is then unchanged.
bool AppendVisible(RzCameraWorldData *data, RzBspSector *sector) {
    if (data->count == data->capacity) {
        const RzInt32 capacity = data->capacity + RZ_VISIBLE_SECTORS_GROWTH;
        const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(RzBspSector *);
        void *grown = data->sectors ? RzRealloc(data->sectors, bytes, kVisibleListHint)
                                    : RzMalloc(bytes, kVisibleListHint);
        if (!grown) return RzErrorFalse(RZ_ERR_NO_MEMORY) != 0;
        data->sectors = static_cast<RzBspSector **>(grown);
        data->capacity = capacity;
    }
    data->sectors[data->count++] = sector;
    return true;
}

// Rebuilds the camera's visible list by walking the world's tree: sectors the
// frustum box reaches and the frustum planes do not cull, in tree order, the
// side of each split that holds the camera first (order 1) or last (order 2).
void BuildVisibleList(RzCamera *camera, RzCameraWorldData *data) {
    data->count = 0;
    RzBspWorld *world = data->world;
    RzFrame *frame = RzCameraFrame(camera);
    RzV3d eye = {0.0f, 0.0f, 0.0f};
    if (frame) eye = RzFrameWorldMatrix(frame)->pos;
    const RzBoundBox &box = camera->frustumBoundBox;
    const bool frontToBack = world->sectorOrder == RZ_SECTOR_ORDER_FRONT_TO_BACK;

    RzBspNode *stack[RZ_BSP_MAX_DEPTH];
    RzInt32 depth = 0;
    RzBspNode *node = world->root;
    while (node) {
        RzBspNode *next = nullptr;
        if (RzBspNodeIsSector(node)) {
            RzBspSector *sector = RzBspNodeSector(node);
            if (SectorVisible(camera, sector) && !AppendVisible(data, sector)) break;
        } else if (RzBspNodeIsSplit(node)) {
            const RzBspSplit *split = RzBspNodeSplit(node);
            const bool left = Axis(box.minimum, split->axis) < split->leftExtent;
            const bool right = split->rightExtent < Axis(box.maximum, split->axis);
            if (left && right) {
                const bool eyeRight = Axis(eye, split->axis) > split->value;
                RzBspNode *eyeSide = eyeRight ? split->right : split->left;
                RzBspNode *otherSide = eyeRight ? split->left : split->right;
                RzBspNode *first = frontToBack ? eyeSide : otherSide;
                RzBspNode *second = frontToBack ? otherSide : eyeSide;
                if (depth < RZ_BSP_MAX_DEPTH) stack[depth++] = second;
                next = first;
            } else {
                next = left ? split->left : split->right;
            }
        }
        if (!next && depth > 0) next = stack[--depth];
        node = next;
    }

    RzStandardFunc hint = RzEngineInstance->stdFunc.slots[RZ_STD_HINT_RENDER_F2B];
    if (hint) hint(nullptr, nullptr, frontToBack ? 1 : 0);
}

struct SectorRender {
    RzCamera *camera;
    RzUInt16 frame;
};

RzDrawableAtomic *RenderLinkedAtomic(RzDrawableAtomic *atomic, void *data) {
    const SectorRender *render = static_cast<const SectorRender *>(data);
    if (!(atomic->object.object.flags & RZ_ATOMIC_RENDER) || atomic->lastRenderFrame == render->frame) {
        return atomic;
    }
    const RzBoundSphere *sphere = RzDrawableAtomicWorldSphere(atomic);
    const bool visible = !render->camera || RzCameraSphereVisibility(render->camera, sphere) != RZ_FRUSTUM_OUTSIDE;
    // Marked before drawing: the atomic counts as handled in this frame
    // whether it was drawn or culled (and its callback may destroy it).
    atomic->lastRenderFrame = render->frame;
    if (visible) atomic->render(atomic);
    return atomic;
}

RzBspSector *InstanceSector(RzBspSector *sector, void *) {
    if (sector->arenaEntry) RzArenaEntryFree(sector->arenaEntry);
    RzBspSectorDraw(sector);
    return sector;
}

// Builds the device data of an atomic drawn by the default atomic pipeline
// whose geometry has none yet: the geometry carries the instancing flag for
// one run of the pipeline, which then instances without drawing. Atomics
// with a pipeline of their own, several morph targets (instanced per atomic
// as they animate) or a geometry still open for editing are left to their
// first draw.
RzDrawableAtomic *InstanceAtomic(RzDrawableAtomic *atomic, void *data) {
    RzRenderPipeline *pipeline = static_cast<RzRenderPipeline *>(data);
    RzPolyGeometry *geometry = atomic->geometry;
    if (atomic->pipeline || !geometry || !geometry->meshSet || geometry->lockFlags != 0 ||
        geometry->morphTargetCount > 1 || geometry->arenaEntry || (geometry->flags & RZ_GEOMETRY_NATIVE)) {
        return atomic;
    }
    geometry->flags |= RZ_WORLD_INSTANCING;
    RzRenderPipelineRun(pipeline, atomic, RZ_TRUE);
    geometry->flags &= ~RZ_WORLD_INSTANCING;
    return atomic;
}

RzClumpModel *InstanceClump(RzClumpModel *clump, void *data) {
    RzClumpModelEachAtomic(clump, InstanceAtomic, data);
    return clump;
}

}  // namespace

// ---------------------------------------------------------------------------
// Camera hooks

RzCamera *RzCameraWorldBeginHook(RzCamera *camera) {
    RzCameraWorldData *data = RzCameraGetWorldData(camera);
    RzEngineInstance->curWorld = data->world;
    ++RzEngineInstance->renderFrame;
    RzCamera *result = data->savedBegin ? data->savedBegin(camera) : camera;
    // A camera that did not begin is not current and will not end.
    if (!result) RzEngineInstance->curWorld = nullptr;
    return result;
}

RzCamera *RzCameraWorldEndHook(RzCamera *camera) {
    RzCameraWorldData *data = RzCameraGetWorldData(camera);
    RzEngineInstance->curWorld = nullptr;
    return data->savedEnd ? data->savedEnd(camera) : camera;
}

RzFramedObjectHeader *RzCameraWorldSyncHook(RzFramedObjectHeader *object) {
    RzCamera *camera = reinterpret_cast<RzCamera *>(object);
    RzCameraWorldData *data = RzCameraGetWorldData(camera);
    if (data->savedSync && !data->savedSync(object)) return nullptr;
    if (data->world) BuildVisibleList(camera, data);
    return object;
}

RzCamera *RzCameraEachVisibleSector(RzCamera *camera, RzCameraSectorCallback callback, void *data) {
    RzCameraWorldData *world = RzCameraGetWorldData(camera);
    for (RzInt32 i = 0; world && i < world->count; ++i) {
        if (!callback(world->sectors[i], data)) break;
    }
    return camera;
}

RzInt32 RzCameraVisibleSectorCount(const RzCamera *camera) {
    RzCameraWorldData *data = RzCameraGetWorldData(camera);
    return data ? data->count : 0;
}

// ---------------------------------------------------------------------------
// World render

RzBspSector *RzBspSectorDraw(RzBspSector *sector) {
    RzBspWorld *world = RzEngineInstance->curWorld;
    if (!world) return RzErrorNull<RzBspSector>(RZ_ERR_BAD_STATE);
    return world->renderSector(sector);
}

RzBspSector *RzBspSectorRenderDefault(RzBspSector *sector) {
    if (sector->triangleCount == 0) return sector;
    RzRenderPipeline *pipeline = sector->pipeline;
    if (!pipeline && RzEngineInstance->curWorld) pipeline = RzEngineInstance->curWorld->sectorPipeline;
    if (!pipeline) {
        RzWorldPipeData *pipes = RzWorldPipeDataGet();
        pipeline = pipes ? pipes->defaultSectorPipeline : nullptr;
    }
    if (!pipeline) return RzErrorNull<RzBspSector>(RZ_ERR_NULL_ARGUMENT);
    return RzRenderPipelineRun(pipeline, sector, RZ_TRUE) ? sector : nullptr;
}

RzBspSector *RzBspWorldRenderSector(RzBspSector *sector) {
    if (!RzBspSectorDraw(sector)) return nullptr;
    SectorRender render = {RzEngineInstance->curCamera, RzEngineInstance->renderFrame};
    RzBspSectorEachAtomic(sector, RenderLinkedAtomic, &render);
    return sector;
}

RzBspWorld *RzBspWorldRenderVisible(RzBspWorld *world) {
    RzCamera *camera = RzEngineInstance->curCamera;
    if (!camera) return world;
    // Indexed each time: a render callback that synchronises frames may
    // rebuild (and move) the list.
    RzCameraWorldData *data = RzCameraGetWorldData(camera);
    for (RzInt32 i = 0; data && i < data->count; ++i) RzBspWorldRenderSector(data->sectors[i]);
    return world;
}

RzBspWorld *RzBspWorldInstanceClumps(RzBspWorld *world) {
    RzWorldPipeData *pipes = RzWorldPipeDataGet();
    if (!world || !pipes || !pipes->defaultAtomicPipeline) return RzErrorNull<RzBspWorld>(RZ_ERR_NULL_ARGUMENT);
    RzBspWorldEachClump(world, InstanceClump, pipes->defaultAtomicPipeline);
    return world;
}

RzBool RzBspWorldInstanceAll(RzBspWorld *world) {
    if (world->flags & RZ_GEOMETRY_NATIVE) return RZ_TRUE;
    world->flags |= RZ_WORLD_INSTANCING;
    RzBspWorldEachSector(world, InstanceSector, nullptr);
    world->flags &= ~RZ_WORLD_INSTANCING;
    world->flags |= RZ_GEOMETRY_NATIVE;
    return RZ_TRUE;
}
