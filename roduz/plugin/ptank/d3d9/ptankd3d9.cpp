// Particle tanks on Direct3D 9: creation of the device side of a tank, the
// per-frame vertex locks and the draw.
#include "ptankd3d9.h"

#include <cmath>
#include <cstring>

#include "baclump.h"
#include "bacamera.h"
#include "badevice.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "d3d9device.h"
#include "d3d9lights.h"
#include "d3d9rendst.h"
#include "d3d9vertexbuffer.h"
#include "plcore/baerr.h"

namespace {

// State shared by the whole module. A setup fills owner, vertexBuffer, firstVertex, vertexCount,
// stride and pointSprites, the unlock clears locked, and the render reads them and then forgets
// them. Since there is one record for all tanks, each tank's setup, finish and render must run in
// that order before the next tank's setup. The vertexBuffer pointer is borrowed from the ring and
// is never released through this field.
struct Module {
    IDirect3DIndexBuffer9 *indices;
    RzUInt32 indexCapacity;
    RzReal maxPointSize;
    RzBool perVertexPointSize;
    // The last setup's vertices and the tank they belong to.
    const RzpPTankData *owner;
    // Null means there is nothing to draw; the fields after it then hold leftovers from an earlier
    // tank.
    IDirect3DVertexBuffer9 *vertexBuffer;
    // Counted in vertices of the current stride, not in bytes.
    RzUInt32 firstVertex;
    RzUInt32 vertexCount;
    RzUInt32 stride;
    RzBool pointSprites;
    RzBool locked;
    // Meaningful only while the declaration cache holds FvfMarker(); any other bind makes it
    // stale.
    RzUInt32 fvf;
    // The tanks' own vertex ring. Each tank's vertices follow the previous
    // tank's under a no-overwrite lock; only vertices that no longer fit
    // discard the buffer and start again at its beginning. A discard may make
    // the device wait for the renderer, so it comes once per wrap instead of
    // once per tank. The buffer comes from the driver's dynamic pool, which
    // releases and re-creates it across a device reset.
    IDirect3DVertexBuffer9 *ring;
    RzUInt32 ringSize;
    // Byte offset just past the last locked range. Zero makes the next lock a discard.
    RzUInt32 ringFill;
};
// The values are positional, so a new field needs its value at the same place here. The point size
// starts at 1, the value it also has after a close.
Module gModule = {nullptr, 0, 1.0f, RZ_FALSE, nullptr, nullptr, 0, 0, 0, RZ_FALSE, RZ_FALSE, 0, nullptr, 0, 0};

// Smallest ring size, 262144 bytes. With the largest quad stride of 36 bytes it holds 7281
// vertices, which is 1820 whole quads.
const RzUInt32 kRingBytes = 0x40000;

RzBool PlatformOpen(RzUInt32, RzRenderPipeline **);
void PlatformClose(RzRenderPipeline **);

const RzpPTankPlatformOps kOps = {{nullptr, RzpPTankD3D9Create, RzpPTankInstance, RzpPTankD3D9Render}};
const RzpPTankPlatform kPlatform = {RzpPTankPlatformOps::kVersion, PlatformOpen, PlatformClose, &kOps};

// The declaration cache holds this while the device draws with an FVF the
// tanks set: it equals no real declaration, so the next declaration bind
// reaches the device, and it differs from the value a reset leaves.
IDirect3DVertexDeclaration9 *FvfMarker() {
    // All bits set except the lowest. The result is a tag to compare with and must never be
    // dereferenced.
    return reinterpret_cast<IDirect3DVertexDeclaration9 *>(~static_cast<RzUIntPtr>(1));
}

void SetFvf(RzUInt32 fvf) {
    // Both tests are needed: the marker says that an FVF is still what the device uses, and the
    // stored value says which one.
    if (RzD3D9State.declarationCache == FvfMarker() && gModule.fvf == fvf) return;
    if (RzD3D9State.device == nullptr || FAILED(RzD3D9State.device->SetFVF(fvf))) {
        // After a failure the device's state is unknown, so the cache is marked unset and neither
        // an FVF nor a declaration is skipped next time as already bound.
        RzD3D9State.declarationCache = RzD3D9Unset<IDirect3DVertexDeclaration9>();
        return;
    }
    RzD3D9State.declarationCache = FvfMarker();
    gModule.fvf = fvf;
}

// Direct3D takes float render states as a DWORD with the same bits, not as a converted number:
// 1.0f must be passed as 0x3F800000, not as 1. Copying the bytes avoids the aliasing trouble of a
// pointer cast.
RzUInt32 FloatBits(RzReal value) {
    RzUInt32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void ReleaseIndices() {
    if (gModule.indices == nullptr) return;
    // The cache must not keep pointing at a released buffer: a later buffer created at the same
    // address would look as if it were already bound.
    if (RzD3D9State.indexBufferCache == gModule.indices) RzD3D9BindIndexBuffer(nullptr);
    RzD3D9ReleaseInterface(gModule.indices);
    gModule.indices = nullptr;
    gModule.indexCapacity = 0;
}

// A tank is drawn with one material, the first of its geometry. The result may be null, and
// callers test for that.
RzSurfaceMaterial *FirstMaterial(const RzDrawableAtomic *atomic) {
    return atomic->geometry ? RzMaterialArrayGet(&atomic->geometry->materials, 0) : nullptr;
}

// Drops the claim on the last setup's vertices without touching the ring, so the bytes stay where
// they are and ringFill still counts them. The stride, first vertex and point sprite flag are left
// alone because a null vertexBuffer already stops the render.
void Forget() {
    gModule.owner = nullptr;
    gModule.vertexBuffer = nullptr;
    gModule.vertexCount = 0;
    gModule.locked = RZ_FALSE;
}

// Does not clear vertexBuffer, which may point at the same buffer, so callers pair it with
// Forget().
void ReleaseRing() {
    if (gModule.ring != nullptr) RzD3D9DynamicBufferRelease(gModule.ring);
    gModule.ring = nullptr;
    gModule.ringSize = 0;
    gModule.ringFill = 0;
}

// Locks `vertices` vertices of the stride in the ring: after the last ones
// (no-overwrite) while they fit, else from the start (discard). The ring
// grows to hold a tank larger than it. 1 / 0.
RzBool LockRing(RzUInt32 stride, RzUInt32 vertices, IDirect3DVertexBuffer9 **buffer, void **data, RzUInt32 *first) {
    // The stride is tested first because it is the divisor. The limit keeps stride * vertices from
    // wrapping: at 36 bytes, up to 59652323 vertices pass.
    if (stride == 0 || vertices == 0 || vertices > 0x7FFFFFFFu / stride) return RZ_FALSE;
    const RzUInt32 bytes = stride * vertices;
    if (gModule.ring == nullptr || gModule.ringSize < bytes) {
        // Growing replaces the ring and sets ringFill to 0, so the lock below starts at the
        // beginning with a discard.
        ReleaseRing();
        const RzUInt32 size = bytes > kRingBytes ? bytes : kRingBytes;
        if (!RzD3D9DynamicBufferAcquire(size, &gModule.ring)) {
            gModule.ring = nullptr;
            return RZ_FALSE;
        }
        gModule.ringSize = size;
    }
    // The render binds the stream at offset 0 and finds the tank by vertex number, so the start
    // must be a multiple of this stride, although the previous tank may have used another. With
    // ringFill 100 and stride 24 the start becomes 120, which is vertex 5.
    RzUInt32 start = (gModule.ringFill + stride - 1) / stride * stride;
    DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    // The ring holds at least `bytes` here, so the subtraction cannot wrap. A range that ends
    // exactly at the end of the ring still fits. An empty ring also takes the discard path.
    if (start == 0 || gModule.ringFill > gModule.ringSize || start > gModule.ringSize - bytes) {
        start = 0;
        flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    }
    if (FAILED(gModule.ring->Lock(start, bytes, data, flags))) {
        *data = nullptr;
        return RZ_FALSE;
    }
    // Advanced only once the lock has succeeded, so a failed lock uses up no space.
    gModule.ringFill = start + bytes;
    *buffer = gModule.ring;
    *first = start / stride;
    return RZ_TRUE;
}

// Locks `vertices` vertices of the stride for the tank. 1 / 0.
RzBool LockVertices(const RzpPTankData *tank, RzUInt32 stride, RzUInt32 vertices, void **data) {
    // Forgetting first means a failed lock leaves nothing behind that a render could take for this
    // tank's vertices.
    Forget();
    IDirect3DVertexBuffer9 *buffer = nullptr;
    RzUInt32 first = 0;
    if (!LockRing(stride, vertices, &buffer, data, &first)) return RZ_FALSE;
    gModule.owner = tank;
    gModule.vertexBuffer = buffer;
    gModule.firstVertex = first;
    gModule.vertexCount = vertices;
    gModule.stride = stride;
    gModule.locked = RZ_TRUE;
    return RZ_TRUE;
}

RzpPTankLock At(void *data, RzUInt32 offset, RzUInt32 stride) {
    return RzpPTankLock{static_cast<RzUInt8 *>(data) + offset, static_cast<RzInt32>(stride)};
}

// Points the context's position, normal and colour streams into locked
// vertices; normals and colours are written only when the geometry has them.
void LockedStreams(RzpPTankInstanceContext *context, void *data, RzUInt32 stride, RzUInt32 flags, RzUInt32 normalAt,
                   RzUInt32 colourAt) {
    // The stream addresses point into the locked range, so they are valid only until the finish
    // callback unlocks it.
    context->positionsOut = RZ_TRUE;
    context->positions = At(data, 0, stride);
    context->normalsOut = (flags & RZ_GEOMETRY_NORMALS) ? RZ_TRUE : RZ_FALSE;
    context->normals = At(data, normalAt, stride);
    context->coloursOut = (flags & RZ_GEOMETRY_PRELIT) ? RZ_TRUE : RZ_FALSE;
    context->colours = At(data, colourAt, stride);
}

void Rotate(RzV3d *right, RzV3d *up, RzReal theta) {
    const RzReal c = std::cos(theta), s = std::sin(theta);
    // Both inputs are copied first because *right is overwritten before *up is computed. At a
    // quarter turn (c = 0, s = 1) the new right is -u and the new up is r, so lengths and the
    // right angle between them are kept.
    const RzV3d r = *right, u = *up;
    *right = RzV3d{c * r.x - s * u.x, c * r.y - s * u.y, c * r.z - s * u.z};
    *up = RzV3d{s * r.x + c * u.x, s * r.y + c * u.y, s * r.z + c * u.z};
}

// The platform record's open: the device's maximum point size and
// per-vertex point size support. 1. Its close releases the shared index
// buffer; the maximum point size reads 1 again.
RzBool PlatformOpen(RzUInt32, RzRenderPipeline **) {
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    // Without device capabilities the fallback is a size of 1 and no per-vertex size. Create
    // passes both values on when it asks whether point sprites are allowed, so they have to be set
    // before tanks are created.
    gModule.maxPointSize = caps ? caps->MaxPointSize : 1.0f;
    gModule.perVertexPointSize = caps && (caps->FVFCaps & D3DFVFCAPS_PSIZE) ? RZ_TRUE : RZ_FALSE;
    Forget();
    return RZ_TRUE;
}

void PlatformClose(RzRenderPipeline **) {
    // The indices and the ring are shared by all tanks, so they are given up here and not with a
    // single tank.
    ReleaseIndices();
    ReleaseRing();
    Forget();
    gModule.maxPointSize = 1.0f;
    gModule.perVertexPointSize = RZ_FALSE;
}

}  // namespace

// ---------------------------------------------------------------------------
// Plug-in

const RzpPTankCallbackTable *RzpPTankD3D9Table(void) { return &kOps.table; }

RzBool RzpPTankD3D9Attach(void) {
    // The platform record goes first; if it is refused, the tank plug-in is not attached.
    return RzEngineAttachPlatform(&kPlatform) && RzpPTankAttach() ? RZ_TRUE : RZ_FALSE;
}

RzpPTankD3D9ModuleInfo RzpPTankD3D9Module(void) {
    // A snapshot by value. The buffer pointers carry no added reference and go stale when the
    // module releases or replaces the buffers.
    return RzpPTankD3D9ModuleInfo{gModule.indices,      gModule.indexCapacity, gModule.maxPointSize,
                                  gModule.perVertexPointSize, gModule.vertexBuffer, gModule.firstVertex,
                                  gModule.vertexCount,  gModule.stride,        gModule.pointSprites};
}

// ---------------------------------------------------------------------------
// Creation

RzBool RzpPTankD3D9ReserveQuadIndices(RzInt32 particles) {
    // One draw never takes more than this many quads. Larger tanks reuse the same indices with a
    // higher base vertex, so the buffer need not grow past the cap.
    const RzInt32 quads = particles < RZP_PTANK_D3D9_QUADS_PER_DRAW ? particles : RZP_PTANK_D3D9_QUADS_PER_DRAW;
    if (quads <= 0) return RZ_TRUE;
    const RzUInt32 needed = static_cast<RzUInt32>(quads) * 6;
    if (gModule.indices && gModule.indexCapacity >= needed) return RZ_TRUE;
    // The old buffer goes before the new one is made, so on failure the module has no indices and
    // a capacity of 0, and the next call tries again.
    ReleaseIndices();
    IDirect3DIndexBuffer9 *buffer = nullptr;
    void *data = nullptr;
    // If creation fails, the lock is not attempted. If only the lock fails, the new buffer exists
    // and is released below.
    if (!RzD3D9NewIndexBuffer16(needed, &buffer) || FAILED(buffer->Lock(0, 0, &data, 0))) {
        if (buffer) RzD3D9ReleaseInterface(buffer);
        RzErrorSet(RZP_PTANK_PLUGIN_ID, RZP_PTANK_ERR_DEVICE);
        return RZ_FALSE;
    }
    RzUInt16 *index = static_cast<RzUInt16 *>(data);
    // Each quad becomes two triangles that share the diagonal from its first to its third corner.
    // Quad 1 starts at vertex 4 and gives 4, 5, 6 and 4, 6, 7, so the corners must be written in
    // order around the quad.
    for (RzInt32 i = 0; i < quads; ++i) {
        const RzUInt16 v = static_cast<RzUInt16>(4 * i);
        *index++ = v;
        *index++ = static_cast<RzUInt16>(v + 1);
        *index++ = static_cast<RzUInt16>(v + 2);
        *index++ = v;
        *index++ = static_cast<RzUInt16>(v + 2);
        *index++ = static_cast<RzUInt16>(v + 3);
    }
    buffer->Unlock();
    gModule.indices = buffer;
    gModule.indexCapacity = needed;
    return RZ_TRUE;
}

RzBool RzpPTankD3D9Create(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32 maxCount, RzUInt32 dataFlags,
                          RzUInt32 platformFlags) {
    // This choice fixes the tank's kind: it decides the geometry flags, whether indices are
    // needed, and which setup and callbacks are installed.
    const RzBool points =
        RzpPTankPointSpritesAllowed(dataFlags, platformFlags, gModule.maxPointSize, gModule.perVertexPointSize);
    if (!RzpPTankBuildGeometry(atomic, RzpPTankGeometryFlags(dataFlags, points))) return RZ_FALSE;
    // Reserving for the maximum count up front lets the render's own reserve call normally return
    // at once.
    if (!points && !RzpPTankD3D9ReserveQuadIndices(maxCount)) return RZ_FALSE;
    tank->constColour = RzRGBA{0, 0, 0, 255};
    RzpPTankChooseCallbacks(tank);
    if (points) {
        // Runs after the general choice so that the point versions replace what was chosen there.
        RzpPTankUsePointCallbacks(tank);
        tank->setup = RzpPTankD3D9PointSetup;
    } else {
        tank->setup = RzpPTankD3D9QuadSetup;
    }
    tank->finish = RzpPTankD3D9VertexUnlock;
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Per frame

RzBool RzpPTankD3D9QuadSetup(RzpPTankInstanceContext *context, RzDrawableAtomic *atomic, RzpPTankData *tank,
                             RzInt32 count, RzUInt32) {
    // Comes before the early exits, so a setup that fails for any reason leaves nothing to draw.
    Forget();
    RzPolyGeometry *geometry = atomic->geometry;
    if (geometry == nullptr || count <= 0) return RZ_FALSE;
    const RzSurfaceMaterial *material = FirstMaterial(atomic);
    if (material && material->texture) {
        // The flag is renewed each frame because the material's texture may have changed. It
        // decides here whether vertices carry texture coordinates, and in the render whether the
        // FVF names them.
        geometry->flags |= RZ_GEOMETRY_TEXTURED;
    } else {
        geometry->flags &= ~RZ_GEOMETRY_TEXTURED;
    }

    // A constant matrix is used as it stands; the constant rotation is applied only to axes taken
    // from the camera.
    if (tank->dataFlags & RZP_PTANK_CONST_MATRIX) {
        context->right = tank->constMatrix.right;
        context->up = tank->constMatrix.up;
    } else {
        const RzCamera *camera = RzEngineInstance->curCamera;
        RzFrame *frame = camera ? RzCameraFrame(camera) : nullptr;
        if (frame == nullptr) return RZ_FALSE;
        const RzAffineMatrix *view = RzFrameWorldMatrix(frame);
        RzV3dNegate(&context->right, &view->right);
        context->up = view->up;
        // A per-particle rotation takes the place of the constant one.
        if ((tank->dataFlags & (RZP_PTANK_CONST_ROTATION | RZP_PTANK_ROTATION)) == RZP_PTANK_CONST_ROTATION) {
            Rotate(&context->right, &context->up, tank->constRotation);
        }
    }

    const RzUInt32 flags = geometry->flags;
    // Components are packed in FVF order: position 12 bytes, normal 12, colour 4, texture
    // coordinates 8. With all of them the offsets are 0, 12, 24 and 28 and the stride is 36;
    // without normals, colour moves to 12, texture coordinates to 16 and the stride is 24. The
    // render builds its FVF from the same flags, so they must not change in between.
    RzUInt32 stride = 12;
    const RzUInt32 normalAt = stride;
    if (flags & RZ_GEOMETRY_NORMALS) stride += 12;
    const RzUInt32 colourAt = stride;
    if (flags & RZ_GEOMETRY_PRELIT) stride += 4;
    const RzUInt32 texAt = stride;
    if (flags & RZ_GEOMETRY_TEXTURED) stride += 8;

    void *data = nullptr;
    // Four corners for each particle: 100 particles with a stride of 24 lock 400 vertices, or 9600
    // bytes.
    if (!LockVertices(tank, stride, 4 * static_cast<RzUInt32>(count), &data)) return RZ_FALSE;
    gModule.pointSprites = RZ_FALSE;
    LockedStreams(context, data, stride, flags, normalAt, colourAt);
    context->texCoordsOut = (flags & RZ_GEOMETRY_TEXTURED) ? RZ_TRUE : RZ_FALSE;
    context->texCoords = At(data, texAt, stride);
    return RZ_TRUE;
}

RzBool RzpPTankD3D9PointSetup(RzpPTankInstanceContext *context, RzDrawableAtomic *atomic, RzpPTankData *tank,
                              RzInt32 count, RzUInt32) {
    Forget();
    RzPolyGeometry *geometry = atomic->geometry;
    if (geometry == nullptr || count <= 0) return RZ_FALSE;
    // Point vertices carry no texture coordinates, since Direct3D spreads the texture over each
    // sprite by itself. Clearing the flag keeps them out of the render's FVF; the texture is still
    // bound from the material.
    geometry->flags &= ~RZ_GEOMETRY_TEXTURED;
    const RzUInt32 flags = geometry->flags;
    RzUInt32 stride = 12;
    const RzUInt32 normalAt = stride;
    if (flags & RZ_GEOMETRY_NORMALS) stride += 12;
    // The FVF layout places the point size after the normal and before the colour, so it has to be
    // counted before colourAt is taken. With normals, size and colour, the colour is at 28 and the
    // stride is 32.
    if (tank->dataFlags & RZP_PTANK_SIZE) stride += 4;
    const RzUInt32 colourAt = stride;
    if (flags & RZ_GEOMETRY_PRELIT) stride += 4;

    void *data = nullptr;
    if (!LockVertices(tank, stride, static_cast<RzUInt32>(count), &data)) return RZ_FALSE;
    gModule.pointSprites = RZ_TRUE;
    LockedStreams(context, data, stride, flags, normalAt, colourAt);
    return RZ_TRUE;
}

RzBool RzpPTankD3D9VertexUnlock(RzpPTankInstanceContext *, RzDrawableAtomic *, RzpPTankData *) {
    // The test makes this harmless after a failed setup or when called twice. The owner and vertex
    // range stay in place for the render, which refuses to draw while the lock is held.
    if (gModule.locked) {
        gModule.vertexBuffer->Unlock();
        gModule.locked = RZ_FALSE;
    }
    return RZ_TRUE;
}

RzBool RzpPTankD3D9Render(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32 count) {
    const RzPolyGeometry *geometry = atomic->geometry;
    // Only the vertices a successful setup wrote for this tank are drawn.
    if (gModule.vertexBuffer == nullptr || gModule.locked || gModule.owner != tank || geometry == nullptr ||
        count <= 0) {
        return RZ_FALSE;
    }
    const RzBool points = gModule.pointSprites;
    RzUInt32 vertices = points ? static_cast<RzUInt32>(count) : 4 * static_cast<RzUInt32>(count);
    // A count above what the setup locked is cut down, so the draw does not run into vertices of
    // another tank or unwritten space.
    if (vertices > gModule.vertexCount) vertices = gModule.vertexCount;
    if (!points && !RzpPTankD3D9ReserveQuadIndices(count)) {
        Forget();
        return RZ_FALSE;
    }

    const RzUInt32 flags = geometry->flags;
    // Must describe exactly the vertex layout that the setup built, or the device reads the
    // components at the wrong offsets.
    RzUInt32 fvf = D3DFVF_XYZ;
    if (flags & RZ_GEOMETRY_NORMALS) fvf |= D3DFVF_NORMAL;
    if (flags & RZ_GEOMETRY_PRELIT) fvf |= D3DFVF_DIFFUSE;
    if (flags & RZ_GEOMETRY_TEXTURED) fvf |= D3DFVF_TEX1;
    if (points && (tank->dataFlags & RZP_PTANK_SIZE)) fvf |= D3DFVF_PSIZE;

    RzD3D9AtomicLightingDefault(atomic);
    RzD3D9ApplyWorldMatrix(nullptr);
    // Read after the atomic's lighting has been applied, because the colour choice below depends
    // on it. The shade mode is kept so that it can be put back after the draw.
    RzUInt32 lighting = 0, shadeMode = 0;
    RzD3D9CachedRenderState(D3DRS_LIGHTING, &lighting);
    RzD3D9CachedRenderState(D3DRS_SHADEMODE, &shadeMode);
    RzD3D9QueueRenderState(D3DRS_NORMALIZENORMALS, FALSE);

    RzSurfaceMaterial *material = FirstMaterial(atomic);
    const bool textured = material && material->texture;
    const RzUInt32 d = tank->dataFlags;
    // With lighting off and no colours in the tank's data, one colour serves the whole tank, so it
    // goes into the texture factor and the vertices need not carry it.
    const bool tfactor =
        !lighting && (d & (RZP_PTANK_COLOUR | RZP_PTANK_VERTEX_COLOURS | RZP_PTANK_CONST_VERTEX_COLOURS)) == 0;
    if (tfactor) {
        RzD3D9QueueRenderState(D3DRS_TEXTUREFACTOR, RzpPTankArgb(tank->constColour));
        RzD3D9QueueRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        // With a texture the factor multiplies it. Without one, only the second argument, the
        // factor, is used and the texture argument is ignored.
        const RzUInt32 op = textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
        RzD3D9QueueTextureStageState(0, D3DTSS_COLOROP, op);
        RzD3D9QueueTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        RzD3D9QueueTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAOP, op);
        RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    } else {
        // Here the tank has particle colours but none per vertex, so the four corners share one
        // colour and flat shading gives the same picture as interpolation.
        if (!lighting && (d & (RZP_PTANK_VERTEX_COLOURS | RZP_PTANK_CONST_VERTEX_COLOURS)) == 0) {
            RzD3D9QueueRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        }
        RzD3D9QueueStage0TextureModulate(textured ? RZ_TRUE : RZ_FALSE);
    }

    RzD3D9QueueRenderState(D3DRS_CLIPPING, TRUE);
    RzD3D9BindPixelShader(nullptr);
    RzD3D9BindVertexShader(nullptr);
    SetFvf(fvf);
    RzD3D9BindTextureToStage(material ? material->texture : nullptr, 0);

    RzInt32 savedSource = 0, savedDestination = 0;
    const bool blend = tank->vertexAlpha == 1;
    if (blend) {
        // The engine's blend modes are saved because the tank's own pair replaces them; they are
        // restored after the draw.
        RzRenderStateQuery(RZ_RS_SOURCE_BLEND, &savedSource);
        RzRenderStateQuery(RZ_RS_DESTINATION_BLEND, &savedDestination);
        RzD3D9SetSourceBlendMode(static_cast<RzUInt32>(tank->blendSource));
        RzD3D9SetDestinationBlendMode(static_cast<RzUInt32>(tank->blendDestination));
        RzD3D9SetAlphaBlending(RZ_TRUE);
    } else {
        RzD3D9SetAlphaBlending(RZ_FALSE);
    }
    if (lighting && material) RzD3D9ApplySurfaceMaterial(&material->lighting.ambient, &material->colour.red, flags);

    RzD3D9BindStreamSource(0, gModule.vertexBuffer, 0, gModule.stride);
    const RzUInt32 first = gModule.firstVertex;
    if (points) {
        RzD3D9QueueRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
        RzD3D9QueueRenderState(D3DRS_POINTSCALEENABLE, TRUE);
        // Sizes all points when the vertices carry none; a size in the vertex takes its place.
        RzD3D9QueueRenderState(D3DRS_POINTSIZE, FloatBits(tank->constSize[0]));
        RzD3D9QueueRenderState(D3DRS_POINTSIZE_MIN, FloatBits(0.0f));
        RzD3D9QueueRenderState(D3DRS_POINTSIZE_MAX, FloatBits(gModule.maxPointSize));
        // Direct3D multiplies the size by the viewport height and by 1 / sqrt(A + B*D + C*D*D).
        // With A = B = 0 and C = 0.5 this is about 1.414 / D, so a point twice as far away is
        // drawn half as large.
        RzD3D9QueueRenderState(D3DRS_POINTSCALE_A, FloatBits(0.0f));
        RzD3D9QueueRenderState(D3DRS_POINTSCALE_B, FloatBits(0.0f));
        RzD3D9QueueRenderState(D3DRS_POINTSCALE_C, FloatBits(0.5f));
        // Splits the tank into draws of limited length; the last one takes what remains.
        for (RzUInt32 done = 0; done < vertices;) {
            const RzUInt32 n = vertices - done < RZP_PTANK_D3D9_POINTS_PER_DRAW ? vertices - done
                                                                                 : RZP_PTANK_D3D9_POINTS_PER_DRAW;
            RzD3D9DrawVertices(D3DPT_POINTLIST, first + done, n);
            done += n;
        }
        RzD3D9QueueRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
        RzD3D9QueueRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    } else {
        RzD3D9BindIndexBuffer(gModule.indices);
        const RzUInt32 chunk = 4 * RZP_PTANK_D3D9_QUADS_PER_DRAW;
        RzUInt32 base = first;
        RzUInt32 n = vertices;
        // Each full draw reuses the indices from 0 and only moves the base vertex. Four vertices
        // make two triangles, hence chunk / 2. A tank of chunk + 40 vertices starting at vertex
        // 100 gives one full draw at base 100, then 40 vertices and 20 triangles at base 100 +
        // chunk.
        while (n > chunk) {
            RzD3D9DrawIndexed(D3DPT_TRIANGLELIST, static_cast<RzInt32>(base), 0, chunk, 0, chunk / 2);
            base += chunk;
            n -= chunk;
        }
        if (n > 0) RzD3D9DrawIndexed(D3DPT_TRIANGLELIST, static_cast<RzInt32>(base), 0, n, 0, n / 2);
    }

    RzD3D9QueueRenderState(D3DRS_SHADEMODE, shadeMode);
    if (tfactor) {
        // Leave stage 0 reading the vertex colour, as every other drawer expects.
        RzD3D9QueueTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    if (blend) {
        RzD3D9SetSourceBlendMode(static_cast<RzUInt32>(savedSource));
        RzD3D9SetDestinationBlendMode(static_cast<RzUInt32>(savedDestination));
    }
    // The vertices serve one draw; rendering the tank again takes a new setup.
    Forget();
    return RZ_FALSE;
}
