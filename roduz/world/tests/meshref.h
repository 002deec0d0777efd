// Reference mesh sets for the builders' tests, worked out the slow, plain
// way from the result the builders are meant to give (meshref.cpp), so that
// a fault in the engine's builders shows as a difference.
#ifndef MESHREF_H
#define MESHREF_H

#include <vector>

#include "bamesh.h"

namespace meshref {

// One mesh: its material and its indices.
struct Mesh {
    RzSurfaceMaterial *material;
    std::vector<RzUInt16> indices;
};

// The meshes of RzMeshSetBuildList (triangle lists).
std::vector<Mesh> ReferenceList(const RzMeshBuilder *builder);
// The meshes of RzMeshStripperDefault (one stitched tri-strip per run of a
// material).
std::vector<Mesh> ReferenceStrips(const RzMeshBuilder *builder);
// The order in which RzMeshListSpread leaves the triangles of one list.
std::vector<RzUInt16> ReferenceListSpread(const std::vector<RzUInt16> &indices);

}  // namespace meshref

#endif
