// Render states through the current engine's device block (see barendst.h).
#include "barendst.h"

#include "badevice.h"

// Passes render states to the device block's set and get entries, answering 0 when the engine or
// the entry is missing; the integer forms go through the pointer forms.
RzBool RzRenderStateSet(RzRenderStateId id, void *value) {
    if (RzEngineInstance == nullptr || RzEngineInstance->device.setRenderState == nullptr) {
        return 0;
    }
    return RzEngineInstance->device.setRenderState(id, value) ? 1 : 0;
}

RzBool RzRenderStateSetInt(RzRenderStateId id, RzInt32 value) {
    return RzRenderStateSet(id, reinterpret_cast<void *>(static_cast<std::intptr_t>(value)));
}

RzBool RzRenderStateGet(RzRenderStateId id, void *out) {
    if (out == nullptr || RzEngineInstance == nullptr || RzEngineInstance->device.getRenderState == nullptr) {
        return 0;
    }
    return RzEngineInstance->device.getRenderState(id, out) ? 1 : 0;
}

// Not for RZ_RS_TEXTURE_RASTER, whose pointer can be wider than this integer. A 0 may be a real
// value or a failure; RzRenderStateGet tells them apart.
RzInt32 RzRenderStateGetInt(RzRenderStateId id) {
    RzInt32 value = 0;
    return RzRenderStateGet(id, &value) ? value : 0;
}
