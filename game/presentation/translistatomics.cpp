// The atomic forms of the transparency list: atomics that draw through their
// own render callback, marked in their render data while listed.
#include <cstdint>

#include "baclump.h"
#include "barendst.h"
#include "gameutilities.h"
#include "renderextensions.h"
#include "translist.h"
#include "worldrenderdevice.h"

namespace {

RzV3d *AtomicPosition(void *atomic) { return GetObjectWorldPosition(atomic); }

// The untyped pointer is the list itself, which AddClump passes as this; AddAtomic's answer is
// dropped, so one refused atomic does not stop the others from being tried.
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
    // Listed atomics are not one-shot, so the entry is met every frame; the mark decides whether
    // it draws. Clearing it afterwards matters: left set, it would draw the atomic in a later
    // frame whose sector walk never reached it.
    if (!data || !(data->flags & ATOMIC_LEFT_FOR_TRANS)) {
        return;
    }
    WorldRenderDisableTextureStages();
    atomic->render(atomic);
    data->flags &= ~ATOMIC_LEFT_FOR_TRANS;
}

void TransAtomicRenderAdditive(RzCamera *camera, void *object) {
    // Both blends are put back afterwards so that the additive pair does not leak into whatever is
    // drawn next. They are switched even when TransAtomicRender then finds the atomic unmarked.
    const RzInt32 source = RzRenderStateGetInt(RZ_RS_SOURCE_BLEND);
    const RzInt32 destination = RzRenderStateGetInt(RZ_RS_DESTINATION_BLEND);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ONE);
    TransAtomicRender(camera, object);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, source);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, destination);
}

bool TransList::AddAtomic(RzDrawableAtomic *atomic) {
    AtomicRenderData *data = GetAtomicRenderData(atomic);
    if (!atomic || !data) {
        return false;
    }
    // The blend word is read only here, so a later change to it has no effect until the atomic is
    // listed again. With no removal callback, RemoveNode would leave the atomic's bits set;
    // RemoveAtomic is the call that resets them.
    const TransNode node = {0, atomic, data->blend == 1 ? TransAtomicRenderAdditive : TransAtomicRender,
                            AtomicPosition, nullptr};
    if (!AddNode(node)) {
        return false;
    }
    // Set only after AddNode accepts: the sector walk leaves atomics of the list to its pass, so a
    // refused one carrying this bit would not be drawn at all.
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
    // One slot is enough, since AddNode refuses duplicates. The count stays: with 5 entries and
    // index 2 cleared, Sort moves the hole to index 4 and Draw then sets the count to 4.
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
