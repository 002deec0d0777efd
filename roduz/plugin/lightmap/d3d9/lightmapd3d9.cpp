// The lightmap pipelines on Direct3D 9 and their render callback: six ways
// to combine an object's base textures with its lightmap (second texture
// set), from the base textures alone to three-stage single passes and
// multiplicative second passes for devices with fewer stages.
#include <d3d9.h>

#include "baclump.h"
#include "bageomet.h"
#include "bamateri.h"
#include "baraster.h"
#include "basector.h"
#include "batextur.h"
#include "d3d9device.h"
#include "d3d9raster.h"
#include "d3d9rendst.h"
#include "d3d9worldpipe.h"
#include "pipe/p2/p2core.h"
#include "rzplightmapd3d9.h"

namespace {

// Draws lightmapped atomics and world sectors through Direct3D's fixed texture stages.
// PlatformOpen builds the two pipelines and records the device limits; from then on their node
// calls RzpLightMapRender, which binds the buffers, reads the lighting state, picks a path and
// passes the object's meshes to one Render function. The paths share `limits`, `lastPath` and the
// queued device states. Each path therefore ends with stage 0 reading coordinate set 0 and stage 1
// disabled, because the next path sets just the states it needs.
constexpr RzUInt32 kWhite = 0xFFFFFFFFu;

// What the choice of path depends on. `valid` is indexed by the modulate flag, since modulation
// adds a third stage and the device may accept one set-up and refuse the other.
struct DeviceLimits {
    RzUInt32 maxTextures;
    RzUInt32 pixelShaderVersion;
    // Stage validation without / with material-colour modulation: -1 not
    // asked yet, else 0 or 1.
    RzInt32 valid[2];
};
// These values hold until PlatformOpen or the setter replaces them.
DeviceLimits limits = {8, 0, {-1, -1}};
RzpLightMapPath lastPath = RzpLightMapPathBase;

// Stands in for a missing material: no texture, and alpha 255, so by itself it does not switch
// blending on.
const RzSurfaceMaterial kWhiteMaterial = {nullptr, {255, 255, 255, 255}, nullptr, {1.0f, 1.0f, 1.0f}, 0};

inline void Stage(RzUInt32 stage, D3DTEXTURESTAGESTATETYPE type, RzUInt32 value) {
    RzD3D9QueueTextureStageState(stage, type, value);
}

// Colour and alpha operations of a stage.
void StageOps(RzUInt32 stage, RzUInt32 colourOp, RzUInt32 colour1, RzUInt32 colour2, RzUInt32 alphaOp,
              RzUInt32 alpha1, RzUInt32 alpha2) {
    Stage(stage, D3DTSS_COLOROP, colourOp);
    Stage(stage, D3DTSS_COLORARG1, colour1);
    Stage(stage, D3DTSS_COLORARG2, colour2);
    Stage(stage, D3DTSS_ALPHAOP, alphaOp);
    Stage(stage, D3DTSS_ALPHAARG1, alpha1);
    Stage(stage, D3DTSS_ALPHAARG2, alpha2);
}
// Uses one operation and one pair of arguments for both colour and alpha.
void StageBoth(RzUInt32 stage, RzUInt32 op, RzUInt32 arg1, RzUInt32 arg2) { StageOps(stage, op, arg1, arg2, op, arg1, arg2); }
// Direct3D stops at the first stage whose colour operation is disabled, so this also cuts off the
// stages after it.
void DisableStage(RzUInt32 stage) {
    Stage(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Stage(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

const RzSurfaceMaterial *MaterialOf(const RzD3D9MeshInstance &mesh) {
    // The result is not null, so the paths read colour and texture from it without a check.
    return mesh.material ? mesh.material : &kWhiteMaterial;
}

// The mesh's base texture when the format draws textures (0x04 or 0x80).
RzNamedTexture *BaseTexture(const RzD3D9MeshInstance &mesh, RzUInt32 flags) {
    if (!(flags & (RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_TEXTURED2))) return nullptr;
    // Can still be null for a textured format, when the material has no texture.
    return MaterialOf(mesh)->texture;
}

// The surface material with lighting on; otherwise the material colour in
// the texture factor when the format modulates by it.
void ApplyMaterial(const RzSurfaceMaterial *material, RzUInt32 flags, bool lighting) {
    // With lighting on, the material colour takes part in Direct3D's lighting and no stage needs
    // it. The texture factor is written just for formats that modulate; otherwise it keeps its old
    // value, which the stage set-ups then do not read.
    if (lighting) {
        RzD3D9ApplySurfaceMaterial(&material->lighting.ambient, &material->colour.red, flags);
    } else if (flags & RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR) {
        const RzRGBA &c = material->colour;
        RzD3D9QueueRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(c.alpha, c.red, c.green, c.blue));
    }
}

void SetBlending(bool want, bool *current) {
    // `current` is the caller's record of the device's blending state and saves repeated calls. It
    // must be corrected by hand after anything else switches blending, as DrawMultiplied does.
    if (want != *current) {
        RzD3D9SetAlphaBlending(want ? RZ_TRUE : RZ_FALSE);
        *current = want;
    }
}

bool Palettised(const RzNamedTexture *texture) {
    return texture && texture->raster && (texture->raster->format & RZ_RASTER_FORMAT_PAL8);
}

// A palettised lightmap under a palettised base texture becomes true colour
// (once: afterwards it is no longer palettised).
void MatchPalette(RzNamedTexture *lightMap, RzNamedTexture *base) {
    // Both must be palettised: a palettised lightmap over a true-colour base stays as it is. The
    // same texture in both roles is left alone too.
    if (base != lightMap && Palettised(base) && Palettised(lightMap)) RzD3D9RasterMakeTrueColour(lightMap->raster);
}

// The multiplying second pass: the current stage set-up drawn over what is
// there, as destination x source colour, without depth writes and with white
// fog. `relight`: Direct3D lighting is switched back on for the pass.
void DrawMultiplied(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh, bool relight) {
    // The starting values serve if a query writes nothing. Depth write, blend modes and fog colour
    // are put back at the end, but alpha blending stays on, and with `relight` so does lighting;
    // the callers rely on both.
    RzUInt32 depthWrite = 1, sourceBlend = 0, destinationBlend = 0, fog = 0, fogColour = 0;
    RzRenderStateQuery(RZ_RS_DEPTH_WRITE, &depthWrite);
    RzRenderStateQuery(RZ_RS_SOURCE_BLEND, &sourceBlend);
    RzRenderStateQuery(RZ_RS_DESTINATION_BLEND, &destinationBlend);
    RzD3D9CachedRenderState(D3DRS_FOGENABLE, &fog);
    RzD3D9CachedRenderState(D3DRS_FOGCOLOR, &fogColour);
    RzD3D9SetDepthWrite(RZ_FALSE);
    if (relight) RzD3D9QueueRenderState(D3DRS_LIGHTING, TRUE);
    RzD3D9SetAlphaBlending(RZ_TRUE);
    // The multiplying second pass: zero × source, destination × source
    // colour.
    RzD3D9SetSourceBlendMode(RZ_BLEND_ZERO);
    // The result is 0 x source + destination x source: a first pass of 0.8 under a lightmap of 0.5
    // gives 0.4.
    RzD3D9SetDestinationBlendMode(RZ_BLEND_SOURCE_COLOUR);
    // Where fog is complete the source turns white, and multiplying by 1 keeps the fog colour that
    // the first pass drew. With the ordinary fog colour, distant parts would be multiplied by it a
    // second time.
    if (fog) RzD3D9QueueRenderState(D3DRS_FOGCOLOR, kWhite);
    RzD3D9DrawMesh(header, mesh);
    RzD3D9SetDepthWrite(depthWrite ? RZ_TRUE : RZ_FALSE);
    RzD3D9SetSourceBlendMode(sourceBlend);
    RzD3D9SetDestinationBlendMode(destinationBlend);
    if (fog) RzD3D9QueueRenderState(D3DRS_FOGCOLOR, fogColour);
}

// ---------------------------------------------------------------------------
// Paths

void RenderBase(RzD3D9InstanceHeader *header, RzUInt32 flags, bool lighting, bool modulate) {
    // Starts from the device's real state, so that the first SetBlending call skips or switches
    // correctly.
    bool alpha = RzD3D9AlphaBlendingOn() != RZ_FALSE;
    bool first = true;
    RzNamedTexture *previous = nullptr;
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 i = 0; i < header->meshCount; ++i) {
        const RzSurfaceMaterial *material = MaterialOf(meshes[i]);
        RzNamedTexture *texture = BaseTexture(meshes[i], flags);
        // Blending follows the mesh's vertex alpha and the material's alpha: 255 counts as opaque,
        // 254 already blends.
        SetBlending(meshes[i].vertexAlpha != 0 || material->colour.alpha < 255, &alpha);
        ApplyMaterial(material, flags, lighting);
        // Stages are touched when the texture changes. `first` is needed because `previous` starts
        // as null, which would look like "no change" for a first mesh without a texture.
        if (first || texture != previous) {
            if (texture) {
                RzD3D9BindTextureToStage(texture, 0);
                // Going from one texture to another keeps the stage set-up and just binds. Coming
                // from no texture, stage 0 was set for diffuse alone and must be rebuilt.
                if (first || !previous) {
                    StageBoth(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                    if (modulate) {
                        StageBoth(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR);
                    } else {
                        DisableStage(1);
                    }
                }
            } else {
                RzD3D9BindTextureToStage(nullptr, 0);
                // Without a texture the factor fits into stage 0, so stage 1 is not needed even
                // when modulating.
                if (modulate) {
                    StageBoth(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR);
                } else {
                    // Argument 2 is the diffuse colour; the texture argument is ignored because
                    // nothing is bound.
                    StageBoth(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                }
                DisableStage(1);
            }
            previous = texture;
            first = false;
        }
        RzD3D9DrawMesh(header, &meshes[i]);
    }
    // The last textured mesh may have left the factor stage on.
    DisableStage(1);
}

void RenderLightMapOnly(RzD3D9InstanceHeader *header, RzNamedTexture *lightMap, RzUInt32 flags, bool lighting,
                        bool modulate) {
    RzD3D9BindTextureToStage(lightMap, 0);
    // The lightmap's coordinates are the vertices' second set, index 1.
    Stage(0, D3DTSS_TEXCOORDINDEX, 1);
    if (lighting || (flags & RZ_GEOMETRY_PRELIT)) {
        // Lightmap and vertex lighting are both light, so they add, and the sum saturates: 0.7 +
        // 0.5 gives 1.0. Alpha is multiplied instead, so that a transparent vertex stays
        // transparent.
        StageOps(0, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        if (modulate) {
            StageBoth(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR);
        } else {
            DisableStage(1);
        }
    } else {
        if (modulate) {
            StageBoth(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
        } else {
            // Neither lit nor prelit: there is no vertex light to add, and the lightmap is shown
            // as it is.
            StageBoth(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        }
        DisableStage(1);
    }
    bool alpha = RzD3D9AlphaBlendingOn() != RZ_FALSE;
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 i = 0; i < header->meshCount; ++i) {
        const RzSurfaceMaterial *material = MaterialOf(meshes[i]);
        SetBlending(meshes[i].vertexAlpha != 0 || material->colour.alpha < 255, &alpha);
        ApplyMaterial(material, flags, lighting);
        RzD3D9DrawMesh(header, &meshes[i]);
    }
    // Other paths expect stage 0 to read the first coordinate set.
    Stage(0, D3DTSS_TEXCOORDINDEX, 0);
    DisableStage(1);
}

void RenderUnlitSingle(RzD3D9InstanceHeader *header, RzNamedTexture *lightMap, RzUInt32 flags, bool modulate) {
    RzD3D9BindTextureToStage(lightMap, 1);
    Stage(1, D3DTSS_TEXCOORDINDEX, 1);
    if (modulate) {
        // Stage 0 yields the base texture, times the material colour if modulating; stage 1 then
        // multiplies the lightmap in.
        StageBoth(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    } else {
        StageBoth(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    }
    // Colour is lightmap x current, for example 0.5 x 0.8 = 0.4. Alpha passes through from stage
    // 0, so the lightmap's own alpha has no effect.
    StageOps(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT);
    bool alpha = RzD3D9AlphaBlendingOn() != RZ_FALSE;
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 i = 0; i < header->meshCount; ++i) {
        const RzSurfaceMaterial *material = MaterialOf(meshes[i]);
        RzNamedTexture *texture = BaseTexture(meshes[i], flags);
        RzD3D9BindTextureToStage(texture, 0);
        MatchPalette(lightMap, texture);
        ApplyMaterial(material, flags, false);
        // Vertex alpha is not asked, because neither stage reads the diffuse colour on this path.
        SetBlending(material->colour.alpha < 255, &alpha);
        RzD3D9DrawMesh(header, &meshes[i]);
    }
    RzD3D9BindTextureToStage(nullptr, 1);
    DisableStage(1);
}

void RenderUnlitTwoPass(RzD3D9InstanceHeader *header, RzNamedTexture *lightMap, RzUInt32 flags, bool modulate) {
    bool alpha = RzD3D9AlphaBlendingOn() != RZ_FALSE;
    // Both passes use stage 0 alone, which is what lets this path run on a device with a single
    // texture stage.
    DisableStage(1);
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 i = 0; i < header->meshCount; ++i) {
        const RzSurfaceMaterial *material = MaterialOf(meshes[i]);
        RzD3D9BindTextureToStage(BaseTexture(meshes[i], flags), 0);
        // Set again for each mesh, since the second pass of the mesh before left stage 0
        // programmed for the lightmap.
        if (modulate) {
            StageBoth(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
        } else {
            StageBoth(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        }
        ApplyMaterial(material, flags, false);
        SetBlending(material->colour.alpha < 255, &alpha);
        RzD3D9DrawMesh(header, &meshes[i]);

        // The second pass follows its own mesh at once, so that a later mesh's base is not drawn
        // in between.
        RzD3D9BindTextureToStage(lightMap, 0);
        StageBoth(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        Stage(0, D3DTSS_TEXCOORDINDEX, 1);
        DrawMultiplied(header, &meshes[i], false);
        // DrawMultiplied left blending on. Without this correction SetBlending would skip the
        // switch for an opaque mesh that follows, and it would be drawn blended.
        alpha = true;
        // The next mesh's base texture needs the first coordinate set again.
        Stage(0, D3DTSS_TEXCOORDINDEX, 0);
    }
}

// Stage set-up of the lit single pass with the lightmap in stage 0 and the
// base texture in stage 1.
void LitSingleStages(RzNamedTexture *lightMap, bool modulate) {
    // The lightmap comes first because light must be summed before the base texture multiplies it:
    // (0.3 lightmap + 0.4 vertex light) x 0.5 base = 0.35. Alpha starts as the vertex alpha and is
    // multiplied by the base texture's.
    RzD3D9BindTextureToStage(lightMap, 0);
    StageOps(0, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Stage(0, D3DTSS_TEXCOORDINDEX, 1);
    StageBoth(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    // The base texture sits in stage 1 here but uses the first coordinate set, so the two indices
    // are swapped against the usual order.
    Stage(1, D3DTSS_TEXCOORDINDEX, 0);
    if (modulate) {
        // Modulation takes a third stage, the reason why the two set-ups are validated separately.
        StageBoth(2, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT);
    } else {
        DisableStage(2);
    }
}

// Gives each of the two stages its own coordinate index back. Both the drawing path and
// ValidateStages call this after LitSingleStages.
void UndoLitSingleStages() {
    Stage(0, D3DTSS_TEXCOORDINDEX, 0);
    Stage(1, D3DTSS_TEXCOORDINDEX, 1);
    DisableStage(1);
    DisableStage(2);
}

void RenderLitSingle(RzD3D9InstanceHeader *header, RzNamedTexture *lightMap, RzUInt32 flags, bool lighting,
                     bool modulate) {
    LitSingleStages(lightMap, modulate);
    bool alpha = RzD3D9AlphaBlendingOn() != RZ_FALSE;
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 i = 0; i < header->meshCount; ++i) {
        const RzSurfaceMaterial *material = MaterialOf(meshes[i]);
        RzNamedTexture *texture = BaseTexture(meshes[i], flags);
        // The base texture's alpha reaches the result through stage 1, so an alpha texture also
        // calls for blending.
        SetBlending(meshes[i].vertexAlpha != 0 || material->colour.alpha < 255 || RzD3D9TextureAlphaFlag(texture),
                    &alpha);
        MatchPalette(lightMap, texture);
        RzD3D9BindTextureToStage(texture, 1);
        ApplyMaterial(material, flags, lighting);
        RzD3D9DrawMesh(header, &meshes[i]);
    }
    RzD3D9BindTextureToStage(nullptr, 0);
    UndoLitSingleStages();
}

void RenderLitTwoPass(RzD3D9InstanceHeader *header, RzNamedTexture *lightMap, RzUInt32 flags, bool lighting,
                      bool modulate) {
    bool alpha = RzD3D9AlphaBlendingOn() != RZ_FALSE;
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 i = 0; i < header->meshCount; ++i) {
        const RzSurfaceMaterial *material = MaterialOf(meshes[i]);
        SetBlending(meshes[i].vertexAlpha != 0 || material->colour.alpha < 255, &alpha);
        ApplyMaterial(material, flags, lighting);

        // Pass 1: the base texture alone, unlit.
        RzD3D9BindTextureToStage(BaseTexture(meshes[i], flags), 0);
        // Colour is the plain base texture; the vertex contributes just its alpha.
        StageOps(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        if (modulate) {
            StageBoth(1, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT);
        } else {
            DisableStage(1);
        }
        // Lighting waits for the second pass, where DrawMultiplied switches it on again. After
        // each mesh the state is thus what the render callback found.
        if (lighting) RzD3D9QueueRenderState(D3DRS_LIGHTING, FALSE);
        RzD3D9DrawMesh(header, &meshes[i]);

        // Pass 2: lightmap plus the vertex lighting, multiplied in. The
        // material colour went in with pass 1 and is not applied twice.
        RzD3D9BindTextureToStage(lightMap, 0);
        StageOps(0, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        Stage(0, D3DTSS_TEXCOORDINDEX, 1);
        DisableStage(1);
        DrawMultiplied(header, &meshes[i], lighting);
        // Records that DrawMultiplied left blending on, so that the next opaque mesh switches it
        // off.
        alpha = true;
        Stage(0, D3DTSS_TEXCOORDINDEX, 0);
    }
    DisableStage(1);
}

// ---------------------------------------------------------------------------
// Stage validation

struct ValidationContext {
    RzD3D9InstanceHeader *header;
    RzNamedTexture *lightMap;
    RzUInt32 flags;
};

RzBool ValidateStages(RzBool modulate, void *data) {
    RzInt32 &cached = limits.valid[modulate ? 1 : 0];
    // The first answer serves later objects too, until RzpLightMapD3D9SetDeviceLimits resets it.
    if (cached >= 0) return cached != 0;
    // The low word holds major and minor version: 0xFFFF0200 becomes 0x200, which is at least
    // 0x101, so the device counts as able without being asked.
    if ((limits.pixelShaderVersion & 0xFFFFu) >= 0x101u) {
        cached = 1;
        return RZ_TRUE;
    }
    const ValidationContext *context = static_cast<const ValidationContext *>(data);
    RzNamedTexture *base = nullptr;
    // The first mesh's base texture stands for the whole object; an object without meshes is
    // tested with none.
    if (context->header->meshCount > 0) base = BaseTexture(RzD3D9InstanceMeshes(context->header)[0], context->flags);
    LitSingleStages(context->lightMap, modulate != RZ_FALSE);
    RzD3D9BindTextureToStage(base, 1);
    // ValidateDevice judges the states set on the device, so those still queued must go out first.
    RzD3D9FlushQueuedStates();
    DWORD passes = 0;
    IDirect3DDevice9 *device = RzD3D9State.device;
    // Success is not enough: a device that needs two passes must take the two-pass path. A missing
    // device or a failed call is remembered as 0.
    cached = device && SUCCEEDED(device->ValidateDevice(&passes)) && passes == 1 ? 1 : 0;
    RzD3D9BindTextureToStage(nullptr, 1);
    UndoLitSingleStages();
    return cached != 0;
}

// ---------------------------------------------------------------------------
// Pipelines

RzRenderPipeline *LightMapPipeline(RzRenderNodeDef *def, RzUInt32 subId) {
    RzRenderPipeline *pipeline = RzD3D9SingleNodePipeline(def, RZP_LIGHTMAP_PLUGIN_ID, subId);
    if (!pipeline) return nullptr;
    // The render callback goes on node 0, so a pipeline without nodes is of no use and is deleted
    // here.
    if (pipeline->nodeCount < 1) {
        RzRenderPipelineDelete(pipeline);
        return nullptr;
    }
    RzD3D9NodeSetRenderer(&pipeline->nodes[0], RzpLightMapRender);
    return pipeline;
}

// The platform record: open makes both pipelines into their slots and reads
// the device limits, close deletes them.
void PlatformClose(RzRenderPipeline **pipelines) {
    for (RzInt32 slot = 0; slot < RZP_LIGHTMAP_PIPELINE_SLOTS; ++slot) {
        RzRenderPipelineDelete(pipelines[slot]);
        pipelines[slot] = nullptr;
    }
}

RzBool PlatformOpen(RzUInt32, RzRenderPipeline **pipelines) {
    pipelines[RZP_LIGHTMAP_PIPELINE_SLOT_ATOMIC] =
        LightMapPipeline(RzD3D9AtomicNodeDef(), RZP_LIGHTMAP_D3D9_PIPELINE_ATOMIC);
    pipelines[RZP_LIGHTMAP_PIPELINE_SLOT_SECTOR] =
        LightMapPipeline(RzD3D9SectorNodeDef(), RZP_LIGHTMAP_D3D9_PIPELINE_SECTOR);
    // Both pipelines or neither: if one fails, the other is deleted and both slots end up null.
    if (!pipelines[RZP_LIGHTMAP_PIPELINE_SLOT_ATOMIC] || !pipelines[RZP_LIGHTMAP_PIPELINE_SLOT_SECTOR]) {
        PlatformClose(pipelines);
        return RZ_FALSE;
    }
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    // Without capabilities the most modest device is assumed: one texture and no pixel shaders.
    RzpLightMapD3D9SetDeviceLimits(caps ? caps->MaxSimultaneousTextures : 1, caps ? caps->PixelShaderVersion : 0);
    return RZ_TRUE;
}

const RzpLightMapPlatform kPlatform = {RzpLightMapPlatformOps::kVersion, PlatformOpen, PlatformClose, nullptr};

}  // namespace

RzBool RzpLightMapD3D9Attach(void) {
    // The platform record goes first, and if it is refused the plug-in is not attached.
    // RzpLightMapOpen later looks the record up to make its pipelines.
    return RzEngineAttachPlatform(&kPlatform) && RzpLightMapAttach() ? RZ_TRUE : RZ_FALSE;
}

RzUInt32 RzpLightMapD3D9MaxTextures(void) { return limits.maxTextures; }
RzUInt32 RzpLightMapD3D9PixelShaderVersion(void) { return limits.pixelShaderVersion; }

void RzpLightMapD3D9SetDeviceLimits(RzUInt32 maxTextures, RzUInt32 pixelShaderVersion) {
    limits.maxTextures = maxTextures;
    limits.pixelShaderVersion = pixelShaderVersion;
    // Earlier answers belonged to the old limits, so the next lit object asks again.
    limits.valid[0] = limits.valid[1] = -1;
}

RzpLightMapPath RzpLightMapD3D9LastPath(void) { return lastPath; }

void RzpLightMapRender(RzArenaEntry *entry, void *object, RzUInt32 kind, RzUInt32 flags) {
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    // Any kind other than atomic is taken as a sector, so the callback must be given no third
    // kind.
    RzNamedTexture *lightMap = kind == RZ_D3D9_OBJECT_ATOMIC
                                   ? RzpLightMapAtomicTexture(static_cast<RzDrawableAtomic *>(object))
                                   : RzpLightMapSectorTexture(static_cast<RzBspSector *>(object));
    if (lightMap && lightMap->raster) RzD3D9RasterClearAlpha(lightMap->raster);

    RzD3D9SetClipping(object, kind);
    // With a pixel shader bound, Direct3D would ignore the texture stage operations that the paths
    // set.
    RzD3D9BindPixelShader(nullptr);
    if (header->indexBuffer) RzD3D9BindIndexBuffer(header->indexBuffer);
    RzD3D9BindStreamPair(header->streams, header->useStreamOffsets);
    RzD3D9BindVertexDeclaration(header->vertexDeclaration);
    RzUInt32 lightingState = 0;
    RzD3D9CachedRenderState(D3DRS_LIGHTING, &lightingState);
    const bool lighting = lightingState != 0;
    // False under lighting, where ApplyMaterial already hands the colour to the surface material;
    // a factor stage would apply it twice.
    const bool modulate = (flags & RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR) && !lighting;

    // An object without a lightmap (its name was empty, or it was cleared
    // since) draws its base textures.
    ValidationContext context = {header, lightMap, flags};
    const RzpLightMapPath path =
        lightMap ? RzpLightMapChoosePath(RzpLightMapRenderStyle(), lighting ? RZ_TRUE : RZ_FALSE, flags,
                                         limits.maxTextures, ValidateStages, &context)
                 : RzpLightMapPathBase;
    // Recorded before drawing, and also for objects without meshes.
    lastPath = path;
    switch (path) {
    case RzpLightMapPathBase: RenderBase(header, flags, lighting, modulate); break;
    case RzpLightMapPathLightMapOnly: RenderLightMapOnly(header, lightMap, flags, lighting, modulate); break;
    case RzpLightMapPathUnlitSingle: RenderUnlitSingle(header, lightMap, flags, modulate); break;
    case RzpLightMapPathUnlitTwoPass: RenderUnlitTwoPass(header, lightMap, flags, modulate); break;
    case RzpLightMapPathLitSingle: RenderLitSingle(header, lightMap, flags, lighting, modulate); break;
    case RzpLightMapPathLitTwoPass: RenderLitTwoPass(header, lightMap, flags, lighting, modulate); break;
    }
}
