// The binding caches of the Direct3D 9 device, the shared vertex
// declarations, the draw calls and the creation helpers (see d3d9device.h).
#include <cassert>
#include <cstring>

#include "babbox.h"
#include "bacamera.h"
#include "d3d9device.h"
#include "d3d9enginelink.h"
#include "d3d9rendst.h"
#include "rzmodules.h"

namespace {

const RzMemoryHint kTransformPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_D3D9_DRIVER);
const RzMemoryHint kLightHint = RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_D3D9_DRIVER);
const RzMemoryHint kDeclarationListHint =
    RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_D3D9_DRIVER);
const RzMemoryHint kDeclarationCopyHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_D3D9_DRIVER);

// Longest element list a declaration takes (64 elements and the end).
const RzUInt32 kMaxDeclarationElements = 65;
// Equals D3DTS_WORLD, the transform state of the first world matrix, so slot numbers can be passed
// to SetTransform as they are.
const RzUInt32 kWorldSlot = 256;

const D3DMATRIX kIdentity = {{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                1.0f}}};

inline IDirect3DDevice9 *Device(void) { return RzD3D9State.device; }

// Compares bits and not numbers: 0.0 and -0.0 count as different, which costs no more than one
// extra call to the device.
inline bool SameWords(const void *a, const void *b, std::size_t words) {
    return std::memcmp(a, b, words * 4) == 0;
}

// Makes the pool on first use and returns null if that fails, in which case the next call tries
// again.
RzEntryPool *TransformPool(void) {
    if (RzD3D9State.transformPool == nullptr) {
        RzD3D9State.transformPool = RzEntryPoolNew(sizeof(D3DMATRIX), 15, 16, kTransformPoolHint);
    }
    return RzD3D9State.transformPool;
}

void FreeTransformSlot(RzUInt32 state) {
    // A reference to the cache entry, so that clearing it below empties the cache itself and no
    // pointer to the returned memory stays behind.
    D3DMATRIX *&slot = RzD3D9State.transformCache[state];
    if (slot != nullptr) {
        RzEntryPoolFree(RzD3D9State.transformPool, slot);
        slot = nullptr;
    }
}

