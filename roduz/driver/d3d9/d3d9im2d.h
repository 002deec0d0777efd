// Immediate 2D submission of the Direct3D 9 driver: the four screen-space
// entries of the device block (line, triangle, primitive, indexed primitive)
// and the buffers they write through. The entry points the device calls
// (open, close, the four draws) are declared in d3d9hooks.h.
//
// Vertices (RzIm2DVertex, 28 bytes) are pre-transformed; each is moved by the
// offset of the raster being drawn into (a sub-raster of the screen) before
// it reaches the device. Small indexed batches are expanded into plain
// vertex lists; larger ones go through a 10000-index dynamic index buffer.
// Devices without hardware vertex processing and with enough texture memory
// give 2D its own 256 KiB vertex ring; otherwise the driver's dynamic ring
// serves.
#ifndef D3D9IM2D_H
#define D3D9IM2D_H

#include <d3d9.h>

#include "badevice.h"

// Sizes of the 2D buffers.
#define RZ_D3D9_IM2D_VERTEX_BYTES 0x40000u
#define RZ_D3D9_IM2D_VERTEX_CAPACITY (RZ_D3D9_IM2D_VERTEX_BYTES / sizeof(RzIm2DVertex))  // 9362
#define RZ_D3D9_IM2D_INDEX_CAPACITY 10000u
// Texture memory above which 2D gets its own vertex ring.
#define RZ_D3D9_IM2D_OWN_BUFFER_TEXTURE_MEMORY 0x800000u

struct RzD3D9Im2DState {
    RzBool ownBuffer;                          // 2D has its own vertex ring
    IDirect3DVertexBuffer9 *ownVertexBuffer;   // that ring (null without it)
    IDirect3DVertexBuffer9 *vertexBuffer;      // the buffer of the last draw
    RzUInt32 vertexPosition;                   // next free vertex of the own ring
    IDirect3DIndexBuffer9 *indexBuffer;
    RzUInt32 indexPosition;                    // next free index
    IDirect3DVertexDeclaration9 *declaration;  // shared declaration of RzIm2DVertex
};

// The 2D state, for tests (which may stand a buffer of their own in for the
// own ring).
RzD3D9Im2DState *RzD3D9Im2DGetState(void);

// The state every 2D draw uses: the 2D declaration, no shaders, clipping and
// lighting off, the stage-0 operations, stream 0 on the last draw's buffer;
// flushes the queued states.
void RzD3D9Im2DSetStates(void);

// Stage 0's colour and alpha operations for unlit immediate geometry: with a
// raster bound, texture modulated by the vertex colour; without, the vertex
// colour alone (queued, shared by the 2D and 3D submission).
void RzD3D9ImmediateStageStates(void);

// The Direct3D primitive type of an engine primitive type (RzPrimitiveType);
// 0 for an unknown one.
D3DPRIMITIVETYPE RzD3D9PrimitiveType(RzInt32 primitiveType);

// Writes indices into a ring index buffer of the given capacity at the
// position, starting over at the front (with a discard) when they do not fit
// behind it. Returns the first index's position, or -1 when the buffer could
// not be written.
RzInt32 RzD3D9IndexRingWrite(IDirect3DIndexBuffer9 *buffer, RzUInt32 capacity, RzUInt32 *position,
                             const RzUInt16 *indices, RzUInt32 count);

#endif
