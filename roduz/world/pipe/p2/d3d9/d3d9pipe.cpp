// The default render callback of the world pipelines: binds an instance
// record and draws its meshes, setting blending, material, texture and the
// texture stages per mesh only where they differ from the mesh before.
#include <d3d9.h>

#include "badevice.h"
#include "baclump.h"
#include "bageomet.h"
#include "bamateri.h"
#include "basector.h"
#include "d3d9raster.h"
#include "d3d9rendst.h"
#include "d3d9worldpipe.h"

namespace {

// Stage set-up bits: a texture on stage 0, the material colour through the
// texture factor.
constexpr RzUInt32 kSetupTexture = 0x1;
constexpr RzUInt32 kSetupFactor = 0x2;
// The one combination that needs stage 1, which is why leaving it calls for DisableStage1.
constexpr RzUInt32 kSetupBoth = kSetupTexture | kSetupFactor;

inline void Stage(RzUInt32 stage, D3DTEXTURESTAGESTATETYPE type, RzUInt32 value) {
    RzD3D9QueueTextureStageState(stage, type, value);
}

// Called only when stage 1 was in use. RenderMeshes counts on finding the stage off when it starts
// and turns it off again before it returns.
void DisableStage1() {
    Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

bool TextureOn(RzUInt32 flags) { return (flags & (RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_TEXTURED2)) != 0; }

// Unlit without prelit colours: every mesh draws in flat black, keeping only
// the alpha of textures that have it.
void RenderBlack(RzD3D9InstanceHeader *header, RzUInt32 flags) {
    // Dithering and shade mode are read first so they can be put back after the last mesh.
    // Blending, the texture factor and the stage 0 states are left as set here.
    RzUInt32 dither = 0;
    RzUInt32 shade = 0;
    RzD3D9CachedRenderState(D3DRS_DITHERENABLE, &dither);
    RzD3D9CachedRenderState(D3DRS_SHADEMODE, &shade);
    RzD3D9SetAlphaBlending(RZ_FALSE);
    RzD3D9QueueRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u);
    RzD3D9QueueRenderState(D3DRS_DITHERENABLE, 0);
    RzD3D9QueueRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // Colour always comes from argument 2, the black factor. The texture is named as argument 1
    // from the start, so switching alpha on later takes just a change of operation.
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Stage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    Stage(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    RzD3D9BindTextureToStage(nullptr, 0);
    bool alphaTexture = false;
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 i = 0; i < header->meshCount; ++i) {
        RzSurfaceMaterial *material = meshes[i].material;
        RzNamedTexture *texture = material ? material->texture : nullptr;
        // An alpha texture is modulated with the factor's alpha of 255, which leaves the texture's
        // alpha unchanged while the colour stays black.
        if (texture && TextureOn(flags) && RzD3D9TextureAlphaFlag(texture)) {
            RzD3D9BindTextureToStage(texture, 0);
            // The operation is queued only on the change into alpha textures, but the texture
            // itself is bound for each such mesh because it may differ.
            if (!alphaTexture) Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            alphaTexture = true;
        } else if (alphaTexture) {
            // The first mesh without an alpha texture after one that had it goes back to the
            // factor's opaque alpha.
            Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
            RzD3D9BindTextureToStage(nullptr, 0);
            alphaTexture = false;
        }
        RzD3D9DrawMesh(header, &meshes[i]);
    }
    RzD3D9QueueRenderState(D3DRS_DITHERENABLE, dither);
    RzD3D9QueueRenderState(D3DRS_SHADEMODE, shade);
}

void RenderMeshes(RzD3D9InstanceHeader *header, RzUInt32 flags, bool lighting) {
    // Starts from the blending state actually in force, so the first mesh does not set it
    // needlessly.
    bool alpha = RzD3D9AlphaBlendingOn() != RZ_FALSE;
    // Has all bits set and so looks like a texture set-up; tests on single bits must rule this
    // value out first.
    RzUInt32 last = 0xFFFFFFFFu;  // no set-up yet
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 i = 0; i < header->meshCount; ++i) {
        const RzD3D9MeshInstance &mesh = meshes[i];
        const RzSurfaceMaterial *material = mesh.material;
        // Stands in for a missing material: opaque white without a texture, so it adds neither a
        // factor nor blending of its own.
        static const RzSurfaceMaterial kWhite = {nullptr, {255, 255, 255, 255}, nullptr, {1.0f, 1.0f, 1.0f}, 0};
        if (!material) material = &kWhite;

        const bool wantAlpha = material->colour.alpha < 255 || mesh.vertexAlpha != 0;
        if (wantAlpha != alpha) {
            RzD3D9SetAlphaBlending(wantAlpha ? RZ_TRUE : RZ_FALSE);
            alpha = wantAlpha;
        }

        RzUInt32 setup = 0;
        if (lighting) {
            // With lighting on, the colour goes into the Direct3D material and reaches the stages
            // through the diffuse colour, so the factor is not used as well.
            RzD3D9ApplySurfaceMaterial(&material->lighting.ambient, &material->colour.red, flags);
        } else if ((flags & RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR) &&
                   !(material->colour.red == 255 && material->colour.green == 255 && material->colour.blue == 255 &&
                     material->colour.alpha == 255)) {
            const RzRGBA &c = material->colour;
            // Queued for each mesh that needs it, since two meshes can share a set-up and still
            // differ in colour. White with alpha 128 gives 0x80FFFFFF; opaque white is skipped, as
            // multiplying by it changes nothing.
            RzD3D9QueueRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(c.alpha, c.red, c.green, c.blue));
            setup |= kSetupFactor;
        }