// The number of elements up to and with the end element; 0 when no end
// element comes within the longest list a declaration takes.
RzUInt32 ElementCount(const D3DVERTEXELEMENT9 *elements) {
    // Reading stops at the end element, so a short list is not read past its end. Three elements
    // and the end give 4, and that count covers the end marker when the list is compared and
    // copied.
    for (RzUInt32 i = 0; i < kMaxDeclarationElements; i++) {
        if (elements[i].Type == D3DDECLTYPE_UNUSED) {
            return i + 1;
        }
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Render targets and depth-stencil

RzBool RzD3D9BindRenderTarget(RzUInt32 index, IDirect3DSurface9 *surface) {
    if (index >= RZ_D3D9_RENDER_TARGETS) {
        return 0;
    }
    IDirect3DSurface9 *&cache = RzD3D9State.renderTargetCache[index];
    // The unset value is a marker apart from null, because null is a real binding (no target). A
    // null request therefore still reaches the device while the cache is unset.
    if (cache == surface) {
        return 1;
    }
    if (Device() == nullptr) {
        return 0;
    }
    // This comes before the call, so the viewport is sent again even if setting the target fails.
    if (index == 0) {
        // The device sets the viewport to the whole of a new target 0.
        RzD3D9ForgetViewport();
    }
    if (FAILED(Device()->SetRenderTarget(index, surface))) {
        // After a failure it is not known what the device holds. The unset value matches no
        // request, so the next one is sent.
        cache = RzD3D9Unset<IDirect3DSurface9>();
        return 0;
    }
    cache = surface;
    return 1;
}

RzBool RzD3D9ApplyViewport(const D3DVIEWPORT9 *viewport) {
    RzD3D9DriverState &s = RzD3D9State;
    // A remembered viewport counts only while viewportKnown is set; there is no marker value
    // inside the structure that could say the same.
    if (s.viewportKnown && std::memcmp(&s.viewportCache, viewport, sizeof(*viewport)) == 0) {
        return 1;
    }
    if (Device() == nullptr || FAILED(Device()->SetViewport(viewport))) {
        s.viewportKnown = 0;
        return 0;
    }
    s.viewportCache = *viewport;
    s.viewportKnown = 1;
    return 1;
}

void RzD3D9ForgetViewport(void) { RzD3D9State.viewportKnown = 0; }

// Works like RzD3D9BindRenderTarget: null is a valid request for no depth-stencil, and a failed
// call leaves the cache unset.
RzBool RzD3D9BindDepthStencil(IDirect3DSurface9 *surface) {
    IDirect3DSurface9 *&cache = RzD3D9State.depthStencilCache;
    if (cache == surface) {
        return 1;
    }
    if (Device() == nullptr) {
        return 0;
    }
    if (FAILED(Device()->SetDepthStencilSurface(surface))) {
        cache = RzD3D9Unset<IDirect3DSurface9>();
        return 0;
    }
    cache = surface;
    return 1;
}

RzBool RzD3D9BindRasterRenderTarget(RzUInt32 index, RzDeviceRaster *raster) {
    if (raster == nullptr) {
        return RzD3D9BindRenderTarget(index, nullptr);
    }
    IDirect3DSurface9 *surface = RzD3D9RasterTargetSurface(raster);
    if (surface == nullptr) {
        return 0;
    }
    const RzBool bound = RzD3D9BindRenderTarget(index, surface);
    // The reference obtained with the surface is given back whether or not the bind worked. The
    // cache keeps the bare pointer, without a reference of its own, for comparisons.
    surface->Release();
    return bound;
}

IDirect3DSurface9 *RzD3D9CachedRenderTarget(RzUInt32 index) {
    if (index >= RZ_D3D9_RENDER_TARGETS) {
        return nullptr;
    }
    IDirect3DSurface9 *surface = RzD3D9State.renderTargetCache[index];
    // The unset marker must not leave the cache as if it were a surface, so it becomes null. A
    // null result can therefore mean no target, an unknown one or a bad index. No reference is
    // added for the caller.
    return surface == RzD3D9Unset<IDirect3DSurface9>() ? nullptr : surface;
}

// ---------------------------------------------------------------------------
// Declaration, shaders, indices, streams

RzBool RzD3D9BindVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) {
    // The comparison is by address alone. The cache therefore has to be unset when a declaration
    // is destroyed, which RzD3D9ReleaseVertexDeclaration does; a later one at the same address
    // would pass for bound.
    IDirect3DVertexDeclaration9 *&cache = RzD3D9State.declarationCache;
    if (cache == declaration) {
        return 1;
    }
    if (Device() == nullptr || FAILED(Device()->SetVertexDeclaration(declaration))) {
        cache = RzD3D9Unset<IDirect3DVertexDeclaration9>();
        return 0;
    }
    cache = declaration;
    return 1;
}

RzBool RzD3D9BindVertexShader(IDirect3DVertexShader9 *shader) {
    // An equal pointer skips the device call, which is why RzD3D9NewVertexShader unsets this
    // entry.
    IDirect3DVertexShader9 *&cache = RzD3D9State.vertexShaderCache;
    if (cache == shader) {
        return 1;
    }
    if (Device() == nullptr || FAILED(Device()->SetVertexShader(shader))) {
        cache = RzD3D9Unset<IDirect3DVertexShader9>();
        return 0;
    }
    cache = shader;
    return 1;
}

RzBool RzD3D9BindPixelShader(IDirect3DPixelShader9 *shader) {
    IDirect3DPixelShader9 *&cache = RzD3D9State.pixelShaderCache;
    if (cache == shader) {
        return 1;
    }
    if (Device() == nullptr || FAILED(Device()->SetPixelShader(shader))) {
        cache = RzD3D9Unset<IDirect3DPixelShader9>();
        return 0;
    }
    cache = shader;
    return 1;
}

RzBool RzD3D9BindIndexBuffer(IDirect3DIndexBuffer9 *buffer) {
    // A null buffer is cached like any other, so repeated unbinding reaches the device once.
    IDirect3DIndexBuffer9 *&cache = RzD3D9State.indexBufferCache;
    if (cache == buffer) {
        return 1;
    }
    if (Device() == nullptr || FAILED(Device()->SetIndices(buffer))) {
        cache = RzD3D9Unset<IDirect3DIndexBuffer9>();
        return 0;
    }
    cache = buffer;
    return 1;
}

RzBool RzD3D9BindStreamSource(RzUInt32 stream, IDirect3DVertexBuffer9 *buffer, RzUInt32 offset, RzUInt32 stride) {
    if (stream >= RZ_D3D9_STREAMS) {
        return 0;
    }
    RzD3D9StreamBinding &cache = RzD3D9State.streamCache[stream];
    // All three values have to match: the same buffer with another offset or stride is a different
    // binding and has to be sent.
    if (cache.buffer == buffer && cache.offset == offset && cache.stride == stride) {
        return 1;
    }
    if (Device() == nullptr || FAILED(Device()->SetStreamSource(stream, buffer, offset, stride))) {
        // The marker in the buffer field alone makes the next comparison fail; offset and stride
        // are merely put back to zero.
        cache.buffer = RzD3D9Unset<IDirect3DVertexBuffer9>();
        cache.offset = 0;
        cache.stride = 0;
        return 0;
    }
    cache.buffer = buffer;
    cache.offset = offset;
    cache.stride = stride;
    return 1;
}

RzBool RzD3D9BindStreamPair(const RzD3D9VertexStream *streams, RzBool useOffsets) {
    // The results are gathered with &=, so stream 1 is still bound when stream 0 fails, and the
    // return value is 1 only if both worked.
    RzBool ok = 1;
    for (RzUInt32 i = 0; i < 2; i++) {
        const RzD3D9VertexStream &entry = streams[i];
        if (entry.vertexBuffer != nullptr) {
            // With useOffsets clear the stream is bound from the start of the buffer, and
            // entry.offset is ignored.
            ok &= RzD3D9BindStreamSource(i, entry.vertexBuffer, useOffsets ? entry.offset : 0, entry.stride);
        } else if (RzD3D9State.streamCache[i].buffer != nullptr) {
            ok &= RzD3D9BindStreamSource(i, nullptr, 0, 0);
        }
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Transforms

RzBool RzD3D9ApplyTransform(RzUInt32 state, const D3DMATRIX *matrix) {
    if (state >= RZ_D3D9_TRANSFORM_SLOTS) {
        return 0;
    }
    // A null matrix stands for the identity. A slot holds the last matrix sent, and an empty slot
    // means that the value on the device is not known.
    const D3DMATRIX *value = matrix != nullptr ? matrix : &kIdentity;
    D3DMATRIX *&slot = RzD3D9State.transformCache[state];
    if (slot != nullptr && SameWords(slot, value, 16)) {
        return 1;
    }
    // Slots get their memory on first use, so only transforms that are really set take room in the
    // pool.
    if (slot == nullptr) {
        RzEntryPool *pool = TransformPool();
        slot = pool != nullptr ? static_cast<D3DMATRIX *>(RzEntryPoolAlloc(pool, kTransformPoolHint)) : nullptr;
        if (slot == nullptr) {
            return 0;
        }
    }
    std::memcpy(slot, value, sizeof(D3DMATRIX));
    if (state == kWorldSlot) {
        // The flag is set only for a null request. A matrix passed in clears it even if it happens
        // to equal the identity, which at worst leads to one more comparison later.
        RzD3D9State.worldIsIdentity = matrix == nullptr ? 1 : 0;
    }
    if (Device() == nullptr || FAILED(Device()->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), slot))) {
        // The device did not take it: forget the value so a retry sends it.
        FreeTransformSlot(state);
        if (state == kWorldSlot) {
            RzD3D9State.worldIsIdentity = 0;
        }
        return 0;
    }
    return 1;
}

void RzD3D9CachedTransform(RzUInt32 state, D3DMATRIX *out) {
    if (out == nullptr) {
        return;
    }
    // A slot that is out of range or empty reads as the identity, so the caller gets a usable
    // matrix in each case.
    const D3DMATRIX *slot = state < RZ_D3D9_TRANSFORM_SLOTS ? RzD3D9State.transformCache[state] : nullptr;
    *out = slot != nullptr ? *slot : kIdentity;
}

RzBool RzD3D9ApplyWorldMatrix(const RzAffineMatrix *matrix) {
    if (matrix == nullptr || (matrix->flags & RZ_MATRIX_TYPE_IDENTITY) != 0) {
        // The quickest way out for objects without a transform: neither the slot nor the device is
        // looked at.
        if (RzD3D9State.worldIsIdentity) {
            return 1;
        }
        const RzBool applied = RzD3D9ApplyTransform(kWorldSlot, nullptr);
        if (applied) {
            // Also when the slot already held it: the device has the identity.
            RzD3D9State.worldIsIdentity = 1;
        }
        return applied;
    }
    // The fourth column is written out as 0, 0, 0, 1, and the position fills the last row, as
    // Direct3D expects with row vectors. A position of (5, 0, 0) gives the last row 5, 0, 0, 1.
    const D3DMATRIX widened = {{{
        matrix->right.x, matrix->right.y, matrix->right.z, 0.0f,
        matrix->up.x, matrix->up.y, matrix->up.z, 0.0f,
        matrix->at.x, matrix->at.y, matrix->at.z, 0.0f,
        matrix->pos.x, matrix->pos.y, matrix->pos.z, 1.0f,
    }}};
    return RzD3D9ApplyTransform(kWorldSlot, &widened);
}

// ---------------------------------------------------------------------------
// Lights

RzBool RzD3D9LightsEqual(const D3DLIGHT9 *a, const D3DLIGHT9 *b) {
    // Three words of Diffuse are red, green and blue, without the alpha. Fields that are not
    // compared here or below, such as the attenuation factors, do not count as a difference.
    if (!SameWords(&a->Type, &b->Type, 1) || !SameWords(&a->Diffuse, &b->Diffuse, 3)) {
        return 0;
    }
    // Only the fields that matter for the type are compared: a point light has no direction, and a
    // directional light has no position or range.
    switch (a->Type) {
    case D3DLIGHT_POINT:
        return SameWords(&a->Position, &b->Position, 3) && SameWords(&a->Range, &b->Range, 1);
    case D3DLIGHT_SPOT:
        return SameWords(&a->Position, &b->Position, 3) && SameWords(&a->Direction, &b->Direction, 3) &&
               SameWords(&a->Range, &b->Range, 1) && SameWords(&a->Theta, &b->Theta, 1) &&
               SameWords(&a->Phi, &b->Phi, 1);
    case D3DLIGHT_DIRECTIONAL:
        return SameWords(&a->Direction, &b->Direction, 3);
    default:
        return 1;
    }
}

RzBool RzD3D9ApplyLight(RzInt32 index, const D3DLIGHT9 *light) {
    if (index < 0 || index >= RZ_D3D9_MAX_LIGHTS || light == nullptr) {
        return 0;
    }
    // The array grows to just reach the index. With two records, index 5 makes six, and records 2
    // to 5 are zeroed, so the new lights count as switched off. A new record is always sent,
    // without a comparison.
    if (index >= RzD3D9State.lightCount) {
        const RzInt32 count = index + 1;
        void *grown = RzRealloc(RzD3D9State.lights, sizeof(RzD3D9LightRecord) * count, kLightHint);
        if (grown == nullptr) {
            return 0;
        }
        RzD3D9State.lights = static_cast<RzD3D9LightRecord *>(grown);
        std::memset(&RzD3D9State.lights[RzD3D9State.lightCount], 0,
                    sizeof(RzD3D9LightRecord) * (count - RzD3D9State.lightCount));
        RzD3D9State.lightCount = count;
    } else if (RzD3D9LightsEqual(&RzD3D9State.lights[index].light, light)) {
        return 1;
    }
    // The reference is taken after the growth above, because RzRealloc may move the records. For
    // the same reason no pointer to a record may be kept across a call of this function.
    RzD3D9LightRecord &record = RzD3D9State.lights[index];
    record.light = *light;
    if (Device() == nullptr || FAILED(Device()->SetLight(index, &record.light))) {
        // An impossible type makes the next comparison fail, so a retry sends.
        record.light.Type = static_cast<D3DLIGHTTYPE>(0);
        return 0;
    }
    return 1;
}

RzBool RzD3D9EnableLight(RzInt32 index, RzBool enable) {
    // A light that was never applied has no record to switch. The call reports success and leaves
    // the device alone.
    if (index < 0 || index >= RzD3D9State.lightCount) {
        return 1;
    }
    RzD3D9LightRecord &record = RzD3D9State.lights[index];
    const RzUInt32 flag = enable ? 1u : 0u;
    if (record.enabled == flag) {
        return 1;
    }
    // On a failure the recorded state stays as it was, so the same request is sent again next
    // time.
    if (Device() == nullptr || FAILED(Device()->LightEnable(index, flag))) {
        return 0;
    }
    record.enabled = flag;
    return 1;
}

// Forgets the records without telling the device: lights that are on there stay on.
// RzD3D9SwitchOffLights has to run first if they should go out, since it works from these records.
void RzD3D9ResetLightCache(void) {
    if (RzD3D9State.lights != nullptr) {
        RzEngineFree(RzD3D9State.lights);
    }
    RzD3D9State.lights = nullptr;
    RzD3D9State.lightCount = 0;
}

// The records keep their enabled flags, so RzD3D9ResendLights can later bring back the same set of
// lights.
void RzD3D9SwitchOffLights(void) {
    for (RzInt32 i = 0; i < RzD3D9State.lightCount && Device() != nullptr; i++) {
        if (RzD3D9State.lights[i].enabled) {
            Device()->LightEnable(i, FALSE);
        }
    }
}

RzBool RzD3D9ResendLights(void) {
    RzBool enabled = 1;
    for (RzInt32 i = 0; i < RzD3D9State.lightCount && Device() != nullptr; i++) {
        const RzD3D9LightRecord &record = RzD3D9State.lights[i];
        Device()->SetLight(i, &record.light);
        enabled = SUCCEEDED(Device()->LightEnable(i, record.enabled)) ? 1 : 0;
    }
    return enabled;
}

// ---------------------------------------------------------------------------
// Draws

RzBool RzD3D9DrawIndexed(D3DPRIMITIVETYPE type, RzInt32 baseVertex, RzUInt32 minIndex, RzUInt32 vertexCount,
                         RzUInt32 startIndex, RzUInt32 primitiveCount) {
    // State changes are queued, so they have to reach the device before the draw; otherwise it
    // would run with the states of an earlier one.
    RzD3D9FlushQueuedStates();
    if (Device() == nullptr) {
        return 0;
    }
    return SUCCEEDED(Device()->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex,
                                                    primitiveCount))
               ? 1
               : 0;
}

