/*
 * Gives each body a place in a list and a handle that can be checked after the body has gone.
 * Construction takes a table slot and links the body at the front of its list; destruction gives
 * back both. Holders of a handle resolve it through FromHandle, which compares generations, so a
 * reused slot does not answer for its former body.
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
    // Index of the next free slot, or -1 at the end of the chain; it has meaning only while the
    // slot is free.
    std::int32_t nextFree;
};

struct HandleTable {
    HandleSlot *slots = nullptr;
    std::int32_t slotCapacity = 0;
    std::int32_t firstFree = -1;
    std::int32_t liveSlots = 0;
    std::uint32_t generationCounter = 0;
} table;

// Doubles the table, starting at 64, and leaves the old one untouched if allocation fails. Growing
// from 64 to 128 chains slots 64 to 127 and makes 64 the first free.
bool GrowSlots() {
    const std::int32_t capacity = table.slotCapacity ? table.slotCapacity * 2 : 64;
    HandleSlot *grown = static_cast<HandleSlot *>(MemAlloc(sizeof(HandleSlot) * static_cast<std::size_t>(capacity)));
    if (!grown) {
        return false;
    }
    if (table.slotCapacity) {
        std::memcpy(grown, table.slots, sizeof(HandleSlot) * static_cast<std::size_t>(table.slotCapacity));
    }
    for (std::int32_t i = table.slotCapacity; i < capacity; ++i) {
        grown[i].object = nullptr;
        grown[i].generation = 0;
        grown[i].nextFree = i + 1 < capacity ? i + 1 : table.firstFree;
    }
    table.firstFree = table.slotCapacity;
    MemFree(table.slots);
    table.slots = grown;
    table.slotCapacity = capacity;
    return true;
}

FysxHandle TakeSlot(FysxObject *object) {
    // When the table cannot grow, the body still exists but has no handle to be found by.
    if (table.firstFree < 0 && !GrowSlots()) {
        return FysxHandle::None();
    }
    const std::int32_t slot = table.firstFree;
    table.firstFree = table.slots[slot].nextFree;
    if (++table.generationCounter == 0) {
        ++table.generationCounter;  // 0 never names a live body
    }
    table.slots[slot].object = object;
    table.slots[slot].generation = table.generationCounter;
    ++table.liveSlots;
    return {slot, table.generationCounter};
}

void GiveSlot(FysxHandle handle) {
    if (handle.IsNone()) {
        return;
    }
    table.slots[handle.slot].object = nullptr;
    table.slots[handle.slot].generation = 0;
    table.slots[handle.slot].nextFree = table.firstFree;
    table.firstFree = handle.slot;
    // The generation counter survives the freeing of the table, so handles from before do not
    // match bodies in a new one.
    if (--table.liveSlots == 0) {
        MemFree(table.slots);
        table.slots = nullptr;
        table.slotCapacity = 0;
        table.firstFree = -1;
    }
}

} // namespace

FysxObject::FysxObject(FysxList *list) : handle_(TakeSlot(this)) { LinkFront(list); }

FysxObject::~FysxObject() {
    GiveSlot(handle_);
    Unlink();
}

// The body must not be in a list already. prevNext_ holds the address of the pointer that leads to
// this body, either the list's head or the previous body's next_, so Unlink needs no walk and no
// special case for the head.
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
    // With the table freed the capacity is 0, so the range check fails before the slots are read.
    if (handle.slot < 0 || handle.slot >= table.slotCapacity || handle.generation == 0 ||
        table.slots[handle.slot].generation != handle.generation) {
        return nullptr;
    }
    return table.slots[handle.slot].object;
}

RzAffineMatrix *FysxObject::GetMatrixIfAlive(FysxHandle handle) {
    FysxObject *object = FromHandle(handle);
    if (!object || object->state == 0 || object->holdCount != 0) {
        return nullptr;
    }
    return object->GetMatrix();
}

int FysxLiveHandleCount() { return table.liveSlots; }
