// World sectors: their registry, the sector modules (0x503, 0x50A), tree
// release and the sectors' mesh-set chunk handlers.
#include "basector.h"

#include "badevice.h"
#include "bamesh.h"
#include "baworld.h"
#include "bawldmod.h"
#include "bawldpriv.h"
#include "rzwldids.h"
#include "plcore/baresour.h"

// Finds the world a sector belongs to, takes sector trees apart, and moves sectors' mesh sets to
// and from streams. The owner is looked up in the world module's list of recorded worlds, and the
// chunk handlers depend on that lookup because the materials and the native flag belong to the
// world. Tree release has two forms sharing SectorRelease: one for nodes inside their world's
// memory block, one for nodes allocated separately. Plug-in data is laid out through the registry
// below, so a plug-in must register before the sectors meant to hold its data are allocated.
static RzExtensionRegistry sectorRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzBspSector));

RzExtensionRegistry *RzBspSectorRegistry(void) { return &sectorRegistry; }

RzInt32 RzBspSectorAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&sectorRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzBspSectorAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                     RzExtensionStreamSize size) {
    return RzExtensionRegistrySetStreamHandlers(&sectorRegistry, pluginId, read, write, size);
}

// ---------------------------------------------------------------------------
// The sector modules keep nothing but their open counts.

static RzInt32 sectorOpenCount = 0;
static RzInt32 sector2OpenCount = 0;

static void *SectorOpen(void *object, RzInt32, RzInt32) {
    ++sectorOpenCount;
    return object;
}
static void *SectorClose(void *object, RzInt32, RzInt32) {
    --sectorOpenCount;
    return object;
}
static void *Sector2Open(void *object, RzInt32, RzInt32) {
    ++sector2OpenCount;
    return object;
}
static void *Sector2Close(void *object, RzInt32, RzInt32) {
    --sector2OpenCount;
    return object;
}

// Both modules register with size 0, because their state is the static counters above and they
// need no room in the engine object.
RzInt32 RzSectorModuleRegister(void) { return RzEngineAddExtension(0, RZ_ID_SECTOR_MODULE, SectorOpen, SectorClose); }
RzInt32 RzSectorModule2Register(void) {
    return RzEngineAddExtension(0, RZ_ID_SECTOR_MODULE_2, Sector2Open, Sector2Close);
}

// ---------------------------------------------------------------------------
// Tree release

// What every sector gives up whether or not its node is freed.
static void SectorRelease(RzBspSector *sector) {
    // The pointer is cleared after the free, so a sector released in its world's block, whose
    // memory lives on for a while, does not keep a dangling entry.
    if (sector->arenaEntry != nullptr) {
        RzArenaEntryFree(sector->arenaEntry);
        sector->arenaEntry = nullptr;
    }
    RzBspSectorFreeLinks(sector);
    // Destructors run while the sector's vertex and triangle arrays still exist; RzBspTreeDelete
    // frees those after this function has returned.
    RzExtensionRegistryDestruct(&sectorRegistry, sector);
    // On the way from RzBspWorldDelete the pointer is already null, because
    // RzBspWorldFreeSectorMeshes has run before the tree is released.
    RzMeshSetDelete(sector->meshSet);
    sector->meshSet = nullptr;
}

