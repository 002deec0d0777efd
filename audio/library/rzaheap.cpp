/*
 * Serves blocks from the gaps inside large chunks. Free space is not recorded anywhere: it is what
 * lies between the end of one block's data and the next header, so allocating searches gaps and
 * freeing just unlinks a header, which merges the space with its neighbours. Allocation tries the
 * chunks newest first and adds one when no gap fits; freeing finds the chunk by address range. A
 * ring shared by all heaps lets module close destroy those still alive, and each heap's flags tell
 * destruction where its record came from.
 */
#include "rzaheap.h"

#include "rzafreelist.h"

// Linked to itself from the start, so heaps can be created before the module is opened.
static RzListNode allHeaps = {&allHeaps, &allHeaps};
static RzaFreeList *heapRecords = nullptr;

static const RzMemoryHint kHeapHint = RZA_MEMHINT_EVENT(RZA_MODULE_ALLOCATORS);

// Alignment of block data in a heap: the heap's, but at least that of the
// block headers that sit just before the data.
static RzUInt32 PlacementAlignment(RzUInt32 alignment) {
    const RzUInt32 header = static_cast<RzUInt32>(alignof(RzaHeapBlockHeader));
    return alignment > header ? alignment : header;
}

static RzaHeapChunk *ChunkOf(RzListNode *link) { return RZ_CONTAINER(link, RzaHeapChunk, link); }

// One past the chunk's last byte, typed as a header only to end the list; it must be compared,
// never dereferenced.
static RzaHeapBlockHeader *ChunkEnd(RzaHeapChunk *chunk) {
    return reinterpret_cast<RzaHeapBlockHeader *>(chunk->end);
}

static RzaHeapChunk *NewChunk(RzaHeap *heap) {
    RzaHeapChunk *chunk = static_cast<RzaHeapChunk *>(RzaAlloc(heap->chunkSize, kHeapHint));
    if (chunk == nullptr) return nullptr;
    chunk->end = reinterpret_cast<RzUInt8 *>(chunk) + heap->chunkSize;
    // The sentinel is the chunk record's last member and has size 0, so the search treats the
    // space right after the record as the first gap.
    chunk->first = &chunk->sentinel;
    chunk->sentinel.next = ChunkEnd(chunk);
    chunk->sentinel.prev = nullptr;
    chunk->sentinel.size = 0;
    RzListAddHead(&heap->chunks, &chunk->link);
    return chunk;
}

static void *ChunkAlloc(RzaHeap *heap, RzaHeapChunk *chunk, RzUInt32 size) {
    const std::uintptr_t header = sizeof(RzaHeapBlockHeader);
    RzaHeapBlockHeader *end = ChunkEnd(chunk);
    for (RzaHeapBlockHeader *p = chunk->first; p != end; p = p->next) {
        RzaHeapBlockHeader *n = p->next;
        std::uintptr_t dataEnd = reinterpret_cast<std::uintptr_t>(p + 1) + p->size;
        std::uintptr_t next = reinterpret_cast<std::uintptr_t>(n);
        // A cheap test before alignment: the gap must hold at least a header and the data.
        if (next - dataEnd < size + header) continue;
        // The data is aligned, not the header. With a 24-byte header and alignment 16, a block
        // ending at offset 180 gives 204, rounded up to 208, so the new header sits at 184.
        std::uintptr_t data =
            RZ_ALIGN_UP(dataEnd + header, static_cast<std::uintptr_t>(PlacementAlignment(heap->alignment)));
        if (data - header < dataEnd || data + size > next) continue;
        RzaHeapBlockHeader *block = reinterpret_cast<RzaHeapBlockHeader *>(data - header);
        block->next = n;
        block->prev = p;
        block->size = size;
        p->next = block;
        // The chunk end has no header to update; writing there would go past the chunk.
        if (n != end) n->prev = block;
        return reinterpret_cast<void *>(data);
    }
    return nullptr;
}

