// The two mesh-set builders: per-material triangle lists and per-material
// stitched tri-strips, and the triangle order both sort by.
#ifndef BAMESHOP_H
#define BAMESHOP_H

#include "rztypes.h"

struct RzMaterialArray;
struct RzMeshBuilder;
struct RzMeshSet;
struct RzPolyTriangle;

// Triangle lists: one mesh per material, triangles reordered so that
// consecutive triangles share no vertex where possible. The set or null
// (0x80000013). The builder stays the caller's.
RzMeshSet *RzMeshSetBuildList(RzMeshBuilder *builder);

// The default strip builder: one stitched tri-strip per material, degenerate
// triangles dropped. The set or null (0x80000013). The builder stays the caller's.
RzMeshSet *RzMeshStripperDefault(RzMeshBuilder *builder, void *data);

// The set (lists, or with triStrip strips) of an owner's triangles whose
// material is at base + their material index in the owner's array: the set
// a builder holding them with their materials' ranks would give (see
// RzMeshSetFromTriangles), made without one. The set, the shared empty set
// when no triangle goes in, or null (0x80000013; 0x80000001 when the mesh
// module is closed).
RzMeshSet *RzMeshSetFromOwnerTriangles(const RzPolyTriangle *triangles, RzInt32 count,
                                       const RzMaterialArray *materials, RzInt32 materialBase, RzInt32 vertexCount,
                                       RzBool triStrip);

// Reorders a list of n triangles (3n indices) in passes: each pass takes, in
// order, every triangle not yet placed that shares no vertex with those taken
// in the same pass. 1, or 0 with 0x80000013.
RzBool RzMeshListSpread(RzUInt16 *indices, RzUInt32 triangleCount);

#endif