// Walks depth first without recursion: it goes down the left children and keeps the right ones on
// a stack until a sector, a placeholder or a missing left child ends the path. The nodes stay
// allocated because they are part of the world's block, which goes when RzBspWorldDelete frees the
// world itself.
void RzBspTreeReleaseInBlock(RzBspNode *node) {
    RzBspNode *stack[RZ_BSP_MAX_DEPTH];
    RzInt32 depth = 0;
    while (node != nullptr) {
        RzBspNode *next = nullptr;
        if (RzBspNodeIsSector(node)) {
            SectorRelease(RzBspNodeSector(node));
        } else if (RzBspNodeIsSplit(node)) {
            RzBspSplit *split = RzBspNodeSplit(node);
            // A split at the root and one at its left child leave two right children pending; the
            // deeper one is taken first.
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
}

void RzBspTreeDelete(RzBspNode *node) {
    // Children are pushed before their parent is freed; the stack holds at
    // most one pending right child per level and the node being walked.
    RzBspNode *stack[2 * RZ_BSP_MAX_DEPTH];
    RzInt32 depth = 0;
    if (node != nullptr) {
        stack[depth++] = node;
    }
    while (depth > 0) {
        node = stack[--depth];
        const RzInt32 kind = RzBspNodeKind(node);
        if (kind == RZ_BSP_NODE_SECTOR) {
            RzBspSector *sector = RzBspNodeSector(node);
            SectorRelease(sector);
            RzEngineFree(sector->positions);
            RzEngineFree(sector->normals);
            RzEngineFree(sector->prelit);
            RzEngineFree(sector->triangles);
            // All slots are visited, including those of sets the sector does not have; a sector
            // made by RzBspWorldNew starts with null in all its array pointers.
            for (RzInt32 s = 0; s < RZ_GEOMETRY_MAX_TEXCOORD_SETS; ++s) {
                RzEngineFree(sector->texCoords[s]);
            }
        } else if (kind >= 0) {
            RzBspSplit *split = RzBspNodeSplit(node);
            // The right child is pushed first so that the left one comes off first, the same
            // left-to-right order as in the other walks.
            if (split->right != nullptr && depth < 2 * RZ_BSP_MAX_DEPTH) {
                stack[depth++] = split->right;
            }
            if (split->left != nullptr && depth < 2 * RZ_BSP_MAX_DEPTH) {
                stack[depth++] = split->left;
            }
        }
        // Placeholders match neither branch above, having no children or arrays, but their node
        // memory is freed here as well.
        RzEngineFree(node);
    }
}

// ---------------------------------------------------------------------------
// Owning world

static bool TreeHolds(RzBspNode *node, const RzBspSector *sector) {
    // Compares node addresses in the same left-first walk and stops at the first match. A null
    // root gives false.
    RzBspNode *stack[RZ_BSP_MAX_DEPTH];
    RzInt32 depth = 0;
    while (node != nullptr) {
        RzBspNode *next = nullptr;
        if (RzBspNodeIsSector(node)) {
            if (RzBspNodeSector(node) == sector) {
                return true;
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
    return false;
}

// The cost depends on how the world was made: a single-block world needs one range check, any
// other world a walk of its tree. A world that was not recorded, or has been forgotten, is not
// found even if its tree holds the sector.
RzBspWorld *RzBspSectorOwningWorld(const RzBspSector *sector) {
    RzBspWorldModuleData *module = RzBspWorldModuleGetData();
    if (module == nullptr) {
        return nullptr;
    }
    const RzUIntPtr address = reinterpret_cast<RzUIntPtr>(sector);
    for (RzListNode *node = module->worlds.next; node != &module->worlds; node = node->next) {
        const RzBspWorldBlockRecord *record = RZ_CONTAINER(node, RzBspWorldBlockRecord, link);
        RzBspWorld *world = record->world;
        if (world->header.privateFlags & RZ_WORLD_PRIVATE_SINGLE_BLOCK) {
            const RzUIntPtr start = reinterpret_cast<RzUIntPtr>(world);
            // The first test keeps the unsigned subtraction from wrapping for addresses below the
            // world. With a world at 0x1000 and size 0x400, a sector at 0x1300 gives 0x300 and
            // matches, while 0x1400 gives 0x400 and does not.
            if (address >= start && address - start < record->size) {
                return world;
            }
        } else if (TreeHolds(world->root, sector)) {
            return world;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Mesh-set chunk handlers

RzByteStream *RzBspSectorMeshSetRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    RzBspSector *sector = static_cast<RzBspSector *>(object);
    RzBspWorld *world = RzBspSectorOwningWorld(sector);
    // The world must be recorded before its sectors' extension chunks are read, or this handler
    // fails with a bad-state error.
    if (world == nullptr) {
        return RzErrorNull<RzByteStream>(RZ_ERR_BAD_STATE);
    }
    RzMeshSet *set = RzMeshSetChunkRead(stream, static_cast<RzUInt32>(length), &world->materials,
                                        (world->flags & RZ_GEOMETRY_NATIVE) ? RZ_TRUE : RZ_FALSE,
                                        sector->vertexCount);
    if (set == nullptr) {
        return nullptr;
    }
    // The old set is deleted after the new one has been read, so a failed read leaves the sector
    // with the set it had.
    RzMeshSetDelete(sector->meshSet);
    sector->meshSet = set;
    return stream;
}

RzByteStream *RzBspSectorMeshSetWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32, RzInt32) {
    const RzBspSector *sector = static_cast<const RzBspSector *>(object);
    const RzBspWorld *world = RzBspSectorOwningWorld(sector);
    // A sector without a set or an owner writes nothing and still succeeds. RzBspSectorMeshSetSize
    // makes the same test and reports 0, so the two must be changed together.
    if (sector->meshSet == nullptr || world == nullptr) {
        return stream;
    }
    return RzMeshSetChunkWrite(sector->meshSet, stream, &world->materials,
                               (world->flags & RZ_GEOMETRY_NATIVE) ? RZ_TRUE : RZ_FALSE)
               ? stream
               : nullptr;
}

RzInt32 RzBspSectorMeshSetSize(const void *object, RzInt32, RzInt32) {
    const RzBspSector *sector = static_cast<const RzBspSector *>(object);
    const RzBspWorld *world = RzBspSectorOwningWorld(sector);
    if (sector->meshSet == nullptr || world == nullptr) {
        return 0;
    }
    return static_cast<RzInt32>(
        RzMeshSetChunkSize(sector->meshSet, (world->flags & RZ_GEOMETRY_NATIVE) ? RZ_TRUE : RZ_FALSE));
}
