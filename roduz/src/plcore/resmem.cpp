// First-fit heap over 32-byte granules inside the resource arena's buffer.
//
// The buffer starts with the RzArenaHeap header; the blocks follow from the
// first 32-byte boundary behind it. Each block is one granule of header
// (RzArenaHeapBlock) and its data granules; the chain of next/previous links
// runs through every block in address order, free or used. Free neighbours
// are always merged, so two free blocks are never adjacent, and the lowest
// free block is remembered so that searches start there.
#include "resmem.h"

static RzUIntPtr GranuleUp(RzUIntPtr value) { return (value + RZ_ARENA_GRANULE - 1) & ~static_cast<RzUIntPtr>(RZ_ARENA_GRANULE - 1); }
static RzUIntPtr GranuleDown(RzUIntPtr value) { return value & ~static_cast<RzUIntPtr>(RZ_ARENA_GRANULE - 1); }

static RzUInt8 *BlockData(RzArenaHeapBlock *block) { return reinterpret_cast<RzUInt8 *>(block) + RZ_ARENA_GRANULE; }

RzArenaHeap *RzArenaHeapInit(void *buffer, RzUInt32 size) {
    if (buffer == nullptr) {
        return nullptr;
    }
    const RzUIntPtr start = reinterpret_cast<RzUIntPtr>(buffer);
    const RzUIntPtr first = GranuleUp(start + sizeof(RzArenaHeap));
    const RzUIntPtr end = GranuleDown(start + size);
    if (end < first || end - first < 2 * RZ_ARENA_GRANULE) {
        return nullptr;  // fewer than 32 data bytes behind the first header
    }
    RzArenaHeap *heap = static_cast<RzArenaHeap *>(buffer);
    RzArenaHeapBlock *block = reinterpret_cast<RzArenaHeapBlock *>(first);
    block->heap = heap;
    block->next = nullptr;
    block->prev = nullptr;
    block->size = static_cast<RzUInt32>(end - first - RZ_ARENA_GRANULE);
    block->used = 0;
    heap->first = block;
    heap->lowestFree = block;
    return heap;
}

// Cuts the tail of a block that keeps `size` data bytes into a free block of
// its own (merged with the following block when that one is free).
static void HeapBlockSplit(RzArenaHeapBlock *block, RzUInt32 size) {
    RzArenaHeapBlock *rest = reinterpret_cast<RzArenaHeapBlock *>(BlockData(block) + size);
    RzArenaHeapBlock *after = block->next;
    rest->heap = block->heap;
    rest->prev = block;
    rest->used = 0;
    if (after != nullptr && !(after->used & 1)) {
        rest->size = block->size - size + after->size;
        rest->next = after->next;
    } else {
        rest->size = block->size - size - RZ_ARENA_GRANULE;
        rest->next = after;
    }
    if (rest->next != nullptr) {
        rest->next->prev = rest;
    }
    block->next = rest;
    block->size = size;
}

void *RzArenaHeapAlloc(RzArenaHeap *heap, RzUInt32 n) {
    if (heap == nullptr || n > 0xFFFFFFFFu - (RZ_ARENA_GRANULE - 1)) {
        return nullptr;
    }
    const RzUInt32 size = n != 0 ? static_cast<RzUInt32>(GranuleUp(n)) : RZ_ARENA_GRANULE;
    RzArenaHeapBlock *block = heap->lowestFree;
    while (block != nullptr && ((block->used & 1) || block->size < size)) {
        block = block->next;
    }
    if (block == nullptr) {
        return nullptr;
    }
    // Only split off a remainder that leaves room for more than one granule
    // of data behind its header.
    if (block->size > size + 2 * RZ_ARENA_GRANULE) {
        HeapBlockSplit(block, size);
    }
    block->used |= 1;
    if (heap->lowestFree == block) {
        RzArenaHeapBlock *next = block->next;
        while (next != nullptr && (next->used & 1)) {
            next = next->next;
        }
        heap->lowestFree = next;
    }
    return BlockData(block);
}

// Joins block's successor into it (both free).
static void HeapBlockAbsorbNext(RzArenaHeapBlock *block) {
    RzArenaHeapBlock *next = block->next;
    block->size += next->size + RZ_ARENA_GRANULE;
    block->next = next->next;
    if (block->next != nullptr) {
        block->next->prev = block;
    }
}

void RzArenaHeapFree(void *data) {
    if (data == nullptr) {
        return;
    }
    RzArenaHeapBlock *block = reinterpret_cast<RzArenaHeapBlock *>(static_cast<RzUInt8 *>(data) - RZ_ARENA_GRANULE);
    if (!(block->used & 1)) {
        return;  // already free
    }
    RzArenaHeap *heap = block->heap;
    block->used &= ~1u;
    if (heap->lowestFree == nullptr || heap->lowestFree > block) {
        heap->lowestFree = block;
    }
    if (block->prev != nullptr && !(block->prev->used & 1)) {
        block = block->prev;
        HeapBlockAbsorbNext(block);
    }
    if (block->next != nullptr && !(block->next->used & 1)) {
        HeapBlockAbsorbNext(block);
    }
}
