// CPU skinning of patch control points.
#include "patchskin.h"

#include <cstring>

#include "baclump.h"
#include "bageomet.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "rzpskin.h"
#include "skinmatbl.h"
#include "patchpriv.h"

// Swaps the arrays of a skinned geometry's morph target 0 for blended copies and later puts the
// originals back. RzpPatchSkinBegin makes the copies in one block, blends over them and redirects
// the shape last; RzpPatchSkinEnd undoes this from the same scratch record. The two calls must be
// paired on the same geometry, and array pointers set in between are overwritten by the restore.
RzBool RzpPatchSkinApplies(const RzDrawableAtomic *atomic, const RzPolyGeometry *geometry) {
    return geometry && RzpSkinOfGeometry(geometry) && RzpSkinAtomicGetSkeleton(atomic) ? RZ_TRUE : RZ_FALSE;
}

RzBool RzpPatchSkinBegin(RzpPatchSkinScratch *scratch, RzDrawableAtomic *atomic, RzPolyGeometry *geometry,
                         RzBool sse) {
    // Clearing first keeps block null on every failing path, so RzpPatchSkinEnd then does nothing.
    std::memset(scratch, 0, sizeof *scratch);
    if (!RzpPatchSkinApplies(atomic, geometry) || geometry->vertexCount <= 0 || geometry->morphTargetCount < 1 ||
        !geometry->morphTargets[0].positions)
        return RZ_FALSE;
    const RzpSkinData *skin = RzpSkinOfGeometry(geometry);
    if (!skin->vertexWeights || !skin->vertexBoneIndices) return RZ_FALSE;
    RzMorphShape &shape = geometry->morphTargets[0];
    const std::size_t n = static_cast<std::size_t>(geometry->vertexCount);
    // The normals' half is reserved even when the shape has none: 16 points take 384 bytes, with
    // normals from byte 192.
    RzV3d *block = static_cast<RzV3d *>(RzMalloc(24 * n, RZP_PATCH_SCRATCH_HINT));
    if (!block) return RzErrorFalse(RZ_ERR_NO_MEMORY);
    RzV3d *positions = block;
    RzV3d *normals = block + n;
    // Points no bone moves stay where they are.
    std::memcpy(positions, shape.positions, sizeof(RzV3d) * n);
    if (shape.normals) std::memcpy(normals, shape.normals, sizeof(RzV3d) * n);
    const void *palette = RzpSkinSSEPalette(atomic, skin, RzpSkinAtomicGetSkeleton(atomic));
    if (!palette) {
        // The shape has not been redirected yet, so freeing the block is all the undoing needed.
        RzEngineFree(block);
        return RZ_FALSE;
    }
    // The smaller count bounds the blend: with 12 skinned vertices and 16 points, the last 4 keep
    // their copied values.
    const RzInt32 count = skin->vertexCount < geometry->vertexCount ? skin->vertexCount : geometry->vertexCount;
    RzV3d *outNormals = shape.normals ? normals : nullptr;
    if (sse)
        RzpSkinSSEBlend4(count, skin->vertexWeights, skin->vertexBoneIndices, palette, positions, shape.positions,
                         outNormals, shape.normals, static_cast<RzInt32>(sizeof(RzV3d)));
    else
        RzpSkinX86BlendReverse4(count, skin->vertexWeights, skin->vertexBoneIndices, palette, positions,
                                shape.positions, outNormals, shape.normals, static_cast<RzInt32>(sizeof(RzV3d)));
    scratch->block = block;
    scratch->savedPositions = shape.positions;
    scratch->savedNormals = shape.normals;
    shape.positions = positions;
    if (shape.normals) shape.normals = normals;
    return RZ_TRUE;
}

void RzpPatchSkinEnd(RzpPatchSkinScratch *scratch, RzPolyGeometry *geometry) {
    if (!scratch->block) return;
    geometry->morphTargets[0].positions = scratch->savedPositions;
    geometry->morphTargets[0].normals = scratch->savedNormals;
    RzEngineFree(scratch->block);
    scratch->block = nullptr;
}
