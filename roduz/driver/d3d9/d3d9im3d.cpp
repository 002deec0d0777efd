// Immediate 3D submission (see d3d9im3d.h).
#include "d3d9im3d.h"

#include <cstring>

#include "d3d9device.h"
#include "d3d9hooks.h"
#include "d3d9im2d.h"
#include "d3d9rendst.h"
#include "d3d9vertexbuffer.h"

namespace {

// Draws immediate 3D records unlit and without shaders. The submit body picks the record, sets
// states from its flags, then tries one route through the dynamic vertex ring: expanded, indexed
// or unindexed. A route that fails returns false, and the submit body then falls back to
// DrawFromUserMemory. The state here holds the declarations, the index buffer and the record left
// by the instance body. Its live flag decides whether RzD3D9Im3DSubmitCreate builds anything, so
// attaching has to come before the re-creation after a reset has any effect.
RzD3D9Im3DState gState;

// Describes the engine's vertex unreduced, normal included, for draws straight from the record's
// array. The last element starts at 28 and takes 8 bytes, which gives the 36-byte stride.
const D3DVERTEXELEMENT9 kFullElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};
// Must match TexturedVertex member for member, as that struct is copied into the ring as raw
// bytes.
const D3DVERTEXELEMENT9 kTexturedElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};
// Must match PlainVertex in the same way; with no texture there are no coordinates to send.
const D3DVERTEXELEMENT9 kPlainElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

// The reduced vertices written into the dynamic ring.
struct TexturedVertex {
    RzReal x, y, z;
    RzUInt32 colour;
    RzReal u, v;
};
struct PlainVertex {
    RzReal x, y, z;
    RzUInt32 colour;
};
// These sizes serve as the stream stride, so padding in either struct would put it out of step
// with its declaration.
static_assert(sizeof(TexturedVertex) == 24 && sizeof(PlainVertex) == 16, "reduced vertex sizes");

// One draw of a record: the record and what its flags chose.
struct Batch {
    const RzImmediate3dRecord *record;
    D3DPRIMITIVETYPE type;
    // Filled in last, from the index count for an indexed record and from the vertex count
    // otherwise.
    RzUInt32 primitives;
    bool textured;
    // Has to agree with textured: WriteReduced chooses the struct by one and steps through the
    // ring by the other.
    RzUInt32 stride;
};

// Takes the address of the pointer so that it can be cleared, which makes a repeated release
// harmless.
void ReleaseDeclaration(IDirect3DVertexDeclaration9 **declaration) {
    if (*declaration != nullptr) {
        RzD3D9ReleaseVertexDeclaration(*declaration);
        *declaration = nullptr;
    }
}

// Writes vertices[picks[i]] (or vertices[i] for null picks), i < n, reduced
// to the batch's layout, into locked ring space.
void WriteReduced(const Batch &batch, const RzUInt16 *picks, RzUInt32 n, void *out) {
    const RzImmediateVertex *vertices = batch.record->vertices;
    RzUInt8 *at = static_cast<RzUInt8 *>(out);
    for (RzUInt32 i = 0; i < n; i++) {
        const RzImmediateVertex &v = vertices[picks != nullptr ? picks[i] : i];
        if (batch.textured) {
            const TexturedVertex reduced = {v.position.x, v.position.y, v.position.z, v.colour, v.u, v.v};
            std::memcpy(at, &reduced, sizeof(reduced));
        } else {
            const PlainVertex reduced = {v.position.x, v.position.y, v.position.z, v.colour};
            std::memcpy(at, &reduced, sizeof(reduced));
        }
        at += batch.stride;
    }
}

// Puts n reduced vertices into the dynamic ring: their buffer and first
// vertex, or false when no room could be had.
bool FillRing(const Batch &batch, const RzUInt16 *picks, RzUInt32 n, IDirect3DVertexBuffer9 **buffer,
              RzUInt32 *first) {
    void *data = nullptr;
    if (!RzD3D9DynamicSpaceLock(batch.stride, n, buffer, &data, first)) {
        return false;
    }
    WriteReduced(batch, picks, n, data);
    if (!RzD3D9DynamicSpaceUnlock(*buffer)) {
        return false;
    }
    // The stream is bound only after a successful unlock. The offset stays 0 because *first
    // already tells the draw where the batch begins.
    RzD3D9BindStreamSource(0, *buffer, 0, batch.stride);
    return true;
}

// Small indexed batches: the picked vertices as a plain list.
bool DrawExpanded(const Batch &batch) {
    IDirect3DVertexBuffer9 *buffer = nullptr;
    RzUInt32 first = 0;
    const RzImmediate3dRecord &r = *batch.record;
    // The number of vertices written is the index count, and the index buffer plays no part. A
    // failed lock, unlock or draw gives false, which sends the caller to the fallback.
    return FillRing(batch, r.indices, static_cast<RzUInt32>(r.indexCount), &buffer, &first) &&
           RzD3D9DrawVertices(batch.type, first, batch.primitives);
}

