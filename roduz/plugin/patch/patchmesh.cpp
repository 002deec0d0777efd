// Patch meshes: one allocation holding the record, the patch records and the
// control data; reference counted.
#include <cstring>

#include "bacamera.h"
#include "bageomet.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "rzpskin.h"
#include "patchpriv.h"

// The record's size rounded so that the arrays after it stay aligned.
static const RzUInt64 kRecordBytes = (sizeof(RzpPatchMesh) + 7u) & ~static_cast<RzUInt64>(7u);
// Largest allocation a mesh may ask for.
static const RzUInt64 kMaxMeshBytes = 0x7FFFFFFFu;

// Sizes are counted in 4-byte words and turned into bytes at the end. With positions, normals,
// prelit and one texture set a control point takes 3 + 3 + 1 + 2 = 9 words, so 16 points take 144
// words, or 576 bytes, before patch records and kRecordBytes. The sum is 64-bit so that a large
// count shows up as too big instead of wrapping.
static RzUInt64 MeshBytes(const RzpPatchMeshDefinition *d) {
    const RzUInt64 p = d->controlPoints;
    const RzUInt64 perPoint = ((d->flags & RZP_PATCH_MESH_POSITIONS) ? 3u : 0u) +
                              ((d->flags & RZP_PATCH_MESH_NORMALS) ? 3u : 0u) +
                              ((d->flags & RZP_PATCH_MESH_PRELIT) ? 1u : 0u) + 2u * d->texCoordSets;
    return (perPoint * p + RZP_PATCH_QUAD_WORDS * static_cast<RzUInt64>(d->quadPatches) +
            RZP_PATCH_TRI_WORDS * static_cast<RzUInt64>(d->triPatches)) *
               4u +
           kRecordBytes;
}

// Zero means failure and cannot be a real size, since kRecordBytes is always part of the sum.
RzUInt32 RzpPatchMeshAllocationSize(const RzpPatchMeshDefinition *definition) {
    if (!definition || definition->texCoordSets > RZP_PATCH_MAX_TEXSETS) return 0;
    const RzUInt64 bytes = MeshBytes(definition);
    return bytes > kMaxMeshBytes ? 0 : static_cast<RzUInt32>(bytes);
}

RzpPatchMesh *RzpPatchMeshNew(const RzpPatchMeshDefinition *definition) {
    if (!definition) return RzErrorNull<RzpPatchMesh>(RZ_ERR_NULL_ARGUMENT);
    if (definition->texCoordSets > RZP_PATCH_MAX_TEXSETS) return RzErrorNull<RzpPatchMesh>(RZ_ERR_BAD_ENUM);
    const RzUInt32 bytes = RzpPatchMeshAllocationSize(definition);
    // The texture set count has already passed, so zero bytes here means the mesh is over
    // kMaxMeshBytes; it is reported as out of memory, like a failed allocation.
    RzUInt8 *block = bytes ? static_cast<RzUInt8 *>(RzMalloc(bytes, RZP_PATCH_MESH_HINT)) : nullptr;
    if (!block) {
        RzErrorSet(0, RzErrorFormat(static_cast<RzInt32>(RZ_ERR_NO_MEMORY), bytes));
        return nullptr;
    }
    // Arrays whose flag is not set keep the null pointer this leaves, and geometry starts
    // unlinked.
    std::memset(block, 0, bytes);
    RzpPatchMesh *mesh = reinterpret_cast<RzpPatchMesh *>(block);
    const RzUInt32 p = definition->controlPoints;
    // Each step of the cursor must match a term in MeshBytes; an array added in only one of the
    // two places would run past the block.
    RzUInt8 *cursor = block + kRecordBytes;
    mesh->quadRecords = reinterpret_cast<RzUInt32 *>(cursor);
    cursor += 4u * RZP_PATCH_QUAD_WORDS * static_cast<std::size_t>(definition->quadPatches);
    mesh->triRecords = reinterpret_cast<RzUInt32 *>(cursor);
    cursor += 4u * RZP_PATCH_TRI_WORDS * static_cast<std::size_t>(definition->triPatches);
    if (definition->flags & RZP_PATCH_MESH_POSITIONS) {
        mesh->positions = reinterpret_cast<RzV3d *>(cursor);
        cursor += sizeof(RzV3d) * p;
    }
    if (definition->flags & RZP_PATCH_MESH_NORMALS) {
        mesh->normals = reinterpret_cast<RzV3d *>(cursor);
        cursor += sizeof(RzV3d) * p;
    }
    if (definition->flags & RZP_PATCH_MESH_PRELIT) {
        mesh->prelit = reinterpret_cast<RzRGBA *>(cursor);
        cursor += sizeof(RzRGBA) * p;
    }
    for (RzUInt32 s = 0; s < definition->texCoordSets; ++s) {
        mesh->texCoords[s] = reinterpret_cast<RzTexCoords *>(cursor);
        cursor += sizeof(RzTexCoords) * p;
    }
    mesh->definition = *definition;
    mesh->reserved = 0xFFFF;
    // This reference belongs to the caller: RzpPatchGeometrySetMesh raises the count to 2, and the
    // caller's drop brings it back to 1.
    mesh->refCount = 1;
    RzMaterialArrayInit(&mesh->materials);
    return mesh;
}

RzpPatchMesh *RzpPatchMeshHold(RzpPatchMesh *mesh) {
    if (mesh) ++mesh->refCount;
    return mesh;
}

RzBool RzpPatchMeshDrop(RzpPatchMesh *mesh) {
    if (!mesh) return RZ_TRUE;
    if (--mesh->refCount > 0) return RZ_TRUE;
    // The material array's record lies inside the block, so it is released first.
    RzMaterialArrayFree(&mesh->materials);
    RzEngineFree(mesh);
    return RZ_TRUE;
}

// A mesh set on several geometries links to the latest one, so the others must leave the link
// alone. Call this before RzpPatchMeshDrop, which may free the mesh.
void RzpPatchMeshForgetGeometry(RzpPatchMesh *mesh, const RzPolyGeometry *geometry) {
    if (mesh && mesh->geometry == geometry) mesh->geometry = nullptr;
}

// The geometry's current skin: a skin given to the geometry in code (no
// read, so no post-read) counts as well.
RzpSkinData *RzpPatchMeshSkin(const RzpPatchMesh *mesh) {
    return mesh && mesh->geometry ? RzpSkinOfGeometry(mesh->geometry) : nullptr;
}
