// The skin pipelines and their node: device limits, pipeline creation, the
// node body, CPU blending into vertex memory, and the shader and
// fixed-function draws.
#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "bamesh.h"
#include "d3d9lights.h"
#include "d3d9rendst.h"
#include "d3d9shaderlightconst.h"
#include "d3d9vertexbuffer.h"
#include "d3d9vertexshader.h"
#include "d3d9vertexshaderutils.h"
#include "d3d9worldpipe.h"
#include "pipe/p2/p2core.h"
#include "plcore/baerr.h"
#include "plcore/baresour.h"
#include "rzphanim.h"
#include "rzpmatfxd3d9.h"
#include "rzpskind3d9.h"
#include "skinmatbl.h"

namespace {

// The fixed-function draw and atomic lighting the nodes start with.
RzpSkinD3D9RenderCallback defaultRender = RzD3D9RenderDefault;
RzpSkinD3D9LightingCallback defaultLighting = RzD3D9AtomicLightingDefault;

RzFrame *AtomicFrame(RzDrawableAtomic *atomic) { return RzDrawableAtomicFrame(atomic); }

// A skin whose vertex count differs from the geometry's is treated as no skin at all, since its
// per-vertex weights would not line up with the vertices.
RzpSkinData *UsableSkin(const RzPolyGeometry *geometry) {
    RzpSkinData *skin = RzpSkinOfGeometry(geometry);
    return skin && skin->dataBlock && skin->vertexCount == geometry->vertexCount ? skin : nullptr;
}

void ShaderEndNothing(void) {}

// The five shader slots are filled or cleared together. A null keyBegin is what sends
// RzpSkinD3D9DrawAtomic down the fixed-function path, so the others need no test of their own
// there.
void FillCallbacks(RzpSkinD3D9NodeCallbacks *cb) {
    cb->render = defaultRender;
    cb->lighting = defaultLighting;
    if (RzpSkinDeviceLimitsCurrent()->shadersUsable) {
        cb->keyBegin = RzpSkinD3D9ShaderKeyBegin;
        cb->shaderLights = RzpSkinD3D9ShaderLightsDefault;
        cb->meshKey = RzpSkinD3D9MeshKeyDefault;
        cb->meshDraw = RzpSkinD3D9MeshDrawDefault;
        cb->shaderEnd = ShaderEndNothing;
    } else {
        cb->keyBegin = nullptr;
        cb->shaderLights = nullptr;
        cb->meshKey = nullptr;
        cb->meshDraw = nullptr;
        cb->shaderEnd = nullptr;
    }
}

// Both definitions share the node body and differ in their init function. The private data size
// must stay that of RzpSkinD3D9NodeCallbacks, because init and body cast the node's private data
// to it.
RzRenderNodeDef plainDef = {
    RZP_SKIN_D3D9_NODE_NAME, RzpSkinD3D9AtomicNodeBody, nullptr, nullptr, RzpSkinD3D9NodeInit, nullptr, nullptr,
    nullptr, 0, nullptr, nullptr, 0, nullptr, sizeof(RzpSkinD3D9NodeCallbacks), 0, 0, 0};
RzRenderNodeDef matFxDef = {
    RZP_SKIN_D3D9_NODE_NAME, RzpSkinD3D9AtomicNodeBody, nullptr, nullptr, RzpSkinD3D9MatFxNodeInit, nullptr, nullptr,
    nullptr, 0, nullptr, nullptr, 0, nullptr, sizeof(RzpSkinD3D9NodeCallbacks), 0, 0, 0};

RzRenderPipeline *CreatePipeline(RzUInt32 subId, RzRenderNodeDef *def) {
    return RzD3D9SingleNodePipeline(def, RZP_SKIN_PLUGIN_ID, subId);
}

// The platform record: open makes the pipelines the flags ask for into
// their slots (all or none), close deletes them and forgets the limits.
void PlatformClose(RzRenderPipeline **pipelines) {
    // Slots are nulled as they are deleted, so no caller is left holding a dead pipeline.
    for (RzInt32 slot = 0; slot < RZP_SKIN_PIPELINE_SLOTS; ++slot) {
        RzRenderPipelineDelete(pipelines[slot]);
        pipelines[slot] = nullptr;
    }
    RzpSkinSetDeviceLimits(nullptr);
}

RzBool PlatformOpen(RzUInt32 flags, RzRenderPipeline **pipelines) {
    // A failed plain pipeline does not stop the attempt at the second one; the close at the end
    // then clears every slot, whichever of them failed.
    RzBool ok = RZ_TRUE;
    if (flags & RZP_SKIN_CREATE_PLAIN) {
        pipelines[RZP_SKIN_PIPELINE_SLOT_PLAIN] = RzpSkinD3D9CreateSkinPipeline();
        ok = ok && pipelines[RZP_SKIN_PIPELINE_SLOT_PLAIN] != nullptr;
    }
    if (flags & RZP_SKIN_CREATE_MATFX) {
        pipelines[RZP_SKIN_PIPELINE_SLOT_MATFX] = RzpSkinD3D9CreateMatFxSkinPipeline();
        ok = ok && pipelines[RZP_SKIN_PIPELINE_SLOT_MATFX] != nullptr;
    }
    if (!ok) PlatformClose(pipelines);
    return ok;
}

const RzpSkinPlatform kPlatform = {RzpSkinPlatformOps::kVersion, PlatformOpen, PlatformClose, nullptr};

}  // namespace

