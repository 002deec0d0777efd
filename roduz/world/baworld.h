// Worlds: the static level geometry, a BSP tree of world sectors and split
// nodes with the material array of its sectors, the clumps placed in it and
// two light lists; and the world module's attach.
#ifndef BAWORLD_H
#define BAWORLD_H

#include "rztypes.h"
#include "babbox.h"
#include "baobject.h"
#include "bamatlst.h"
#include "basector.h"
#include "plcore/batkreg.h"
#include "plcore/bavector.h"

struct RzRenderPipeline;
struct RzClumpModel;
struct RzLightSource;
struct RzSurfaceMaterial;

// Private flag: the world, its sectors, split nodes and arrays are one block.
#define RZ_WORLD_PRIVATE_SINGLE_BLOCK 0x01

// World format flags beyond the geometry's (bageomet.h).
#define RZ_WORLD_INSTANCING 0x2000000u
#define RZ_WORLD_SPLIT_EXTENTS 0x40000000u

enum RzSectorRenderOrder : RzInt32 {
    RZ_SECTOR_ORDER_FRONT_TO_BACK = 1,
    RZ_SECTOR_ORDER_BACK_TO_FRONT = 2,
};

typedef RzBspSector *(*RzBspSectorRenderFunc)(RzBspSector *sector);

struct RzBspWorld {
    RzObjectHeader header;  // type 7
    RzUInt32 flags;
    RzInt32 sectorOrder;    // RzSectorRenderOrder
    RzMaterialArray materials;
    RzBspNode *root;
    RzInt32 texCoordSetCount;
    RzInt32 clumpCount;
    RzListNode *clumpCursor;  // next clump of a walk; a removed clump moves it on
    RzListNode clumps;
    RzListNode localLights;   // kinds 0x80 and above
    RzListNode globalLights;  // kinds below 0x80
    RzV3d origin;
    RzBoundBox box;
    RzBspSectorRenderFunc renderSector;
    RzRenderPipeline *sectorPipeline;
};

// Registers the world's engine modules (0x501, 0x502, 0x503, 0x504, 0x505,
// 0x50A, 0x507, 0x50B in this order), the world-object module, the clump
// membership data and the world pipelines. Run after boot and before open.
// False when any registration fails.
RzBool RzBspWorldModuleAttach(void);

// A world of one empty sector filling the box. Null on failure (0x80000013;
// a failing plug-in constructor); nothing is left allocated.
RzBspWorld *RzBspWorldNew(const RzBoundBox *box);
// Destroys a world: its sectors' mesh sets, materials, tree and plug-in data. 1.
RzBool RzBspWorldDelete(RzBspWorld *world);

// The sector render callback (null restores the default). Returns the world.
RzBspWorld *RzBspWorldSetSectorRenderer(RzBspWorld *world, RzBspSectorRenderFunc callback);
RzBspSectorRenderFunc RzBspWorldSectorRenderer(const RzBspWorld *world);
// Draws a sector through its pipeline (defined with the world render).
RzBspSector *RzBspSectorRenderDefault(RzBspSector *sector);

// Frees every sector's mesh set. The world, or null for a world without root.
RzBspWorld *RzBspWorldFreeSectorMeshes(RzBspWorld *world);
// Builds the mesh set of every sector that has none (tri-strips with flag
// 0x01). The world, or null (0x80000013).
RzBspWorld *RzBspWorldBuildSectorMeshes(RzBspWorld *world);

typedef RzBspSector *(*RzBspSectorCallback)(RzBspSector *sector, void *data);
typedef RzClumpModel *(*RzClumpModelCallback)(RzClumpModel *clump, void *data);
typedef RzLightSource *(*RzLightSourceCallback)(RzLightSource *light, void *data);
typedef RzSurfaceMaterial *(*RzWorldMaterialCallback)(RzSurfaceMaterial *material, void *data);
// Visits the sectors depth first, left child first, stopping when the
// callback answers null. Returns the world.
RzBspWorld *RzBspWorldEachSector(RzBspWorld *world, RzBspSectorCallback callback, void *data);
// Every clump until null; the callback may remove the clump it is given.
RzBspWorld *RzBspWorldEachClump(RzBspWorld *world, RzClumpModelCallback callback, void *data);
// Materials in array order until null.
RzBspWorld *RzBspWorldEachMaterial(RzBspWorld *world, RzWorldMaterialCallback callback, void *data);
// Global lights, then local lights, until null.
RzBspWorld *RzBspWorldEachLight(RzBspWorld *world, RzLightSourceCallback callback, void *data);

// Gives every sector its region box: the world box cut down by the split
// nodes above it. Returns the world.
RzBspWorld *RzBspWorldSetSectorRegions(RzBspWorld *world);
// The box of the sectors' geometry boxes. Returns box.
RzBoundBox *RzBspWorldBoxFromSectors(const RzBspWorld *world, RzBoundBox *box);

// Plug-in data on worlds.
RzExtensionRegistry *RzBspWorldRegistry(void);
RzInt32 RzBspWorldAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                               RzExtensionDestructor destructor, RzExtensionCopy copy);
RzInt32 RzBspWorldAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                    RzExtensionStreamSize size);

#endif
