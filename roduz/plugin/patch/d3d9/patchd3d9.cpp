// The Direct3D 9 patch pipelines: creation, the node bodies, building and
// refreshing the tessellated instance record, and the draw.
#include "rzppatchd3d9.h"

#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamesh.h"
#include "d3d9device.h"
#include "d3d9lights.h"
#include "d3d9rendst.h"
#include "d3d9vertexbuffer.h"
#include "patchexpander.h"
#include "patchskin.h"
#include "pipe/p2/p2core.h"
#include "plcore/baerr.h"
#include "plcore/baresour.h"
#include "skinrender.h"

namespace {

// Draws patch atomics on Direct3D 9 from a cached instance record of tessellated vertices and
// strips. PlatformOpen reads the device flags and makes the two pipelines, whose node bodies both
// lead to RzpPatchD3D9DrawAtomic. That function keeps, refreshes or rebuilds the record:
// BuildRecord plans a batch table, tessellates straight into a locked vertex range and copies the
// strips to an index buffer, while RefreshPositions rewrites just positions and normals. The
// device flags are shared by the index buffer choice and the normalise-normals state, so they must
// be read before anything is drawn.
const RzUInt32 kDevCapsHardwareTransform = 0x10000u;
const RzUInt32 kVertexShader11 = 0x101u;
// Geometry lock flags that mean edited positions or normals.
const RzUInt32 kEditedPositions = 0x06u;

// Written in PlatformOpen and read while drawing; both stay false when no device capabilities are
// available.
RzpPatchD3D9DeviceFlags deviceFlags = {RZ_FALSE, RZ_FALSE};

// The two definitions differ in name and body alone. Both reserve an RzpPatchD3D9NodeData, which
// RzpPatchNodeInitPlain fills in.
RzRenderNodeDef plainDef = {
    RZP_PATCH_D3D9_NODE_PLAIN, RzpPatchD3D9Instance, nullptr, nullptr, RzpPatchNodeInitPlain, nullptr, nullptr,
    nullptr, 0, nullptr, nullptr, 0, nullptr, sizeof(RzpPatchD3D9NodeData), 0, 0, 0};
RzRenderNodeDef skinDef = {
    RZP_PATCH_D3D9_NODE_SKIN, RzpPatchD3D9SkinInstance, nullptr, nullptr, RzpPatchNodeInitPlain, nullptr, nullptr,
    nullptr, 0, nullptr, nullptr, 0, nullptr, sizeof(RzpPatchD3D9NodeData), 0, 0, 0};

RzRenderPipeline *CreatePipeline(RzInt32 type, RzRenderNodeDef *def) {
    return RzD3D9SingleNodePipeline(def, RZP_PATCH_PLUGIN_ID, static_cast<RzUInt32>(type));
}


// The vertex elements of a tessellation's layout (ending with the end element).
RzUInt32 Elements(const RzpPatchBatchTable *table, D3DVERTEXELEMENT9 *e, RzUInt16 *mask) {
    RzUInt32 n = 0;
    // Appends one element of stream 0. The offsets come from the batch table, so the declaration
    // matches what the expander writes.
    auto add = [&](RzUInt32 offset, BYTE type, BYTE usage, BYTE index) {
        e[n++] = D3DVERTEXELEMENT9{0, static_cast<WORD>(offset), type, D3DDECLMETHOD_DEFAULT, usage, index};
    };
    *mask = RZ_D3D9_ELEMENT_POSITIONS;
    add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    if (table->layout & RZP_PATCH_MESH_NORMALS) {
        add(table->normalOffset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
        *mask = static_cast<RzUInt16>(*mask | RZ_D3D9_ELEMENT_NORMALS);
    }
    if (table->layout & RZP_PATCH_MESH_PRELIT) {
        add(table->colourOffset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
        *mask = static_cast<RzUInt16>(*mask | RZ_D3D9_ELEMENT_COLOURS);
    }
    // With normals, colours and two sets the offsets run position 0, normal 12, colour 24, then
    // texture coordinates at 28 and 36.
    for (RzInt32 s = 0; s < table->texSets; ++s) {
        add(table->texOffset + 8u * static_cast<RzUInt32>(s), D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD,
            static_cast<BYTE>(s));
        *mask = static_cast<RzUInt16>(*mask | RZ_D3D9_ELEMENT_TEXCOORDS(s));
    }
    // The end marker is counted in the result too.
    e[n++] = D3DVERTEXELEMENT9 D3DDECL_END();
    return n;
}

// Copies the batches' strips into a new index buffer: 32-bit when the device
// transforms with vertex shaders and the vertices pass 0xFFFF, else (or when
// that fails) 16-bit.
RzBool BuildIndexBuffer(RzD3D9InstanceHeader *header, const RzpPatchBatchTable *table) {
    const RzUInt32 count = table->indexCount;
    // The table's indices are relative to their batch and fit in 16 bits in either case; the total
    // vertex count decides the width.
    bool wide = deviceFlags.hardwareTransform && deviceFlags.vertexShaders && table->vertexCount > 0xFFFFu;
    if (wide && !RzD3D9NewIndexBuffer32(count, &header->indexBuffer)) wide = false;
    if (!wide && !RzD3D9NewIndexBuffer16(count, &header->indexBuffer)) return RZ_FALSE;
    void *data = nullptr;
    const UINT bytes = count * (wide ? 4u : 2u);
    // The buffer stays in the header on failure, and BuildRecord then frees the whole entry.
    if (FAILED(header->indexBuffer->Lock(0, bytes, &data, 0))) return RZ_FALSE;
    if (wide) {
        RzUInt32 *out = static_cast<RzUInt32 *>(data);
        // The source is 16-bit, so a wide buffer needs each index widened instead of a block copy.
        for (RzUInt32 i = 0; i < count; ++i) out[i] = table->indices[i];
    } else {
        std::memcpy(data, table->indices, bytes);
    }
    header->indexBuffer->Unlock();
    return RZ_TRUE;
}

// A new record for the atomic at LOD n. Null (nothing kept) on any failure.
RzArenaEntry *BuildRecord(RzDrawableAtomic *atomic, RzInt32 n, void *owner, RzArenaEntry **slot) {
    RzPolyGeometry *geometry = atomic->geometry;
    // Planning comes first because the batch count sets the size of the record.
    RzpPatchBatchTable *table = RzpPatchBatchTableNew(geometry, n);
    if (!table) return nullptr;
    RzArenaEntry *entry =
        RzArenaEntryAlloc(owner, slot, RzD3D9InstanceDataSize(table->batchCount), RzD3D9InstanceDestroy);
    if (!entry) {
        RzpPatchBatchTableFree(table);
        return nullptr;
    }
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    // Zeroing first means that an entry freed halfway through holds null for whatever was not yet
    // made.
    std::memset(header, 0, RzD3D9InstanceDataSize(table->batchCount));
    header->meshCount = table->batchCount;
    header->totalVertexCount = table->vertexCount;
    header->objectKind = RZ_D3D9_OBJECT_ATOMIC;
    RzD3D9VertexStream &s0 = header->streams[0];
    // This cannot overflow: RzpPatchBatchTableNew refuses more than 0x7FFFFFFF vertex bytes.
    const RzUInt32 bytes = table->vertexCount * table->stride;
    bool ok = RzD3D9StaticVertexRangeAlloc(table->stride, bytes, &s0.vertexBuffer, &s0.offset) != 0;
    if (ok) {
        s0.stride = table->stride;
        s0.managed = 1;
        void *data = nullptr;
        ok = SUCCEEDED(s0.vertexBuffer->Lock(s0.offset, bytes, &data, 0));
        if (ok) {
            // The tessellator writes straight into the locked range, so this pointer is good only
            // until the Unlock below.
            table->vertices = static_cast<RzUInt8 *>(data);
            ok = RzpPatchD3D9Tessellate(table, geometry, n) != 0;
            s0.vertexBuffer->Unlock();
        }
    } else {
        s0.vertexBuffer = nullptr;
        s0.offset = 0;
    }
    // Position, normal, colour and the end marker take four elements, and the texture sets the
    // rest.
    D3DVERTEXELEMENT9 elements[4 + RZP_PATCH_MAX_TEXSETS];
    if (ok) {
        Elements(table, elements, &s0.elementMask);
        ok = RzD3D9AcquireVertexDeclaration(elements, &header->vertexDeclaration) && BuildIndexBuffer(header, table);
    }
    if (!ok) {
        RzpPatchBatchTableFree(table);
        RzArenaEntryFree(entry);
        return nullptr;
    }
    // RzpPatchD3D9DrawAtomic compares this serial with the mesh set's to notice a changed mesh
    // set.
    header->serial = geometry->meshSet->serial;
    header->primitiveType = D3DPT_TRIANGLESTRIP;
    header->totalIndexCount = table->indexCount;
    // The range lies somewhere inside a shared buffer, so its byte offset becomes a vertex number:
    // offset 880 at stride 44 is vertex 20. This relies on the offset being a multiple of the
    // stride.
    const RzUInt32 firstVertex = s0.offset / s0.stride;
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 b = 0; b < table->batchCount; ++b) {
        const RzpPatchBatch &batch = table->batches[b];
        RzD3D9MeshInstance &m = meshes[b];
        m.indexCount = batch.indexCount;
        // Indices count from the batch's first vertex, which baseVertex supplies, so the lowest
        // one is 0.
        m.minVertex = 0;
        m.material = batch.material;
        m.vertexAlpha = batch.vertexAlpha ? 1u : 0u;
        m.vertexShader = nullptr;
        m.baseVertex = firstVertex + batch.firstVertex;
        m.vertexCount = batch.vertexCount;
        m.startIndex = batch.firstIndex;
        // A strip of k indices makes k - 2 triangles, the zero-area ones at joins included: 26
        // indices give 24.
        m.primitiveCount = batch.indexCount - 2;
    }
    RzpPatchBatchTableFree(table);
    return entry;
}

// Rewrites the record's positions and normals. A failed lock skips it.
void RefreshPositions(RzArenaEntry *entry, RzPolyGeometry *geometry, RzInt32 n) {
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    RzD3D9VertexStream &s0 = header->streams[0];
    // The table is wanted for its layout and plan; its index space is not written on this path.
    RzpPatchBatchTable *table = RzpPatchBatchTableNew(geometry, n);
    if (!table) return;
    void *data = nullptr;
    if (s0.vertexBuffer && SUCCEEDED(s0.vertexBuffer->Lock(s0.offset, header->totalVertexCount * s0.stride, &data, 0))) {
        table->vertices = static_cast<RzUInt8 *>(data);
        RzpPatchD3D9UpdatePositions(table, geometry, n);
        s0.vertexBuffer->Unlock();
        // Cleared after the rewrite, so a failed lock leaves the edit flags set and the next draw
        // tries again.
        geometry->lockFlags = 0;
    }
    RzpPatchBatchTableFree(table);
}

}  // namespace

// ---------------------------------------------------------------------------
// Plug-in and pipelines

// The platform record: open reads the device flags and makes the plain and
// skin pipelines (types 1 and 2) into their slots, both or neither; close
// deletes them.
static void PlatformClose(RzRenderPipeline **pipelines) {
    for (RzInt32 slot = 0; slot < RZP_PATCH_PIPELINE_SLOTS; ++slot) {
        // Null slots are skipped because PlatformOpen also calls this when just one pipeline was
        // made.
        if (pipelines[slot]) RzRenderPipelineDelete(pipelines[slot]);
        pipelines[slot] = nullptr;
    }
}

static RzBool PlatformOpen(RzUInt32, RzRenderPipeline **pipelines) {
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    deviceFlags.hardwareTransform = caps && (caps->DevCaps & kDevCapsHardwareTransform) ? RZ_TRUE : RZ_FALSE;
    // Testing hardwareTransform first also protects caps, since the flag is false when caps is
    // null. The low 16 bits hold the shader version, so 0xFFFE0200 is compared as 0x200.
    deviceFlags.vertexShaders =
        deviceFlags.hardwareTransform && (caps->VertexShaderVersion & 0xFFFFu) >= kVertexShader11 ? RZ_TRUE : RZ_FALSE;
    // Pipeline types start at 1 and slots at 0.
    RzRenderPipeline *&plain = pipelines[RzpPatchPipelinePlain - 1];
    RzRenderPipeline *&skin = pipelines[RzpPatchPipelineSkin - 1];
    plain = CreatePipeline(RzpPatchPipelinePlain, &plainDef);
    skin = CreatePipeline(RzpPatchPipelineSkin, &skinDef);
    if (plain && skin) return RZ_TRUE;
    PlatformClose(pipelines);
    return RZ_FALSE;
}

static const RzpPatchPlatform kPlatform = {RzpPatchPlatformOps::kVersion, PlatformOpen, PlatformClose, nullptr};

RzBool RzpPatchD3D9Attach(void) {
    // The platform record goes in first; if the engine refuses it, the plug-in is not attached.
    return RzEngineAttachPlatform(&kPlatform) && RzpPatchAttach() ? RZ_TRUE : RZ_FALSE;
}

const RzpPatchD3D9DeviceFlags *RzpPatchD3D9Flags(void) { return &deviceFlags; }

// Gives a new node the default render callback, which RzpPatchD3D9DrawAtomic calls once the record
// and states are ready.
RzBool RzpPatchNodeInitPlain(RzRenderNode *node) {
    RzpPatchD3D9NodeData *data = static_cast<RzpPatchD3D9NodeData *>(node->privateData);
    data->enabled = 1;
    data->reserved[0] = data->reserved[1] = 0;
    data->render = RzD3D9RenderDefault;
    return RZ_TRUE;
}

RzBool RzpPatchD3D9Instance(RzRenderNode *node, const RzRenderCallParams *params) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(params->object);
    // A call without an object has nothing to draw and counts as success.
    if (!atomic) return RZ_TRUE;
    return RzpPatchD3D9DrawAtomic(atomic, static_cast<const RzpPatchD3D9NodeData *>(node->privateData), RZ_FALSE);
}

