// What only the world module's own files share: the per-engine data of its
// modules and the readers that take a bounded container.
#ifndef BAWLDPRIV_H
#define BAWLDPRIV_H

#include "rztypes.h"
#include "bachkbnd.h"
#include "barights.h"
#include "plcore/bamemory.h"

struct RzBspWorld;
struct RzSurfaceMaterial;
struct RzMaterialArray;
struct RzMeshSet;
struct RzPolyTriangle;

// Engine data of the material module (0x501).
struct RzMaterialModuleData {
    RzEntryPool *materialPool;
};
RzMaterialModuleData *RzMaterialModuleGetData(void);

// Engine data of the mesh module (0x502).
#define RZ_MESH_FLAG_MAP_SIZE 0x11
#define RZ_PRIMITIVE_MAP_SIZE 7
struct RzMeshModuleData {
    RzUInt16 serial;                // next mesh-set serial number
    RzEntryPool *builderPool;       // mesh builders
    RzUInt8 flagsToPrimitive[RZ_MESH_FLAG_MAP_SIZE];
    RzUInt8 primitiveToFlags[RZ_PRIMITIVE_MAP_SIZE];
};
RzMeshModuleData *RzMeshModuleGetData(void);
// The next serial number (the counter is then incremented).
RzUInt16 RzMeshModuleNextSerial(void);

// A world and the size of the memory it was allocated in (a read world is one
// block holding its sectors, split nodes and arrays).
struct RzBspWorldBlockRecord {
    RzBspWorld *world;
    RzUInt32 size;
    RzListNode link;
};

// Engine data of the world module (0x507).
struct RzBspWorldModuleData {
    RzEntryPool *recordPool;
    RzListNode worlds;
    RzPipelineRightsSlot rights[RZ_RIGHTS_CLASS_COUNT];
};
RzBspWorldModuleData *RzBspWorldModuleGetData(void);
// Records a world in the module list: 1, or 0 when no record could be had.
RzBool RzBspWorldRecord(RzBspWorld *world, RzUInt32 size);
// Forgets a world (nothing when it was not recorded).
void RzBspWorldForget(RzBspWorld *world);

// Readers of a chunk's body inside a bounded container; the whole body is
// consumed (a body longer than what is read is skipped).
RzSurfaceMaterial *RzSurfaceMaterialReadBody(RzChunkBound *body);
RzMaterialArray *RzMaterialArrayReadBody(RzMaterialArray *array, RzChunkBound *body);

// Builds the mesh set of triangles whose material index is relative to a
// base in the owner's material array: each triangle is keyed by its
// material's position in tables of distinct textures, rasters and pipelines.
// Without materials the set is empty; triangles without a material (0xFFFF),
// with a material outside the array or a vertex not below vertexCount are
// left out. The set or null (0x80000013).
RzMeshSet *RzMeshSetFromTriangles(const RzPolyTriangle *triangles, RzInt32 count, const RzMaterialArray *materials,
                                  RzInt32 materialBase, RzInt32 vertexCount, RzBool triStrip);

#endif
