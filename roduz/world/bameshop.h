// The two mesh-set builders: per-material triangle lists and per-material
// stitched tri-strips, and the triangle order both sort by.
#ifndef BAMESHOP_H
#define BAMESHOP_H

#include "rztypes.h"

struct RzMeshBuilder;
struct RzMeshSet;

// Triangle lists: one mesh per material, triangles reordered so that
// consecutive triangles share no vertex where possible. The set or null
// (0x80000013). The builder stays the caller's.
RzMeshSet *RzMeshSetBuildList(RzMeshBuilder *builder);

// The default strip builder: one stitched tri-strip per material, degenerate
// triangles dropped. The set or null (0x80000013). The builder stays the caller's.
RzMeshSet *RzMeshStripperDefault(RzMeshBuilder *builder, void *data);

// Reorders a list of n triangles (3n indices) in passes: each pass takes, in
// order, every triangle not yet placed that shares no vertex with those taken
// in the same pass. 1, or 0 with 0x80000013.
RzBool RzMeshListSpread(RzUInt16 *indices, RzUInt32 triangleCount);

#endif