// Copies the record's indices into the index buffer; their first position,
// or -1 when they could not be written.
RzInt32 WriteIndices(const RzImmediate3dRecord &r) {
    RzD3D9Im3DState &s = gState;
    return RzD3D9IndexRingWrite(s.indexBuffer, RZ_D3D9_IM3D_INDEX_CAPACITY, &s.indexPosition, r.indices,
                                static_cast<RzUInt32>(r.indexCount));
}

bool DrawThroughIndexBuffer(const Batch &batch) {
    const RzImmediate3dRecord &r = *batch.record;
    // Checked before the ring is filled, so a batch that cannot be indexed takes no vertex space.
    // The limit also meets IndexRingWrite's need for a count within its capacity.
    if (gState.indexBuffer == nullptr || static_cast<RzUInt32>(r.indexCount) > RZ_D3D9_IM3D_INDEX_CAPACITY) {
        return false;
    }
    IDirect3DVertexBuffer9 *buffer = nullptr;
    RzUInt32 first = 0;
    if (!FillRing(batch, nullptr, r.vertexCount, &buffer, &first)) {
        return false;
    }
    const RzInt32 start = WriteIndices(r);
    if (start < 0) {
        return false;
    }
    RzD3D9BindIndexBuffer(gState.indexBuffer);
    // The ring position goes in as base vertex, so the record's indices are copied unchanged: with
    // first at 200, index 5 reads vertex 205.
    return RzD3D9DrawIndexed(batch.type, static_cast<RzInt32>(first), 0, r.vertexCount, static_cast<RzUInt32>(start),
                             batch.primitives);
}

bool DrawUnindexed(const Batch &batch) {
    IDirect3DVertexBuffer9 *buffer = nullptr;
    RzUInt32 first = 0;
    return FillRing(batch, nullptr, batch.record->vertexCount, &buffer, &first) &&
           RzD3D9DrawVertices(batch.type, first, batch.primitives);
}

// Draws straight from the record's own array (no dynamic buffer needed).
void DrawFromUserMemory(const Batch &batch) {
    const RzImmediate3dRecord &r = *batch.record;
    // Direct3D clears stream 0 (and the index buffer, for indexed draws) in these user-memory
    // calls. Unbinding both through the driver first keeps its record of the bindings in step with
    // the device.
    RzD3D9BindStreamSource(0, nullptr, 0, 0);
    RzD3D9BindIndexBuffer(nullptr);
    // The calls below go straight to the device, so states still queued must be flushed here to
    // affect them.
    RzD3D9FlushQueuedStates();
    // Replaces the reduced declaration the submit body bound, because the array holds whole
    // vertices.
    RzD3D9BindVertexDeclaration(gState.fullDeclaration);
    IDirect3DDevice9 *device = RzD3D9State.device;
    if (r.indices != nullptr) {
        device->DrawIndexedPrimitiveUP(batch.type, 0, r.vertexCount, batch.primitives, r.indices, D3DFMT_INDEX16,
                                       r.vertices, sizeof(RzImmediateVertex));
    } else {
        device->DrawPrimitiveUP(batch.type, batch.primitives, r.vertices, sizeof(RzImmediateVertex));
    }
}

}  // namespace

RzD3D9Im3DState *RzD3D9Im3DGetState(void) { return &gState; }

RzBool RzD3D9Im3DSubmitCreate(void) {
    RzD3D9Im3DState &s = gState;
    // A reset can come while no pipeline is attached; that counts as success, not failure.
    if (!s.live) {
        return 1;  // no immediate-3D pipeline: nothing to make
    }
    IDirect3DDevice9 *device = RzD3D9State.device;
    // Drops objects still held, so calling this twice does not leak them.
    RzD3D9Im3DSubmitRelease();
    if (device == nullptr) {
        return 0;
    }
    // The index buffer is optional: without it indexed batches are drawn
    // from the caller's memory.
    const D3DPOOL pool = RzD3D9HasHardwareVertexProcessing() ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM;
    if (FAILED(device->CreateIndexBuffer(RZ_D3D9_IM3D_INDEX_CAPACITY * sizeof(RzUInt16),
                                         D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, pool,
                                         &s.indexBuffer, nullptr))) {
        s.indexBuffer = nullptr;
    }
    s.indexPosition = 0;
    if (!RzD3D9AcquireVertexDeclaration(kFullElements, &s.fullDeclaration) ||
        !RzD3D9AcquireVertexDeclaration(kTexturedElements, &s.texturedDeclaration) ||
        !RzD3D9AcquireVertexDeclaration(kPlainElements, &s.plainDeclaration)) {
        // The declarations are all needed, so one failure gives back everything, the index buffer
        // too. That leaves fullDeclaration null, which the submit body takes as having nothing to
        // draw with.
        RzD3D9Im3DSubmitRelease();
        return 0;
    }
    return 1;
}

