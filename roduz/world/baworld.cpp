// Worlds: creation and destruction, the world module (0x507) with its list of
// worlds, the walks over sectors, clumps, materials and lights, sector
// regions and sector meshes, and the world module's attach.
#include "baworld.h"

#include <cstring>

#include "badevice.h"
#include "bageomet.h"
#include "bamateri.h"
#include "bamesh.h"
#include "bawldmod.h"
#include "bawldpriv.h"
#include "rzwldids.h"
#include "plcore/baresour.h"

// Creates and destroys worlds, keeps the list of live ones, and walks their contents by callback.
// RzBspWorldModuleAttach registers the engine modules, and opening the world module sets up the
// list and record pool that RzBspWorldRecord and RzBspWorldForget use. A new world starts as one
// sector filling its box, is recorded before plug-in constructors run, and is forgotten before it
// is torn down. The sector passes for boxes, mesh building and mesh release are callbacks run by
// RzBspWorldEachSector, which share their results through a small struct passed as data. Region
// boxes need their own walk, since a box has to travel down the tree with the node.
static const RzMemoryHint kWorldHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_HINT_ID_WORLD);
static const RzMemoryHint kRecordPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_WORLD_MODULE);
static const RzMemoryHint kRecordHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_WORLD_MODULE);
static const RzUInt32 kRecordsPerBlock = 8;

// Set at registration and again at open; a negative value means the module has no place in the
// engine object.
static RzInt32 worldModuleOffset = -1;
// Kept apart from the offset because closing leaves the offset in place; without this flag the
// module data would still be handed out after close.
static RzBool worldModuleOpen = RZ_FALSE;
static RzExtensionRegistry worldRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzBspWorld));
// Read once, at the end of RzBspWorldModuleAttach, so it has to be installed before that call to
// have an effect.
static RzWorldPipelineAttachFunc pipelineAttach = nullptr;

// ---------------------------------------------------------------------------
// Module and attach

RzBspWorldModuleData *RzBspWorldModuleGetData(void) {
    if (!worldModuleOpen || worldModuleOffset < 0) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(worldModuleOffset, RzBspWorldModuleData);
}

static void *WorldModuleOpen(void *object, RzInt32 offset, RzInt32) {
    worldModuleOffset = offset;
    RzBspWorldModuleData *module = RZ_EXT_DATA(object, offset, RzBspWorldModuleData);
    std::memset(module, 0, sizeof *module);
    // The zeroed head is not yet a valid list: the walks end when they come back to the head, so
    // an empty list has to point at itself.
    RzListInit(&module->worlds);
    module->recordPool = RzEntryPoolNew(sizeof(RzBspWorldBlockRecord), kRecordsPerBlock, 0, kRecordPoolHint);
    if (module->recordPool == nullptr) {
        return nullptr;
    }
    // Set after the pool exists, so that a failed open leaves RzBspWorldModuleGetData returning
    // null.
    worldModuleOpen = RZ_TRUE;
    return object;
}

static void *WorldModuleClose(void *object, RzInt32 offset, RzInt32) {
    RzBspWorldModuleData *module = RZ_EXT_DATA(object, offset, RzBspWorldModuleData);
    RzEntryPoolDelete(module->recordPool);
    module->recordPool = nullptr;
    // The head is reset because its links led into records of the pool just deleted. The worlds
    // themselves are not deleted here.
    RzListInit(&module->worlds);
    worldModuleOpen = RZ_FALSE;
    return object;
}

RzInt32 RzBspWorldModuleRegister(void) {
    worldModuleOffset =
        RzEngineAddExtension(sizeof(RzBspWorldModuleData), RZ_ID_WORLD_MODULE, WorldModuleOpen, WorldModuleClose);
    return worldModuleOffset;
}

void RzBspWorldSetPipelineAttach(RzWorldPipelineAttachFunc attach) { pipelineAttach = attach; }