        if (material->texture && TextureOn(flags)) {
            // Bound outside the set-up comparison, because the set-up bits only say that there is
            // a texture, not which one.
            RzD3D9BindTextureToStage(material->texture, 0);
            setup |= kSetupTexture;
        } else {
            RzD3D9BindTextureToStage(nullptr, 0);
        }

        // Stage states depend on the kind of set-up alone, so a run of meshes of the same kind
        // queues them once.
        if (setup != last) {
            const bool lastBoth = last == kSetupBoth;
            if (setup & kSetupTexture) {
                // Stage 0 is the same with and without the factor, so going from texture alone (1)
                // to both (3) queues just the six states of stage 1.
                if (last == 0xFFFFFFFFu || !(last & kSetupTexture)) {
                    Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                    Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                    Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                    Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
                    Stage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                }
                if (setup & kSetupFactor) {
                    // Stage 0 has already used its two arguments for texture and diffuse, so the
                    // factor is multiplied in by a second stage.
                    Stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    Stage(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
                    Stage(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
                    Stage(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                    Stage(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
                    Stage(1, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
                } else if (lastBoth) {
                    DisableStage1();
                }
            } else {
                if (setup & kSetupFactor) {
                    // Without a texture stage 0 has an argument free for the factor, and stage 1
                    // is not needed.
                    Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
                    Stage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
                    Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                    Stage(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
                    Stage(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
                } else {
                    // Passes the diffuse colour through. Argument 1 is not set because this
                    // operation does not read it.
                    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
                    Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                    Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
                    Stage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                }
                // Going from both to a set-up without a texture must also stop stage 1, or the
                // factor would still be multiplied in there.
                if (lastBoth) DisableStage1();
            }
            last = setup;
        }
        RzD3D9DrawMesh(header, &mesh);
    }
    // The next call starts with no set-up recorded and would not know that stage 1 is still on.
    if (last == kSetupBoth) DisableStage1();
}

}  // namespace

// Turns clipping off only for an object found wholly inside the camera's frustum. Without a
// camera, for an atomic without a sphere or for another object kind, it stays on, which costs time
// but draws correctly.
void RzD3D9SetClipping(void *object, RzUInt32 objectKind) {
    const RzCamera *camera = RzEngineInstance ? RzEngineInstance->curCamera : nullptr;
    bool inside = false;
    if (camera) {
        if (objectKind == RZ_D3D9_OBJECT_ATOMIC) {
            if (const RzBoundSphere *s = RzDrawableAtomicWorldSphere(static_cast<RzDrawableAtomic *>(object))) {
                const RzReal sphere[4] = {s->centre.x, s->centre.y, s->centre.z, s->radius};
                inside = RzD3D9SphereInsideFrustum(camera, sphere) != RZ_FALSE;
            }
        } else if (objectKind == RZ_D3D9_OBJECT_SECTOR) {
            inside = RzD3D9BoxInsideFrustum(camera, &static_cast<RzBspSector *>(object)->geometryBox) != RZ_FALSE;
        }
    }
    RzD3D9QueueRenderState(D3DRS_CLIPPING, inside ? 0u : 1u);
}

void RzD3D9RenderDefault(RzArenaEntry *entry, void *object, RzUInt32 objectKind, RzUInt32 flags) {
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    // With no pixel shader bound, the texture stage states set per mesh decide the pixel's colour.
    RzD3D9BindPixelShader(nullptr);
    RzD3D9SetClipping(object, objectKind);
    // A record without indices leaves the bound index buffer alone; RzD3D9DrawMesh then draws
    // straight from the vertices.
    if (header->indexBuffer) RzD3D9BindIndexBuffer(header->indexBuffer);
    RzD3D9BindStreamPair(header->streams, header->useStreamOffsets);
    RzD3D9BindVertexDeclaration(header->vertexDeclaration);

    RzUInt32 lighting = 0;
    // Lighting is taken from the cached render state, so whatever decides it has to run before
    // this callback.
    RzD3D9CachedRenderState(D3DRS_LIGHTING, &lighting);
    if (!lighting && !(flags & RZ_GEOMETRY_PRELIT)) {
        RenderBlack(header, flags);
    } else {
        RenderMeshes(header, flags, lighting != 0);
    }
}

void RzD3D9DrawMesh(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh) {
    // Set for each mesh, since meshes of one record may carry different shaders; null selects the
    // fixed-function pipeline.
    RzD3D9BindVertexShader(mesh->vertexShader);
    const D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(header->primitiveType);
    if (header->indexBuffer) {
        // Without the backs of double-sided faces where they would only draw
        // again what their fronts drew.
        const bool twinFree = mesh->twinFreePrimitives != 0 && type == D3DPT_TRIANGLELIST &&
                              RzD3D9RedrawRepeatsPixels();
        // Indices count from the mesh's base vertex, so the lowest is given as 0. Only the start
        // and primitive count change for the list without twins; base vertex and vertex count
        // serve both.
        RzD3D9DrawIndexed(type, static_cast<RzInt32>(mesh->baseVertex), 0, mesh->vertexCount,
                          twinFree ? mesh->twinFreeStart : mesh->startIndex,
                          twinFree ? mesh->twinFreePrimitives : mesh->primitiveCount);
    } else {
        // Without indices the base vertex is simply the first vertex drawn.
        RzD3D9DrawVertices(type, mesh->baseVertex, mesh->primitiveCount);
    }
}

// Builds a pipeline with one node and hands it to the caller, who then owns it.
RzRenderPipeline *RzD3D9SingleNodePipeline(RzRenderNodeDef *def, RzUInt32 pluginId, RzUInt32 pluginData) {
    RzRenderPipeline *pipeline = RzRenderPipelineNew();
    if (!pipeline) return nullptr;
    pipeline->pluginId = pluginId;
    pipeline->pluginData = pluginData;
    RzRenderNodeDef *defs[1] = {def};
    // The steps run in this order and stop at the first that fails. The half-built pipeline is
    // then deleted, so the caller gets either a finished one or null.
    if (!RzRenderPipelineOpenEdit(pipeline) || !RzRenderPipelineAppendNodeArray(pipeline, nullptr, defs, 1) ||
        !RzRenderPipelineCloseEdit(pipeline)) {
        RzRenderPipelineDelete(pipeline);
        return nullptr;
    }
    return pipeline;
}
