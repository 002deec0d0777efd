// The atomic forms of the transparency list: atomics that draw through their
// own render callback, marked in their render data while listed.
#include <cstdint>

#include "badevice.h"
#include "baclump.h"
#include "gameutilities.h"
#include "renderextensions.h"
#include "translist.h"
#include "worldrenderdevice.h"

namespace {

enum : RzInt32 { kStateSourceBlend = 10, kStateDestinationBlend = 11 };

void *StateValue(std::int32_t value) { return reinterpret_cast<void *>(static_cast<std::intptr_t>(value)); }

RzInt32 GetState(RzInt32 state) {
    RzInt32 value = 0;
    if (RzEngineInstance->device.getRenderState) {
        RzEngineInstance->device.getRenderState(state, &value);
    }
    return value;
}

void SetState(RzInt32 state, std::int32_t value) {
    if (RzEngineInstance->device.setRenderState) {
        RzEngineInstance->device.setRenderState(state, StateValue(value));
    }
}

RzV3d *AtomicPosition(void *atomic) { return GetObjectWorldPosition(atomic); }

RzDrawableAtomic *AddEach(RzDrawableAtomic *atomic, void *list) {
    static_cast<TransList *>(list)->AddAtomic(atomic);
    return atomic;
}

RzDrawableAtomic *RemoveEach(RzDrawableAtomic *atomic, void *list) {
    static_cast<TransList *>(list)->RemoveAtomic(atomic);
    return atomic;
}

} // namespace

void TransAtomicRender(RzCamera *, void *object) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    AtomicRenderData *data = GetAtomicRenderData(atomic);
    if (!data || !(data->flags & ATOMIC_LEFT_FOR_TRANS)) {
        return;
    }
    WorldRenderDisableTextureStages();
    atomic->render(atomic);
    data->flags &= ~ATOMIC_LEFT_FOR_TRANS;
}

void TransAtomicRenderAdditive(RzCamera *camera, void *object) {
    const RzInt32 source = GetState(kStateSourceBlend);
    const RzInt32 destination = GetState(kStateDestinationBlend);
    SetState(kStateSourceBlend, 5);       // source alpha
    SetState(kStateDestinationBlend, 2);  // one
    TransAtomicRender(camera, object);
    SetState(kStateSourceBlend, source);
    SetState(kStateDestinationBlend, destination);
}

bool TransList::AddAtomic(RzDrawableAtomic *atomic) {
    AtomicRenderData *data = GetAtomicRenderData(atomic);
    if (!atomic || !data) {
        return false;
    }
    const TransNode node = {0, atomic, data->blend == 1 ? TransAtomicRenderAdditive : TransAtomicRender,
                            AtomicPosition, nullptr};
    if (!AddNode(node)) {
        return false;
    }
    data->flags = (data->flags | ATOMIC_IN_TRANS_LIST) & ~ATOMIC_LEFT_FOR_TRANS;
    return true;
}

void TransList::RemoveAtomic(RzDrawableAtomic *atomic) {
    if (!atomic) {
        return;
    }
    const int index = FindObject(atomic);
    if (index < 0) {
        return;
    }
    nodes_[index] = TransNode{};
    if (AtomicRenderData *data = GetAtomicRenderData(atomic)) {
        data->flags &= ~(ATOMIC_IN_TRANS_LIST | ATOMIC_LEFT_FOR_TRANS);
    }
}

void TransList::AddClump(RzClumpModel *clump) {
    if (clump) {
        RzClumpModelEachAtomic(clump, AddEach, this);
    }
}

void TransList::RemoveClump(RzClumpModel *clump) {
    if (clump) {
        RzClumpModelEachAtomic(clump, RemoveEach, this);
    }
}
