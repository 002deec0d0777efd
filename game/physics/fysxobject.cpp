/*
 * Gives each physics body a handle that can be checked after the body is gone, and keeps bodies in
 * intrusive lists. The constructor takes a slot and links the body; the destructor gives back
 * both. Free slots form a chain through the shared table, which grows on demand.
 */
#include "fysxobject.h"

#include <cstring>

#include "fwmath.h"
#include "fysxlist.h"

namespace {

// The handle table: one slot per live body; a slot's generation is unique
// over the whole run, so a stale handle never matches a later body. The
// table is freed when the last body goes.
struct HandleSlot {
    FysxObject *object;
    std::uint32_t generation;
    // Index of the next free slot, -1 at the end of the chain; it has meaning only while this slot
    // is free.
    std::int32_t nextFree;
};

HandleSlot *slots = nullptr;
std::int32_t slotCapacity = 0;
std::int32_t firstFree = -1;
std::int32_t liveSlots = 0;
std::uint32_t generationCounter = 0;

// Called only when the free chain is empty. A full table of 64 becomes 128, with slots 64 to 127
// chained and 64 first. Live bodies keep their indices, so handles stay valid although the table
// moves; on failure the old table is untouched.
bool GrowSlots() {
    const std::int32_t capacity = slotCapacity ? slotCapacity * 2 : 64;
    HandleSlot *grown = static_cast<HandleSlot *>(MemAlloc(sizeof(HandleSlot) * static_cast<std::size_t>(capacity)));
    if (!grown) {
        return false;
    }
    if (slotCapacity) {
        std::memcpy(grown, slots, sizeof(HandleSlot) * static_cast<std::size_t>(slotCapacity));
    }
    for (std::int32_t i = slotCapacity; i < capacity; ++i) {
        grown[i].object = nullptr;
        grown[i].generation = 0;
        grown[i].nextFree = i + 1 < capacity ? i + 1 : firstFree;
    }
    firstFree = slotCapacity;
    MemFree(slots);
    slots = grown;
    slotCapacity = capacity;
    return true;
}

FysxHandle TakeSlot(FysxObject *object) {
    if (firstFree < 0 && !GrowSlots()) {
        return FysxHandle::None();
    }
    const std::int32_t slot = firstFree;
    firstFree = slots[slot].nextFree;
    if (++generationCounter == 0) {
        ++generationCounter;  // 0 never names a live body
    }
    slots[slot].object = object;
    slots[slot].generation = generationCounter;
    ++liveSlots;
    return {slot, generationCounter};
}

void GiveSlot(FysxHandle handle) {
    if (handle.IsNone()) {
        return;
    }
    slots[handle.slot].object = nullptr;
    // Generation 0 makes outstanding handles to this slot fail in FromHandle.
    slots[handle.slot].generation = 0;
    slots[handle.slot].nextFree = firstFree;
    firstFree = handle.slot;
    // generationCounter is deliberately left running, so handles from the freed table can't match
    // slots of the next one.
    if (--liveSlots == 0) {
        MemFree(slots);
        slots = nullptr;
        slotCapacity = 0;
        firstFree = -1;
    }
}

} // namespace

// When no slot can be had, the body is still linked and works in its list, but its handle is None.
FysxObject::FysxObject(FysxList *list) : handle_(TakeSlot(this)) { LinkFront(list); }

FysxObject::~FysxObject() {
    GiveSlot(handle_);
    Unlink();
}

void FysxObject::LinkFront(FysxList *list) {
    list_ = list;
    if (!list) {
        return;
    }
    next_ = list->first_;
    if (next_) {
        next_->prevNext_ = &next_;
    }
    list->first_ = this;
    prevNext_ = &list->first_;
}

// prevNext_ holds the address of whichever pointer leads here, the list head or a neighbour's
// next_, so no search or special case for the front is needed. Repeating the call does nothing.
void FysxObject::Unlink() {
    if (prevNext_) {
        *prevNext_ = next_;
        if (next_) {
            next_->prevNext_ = prevNext_;
        }
    }
    next_ = nullptr;
    prevNext_ = nullptr;
    list_ = nullptr;
}

void FysxObject::MoveToList(FysxList *list) {
    Unlink();
    LinkFront(list);
}

FysxObject *FysxObject::FromHandle(FysxHandle handle) {
    // The range test must come first: with no table the capacity is 0, and it stops slots from
    // being read while null.
    if (handle.slot < 0 || handle.slot >= slotCapacity || handle.generation == 0 ||
        slots[handle.slot].generation != handle.generation) {
        return nullptr;
    }
    return slots[handle.slot].object;
}

RzAffineMatrix *FysxObject::GetMatrixIfAlive(FysxHandle handle) {
    FysxObject *object = FromHandle(handle);
    // A body in state 0 or with a nonzero holdCount counts as not alive here, though its handle
    // still resolves.
    if (!object || object->state == 0 || object->holdCount != 0) {
        return nullptr;
    }
    return object->GetMatrix();
}

int FysxLiveHandleCount() { return liveSlots; }