// ---------------------------------------------------------------------------
// Plug-in, limits and pipelines

RzBool RzpSkinD3D9Attach(void) { return RzEngineAttachPlatform(&kPlatform) && RzpSkinAttach() ? RZ_TRUE : RZ_FALSE; }

const RzpSkinDeviceLimits *RzpSkinD3D9ReadDeviceLimits(void) {
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    const RzpSkinDeviceLimits limits =
        RzpSkinDeviceLimitsFrom(caps->DevCaps, caps->DevCaps2, caps->VertexShaderVersion, caps->PixelShaderVersion,
                                caps->MaxVertexShaderConst, caps->DeclTypes);
    RzpSkinSetDeviceLimits(&limits);
    // Hands back the current record and not the local one, which ends with this call.
    return RzpSkinDeviceLimitsCurrent();
}

RzRenderNodeDef *RzpSkinD3D9NodeDef(void) { return &plainDef; }
RzRenderNodeDef *RzpSkinD3D9MatFxNodeDef(void) { return &matFxDef; }

RzBool RzpSkinD3D9NodeInit(RzRenderNode *node) {
    FillCallbacks(static_cast<RzpSkinD3D9NodeCallbacks *>(node->privateData));
    return RZ_TRUE;
}

// The material-effects node: the effects' fixed-function render callback,
// and their key and draw in the shader slots.
RzBool RzpSkinD3D9MatFxNodeInit(RzRenderNode *node) {
    // FillCallbacks has to run first, as it writes every slot and would undo the replacements made
    // below.
    RzpSkinD3D9NodeCallbacks *cb = static_cast<RzpSkinD3D9NodeCallbacks *>(node->privateData);
    FillCallbacks(cb);
    cb->render = RzpMatFxD3D9Render;
    // The shader slots are replaced only where FillCallbacks filled them. On a device without
    // usable shaders they stay null and the node keeps to the fixed-function path.
    if (cb->meshKey) {
        cb->meshKey = RzpSkinD3D9MatFxMeshKey;
        cb->meshDraw = RzpSkinD3D9MatFxMeshDraw;
    }
    return RZ_TRUE;
}

// Null brings back the built-in callback. The defaults are copied into a node when it is
// initialised, so nodes that already exist keep what they have.
void RzpSkinD3D9SetDefaultCallbacks(RzpSkinD3D9RenderCallback render, RzpSkinD3D9LightingCallback lighting) {
    defaultRender = render != nullptr ? render : RzD3D9RenderDefault;
    defaultLighting = lighting != nullptr ? lighting : RzD3D9AtomicLightingDefault;
}