RzBool RzpPatchD3D9SkinInstance(RzRenderNode *node, const RzRenderCallParams *params) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(params->object);
    if (!atomic) return RZ_TRUE;
    return RzpPatchD3D9DrawAtomic(atomic, static_cast<const RzpPatchD3D9NodeData *>(node->privateData), RZ_TRUE);
}

// ---------------------------------------------------------------------------
// Drawing

RzBool RzpPatchD3D9DrawAtomic(RzDrawableAtomic *atomic, const RzpPatchD3D9NodeData *data, RzBool skin) {
    RzPolyGeometry *geometry = atomic->geometry;
    if (!geometry || geometry->vertexCount <= 0 || !geometry->meshSet || geometry->meshSet->meshCount == 0)
        return RZ_TRUE;
    const RzInt32 n = RzpPatchAtomicLod(atomic);
    const RzUInt32 total = RzpPatchVertexTotal(geometry, n);
    // The total is also 0 when a patch index lies outside the vertices, so such a geometry is
    // passed over without an error.
    if (total == 0) return RZ_TRUE;

    // With one morph target the record hangs on the geometry and its atomics share it; otherwise
    // each atomic keeps its own. Atomics sharing a record at different LODs have different vertex
    // totals, so they make each other rebuild it.
    const bool onGeometry = geometry->morphTargetCount == 1;
    void *owner = onGeometry ? static_cast<void *>(geometry) : static_cast<void *>(atomic);
    RzArenaEntry **slot = onGeometry ? &geometry->arenaEntry : &atomic->arenaEntry;
    RzArenaEntry *entry = *slot;
    if (entry) {
        const RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
        // The serial catches a changed mesh set, and the total catches a changed LOD or patch mix.
        if (header->serial != geometry->meshSet->serial || header->totalVertexCount != total ||
            header->primitiveType != D3DPT_TRIANGLESTRIP) {
            RzArenaEntryFree(entry);
            entry = nullptr;
        }
    }
    RzpPatchSkinScratch scratch;
    std::memset(&scratch, 0, sizeof scratch);
    // Blending must begin before the record is refreshed or built, as both read the geometry's
    // control points.
    const bool skinned = skin && RzpPatchSkinBegin(&scratch, atomic, geometry, RzD3D9State.cpuSse);
    if (entry) {
        // Skinned atomics refresh on every draw; others wait for edited positions or normals.
        if (skinned || (geometry->lockFlags & kEditedPositions)) RefreshPositions(entry, geometry, n);
        RzArenaEntryUse(entry);
    } else {
        entry = BuildRecord(atomic, n, owner, slot);
        // A new record already holds the latest vertices, so pending edits are settled.
        if (entry) geometry->lockFlags = 0;
    }
    // This runs before the null check, so the scratch is ended even when the build failed.
    if (skinned) RzpPatchSkinEnd(&scratch, geometry);
    if (!entry) return RZ_FALSE;

    RzD3D9AtomicLightingDefault(atomic);
    RzFrame *frame = RzDrawableAtomicFrame(atomic);
    const RzAffineMatrix *world = frame ? RzFrameWorldMatrix(frame) : nullptr;
    RzD3D9ApplyWorldMatrix(world);
    RzUInt32 lighting = 0;
    // The state is read after the atomic's lighting has been applied, so it shows what this draw
    // will use.
    RzD3D9CachedRenderState(D3DRS_LIGHTING, &lighting);
    RzD3D9QueueRenderState(D3DRS_NORMALIZENORMALS,
                           RzpSkinNormalizeNormals(lighting != 0, deviceFlags.hardwareTransform, world));
    // Without a callback nothing is drawn, yet the result is still success.
    if (data && data->render) data->render(entry, atomic, RZ_D3D9_OBJECT_ATOMIC, geometry->flags);
    return RZ_TRUE;
}
