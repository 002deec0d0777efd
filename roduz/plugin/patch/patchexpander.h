// The patch expander: tessellation of a patch geometry into device vertices
// and triangle-strip batches. Portable: it writes into whatever memory the
// caller points it at (a locked vertex range on Direct3D 9).
//
// Vertex layout: position (3 reals), normal (3 reals; mesh flag normals),
// colour (a Direct3D colour word, bytes B, G, R, A; mesh flag prelit), then
// each texture set (2 reals).
#ifndef PATCHEXPANDER_H
#define PATCHEXPANDER_H

#include "rzppatch.h"

// One batch: a run of patches of one mesh whose strips are joined into one
// strip of at most 0xFFFF indices, relative to its first vertex.
struct RzpPatchBatch {
    RzUInt32 firstIndex;
    RzUInt32 indexCount;
    RzUInt32 firstVertex;
    RzUInt32 vertexCount;
    RzSurfaceMaterial *material;
    RzInt32 mesh;          // its mesh in the geometry's mesh set
    RzBool vertexAlpha;    // a control colour of its mesh has alpha below 255
};

// Scratch for one tessellation (one allocation: this record, the batches,
// the indices).
struct RzpPatchBatchTable {
    RzUInt8 *vertices;  // where vertices go; set by the caller before tessellating
    RzUInt32 stride;
    RzUInt32 layout;    // RZP_PATCH_MESH_NORMALS and RZP_PATCH_MESH_PRELIT as used
    RzInt32 texSets;
    RzUInt32 normalOffset;
    RzUInt32 colourOffset;
    RzUInt32 texOffset;
    RzInt32 lod;
    RzUInt32 quadPatches;
    RzUInt32 triPatches;
    RzUInt32 vertexCount;  // of the whole geometry
    RzUInt32 indexCount;   // of all batches
    RzUInt32 batchCount;
    RzpPatchBatch *batches;
    RzUInt16 *indices;
};

// Vertices of one patch and indices of its strip at a LOD.
RzUInt32 RzpPatchQuadVertexCount(RzInt32 lod);
RzUInt32 RzpPatchTriVertexCount(RzInt32 lod);
RzUInt32 RzpPatchQuadIndexCount(RzInt32 lod);
RzUInt32 RzpPatchTriIndexCount(RzInt32 lod);

// Strip of one patch: writes its indices (first vertex onward) and returns
// how many.
RzUInt32 RzpPatchQuadStripIndices(RzUInt16 *out, RzUInt32 firstVertex, RzInt32 lod);
RzUInt32 RzpPatchTriStripIndices(RzUInt16 *out, RzUInt32 firstVertex, RzInt32 lod);

// Evaluators of one patch (16 control values in row order for quads; the 10
// triangle control values for triangles) into `stride`-spaced output.
void RzpPatchEvalQuadPositions(void *out, RzInt32 stride, const RzV3d control[16], RzInt32 lod);
void RzpPatchEvalTriPositions(void *out, RzInt32 stride, const RzV3d control[10], RzInt32 lod);
void RzpPatchEvalQuadColours(void *out, RzInt32 stride, const RzRGBA control[16], RzInt32 lod);
void RzpPatchEvalTriColours(void *out, RzInt32 stride, const RzRGBA control[10], RzInt32 lod);
// Texture coordinates: control holds the corners (quad: points 0, 3, 12, 15;
// triangle: points 0, 3, 9).
void RzpPatchEvalQuadTexCoords(void *out, RzInt32 stride, const RzTexCoords corners[4], RzInt32 lod);
void RzpPatchEvalTriTexCoords(void *out, RzInt32 stride, const RzTexCoords corners[3], RzInt32 lod);

// 1 when the patch whose 16 control indices are given is a triangle patch:
// the geometry has texture coordinates and the first set's u at index
// position 5 is not 0.
RzBool RzpPatchIsTriangle(const RzPolyGeometry *geometry, const RzUInt16 *indices);

// Plans the tessellation of a geometry at a LOD (held to the LOD limits) and
// allocates its scratch (memory hint 0x10123): layout, counts, batches.
// Null when there is nothing to draw (no patch mesh, no vertices, no meshes)
// or the geometry cannot be tessellated: a patch index outside the
// vertices, control data the mesh flags call for and the geometry lacks, a
// vertex total past what a vertex range holds; 0x80000013 when memory ran out.
RzpPatchBatchTable *RzpPatchBatchTableNew(const RzPolyGeometry *geometry, RzInt32 lod);
void RzpPatchBatchTableFree(RzpPatchBatchTable *table);
// The vertices a tessellation of the geometry at the LOD writes (what
// RzpPatchBatchTableNew would plan), or 0 when it has nothing to draw.
RzUInt32 RzpPatchVertexTotal(const RzPolyGeometry *geometry, RzInt32 lod);

// Writes every vertex into table->vertices and fills the batches and their
// indices. The geometry and LOD must be those of the plan. 1 / 0.
RzBool RzpPatchD3D9Tessellate(RzpPatchBatchTable *table, const RzPolyGeometry *geometry, RzInt32 lod);
// Rewrites only the positions and normals of every vertex. 1 / 0.
RzBool RzpPatchD3D9UpdatePositions(RzpPatchBatchTable *table, const RzPolyGeometry *geometry, RzInt32 lod);

#endif
