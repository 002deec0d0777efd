// The Direct3D 9 render-state cache.
//
// Render and texture-stage states wait in a queue until the next flush (every
// draw flushes first) and go to the device only where the wanted value
// differs from the device's; a sampler state goes out immediately, and only
// when its value is new. Above the cache: the engine's render states
// (RzRenderStateId, named in barendst.h), which the device block's set and
// get entries reach; the fixed-function material; and which raster or
// texture each stage holds.
#ifndef D3D9RENDST_H
#define D3D9RENDST_H

#include <d3d9.h>

#include "barendst.h"
#include "rztypes.h"

struct RzDeviceRaster;
struct RzNamedTexture;

#define RZ_D3D9_RENDER_STATES 210
#define RZ_D3D9_STAGES 8
#define RZ_D3D9_STAGE_STATE_TYPES 33
#define RZ_D3D9_SAMPLER_STATE_TYPES 14

// What the engine set on one texture stage.
struct RzD3D9StageRecord {
    RzDeviceRaster *raster;
    RzUInt32 addressU;
    RzUInt32 addressV;
    RzUInt32 filterMode;
    RzUInt32 borderColour;
    RzUInt32 maxAnisotropy;
};

// ---------------------------------------------------------------------------
// Cache primitives (state numbers as Direct3D numbers them).

// Queues a render state (0-209) for the next flush when it differs from the
// wanted value.
void RzD3D9QueueRenderState(RzUInt32 state, RzUInt32 value);
// The wanted value of a render state.
void RzD3D9CachedRenderState(RzUInt32 state, RzUInt32 *out);
// Queues a texture-stage state (stage 0-7, type 0-32).
void RzD3D9QueueTextureStageState(RzUInt32 stage, RzUInt32 type, RzUInt32 value);
// Stage 0 for one texture over vertex colours: texture x diffuse when
// textured, the diffuse colour alone otherwise (alpha likewise).
void RzD3D9QueueStage0TextureModulate(RzBool textured);
void RzD3D9CachedTextureStageState(RzUInt32 stage, RzUInt32 type, RzUInt32 *out);
// Sends a sampler state (sampler 0-7, type 0-13) at once when it changed.
// 0 when the device refused it (the cache then forgets the value).
RzBool RzD3D9ApplySamplerState(RzUInt32 sampler, RzUInt32 type, RzUInt32 value);
// Sends every queued render state, then every queued stage state, whose
// wanted value differs from the device's.
void RzD3D9FlushQueuedStates(void);

// ---------------------------------------------------------------------------
// Engine render states: the device block's entries.

// Sets engine state `id`. The value is pointer-sized: a code or flag for most
// states, a raster (or null) for RZ_RS_TEXTURE_RASTER, a pointer to a float
// for RZ_RS_FOG_DENSITY. 1 when handled; 0 for an unsupported id or a code
// outside its table.
RzBool RzRenderStateApply(RzInt32 id, void *value);
// Writes the engine-level value of `id` into out: a raster pointer (void *)
// for RZ_RS_TEXTURE_RASTER, a float for RZ_RS_FOG_DENSITY, a 32-bit integer
// for the others. 0 for an unsupported id (and for RZ_RS_TEXTURE_ADDRESS
// while U and V differ, which writes 0).
RzBool RzRenderStateQuery(RzInt32 id, void *out);

// ---------------------------------------------------------------------------
// Engine-level setters (the world pipelines and plug-ins call them directly).
// Each returns 1, or 0 for a code outside its table.

RzBool RzD3D9SetDepthWrite(RzBool flag);
RzBool RzD3D9SetDepthTest(RzBool flag);
RzBool RzD3D9SetTextureFilter(RzUInt32 code);
RzBool RzD3D9SetSourceBlendMode(RzUInt32 code);
RzBool RzD3D9SetDestinationBlendMode(RzUInt32 code);
RzBool RzD3D9SetShadeMode(RzUInt32 code);
RzBool RzD3D9SetCullMode(RzUInt32 code);
RzBool RzD3D9SetBorderColour(RzUInt32 colour);
// Vertex alpha. Blending stays on as long as either vertex alpha or texture
// alpha is on.
RzBool RzD3D9SetAlphaBlending(RzBool flag);
RzBool RzD3D9AlphaBlendingOn(void);
// 1 when a triangle drawn again over itself with the states the next draw
// is made with changes nothing: culling off (so a reversed twin is drawn
// too), blending off as the device will be sent it and no stencil.
RzBool RzD3D9RedrawRepeatsPixels(void);

// Binds a raster (null: none) to a stage (0-7). On stage 0 texture alpha
// follows the raster's alpha flag. 0 when the device refused the texture.
RzBool RzD3D9BindRasterToStage(RzDeviceRaster *raster, RzUInt32 stage);
RzDeviceRaster *RzD3D9StageRaster(RzUInt32 stage);
// Binds a named texture with its address and filter modes (null: none).
RzBool RzD3D9BindTextureToStage(RzNamedTexture *texture, RzUInt32 stage);
// Takes a raster off every stage that holds it (the raster is going away).
void RzD3D9UnbindRasterFromStages(RzDeviceRaster *raster);
const RzD3D9StageRecord *RzD3D9StageInfo(RzUInt32 stage);

// ---------------------------------------------------------------------------
// Fixed-function material.

// The ambient light colour the world's ambient lights add up (red, green,
// blue, alpha); the material set-up multiplies it into the ambient term.
extern D3DCOLORVALUE RzD3D9AmbientColour;

// coefficients holds the ambient, specular and diffuse factors in that
// order; colour is four bytes, red first and alpha last; flags are the
// geometry flags (0x08 prelit vertex colours, 0x40 modulate by the material
// colour). 1 when nothing changed or SetMaterial succeeded.
RzBool RzD3D9ApplySurfaceMaterial(const RzReal *coefficients, const RzUInt8 *colour, RzUInt32 flags);

// ---------------------------------------------------------------------------
// Device lifecycle.

// Every device start: resets every cache and queues the engine's defaults
// (textures unbound on all stages at once), then flushes.
void RzD3D9SetInitialStates(void);
// After every successful reset: sends every engine-level state again.
void RzD3D9ResendStates(void);

#endif
