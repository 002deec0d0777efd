// Immediate 2D submission (see d3d9im2d.h).
#include "d3d9im2d.h"

#include <cstring>

#include "bacamera.h"
#include "baraster.h"
#include "d3d9device.h"
#include "d3d9hooks.h"
#include "d3d9rendst.h"
#include "d3d9vertexbuffer.h"
#include "pipe/p2/baim3d.h"

namespace {

// Each draw entry checks its arguments, reserves locked vertex space, copies the vertices in with
// the raster offset added, unlocks, then sets the states and issues the draw. That order matters:
// unlocking records in gState which buffer was written, and RzD3D9Im2DSetStates binds stream 0
// from that record. Indexed batches either go the same way with their vertices picked out, or also
// pass their indices through the index ring. RzD3D9Im2DOpen must have succeeded before a draw does
// anything, and RzD3D9Im2DClose zeroes gState, which the draws read as not open.
RzD3D9Im2DState gState;

const RzUInt32 kVertexBytes = sizeof(RzIm2DVertex);
// Shared by the own vertex ring and the index buffer. D3DUSAGE_DYNAMIC is what permits the discard
// and no-overwrite locks both rings rely on.
const DWORD kBufferUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_DONOTCLIP | D3DUSAGE_WRITEONLY;  // 0x228

// The offsets must match RzIm2DVertex: 16 bytes of position, 4 of colour and 8 of u, v make the
// 28-byte stride. POSITIONT marks the position as already transformed, so the device applies no
// matrices to it.
const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Engine primitive types 0 to 5.
const D3DPRIMITIVETYPE kPrimitiveTypes[] = {
    static_cast<D3DPRIMITIVETYPE>(0), D3DPT_LINELIST,     D3DPT_LINESTRIP,
    D3DPT_TRIANGLELIST,               D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,
};
// The engine type indexes the table directly, so the order must follow the engine's numbering.
// Entry 0 is no Direct3D type, and the draws that take a type refuse it.
static_assert(sizeof(kPrimitiveTypes) / sizeof(kPrimitiveTypes[0]) == RZ_PRIMITIVE_TRIANGLE_FAN + 1,
              "one Direct3D type per engine primitive type");

void ReleaseObject(IUnknown *object) {
    if (object != nullptr) {
        object->Release();
    }
}

// Where 2D vertices land: the offset of the raster being drawn into inside
// its parent (the current camera's colour raster, else the current raster).
void ScreenOffset(RzReal *x, RzReal *y) {
    const RzCamera *camera = RzEngineInstance->curCamera;
    const RzDeviceRaster *raster = camera != nullptr ? camera->frameBuffer : RzDeviceRasterCurrentContext();
    *x = raster != nullptr ? static_cast<RzReal>(raster->offsetX) : 0.0f;
    *y = raster != nullptr ? static_cast<RzReal>(raster->offsetY) : 0.0f;
}

// Room for n vertices, locked: in the own ring when 2D has one and the
// vertices fit in it, else in the driver's dynamic ring (which grows to any
// request, so a batch larger than the own ring is never written past it).
struct VertexSpace {
    IDirect3DVertexBuffer9 *buffer;
    RzIm2DVertex *data;
    // Counted in vertices from the start of the buffer, not in bytes; it becomes the start vertex
    // of a plain draw or the base vertex of an indexed one.
    RzUInt32 first;
    bool own;
};

// On success the caller must write n vertices and then call UnlockSpace before drawing. On failure
// *space is left unset and the draw has to be abandoned.
bool LockSpace(RzUInt32 n, VertexSpace *space) {
    RzD3D9Im2DState &s = gState;
    void *data = nullptr;
    if (s.ownBuffer && s.ownVertexBuffer != nullptr && n <= RZ_D3D9_IM2D_VERTEX_CAPACITY) {
        UINT offset;
        DWORD flags;
        // With 9000 vertices used, 362 more end exactly at 9362 and still fit, at byte 252000; 400
        // more would reach 9400, so the ring restarts at 0. The discard gives fresh memory, so
        // draws still pending keep their old vertices.
        if (s.vertexPosition + n > RZ_D3D9_IM2D_VERTEX_CAPACITY) {
            s.vertexPosition = 0;
            offset = 0;
            flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
        } else {
            offset = s.vertexPosition * kVertexBytes;
            // No-overwrite promises the device that vertices of earlier draws stay untouched, so
            // it need not wait. This holds because vertexPosition lies behind everything written
            // since the last discard.
            flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
        }
        if (FAILED(s.ownVertexBuffer->Lock(offset, n * kVertexBytes, &data, flags)) || data == nullptr) {
            return false;
        }
        *space = VertexSpace{s.ownVertexBuffer, static_cast<RzIm2DVertex *>(data), s.vertexPosition, true};
        return true;
    }
    IDirect3DVertexBuffer9 *buffer = nullptr;
    RzUInt32 first = 0;
    if (!RzD3D9DynamicSpaceLock(kVertexBytes, n, &buffer, &data, &first)) {
        return false;
    }
    *space = VertexSpace{buffer, static_cast<RzIm2DVertex *>(data), first, false};
    return true;
}

// Unlocks the space written with n vertices; the next draw's vertices go
// behind them. False when the unlock failed (nothing may be drawn then).
bool UnlockSpace(const VertexSpace &space, RzUInt32 n) {
    // Each ring has its own unlock path, and the buffer must be unlocked before the device draws
    // from it.
    const bool unlocked = space.own ? SUCCEEDED(space.buffer->Unlock()) : RzD3D9DynamicSpaceUnlock(space.buffer) != 0;
    if (!unlocked) {
        return false;
    }
    // RzD3D9Im2DSetStates binds this buffer, so it has to be set before the states are.
    gState.vertexBuffer = space.buffer;
    // The dynamic ring's position is not kept here; only the own ring's moves on, and only after a
    // successful unlock.
    if (space.own) {
        gState.vertexPosition = space.first + n;
    }
    return true;
}

// Only x and y move; depth, colour and texture coordinates pass through unchanged.
inline void PutVertex(RzIm2DVertex *out, const RzIm2DVertex &in, RzReal dx, RzReal dy) {
    *out = in;
    out->x += dx;
    out->y += dy;
}

// Writes vertices[picks[i]] for i < n (all vertices in order for null picks),
// moved by the screen offset, and draws them as a plain list.
template <typename Index>
RzBool DrawPicked(D3DPRIMITIVETYPE type, const RzIm2DVertex *vertices, const Index *picks, RzUInt32 n,
                  RzUInt32 primitives) {
    // n must cover what the primitives need, and picks must already be checked against the vertex
    // array, since nothing is checked here. Index is a template parameter because lines and
    // triangles pick with 32-bit numbers and indexed batches with 16-bit ones.
    VertexSpace space;
    if (!LockSpace(n, &space)) {
        return 0;
    }
    RzReal dx, dy;
    ScreenOffset(&dx, &dy);
    // Without picks or an offset the vertices are already what the device needs, so one block copy
    // replaces the loop.
    if (picks == nullptr && dx == 0.0f && dy == 0.0f) {
        std::memcpy(space.data, vertices, n * kVertexBytes);
    } else {
        for (RzUInt32 i = 0; i < n; i++) {
            PutVertex(&space.data[i], vertices[picks != nullptr ? picks[i] : i], dx, dy);
        }
    }
    if (!UnlockSpace(space, n)) {
        return 0;
    }
    // Comes after the unlock, because stream 0 is taken from the buffer the unlock recorded.
    RzD3D9Im2DSetStates();
    return RzD3D9DrawVertices(type, space.first, primitives);
}

// Copies the indices into the 2D index buffer; the first index's position,
// or -1 when they could not be written.
RzInt32 WriteIndices(const RzUInt16 *indices, RzUInt32 count) {
    RzD3D9Im2DState &s = gState;
    return RzD3D9IndexRingWrite(s.indexBuffer, RZ_D3D9_IM2D_INDEX_CAPACITY, &s.indexPosition, indices, count);
}

// Guards reads as well as the draw: the expanding path uses these indices to read the caller's
// vertices. An empty list passes, and with no vertices even index 0 fails.
bool IndicesInRange(const RzUInt16 *indices, RzInt32 count, RzInt32 vertexCount) {
    for (RzInt32 i = 0; i < count; i++) {
        if (indices[i] >= vertexCount) {
            return false;
        }
    }
    return true;
}

// The declaration doubles as the open flag: RzD3D9Im2DOpen acquires it last, and closing clears
// it.
bool Usable(void) { return RzD3D9State.device != nullptr && gState.declaration != nullptr; }

}  // namespace

