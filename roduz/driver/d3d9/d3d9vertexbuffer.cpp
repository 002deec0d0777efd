// Vertex buffers of the Direct3D 9 driver (see d3d9vertexbuffer.h).
#include "d3d9vertexbuffer.h"

#include "d3d9device.h"
#include "rzmodules.h"

namespace {

const RzMemoryHint kPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_D3D9_DRIVER);

// A run of unused bytes in one static buffer. Ranges of all buffers with the same stride share one
// list, so a search has to compare the buffer as well as the offset. The links go both ways so
// that merging can remove a range without walking the list.
struct FreeRange {
    RzUInt32 offset;
    RzUInt32 size;
    IDirect3DVertexBuffer9 *buffer;
    FreeRange *next;
    FreeRange *prev;
};

// Keeps a static buffer reachable for the final Release. A buffer whose bytes are all handed out
// has no free range left, so the ranges alone would lose it.
struct BufferRecord {
    IDirect3DVertexBuffer9 *buffer;
    BufferRecord *next;
};

// Static buffers are kept apart by vertex stride. Offsets in them stay multiples of the stride as
// long as callers ask for whole vertices, because each new buffer is carved from offset 0.
struct StrideList {
    RzUInt32 stride;
    FreeRange *freeRanges;
    BufferRecord *buffers;
    StrideList *next;
};

// An entry is in use with a buffer, in use without one (between the release and restore around a
// device reset), or free. A free entry may keep its buffer so that a later request of the same
// size can take it over.
struct DynamicEntry {
    RzUInt32 size;
    IDirect3DVertexBuffer9 *buffer;  // null once released
    RzUInt32 inUse;
    IDirect3DVertexBuffer9 **owner;  // null while free
    DynamicEntry *next;
};

// One buffer that is filled from the front: bytes below fill have been handed out, bytes from fill
// up to capacity are still available.
struct Slot {
    RzUInt32 fill;
    RzUInt32 capacity;
    IDirect3DVertexBuffer9 *buffer;
};

// All state of the module, zero before the first open. The pools double as the open flag: the
// allocating functions return 0 while their pool is null.
struct VertexBufferModule {
    RzEntryPool *strideListPool;
    RzEntryPool *freeRangePool;
    RzEntryPool *bufferRecordPool;
    RzEntryPool *dynamicEntryPool;
    StrideList *strideLists;
    DynamicEntry *dynamicEntries;
    Slot slots[RZ_D3D9_DYNAMIC_SLOTS];
    RzInt32 currentSlot;
};

VertexBufferModule gModule;

inline IDirect3DDevice9 *Device(void) { return RzD3D9State.device; }

inline RzUInt32 RoundUp(RzUInt32 value, RzUInt32 multiple) { return (value + multiple - 1) / multiple * multiple; }

StrideList *FindStrideList(RzUInt32 stride) {
    for (StrideList *list = gModule.strideLists; list != nullptr; list = list->next) {
        if (list->stride == stride) {
            return list;
        }
    }
    return nullptr;
}

void LinkRangeAtHead(StrideList *list, FreeRange *range) {
    range->prev = nullptr;
    range->next = list->freeRanges;
    if (list->freeRanges != nullptr) {
        list->freeRanges->prev = range;
    }
    list->freeRanges = range;
}

// A range without a predecessor is the head, so the list itself must be moved on. The range keeps
// its old links and still has to be freed or relinked by the caller.
void UnlinkRange(StrideList *list, FreeRange *range) {
    if (range->prev != nullptr) {
        range->prev->next = range->next;
    } else {
        list->freeRanges = range->next;
    }
    if (range->next != nullptr) {
        range->next->prev = range->prev;
    }
}

