// Vertex buffers of the Direct3D 9 driver.
//
// Static geometry gets ranges of shared write-only buffers (managed pool,
// 128 KiB each, one set per stride), which survive device resets. Vertices
// written every frame go into a ring of four 256 KiB dynamic buffers: locks
// append without overwriting data in flight (no-overwrite) and the opening lock
// of a buffer in each frame discards its contents. Dynamic buffers live in the default pool
// with hardware vertex processing (released and re-created around a reset)
// and in system memory without it (one slot, every lock discards).
#ifndef D3D9VERTEXBUFFER_H
#define D3D9VERTEXBUFFER_H

#include <d3d9.h>

#include "rztypes.h"

#define RZ_D3D9_STATIC_BUFFER_SIZE 0x20000u
#define RZ_D3D9_DYNAMIC_SLOT_SIZE 0x40000u
#define RZ_D3D9_DYNAMIC_SLOTS 4

// Hands out `byteSize` bytes of a shared static buffer for vertices of
// `stride` bytes: 1 with the buffer and the byte offset, 0 when no buffer
// could be made (or for a stride or size of 0).
RzBool RzD3D9StaticVertexRangeAlloc(RzUInt32 stride, RzUInt32 byteSize, IDirect3DVertexBuffer9 **buffer,
                                    RzUInt32 *offset);
// Gives a range back; it merges with free neighbours of the same buffer.
void RzD3D9StaticVertexRangeFree(RzUInt32 stride, RzUInt32 byteSize, IDirect3DVertexBuffer9 *buffer,
                                 RzUInt32 offset);

// *owner receives a dynamic buffer of exactly `byteSize` bytes; the pool
// remembers the owner so that a device reset can clear and refill it. 1/0
// (*owner is null on failure).
RzBool RzD3D9DynamicBufferAcquire(RzUInt32 byteSize, IDirect3DVertexBuffer9 **owner);
// Hands the buffer back to the pool unowned but still allocated, ready for
// the next acquire.
void RzD3D9DynamicBufferRelease(IDirect3DVertexBuffer9 *buffer);

// Locks room for `count` vertices of `stride` bytes in the ring: 1 with the
// buffer, the write pointer and the first vertex's index. The caller writes
// count × stride bytes and unlocks.
RzBool RzD3D9DynamicSpaceLock(RzUInt32 stride, RzUInt32 count, IDirect3DVertexBuffer9 **buffer, void **data,
                              RzUInt32 *firstVertex);
RzBool RzD3D9DynamicSpaceUnlock(IDirect3DVertexBuffer9 *buffer);

// The ring's slots: created at start (1/0), emptied before a reset, restored
// after it (1/0), advanced after every Present.
RzBool RzD3D9DynamicBuffersCreate(void);
void RzD3D9DynamicBuffersRelease(void);
RzBool RzD3D9DynamicBuffersRestore(void);
void RzD3D9DynamicBuffersNextFrame(void);

// Device start (1/0) and stop.
RzBool RzD3D9VertexBufferModuleOpen(void);
void RzD3D9VertexBufferModuleClose(void);

// What a test may look at: a slot's fill, capacity and buffer, and the
// current slot.
struct RzD3D9DynamicSlotInfo {
    RzUInt32 fill;
    RzUInt32 capacity;
    IDirect3DVertexBuffer9 *buffer;
};
RzD3D9DynamicSlotInfo RzD3D9DynamicSlot(RzInt32 slot);
RzInt32 RzD3D9DynamicCurrentSlot(void);
// The free ranges of a stride, newest first; returns how many there are and
// writes at most `max` {offset, size, buffer} triples.
struct RzD3D9FreeRangeInfo {
    RzUInt32 offset;
    RzUInt32 size;
    IDirect3DVertexBuffer9 *buffer;
};
RzInt32 RzD3D9StaticFreeRanges(RzUInt32 stride, RzD3D9FreeRangeInfo *ranges, RzInt32 max);

#endif
