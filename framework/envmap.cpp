#include "envmap.h"

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "baworld.h"
#include "rzpmatfx.h"

namespace {

RzFrame *defaultFrame = nullptr;

// The frame a walk sets: a given one, or (null) the default frame, fetched
// only when a material with an environment map is met.
struct Walk {
    RzFrame *frame;
};

bool HasEnvironmentMap(const RzSurfaceMaterial *material) {
    const RzInt32 kind = RzpMatFxMaterialGetEffectType(material);
    return kind == RzpMatFxEffectEnvMap || kind == RzpMatFxEffectBumpEnvMap;
}

RzSurfaceMaterial *SetMaterial(RzSurfaceMaterial *material, void *data) {
    if (material && HasEnvironmentMap(material)) {
        Walk *walk = static_cast<Walk *>(data);
        RzpMatFxSetEnvMapFrame(material, walk->frame ? walk->frame : EnvMapDefaultFrame());
    }
    return material;  // the walk always goes on
}

RzDrawableAtomic *SetAtomic(RzDrawableAtomic *atomic, void *data) {
    RzPolyGeometry *geometry = atomic ? atomic->geometry : nullptr;
    if (geometry) {
        RzPolyGeometryEachMaterial(geometry, SetMaterial, data);
    }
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
        defaultFrame = nullptr;
    }
}

void EnvMapMaterialSetFrame(RzSurfaceMaterial *material, RzFrame *frame) {
    Walk walk = {frame};
    SetMaterial(material, &walk);
}

void EnvMapAtomicSetFrame(RzDrawableAtomic *atomic, RzFrame *frame) {
    Walk walk = {frame};
    SetAtomic(atomic, &walk);
}

void EnvMapClumpSetFrame(RzClumpModel *clump, RzFrame *frame) {
    Walk walk = {frame};
    if (clump) {
        RzClumpModelEachAtomic(clump, SetAtomic, &walk);
    }
}

void EnvMapWorldSetFrame(RzBspWorld *world, RzFrame *frame) {
    Walk walk = {frame};
    if (world) {
        RzBspWorldEachMaterial(world, SetMaterial, &walk);
    }
}

void EnvMapAtomicReset(RzDrawableAtomic *atomic) { EnvMapAtomicSetFrame(atomic, nullptr); }
void EnvMapClumpReset(RzClumpModel *clump) { EnvMapClumpSetFrame(clump, nullptr); }
void EnvMapWorldReset(RzBspWorld *world) { EnvMapWorldSetFrame(world, nullptr); }
