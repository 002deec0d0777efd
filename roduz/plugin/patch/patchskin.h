// Skinned patches: the control points of a skinned patch geometry are
// blended on the processor into scratch arrays, and morph target 0 points at
// them while the tessellation runs.
#ifndef PATCHSKIN_H
#define PATCHSKIN_H

#include "rzppatch.h"

struct RzpPatchSkinScratch {
    void *block;           // 24 bytes per control point: positions, then normals
    RzV3d *savedPositions;
    RzV3d *savedNormals;
};

// 1 when the geometry has skin data and the atomic a skeleton.
RzBool RzpPatchSkinApplies(const RzDrawableAtomic *atomic, const RzPolyGeometry *geometry);
// Blends the control points (SSE palette; RzpSkinSSEBlend4 when `sse`, else
// RzpSkinX86BlendReverse4) into scratch and points morph target 0's
// positions and normals at it. 1, or 0 (nothing changed; 0x80000013 when
// memory ran out) when the geometry cannot be skinned.
RzBool RzpPatchSkinBegin(RzpPatchSkinScratch *scratch, RzDrawableAtomic *atomic, RzPolyGeometry *geometry,
                         RzBool sse);
// Restores morph target 0 and frees the scratch.
void RzpPatchSkinEnd(RzpPatchSkinScratch *scratch, RzPolyGeometry *geometry);

#endif
