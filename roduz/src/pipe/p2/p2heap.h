// The pipeline heap: blocks for what a render pipeline's packet carries
// along. A heap chains super blocks, which are cut into blocks behind
// 32-byte headers, and keeps its free blocks in an unordered table.
// Opening the pipeline module creates the engine-wide heap with 4096 bytes.
#ifndef P2HEAP_H
#define P2HEAP_H

#include "rztypes.h"

struct RzRenderHeapFreeEntry;

// Header in front of every block. Sentinels (data size 0) bound each super
// block; a block in use has no free entry. The header is 32 bytes on every
// pointer size, so blocks stay 32-byte granules of the 128-aligned data.
struct alignas(32) RzRenderHeapBlock {
    RzRenderHeapBlock *prev;
    RzRenderHeapBlock *next;
    RzUInt32 size;                     // data bytes behind the header
    RzRenderHeapFreeEntry *freeEntry;  // null: in use (or a sentinel)
};
static_assert(sizeof(RzRenderHeapBlock) == 32, "pipeline heap block header must be 32 bytes");

#define RZ_RENDER_HEAP_HEADER_SIZE 32u
#define RZ_RENDER_HEAP_MIN_SIZE 1024u
#define RZ_RENDER_HEAP_FREE_TABLE_STEP 32u

struct RzRenderHeapFreeEntry {
    RzUInt32 size;
    RzRenderHeapBlock *block;
};

// Descriptor allocated together with its data, which begins at the next
// 128-byte aligned address past the descriptor.
struct RzRenderHeapSuperBlock {
    RzUInt8 *data;
    RzUInt32 size;
    RzRenderHeapSuperBlock *next;
};

struct RzRenderHeap {
    RzUInt32 superBlockSize;
    RzRenderHeapSuperBlock *head;
    RzRenderHeapBlock *headBlock;
    RzRenderHeapFreeEntry *freeTable;
    RzUInt32 freeAllocated;
    RzUInt32 freeUsed;
    RzUInt32 dirty;  // used since the last reset
};

// Creates a heap with one super block of `size` data bytes (below 1024: 1024,
// otherwise rounded up to 32). Null when anything cannot be allocated
// (0x80000013; nothing is left allocated). The heap starts clean.
RzRenderHeap *RzRenderHeapCreate(RzUInt32 size);

// Releases the heap with all its super blocks and its free table; null is
// ignored.
void RzRenderHeapDestroy(RzRenderHeap *heap);

// Turns each super block back into a single free block and marks the heap
// clean.
// 1, or 0 when no free-table entry could be had (0x80000013).
RzBool RzRenderHeapReset(RzRenderHeap *heap);

// Takes a block of at least `size` bytes (rounded up to 32) from the heap,
// splitting a larger free block, or from a new super block when no free block
// fits; marks the heap dirty. Returns the 32-byte aligned data, or null with
// 0x80000013 when memory runs out, 0x80000016 for a null heap.
void *RzRenderHeapAlloc(RzRenderHeap *heap, RzUInt32 size);

// Returns a block taken with RzRenderHeapAlloc, merging it with free
// neighbours. A null heap or data is ignored; a block that is already free is
// refused with 0x80000018 and left alone. When neither neighbour is free and
// the free table cannot grow (0x80000013), the block stays in use.
void RzRenderHeapFree(RzRenderHeap *heap, void *data);

// The engine-wide heap made by the pipeline module; null when that module is
// not open.
RzRenderHeap *RzRenderHeapGetGlobal(void);

#endif