RzRenderPipeline *RzpSkinD3D9CreateSkinPipeline(void) {
    // The limits must be current before a node is initialised, because FillCallbacks picks the
    // shader or fixed-function slots from them.
    RzpSkinD3D9ReadDeviceLimits();
    return CreatePipeline(RZP_SKIN_D3D9_PIPELINE_PLAIN, &plainDef);
}

RzRenderPipeline *RzpSkinD3D9CreateMatFxSkinPipeline(void) {
    return CreatePipeline(RZP_SKIN_D3D9_PIPELINE_MATFX, &matFxDef);
}

// Returns the node's live callbacks, so writing through the pointer changes how that pipeline
// draws. A pipeline with another plug-in's id gives null, since its private data would have a
// different layout.
RzpSkinD3D9NodeCallbacks *RzpSkinD3D9PipelineCallbacks(RzRenderPipeline *pipeline) {
    if (!pipeline || pipeline->pluginId != RZP_SKIN_PLUGIN_ID || pipeline->nodeCount < 1) return nullptr;
    return static_cast<RzpSkinD3D9NodeCallbacks *>(pipeline->nodes[0].privateData);
}

// ---------------------------------------------------------------------------
// Node body

RzBool RzpSkinD3D9AtomicNodeBody(RzRenderNode *node, const RzRenderCallParams *params) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(params->object);
    if (!atomic) return RZ_TRUE;
    return RzpSkinD3D9DrawAtomic(atomic, RzpSkinAtomicGetSkeleton(atomic),
                                 static_cast<const RzpSkinD3D9NodeCallbacks *>(node->privateData));
}

RzBool RzpSkinD3D9DrawAtomic(RzDrawableAtomic *atomic, RzpHAnimSkeleton *skeleton, const RzpSkinD3D9NodeCallbacks *cb) {
    // Nothing to draw counts as success. Otherwise the order is: find or build the instance, blend
    // on the CPU if needed, refill whatever is still marked as locked, then draw.
    RzPolyGeometry *geometry = atomic->geometry;
    if (!geometry || geometry->vertexCount <= 0 || !geometry->meshSet || geometry->meshSet->meshCount == 0)
        return RZ_TRUE;
    // Native geometry carries device data this node does not draw.
    if (geometry->flags & RZ_GEOMETRY_NATIVE) return RZ_TRUE;

    // With a single morph target the vertices are the same for every atomic that uses the
    // geometry, so the instance is kept on the geometry. With more, each atomic interpolates its
    // own shape and keeps its own instance.
    const bool onGeometry = geometry->morphTargetCount == 1;
    void *owner = onGeometry ? static_cast<void *>(geometry) : static_cast<void *>(atomic);
    RzArenaEntry **slot = onGeometry ? &geometry->arenaEntry : &atomic->arenaEntry;
    RzArenaEntry *entry = *slot;
    // A different serial means the mesh set has changed since the instance was built, so its
    // indices and mesh list no longer match and it is built anew.
    if (entry && RzD3D9InstanceHeaderOf(entry)->serial != geometry->meshSet->serial) {
        RzArenaEntryFree(entry);
        entry = nullptr;
    }
    if (entry) {
        RzArenaEntryUse(entry);
    } else {
        // Kind 0: the instancer keeps tri-strips as they are. The streams
        // are made here rather than by an instance callback, which could not
        // be told the skeleton.
        entry = RzD3D9Instance(atomic, owner, 0, slot, geometry->meshSet, nullptr, RZ_FALSE);
        if (!entry) return RZ_FALSE;
        if (!RzpSkinD3D9InstanceFor(atomic, RzD3D9InstanceHeaderOf(entry), skeleton)) {
            // Drops the half-built entry, so that a later draw does not take it for a finished
            // one.
            RzArenaEntryFree(entry);
            return RZ_FALSE;
        }
        // The streams have just been written in full, so earlier edits are already in them and the
        // refill below can be skipped.
        geometry->lockFlags = 0;
    }
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    RzpSkinData *skin = UsableSkin(geometry);
    // The blend must come before the refill: it can set lock bits for elements whose memory it has
    // replaced, and it clears the position and normal bits it has dealt with itself.
    if (skin && !skin->hardwareSkinned && skeleton && !RzpSkinD3D9CpuBlend(atomic, entry, skeleton)) return RZ_FALSE;
    if (geometry->lockFlags) {
        if (!RzpSkinD3D9FillStreams(atomic, header, skeleton, geometry->lockFlags)) return RZ_FALSE;
        // Cleared only after a successful fill, so a failure leaves the edits marked for the next
        // draw.
        geometry->lockFlags = 0;
    }
    atomic->interpolation.flags &= ~RZ_INTERP_DIRTY;
    // Shader skinning needs all four: a usable skin, one marked for hardware, a skeleton and the
    // shader callbacks. Anything else is drawn by the fixed-function path from the vertices now in
    // the streams.
    if (skin && skin->hardwareSkinned && skeleton && cb->keyBegin)
        return RzpSkinD3D9RenderShaded(entry, atomic, skeleton, cb);
    return RzpSkinD3D9RenderFixed(entry, atomic, cb);
}

