// The materials of a patch mesh and the question whether any of them has a
// material effect.
#include "patchpriv.h"

RzInt32 RzpPatchMeshMaterialCount(const RzpPatchMesh *mesh) { return mesh ? mesh->materials.count : 0; }

RzSurfaceMaterial *RzpPatchMeshMaterial(const RzpPatchMesh *mesh, RzInt32 i) {
    return mesh ? RzMaterialArrayGet(&mesh->materials, i) : nullptr;
}

RzSurfaceMaterial *RzpPatchMeshHasEffects(const RzpPatchMesh *mesh) {
    if (!mesh || !RzpPatchState.effectQuery) return nullptr;
    for (RzInt32 i = 0; i < mesh->materials.count; ++i) {
        RzSurfaceMaterial *material = mesh->materials.materials[i];
        if (material && RzpPatchState.effectQuery(material) != 0) return material;
    }
    return nullptr;
}
