// First-fit heap of the audio library for blocks of varying size up to a
// largest size. Blocks live in chunks of a fixed size; each block has a
// header {next, previous, size} just before its data and a chunk's headers
// form a list in address order behind a sentinel. The module takes no locks.
#ifndef RZAHEAP_H
#define RZAHEAP_H

#include "rzamemory.h"

struct RzaHeapBlockHeader {
    RzaHeapBlockHeader *next;  // next header, or the chunk end
    RzaHeapBlockHeader *prev;
    RzUInt32 size;
};

struct RzaHeapChunk {
    RzListNode link;
    RzaHeapBlockHeader *first;
    RzUInt8 *end;
    RzaHeapBlockHeader sentinel;  // {next = first block or the end, prev = null, size 0}
};

struct RzaHeap {
    RzUInt32 flags;      // RZA_HEAP_*
    RzUInt32 chunkSize;
    RzUInt32 alignment;  // a power of two; 0 given means 1
    RzListNode chunks;
    RzListNode allLink;  // ring of all heaps
};
#define RZA_HEAP_CALLER_RECORD 0x1u
#define RZA_HEAP_RECORD_ALLOCATED 0x2u  // record from the allocator, not the record list

// Creates a heap whose chunks hold blocksPerChunk blocks of largestBlock
// bytes, with preallocated chunks. Null when memory cannot be had (nothing
// left allocated).
RzaHeap *RzaHeapCreate(RzUInt32 largestBlock, RzUInt32 blocksPerChunk, RzUInt32 alignment,
                       RzUInt32 preallocateChunks, RzaHeap *record);
// A block's data, or null without memory or for a request larger than a
// chunk can hold.
void *RzaHeapAlloc(RzaHeap *heap, RzUInt32 size);
// Releases a block; a pointer that is no block's data is ignored.
void RzaHeapFree(RzaHeap *heap, void *data);
// Frees every chunk and the record unless it is the caller's. Null is ignored.
void RzaHeapDestroy(RzaHeap *heap);

// Module 3: the heap-record free list. Close destroys every heap still alive.
RzBool RzaHeapModuleOpen(void);
void RzaHeapModuleClose(void);

#endif