RzBool RzD3D9DrawVertices(D3DPRIMITIVETYPE type, RzUInt32 startVertex, RzUInt32 primitiveCount) {
    RzD3D9FlushQueuedStates();
    if (Device() == nullptr) {
        return 0;
    }
    return SUCCEEDED(Device()->DrawPrimitive(type, startVertex, primitiveCount)) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Shared vertex declarations

RzBool RzD3D9AcquireVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **out) {
    *out = nullptr;
    // The list has to end with D3DDECL_END within 65 elements. Without it the count is 0, and the
    // call fails with `out` already null.
    const RzUInt32 count = ElementCount(elements);
    if (count == 0 || Device() == nullptr) {
        return 0;
    }
    RzD3D9DriverState &s = RzD3D9State;
    for (RzInt32 i = 0; i < s.sharedDeclarationCount; i++) {
        RzD3D9SharedDeclaration &entry = s.sharedDeclarations[i];
        // Two lists are the same when their length and bytes agree. The order of the elements
        // counts too, so equal elements in another order make a second declaration.
        if (entry.elementCount != count || std::memcmp(entry.elements, elements, count * sizeof(*elements)) != 0) {
            continue;
        }
        // Each successful call hands the caller one reference to give back through
        // RzD3D9ReleaseVertexDeclaration. An entry whose declaration has gone is filled again from
        // its kept element list.
        if (entry.declaration != nullptr) {
            entry.declaration->AddRef();
        } else if (FAILED(Device()->CreateVertexDeclaration(entry.elements, &entry.declaration))) {
            entry.declaration = nullptr;
            return 0;
        }
        *out = entry.declaration;
        return 1;
    }
    // Room is made before anything is created, so a failure up to here leaves nothing to undo.
    // Growing by 16 keeps reallocations rare.
    if (s.sharedDeclarationCount == s.sharedDeclarationCapacity) {
        const RzInt32 capacity = s.sharedDeclarationCapacity + 16;
        void *grown = RzRealloc(s.sharedDeclarations, sizeof(RzD3D9SharedDeclaration) * capacity, kDeclarationListHint);
        if (grown == nullptr) {
            return 0;
        }
        s.sharedDeclarations = static_cast<RzD3D9SharedDeclaration *>(grown);
        s.sharedDeclarationCapacity = capacity;
    }
    D3DVERTEXELEMENT9 *copy = static_cast<D3DVERTEXELEMENT9 *>(RzMalloc(count * sizeof(*elements), kDeclarationCopyHint));
    if (copy == nullptr) {
        return 0;
    }
    std::memcpy(copy, elements, count * sizeof(*elements));
    IDirect3DVertexDeclaration9 *declaration = nullptr;
    if (FAILED(Device()->CreateVertexDeclaration(copy, &declaration)) || declaration == nullptr) {
        RzEngineFree(copy);
        return 0;
    }
    // The count goes up only now that both the copy and the declaration exist, so the list never
    // holds a half-filled entry. The reference from the creation goes to the caller; the entry
    // keeps none of its own.
    RzD3D9SharedDeclaration &entry = s.sharedDeclarations[s.sharedDeclarationCount++];
    entry.declaration = declaration;
    entry.elementCount = count;
    entry.elements = copy;
    *out = declaration;
    return 1;
}