// ---------------------------------------------------------------------------
// CPU blending

RzBool RzpSkinD3D9CpuBlend(RzDrawableAtomic *atomic, RzArenaEntry *entry, const RzpHAnimSkeleton *skeleton) {
    RzPolyGeometry *geometry = atomic->geometry;
    RzpSkinData *skin = UsableSkin(geometry);
    // Nothing to blend is a success, and the streams stay untouched.
    if (!skin || !skeleton) return RZ_TRUE;
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    const bool staticTarget = RzpSkinD3D9StaticTarget(skin, RZ_FALSE) != 0;
    RzD3D9VertexStream *s0 = &header->streams[0];
    // The streams were laid out for the other target: lay them out again.
    const bool builtForRing = s0->notOwned && !s0->managed;
    // s0 points into the header, so the code after the rebuild sees the new layout through the
    // same pointer.
    if ((staticTarget && builtForRing) || (!staticTarget && s0->managed)) {
        if (!RzpSkinD3D9BuildStreams(atomic, header, RZ_TRUE)) return RZ_FALSE;
        // The rebuilt streams hold no vertex data yet, so every element is marked for refilling.
        geometry->lockFlags = RZ_GEOMETRY_LOCK_ALL;
    }
    const RzUInt32 n = header->totalVertexCount;
    const RzUInt32 stride = s0->stride;
    void *data = nullptr;
    bool ring = false;
    if (staticTarget || s0->managed) {
        // Locks just this geometry's bytes: 100 vertices with a stride of 32 lock 3200 bytes from
        // the stream's offset.
        if (!s0->vertexBuffer || FAILED(s0->vertexBuffer->Lock(s0->offset, stride * n, &data, D3DLOCK_NOSYSLOCK)))
            return RzErrorFalse(RZ_ERR_BAD_STATE);
    } else {
        // A buffer the stream owns from offset 0 is locked whole, which is what a zero offset and
        // size mean to Direct3D. Discarding lets the driver hand out fresh memory instead of
        // waiting for the GPU, at the price of the old contents.
        if (s0->vertexBuffer && s0->offset == 0 && !s0->notOwned) {
            if (FAILED(s0->vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK)))
                return RzErrorFalse(RZ_ERR_BAD_STATE);
        } else {
            IDirect3DVertexBuffer9 *buffer = nullptr;
            RzUInt32 first = 0;
            if (!RzD3D9DynamicSpaceLock(stride, n, &buffer, &data, &first)) return RzErrorFalse(RZ_ERR_NO_MEMORY);
            ring = true;
            s0->vertexBuffer = buffer;
            // The dynamic space reports its start in vertices and the stream wants bytes: a start
            // of 200 with a stride of 32 gives 6400. Marking the stream as not owned makes the
            // next blend come back here for new space.
            s0->offset = first * stride;
            s0->notOwned = 1;
            s0->managed = 0;
            // Without stream offsets the start has to go into each mesh's base vertex: a start of
            // 200 and a minVertex of 10 give 210. With offsets the stream binding already accounts
            // for it.
            if (!header->useStreamOffsets) {
                RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
                for (RzUInt32 m = 0; m < header->meshCount; ++m) meshes[m].baseVertex = first + meshes[m].minVertex;
            }
        }
        // The memory is new on both of these paths, so all the elements of this stream are marked.
        // Those the blend does not write, such as texture coordinates, are filled afterwards by
        // RzpSkinD3D9DrawAtomic.
        geometry->lockFlags = static_cast<RzUInt16>(geometry->lockFlags | s0->elementMask);
    }
    const RzBool sse = RzD3D9State.cpuSse;
    // The same flag chooses the palette and the blend routine, because each routine must get the
    // palette made for it.
    const void *palette = sse ? RzpSkinSSEPalette(atomic, skin, skeleton) : RzpSkinX86Palette(atomic, skin, skeleton);
    const RzMorphShape &shape = geometry->morphTargets[0];
    // Normals are blended only if the stream has room for them and the shape supplies them. They
    // start at byte 12, right after a position of three 4-byte floats.
    const bool normals = (s0->elementMask & RZ_D3D9_ELEMENT_NORMALS) && shape.normals;
    RzUInt8 *out = static_cast<RzUInt8 *>(data);
    RzpSkinBlend(skin, sse, palette, static_cast<RzInt32>(n), out, shape.positions, normals ? out + 12 : nullptr,
                 shape.normals, static_cast<RzInt32>(stride));
    // Ring space goes back through the call that pairs with its lock, while a buffer locked
    // directly is unlocked directly.
    if (ring)
        RzD3D9DynamicSpaceUnlock(s0->vertexBuffer);
    else
        s0->vertexBuffer->Unlock();
    // Positions and normals are now current; left set, these bits would make the refill handle
    // them again.
    geometry->lockFlags = static_cast<RzUInt16>(geometry->lockFlags & ~(RZ_D3D9_ELEMENT_POSITIONS | RZ_D3D9_ELEMENT_NORMALS));
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Draws

