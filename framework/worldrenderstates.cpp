/*
 * Surrounds a world's drawing with its own blend, depth, cull and fog states, and changes a
 * world's flags together with the mesh rebuild they need. Begin saves seven states into the
 * caller's array before it changes them, and End writes them back, so the array must be kept
 * untouched between the two.
 */
#include "worldrenderstates.h"

#include <cstdint>

#include "bacamera.h"
#include "barendst.h"
#include "baworld.h"
#include "plcore/baresour.h"

namespace {

// A state's place here is its index in the caller's array, for saving and restoring alike; a
// change in length must also reach both loops and the array sizes.
const RzRenderStateId kSaved[7] = {RZ_RS_SOURCE_BLEND, RZ_RS_DESTINATION_BLEND, RZ_RS_VERTEX_ALPHA, RZ_RS_DEPTH_WRITE,
                                   RZ_RS_DEPTH_TEST,   RZ_RS_CULL_MODE,         RZ_RS_FOG_ENABLE};

} // namespace

void WorldRenderStatesApply(const WorldRenderStates &block) {
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, block.sourceBlend);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, block.destinationBlend);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, block.vertexAlpha);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, block.depthWrite);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, block.depthTest);
    RzRenderStateSetInt(RZ_RS_CULL_MODE, block.cullMode);
}

void WorldRenderStatesSave(std::int32_t saved[7]) {
    for (int i = 0; i < 7; ++i) {
        saved[i] = RzRenderStateGetInt(kSaved[i]);
    }
}

bool WorldRenderStatesBegin(const WorldRenderStates &block, std::int32_t fogType, std::uint32_t fogColour,
                            float *fogDensity, RzCamera *camera, float fogDistance, std::int32_t saved[7]) {
    WorldRenderStatesSave(saved);
    WorldRenderStatesApply(block);
    // False only means no fog: the states are already saved and set, so End is still due.
    if (!WorldRenderSetFog(fogType, fogColour, fogDensity)) {
        return false;
    }
    RzCameraSetFogDistance(camera, fogDistance);
    return true;
}

bool WorldRenderSetFog(std::int32_t fogType, std::uint32_t fogColour, float *fogDensity) {
    if (fogType == RZ_FOG_NONE) {
        RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
        return false;
    }
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_TRUE);
    if (!RzRenderStateSetInt(RZ_RS_FOG_KIND, fogType)) {
        RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
        return false;
    }
    RzRenderStateSetInt(RZ_RS_FOG_COLOUR, static_cast<RzInt32>(fogColour));
    RzRenderStateSet(RZ_RS_FOG_DENSITY, fogDensity);
    return true;
}

void WorldRenderStatesEnd(const std::int32_t saved[7]) {
    for (int i = 0; i < 7; ++i) {
        RzRenderStateSetInt(kSaved[i], saved[i]);
    }
}

void WorldFlagSwitch::Attach(const RzBspWorld *world) {
    loaded = wanted = applied = world ? world->flags : 0;
}

void WorldFlagSwitch::Set(RzBspWorld *world, std::uint32_t bit, bool on) {
    // With loaded and wanted at 0x5, asking for bit 0x2 does nothing, while switching 0x4 off
    // makes wanted 0x1.
    if (loaded & bit) {
        wanted = on ? (wanted | bit) : (wanted & ~bit);
        Apply(world);
    }
}

void WorldFlagSwitch::Apply(RzBspWorld *world) {
    if (!world || wanted == applied) {
        return;
    }
    // The old meshes are freed before the flags change, and the new ones are built under the new
    // flags.
    RzBspWorldFreeSectorMeshes(world);
    world->flags = wanted;
    RzBspWorldBuildSectorMeshes(world);
    RzArenaEmpty();
    applied = wanted;
}