RzInt32 RzD3D9ReleaseVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) {
    if (declaration == nullptr) {
        return 0;
    }
    for (RzInt32 i = 0; i < RzD3D9State.sharedDeclarationCount; i++) {
        RzD3D9SharedDeclaration &entry = RzD3D9State.sharedDeclarations[i];
        if (entry.declaration == declaration) {
            const ULONG left = declaration->Release();
            if (left == 0) {
                // The entry and its element list stay for a later request. With two holders the
                // first release returns 1 and changes nothing here; the second returns 0 and
                // clears the pointer.
                entry.declaration = nullptr;
                if (RzD3D9State.declarationCache == declaration) {
                    // A declaration created later may get the same address, and the cache would
                    // then take it for bound and skip the device call.
                    RzD3D9State.declarationCache = RzD3D9Unset<IDirect3DVertexDeclaration9>();
                }
            }
            return static_cast<RzInt32>(left);
        }
    }
    // A declaration that is not in the list is not released, and the result is 0, the same as
    // after a last release.
    return 0;
}

void RzD3D9SharedDeclarationsDestroy(void) {
    RzD3D9DriverState &s = RzD3D9State;
    for (RzInt32 i = 0; i < s.sharedDeclarationCount; i++) {
        RzD3D9SharedDeclaration &entry = s.sharedDeclarations[i];
        if (entry.declaration != nullptr) {
            // Each holder releases its own reference; by the time the device
            // stops only the immediate 2D module's is left (it closes after
            // the list), so the one release here is the last.
            const ULONG left = entry.declaration->Release();
            assert(left == 0 && "a shared vertex declaration is still held when the device stops");
            // Without assertions `left` would otherwise be unused and draw a warning.
            static_cast<void>(left);
            entry.declaration = nullptr;
        }
        // The element copy belongs to the entry and is freed even when its declaration has already
        // gone.
        RzEngineFree(entry.elements);
    }
    if (s.sharedDeclarations != nullptr) {
        RzEngineFree(s.sharedDeclarations);
    }
    s.sharedDeclarations = nullptr;
    s.sharedDeclarationCount = 0;
    s.sharedDeclarationCapacity = 0;
}