RzaHeap *RzaHeapCreate(RzUInt32 largestBlock, RzUInt32 blocksPerChunk, RzUInt32 alignment,
                       RzUInt32 preallocateChunks, RzaHeap *record) {
    if (alignment == 0) alignment = 1;
    RzUInt32 flags = 0;
    RzaHeap *heap = record;
    if (heap != nullptr) {
        flags = RZA_HEAP_CALLER_RECORD;
    } else if (heapRecords != nullptr) {
        heap = static_cast<RzaHeap *>(RzaFreeListAlloc(heapRecords, kHeapHint));
    } else {
        heap = static_cast<RzaHeap *>(RzaAlloc(sizeof(RzaHeap), kHeapHint));
        flags = RZA_HEAP_RECORD_ALLOCATED;
    }
    if (heap == nullptr) return nullptr;
    heap->flags = flags;
    // Each block of the largest size with its header takes a whole number of
    // alignment units, so a chunk holds blocksPerChunk of them.
    RzUInt32 place = PlacementAlignment(alignment);
    RzUInt32 perBlock = RZ_ALIGN_UP(largestBlock + static_cast<RzUInt32>(sizeof(RzaHeapBlockHeader)), place);
    // The extra unit covers aligning the first block. On 64-bit, four blocks of 100 bytes at
    // alignment 16 take 128 each, so the chunk is 512 + 16 + 56 = 584 bytes; the data starts at
    // 80, 208, 336 and 464 and ends at 564.
    heap->chunkSize = blocksPerChunk * perBlock + place + static_cast<RzUInt32>(sizeof(RzaHeapChunk));
    heap->alignment = alignment;
    RzListInit(&heap->chunks);
    // Must come before preallocation, since a failure there calls RzaHeapDestroy, which unlinks
    // the heap from this ring.
    RzListAddHead(&allHeaps, &heap->allLink);
    for (RzUInt32 i = 0; i < preallocateChunks; ++i) {
        if (NewChunk(heap) == nullptr) {
            RzaHeapDestroy(heap);
            return nullptr;
        }
    }
    return heap;
}

void *RzaHeapAlloc(RzaHeap *heap, RzUInt32 size) {
    // Also keeps the address arithmetic below from wrapping on 32-bit.
    if (size > heap->chunkSize) return nullptr;
    for (RzListNode *link = heap->chunks.next; link != &heap->chunks; link = link->next) {
        void *data = ChunkAlloc(heap, ChunkOf(link), size);
        if (data != nullptr) return data;
    }
    RzaHeapChunk *chunk = NewChunk(heap);
    if (chunk == nullptr) return nullptr;
    void *data = ChunkAlloc(heap, chunk, size);
    if (data == nullptr) {
        // Larger than a chunk can hold: keep no empty chunk for it.
        RzListRemove(&chunk->link);
        RzEngineFree(chunk);
    }
    return data;
}

void RzaHeapFree(RzaHeap *heap, void *data) {
    RzUInt8 *at = static_cast<RzUInt8 *>(data);
    for (RzListNode *link = heap->chunks.next; link != &heap->chunks; link = link->next) {
        RzaHeapChunk *chunk = ChunkOf(link);
        RzUInt8 *start = reinterpret_cast<RzUInt8 *>(chunk);
        if (!(start < at && at < start + heap->chunkSize)) continue;
        RzaHeapBlockHeader *end = ChunkEnd(chunk);
        for (RzaHeapBlockHeader *h = chunk->sentinel.next; h != end; h = h->next) {
            // Only the exact data address of a live block matches, so a pointer into the middle of
            // a block changes nothing.
            if (reinterpret_cast<RzUInt8 *>(h + 1) != at) continue;
            h->prev->next = h->next;
            if (h->next != end) h->next->prev = h->prev;
            if (chunk->sentinel.next == end) {
                RzListRemove(&chunk->link);
                // The heap's only chunk goes back on the list even when empty, so alternating one
                // allocation and one free does not create and release a chunk each time.
                if (RzListEmpty(&heap->chunks)) {
                    RzListAddHead(&heap->chunks, &chunk->link);
                } else {
                    RzEngineFree(chunk);
                }
            }
            return;
        }
        return;
    }
}

void RzaHeapDestroy(RzaHeap *heap) {
    if (heap == nullptr) return;
    while (!RzListEmpty(&heap->chunks)) {
        RzListNode *link = heap->chunks.next;
        RzListRemove(link);
        RzEngineFree(ChunkOf(link));
    }
    RzListRemoveInit(&heap->allLink);
    if ((heap->flags & RZA_HEAP_CALLER_RECORD) != 0) return;
    if ((heap->flags & RZA_HEAP_RECORD_ALLOCATED) != 0) {
        RzEngineFree(heap);
    } else if (heapRecords != nullptr) {
        RzaFreeListFree(heapRecords, heap);
    }
}

// On failure heaps still work, as RzaHeapCreate then takes their records from the allocator.
RzBool RzaHeapModuleOpen(void) {
    heapRecords = RzaFreeListCreate(sizeof(RzaHeap), 8, alignof(RzaHeap), 0, nullptr, RZA_MEMHINT_GLOBAL(RZA_MODULE_ALLOCATORS));
    return heapRecords != nullptr;
}

void RzaHeapModuleClose(void) {
    // Runs while heapRecords is still set, so that records from the list can be returned to it
    // before the list itself is destroyed. Each destruction unlinks its heap, which ends the loop.
    while (!RzListEmpty(&allHeaps)) {
        RzaHeapDestroy(RZ_CONTAINER(allHeaps.next, RzaHeap, allLink));
    }
    RzaFreeList *records = heapRecords;
    heapRecords = nullptr;
    RzaFreeListDestroy(records);
}
