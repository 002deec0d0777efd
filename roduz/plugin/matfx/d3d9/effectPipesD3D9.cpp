// The material-effect pipelines on Direct3D 9: two pipelines built from the
// world's all-in-one nodes whose instance and render callbacks are replaced,
// the device capabilities and pixel shaders the effects use, and the passes
// that draw each effect through the state caches.
#include <d3dx9.h>

#include <cmath>
#include <cstring>

#include "babbox.h"
#include "bacamera.h"
#include "baclump.h"
#include "badevice.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "bamateri.h"
#include "basector.h"
#include "batextur.h"
#include "d3d9device.h"
#include "d3d9dxttex.h"
#include "d3d9raster.h"
#include "d3d9rendst.h"
#include "d3d9usage.h"
#include "d3d9vertexbuffer.h"
#include "d3d9vertexdeclaration.h"
#include "d3d9vertexshader.h"
#include "d3d9vertexshaderutils.h"
#include "d3d9worldpipe.h"
#include "pipe/p2/p2core.h"
#include "plcore/bamatrix.h"
#include "plcore/bamemory.h"
#include "plcore/bavector.h"
#include "rzpmatfxd3d9.h"

namespace {

// Draws world meshes whose material carries a bump, environment, dual or texture-transform effect.
// PlatformOpen builds the pipelines and fills the shared module state. The instance callbacks then
// ask for tangents before handing on to the saved default callbacks, and the render callback picks
// a pass per mesh from the material's effect type. The passes choose between pixel shaders, one
// multi-stage draw and two blended draws by what the module says the device can do, then put back
// stage and render states that later draws would inherit. The vertex-shader forms at the end take
// a shader key and constant map from their caller and share the same stage set-ups.
const RzMemoryHint kScratchHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_MATFX_PLUGIN_ID);
// The texture transforms are numbered consecutively in Direct3D, so adding the stage number to
// this gives the transform of that stage.
const RzUInt32 kTextureStageTransform = D3DTS_TEXTURE0;
// A matrix with this flag is treated like a missing one, so no texture transform is switched on
// for it.
const RzUInt32 kIdentityFlag = 0x20000u;
const RzUInt32 kTexCoordFlags = RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_TEXTURED2;

// Engine blend modes (numbered like the Direct3D blend factors).
enum : RzUInt32 {
    // SavedBlend::Set queues these values as D3DRS_SRCBLEND and D3DRS_DESTBLEND without
    // conversion, so they have to stay equal to the D3DBLEND numbers.
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColour = 3,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestColour = 9,
};

// The six ps_1_1 programs: t0..t2 the textures of stages 0..2, v0 the
// diffuse colour, c0 the shininess.
const char *const kPixelShaderText[RZP_MATFX_D3D9_PIXEL_SHADERS] = {
    // PS1: bump map.
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul r0, t0, 1-t0.a\n"
    "mul r0, r0, v0\n"
    "mul r1, t1, t1.a\n"
    "mad r0, r1, v0, r0\n",
    // PS2: environment map over a base texture, reflection with alpha.
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul r0, t0, v0\n"
    "mul r1, t1, t1.a\n"
    "mad r0.rgb, r1, c0, r0\n",
    // PS3: environment map without a base texture, reflection with alpha.
    "ps_1_1\n"
    "tex t0\n"
    "mul r0, t0, t0.a\n"
    "mad r0.rgb, r0, c0, v0\n"
    "+mov r0.a, v0.a\n",
    // PS4: bump and environment map.
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "tex t2\n"
    "mul r0, t0, 1-t0.a\n"
    "mul r0, r0, v0\n"
    "mul r1, t1, t1.a\n"
    "mad r0, r1, v0, r0\n"
    "mul r1, t2, t2.a\n"
    "mad r0, r1, c0, r0\n",
    // PS5: bump and environment map on frame-buffer alpha, reflection with alpha.
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "tex t2\n"
    "mul r0.rgb, t0, 1-t0.a\n"
    "+mov r0.a, t0.a\n"
    "mul r0, r0, v0\n"
    "mul r1.rgb, t1, t1.a\n"
    "+mov r1.a, t1.a\n"
    "mad r0, r1, v0, r0\n"
    "mul r1, t2, t2.a\n"
    "mul r1, r1, r0.a\n"
    "mad r0, r1, c0, r0\n",
    // PS6: as PS5, reflection without alpha.
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "tex t2\n"
    "mul r0.rgb, t0, 1-t0.a\n"
    "+mov r0.a, t0.a\n"
    "mul r0, r0, v0\n"
    "mul r1.rgb, t1, t1.a\n"
    "+mov r1.a, t1.a\n"
    "mad r0, r1, v0, r0\n"
    "mul r1, t2, r0.a\n"
    "mad r0, r1, c0, r0\n",
};

// Indices into module.ps, which PlatformOpen fills in the order of kPixelShaderText. A program
// moved in that table has to move here too, or a pass binds the wrong one.
enum { kPS1 = 0, kPS2, kPS3, kPS4, kPS5, kPS6 };

// Shared by the pipelines, the callbacks and the passes. It starts zeroed, so until PlatformOpen
// has run the passes see no pixel shaders and no multitexturing.
RzpMatFxD3D9Module module = {};

RzBool RasterCompressed(const RzDeviceRaster *raster) {
    return RzD3D9RasterHoldsDxt(const_cast<RzDeviceRaster *>(raster));
}
// Declared ahead of their bodies because kPlatform below needs their addresses. The definitions
// follow further down in the same unnamed namespace.
RzBool PlatformOpen(RzUInt32, RzRenderPipeline **pipelines);
void PlatformClose(RzRenderPipeline **pipelines);

const RzpMatFxPlatformOps kOps = {RasterCompressed};
// RzEngineAttachPlatform is given the address of this record, which has static storage and so
// stays valid for the whole run.
const RzpMatFxPlatform kPlatform = {RzpMatFxPlatformOps::kVersion, PlatformOpen, PlatformClose, &kOps};

// ---------------------------------------------------------------------------
// State helpers