// ---------------------------------------------------------------------------
// Creation helpers

RzBool RzD3D9NewIndexBuffer16(RzUInt32 indexCount, IDirect3DIndexBuffer9 **out) {
    *out = nullptr;
    // The size is in bytes, two for each 16-bit index, so 300 indices take 600. A buffer in the
    // managed pool survives a device reset without being created again.
    return Device() != nullptr && SUCCEEDED(Device()->CreateIndexBuffer(indexCount * 2, D3DUSAGE_WRITEONLY,
                                                                         D3DFMT_INDEX16, D3DPOOL_MANAGED, out, nullptr))
               ? 1
               : 0;
}

RzBool RzD3D9NewIndexBuffer32(RzUInt32 indexCount, IDirect3DIndexBuffer9 **out) {
    *out = nullptr;
    return Device() != nullptr && SUCCEEDED(Device()->CreateIndexBuffer(indexCount * 4, D3DUSAGE_WRITEONLY,
                                                                         D3DFMT_INDEX32, D3DPOOL_MANAGED, out, nullptr))
               ? 1
               : 0;
}

// The bind cache is unset after a successful creation; otherwise RzD3D9BindVertexShader could find
// an equal pointer and never send the new shader.
RzBool RzD3D9NewVertexShader(const DWORD *byteCode, IDirect3DVertexShader9 **out) {
    *out = nullptr;
    if (Device() == nullptr || FAILED(Device()->CreateVertexShader(byteCode, out))) {
        return 0;
    }
    // A new shader may sit at the address of one released earlier.
    RzD3D9State.vertexShaderCache = RzD3D9Unset<IDirect3DVertexShader9>();
    return 1;
}