// Leaves live as it is, so that after a reset RzD3D9Im3DSubmitCreate knows to build the objects
// again.
void RzD3D9Im3DSubmitRelease(void) {
    RzD3D9Im3DState &s = gState;
    ReleaseDeclaration(&s.fullDeclaration);
    ReleaseDeclaration(&s.texturedDeclaration);
    ReleaseDeclaration(&s.plainDeclaration);
    if (s.indexBuffer != nullptr) {
        s.indexBuffer->Release();
        s.indexBuffer = nullptr;
    }
    s.indexPosition = 0;
}

RzBool RzD3D9Im3DSubmitAttach(void) {
    // Must be set before the create call, which otherwise returns 1 without making anything. It
    // stays set if creation fails, so the next reset tries again.
    gState.live = 1;
    return RzD3D9Im3DSubmitCreate();
}

void RzD3D9Im3DSubmitDetach(void) {
    RzD3D9Im3DSubmitRelease();
    // With live cleared, later resets no longer re-create the objects. The record pointer is
    // dropped too, as it belongs to the caller.
    gState.live = 0;
    gState.currentRecord = nullptr;
}

RzBool RzD3D9Im3DInstanceBody(RzRenderNode *, const RzRenderCallParams *params) {
    // Keeps only the pointer, so the record must stay valid until the submit body has run.
    gState.currentRecord = static_cast<const RzImmediate3dRecord *>(params->object);
    return 1;
}

RzBool RzD3D9Im3DSubmitBody(RzRenderNode *, const RzRenderCallParams *params) {
    // The record this pipeline runs on; the one made current by the transform
    // when the render pipeline was run without one.
    const RzImmediate3dRecord *record = static_cast<const RzImmediate3dRecord *>(params->object);
    if (record == nullptr) {
        record = gState.currentRecord;
    }
    RzD3D9Im3DState &s = gState;
    if (record == nullptr || RzD3D9State.device == nullptr || s.fullDeclaration == nullptr) {
        return 1;
    }
    Batch batch;
    batch.record = record;
    batch.type = RzD3D9PrimitiveType(record->primitiveType);
    batch.textured = (record->flags & RZ_IM3D_TEXTURED) != 0;
    batch.stride = batch.textured ? sizeof(TexturedVertex) : sizeof(PlainVertex);

    // Both this and clipping are on unless the record's flag turns them off, hence the comparisons
    // with 0.
    RzD3D9SetAlphaBlending((record->flags & RZ_IM3D_NO_VERTEX_ALPHA) == 0);
    RzD3D9ApplyWorldMatrix(record->matrix);
    RzD3D9QueueRenderState(D3DRS_LIGHTING, 0);
    // The reduced vertices carry no normals, so there is nothing to normalise.
    RzD3D9QueueRenderState(D3DRS_NORMALIZENORMALS, 0);
    RzD3D9QueueRenderState(D3DRS_CLIPPING, (record->flags & RZ_IM3D_NO_CLIPPING) == 0);
    RzD3D9ImmediateStageStates();
    RzD3D9BindVertexDeclaration(batch.textured ? s.texturedDeclaration : s.plainDeclaration);
    RzD3D9BindVertexShader(nullptr);
    RzD3D9BindPixelShader(nullptr);

    // Tested after the states are set, so an empty record still leaves its states and matrix
    // behind.
    if (record->vertices == nullptr || record->vertexCount == 0) {
        return 1;
    }
    if (record->indices != nullptr) {
        // An indexed draw whose count was cut to nothing draws nothing (not
        // every vertex).
        batch.primitives = static_cast<RzUInt32>(RzPrimitiveCount(record->primitiveType, record->indexCount));
        if (batch.primitives == 0) {
            return 1;
        }
        // Both limits must hold. Six indices over six vertices are expanded; six over four, or
        // nine over twenty, go through the index buffer.
        const bool expand =
            record->indexCount <= record->vertexCount && record->indexCount <= RZ_D3D9_IM3D_EXPAND_LIMIT;
        // If the chosen route fails at any step, the same batch is drawn from the record's own
        // array, with its primitive count unchanged.
        if (!(expand ? DrawExpanded(batch) : DrawThroughIndexBuffer(batch))) {
            DrawFromUserMemory(batch);
        }
        return 1;
    }
    batch.primitives = static_cast<RzUInt32>(RzPrimitiveCount(record->primitiveType, record->vertexCount));
    if (batch.primitives == 0) {
        return 1;
    }
    if (!DrawUnindexed(batch)) {
        DrawFromUserMemory(batch);
    }
    return 1;
}
