/*
 * Applies a renderer's block of render states around its drawing: Begin saves seven states and
 * sets the new ones, and End puts the seven back. Begin's result tells whether fog is on.
 */
#include "worldrenderstates.h"

#include <cstdint>

#include "bacamera.h"
#include "badevice.h"

namespace {

// Position i here matches saved[i] in both Begin and End, so the two must use the same order.
const RzInt32 kSaved[7] = {10, 11, 12, 8, 6, 20, 14};

void *StateValue(std::int32_t value) { return reinterpret_cast<void *>(static_cast<std::intptr_t>(value)); }

bool SetState(RzInt32 state, void *value) {
    return RzEngineInstance->device.setRenderState && RzEngineInstance->device.setRenderState(state, value);
}

} // namespace

// Indices 1 to 10 become 2 to 11 and others fall back to 1: 4 gives 5, while 0 and 11 give 1.
std::int32_t BlendModeFromIndex(std::int32_t index) { return index >= 1 && index <= 10 ? index + 1 : 1; }

bool WorldRenderStatesBegin(const WorldRenderStates &block, std::int32_t fogType, std::uint32_t fogColour,
                            float *fogDensity, RzCamera *camera, float fogDistance, std::int32_t saved[7]) {
    for (int i = 0; i < 7; ++i) {
        saved[i] = 0;
        if (RzEngineInstance->device.getRenderState) {
            RzEngineInstance->device.getRenderState(kSaved[i], &saved[i]);
        }
    }
    SetState(10, StateValue(block.sourceBlend));
    SetState(11, StateValue(block.destinationBlend));
    SetState(12, StateValue(block.vertexAlpha));
    SetState(8, StateValue(block.depthWrite));
    SetState(6, StateValue(block.depthTest));
    SetState(20, StateValue(block.cullMode));
    if (fogType == 0) {
        SetState(14, StateValue(0));
        return false;
    }
    SetState(14, StateValue(1));
    // When the device refuses the fog type, fog is switched off again and the draw goes on without
    // it.
    if (!SetState(16, StateValue(fogType))) {
        SetState(14, StateValue(0));
        return false;
    }
    SetState(15, StateValue(static_cast<std::int32_t>(fogColour)));
    // This state takes the pointer itself, not a number packed into one.
    SetState(17, fogDensity);
    RzCameraSetFogDistance(camera, fogDistance);
    return true;
}

void WorldRenderStatesEnd(const std::int32_t saved[7]) {
    for (int i = 0; i < 7; ++i) {
        SetState(kSaved[i], StateValue(saved[i]));
    }
}