RzBool RzBspWorldModuleAttach(void) {
    RzPolyGeometryResetPostReadHandler();
    // The chain stops at the first registration that returns a negative offset, and the later ones
    // are then not tried. What was registered before the failure is not taken back here.
    const bool modules = RzSurfaceMaterialModuleRegister() >= 0 && RzMeshModuleRegister() >= 0 &&
                         RzSectorModuleRegister() >= 0 && RzClumpModuleRegister() >= 0 &&
                         RzLightModuleRegister() >= 0 && RzSectorModule2Register() >= 0 &&
                         RzBspWorldModuleRegister() >= 0 && RzMeshModule2Register() >= 0;
    if (!modules || !RzWorldObjectModuleAttach() || !RzClumpMemberAttach()) {
        return RZ_FALSE;
    }
    // Having no pipeline attach installed counts as success.
    return pipelineAttach == nullptr || pipelineAttach() ? RZ_TRUE : RZ_FALSE;
}

RzBool RzBspWorldRecord(RzBspWorld *world, RzUInt32 size) {
    RzBspWorldModuleData *module = RzBspWorldModuleGetData();
    if (module == nullptr) {
        return RZ_FALSE;
    }
    RzBspWorldBlockRecord *record =
        static_cast<RzBspWorldBlockRecord *>(RzEntryPoolAlloc(module->recordPool, kRecordHint));
    if (record == nullptr) {
        return RZ_FALSE;
    }
    record->world = world;
    record->size = size;
    // New records go to the head, so lookups meet the most recently recorded world first. The size
    // matters for single-block worlds, where RzBspSectorOwningWorld uses it as the length of the
    // address range.
    RzListAddHead(&module->worlds, &record->link);
    return RZ_TRUE;
}

