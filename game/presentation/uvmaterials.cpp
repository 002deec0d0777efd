/*
 * Keeps one shared list of materials whose effect is a UV transform, so that they can be found by
 * texture name and given a new matrix. Collect functions walk a world, clump or atomic down to its
 * materials and add those that qualify; the release functions walk the same way, remove them and
 * announce each by game event. Whoever collects a model should release it while its materials
 * still exist, since the list is searched through their pointers.
 */
#include "uvmaterials.h"

#include <cctype>

#include "baclump.h"
#include "bageomet.h"
#include "bamateri.h"
#include "batextur.h"
#include "baworld.h"
#include "gameevents.h"
#include "materiallink.h"
#include "rzpmatfx.h"
#include "rzpskin.h"

#include <cmath>

namespace {

std::uint32_t removeMaterialEfxId = 0;

bool IsUvTransform(const RzSurfaceMaterial *material) {
    const RzInt32 type = RzpMatFxMaterialGetEffectType(material);
    return type == RzpMatFxEffectUVTransform || type == RzpMatFxEffectDualUVTransform;
}

RzDrawableAtomic *CollectAtomicCallback(RzDrawableAtomic *atomic, void *) { return UvMaterialCollectAtomic(atomic); }
RzDrawableAtomic *ReleaseAtomicCallback(RzDrawableAtomic *atomic, void *) { return UvMaterialReleaseAtomic(atomic); }

// ForEach hands its callback a single pointer, so the name and the target list travel together.
struct FindByTexture {
    const char *name;
    MaterialRefList *target;
};

void AddIfNamed(RzSurfaceMaterial *material, void *data) {
    const FindByTexture *find = static_cast<const FindByTexture *>(data);
    if (UvMaterialMatchTexture(material, find->name)) {
        find->target->Add(material);
    }
}

} // namespace

// Built on first call, so it can be used whatever the order in which other files' statics are
// initialised.
MaterialRefList &UvMaterialList() {
    static MaterialRefList list;
    return list;
}

RzSurfaceMaterial *UvMaterialCollect(RzSurfaceMaterial *material, void *flag) {
    // The order of the tests matters: Add runs only for a textured UV-transform material, and the
    // flag is raised only if Add answers true. The flag is never lowered here, so the caller
    // zeroes it and one hit among several materials is enough.
    if (material && material->texture && IsUvTransform(material) && UvMaterialList().Add(material) && flag) {
        *static_cast<std::int32_t *>(flag) = 1;
    }
    return material;
}

RzDrawableAtomic *UvMaterialCollectAtomic(RzDrawableAtomic *atomic) {
    if (!atomic || !atomic->geometry) {
        return atomic;
    }
    std::int32_t added = 0;
    RzPolyGeometryEachMaterial(atomic->geometry, UvMaterialCollect, &added);
    // A skinned atomic changes pipeline only if this call added a material; otherwise its pipeline
    // is left alone.
    if (added && RzpSkinOfGeometry(atomic->geometry)) {
        RzpSkinAtomicSelectPipeline(atomic, 2);
    }
    return atomic;
}

RzClumpModel *UvMaterialCollectClump(RzClumpModel *clump) {
    if (clump) {
        RzClumpModelEachAtomic(clump, CollectAtomicCallback, nullptr);
    }
    return clump;
}

RzBspWorld *UvMaterialCollectWorld(RzBspWorld *world) {
    if (world) {
        RzBspWorldEachMaterial(world, UvMaterialCollect, nullptr);
    }
    return world;
}

RzSurfaceMaterial *UvMaterialRelease(RzSurfaceMaterial *material, void *) {
    // Texture is not tested, so a material that lost its texture after collection is still
    // removed. The effect type is tested, so release must come before that type is changed.
    if (material && IsUvTransform(material)) {
        UvMaterialList().Remove(material);
        if (removeMaterialEfxId == 0) {
            GameEventIdFromName(&removeMaterialEfxId, "RemoveMaterialEfx");
        }
        // Sent whether or not the list held the material, and after the removal, so receivers no
        // longer find it there.
        SendGameEvent(&removeMaterialEfxId, material);
    }
    return material;
}

RzDrawableAtomic *UvMaterialReleaseAtomic(RzDrawableAtomic *atomic) {
    if (atomic && atomic->geometry) {
        RzPolyGeometryEachMaterial(atomic->geometry, UvMaterialRelease, nullptr);
    }
    return atomic;
}

RzClumpModel *UvMaterialReleaseClump(RzClumpModel *clump) {
    if (clump) {
        RzClumpModelEachAtomic(clump, ReleaseAtomicCallback, nullptr);
    }
    return clump;
}

RzBspWorld *UvMaterialReleaseWorld(RzBspWorld *world) {
    if (world) {
        RzBspWorldEachMaterial(world, UvMaterialRelease, nullptr);
    }
    return world;
}

bool UvMaterialMatchTexture(RzSurfaceMaterial *material, const char *name) {
    if (!material || !material->texture || !name) {
        return false;
    }
    const char *a = material->texture->name;
    const char *b = name;
    for (; *a && *b; ++a, ++b) {
        // The casts keep characters above 127 from reaching tolower as negative values, for which
        // its behaviour is undefined.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // The loop stops at the end of the shorter name, so the two are equal only if both ended:
    // "Water" against "water01" stops with a terminator facing '0' and gives false.
    return *a == *b;
}

// The target is not emptied first, so calls with different names accumulate in it.
void UvMaterialFindByTexture(const char *name, MaterialRefList *target) {
    FindByTexture find = {name, target};
    UvMaterialList().ForEach(AddIfNamed, &find);
}

void UvMaterialApplyTransform(RzSurfaceMaterial *material, const RzAffineMatrix *matrix) {
    // The effect setter takes a non-const matrix, hence the cast. The dual effect gets the same
    // matrix for both of its transforms, the single one null for the second; other effect types
    // are left unchanged.
    RzAffineMatrix *m = const_cast<RzAffineMatrix *>(matrix);
    const RzInt32 type = RzpMatFxMaterialGetEffectType(material);
    if (type == RzpMatFxEffectUVTransform) {
        RzpMatFxSetUVTransforms(material, m, nullptr);
    } else if (type == RzpMatFxEffectDualUVTransform) {
        RzpMatFxSetUVTransforms(material, m, m);
    }
}

void SinCos(float angle, float *sine, float *cosine) {
    // The angle is in radians. Zero of either sign gives exactly 0 and 1 without calling the maths
    // library.
    if (angle == 0.0f) {
        *sine = 0.0f;
        *cosine = 1.0f;
        return;
    }
    *sine = std::sin(angle);
    *cosine = std::cos(angle);
}