RzD3D9Im2DState *RzD3D9Im2DGetState(void) { return &gState; }

D3DPRIMITIVETYPE RzD3D9PrimitiveType(RzInt32 primitiveType) {
    if (primitiveType < 0 || primitiveType > RZ_PRIMITIVE_TRIANGLE_FAN) {
        return static_cast<D3DPRIMITIVETYPE>(0);
    }
    return kPrimitiveTypes[primitiveType];
}

RzBool RzD3D9Im2DOpen(void) {
    RzD3D9Im2DState &s = gState;
    IDirect3DDevice9 *device = RzD3D9State.device;
    // Closing first drops whatever an earlier open left, so opening twice does not leak buffers.
    RzD3D9Im2DClose();
    if (device == nullptr) {
        return 0;
    }
    // A failure here is not an error: ownBuffer stays 0 and LockSpace turns to the dynamic ring.
    if (!RzD3D9HasHardwareVertexProcessing() &&
        device->GetAvailableTextureMem() > RZ_D3D9_IM2D_OWN_BUFFER_TEXTURE_MEMORY &&
        SUCCEEDED(device->CreateVertexBuffer(RZ_D3D9_IM2D_VERTEX_BYTES, kBufferUsage, 0, D3DPOOL_DEFAULT,
                                             &s.ownVertexBuffer, nullptr))) {
        s.ownBuffer = 1;
        s.vertexPosition = 0;
    }
    s.indexPosition = 0;
    if (FAILED(device->CreateIndexBuffer(RZ_D3D9_IM2D_INDEX_CAPACITY * sizeof(RzUInt16), kBufferUsage,
                                         D3DFMT_INDEX16, D3DPOOL_DEFAULT, &s.indexBuffer, nullptr)) ||
        !RzD3D9AcquireVertexDeclaration(kElements, &s.declaration)) {
        // The index buffer and the declaration are both required, so a failure of either also
        // gives back the vertex ring made above.
        RzD3D9Im2DClose();
        return 0;
    }
    return 1;
}