void RzBspWorldForget(RzBspWorld *world) {
    RzBspWorldModuleData *module = RzBspWorldModuleGetData();
    if (module == nullptr) {
        return;
    }
    // Returning right after the removal matters, because the loop step would otherwise read the
    // link of a record already given back to the pool.
    for (RzListNode *node = module->worlds.next; node != &module->worlds; node = node->next) {
        RzBspWorldBlockRecord *record = RZ_CONTAINER(node, RzBspWorldBlockRecord, link);
        if (record->world == world) {
            RzListRemove(node);
            RzEntryPoolFree(module->recordPool, record);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Registry

RzExtensionRegistry *RzBspWorldRegistry(void) { return &worldRegistry; }

RzInt32 RzBspWorldAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                               RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&worldRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzBspWorldAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                    RzExtensionStreamSize size) {
    return RzExtensionRegistrySetStreamHandlers(&worldRegistry, pluginId, read, write, size);
}

// ---------------------------------------------------------------------------
// Walks

RzBspWorld *RzBspWorldEachSector(RzBspWorld *world, RzBspSectorCallback callback, void *data) {
    // Holds the right children still to be visited while the walk follows the left ones.
    RzBspNode *stack[RZ_BSP_MAX_DEPTH];
    RzInt32 depth = 0;
    RzBspNode *node = world->root;
    while (node != nullptr) {
        RzBspNode *next = nullptr;
        if (RzBspNodeIsSector(node)) {
            // A null return ends the walk, but the world is returned either way, so a caller that
            // must know about a stop has to carry that in its data. The sector is not read again
            // after the callback.
            if (callback(RzBspNodeSector(node), data) == nullptr) {
                break;
            }
        } else if (RzBspNodeIsSplit(node)) {
            RzBspSplit *split = RzBspNodeSplit(node);
            if (split->right != nullptr && depth < RZ_BSP_MAX_DEPTH) {
                stack[depth++] = split->right;
            }
            next = split->left;
        }
        if (next == nullptr && depth > 0) {
            next = stack[--depth];
        }
        node = next;
    }
    return world;
}

RzBspWorld *RzBspWorldEachClump(RzBspWorld *world, RzClumpModelCallback callback, void *data) {
    // The cursor lives in the world, so one clump walk per world can run at a time: an inner walk
    // would leave the cursor at the list head, and the outer walk would end when its callback
    // returned.
    world->clumpCursor = world->clumps.next;
    while (world->clumpCursor != &world->clumps) {
        RzListNode *link = world->clumpCursor;
        // Moved on before the callback runs, so the callback may unlink the clump it is given.
        world->clumpCursor = link->next;
        if (callback(RzClumpModelFromWorldLink(link), data) == nullptr) {
            break;
        }
    }
    world->clumpCursor = &world->clumps;
    return world;
}

RzBspWorld *RzBspWorldEachMaterial(RzBspWorld *world, RzWorldMaterialCallback callback, void *data) {
    for (RzInt32 i = 0; i < world->materials.count; ++i) {
        if (callback(world->materials.materials[i], data) == nullptr) {
            break;
        }
    }
    return world;
}

// Walks one light list; false when the callback stopped it.
static bool EachLightIn(RzListNode *head, RzLightSourceCallback callback, void *data) {
    for (RzListNode *node = head->next; node != head;) {
        // Fetched before the callback, which may therefore unlink its own light but not the one
        // after it.
        RzListNode *next = node->next;
        if (callback(RzLightSourceFromWorldLink(node), data) == nullptr) {
            return false;
        }
        node = next;
    }
    return true;
}

RzBspWorld *RzBspWorldEachLight(RzBspWorld *world, RzLightSourceCallback callback, void *data) {
    // Global lights come first; a callback that stops among them also keeps the local lights from
    // being visited.
    if (EachLightIn(&world->globalLights, callback, data)) {
        EachLightIn(&world->localLights, callback, data);
    }
    return world;
}

// ---------------------------------------------------------------------------
// Regions, boxes, meshes

static RzReal *BoxAxis(RzV3d *corner, RzInt32 axis) {
    // Returns a pointer to the component so that the caller can move one side of a box. The cases
    // are the byte offsets stored in a split node, and the default serves the X axis, 0.
    switch (axis) {
    case RZ_BSP_AXIS_Y:
        return &corner->y;
    case RZ_BSP_AXIS_Z:
        return &corner->z;
    default:
        return &corner->x;
    }
}

// Carries a box down the tree and cuts it at each split it passes; what is left on arrival becomes
// the sector's region. The two extents are separate values, so regions may overlap: for x from 0
// to 100 with left extent 60 and right extent 40, the left side gets 0 to 60 and the right side 40
// to 100.
RzBspWorld *RzBspWorldSetSectorRegions(RzBspWorld *world) {
    RzBoundBox stack[RZ_BSP_MAX_DEPTH];
    RzBspNode *nodes[RZ_BSP_MAX_DEPTH];
    RzInt32 depth = 0;
    RzBoundBox box = world->box;
    RzBspNode *node = world->root;
    while (node != nullptr) {
        RzBspNode *next = nullptr;
        if (RzBspNodeIsSector(node)) {
            RzBspNodeSector(node)->regionBox = box;
        } else if (RzBspNodeIsSplit(node)) {
            RzBspSplit *split = RzBspNodeSplit(node);
            if (split->right != nullptr && depth < RZ_BSP_MAX_DEPTH) {
                // The right child's box is copied before the maximum is cut for the left child
                // below; in the other order the right side would lose its far part.
                stack[depth] = box;
                *BoxAxis(&stack[depth].minimum, split->axis) = split->rightExtent;
                nodes[depth++] = split->right;
            }
            *BoxAxis(&box.maximum, split->axis) = split->leftExtent;
            next = split->left;
        }
        if (next == nullptr && depth > 0) {
            // Both arrays share one depth, so a node comes back with the box saved for it.
            --depth;
            box = stack[depth];
            next = nodes[depth];
        }
        node = next;
    }
    return world;
}

namespace {
// State of one box pass over the sectors; the box belongs to the caller.
struct BoxGrowth {
    RzBoundBox *box;
    bool first;
};
}  // namespace

static RzBspSector *GrowBySector(RzBspSector *sector, void *data) {
    BoxGrowth *growth = static_cast<BoxGrowth *>(data);
    // The first sector's corner starts the box. Growing from the zeroed box instead would pull in
    // the origin: sectors at x 10 to 20 and 30 to 40 would give 0 to 40 rather than 10 to 40.
    if (growth->first) {
        RzBoundBoxFromPoint(growth->box, &sector->geometryBox.minimum);
        growth->first = false;
    }
    RzBoundBoxGrow(growth->box, &sector->geometryBox.maximum);
    RzBoundBoxGrow(growth->box, &sector->geometryBox.minimum);
    return sector;
}

RzBoundBox *RzBspWorldBoxFromSectors(const RzBspWorld *world, RzBoundBox *box) {
    // This is the result for a tree without sectors, where the callback is not run at all.
    std::memset(box, 0, sizeof *box);
    BoxGrowth growth = {box, true};
    RzBspWorldEachSector(const_cast<RzBspWorld *>(world), GrowBySector, &growth);
    return box;
}

static RzBspSector *FreeSectorMesh(RzBspSector *sector, void *) {
    RzMeshSetDelete(sector->meshSet);
    // Null marks the sector as having no set, which is what BuildSectorMesh looks for, so freeing
    // and then building makes all sets anew.
    sector->meshSet = nullptr;
    return sector;
}

RzBspWorld *RzBspWorldFreeSectorMeshes(RzBspWorld *world) {
    // A world without a tree gives null here, whereas the other walks return the world.
    if (world->root == nullptr) {
        return nullptr;
    }
    return RzBspWorldEachSector(world, FreeSectorMesh, nullptr);
}

namespace {
// Carries failure out of the sector walk, whose own return value is the world even when a callback
// stopped it.
struct MeshBuild {
    RzBspWorld *world;
    bool ok;
};
}  // namespace

static RzBspSector *BuildSectorMesh(RzBspSector *sector, void *data) {
    MeshBuild *build = static_cast<MeshBuild *>(data);
    // An existing set is kept, so the build may be repeated; after a failure, a second call
    // carries on with the sectors that still lack one.
    if (sector->meshSet != nullptr) {
        return sector;
    }
    const RzBspWorld *world = build->world;
    // Without a triangle array the stored count is ignored and an empty set is built.
    const RzInt32 triangles = sector->triangles != nullptr ? sector->triangleCount : 0;
    sector->meshSet = RzMeshSetFromTriangles(sector->triangles, triangles, &world->materials, sector->materialBase,
                                             sector->vertexCount, (world->flags & RZ_GEOMETRY_TRISTRIP) != 0);
    // Stops the walk at the first failure; sets built for earlier sectors stay where they are.
    if (sector->meshSet == nullptr) {
        build->ok = false;
        return nullptr;
    }
    return sector;
}

RzBspWorld *RzBspWorldBuildSectorMeshes(RzBspWorld *world) {
    MeshBuild build = {world, true};
    RzBspWorldEachSector(world, BuildSectorMesh, &build);
    return build.ok ? world : nullptr;
}

// ---------------------------------------------------------------------------
// Creation and destruction

RzBspWorld *RzBspWorldSetSectorRenderer(RzBspWorld *world, RzBspSectorRenderFunc callback) {
    // Null brings back the default, so the field does not become null through this call.
    world->renderSector = callback != nullptr ? callback : RzBspSectorRenderDefault;
    return world;
}

RzBspSectorRenderFunc RzBspWorldSectorRenderer(const RzBspWorld *world) { return world->renderSector; }

// Makes the world and its single sector as two allocations, which is why RzBspWorldNew does not
// set the single-block flag and RzBspTreeDelete can free the sector on its own. Failure at any
// step undoes the steps before it and returns null.
RzBspWorld *RzBspWorldNew(const RzBoundBox *box) {
    RzBspWorld *world =
        static_cast<RzBspWorld *>(RzMalloc(static_cast<std::size_t>(worldRegistry.currentSize), kWorldHint));
    if (world == nullptr) {
        return RzErrorNull<RzBspWorld>(RZ_ERR_NO_MEMORY);
    }
    // The whole registry size is cleared, so the plug-in areas are zero when their constructors
    // run.
    std::memset(world, 0, static_cast<std::size_t>(worldRegistry.currentSize));
    RzExtensionRegistry *sectorRegistry = RzBspSectorRegistry();
    RzBspSector *sector =
        static_cast<RzBspSector *>(RzMalloc(static_cast<std::size_t>(sectorRegistry->currentSize), kWorldHint));
    if (sector == nullptr) {
        RzEngineFree(world);
        return RzErrorNull<RzBspWorld>(RZ_ERR_NO_MEMORY);
    }
    std::memset(sector, 0, static_cast<std::size_t>(sectorRegistry->currentSize));
    sector->nodeKind = RZ_BSP_NODE_SECTOR;
    RzListInit(&sector->atomicLinks);
    RzListInit(&sector->lightLinks);
    // With no split nodes the one sector covers the whole world, so both of its boxes start as the
    // world's box.
    sector->regionBox = *box;
    sector->geometryBox = *box;

    RzObjectHeaderInit(&world->header, RZ_OBJECT_WORLD);
    RzMaterialArrayInit(&world->materials);
    world->flags = 0;
    world->sectorOrder = RZ_SECTOR_ORDER_BACK_TO_FRONT;
    world->root = RzBspSectorNode(sector);
    world->texCoordSetCount = 0;
    world->origin = RzV3d{0.0f, 0.0f, 0.0f};
    world->box = *box;
    world->clumpCount = 0;
    RzListInit(&world->clumps);
    world->clumpCursor = &world->clumps;
    RzListInit(&world->localLights);
    RzListInit(&world->globalLights);
    world->renderSector = RzBspSectorRenderDefault;
    world->sectorPipeline = nullptr;

    // A world that cannot be recorded is still a world; it is only not found
    // from its sectors.
    RzBspWorldRecord(world, static_cast<RzUInt32>(worldRegistry.currentSize));
    // The tree is already in place and the world already in the list, so a plug-in constructor can
    // go from the sector to its world. Neither object has been constructed if this fails, so their
    // memory is simply freed.
    if (RzExtensionRegistryConstruct(&worldRegistry, world) == nullptr) {
        RzBspWorldForget(world);
        RzEngineFree(sector);
        RzEngineFree(world);
        return nullptr;
    }
    // The world's plug-in data exists by now and has to be destructed before the memory goes.
    if (RzExtensionRegistryConstruct(sectorRegistry, sector) == nullptr) {
        RzExtensionRegistryDestruct(&worldRegistry, world);
        RzBspWorldForget(world);
        RzEngineFree(sector);
        RzEngineFree(world);
        return nullptr;
    }
    // From here on both objects are fully constructed, so a failure can go through the ordinary
    // delete. The new sector has no triangles and receives an empty set.
    if (RzBspWorldBuildSectorMeshes(world) == nullptr) {
        RzBspWorldDelete(world);
        return nullptr;
    }
    return world;
}

RzBool RzBspWorldDelete(RzBspWorld *world) {
    if (world == nullptr) {
        return RZ_TRUE;
    }
    // Forgotten first, so sector destructors that ask for the owning world get null instead of a
    // world half torn down.
    RzBspWorldForget(world);
    if (world->root != nullptr) {
        RzBspWorldFreeSectorMeshes(world);
    }
    RzMaterialArrayFree(&world->materials);
    // The flag decides who owns the node memory. Freeing nodes one by one in a single-block world
    // would pass addresses from inside the block to the allocator.
    if (world->header.privateFlags & RZ_WORLD_PRIVATE_SINGLE_BLOCK) {
        RzBspTreeReleaseInBlock(world->root);
    } else {
        RzBspTreeDelete(world->root);
    }
    // Cleared before the world's plug-in destructors run, so that they find no tree instead of
    // freed nodes.
    world->root = nullptr;
    RzExtensionRegistryDestruct(&worldRegistry, world);
    // For a single-block world this also frees the sectors, split nodes and arrays, so it has to
    // come after the tree release.
    RzEngineFree(world);
    return RZ_TRUE;
}