inline void Stage(RzUInt32 stage, D3DTEXTURESTAGESTATETYPE type, RzUInt32 value) {
    RzD3D9QueueTextureStageState(stage, type, value);
}
// Sets two arguments. The three-argument MULTIPLYADD also reads COLORARG0, which its users set
// themselves through Stage.
inline void Colour(RzUInt32 stage, RzUInt32 op, RzUInt32 arg1, RzUInt32 arg2) {
    Stage(stage, D3DTSS_COLOROP, op);
    Stage(stage, D3DTSS_COLORARG1, arg1);
    Stage(stage, D3DTSS_COLORARG2, arg2);
}
inline void Alpha(RzUInt32 stage, RzUInt32 op, RzUInt32 arg1, RzUInt32 arg2) {
    Stage(stage, D3DTSS_ALPHAOP, op);
    Stage(stage, D3DTSS_ALPHAARG1, arg1);
    Stage(stage, D3DTSS_ALPHAARG2, arg2);
}
// Selecting one argument: only that argument is set.
inline void ColourSelect1(RzUInt32 stage, RzUInt32 arg) {
    Stage(stage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(stage, D3DTSS_COLORARG1, arg);
}
inline void AlphaSelect1(RzUInt32 stage, RzUInt32 arg) {
    Stage(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Stage(stage, D3DTSS_ALPHAARG1, arg);
}
// The first argument keeps whatever it held. That matters to a pass that later changes the
// operation alone, since the old argument then takes effect again.
inline void ColourSelect2(RzUInt32 stage, RzUInt32 arg) {
    Stage(stage, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    Stage(stage, D3DTSS_COLORARG2, arg);
}
inline void AlphaSelect2(RzUInt32 stage, RzUInt32 arg) {
    Stage(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    Stage(stage, D3DTSS_ALPHAARG2, arg);
}
// In Direct3D a disabled colour operation ends the cascade, so the stages above this one no longer
// contribute either.
inline void DisableStage(RzUInt32 stage) {
    Stage(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Stage(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
// Unbinds a stage above 0 and switches it off, so that later draws that use
// stage 0 alone are not changed by what an effect left on it.
inline void ReleaseStage(RzUInt32 stage) {
    RzD3D9BindTextureToStage(nullptr, stage);
    DisableStage(stage);
}

inline RzUInt32 CachedState(D3DRENDERSTATETYPE state) {
    // Starts at 0, so a lookup that writes nothing reads as a state that is off.
    RzUInt32 value = 0;
    RzD3D9CachedRenderState(state, &value);
    return value;
}
inline void SetState(D3DRENDERSTATETYPE state, RzUInt32 value) { RzD3D9QueueRenderState(state, value); }

// The current source and destination blend modes, kept around a pass.
struct SavedBlend {
    // Read when the object is built, so it must be declared before the first Set of a pass. There
    // is no destructor that restores: the pass calls Restore itself after its last draw. Set may
    // be called several times in between, as the two-pass bump map does.
    RzUInt32 src, dst;
    SavedBlend() : src(CachedState(D3DRS_SRCBLEND)), dst(CachedState(D3DRS_DESTBLEND)) {}
    void Set(RzUInt32 s, RzUInt32 d) const {
        SetState(D3DRS_SRCBLEND, s);
        SetState(D3DRS_DESTBLEND, d);
    }
    void Restore() const { Set(src, dst); }
};

inline bool HasTexCoords(RzUInt32 flags) { return (flags & kTexCoordFlags) != 0; }
inline bool IsIdentity(const RzAffineMatrix *m) { return (m->flags & kIdentityFlag) != 0; }
// The null test comes first because IsIdentity reads through the pointer.
inline bool UsableMatrix(const RzAffineMatrix *m) { return m && !IsIdentity(m); }

// The 2D texture transform of an engine matrix on the stage.
void ApplyUvMatrix(RzUInt32 stage, const RzAffineMatrix *m) {
    const D3DMATRIX t = RzpMatFxD3D9UvMatrix(m);
    // COUNT2 hands two transformed coordinates to the sampler. The flag outlives the draw, so
    // whoever calls this has to switch it off: DrawBase does so when BaseStage reports a
    // transform, and RenderDual does so for stages 0 and 1.
    Stage(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    RzD3D9ApplyTransform(kTextureStageTransform + stage, &t);
}

// A mesh may have no material, and the result is then null. SlotOf and EffectTypeOf both build on
// this, so the passes can ask about such a mesh without a test of their own.
const RzpMatFxMaterialRecord *RecordOf(const RzD3D9MeshInstance *mesh) {
    return mesh->material ? RzpMatFxMaterialGetRecord(mesh->material) : nullptr;
}

// The slot at index i when it is of that kind, else null.
const RzpMatFxEffectSlot *SlotOf(const RzD3D9MeshInstance *mesh, RzInt32 index, RzInt32 kind) {
    const RzpMatFxMaterialRecord *record = RecordOf(mesh);
    // The kind is checked here because callers go straight on to read the slot's bump, envMap,
    // dual or uv data. A slot of another kind comes back as null, which the passes treat as the
    // effect being absent.
    if (!record || index < 0 || index > 1 || record->slot[index].slotType != kind) return nullptr;
    return &record->slot[index];
}

RzInt32 EffectTypeOf(const RzD3D9MeshInstance *mesh) {
    const RzpMatFxMaterialRecord *record = RecordOf(mesh);
    return record ? record->effectType : RzpMatFxEffectNone;
}

// Shininess byte: the coefficient x 255 rounded, low 8 bits.
RzUInt32 ShininessByte(RzReal coefficient) {
    // 1.0 gives floor(255.5) = 255 and 0.5 gives floor(128.0) = 128. A coefficient of 0.001 gives
    // floor(0.755) = 0, which RenderEnvMap takes as no reflection. Values are expected in 0..1,
    // because the mask wraps larger ones: 1.01 gives 258, whose low byte is 2.
    return static_cast<RzUInt32>(static_cast<RzInt32>(std::floor(coefficient * 255.0f + 0.5f))) & 0xFFu;
}

void SetShininessConstant(RzReal coefficient) {
    // The shaders multiply whole colours by c0, so the coefficient fills the four components. It
    // is the real value and not the rounded byte that the fixed-function passes put in the texture
    // factor.
    const float c[4] = {coefficient, coefficient, coefficient, coefficient};
    if (RzD3D9State.device) RzD3D9State.device->SetPixelShaderConstantF(0, c, 1);
}

bool Palettised(const RzNamedTexture *texture) {
    return texture && texture->raster && (texture->raster->format & RZ_RASTER_FORMAT_PAL8);
}

// A reflection or second texture shown over a palettised base is made true
// colour, so that the two never need two palettes at once.
void TrueColourOverPalette(RzNamedTexture *base, RzNamedTexture *other) {
    // Nothing is converted when both names are the same texture, since one palette then serves
    // both stages.
    if (base && other && base != other && Palettised(base) && Palettised(other))
        RzD3D9RasterMakeTrueColour(other->raster);
}

// Flushes the queued states and asks the device whether it draws them in one
// pass.
bool ValidatesInOnePass() {
    // ValidateDevice judges the states the device holds, so what is still queued must reach it
    // first. Without a device, or when the call fails, the answer is false and the caller falls
    // back.
    RzD3D9FlushQueuedStates();
    DWORD passes = 0;
    return RzD3D9State.device && SUCCEEDED(RzD3D9State.device->ValidateDevice(&passes)) && passes == 1;
}

// The first vertex is a parameter because the bump pass draws from the dynamic buffer instead of
// the mesh's own vertices. The index list serves both: bump vertices are written in the mesh's
// vertex order, and the base is added to each index by the device.
void Draw(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh, RzUInt32 base) {
    const D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(header->primitiveType);
    if (header->indexBuffer) {
        RzD3D9DrawIndexed(type, static_cast<RzInt32>(base), 0, mesh->vertexCount, mesh->startIndex,
                          mesh->primitiveCount);
    } else {
        RzD3D9DrawVertices(type, base, mesh->primitiveCount);
    }
}

// The stage-0 set-up of the base pass; true when a texture transform was set.
bool BaseStage(const RzD3D9MeshInstance *mesh, RzUInt32 flags, RzNamedTexture *base, const RzAffineMatrix *matrix) {
    bool transformed = false;
    // A texture without coordinates in the geometry is ignored, and the surface then shows its
    // diffuse colour alone. The dual passes build on this set-up: several of their one-pass forms
    // expect stage 0 to hold texture x diffuse already.
    if (HasTexCoords(flags) && base) {
        RzD3D9BindTextureToStage(base, 0);
        if (UsableMatrix(matrix)) {
            ApplyUvMatrix(0, matrix);
            transformed = true;
        }
        Colour(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        Alpha(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    } else {
        // With nothing bound, a modulate would depend on what an empty stage returns, so the
        // diffuse colour is selected instead.
        RzD3D9BindTextureToStage(nullptr, 0);
        ColourSelect2(0, D3DTA_DIFFUSE);
        AlphaSelect2(0, D3DTA_DIFFUSE);
    }
    (void)mesh;
    return transformed;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module, pipelines and callbacks

RzpMatFxD3D9Module *RzpMatFxD3D9State(void) { return &module; }

// The platform record is attached first. If that is refused, RzpMatFxAttach is not run and the
// result is false.
RzBool RzpMatFxD3D9Attach(void) {
    return RzEngineAttachPlatform(&kPlatform) && RzpMatFxAttach() ? RZ_TRUE : RZ_FALSE;
}

// Turns the device's limits into the flags the passes test. Without capabilities the stage count
// is 0 and the effects fall back to several plain draws. PlatformOpen runs this before a pass can
// draw.
void RzpMatFxD3D9ReadCaps(void) {
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    const RzUInt32 stages = caps ? caps->MaxTextureBlendStages : 0;
    module.blendStages = stages;
    // Both limits count: a device may have two blend stages and still be unable to sample two
    // textures at once.
    module.multitexture = caps && stages >= 2 && caps->MaxSimultaneousTextures >= 2;
    const bool two = stages >= 2;
    // The test of two comes first, and it is false when caps is null, so the pointer is not read
    // in that case.
    module.multiplyAdd = two && (caps->TextureOpCaps & D3DTEXOPCAPS_MULTIPLYADD) != 0;
    module.modulate2x = two && (caps->TextureOpCaps & D3DTEXOPCAPS_MODULATE2X) != 0;
    // The capability bits do not prove that a particular set-up works in one pass, so the first
    // draw that uses MODULATE2X or the two-stage ADD asks the device. The validate flags arm that
    // question, and the pass clears its flag as it asks.
    module.addValidated = RZ_FALSE;
    module.validateModulate2x = two;
    module.validateAdd = two;
}

// Builds a one-node pipeline and swaps the node's callbacks. When the pipeline or its node cannot
// be had, the result is null, defaultInstance is left unwritten and no half-made pipeline stays
// behind.
static RzRenderPipeline *MakePipeline(RzRenderNodeDef *def, RzD3D9InstanceCallback instance,
                                      RzD3D9InstanceCallback *defaultInstance) {
    RzRenderPipeline *pipeline = RzD3D9SingleNodePipeline(def, RZP_MATFX_PLUGIN_ID, 0);
    if (!pipeline) return nullptr;
    RzRenderNode *node = RzRenderPipelineNodeNamed(pipeline, def->name, nullptr, nullptr);
    if (!node) {
        RzRenderPipelineDelete(pipeline);
        return nullptr;
    }
    RzD3D9NodeCallbacks *callbacks = RzD3D9NodeCallbacksOf(node);
    *defaultInstance = callbacks->instance;
    // The old instance callback has to be saved before this line. The replacement does no
    // instancing of its own and hands on to the saved one.
    callbacks->instance = instance;
    callbacks->render = RzpMatFxD3D9Render;
    return pipeline;
}

namespace {

// The platform record's open: both pipelines (a slot whose pipeline cannot be
// made stays null), the capability flags and the pixel shaders. Always 1.
RzBool PlatformOpen(RzUInt32, RzRenderPipeline **pipelines) {
    // The address of the module's field goes in as well, so that the replaced callback can find
    // the default one at draw time.
    module.atomicPipeline =
        MakePipeline(RzD3D9AtomicNodeDef(), RzpMatFxD3D9AtomicInstance, &module.atomicDefaultInstance);
    module.sectorPipeline =
        MakePipeline(RzD3D9SectorNodeDef(), RzpMatFxD3D9SectorInstance, &module.sectorDefaultInstance);
    pipelines[RZP_MATFX_PIPELINE_SLOT_ATOMIC] = module.atomicPipeline;
    pipelines[RZP_MATFX_PIPELINE_SLOT_SECTOR] = module.sectorPipeline;
    RzpMatFxD3D9ReadCaps();
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    module.pixelShaders = RZ_FALSE;
    for (IDirect3DPixelShader9 *&shader : module.ps) shader = nullptr;
    // The low 16 bits hold major and minor version, one byte each. ps_1_1 reads as 0x0101 and
    // ps_2_0 as 0x0200, which pass, while 0x0100 or 0 does not.
    if (caps && (caps->PixelShaderVersion & 0xFFFFu) >= 0x101u) {
        bool all = true;
        for (int i = 0; i < RZP_MATFX_D3D9_PIXEL_SHADERS && all; ++i) {
            ID3DXBuffer *code = nullptr;
            const char *text = kPixelShaderText[i];
            // A failure clears the flag, which also ends the loop, so no further program is
            // assembled after the first one that the assembler or the device refuses.
            all = SUCCEEDED(D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0, &code,
                                               nullptr)) &&
                  code && RzD3D9NewPixelShader(static_cast<const DWORD *>(code->GetBufferPointer()), &module.ps[i]);
            // The assembled code is needed only to create the shader, so the buffer goes back in
            // each round, whether or not the creation worked.
            if (code) code->Release();
        }
        // The passes choose between the six: all of them or none.
        if (all) {
            module.pixelShaders = RZ_TRUE;
        } else {
            // Shaders made before the failure are released too, so that a non-null entry in
            // module.ps and the pixelShaders flag agree.
            for (IDirect3DPixelShader9 *&shader : module.ps) {
                RzD3D9ReleaseInterface(shader);
                shader = nullptr;
            }
        }
    }
    return RZ_TRUE;
}

// The platform record's close: deletes the pipelines and releases the shaders.
void PlatformClose(RzRenderPipeline **pipelines) {
    RzRenderPipelineDelete(module.atomicPipeline);
    RzRenderPipelineDelete(module.sectorPipeline);
    module.atomicPipeline = module.sectorPipeline = nullptr;
    // The caller's table is cleared as well, otherwise it would still point at the deleted
    // pipelines.
    for (RzInt32 slot = 0; slot < RZP_MATFX_PIPELINE_SLOTS; ++slot) pipelines[slot] = nullptr;
    for (IDirect3DPixelShader9 *&shader : module.ps) {
        if (shader) {
            // Unbinding first keeps the shader cache and the device from holding on to a shader
            // whose last reference is about to go.
            RzD3D9BindPixelShader(nullptr);
            RzD3D9ReleaseInterface(shader);
        }
        shader = nullptr;
    }
    module.pixelShaders = RZ_FALSE;
}

}  // namespace

// One bump-mapped mesh is enough, because the usage is set for the whole geometry or sector.
// Without pixel shaders the answer is false, and BuildBumpVertices then derives a basis from the
// triangles when the vertices carry no tangent.
static bool NeedsTangents(RzD3D9InstanceHeader *header) {
    if (!module.pixelShaders) return false;
    const RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 i = 0; i < header->meshCount; ++i)
        if (meshes[i].material && RzpMatFxMaterialIsBumpMapped(meshes[i].material)) return true;
    return false;
}

// The tangent usage is added before the default callback runs, so that the callback finds it when
// it instances the vertices. A reinstance leaves the usage alone. Without a saved default callback
// the result is RZ_TRUE and nothing is instanced.
RzBool RzpMatFxD3D9AtomicInstance(void *object, RzD3D9InstanceHeader *header, RzBool reinstance) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    if (!reinstance && atomic->geometry && NeedsTangents(header))
        RzD3D9PolyGeometrySetUsage(atomic->geometry,
                                   RzD3D9PolyGeometryUsage(atomic->geometry) | RZ_D3D9_USAGE_TANGENTS);
    return module.atomicDefaultInstance ? module.atomicDefaultInstance(object, header, reinstance) : RZ_TRUE;
}

RzBool RzpMatFxD3D9SectorInstance(void *object, RzD3D9InstanceHeader *header, RzBool reinstance) {
    RzBspSector *sector = static_cast<RzBspSector *>(object);
    // Unlike the atomic callback this does not look at reinstance. The bit is ORed in, so setting
    // it again changes nothing.
    if (NeedsTangents(header))
        RzD3D9BspSectorSetUsage(sector, RzD3D9BspSectorUsage(sector) | RZ_D3D9_USAGE_TANGENTS);
    return module.sectorDefaultInstance ? module.sectorDefaultInstance(object, header, reinstance) : RZ_TRUE;
}

void RzpMatFxD3D9Render(RzArenaEntry *entry, void *object, RzUInt32 objectKind, RzUInt32 flags) {
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    RzD3D9SetClipping(object, objectKind);
    const bool lighting = CachedState(D3DRS_LIGHTING) != 0;
    // With lighting off and no prelit colours the vertices have no colour source, so the texture
    // factor stands in for it.
    const bool black = !lighting && !(flags & RZ_GEOMETRY_PRELIT);
    if (black) {
        // Neither lit nor prelit: opaque black, no effects.
        RzD3D9BindTextureToStage(nullptr, 0);
        // This set-up is made once for the whole object. The loop below draws the meshes of a
        // black object with DrawMesh and skips everything that would change stage 0.
        SetState(D3DRS_TEXTUREFACTOR, 0xFF000000u);
        ColourSelect2(0, D3DTA_TFACTOR);
        AlphaSelect2(0, D3DTA_TFACTOR);
    }
    if (header->indexBuffer) RzD3D9BindIndexBuffer(header->indexBuffer);
    // Streams and declaration are bound once for the meshes of the object. RenderBumpMap replaces
    // both for its own vertices and binds these again before it returns, so the next mesh can rely
    // on them.
    RzD3D9BindStreamPair(header->streams, header->useStreamOffsets);
    RzD3D9BindVertexDeclaration(header->vertexDeclaration);

    const RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 i = 0; i < header->meshCount; ++i) {
        const RzD3D9MeshInstance *mesh = &meshes[i];
        const RzSurfaceMaterial *material = mesh->material;
        // Blending is needed when the vertex colours carry alpha or the material's own alpha is
        // below 255. It is decided per mesh, so one translucent mesh does not affect its
        // neighbours.
        const bool alpha = mesh->vertexAlpha != 0 || (material && material->colour.alpha != 255);
        RzD3D9SetAlphaBlending(alpha ? RZ_TRUE : RZ_FALSE);
        if (black) {
            RzpMatFxD3D9DrawMesh(header, mesh);
            continue;
        }
        // Without a material there is no texture and no effect record, and the diffuse colour
        // alone is drawn.
        if (!material) {
            RzpMatFxD3D9DrawBase(header, mesh, flags, nullptr);
            continue;
        }
        if (lighting) RzD3D9ApplySurfaceMaterial(&material->lighting.ambient, &material->colour.red, flags);
        RzNamedTexture *texture = material->texture;
        const RzpMatFxMaterialRecord *record = RzpMatFxMaterialGetRecord(material);
        // Asks for slot 0 with its own kind, so it returns the slot whatever it holds. The
        // environment case below checks the kind before it reads the texture.
        const RzpMatFxEffectSlot *slot0 = SlotOf(mesh, 0, record ? record->slot[0].slotType : 0);
        switch (record ? record->effectType : RzpMatFxEffectNone) {
        case RzpMatFxEffectBumpMap:
        case RzpMatFxEffectBumpEnvMap: {
            const RzpMatFxEffectSlot *bump = SlotOf(mesh, 0, RzpMatFxSlotBump);
            // The bump data sits in slot 0 and the environment data in slot 1. A plain bump map
            // leaves env null, and the bump pass then gets no reflection texture.
            const RzpMatFxEffectSlot *env = record->effectType == RzpMatFxEffectBumpEnvMap
                                                ? SlotOf(mesh, 1, RzpMatFxSlotEnvMap)
                                                : nullptr;
            // A record whose first slot is not a bump slot is drawn as a plain textured surface
            // and not dropped.
            if (!bump) {
                RzpMatFxD3D9DrawBase(header, mesh, flags, texture);
                break;
            }
            RzpMatFxD3D9RenderBumpMap(header, mesh, flags, texture, bump->bump.texture,
                                      env ? env->envMap.texture : nullptr);
            break;
        }
        case RzpMatFxEffectEnvMap:
            RzpMatFxD3D9RenderEnvMap(header, mesh, flags, 0, texture,
                                     slot0 && slot0->slotType == RzpMatFxSlotEnvMap ? slot0->envMap.texture : nullptr);
            break;
        case RzpMatFxEffectDual:
        case RzpMatFxEffectDualUVTransform: {
            // A plain dual effect keeps its second texture in slot 0. With texture transforms slot
            // 0 holds the matrices and the second texture moves to slot 1. RenderDual makes the
            // same choice.
            const RzpMatFxEffectSlot *dual =
                SlotOf(mesh, record->effectType == RzpMatFxEffectDual ? 0 : 1, RzpMatFxSlotDual);
            RzpMatFxD3D9RenderDual(header, mesh, flags, texture, dual ? dual->dual.texture : nullptr);
            break;
        }
        // Also takes the effect that only transforms texture coordinates: DrawBase looks up its
        // matrix itself.
        default: RzpMatFxD3D9DrawBase(header, mesh, flags, texture); break;
        }
    }
}

// ---------------------------------------------------------------------------
// Passes

void RzpMatFxD3D9DrawMesh(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh) {
    RzD3D9BindVertexShader(mesh->vertexShader);
    // With no pixel shader bound the texture stages decide the colour. Passes that use a pixel
    // shader therefore call Draw directly, since going through here would unbind their shader.
    RzD3D9BindPixelShader(nullptr);
    Draw(header, mesh, mesh->baseVertex);
}

void RzpMatFxD3D9DrawBase(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh, RzUInt32 flags,
                          RzNamedTexture *baseTexture) {
    // The matrix is looked up only for the pure texture-transform effect. When another pass falls
    // back to this draw, the base texture appears untransformed.
    const RzpMatFxEffectSlot *uv = EffectTypeOf(mesh) == RzpMatFxEffectUVTransform
                                       ? SlotOf(mesh, 0, RzpMatFxSlotUVTransform)
                                       : nullptr;
    const bool transformed = BaseStage(mesh, flags, baseTexture, uv ? uv->uv.baseMatrix : nullptr);
    RzpMatFxD3D9DrawMesh(header, mesh);
    // Reset only if BaseStage switched it on, so an untransformed draw queues no extra state.
    if (transformed) Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// Sets up the single dual pass for the blend pair; false when the pair takes
// two passes on this device. The shader forms ask for the set-ups without
// the device's conditions.
static bool DualSinglePassStages(RzUInt32 src, RzUInt32 dst, RzNamedTexture *base, RzNamedTexture *second,
                                 bool shaderForm = false) {
    // In the three-stage layout stage 0 passes the base texture on alone and stage 2 applies the
    // diffuse colour last. Otherwise, where there is a base, stage 0 stays as BaseStage left it,
    // texture x diffuse. For a plain product the order does not change the colour.
    const bool three = !shaderForm && module.blendStages == 3;
    // Both pairs multiply what is on screen by the new colour: s x d + d x 0 in the first, s x 0 +
    // d x s in the second. One MODULATE therefore serves both.
    if ((src == kBlendDestColour && dst == kBlendZero) || (src == kBlendZero && dst == kBlendSrcColour)) {
        if (base) {
            RzD3D9BindTextureToStage(second, 1);
            if (three) {
                ColourSelect1(0, D3DTA_TEXTURE);
                AlphaSelect1(0, D3DTA_TEXTURE);
                Colour(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
                AlphaSelect2(1, D3DTA_CURRENT);
                Colour(2, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
                Alpha(2, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
            } else {
                Colour(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
                AlphaSelect2(1, D3DTA_CURRENT);
            }
        } else {
            // Without a base texture the second one moves down to stage 0 and is multiplied by the
            // diffuse colour, which is then the whole surface colour.
            RzD3D9BindTextureToStage(second, 0);
            Colour(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
            Alpha(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        }
        return true;
    }
    if (src == kBlendSrcAlpha && dst == kBlendInvSrcAlpha) {
        if (base) {
            // Stage 0 fetches the base, stage 1 blends and stage 2 applies the diffuse colour to
            // the result, so this form cannot be built from fewer than three stages.
            if (!shaderForm && module.blendStages < 3) return false;
            RzD3D9BindTextureToStage(second, 1);
            ColourSelect1(0, D3DTA_TEXTURE);
            AlphaSelect1(0, D3DTA_TEXTURE);
            // Gives second x a + base x (1 - a), with a the alpha of the second texture. For a =
            // 0.25, second 0.8 and base 0.4 that is 0.2 + 0.3 = 0.5, which stage 2 then multiplies
            // by the diffuse colour.
            Colour(1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT);
            Alpha(1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT);
            Colour(2, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
            Alpha(2, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
        } else {
            // White stands in for the missing base, so where the second texture is transparent the
            // blend gives 1 and stage 1 leaves the plain diffuse colour.
            SetState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
            RzD3D9BindTextureToStage(second, 0);
            Colour(0, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR);
            Colour(1, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
            Alpha(1, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
        }
        return true;
    }
    // This pair gives s x d + d x s, twice the product, which is what MODULATE2X computes. Without
    // that operation the caller draws two passes.
    if (src == kBlendDestColour && dst == kBlendSrcColour) {
        if (!shaderForm && !module.modulate2x) return false;
        if (base) {
            RzD3D9BindTextureToStage(second, 1);
            Colour(1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT);
            AlphaSelect2(1, D3DTA_CURRENT);
            if (three) {
                ColourSelect1(0, D3DTA_TEXTURE);
                AlphaSelect1(0, D3DTA_TEXTURE);
                Colour(2, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
                Alpha(2, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
            }
        } else {
            RzD3D9BindTextureToStage(second, 0);
            Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
            Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            AlphaSelect2(0, D3DTA_DIFFUSE);
        }
        if (!shaderForm && module.validateModulate2x) {
            // Cleared before the question is asked, so the device is asked once after the
            // capabilities are read and later draws trust modulate2x.
            module.validateModulate2x = RZ_FALSE;
            if (!ValidatesInOnePass()) {
                // From now on this pair returns false at the top of the branch. The stages written
                // above must also be undone here, because the caller goes on to draw the base
                // surface alone on stage 0.
                module.modulate2x = RZ_FALSE;
                // Stage 0 is bound again because in the form without a base it was given the
                // second texture.
                RzD3D9BindTextureToStage(base, 0);
                Colour(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                Alpha(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                DisableStage(1);
                DisableStage(2);
                RzD3D9BindTextureToStage(nullptr, 1);
                return false;
            }
        }
        return true;
    }
    if (src == kBlendOne && dst == kBlendOne) {
        if (base) {
            if (!shaderForm && !module.multiplyAdd) return false;
            RzD3D9BindTextureToStage(second, 1);
            // MULTIPLYADD computes argument 0 + argument 1 x argument 2, here base x diffuse +
            // second x diffuse. With 0.3 from stage 0, a second texture of 0.5 and a diffuse
            // colour of 0.8 the result is 0.3 + 0.4 = 0.7.
            Stage(1, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
            Stage(1, D3DTSS_COLORARG0, D3DTA_CURRENT);
            Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            Stage(1, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            AlphaSelect2(1, D3DTA_CURRENT);
        } else {
            // Stage 0 passes the second texture on; stage 1 adds the vertex
            // colour, the base colour of an untextured surface.
            RzD3D9BindTextureToStage(second, 0);
            ColourSelect1(0, D3DTA_TEXTURE);
            AlphaSelect2(0, D3DTA_DIFFUSE);
            Colour(1, D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_CURRENT);
            AlphaSelect2(1, D3DTA_CURRENT);
        }
        return true;
    }
    // The surface is multiplied by the alpha of the second texture. ALPHAREPLICATE copies that
    // alpha into the colour channels, so a colour MODULATE can do the work of the blend.
    if (src == kBlendZero && dst == kBlendSrcAlpha) {
        if (base) {
            RzD3D9BindTextureToStage(second, 1);
            if (three) {
                ColourSelect1(0, D3DTA_TEXTURE);
                AlphaSelect1(0, D3DTA_TEXTURE);
                Colour(1, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_CURRENT);
                AlphaSelect2(1, D3DTA_CURRENT);
                Colour(2, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
                Alpha(2, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
            } else {
                Colour(1, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_CURRENT);
                AlphaSelect2(1, D3DTA_CURRENT);
            }
        } else {
            RzD3D9BindTextureToStage(second, 0);
            Colour(0, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE);
            AlphaSelect2(0, D3DTA_DIFFUSE);
        }
        return true;
    }
    // Blend pairs without a set-up above go to two passes, where the frame-buffer blend takes the
    // factors as they are.
    return false;
}

void RzpMatFxD3D9RenderDual(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh, RzUInt32 flags,
                            RzNamedTexture *baseTexture, RzNamedTexture *secondTexture) {
    const RzInt32 type = EffectTypeOf(mesh);
    const RzpMatFxEffectSlot *dual = SlotOf(mesh, type == RzpMatFxEffectDualUVTransform ? 1 : 0, RzpMatFxSlotDual);
    // A missing slot, texture or raster leaves nothing to blend, so the surface is drawn with its
    // base texture alone.
    if (!dual || !secondTexture || !secondTexture->raster) {
        RzpMatFxD3D9DrawBase(header, mesh, flags, baseTexture);
        return;
    }
    const RzpMatFxEffectSlot *uv =
        type == RzpMatFxEffectDualUVTransform ? SlotOf(mesh, 0, RzpMatFxSlotUVTransform) : nullptr;
    const RzAffineMatrix *dualMatrix = uv && UsableMatrix(uv->uv.dualMatrix) ? uv->uv.dualMatrix : nullptr;
    // The stage set-ups must see the same base that BaseStage binds, which means none when the
    // geometry has no coordinates.
    RzNamedTexture *base = HasTexCoords(flags) ? baseTexture : nullptr;
    // Comes before the choice of form because both need it: the one-pass set-ups add to this stage
    // 0, and the two-pass form draws it as it is.
    BaseStage(mesh, flags, baseTexture, uv ? uv->uv.baseMatrix : nullptr);
    TrueColourOverPalette(baseTexture, secondTexture);

    const RzUInt32 src = static_cast<RzUInt32>(dual->dual.srcBlend);
    const RzUInt32 dst = static_cast<RzUInt32>(dual->dual.dstBlend);
    const bool twoSets = (flags & RZ_GEOMETRY_TEXTURED2) != 0;
    if (module.multitexture && DualSinglePassStages(src, dst, base, secondTexture)) {
        // Stage 1 normally reads the second coordinate set. With a single set both textures share
        // set 0, and the index goes back to 1 after the draw.
        if (!twoSets) Stage(1, D3DTSS_TEXCOORDINDEX, 0);
        if (dualMatrix) ApplyUvMatrix(1, dualMatrix);
        RzpMatFxD3D9DrawMesh(header, mesh);
        // Some of the one-pass set-ups turned stage 0 into a plain texture select or put the
        // second texture's operation there, so the usual texture x diffuse is queued again for
        // later draws.
        Colour(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        ReleaseStage(1);
        DisableStage(2);
        if (!twoSets) Stage(1, D3DTSS_TEXCOORDINDEX, 1);
    } else {
        // The first pass lays down the surface and its depth. The second draws the same triangles
        // again with the second texture on stage 0 and lets the frame-buffer blend combine the
        // two.
        RzpMatFxD3D9DrawMesh(header, mesh);
        RzD3D9BindTextureToStage(secondTexture, 0);
        if (dualMatrix) ApplyUvMatrix(0, dualMatrix);
        RzD3D9SetAlphaBlending(RZ_TRUE);
        const bool multiplies = (src == kBlendDestColour && (dst == kBlendZero || dst == kBlendSrcColour)) ||
                                (src == kBlendZero && dst == kBlendSrcColour);
        const RzUInt32 alphaTest = CachedState(D3DRS_ALPHATESTENABLE);
        // In a multiplying pass, pixels rejected by the alpha test would keep the unmultiplied
        // surface colour, so the test is off while the second texture is drawn.
        if (multiplies) SetState(D3DRS_ALPHATESTENABLE, FALSE);
        const SavedBlend blend;
        blend.Set(src, dst);
        const RzUInt32 zWrite = CachedState(D3DRS_ZWRITEENABLE);
        SetState(D3DRS_ZWRITEENABLE, FALSE);
        const bool fog = CachedState(D3DRS_FOGENABLE) != 0;
        const RzUInt32 fogColour = CachedState(D3DRS_FOGCOLOR);
        // The surface is already fogged, so the second pass must fade to a colour that changes
        // nothing. Black adds 0 in an adding blend, and white is the factor 1 in a product. Other
        // blends keep the scene's fog colour.
        if (fog) {
            if (dst == kBlendOne) {
                SetState(D3DRS_FOGCOLOR, 0);
            } else if (src == kBlendDestColour || dst == kBlendSrcColour) {
                SetState(D3DRS_FOGCOLOR, 0xFFFFFFFFu);
            }
        }
        // In this form the second texture sits on stage 0, so that stage has to read the second
        // coordinate set for one draw.
        if (twoSets) Stage(0, D3DTSS_TEXCOORDINDEX, 1);
        RzpMatFxD3D9DrawMesh(header, mesh);
        SetState(D3DRS_ZWRITEENABLE, zWrite);
        if (fog) SetState(D3DRS_FOGCOLOR, fogColour);
        if (multiplies) SetState(D3DRS_ALPHATESTENABLE, alphaTest);
        if (twoSets) Stage(0, D3DTSS_TEXCOORDINDEX, 0);
        RzD3D9SetAlphaBlending(RZ_FALSE);
        blend.Restore();
    }
    // Clears both stages without asking which form was drawn, since the transform may be on stage
    // 0, on stage 1 or on both.
    if (type == RzpMatFxEffectDualUVTransform) {
        Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
}

// Binds the reflection to the stage and makes the device generate its coordinates. It leaves the
// transform flags and the coordinate index changed, so the caller must reset both after its draw,
// the index to the stage's own number.
RzBool RzpMatFxD3D9SetupEnvMapStage(RzNamedTexture *texture, RzUInt32 stage, RzFrame *frame) {
    RzD3D9BindTextureToStage(texture, stage);
    const RzCamera *camera = RzEngineInstance ? RzEngineInstance->curCamera : nullptr;
    RzFrame *cameraFrame = camera ? RzCameraFrame(camera) : nullptr;
    RzAffineMatrix view;
    // Identity stands in when no camera is rendering or the camera has no frame, so the matrix
    // below is still well defined.
    RzAffineMatrixSetIdentity(&view);
    if (cameraFrame) RzAffineMatrixCopy(&view, RzFrameWorldMatrix(cameraFrame));
    D3DMATRIX t = {};
    if (texture && texture->raster && RzD3D9RasterCubeFlag(texture->raster)) {
        Stage(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        Stage(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
        // The rows are the camera's axes, so a camera-space reflection vector (x, y, z) becomes -x
        // right + y up + z at, a world direction. That keeps the cube map fixed in the world while
        // the camera turns.
        t._11 = -view.right.x;
        t._12 = -view.right.y;
        t._13 = -view.right.z;
        t._21 = view.up.x;
        t._22 = view.up.y;
        t._23 = view.up.z;
        t._31 = view.at.x;
        t._32 = view.at.y;
        t._33 = view.at.z;
        t._44 = 1.0f;
    } else {
        Stage(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        Stage(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
        // The sphere bias: camera-space normals in -1..1 to coordinates in 0..1.
        RzAffineMatrix bias = {};
        // Maps a normal to u = 0.5 x + 0.5 and v = 0.5 - 0.5 y. A normal facing the camera, with x
        // = y = 0, hits the centre (0.5, 0.5), and one pointing straight up gives (0.5, 0).
        bias.right = {0.5f, 0.0f, 0.0f};
        bias.up = {0.0f, -0.5f, 0.0f};
        bias.at = {0.0f, 0.0f, 1.0f};
        bias.pos = {0.5f, 0.5f, 0.0f};
        RzAffineMatrix m = bias;
        // Without a frame the bias alone is used and the reflection follows the camera. With one,
        // the rotation between frame and camera is worked in before the bias.
        if (frame) {
            RzAffineMatrix inverse;
            RzAffineMatrixInverse(&inverse, RzFrameWorldMatrix(frame));
            RzAffineMatrixProduct(&m, &inverse, &view);
            RzV3dNegate(&m.right, &m.right);
            // Normals are directions, so the translation is dropped. The flags are cleared because
            // they described the matrix before these edits, and the bias is multiplied in last so
            // that its 0.5 offset survives.
            m.pos = {0.0f, 0.0f, 0.0f};
            m.flags = 0;
            RzAffineMatrixProduct(&m, &m, &bias);
        }
        t._11 = m.right.x;
        t._12 = m.right.y;
        t._13 = m.right.z;
        t._21 = m.up.x;
        t._22 = m.up.y;
        t._23 = m.up.z;
        t._31 = m.at.x;
        t._32 = m.at.y;
        t._33 = m.at.z;
        // Generated camera-space normals have three components, so the offset goes in the fourth
        // row. A matrix for ordinary two-component coordinates keeps it in the third, as in
        // RzpMatFxD3D9UvMatrix.
        t._41 = m.pos.x;
        t._42 = m.pos.y;
        t._43 = m.pos.z;
    }
    RzD3D9ApplyTransform(kTextureStageTransform + stage, &t);
    return RZ_TRUE;
}

// The additive reflection pass over what is drawn already.
// The vertex-shader form (shaderForm) binds the reflection alone: its shader
// supplies the coordinates.
static void EnvMapAdditivePass(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh,
                               const RzpMatFxEnvMapData &env, RzNamedTexture *reflection, RzUInt32 b,
                               bool shaderForm = false) {
    if (shaderForm) {
        RzD3D9BindTextureToStage(reflection, 0);
    } else {
        RzpMatFxD3D9SetupEnvMapStage(reflection, 0, env.frame);
    }
    RzD3D9SetAlphaBlending(RZ_TRUE);
    const SavedBlend blend;
    // Adds the reflection scaled by its own alpha to what is on screen, leaving the surface colour
    // at full strength.
    blend.Set(kBlendSrcAlpha, kBlendOne);
    if (b < 255) {
        // The multiplication copies the byte into the four channels: 0x80 becomes 0x80808080. The
        // reflection is then scaled by b / 255, which is why full shininess can do without the
        // factor.
        SetState(D3DRS_TEXTUREFACTOR, b * 0x01010101u);
        Colour(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
        AlphaSelect1(0, D3DTA_TEXTURE);
        Stage(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    } else {
        ColourSelect1(0, D3DTA_TEXTURE);
        AlphaSelect1(0, D3DTA_TEXTURE);
    }
    const RzUInt32 lighting = CachedState(D3DRS_LIGHTING);
    const RzUInt32 zWrite = CachedState(D3DRS_ZWRITEENABLE);
    const bool fog = CachedState(D3DRS_FOGENABLE) != 0;
    const RzUInt32 fogColour = CachedState(D3DRS_FOGCOLOR);
    // The colour here comes from the texture and the factor and not from the diffuse colour, so
    // lighting has nothing to contribute.
    SetState(D3DRS_LIGHTING, FALSE);
    SetState(D3DRS_ZWRITEENABLE, FALSE);
    // The surface below is fogged already. Fading the reflection to black lets it vanish with
    // distance instead of adding the fog colour a second time.
    if (fog) SetState(D3DRS_FOGCOLOR, 0);
    RzpMatFxD3D9DrawMesh(header, mesh);
    if (fog) SetState(D3DRS_FOGCOLOR, fogColour);
    SetState(D3DRS_ZWRITEENABLE, zWrite);
    SetState(D3DRS_LIGHTING, lighting);
    // With b below 255 the colour operation is MODULATE already and its second argument goes back
    // to diffuse. At 255 the operation was a select, so that is what goes back.
    if (b < 255) {
        Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        Stage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    } else {
        Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }
    RzD3D9SetAlphaBlending(RZ_FALSE);
    blend.Restore();
    // The shader form touched neither the transform nor the coordinate index of the stage, so
    // there is nothing to reset.
    if (shaderForm) return;
    Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    Stage(0, D3DTSS_TEXCOORDINDEX, 0);
}

void RzpMatFxD3D9RenderEnvMap(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh, RzUInt32 flags,
                              RzInt32 slotIndex, RzNamedTexture *baseTexture, RzNamedTexture *reflectionTexture) {
    const RzpMatFxEffectSlot *slot = SlotOf(mesh, slotIndex, RzpMatFxSlotEnvMap);
    const RzUInt32 b = slot ? ShininessByte(slot->envMap.coefficient) : 0;
    // Slot 0 means the environment map is the whole effect, so the surface still has to be drawn.
    // For slot 1 the bump pass has drawn it, and a second draw would cover that up.
    if (b == 0 || !reflectionTexture || !reflectionTexture->raster) {
        if (slotIndex == 0) RzpMatFxD3D9DrawBase(header, mesh, flags, baseTexture);
        return;
    }
    const RzpMatFxEnvMapData &env = slot->envMap;
    RzD3D9BindVertexShader(mesh->vertexShader);
    if (slotIndex == 1) {
        EnvMapAdditivePass(header, mesh, env, reflectionTexture, b);
        return;
    }
    const bool hasBase = HasTexCoords(flags) && baseTexture;
    if (hasBase) {
        RzD3D9BindTextureToStage(baseTexture, 0);
        TrueColourOverPalette(baseTexture, reflectionTexture);
    } else {
        RzD3D9BindTextureToStage(nullptr, 0);
    }
    const RzSurfaceMaterial *material = mesh->material;
    // One draw can combine surface and reflection only if the result needs no blending by the
    // surface's alpha. The material's setting for frame-buffer alpha overrides that test.
    const bool opaque = env.useFrameBufferAlpha ||
                        (!mesh->vertexAlpha && material && material->colour.alpha == 255 &&
                         (!hasBase || !RzD3D9TextureAlphaFlag(baseTexture)));
    enum { kTwoPasses, kPixelShader, kSinglePass } form = kTwoPasses;
    // A reflection with alpha needs reflection x alpha x shininess, which takes a pixel shader
    // here. One without alpha fits MULTIPLYADD, or a plain ADD at b = 255. With a base texture ADD
    // needs two stages, so the device must have agreed or not been asked yet. For example, b = 128
    // without MULTIPLYADD ends in two passes.
    if (opaque) {
        if (RzD3D9TextureAlphaFlag(reflectionTexture)) {
            form = module.pixelShaders ? kPixelShader : kTwoPasses;
        } else if (module.multiplyAdd ||
                   (b == 255 && (!hasBase || module.addValidated || module.validateAdd))) {
            form = kSinglePass;
        }
    }
    if (form == kPixelShader) {
        SetShininessConstant(env.coefficient);
        // PS2 reads the base from t0 and the reflection from t1, while PS3 has the reflection in
        // t0. The stage and the shader therefore have to be chosen by the same test.
        const RzUInt32 stage = hasBase ? 1 : 0;
        RzpMatFxD3D9SetupEnvMapStage(reflectionTexture, stage, env.frame);
        RzD3D9BindPixelShader(module.ps[hasBase ? kPS2 : kPS3]);
        Draw(header, mesh, mesh->baseVertex);
        RzD3D9BindTextureToStage(nullptr, stage);
        Stage(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        Stage(stage, D3DTSS_TEXCOORDINDEX, stage);
        return;
    }
    RzD3D9BindPixelShader(nullptr);
    if (hasBase) {
        Colour(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        Alpha(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    } else {
        ColourSelect2(0, D3DTA_DIFFUSE);
        AlphaSelect2(0, D3DTA_DIFFUSE);
    }
    if (form == kTwoPasses) {
        RzpMatFxD3D9DrawMesh(header, mesh);
        EnvMapAdditivePass(header, mesh, env, reflectionTexture, b);
        return;
    }
    if (b == 255 && !hasBase) {
        RzpMatFxD3D9SetupEnvMapStage(reflectionTexture, 0, env.frame);
        // Only the operation changes. The second argument is still the diffuse colour selected
        // above, so a single stage adds the reflection to it.
        Stage(0, D3DTSS_COLOROP, D3DTOP_ADD);
        RzpMatFxD3D9DrawMesh(header, mesh);
        RzD3D9BindTextureToStage(nullptr, 0);
        Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        Stage(0, D3DTSS_TEXCOORDINDEX, 0);
        return;
    }
    RzpMatFxD3D9SetupEnvMapStage(reflectionTexture, 1, env.frame);
    if (b < 255) {
        SetState(D3DRS_TEXTUREFACTOR, b * 0x01010101u);
        // Computes stage 0 + reflection x factor. With b = 128 a reflection of 0.6 adds about 0.3.
        // Without a base texture stage 0 has selected the diffuse colour, so the same set-up
        // serves both cases.
        Stage(1, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
        Stage(1, D3DTSS_COLORARG0, D3DTA_CURRENT);
        Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        Stage(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    } else {
        Colour(1, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT);
    }
    // Stage 1 passes the alpha of stage 0 on.
    AlphaSelect2(1, D3DTA_CURRENT);
    // Asked once, when the whole set-up is queued, since the device judges the stages together. If
    // the answer is no, later meshes with a base and b = 255 take two passes, unless MULTIPLYADD
    // is there to keep them in one.
    if (b == 255 && module.validateAdd) {
        module.validateAdd = RZ_FALSE;
        module.addValidated = ValidatesInOnePass() ? RZ_TRUE : RZ_FALSE;
    }
    RzpMatFxD3D9DrawMesh(header, mesh);
    ReleaseStage(1);
    Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    Stage(1, D3DTSS_TEXCOORDINDEX, 1);
}

// ---------------------------------------------------------------------------
// Bump maps

namespace {

// One element of the instance's declaration that the bump vertices read.
struct ElementReader {
    // Null until the declaration supplies the element, which is what Present tests.
    const RzUInt8 *base = nullptr;  // the locked stream's first vertex of the mesh, plus the element's offset
    RzUInt32 stride = 0;
    RzInt32 type = -1;  // -1: none

    bool Present() const { return base != nullptr; }
    const RzUInt8 *At(RzUInt32 v) const { return base + static_cast<std::size_t>(v) * stride; }
    RzV3d Vector(RzUInt32 v) const {
        // A missing element reads as zero, so vertices without normals get a zero normal.
        if (!base) return RzV3d{0, 0, 0};
        if (type == D3DDECLTYPE_FLOAT3) {
            RzV3d out;
            // Copied bytewise, as the element may start at an offset that a cast pointer could not
            // read. Packed types go through the unpack call below instead.
            std::memcpy(&out, At(v), sizeof out);
            return out;
        }
        RzReal r[4] = {0, 0, 0, 0};
        RzD3D9UnpackVector(type, At(v), r);
        return RzV3d{r[0], r[1], r[2]};
    }
    RzV2d TexCoord(RzUInt32 v) const {
        RzV2d out = {0, 0};
        if (!base) return out;
        if (type == D3DDECLTYPE_FLOAT2) {
            std::memcpy(&out, At(v), sizeof out);
        } else {
            RzD3D9UnpackTexCoord(type, At(v), &out);
        }
        return out;
    }
    RzUInt32 Colour(RzUInt32 v) const {
        // Vertices without colours count as opaque white, which leaves the texture unchanged when
        // it is multiplied in.
        if (!base) return 0xFFFFFFFFu;
        RzUInt32 c;
        std::memcpy(&c, At(v), 4);
        return c;
    }
};

// The light point or direction in object space.
RzV3d LightPoint(RzFrame *frame) {
    D3DMATRIX world;
    // Taken from the cached world transform, so the object's matrix must have been set before the
    // bump vertices are built. Its inverse brings the light to the space the vertex positions are
    // in.
    RzD3D9CachedTransform(D3DTS_WORLD, &world);
    RzAffineMatrix w = {};
    w.right = {world._11, world._12, world._13};
    w.up = {world._21, world._22, world._23};
    w.at = {world._31, world._32, world._33};
    w.pos = {world._41, world._42, world._43};
    RzAffineMatrix inverse;
    RzAffineMatrixInverse(&inverse, &w);
    RzV3d l = {0, 0, 0};
    if (!frame) return l;
    const RzAffineMatrix *fw = RzFrameWorldMatrix(frame);
    const RzLightSource *light = nullptr;
    // The frame's objects form a ring that closes at the list head, so reaching the head again
    // ends the search. The first object read as a light decides.
    for (RzListNode *n = frame->objectList.next; n != &frame->objectList; n = n->next) {
        const RzFramedObjectHeader *object = RZ_CONTAINER(n, RzFramedObjectHeader, inFrame);
        if (object->object.type == 3) {
            light = reinterpret_cast<const RzLightSource *>(object);
            break;
        }
    }
    const RzUInt8 kind = light ? light->object.object.subType : 0;
    if (kind == RZ_LIGHT_DIRECTIONAL || kind == RZ_LIGHT_SPOT || kind == RZ_LIGHT_SOFT_SPOT) {
        RzV3d direction;
        // Lights with a direction are met from the opposite way, so the axis is negated to point
        // towards the light, and as a vector it ignores the translation. Other kinds, and a frame
        // without a light, use the frame's position.
        RzV3dNegate(&direction, &fw->at);
        RzV3dApplyToVector(&l, &direction, &inverse);
    } else {
        RzV3dApplyToPoint(&l, &fw->pos, &inverse);
    }
    return l;
}

RzV3d Normalised(const RzV3d &v) {
    const RzReal d = RzV3dDot(&v, &v);
    RzV3d out = {0, 0, 0};
    // A zero vector is returned as zero instead of going through an inverse square root of 0. This
    // happens when a vertex lies on the light point or when a triangle gives no usable edge.
    if (d > 0) RzV3dScale(&out, &v, RzFastInverseSqrt(d));
    return out;
}

void WriteVertex(RzpMatFxBumpVertex *out, const RzV3d &p, const RzV3d &n, RzUInt32 colour, const RzV2d &uv,
                 RzReal su, RzReal sv) {
    // The shifted coordinates form the second set. The shader pass reads them on stage 1, and the
    // two-pass form points stage 0 at them for its second draw.
    out->position[0] = p.x;
    out->position[1] = p.y;
    out->position[2] = p.z;
    out->normal[0] = n.x;
    out->normal[1] = n.y;
    out->normal[2] = n.z;
    out->colour = colour;
    out->uv[0] = uv.x;
    out->uv[1] = uv.y;
    out->shiftedUv[0] = su;
    out->shiftedUv[1] = sv;
}

}  // namespace

// Finds the two other corners of a triangle that uses the index at position j, in winding order.
// Even and odd strip positions swap them because strips alternate their winding: j = 4 gives 2 and
// 3, and j = 5 gives 4 and 3.
RzBool RzpMatFxD3D9TriangleCorners(RzUInt32 primitiveType, RzUInt32 j, RzUInt32 count, RzUInt32 *a, RzUInt32 *b) {
    if (primitiveType == D3DPT_TRIANGLESTRIP) {
        const bool even = (j & 1) == 0;
        if (j < 2) {
            *a = even ? j + 1 : j + 2;
            *b = even ? j + 2 : j + 1;
        } else {
            *a = even ? j - 2 : j - 1;
            *b = even ? j - 1 : j - 2;
        }
    } else {
        // In a list the corners are the next two in the same group of three, wrapping round: j = 4
        // lies in the group from 3, so a = 5 and b = 3.
        const RzUInt32 first = 3 * (j / 3);
        *a = first + (j + 1) % 3;
        *b = first + (j + 2) % 3;
    }
    // A corner beyond the end of the list means there is no such triangle, and the outputs must
    // then not be used.
    return *a < count && *b < count ? RZ_TRUE : RZ_FALSE;
}

RzBool RzpMatFxD3D9BuildBumpVertices(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh,
                                     RzpMatFxBumpVertex *out) {
    const RzpMatFxEffectSlot *slot = SlotOf(mesh, 0, RzpMatFxSlotBump);
    if (!slot || !header->vertexDeclaration) return RZ_FALSE;
    // The largest shift in texture coordinates: the dot products below stay within -1..1 for unit
    // vectors. An invWidth of 1/256 with a coefficient of 1 moves the sample by at most one 256th
    // of the texture.
    const RzReal k = slot->bump.invWidth * slot->bump.coefficient;
    RzFrame *frame = slot->bump.frame;
    // Without a frame of its own the effect is lit from the camera.
    if (!frame && RzEngineInstance && RzEngineInstance->curCamera) frame = RzCameraFrame(RzEngineInstance->curCamera);
    const RzV3d light = LightPoint(frame);

    // One more than the longest declaration, to leave room for the end marker that GetDeclaration
    // also writes. The element loop stops at that marker.
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    UINT elementCount = MAXD3DDECLLENGTH + 1;
    if (FAILED(header->vertexDeclaration->GetDeclaration(elements, &elementCount))) return RZ_FALSE;

    const RzUInt32 n = mesh->vertexCount;
    RzUInt8 *locked[2] = {nullptr, nullptr};
    bool ok = true;
    for (int s = 0; s < 2 && ok; ++s) {
        const RzD3D9VertexStream &stream = header->streams[s];
        if (!stream.vertexBuffer || !(stream.elementMask & 0xFF6u)) continue;
        void *data = nullptr;
        // Locks just this mesh's vertices, so vertex 0 of the readers is the mesh's first. With
        // minVertex 100, a stride of 32 and a stream offset of 64, the lock starts at byte 3264. A
        // failure stops the build, and the streams locked before it are still unlocked at the end.
        ok = SUCCEEDED(stream.vertexBuffer->Lock(mesh->minVertex * stream.stride + stream.offset, n * stream.stride,
                                                 &data, D3DLOCK_NOSYSLOCK));
        locked[s] = static_cast<RzUInt8 *>(data);
    }
    ElementReader position, normal, colour, texCoord, tangent;
    for (UINT e = 0; ok && e < elementCount && elements[e].Type != D3DDECLTYPE_UNUSED; ++e) {
        const D3DVERTEXELEMENT9 &el = elements[e];
        // Only the first set of each usage is read, and only from a stream locked above. This
        // keeps the readers from pointing into memory that is not mapped.
        if (el.UsageIndex != 0 || el.Stream > 1 || !locked[el.Stream]) continue;
        ElementReader *reader = el.Usage == D3DDECLUSAGE_POSITION ? &position
                                : el.Usage == D3DDECLUSAGE_NORMAL ? &normal
                                : el.Usage == D3DDECLUSAGE_COLOR ? &colour
                                : el.Usage == D3DDECLUSAGE_TEXCOORD ? &texCoord
                                : el.Usage == D3DDECLUSAGE_TANGENT ? &tangent
                                                                    : nullptr;
        if (!reader || reader->Present()) continue;
        reader->base = locked[el.Stream] + el.Offset;
        reader->stride = header->streams[el.Stream].stride;
        reader->type = el.Type;
    }
    // The position and the base coordinates are indispensable. A missing normal or colour falls
    // back to the reader's default, and a missing tangent to the triangle method.
    ok = ok && position.Present() && texCoord.Present();

    if (ok && tangent.Present()) {
        for (RzUInt32 i = 0; i < n; ++i) {
            const RzV3d p = position.Vector(i), nrm = normal.Vector(i), t = tangent.Vector(i);
            const RzV2d uv = texCoord.TexCoord(i);
            RzV3d toLight, b;
            RzV3dSub(&toLight, &light, &p);
            const RzV3d d = Normalised(toLight);
            // The second axis of the basis is derived from tangent and normal, not stored. The
            // light direction's shares along the two axes give the shifts in u and v.
            RzV3dCross(&b, &t, &nrm);
            const RzReal su = RzV3dDot(&t, &d), sv = RzV3dDot(&b, &d);
            WriteVertex(&out[i], p, nrm, colour.Colour(i), uv, uv.x + k * su, uv.y + k * sv);
        }
    } else if (ok) {
        // Each vertex takes its basis from the first triangle corner that uses it.
        const RzUInt16 *indices = nullptr;
        RzUInt8 *done = nullptr;
        // Walks the index list when there is one, so that triangles are found as drawn, and
        // otherwise the vertices in order.
        const RzUInt32 count = header->indexBuffer ? mesh->indexCount : n;
        if (header->indexBuffer) {
            void *data = nullptr;
            // Marks the vertices already written, since an indexed vertex usually turns up in
            // several triangles. Without indices each position comes up once and no marks are
            // needed. An empty mesh still asks for one byte, so null means a failed allocation.
            done = static_cast<RzUInt8 *>(RzCalloc(n ? n : 1, 1, kScratchHint));
            // Indices are 16 bits wide, so both offset and length are doubled to bytes.
            ok = done && SUCCEEDED(header->indexBuffer->Lock(mesh->startIndex * 2, count * 2, &data, 0));
            indices = static_cast<const RzUInt16 *>(data);
            if (!ok && done) {
                RzEngineFree(done);
                done = nullptr;
            }
        }
        for (RzUInt32 j = 0; ok && j < count; ++j) {
            const RzUInt32 k0 = indices ? indices[j] : j;
            RzUInt32 ja, jb;
            // Skips indices outside the locked range, which would read and write beyond the
            // buffers, and vertices that already have their basis.
            if (k0 >= n || (done && done[k0])) continue;
            if (!RzpMatFxD3D9TriangleCorners(header->primitiveType, j, count, &ja, &jb)) continue;
            const RzUInt32 k1 = indices ? indices[ja] : ja, k2 = indices ? indices[jb] : jb;
            if (k1 >= n || k2 >= n) continue;
            const RzV3d p0 = position.Vector(k0), p1 = position.Vector(k1), p2 = position.Vector(k2);
            const RzV3d n0 = normal.Vector(k0);
            const RzV2d uv0 = texCoord.TexCoord(k0);
            const RzReal y0 = uv0.y, y1 = texCoord.TexCoord(k1).y, y2 = texCoord.TexCoord(k2).y;
            RzV3d toLight, e1, e2, t, b;
            RzV3dSub(&toLight, &light, &p0);
            const RzV3d d = Normalised(toLight);
            RzV3dSub(&e1, &p1, &p0);
            RzV3dSub(&e2, &p2, &p0);
            // Combines the edges so that v cancels out, which leaves the direction in which u
            // runs. With v values 0, 0 and 1 at the three corners the result is the first edge,
            // along which v does not change.
            RzV3dScale(&t, &e1, y2 - y0);
            RzV3dIncrementScaled(&t, &e2, -(y1 - y0));
            t = Normalised(t);
            RzV3dCross(&b, &t, &n0);
            const RzReal su = RzV3dDot(&t, &d), sv = RzV3dDot(&b, &d);
            WriteVertex(&out[k0], p0, n0, colour.Colour(k0), uv0, uv0.x - k * su, y0 - k * sv);
            // Set only after the write, so a vertex skipped for want of usable corners gets
            // another chance at its next index.
            if (done) done[k0] = 1;
        }
        if (indices) header->indexBuffer->Unlock();
        if (done) RzEngineFree(done);
    }
    // Runs on success and failure alike, so no stream stays locked whatever went wrong above.
    for (int s = 0; s < 2; ++s)
        if (locked[s]) header->streams[s].vertexBuffer->Unlock();
    return ok ? RZ_TRUE : RZ_FALSE;
}

void RzpMatFxD3D9RenderBumpMap(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh, RzUInt32 flags,
                               RzNamedTexture *baseTexture, RzNamedTexture *combinedTexture,
                               RzNamedTexture *reflectionTexture) {
    RzNamedTexture *bumpTexture = combinedTexture;
    // The combined texture is preferred. A base texture can take its place only if it has alpha,
    // because the passes read the height from there.
    if (!bumpTexture && baseTexture && RzD3D9TextureAlphaFlag(baseTexture)) bumpTexture = baseTexture;
    if (!bumpTexture) {
        RzpMatFxD3D9DrawBase(header, mesh, flags, baseTexture);
        return;
    }
    IDirect3DVertexBuffer9 *buffer = nullptr;
    void *data = nullptr;
    RzUInt32 first = 0;
    // Without room in the dynamic buffer the mesh is not drawn at all. The number returned in
    // first is where its vertices start, and both draws below use it as base vertex.
    if (!RzD3D9DynamicSpaceLock(sizeof(RzpMatFxBumpVertex), mesh->vertexCount, &buffer, &data, &first)) return;
    const RzBool built = RzpMatFxD3D9BuildBumpVertices(header, mesh, static_cast<RzpMatFxBumpVertex *>(data));
    // Unlocked before the result is tested, so the shared buffer is released when the build fails
    // too.
    RzD3D9DynamicSpaceUnlock(buffer);
    if (!built) return;

    RzD3D9BindTextureToStage(bumpTexture, 0);
    // The bump vertices are described by their FVF: the cached declaration no
    // longer holds.
    if (RzD3D9State.device) RzD3D9State.device->SetFVF(RZP_MATFX_D3D9_BUMP_FVF);
    // SetFVF went straight to the device and replaced the declaration there. Marking the cache
    // unset makes the bind at the end of this pass reach the device, even if it names the same
    // declaration as before.
    RzD3D9State.declarationCache = RzD3D9Unset<IDirect3DVertexDeclaration9>();
    RzD3D9BindStreamSource(0, buffer, 0, sizeof(RzpMatFxBumpVertex));
    RzD3D9BindVertexShader(mesh->vertexShader);

    const RzpMatFxEffectSlot *env = reflectionTexture ? SlotOf(mesh, 1, RzpMatFxSlotEnvMap) : nullptr;
    const bool ps4 = module.pixelShaders && module.ps[kPS4];
    if ((reflectionTexture && ps4) || (module.pixelShaders && module.ps[kPS1])) {
        RzD3D9SetAlphaBlending(RZ_FALSE);
        // The same texture is bound twice because the two stages read it at different coordinates:
        // t0 at the plain ones and t1 at the shifted ones.
        RzD3D9BindTextureToStage(bumpTexture, 1);
        const RzUInt32 alphaBlend = CachedState(D3DRS_ALPHABLENDENABLE);
        const RzUInt32 alphaTest = CachedState(D3DRS_ALPHATESTENABLE);
        // The shaders write the finished colour and use alpha for the height, so blending or
        // testing by that alpha would damage the result.
        SetState(D3DRS_ALPHABLENDENABLE, FALSE);
        SetState(D3DRS_ALPHATESTENABLE, FALSE);
        if (reflectionTexture && ps4 && env && ShininessByte(env->envMap.coefficient) != 0) {
            RzpMatFxD3D9SetupEnvMapStage(reflectionTexture, 2, env->envMap.frame);
            const bool reflectionAlpha = RzD3D9TextureAlphaFlag(reflectionTexture) != 0;
            // With frame-buffer alpha the reflection is also scaled by the alpha left from the
            // bump step. PS5 is for reflections with their own alpha and PS6 for those without;
            // PS4 ignores the surface alpha.
            const int shader = env->envMap.useFrameBufferAlpha ? (reflectionAlpha ? kPS5 : kPS6) : kPS4;
            SetShininessConstant(env->envMap.coefficient);
            RzD3D9BindPixelShader(module.ps[shader]);
            // Uses first rather than the mesh's base vertex, because the dynamic buffer is still
            // bound as stream 0.
            Draw(header, mesh, first);
            RzD3D9BindTextureToStage(nullptr, 2);
            Stage(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
            Stage(2, D3DTSS_TEXCOORDINDEX, 2);
        } else {
            RzD3D9BindPixelShader(module.ps[kPS1]);
            Draw(header, mesh, first);
        }
        SetState(D3DRS_ALPHABLENDENABLE, alphaBlend);
        SetState(D3DRS_ALPHATESTENABLE, alphaTest);
        RzD3D9BindTextureToStage(nullptr, 1);
    } else {
        // Colour x (1 - height) at the base coordinates, then colour x height
        // at the shifted ones added.
        Colour(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        Alpha(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        RzD3D9BindPixelShader(nullptr);
        RzD3D9SetAlphaBlending(RZ_TRUE);
        const RzUInt32 alphaTest = CachedState(D3DRS_ALPHATESTENABLE);
        SetState(D3DRS_ALPHATESTENABLE, FALSE);
        const SavedBlend blend;
        // For a base sample of 0.8 with height 0.25 this pass leaves 0.8 x 0.75 = 0.6. A shifted
        // sample of 0.6 with height 0.5 then adds 0.3, giving 0.9. The first pass overwrites the
        // target, so the order cannot be swapped.
        blend.Set(kBlendInvSrcAlpha, kBlendZero);
        Draw(header, mesh, first);
        SetState(D3DRS_ALPHATESTENABLE, TRUE);
        blend.Set(kBlendSrcAlpha, kBlendOne);
        const RzUInt32 zWrite = CachedState(D3DRS_ZWRITEENABLE);
        SetState(D3DRS_ZWRITEENABLE, FALSE);
        Stage(0, D3DTSS_TEXCOORDINDEX, 1);
        Draw(header, mesh, first);
        Stage(0, D3DTSS_TEXCOORDINDEX, 0);
        SetState(D3DRS_ZWRITEENABLE, zWrite);
        SetState(D3DRS_ALPHATESTENABLE, alphaTest);
        RzD3D9SetAlphaBlending(RZ_FALSE);
        blend.Restore();
    }
    // Needed before the reflection pass below as well as for the next mesh, since both draw from
    // the object's own vertices.
    RzD3D9BindStreamPair(header->streams, header->useStreamOffsets);
    RzD3D9BindVertexDeclaration(header->vertexDeclaration);
    // When PS4 is available the reflection was handled above. Otherwise it is added as a pass of
    // its own, and slot index 1 tells RenderEnvMap that the surface is already there.
    if (reflectionTexture && !ps4) RzpMatFxD3D9RenderEnvMap(header, mesh, flags, 1, baseTexture, reflectionTexture);
}

// ---------------------------------------------------------------------------
// Vertex-shader forms

namespace {

// The number of texture coordinate sets is packed into the key. The passes below use a base
// texture only when it is not 0.
RzUInt32 KeyTexSets(RzD3D9VertexShaderKey key) { return (key >> RZ_D3D9_KEY_TEXSETS_SHIFT) & RZ_D3D9_KEY_COUNT_MASK; }

// The key with another effect mode (the fog bits and the bone-index bit kept).
RzD3D9VertexShaderKey WithEffect(RzD3D9VertexShaderKey key, RzUInt32 mode) {
    // The old mode is cleared before the new one is ORed in, or the bits of both would mix. The
    // mask is cast before it is shifted so that the shift is done in the key's own type.
    key &= ~(static_cast<RzD3D9VertexShaderKey>(RZ_D3D9_KEY_EFFECT_MASK) << RZ_D3D9_KEY_EFFECT_SHIFT);
    return key | (static_cast<RzD3D9VertexShaderKey>(mode & RZ_D3D9_KEY_EFFECT_MASK) << RZ_D3D9_KEY_EFFECT_SHIFT);
}

// Gives the mesh the shader of another key; false when there is none.
bool ReselectShader(RzD3D9MeshInstance *mesh, RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map) {
    // On success the mesh keeps the new shader after the pass, as no caller here puts the old one
    // back. When none is found the mesh is untouched and can still be drawn as before.
    IDirect3DVertexShader9 *shader = RzD3D9VertexShaderFind(key, map);
    if (!shader) return false;
    mesh->vertexShader = shader;
    return true;
}

// The same test as in RenderEnvMap, for the shader form. A missing base counts as opaque, but a
// mesh without a material does not, unless frame-buffer alpha is asked for.
bool Opaque(const RzD3D9MeshInstance *mesh, const RzpMatFxEnvMapData &env, RzNamedTexture *base) {
    const RzSurfaceMaterial *material = mesh->material;
    return env.useFrameBufferAlpha ||
           (!mesh->vertexAlpha && material && material->colour.alpha == 255 && (!base || !RzD3D9TextureAlphaFlag(base)));
}

}  // namespace

D3DMATRIX RzpMatFxD3D9UvMatrix(const RzAffineMatrix *m) {
    D3DMATRIX t = {};
    t._11 = t._22 = t._33 = 1.0f;
    // Also takes null, so callers can pass an absent matrix and get the identity.
    if (!UsableMatrix(m)) {
        t._44 = 1.0f;
        return t;
    }
    t._11 = m->right.x;
    t._12 = m->right.y;
    t._21 = m->up.x;
    t._22 = m->up.y;
    // A two-component coordinate reaches the transform with 1 as its third component, so the
    // offset belongs in the third row. With a scale of 2 and an offset of 0.25, u = 0.5 becomes
    // 1.25.
    t._31 = m->pos.x;
    t._32 = m->pos.y;
    return t;
}

// The counterpart of DrawMesh that reports whether the draw worked. The shader passes hand that
// result back to their caller.
RzBool RzpMatFxD3D9ShaderDrawMesh(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh) {
    RzD3D9BindVertexShader(mesh->vertexShader);
    RzD3D9BindPixelShader(nullptr);
    const D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(header->primitiveType);
    if (header->indexBuffer)
        return RzD3D9DrawIndexed(type, static_cast<RzInt32>(mesh->baseVertex), 0, mesh->vertexCount, mesh->startIndex,
                                 mesh->primitiveCount);
    return RzD3D9DrawVertices(type, mesh->baseVertex, mesh->primitiveCount);
}

RzBool RzpMatFxD3D9ShaderEnvMapPass(const RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh,
                                    RzNamedTexture *baseTexture, RzNamedTexture *reflectionTexture,
                                    RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map) {
    // Searches by kind and not by index, so it works for a material that has the environment map
    // in either slot.
    const RzpMatFxEffectSlot *slot = RzpMatFxMaterialFindSlot(mesh->material, RzpMatFxSlotEnvMap);
    if (!slot || !reflectionTexture) return RzpMatFxD3D9ShaderDrawMesh(header, mesh);
    const RzpMatFxEnvMapData &env = slot->envMap;
    const RzUInt32 b = ShininessByte(env.coefficient);
    RzNamedTexture *base = KeyTexSets(key) != 0 ? baseTexture : nullptr;
    const bool opaque = Opaque(mesh, env, base);
    const bool reflectionAlpha = RzD3D9TextureAlphaFlag(reflectionTexture) != 0;
    if (base) {
        RzD3D9BindTextureToStage(base, 0);
        TrueColourOverPalette(base, reflectionTexture);
    } else {
        RzD3D9BindTextureToStage(nullptr, 0);
    }
    if (opaque && reflectionAlpha && module.pixelShaders) {
        // The vertex shader supplies the reflection coordinates, so binding the texture is enough
        // here, and no generated coordinates or stage transform need resetting afterwards.
        RzD3D9BindTextureToStage(reflectionTexture, 1);
        SetShininessConstant(env.coefficient);
        RzD3D9BindVertexShader(mesh->vertexShader);
        RzD3D9BindPixelShader(module.ps[kPS2]);
        Draw(header, mesh, mesh->baseVertex);
        RzD3D9BindTextureToStage(nullptr, 1);
        return RZ_TRUE;
    }
    if (base) {
        Colour(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        Alpha(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    } else {
        ColourSelect2(0, D3DTA_DIFFUSE);
        AlphaSelect2(0, D3DTA_DIFFUSE);
    }
    if (opaque && !reflectionAlpha) {
        if (b < 255) SetState(D3DRS_TEXTUREFACTOR, b * 0x01010101u);
        const RzUInt32 stage = base ? 1 : 0;
        // The reflection is added to the result of stage 0 if that holds the base texture. Without
        // a base it sits on stage 0 itself, where the surface colour is the diffuse one.
        const RzUInt32 previous = base ? D3DTA_CURRENT : D3DTA_DIFFUSE;
        RzD3D9BindTextureToStage(reflectionTexture, stage);
        if (b < 255) {
            Stage(stage, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
            Stage(stage, D3DTSS_COLORARG0, previous);
            Stage(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            Stage(stage, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        } else {
            Colour(stage, D3DTOP_ADD, D3DTA_TEXTURE, previous);
        }
        AlphaSelect2(stage, previous);
        const RzBool drawn = RzpMatFxD3D9ShaderDrawMesh(header, mesh);
        if (base) ReleaseStage(1);
        return drawn;
    }
    // Two passes: the surface, then the reflection added through the
    // shader that gives the reflection coordinates alone.
    const RzBool drawn = RzpMatFxD3D9ShaderDrawMesh(header, mesh);
    RzD3D9VertexShaderKey additive = key & ~(static_cast<RzD3D9VertexShaderKey>(0xF0u) << 8);
    additive = WithEffect(additive, 2);
    // Without a shader for the reflection pass the surface stands as drawn, and the result of the
    // first draw is returned.
    if (!ReselectShader(mesh, additive, map)) return drawn;
    // Comes after the shader is reselected, because the matrix goes to the constants of the new
    // shader through its map.
    RzD3D9ShaderEnvMatrix(env.frame, additive, map);
    EnvMapAdditivePass(header, mesh, env, reflectionTexture, b, true);
    return drawn;
}

RzBool RzpMatFxD3D9ShaderDualPass(const RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh,
                                  RzNamedTexture *baseTexture, RzNamedTexture *secondTexture,
                                  RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map) {
    const RzInt32 type = EffectTypeOf(mesh);
    const RzpMatFxEffectSlot *dual = SlotOf(mesh, type == RzpMatFxEffectDualUVTransform ? 1 : 0, RzpMatFxSlotDual);
    if (!dual || !secondTexture || !secondTexture->raster) return RzpMatFxD3D9ShaderDrawMesh(header, mesh);
    const RzpMatFxEffectSlot *uv =
        type == RzpMatFxEffectDualUVTransform ? SlotOf(mesh, 0, RzpMatFxSlotUVTransform) : nullptr;
    const RzUInt32 sets = KeyTexSets(key);
    RzNamedTexture *base = sets != 0 ? baseTexture : nullptr;
    // Set even when the slot or its matrix is missing, as the shader of this effect would
    // otherwise work with whatever matrix was there before.
    if (type == RzpMatFxEffectDualUVTransform) {
        const D3DMATRIX m = RzpMatFxD3D9UvMatrix(uv ? uv->uv.baseMatrix : nullptr);
        RzD3D9ShaderTexMatrix(&m, map);
    }
    // The texture flag is made up from the key, as the key says what the shader outputs. The
    // matrix is left out because the shader transforms the coordinates itself.
    BaseStage(mesh, sets != 0 ? RZ_GEOMETRY_TEXTURED : 0, baseTexture, nullptr);
    TrueColourOverPalette(baseTexture, secondTexture);
    const RzUInt32 src = static_cast<RzUInt32>(dual->dual.srcBlend);
    const RzUInt32 dst = static_cast<RzUInt32>(dual->dual.dstBlend);
    // With texture transforms the base and second textures each have a matrix, loaded one after
    // the other for separate draws, so this effect skips the one-pass form. The last argument
    // leaves out the device conditions.
    if (type != RzpMatFxEffectDualUVTransform && DualSinglePassStages(src, dst, base, secondTexture, true)) {
        // One coordinate set serves both textures.
        if ((key & 0xF000u) == 0x1000u) ReselectShader(mesh, WithEffect(key, 5), map);
        const RzBool drawn = RzpMatFxD3D9ShaderDrawMesh(header, mesh);
        ReleaseStage(1);
        DisableStage(2);
        return drawn;
    }
    const RzBool drawn = RzpMatFxD3D9ShaderDrawMesh(header, mesh);
    const bool fewSets = sets < 2;
    // The second draw needs a shader that feeds stage 0 with the second texture's coordinates. The
    // choice depends on whether there is a second set to read and whether a matrix is to be
    // applied.
    const RzUInt32 mode = type == RzpMatFxEffectDualUVTransform ? (fewSets ? 6 : 7) : (fewSets ? 0 : 4);
    const RzD3D9VertexShaderKey second = WithEffect(key, mode);
    // Without a shader for the second texture, only the base surface appears.
    if (!ReselectShader(mesh, second, map)) return drawn;
    if (type == RzpMatFxEffectDualUVTransform) {
        // Replaces the base matrix loaded for the first draw, and must follow the reselect because
        // the map now belongs to the second shader.
        const D3DMATRIX m = RzpMatFxD3D9UvMatrix(uv ? uv->uv.dualMatrix : nullptr);
        RzD3D9ShaderTexMatrix(&m, map);
    }
    RzD3D9BindTextureToStage(secondTexture, 0);
    Colour(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Alpha(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    RzD3D9SetAlphaBlending(RZ_TRUE);
    const bool multiplies = (src == kBlendDestColour && (dst == kBlendZero || dst == kBlendSrcColour)) ||
                            (src == kBlendZero && dst == kBlendSrcColour);
    const RzUInt32 alphaTest = CachedState(D3DRS_ALPHATESTENABLE);
    if (multiplies) SetState(D3DRS_ALPHATESTENABLE, FALSE);
    const SavedBlend blend;
    blend.Set(src, dst);
    const RzUInt32 zWrite = CachedState(D3DRS_ZWRITEENABLE);
    SetState(D3DRS_ZWRITEENABLE, FALSE);
    // The key decides here, as it says whether the chosen shader produces fog. The colours follow
    // the same rule as in RenderDual: black when adding, white when multiplying.
    const bool fog = ((key >> RZ_D3D9_KEY_FOG_SHIFT) & RZ_D3D9_KEY_FOG_MASK) != 0;
    const RzUInt32 fogColour = CachedState(D3DRS_FOGCOLOR);
    if (fog) {
        if (dst == kBlendOne) {
            SetState(D3DRS_FOGCOLOR, 0);
        } else if (src == kBlendDestColour || dst == kBlendSrcColour) {
            SetState(D3DRS_FOGCOLOR, 0xFFFFFFFFu);
        }
    }
    RzpMatFxD3D9ShaderDrawMesh(header, mesh);
    SetState(D3DRS_ZWRITEENABLE, zWrite);
    if (fog) SetState(D3DRS_FOGCOLOR, fogColour);
    if (multiplies) SetState(D3DRS_ALPHATESTENABLE, alphaTest);
    RzD3D9SetAlphaBlending(RZ_FALSE);
    blend.Restore();
    return drawn;
}

RzBool RzpMatFxD3D9ShaderBumpPass(const RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh,
                                  RzNamedTexture *bumpTexture, RzNamedTexture *reflectionTexture) {
    // There is no fixed-function form in this pass. Without pixel shaders or a bump texture the
    // mesh is drawn with the stages as the caller left them.
    if (!module.pixelShaders || !bumpTexture) return RzpMatFxD3D9ShaderDrawMesh(header, mesh);
    RzD3D9BindTextureToStage(bumpTexture, 0);
    RzD3D9BindTextureToStage(bumpTexture, 1);
    RzD3D9SetAlphaBlending(RZ_FALSE);
    const RzUInt32 alphaBlend = CachedState(D3DRS_ALPHABLENDENABLE);
    const RzUInt32 alphaTest = CachedState(D3DRS_ALPHATESTENABLE);
    SetState(D3DRS_ALPHABLENDENABLE, FALSE);
    SetState(D3DRS_ALPHATESTENABLE, FALSE);
    const RzpMatFxEffectSlot *env = reflectionTexture ? SlotOf(mesh, 1, RzpMatFxSlotEnvMap) : nullptr;
    int shader = kPS1;
    // A shininess that rounds to 0 keeps the plain bump shader, so no reflection texture is
    // sampled for a result of nothing.
    if (env && module.ps[kPS4] && ShininessByte(env->envMap.coefficient) != 0) {
        RzD3D9BindTextureToStage(reflectionTexture, 2);
        SetShininessConstant(env->envMap.coefficient);
        const bool reflectionAlpha = RzD3D9TextureAlphaFlag(reflectionTexture) != 0;
        shader = env->envMap.useFrameBufferAlpha ? (reflectionAlpha ? kPS5 : kPS6) : kPS4;
    }
    RzD3D9BindVertexShader(mesh->vertexShader);
    RzD3D9BindPixelShader(module.ps[shader]);
    const D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(header->primitiveType);
    // Draws directly, since ShaderDrawMesh would unbind the pixel shader just set.
    const RzBool drawn = header->indexBuffer
                             ? RzD3D9DrawIndexed(type, static_cast<RzInt32>(mesh->baseVertex), 0, mesh->vertexCount,
                                                 mesh->startIndex, mesh->primitiveCount)
                             : RzD3D9DrawVertices(type, mesh->baseVertex, mesh->primitiveCount);
    SetState(D3DRS_ALPHABLENDENABLE, alphaBlend);
    SetState(D3DRS_ALPHATESTENABLE, alphaTest);
    RzD3D9BindTextureToStage(nullptr, 1);
    // Cleared without asking whether a reflection was bound, so later draws find stages 1 and 2
    // empty.
    RzD3D9BindTextureToStage(nullptr, 2);
    return drawn;
}