void RzD3D9Im2DClose(void) {
    RzD3D9Im2DState &s = gState;
    if (s.declaration != nullptr) {
        RzD3D9ReleaseVertexDeclaration(s.declaration);
    }
    ReleaseObject(s.ownVertexBuffer);
    ReleaseObject(s.indexBuffer);
    // Clears the pointers along with both ring positions, so a second close releases nothing and
    // later draws return 0.
    std::memset(&s, 0, sizeof(s));
}

void RzD3D9ImmediateStageStates(void) {
    RzD3D9QueueStage0TextureModulate(RzD3D9StageRaster(0) != nullptr);
}

void RzD3D9Im2DSetStates(void) {
    RzD3D9BindVertexDeclaration(gState.declaration);
    RzD3D9BindVertexShader(nullptr);
    RzD3D9BindPixelShader(nullptr);
    RzD3D9QueueRenderState(D3DRS_CLIPPING, 0);
    RzD3D9QueueRenderState(D3DRS_LIGHTING, 0);
    RzD3D9ImmediateStageStates();
    // The stream offset stays 0 although the ring position moves; the position goes into the draw
    // call as a vertex number instead.
    RzD3D9BindStreamSource(0, gState.vertexBuffer, 0, kVertexBytes);
    RzD3D9FlushQueuedStates();
}

RzBool RzD3D9Im2DRenderLine(const void *data, RzInt32 numVertices, RzInt32 v1, RzInt32 v2) {
    const RzIm2DVertex *vertices = static_cast<const RzIm2DVertex *>(data);
    if (!Usable() || vertices == nullptr || v1 < 0 || v2 < 0 || v1 >= numVertices || v2 >= numVertices) {
        return 0;
    }
    // Only the two named vertices are copied, so the cost does not grow with numVertices, which
    // serves just as the bound.
    const RzInt32 picks[2] = {v1, v2};
    return DrawPicked(D3DPT_LINELIST, vertices, picks, 2, 1);
}

RzBool RzD3D9Im2DRenderTriangle(const void *data, RzInt32 numVertices, RzInt32 v1, RzInt32 v2, RzInt32 v3) {
    const RzIm2DVertex *vertices = static_cast<const RzIm2DVertex *>(data);
    if (!Usable() || vertices == nullptr || v1 < 0 || v2 < 0 || v3 < 0 || v1 >= numVertices ||
        v2 >= numVertices || v3 >= numVertices) {
        return 0;
    }
    const RzInt32 picks[3] = {v1, v2, v3};
    return DrawPicked(D3DPT_TRIANGLELIST, vertices, picks, 3, 1);
}

