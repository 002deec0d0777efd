// Fixed-size allocator of the audio library: blocks of equal elements with a
// usage bitmap (the first element is the most significant bit of byte 0).
// A single list takes no lock (its owner guards it); creating and destroying
// lists locks the registry of all lists, so threads may do both.
#ifndef RZAFREELIST_H
#define RZAFREELIST_H

#include "rzamemory.h"

struct RzaFreeList {
    RzUInt32 elementSize;      // requested size rounded up to the alignment
    RzUInt32 elementsPerBlock;
    RzUInt32 bitmapBytes;      // (elementsPerBlock + 7) / 8
    RzUInt32 alignment;        // a power of two; 0 given means 1
    RzListNode blocks;         // newest or most recently released-into first
    RzUInt32 flags;            // RZA_FREELIST_*
    RzListNode allLink;        // ring of all free lists
};
#define RZA_FREELIST_CALLER_RECORD 0x1u
#define RZA_FREELIST_RELEASE_EMPTY 0x2u
#define RZA_FREELIST_RECORD_ALLOCATED 0x4u  // record from the allocator, not the record list

// Creates a free list and preallocates blocks. With a record given the list
// lives in it and the record stays the caller's; otherwise it comes from the
// free list of free-list records (or the allocator while that does not
// exist). Null when memory cannot be had or for a zero element count;
// nothing is left allocated then.
RzaFreeList *RzaFreeListCreate(RzUInt32 elementSize, RzUInt32 elementsPerBlock, RzUInt32 alignment,
                               RzUInt32 preallocateBlocks, RzaFreeList *record, RzMemoryHint hint);
// An element (contents not cleared) or null; the hint applies to a new block.
void *RzaFreeListAlloc(RzaFreeList *list, RzMemoryHint hint);
// Releases an element; a pointer that no block's element area holds is ignored.
void RzaFreeListFree(RzaFreeList *list, void *element);
// Frees every block and the record unless it is the caller's. Null is ignored.
void RzaFreeListDestroy(RzaFreeList *list);

// Module 2: the free list of free-list records. Open returns 1 or 0; close
// destroys every free list still alive, then the record list.
RzBool RzaFreeListModuleOpen(void);
void RzaFreeListModuleClose(void);

#endif
