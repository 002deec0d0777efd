// First-fit heap over 32-byte granules inside the resource arena's buffer.
#ifndef RESMEM_H
#define RESMEM_H

#include "../rztypes.h"

struct RzArenaHeapBlock;

// The buffer begins with this header.
struct RzArenaHeap {
    RzArenaHeapBlock *first;
    RzArenaHeapBlock *lowestFree;
};

// One block header; it occupies a whole 32-byte granule so the data behind it
// is 32-byte aligned too.
struct RzArenaHeapBlock {
    RzArenaHeap *heap;
    RzArenaHeapBlock *next;
    RzArenaHeapBlock *prev;
    RzUInt32 size;  // data bytes
    RzUInt32 used;  // bit 0
};

#define RZ_ARENA_GRANULE 32u
static_assert(sizeof(RzArenaHeapBlock) <= RZ_ARENA_GRANULE, "heap block header must fit one granule");

// Makes a heap of the buffer; null when fewer than 32 data bytes remain.
RzArenaHeap *RzArenaHeapInit(void *buffer, RzUInt32 size);
// Returns 32-byte aligned data of at least n bytes, or null.
void *RzArenaHeapAlloc(RzArenaHeap *heap, RzUInt32 n);
// Frees data returned by RzArenaHeapAlloc and merges it with free neighbours.
void RzArenaHeapFree(void *data);

#endif