RzBool RzD3D9Im2DRenderPrimitive(RzInt32 primType, const void *data, RzInt32 numVertices) {
    const RzIm2DVertex *vertices = static_cast<const RzIm2DVertex *>(data);
    const D3DPRIMITIVETYPE type = RzD3D9PrimitiveType(primType);
    if (!Usable() || type == 0 || vertices == nullptr || numVertices < 0) {
        return 0;
    }
    // RzPrimitiveCount takes the engine's type, while the draw needs the Direct3D one, so both are
    // kept.
    const RzInt32 primitives = RzPrimitiveCount(primType, numVertices);
    if (primitives == 0) {
        return 1;  // too few vertices for one primitive: nothing to draw
    }
    return DrawPicked<RzUInt16>(type, vertices, nullptr, static_cast<RzUInt32>(numVertices),
                                static_cast<RzUInt32>(primitives));
}

RzBool RzD3D9Im2DRenderIndexedPrimitive(RzInt32 primType, const void *data, RzInt32 numVertices,
                                        const RzUInt16 *indices, RzInt32 numIndices) {
    const RzIm2DVertex *vertices = static_cast<const RzIm2DVertex *>(data);
    const D3DPRIMITIVETYPE type = RzD3D9PrimitiveType(primType);
    if (!Usable() || type == 0 || vertices == nullptr || indices == nullptr || numVertices < 0 || numIndices < 0 ||
        !IndicesInRange(indices, numIndices, numVertices)) {
        return 0;
    }
    const RzInt32 primitives = RzPrimitiveCount(primType, numIndices);
    if (primitives == 0) {
        return 1;
    }
    // Expansion keeps the index order, so strips and fans work as well as lists. A four-index
    // strip over four vertices is expanded; two triangles with six indices over four vertices go
    // through the index buffer, since expanding them would copy more vertices than there are.
    if (numIndices <= numVertices) {
        // Small batches: the picked vertices as a plain list, no index lock.
        return DrawPicked(type, vertices, indices, static_cast<RzUInt32>(numIndices),
                          static_cast<RzUInt32>(primitives));
    }
    RzD3D9Im2DState &s = gState;
    // Tested before any vertex space is taken. IndexRingWrite's restart cannot make room for a
    // batch longer than the whole buffer.
    if (s.indexBuffer == nullptr || static_cast<RzUInt32>(numIndices) > RZ_D3D9_IM2D_INDEX_CAPACITY) {
        return 0;
    }
    const RzUInt32 n = static_cast<RzUInt32>(numVertices);
    VertexSpace space;
    if (!LockSpace(n, &space)) {
        return 0;
    }
    RzReal dx, dy;
    ScreenOffset(&dx, &dy);
    if (dx == 0.0f && dy == 0.0f) {
        std::memcpy(space.data, vertices, n * kVertexBytes);
    } else {
        for (RzUInt32 i = 0; i < n; i++) {
            PutVertex(&space.data[i], vertices[i], dx, dy);
        }
    }
    if (!UnlockSpace(space, n)) {
        return 0;
    }
    const RzInt32 start = WriteIndices(indices, static_cast<RzUInt32>(numIndices));
    if (start < 0) {
        return 0;
    }
    RzD3D9Im2DSetStates();
    RzD3D9BindIndexBuffer(s.indexBuffer);
    // The indices stay relative to the caller's array; space.first as base vertex shifts them to
    // where the batch landed. With first at 100, index 3 reads vertex 103.
    return RzD3D9DrawIndexed(type, static_cast<RzInt32>(space.first), 0, n, static_cast<RzUInt32>(start),
                             static_cast<RzUInt32>(primitives));
}

// The caller must keep count within capacity, as restarting at the front does not help a larger
// one. At capacity 10000 and position 9990, ten indices fit and return 9990; twelve restart at 0,
// return 0 and leave the position at 12.
RzInt32 RzD3D9IndexRingWrite(IDirect3DIndexBuffer9 *buffer, RzUInt32 capacity, RzUInt32 *position,
                             const RzUInt16 *indices, RzUInt32 count) {
    UINT offset;
    DWORD flags;
    if (*position + count > capacity) {
        // Start over at the front, discarding what the device may still read.
        *position = 0;
        offset = 0;
        flags = D3DLOCK_DISCARD;
    } else {
        offset = *position * sizeof(RzUInt16);
        flags = D3DLOCK_NOOVERWRITE;
    }
    void *data = nullptr;
    if (FAILED(buffer->Lock(offset, count * sizeof(RzUInt16), &data, flags)) || data == nullptr) {
        return -1;
    }
    std::memcpy(data, indices, count * sizeof(RzUInt16));
    if (FAILED(buffer->Unlock())) {
        return -1;
    }
    // The position advances only once the unlock succeeded, so a failed write does not use up ring
    // space.
    const RzInt32 start = static_cast<RzInt32>(*position);
    *position += count;
    return start;
}
