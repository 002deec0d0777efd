// World presentation's place in the program's life: the batcher, particles,
// shadows and light boxes start and stop with the game; a level's end frees
// particles and visibility boxes and its light-box exclusions and puts the
// level's clip planes, sky-dome lists, camera counters and shadow settings
// back to their start, a level's
// start sorts sectors into visibility boxes and lights into light boxes and
// builds the device data of the static objects in its world;
// every frame ends by putting back the lights the light boxes switched; the
// extensions of engine objects attach before the engine opens; materials of
// loaded models join the UV-animation list and leave it with them.
#include "baclump.h"
#include "baworld.h"
#include "bawrender.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gamesystem.h"
#include "im3d.h"
#include "lightbox.h"
#include "materiallink.h"
#include "particlesystem.h"
#include "renderextensions.h"
#include "shadowsystem.h"
#include "simplecamera.h"
#include "skydomelist.h"
#include "torvoworld.h"
#include "uvmaterials.h"
#include "visbox.h"

namespace {

bool CollectMaterials(void *data) {
    const EngineObjectEvent *event = static_cast<const EngineObjectEvent *>(data);
    if (event->kind == ENGINE_OBJECT_CLUMP) {
        UvMaterialCollectClump(static_cast<RzClumpModel *>(event->object));
    } else if (event->kind == ENGINE_OBJECT_ATOMIC) {
        UvMaterialCollectAtomic(static_cast<RzDrawableAtomic *>(event->object));
    }
    return true;
}

bool MarkBlend(void *data) {
    const EngineObjectEvent *event = static_cast<const EngineObjectEvent *>(data);
    if (event->kind == ENGINE_OBJECT_CLUMP) {
        ClumpMarkBlend(static_cast<RzClumpModel *>(event->object));
    } else if (event->kind == ENGINE_OBJECT_ATOMIC) {
        AtomicMarkBlend(static_cast<RzDrawableAtomic *>(event->object));
    }
    return true;
}

bool StripMaterialUserData(void *data) {
    const EngineObjectEvent *event = static_cast<const EngineObjectEvent *>(data);
    switch (event->kind) {
    case ENGINE_OBJECT_WORLD: WorldStripMaterialUserData(static_cast<RzBspWorld *>(event->object)); break;
    case ENGINE_OBJECT_CLUMP: ClumpStripMaterialUserData(static_cast<RzClumpModel *>(event->object)); break;
    case ENGINE_OBJECT_ATOMIC: AtomicStripMaterialUserData(static_cast<RzDrawableAtomic *>(event->object)); break;
    }
    return true;
}

bool ReleaseMaterials(void *data) {
    const EngineObjectEvent *event = static_cast<const EngineObjectEvent *>(data);
    if (event->kind == ENGINE_OBJECT_CLUMP) {
        UvMaterialReleaseClump(static_cast<RzClumpModel *>(event->object));
    } else if (event->kind == ENGINE_OBJECT_ATOMIC) {
        UvMaterialReleaseAtomic(static_cast<RzDrawableAtomic *>(event->object));
    }
    return true;
}

// The static objects placed in the level's world get their device data when
// the level starts, so that no frame of play builds the index buffers and
// vertex ranges of an object coming into view for the first time. No camera
// renders for it: a camera's render would move on the count of renders that
// the game's visibility tests compare against.
void InstanceLevelObjects() {
    if (MainWorld && !RzBspWorldInstanceClumps(MainWorld)) {
        LogPrintf(LOG_WARNING, "presentation: the level's objects could not be instanced at its start");
    }
}

bool DrawBatches(void *data) {
    const OverlayPass *pass = static_cast<const OverlayPass *>(data);
    Im3dRenderAll(pass->camera, pass->inverse, pass->matrix);
    return true;
}

const GameSystemRegistration registration(
    "presentation",
    {
        {GAME_HOOK_ATTACH, 10, "LightBoxReset", [](void *) { LightBoxReset(); return true; }},
        // A refused extension leaves its objects without that data; the game
        // still starts.
        {GAME_HOOK_ATTACH, 20, "RenderExtensionsAttach", [](void *) { RenderExtensionsAttach(); return true; }},
        {GAME_HOOK_START, 10, "Im3dStartup", [](void *) { Im3dStartup(); return true; }},
        {GAME_HOOK_START, 20, "ParticleSystemStartup", [](void *) { ParticleSystemStartup(); return true; }},
        {GAME_HOOK_START, 40, "ShadowSystemStartup", [](void *) { ShadowSystemStartup(); return true; }},
        {GAME_HOOK_STOP, 20, "ParticleSystemShutdown", [](void *) { ParticleSystemShutdown(); return true; }},
        {GAME_HOOK_STOP, 30, "ShadowSystemShutdown", [](void *) { ShadowSystemShutdown(); return true; }},
        // After the material lists closed: the module-wide UV list gives its
        // entries back while the engine that allocated them still runs.
        {GAME_HOOK_STOP, 50, "UvMaterialListClear", [](void *) { UvMaterialList().Clear(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD, 20, "ParticleGroupsFreeAll", [](void *) { ParticleGroupsFreeAll(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD, 30, "ParticleSystemLevelReset",
         [](void *) { ParticleSystemLevelReset(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD, 50, "VisBoxRegistryClear", [](void *) { VisBoxRegistryClear(); return true; }},
        // What was recorded after the last world render's reset waits for
        // the next frame; its textures belong to the level going away, so a
        // new level's first frame must not draw it.
        {GAME_HOOK_LEVEL_UNLOAD, 51, "Im3dLevelReset", [](void *) { Im3dReset(); return true; }},
        // The level's entities are gone by now: what they left in the
        // module records goes back to its start.
        {GAME_HOOK_LEVEL_UNLOAD, 52, "WorldRenderLevelReset", [](void *) { WorldRenderLevelReset(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD, 54, "SkydomeListClear", [](void *) { Skydomes().Clear(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD, 56, "CameraStateLevelReset", [](void *) { CameraStateLevelReset(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD, 58, "ShadowSettingsReset", [](void *) { ShadowSettingsReset(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD_LATE, 20, "LightBoxClearExclusions",
         [](void *) { LightBoxClearExclusions(); return true; }},
        {GAME_HOOK_LEVEL_START_EARLY, 20, "VisBoxLevelStart", [](void *) { VisBoxLevelStart(); return true; }},
        {GAME_HOOK_LEVEL_START, 20, "LightBoxLevelStart", [](void *) { LightBoxLevelStart(MainWorld); return true; }},
        {GAME_HOOK_LEVEL_START, 30, "ShadowSystemLevelStart", [](void *) { ShadowSystemLevelStart(); return true; }},
        {GAME_HOOK_LEVEL_START, 40, "InstanceLevelObjects", [](void *) { InstanceLevelObjects(); return true; }},
        {GAME_HOOK_FRAME_END, 10, "LightBoxRestoreLights", [](void *) { LightBoxRestoreLights(); return true; }},
        {GAME_HOOK_OVERLAY, 10, "Im3dRenderAll", DrawBatches},
        {GAME_HOOK_OBJECT_LOADED, 10, "UvMaterialCollect", CollectMaterials},
        {GAME_HOOK_OBJECT_LOADED, 20, "MarkBlend", MarkBlend},
        {GAME_HOOK_OBJECT_UNLOADING, 10, "StripMaterialUserData", StripMaterialUserData},
        {GAME_HOOK_OBJECT_UNLOADING, 20, "UvMaterialRelease", ReleaseMaterials},
        {GAME_HOOK_LIGHT_DESTROYED, 10, "LightBoxIncludeLight",
         [](void *data) { LightBoxIncludeLight(static_cast<RzLightSource *>(data)); return true; }},
    });

} // namespace