// A free range of the same buffer that touches [offset, offset + size).
FreeRange *FindNeighbour(StrideList *list, IDirect3DVertexBuffer9 *buffer, RzUInt32 offset, RzUInt32 size,
                         const FreeRange *skip) {
    for (FreeRange *range = list->freeRanges; range != nullptr; range = range->next) {
        if (range == skip || range->buffer != buffer) {
            continue;
        }
        // Touching means that one end equals the other's start. With offset 100 and size 50, a
        // range ending at 100 or one starting at 150 matches.
        if (range->offset + range->size == offset || offset + size == range->offset) {
            return range;
        }
    }
    return nullptr;
}

// Direct3D 9 does not allow dynamic usage in the managed pool. Default-pool buffers must be
// released before a device reset, which is why the release and restore functions below test for
// the same condition.
DWORD DynamicPool(void) { return RzD3D9HasHardwareVertexProcessing() ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM; }

HRESULT CreateDynamic(RzUInt32 size, IDirect3DVertexBuffer9 **out) {
    *out = nullptr;
    if (Device() == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    return Device()->CreateVertexBuffer(size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                        static_cast<D3DPOOL>(DynamicPool()), out, nullptr);
}

// Drops the Direct3D buffer and clears the owner's pointer, but leaves inUse and entry->owner as
// they are. The restore after a reset depends on both to know which entries to create again and
// where to store the result.
void ReleaseEntryBuffer(DynamicEntry *entry) {
    if (entry->buffer != nullptr) {
        entry->buffer->Release();
        entry->buffer = nullptr;
    }
    // Free entries have no owner to clear.
    if (entry->owner != nullptr) {
        *entry->owner = nullptr;
    }
}

void EmptySlots(void) {
    for (Slot &slot : gModule.slots) {
        if (slot.buffer != nullptr) {
            // This only marks the entry as free and does not touch the slot's pointer, so the
            // pointer is cleared separately below.
            RzD3D9DynamicBufferRelease(slot.buffer);
        }
        slot.buffer = nullptr;
        slot.fill = 0;
        slot.capacity = 0;
    }
    gModule.currentSlot = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Static ranges

RzBool RzD3D9StaticVertexRangeAlloc(RzUInt32 stride, RzUInt32 byteSize, IDirect3DVertexBuffer9 **buffer,
                                    RzUInt32 *offset) {
    if (stride == 0 || byteSize == 0 || gModule.strideListPool == nullptr || Device() == nullptr) {
        return 0;
    }
    StrideList *list = FindStrideList(stride);
    if (list == nullptr) {
        list = static_cast<StrideList *>(RzEntryPoolAlloc(gModule.strideListPool, kPoolHint));
        if (list == nullptr) {
            return 0;
        }
        list->stride = stride;
        list->freeRanges = nullptr;
        list->buffers = nullptr;
        list->next = gModule.strideLists;
        gModule.strideLists = list;
    }
    // First fit: the first range that is large enough is used, even if a later one would match
    // more closely.
    FreeRange *range = list->freeRanges;
    while (range != nullptr && range->size < byteSize) {
        range = range->next;
    }
    if (range == nullptr) {
        // 128 KiB rounded up to whole vertices, or the request when larger.
        const RzUInt32 standard = (RZ_D3D9_STATIC_BUFFER_SIZE + stride - 1) / stride * stride;
        // With a stride of 36, 131072 bytes round up to 3641 vertices, or 131076 bytes. A request
        // for 200000 bytes gets a buffer of exactly that size.
        const RzUInt32 size = byteSize > standard ? byteSize : standard;
        range = static_cast<FreeRange *>(RzEntryPoolAlloc(gModule.freeRangePool, kPoolHint));
        BufferRecord *record = static_cast<BufferRecord *>(RzEntryPoolAlloc(gModule.bufferRecordPool, kPoolHint));
        IDirect3DVertexBuffer9 *created = nullptr;
        // Both pool entries are obtained before the buffer is created, so a failure at any point
        // can be undone by returning the entries, with no buffer to release.
        if (range == nullptr || record == nullptr ||
            FAILED(Device()->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &created, nullptr)) ||
            created == nullptr) {
            if (range != nullptr) {
                RzEntryPoolFree(gModule.freeRangePool, range);
            }
            if (record != nullptr) {
                RzEntryPoolFree(gModule.bufferRecordPool, record);
            }
            return 0;
        }
        // The new buffer starts as a single free range and then goes through the same carving step
        // as a range found in the list.
        range->offset = 0;
        range->size = size;
        range->buffer = created;
        LinkRangeAtHead(list, range);
        record->buffer = created;
        record->next = list->buffers;
        list->buffers = record;
    }
    *buffer = range->buffer;
    *offset = range->offset;
    // The request is taken from the front of the range. Taking 3600 bytes from a range at offset 0
    // with 131076 bytes returns offset 0 and leaves 127476 bytes at offset 3600.
    range->offset += byteSize;
    range->size -= byteSize;
    if (range->size == 0) {
        UnlinkRange(list, range);
        RzEntryPoolFree(gModule.freeRangePool, range);
    }
    return 1;
}

void RzD3D9StaticVertexRangeFree(RzUInt32 stride, RzUInt32 byteSize, IDirect3DVertexBuffer9 *buffer,
                                 RzUInt32 offset) {
    // Stride, size, buffer and offset must be those of the allocation, since nothing records the
    // ranges handed out. An unknown stride or a size of 0 is ignored.
    StrideList *list = FindStrideList(stride);
    if (list == nullptr || byteSize == 0) {
        return;
    }
    FreeRange *grown = FindNeighbour(list, buffer, offset, byteSize, nullptr);
    if (grown == nullptr) {
        FreeRange *range = static_cast<FreeRange *>(RzEntryPoolAlloc(gModule.freeRangePool, kPoolHint));
        if (range == nullptr) {
            return;
        }
        range->offset = offset;
        range->size = byteSize;
        range->buffer = buffer;
        LinkRangeAtHead(list, range);
        return;
    }
    // Growing downwards moves the start, growing upwards changes only the size. The size increases
    // by the same amount either way.
    if (offset < grown->offset) {
        grown->offset = offset;
    }
    grown->size += byteSize;
    // The grown range may now touch the range on its other side.
    for (;;) {
        // Example: 0 to 100 and 200 to 300 are free and 100 to 200 is returned. If the upper range
        // is found first, it becomes offset 100, size 200; this search then finds the lower one
        // and the result is offset 0, size 300.
        FreeRange *other = FindNeighbour(list, buffer, grown->offset, grown->size, grown);
        if (other == nullptr) {
            break;
        }
        if (other->offset < grown->offset) {
            grown->offset = other->offset;
        }
        grown->size += other->size;
        UnlinkRange(list, other);
        RzEntryPoolFree(gModule.freeRangePool, other);
    }
}

// Returns the full number of free ranges even when it exceeds max, and writes no more than max of
// them. A caller can pass 0 for max to learn the count.
RzInt32 RzD3D9StaticFreeRanges(RzUInt32 stride, RzD3D9FreeRangeInfo *ranges, RzInt32 max) {
    StrideList *list = FindStrideList(stride);
    RzInt32 count = 0;
    for (FreeRange *range = list != nullptr ? list->freeRanges : nullptr; range != nullptr; range = range->next) {
        if (count < max) {
            ranges[count] = {range->offset, range->size, range->buffer};
        }
        count++;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Dynamic buffers

RzBool RzD3D9DynamicBufferAcquire(RzUInt32 byteSize, IDirect3DVertexBuffer9 **owner) {
    *owner = nullptr;
    if (byteSize == 0 || gModule.dynamicEntryPool == nullptr) {
        return 0;
    }
    // The search looks for a free buffer of exactly the requested size and remembers the largest
    // free entry in case there is none.
    DynamicEntry *largest = nullptr;
    for (DynamicEntry *entry = gModule.dynamicEntries; entry != nullptr; entry = entry->next) {
        if (entry->inUse) {
            continue;
        }
        if (entry->size == byteSize && entry->buffer != nullptr) {
            entry->inUse = 1;
            // The address of the caller's pointer is stored, not just its value: a device reset
            // clears and refills the pointer through it. That variable must therefore stay in
            // place while the buffer is in use.
            entry->owner = owner;
            *owner = entry->buffer;
            return 1;
        }
        if (largest == nullptr || entry->size > largest->size) {
            largest = entry;
        }
    }
    DynamicEntry *entry = largest;
    if (entry != nullptr) {
        // Replacing the largest free buffer, rather than adding another, keeps unused memory from
        // piling up. With free buffers of 1000 and 5000 bytes, a request for 2000 releases the
        // 5000 one and reuses its entry.
        ReleaseEntryBuffer(entry);
    } else {
        entry = static_cast<DynamicEntry *>(RzEntryPoolAlloc(gModule.dynamicEntryPool, kPoolHint));
        if (entry == nullptr) {
            return 0;
        }
        entry->buffer = nullptr;
        entry->inUse = 0;
        entry->owner = nullptr;
        entry->next = gModule.dynamicEntries;
        gModule.dynamicEntries = entry;
    }
    // A failed creation leaves the entry free and without a buffer, so it is
    // never handed out as it is.
    entry->size = byteSize;
    if (FAILED(CreateDynamic(byteSize, owner)) || *owner == nullptr) {
        *owner = nullptr;
        return 0;
    }
    entry->buffer = *owner;
    entry->owner = owner;
    entry->inUse = 1;
    return 1;
}

// Returns the buffer to the free entries without destroying it. The caller's pointer is not
// cleared.
void RzD3D9DynamicBufferRelease(IDirect3DVertexBuffer9 *buffer) {
    if (buffer == nullptr) {
        return;
    }
    for (DynamicEntry *entry = gModule.dynamicEntries; entry != nullptr; entry = entry->next) {
        if (entry->inUse && entry->buffer == buffer) {
            entry->inUse = 0;
            entry->owner = nullptr;
            return;
        }
    }
}

// Overwrites the slot pointers without releasing them, so the slots must be empty on entry.
// Without hardware vertex processing only slot 0 gets a buffer, as the locking function uses no
// other in that case.
RzBool RzD3D9DynamicBuffersCreate(void) {
    gModule.currentSlot = 0;
    const bool hardware = RzD3D9HasHardwareVertexProcessing() != 0;
    for (RzInt32 i = 0; i < RZ_D3D9_DYNAMIC_SLOTS; i++) {
        Slot &slot = gModule.slots[i];
        slot.fill = 0;
        slot.capacity = 0;
        slot.buffer = nullptr;
        if (i == 0 || hardware) {
            if (!RzD3D9DynamicBufferAcquire(RZ_D3D9_DYNAMIC_SLOT_SIZE, &slot.buffer)) {
                return 0;
            }
            slot.capacity = RZ_D3D9_DYNAMIC_SLOT_SIZE;
        }
    }
    return 1;
}

RzBool RzD3D9DynamicSpaceLock(RzUInt32 stride, RzUInt32 count, IDirect3DVertexBuffer9 **buffer, void **data,
                              RzUInt32 *firstVertex) {
    *buffer = nullptr;
    *data = nullptr;
    *firstVertex = 0;
    // Dividing first keeps stride * count from wrapping around; the product is at most 0x7FFFFFFF.
    if (stride == 0 || count == 0 || count > 0x7FFFFFFFu / stride || gModule.dynamicEntryPool == nullptr) {
        return 0;
    }
    const RzUInt32 bytes = stride * count;
    // Without hardware vertex processing this stays slot 0 at offset 0, so every lock there
    // discards the previous contents.
    RzInt32 chosen = 0;
    RzUInt32 start = 0;
    if (RzD3D9HasHardwareVertexProcessing()) {
        chosen = gModule.currentSlot;
        // The start must be a multiple of this stride to be expressed as a vertex index. With fill
        // 100 and stride 32 it becomes 128, which is first vertex 4.
        start = RoundUp(gModule.slots[chosen].fill, stride);
        // Rounding can push the start past the capacity. That is tested first because the unsigned
        // subtraction would otherwise wrap to a huge value.
        if (start > gModule.slots[chosen].capacity || bytes > gModule.slots[chosen].capacity - start) {
            chosen = -1;
            for (RzInt32 i = 0; i < RZ_D3D9_DYNAMIC_SLOTS && chosen < 0; i++) {
                if (i == gModule.currentSlot) {
                    continue;
                }
                const Slot &slot = gModule.slots[i];
                const RzUInt32 candidate = RoundUp(slot.fill, stride);
                if (candidate <= slot.capacity && bytes <= slot.capacity - candidate) {
                    // The current slot does not change here, so later, smaller requests still try
                    // the space left in it first.
                    chosen = i;
                    start = candidate;
                }
            }
            // No slot has room, so the next one is started over from offset 0. The discard lock
            // below makes that possible while earlier draws may still read the old contents.
            if (chosen < 0) {
                gModule.currentSlot = (gModule.currentSlot + 1) % RZ_D3D9_DYNAMIC_SLOTS;
                chosen = gModule.currentSlot;
                start = 0;
            }
        }
    }
    Slot &slot = gModule.slots[chosen];
    // Reached for a request larger than the slot, and for a slot left without a buffer by an
    // earlier failed acquisition.
    if (slot.capacity < bytes || slot.buffer == nullptr) {
        // Grow the slot: the new buffer must exist before the capacity
        // claims it.
        RzD3D9DynamicBufferRelease(slot.buffer);
        slot.buffer = nullptr;
        slot.capacity = 0;
        slot.fill = 0;
        const RzUInt32 size = bytes > RZ_D3D9_DYNAMIC_SLOT_SIZE ? bytes : RZ_D3D9_DYNAMIC_SLOT_SIZE;
        if (!RzD3D9DynamicBufferAcquire(size, &slot.buffer)) {
            return 0;
        }
        slot.capacity = size;
        start = 0;
    }
    void *locked = nullptr;
    if (start > 0) {
        // NOOVERWRITE promises Direct3D that bytes already handed out are not touched, so it need
        // not wait for the GPU. The promise holds because start is never below the slot's fill.
        if (FAILED(slot.buffer->Lock(start, bytes, &locked, D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK))) {
            return 0;
        }
        slot.fill = start + bytes;
        *firstVertex = start / stride;
    } else {
        // DISCARD lets the driver supply fresh memory if the old contents are still being drawn
        // from.
        if (FAILED(slot.buffer->Lock(0, bytes, &locked, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK))) {
            return 0;
        }
        slot.fill = bytes;
        *firstVertex = 0;
    }
    *buffer = slot.buffer;
    *data = locked;
    return 1;
}

RzBool RzD3D9DynamicSpaceUnlock(IDirect3DVertexBuffer9 *buffer) {
    return buffer != nullptr && SUCCEEDED(buffer->Unlock()) ? 1 : 0;
}

// With every fill at 0, the first lock in each slot starts at offset 0 and so discards.
void RzD3D9DynamicBuffersNextFrame(void) {
    for (Slot &slot : gModule.slots) {
        slot.fill = 0;
    }
    gModule.currentSlot = (gModule.currentSlot + 1) % RZ_D3D9_DYNAMIC_SLOTS;
}

void RzD3D9DynamicBuffersRelease(void) {
    // The slots give up their entries first. The entries are then free, so the restore does not
    // recreate them on behalf of the slots, which acquire their buffers anew.
    EmptySlots();
    if (!RzD3D9HasHardwareVertexProcessing()) {
        return;  // system-memory buffers survive a reset
    }
    for (DynamicEntry *entry = gModule.dynamicEntries; entry != nullptr; entry = entry->next) {
        ReleaseEntryBuffer(entry);
    }
}

RzBool RzD3D9DynamicBuffersRestore(void) {
    if (RzD3D9HasHardwareVertexProcessing()) {
        for (DynamicEntry *entry = gModule.dynamicEntries; entry != nullptr; entry = entry->next) {
            // Free entries are re-created when they are next acquired.
            if (entry->buffer != nullptr || !entry->inUse || entry->owner == nullptr) {
                continue;
            }
            if (FAILED(CreateDynamic(entry->size, &entry->buffer)) || entry->buffer == nullptr) {
                entry->buffer = nullptr;
                return 0;
            }
            *entry->owner = entry->buffer;
        }
    }
    // The slots were emptied by the release and are filled again here. System-memory buffers were
    // kept as free entries, so a slot can get one back by its size.
    return RzD3D9DynamicBuffersCreate();
}

// ---------------------------------------------------------------------------
// Module

RzBool RzD3D9VertexBufferModuleOpen(void) {
    // Closing first makes a repeated open start from an empty state. It also works before the
    // first open, when all pointers are null.
    RzD3D9VertexBufferModuleClose();
    gModule.strideListPool = RzEntryPoolNew(sizeof(StrideList), 16, 4, kPoolHint);
    gModule.freeRangePool = RzEntryPoolNew(sizeof(FreeRange), 100, 4, kPoolHint);
    gModule.bufferRecordPool = RzEntryPoolNew(sizeof(BufferRecord), 100, 4, kPoolHint);
    gModule.dynamicEntryPool = RzEntryPoolNew(sizeof(DynamicEntry), 42, 4, kPoolHint);
    if (gModule.strideListPool == nullptr || gModule.freeRangePool == nullptr ||
        gModule.bufferRecordPool == nullptr || gModule.dynamicEntryPool == nullptr ||
        !RzD3D9DynamicBuffersCreate()) {
        RzD3D9VertexBufferModuleClose();
        return 0;
    }
    return 1;
}

// Also cleans up after an open that failed halfway, so it must cope with missing pools and partly
// filled slots. Entries go back to their pools before the pools are deleted.
void RzD3D9VertexBufferModuleClose(void) {
    EmptySlots();
    while (gModule.dynamicEntries != nullptr) {
        DynamicEntry *entry = gModule.dynamicEntries;
        gModule.dynamicEntries = entry->next;
        // Clears the pointer of any owner still holding this buffer, so none is left pointing to a
        // released one.
        ReleaseEntryBuffer(entry);
        RzEntryPoolFree(gModule.dynamicEntryPool, entry);
    }
    while (gModule.strideLists != nullptr) {
        StrideList *list = gModule.strideLists;
        gModule.strideLists = list->next;
        while (list->freeRanges != nullptr) {
            FreeRange *range = list->freeRanges;
            list->freeRanges = range->next;
            RzEntryPoolFree(gModule.freeRangePool, range);
        }
        while (list->buffers != nullptr) {
            BufferRecord *record = list->buffers;
            list->buffers = record->next;
            // Static buffers are released here, once per record. The ranges above only refer to
            // them, and several ranges may name the same buffer.
            record->buffer->Release();
            RzEntryPoolFree(gModule.bufferRecordPool, record);
        }
        RzEntryPoolFree(gModule.strideListPool, list);
    }
    RzEntryPool **pools[] = {&gModule.strideListPool, &gModule.freeRangePool, &gModule.bufferRecordPool,
                             &gModule.dynamicEntryPool};
    for (RzEntryPool **pool : pools) {
        if (*pool != nullptr) {
            RzEntryPoolDelete(*pool);
            *pool = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// Inspection

RzD3D9DynamicSlotInfo RzD3D9DynamicSlot(RzInt32 slot) {
    if (slot < 0 || slot >= RZ_D3D9_DYNAMIC_SLOTS) {
        return {0, 0, nullptr};
    }
    const Slot &s = gModule.slots[slot];
    return {s.fill, s.capacity, s.buffer};
}

RzInt32 RzD3D9DynamicCurrentSlot(void) { return gModule.currentSlot; }