RzD3D9VertexShaderKey RzpSkinD3D9ShaderKeyBegin(RzDrawableAtomic *atomic) {
    const RzPolyGeometry *geometry = atomic->geometry;
    RzInt32 fogEnabled = 0, fogKind = 0;
    RzRenderStateQuery(RZ_RS_FOG_ENABLE, &fogEnabled);
    RzRenderStateQuery(RZ_RS_FOG_KIND, &fogKind);
    RzUInt32 flags = geometry->flags;
    // A flag without its array behind it is dropped, so the key does not ask the shader for an
    // input the geometry cannot supply.
    if (!geometry->morphTargets || !geometry->morphTargets[0].normals) flags &= ~RZ_GEOMETRY_NORMALS;
    if (!geometry->prelit) flags &= ~RZ_GEOMETRY_PRELIT;
    return RzpSkinShaderKeyBits(geometry->texCoordSetCount, flags, fogEnabled != 0, fogKind);
}

// The plain node has no per-mesh effect, so every mesh uses the atomic's key.
RzD3D9VertexShaderKey RzpSkinD3D9MeshKeyDefault(RzD3D9VertexShaderKey key, const RzD3D9MeshInstance *) { return key; }

RzBool RzpSkinD3D9MeshDrawDefault(RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh, RzD3D9VertexShaderKey,
                                  const RzD3D9ShaderConstantMap *) {
    // The key and map are not needed here, as RzpSkinD3D9RenderShaded has already stored the
    // matching shader in the mesh.
    RzNamedTexture *texture = mesh->material ? mesh->material->texture : nullptr;
    return RzD3D9DrawShaded(texture, mesh->vertexShader, static_cast<D3DPRIMITIVETYPE>(header->primitiveType),
                            header->indexBuffer != nullptr, static_cast<RzInt32>(mesh->baseVertex), mesh->vertexCount,
                            mesh->startIndex, mesh->primitiveCount);
}

