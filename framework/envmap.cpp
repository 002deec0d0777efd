/*
 * Points environment-mapped materials at a frame and records which owner drives them. The setting
 * functions differ only in how they reach the materials: directly, through an atomic's geometry,
 * through the atomics of a clump or through a world's material list. They pack frame and owner
 * into a Walk on the stack and end in SetMaterial, where the material's link and the owners' lists
 * are changed together.
 */
#include "envmap.h"

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "baworld.h"
#include "materiallink.h"
#include "rzpmatfx.h"

namespace {

RzFrame *defaultFrame = nullptr;

// The frame a walk sets: a given one, or (null) the default frame, fetched
// only when a material with an environment map is met.
struct Walk {
    RzFrame *frame;
    MaterialLinkOwner *owner;
};

bool HasEnvironmentMap(const RzSurfaceMaterial *material) {
    const RzInt32 kind = RzpMatFxMaterialGetEffectType(material);
    return kind == RzpMatFxEffectEnvMap || kind == RzpMatFxEffectBumpEnvMap;
}

RzSurfaceMaterial *SetMaterial(RzSurfaceMaterial *material, void *data) {
    if (material && HasEnvironmentMap(material)) {
        Walk *walk = static_cast<Walk *>(data);
        RzpMatFxSetEnvMapFrame(material, walk->frame ? walk->frame : EnvMapDefaultFrame());
        // The old owner is read from the slot before MaterialLinkSet overwrites it; afterwards its
        // list could no longer be found from the material.
        MaterialLinkOwner **slot = MaterialLinkSlot(material);
        if (slot && *slot && *slot != walk->owner) {
            (*slot)->Materials().Erase(material);
        }
        MaterialLinkSet(material, walk->owner);
        if (walk->owner) {
            walk->owner->Materials().Add(material);
        }
    }
    return material;  // the walk always goes on
}

RzDrawableAtomic *SetAtomic(RzDrawableAtomic *atomic, void *data) {
    RzPolyGeometry *geometry = atomic ? atomic->geometry : nullptr;
    if (geometry) {
        RzPolyGeometryEachMaterial(geometry, SetMaterial, data);
    }
    // Returned even without a geometry, so one empty atomic does not end the walk over its clump.
    return atomic;
}

} // namespace

RzFrame *EnvMapDefaultFrame() {
    if (!defaultFrame) {
        defaultFrame = RzFrameNew();
    }
    return defaultFrame;
}

void EnvMapReleaseDefaultFrame() {
    if (defaultFrame) {
        RzFrameDelete(defaultFrame);
        // Cleared so that the next EnvMapDefaultFrame makes a new frame instead of handing out the
        // deleted one.
        defaultFrame = nullptr;
    }
}

void EnvMapMaterialSetFrame(RzSurfaceMaterial *material, RzFrame *frame, MaterialLinkOwner *owner) {
    Walk walk = {frame, owner};
    SetMaterial(material, &walk);
}

void EnvMapAtomicSetFrame(MaterialLinkOwner *owner, RzDrawableAtomic *atomic, RzFrame *frame) {
    Walk walk = {frame, owner};
    SetAtomic(atomic, &walk);
}

void EnvMapClumpSetFrame(MaterialLinkOwner *owner, RzClumpModel *clump, RzFrame *frame) {
    Walk walk = {frame, owner};
    if (clump) {
        RzClumpModelEachAtomic(clump, SetAtomic, &walk);
    }
}

void EnvMapWorldSetFrame(MaterialLinkOwner *owner, RzBspWorld *world, RzFrame *frame) {
    Walk walk = {frame, owner};
    if (world) {
        RzBspWorldEachMaterial(world, SetMaterial, &walk);
    }
}

// In these three, the null frame selects the default frame and the null owner takes the materials
// off their former owner's list.
void EnvMapAtomicReset(RzDrawableAtomic *atomic) { EnvMapAtomicSetFrame(nullptr, atomic, nullptr); }
void EnvMapClumpReset(RzClumpModel *clump) { EnvMapClumpSetFrame(nullptr, clump, nullptr); }
void EnvMapWorldReset(RzBspWorld *world) { EnvMapWorldSetFrame(nullptr, world, nullptr); }