RzBool RzD3D9NewPixelShader(const DWORD *byteCode, IDirect3DPixelShader9 **out) {
    *out = nullptr;
    if (Device() == nullptr || FAILED(Device()->CreatePixelShader(byteCode, out))) {
        return 0;
    }
    // The same reuse of addresses as for vertex shaders.
    RzD3D9State.pixelShaderCache = RzD3D9Unset<IDirect3DPixelShader9>();
    return 1;
}

RzUInt32 RzD3D9ReleaseInterface(IUnknown *object) { return object != nullptr ? object->Release() : 0; }

// ---------------------------------------------------------------------------
// Frustum tests

RzBool RzD3D9SphereInsideFrustum(const RzCamera *camera, const RzReal *sphere) {
    const RzV3d centre = {sphere[0], sphere[1], sphere[2]};
    const RzReal radius = sphere[3];
    for (const RzFrustumPlane &plane : camera->frustumPlanes) {
        // The normals point out of the frustum, so inside points have negative distances. The
        // whole sphere has to be inside: with radius 2, a centre at -5 passes and one at -1 fails.
        // At exactly -2 it touches the plane and still passes.
        if (RzV3dDot(&plane.normal, &centre) - plane.distance > -radius) {
            return 0;
        }
    }
    return 1;
}