// The key is passed by pointer so that the lights can change it, which is why this must run before
// any mesh key is derived.
void RzpSkinD3D9ShaderLightsDefault(RzDrawableAtomic *atomic, RzReal *buffer, RzD3D9VertexShaderKey *key) {
    RzD3D9ShaderLightConstants(atomic, RZ_D3D9_OBJECT_ATOMIC, buffer, key);
}

RzBool RzpSkinD3D9RenderShaded(RzArenaEntry *entry, RzDrawableAtomic *atomic, const RzpHAnimSkeleton *skeleton,
                               const RzpSkinD3D9NodeCallbacks *cb) {
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    RzpSkinData *skin = UsableSkin(atomic->geometry);
    const RzpSkinDeviceLimits *limits = RzpSkinDeviceLimitsCurrent();
    // Tested before any device state is touched.
    if (!skin || !skeleton) return RZ_FALSE;

    RzD3D9VertexShaderKey key = RzpSkinKeyWithWeights(cb->keyBegin(atomic), skin->maxWeights);
    RzD3D9QueueRenderState(D3DRS_CLIPPING, TRUE);
    const RzAffineMatrix *world = AtomicFrame(atomic) ? RzFrameWorldMatrix(AtomicFrame(atomic)) : nullptr;
    // The world matrix must be set before the combined matrix is derived from it.
    RzD3D9ShaderSetWorld(world);
    D3DMATRIX wvp;
    RzD3D9ShaderWorldViewProj(&wvp);
    // Four registers of four floats carry the whole 4x4 matrix, read from _11 onwards.
    RzD3D9ShaderUploadConstants(RZ_D3D9_REG_WORLD_VIEW_PROJ, &wvp._11, 4);
    RzReal lights[RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS];
    // Zeroed so that a node without a light callback uploads no light instead of stack contents.
    std::memset(lights, 0, sizeof lights);
    if (cb->shaderLights) cb->shaderLights(atomic, lights, &key);
    const RzReal *palette = static_cast<const RzReal *>(RzpSkinShaderPalette(AtomicFrame(atomic), skin, skeleton));
    if (!palette) return RZ_FALSE;

    if (header->indexBuffer) RzD3D9BindIndexBuffer(header->indexBuffer);
    RzD3D9BindStreamPair(header->streams, header->useStreamOffsets);
    RzD3D9BindVertexDeclaration(header->vertexDeclaration);

    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    // All ones stands for no bones uploaded yet; later it holds the register base used by the last
    // mesh that had bones.
    RzUInt32 previousBase = ~0u;
    // Shader constants stay on the device between meshes, so lights and colour are sent again only
    // when a material changes them, and fog once per atomic.
    bool lightsSent = false, colourSent = false, fogSent = false;
    RzReal lastAmbient = 0, lastDiffuse = 0;
    RzUInt32 lastColour = 0;
    RzBool ok = RZ_TRUE;
    for (RzUInt32 m = 0; m < header->meshCount; ++m) {
        RzD3D9MeshInstance *mesh = &meshes[m];
        const RzSurfaceMaterial *material = mesh->material;
        const RzRGBA colour = material ? material->colour : RzRGBA{255, 255, 255, 255};
        RzD3D9SetAlphaBlending(colour.alpha != 255 || mesh->vertexAlpha ? RZ_TRUE : RZ_FALSE);
        RzD3D9VertexShaderKey meshKey = cb->meshKey(key, mesh);
        // Each bone takes three registers. With a limit of 256, a key that needs 60 registers and
        // 70 bones comes to 270 and has to be shrunk.
        if (static_cast<RzUInt32>(RzD3D9VertexShaderKeyRegisters(meshKey)) + 3 * skin->paletteBoneCount >
            limits->constantCount) {
            meshKey = RzpSkinFitKeyToConstants(meshKey, skin->paletteBoneCount, limits->constantCount);
            // The effect is applied again to the shrunk key, so a meshKey callback must accept a
            // key it has already worked on.
            meshKey = cb->meshKey(meshKey, mesh);
        }
        RzD3D9ShaderConstantMap map;
        IDirect3DVertexShader9 *shader = RzD3D9VertexShaderFind(meshKey, &map);
        if (!shader) {
            // No shader for this key: the mesh is not drawn.
            ok = RZ_FALSE;
            continue;
        }
        const RzReal ambient = material ? material->lighting.ambient : 1.0f;
        const RzReal diffuse = material ? material->lighting.diffuse : 1.0f;
        if (!lightsSent || ambient != lastAmbient || diffuse != lastDiffuse) {
            RzReal scaled[RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS];
            // Scaling starts from a fresh copy of the unscaled lights for each material. Otherwise
            // an ambient of 0.5 followed by 0.4 would compound to 0.2.
            std::memcpy(scaled, lights, sizeof scaled);
            RzD3D9ShaderScaleLights(scaled, meshKey, ambient, diffuse);
            lightsSent = true;
            lastAmbient = ambient;
            lastDiffuse = diffuse;
        }
        RzUInt32 packed;
        // Copies the four colour bytes into one word, so that a single comparison shows whether
        // the colour changed.
        std::memcpy(&packed, &colour, sizeof packed);
        // A shader that does not use the colour leaves the remembered one alone, so the next
        // shader that does still compares against what was really sent.
        if (map.materialColour != RZ_D3D9_MAP_UNUSED && (!colourSent || packed != lastColour)) {
            RzD3D9ShaderMaterialColour(&colour.red, &map);
            colourSent = true;
            lastColour = packed;
        }
        if (!fogSent) {
            RzD3D9ShaderFogConstants(meshKey, &map);
            fogSent = true;
        }
        if (map.bones != RZ_D3D9_MAP_UNUSED) {
            RzpSkinBoneUpload uploads[RZP_SKIN_MAX_UPLOADS];
            const RzInt32 count =
                RzpSkinMeshBoneUploads(skin, m, skeleton->nodeCount, limits->maxPaletteBones, limits->constantCount,
                                       map.bones, previousBase, uploads, RZP_SKIN_MAX_UPLOADS);
            // A palette entry is 12 floats, or three registers. An upload of 20 entries from entry
            // 5 starts at float 60 and fills 60 registers.
            for (RzInt32 u = 0; u < count; ++u)
                RzD3D9ShaderUploadConstants(static_cast<RzInt32>(uploads[u].firstRegister),
                                            palette + 12 * uploads[u].firstEntry,
                                            static_cast<RzInt32>(3 * uploads[u].count));
            previousBase = map.bones;
        }
        // Must be set before the draw callback, because the default draw takes its shader from the
        // mesh.
        mesh->vertexShader = shader;
        if (!cb->meshDraw(header, mesh, meshKey, &map)) ok = RZ_FALSE;
    }
    // Reached even when some meshes failed, since a failure in the loop only lowers the result and
    // the remaining meshes are still drawn.
    if (cb->shaderEnd) cb->shaderEnd();
    return ok;
}

RzBool RzpSkinD3D9RenderFixed(RzArenaEntry *entry, RzDrawableAtomic *atomic, const RzpSkinD3D9NodeCallbacks *cb) {
    // Lighting runs first because it may switch the lighting state, which is read back below to
    // decide on normalising.
    if (cb->lighting) cb->lighting(atomic);
    RzFrame *frame = AtomicFrame(atomic);
    const RzAffineMatrix *world = frame ? RzFrameWorldMatrix(frame) : nullptr;
    RzD3D9ApplyWorldMatrix(world);
    RzUInt32 lighting = 0;
    RzD3D9CachedRenderState(D3DRS_LIGHTING, &lighting);
    // Normalising depends on the lighting state, on hardware vertex processing and on the world
    // matrix, so it is worked out afresh for every atomic.
    RzD3D9QueueRenderState(D3DRS_NORMALIZENORMALS,
                           RzpSkinNormalizeNormals(lighting != 0, RzD3D9HasHardwareVertexProcessing(), world));
    if (cb->render) cb->render(entry, atomic, RZ_D3D9_OBJECT_ATOMIC, atomic->geometry->flags);
    return RZ_TRUE;
}