RzBool RzD3D9BoxInsideFrustum(const RzCamera *camera, const RzBoundBox *box) {
    for (const RzFrustumPlane &plane : camera->frustumPlanes) {
        // Picks the corner that lies farthest along the plane's normal, with `positive` choosing
        // maximum or minimum for each axis. If that corner is inside, the other seven are too, so
        // one test per plane is enough.
        const RzV3d corner = {plane.positive[0] ? box->maximum.x : box->minimum.x,
                              plane.positive[1] ? box->maximum.y : box->minimum.y,
                              plane.positive[2] ? box->maximum.z : box->minimum.z};
        // With normal (1, 0, 0) and distance 10, a box from x = 4 to 12 is tested at 12 and fails,
        // although part of it is inside. A zero therefore means not wholly inside, not invisible.
        if (RzV3dDot(&plane.normal, &corner) > plane.distance) {
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Resets

void RzD3D9ResetBindingCaches(void) {
    // Everything is set to the unset marker and not to null, since a null entry would let a
    // request to unbind be skipped. Render targets, depth-stencil, transforms and lights are left
    // to RzD3D9ResetCachesGetDevice.
    RzD3D9DriverState &s = RzD3D9State;
    s.declarationCache = RzD3D9Unset<IDirect3DVertexDeclaration9>();
    s.vertexShaderCache = RzD3D9Unset<IDirect3DVertexShader9>();
    s.pixelShaderCache = RzD3D9Unset<IDirect3DPixelShader9>();
    s.indexBufferCache = RzD3D9Unset<IDirect3DIndexBuffer9>();
    s.viewportKnown = 0;
    for (RzD3D9StreamBinding &stream : s.streamCache) {
        stream.buffer = RzD3D9Unset<IDirect3DVertexBuffer9>();
        stream.offset = 0;
        stream.stride = 0;
    }
}

RzBool RzD3D9ResetTransformCache(void) {
    RzD3D9State.worldIsIdentity = 0;
    if (RzD3D9State.transformPool == nullptr) {
        // Without a pool no slot can own memory, so the pointers are cleared without freeing them.
        // With one, they go back to the pool before it is purged.
        for (D3DMATRIX *&slot : RzD3D9State.transformCache) {
            slot = nullptr;
        }
        if (TransformPool() == nullptr) {
            return 0;
        }
    } else {
        for (RzUInt32 state = 0; state < RZ_D3D9_TRANSFORM_SLOTS; state++) {
            FreeTransformSlot(state);
        }
        RzEntryPoolPurge(RzD3D9State.transformPool);
    }
    D3DMATRIX *world = static_cast<D3DMATRIX *>(RzEntryPoolAlloc(RzD3D9State.transformPool, kTransformPoolHint));
    if (world == nullptr) {
        return 0;
    }
    *world = kIdentity;
    // The world slot starts out holding the identity, so an identity applied next matches it and
    // no SetTransform goes out. This counts on the device having the identity as its world matrix
    // at this point.
    RzD3D9State.transformCache[kWorldSlot] = world;
    return 1;
}

void RzD3D9TransformCacheDestroy(void) {
    if (RzD3D9State.transformPool != nullptr) {
        // The slots lie in the pool's memory, so they are handed back before the pool is deleted.
        for (RzUInt32 state = 0; state < RZ_D3D9_TRANSFORM_SLOTS; state++) {
            FreeTransformSlot(state);
        }
        RzEntryPoolDelete(RzD3D9State.transformPool);
        RzD3D9State.transformPool = nullptr;
    }
    for (D3DMATRIX *&slot : RzD3D9State.transformCache) {
        slot = nullptr;
    }
    RzD3D9State.worldIsIdentity = 0;
}

IDirect3DDevice9 *RzD3D9ResetCachesGetDevice(void) {
    // Targets and depth-stencil are unset here because RzD3D9ResetBindingCaches does not cover
    // them. After this call the next bind of each kind goes to the device.
    RzD3D9State.depthStencilCache = RzD3D9Unset<IDirect3DSurface9>();
    for (IDirect3DSurface9 *&target : RzD3D9State.renderTargetCache) {
        target = RzD3D9Unset<IDirect3DSurface9>();
    }
    RzD3D9ResetBindingCaches();
    // The transform cache lives in a pool that the driver's close destroys:
    // without a device of this driver (another driver installed) nothing
    // would destroy it, and its pointer would outlive the engine's memory.
    if (RzD3D9State.device != nullptr) {
        RzD3D9ResetTransformCache();
    }
    RzD3D9ResetLightCache();
    // May be null; the caches have been reset in that case too, apart from the transforms.
    return RzD3D9State.device;
}

void RzD3D9UnbindAll(void) {
    // Talks to the device directly and leaves the caches as they were, so they still name the old
    // bindings afterwards. RzD3D9ResetBindingCaches has to follow before binding through the
    // caches again.
    IDirect3DDevice9 *device = Device();
    if (device == nullptr) {
        return;
    }
    for (DWORD stage = 0; stage < RZ_D3D9_STAGES; stage++) {
        // Clearing each stage, stream and shader makes the device give up its hold on those
        // objects, so that their owners' last release can free them.
        device->SetTexture(stage, nullptr);
    }
    device->SetIndices(nullptr);
    for (UINT stream = 0; stream < RZ_D3D9_STREAMS; stream++) {
        device->SetStreamSource(stream, nullptr, 0, 0);
    }
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    device->SetVertexShader(nullptr);
}
