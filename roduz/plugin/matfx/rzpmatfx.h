// Material effects (plug-in id 0x120): up to two extra rendering effects on a
// material (bump map, environment map, dual texture, UV transform), an enable
// word on atomics and world sectors that switches them to the effect
// pipelines, and the streams of all three. The drawing itself is the
// device side's (d3d9/rzpmatfxd3d9.h), reached through the hooks below.
#ifndef RZPMATFX_H
#define RZPMATFX_H

#include "rztypes.h"
#include "badevice.h"

struct RzAffineMatrix;
struct RzBspSector;
struct RzByteStream;
struct RzDeviceRaster;
struct RzDrawableAtomic;
struct RzFrame;
struct RzNamedTexture;
struct RzRenderPipeline;
struct RzSurfaceMaterial;

#define RZP_MATFX_PLUGIN_ID 0x120

// A material's effect type.
enum RzpMatFxEffectKind : RzInt32 {
    RzpMatFxEffectNone = 0,
    RzpMatFxEffectBumpMap = 1,
    RzpMatFxEffectEnvMap = 2,
    RzpMatFxEffectBumpEnvMap = 3,
    RzpMatFxEffectDual = 4,
    RzpMatFxEffectUVTransform = 5,
    RzpMatFxEffectDualUVTransform = 6,
};

// What one effect slot holds.
enum RzpMatFxSlotKind : RzInt32 {
    RzpMatFxSlotNone = 0,
    RzpMatFxSlotBump = 1,
    RzpMatFxSlotEnvMap = 2,
    RzpMatFxSlotDual = 4,
    RzpMatFxSlotUVTransform = 5,
};

struct RzpMatFxBumpData {
    RzFrame *frame;               // light position or direction; null: the current camera's frame
    RzNamedTexture *texture;      // combined colour-and-height texture (referenced) or null
    RzNamedTexture *bumpSource;   // the bump texture as given (referenced) or null
    RzReal coefficient;           // minus the bump strength
    RzReal invWidth;              // 1 / width in texels of the combined texture's raster
};

struct RzpMatFxEnvMapData {
    RzFrame *frame;               // null: no frame
    RzNamedTexture *texture;      // reflection texture (referenced) or null
    RzReal coefficient;           // shininess 0..1
    RzUInt32 useFrameBufferAlpha;
};

struct RzpMatFxDualData {
    RzNamedTexture *texture;      // the second texture (referenced) or null
    RzInt32 srcBlend;             // engine blend modes
    RzInt32 dstBlend;
};

struct RzpMatFxUVTransformData {
    RzAffineMatrix *baseMatrix;   // the game's, never freed here
    RzAffineMatrix *dualMatrix;
};

struct RzpMatFxEffectSlot {
    union {
        RzpMatFxBumpData bump;
        RzpMatFxEnvMapData envMap;
        RzpMatFxDualData dual;
        RzpMatFxUVTransformData uv;
    };
    RzInt32 slotType;  // RzpMatFxSlotKind: says which member is in use
};

struct RzpMatFxMaterialRecord {
    RzpMatFxEffectSlot slot[2];
    RzInt32 effectType;  // RzpMatFxEffectKind
};

// The effect pipelines' slots.
#define RZP_MATFX_PIPELINE_SLOT_ATOMIC 0
#define RZP_MATFX_PIPELINE_SLOT_SECTOR 1
#define RZP_MATFX_PIPELINE_SLOTS 2

// The material-effects plug-in's device side (see RzPlatformRecord in
// badevice.h): open gets flags 0 and the RZP_MATFX_PIPELINE_SLOTS slots at
// the plug-in's first engine open and makes the effect pipelines it can (a
// slot it cannot fill stays null: objects then keep the default pipelines;
// the plug-in opens whatever open answers); close deletes them. Its ops
// tell DXT-compressed rasters, which cannot be made into bump textures.
struct RzpMatFxPlatformOps {
    static constexpr RzInt32 kPluginId = RZP_MATFX_PLUGIN_ID;
    static constexpr RzUInt32 kVersion = 1;
    // 1 when the raster holds DXT-compressed texels. Null: none does.
    RzBool (*rasterCompressed)(const RzDeviceRaster *raster);
};
typedef RzPlatformRecord<RzpMatFxPlatformOps> RzpMatFxPlatform;

// ---------------------------------------------------------------------------
// Plug-in

// Registers the engine data (open and close), the material data, the atomic
// data and the world-sector data with their stream handlers, stopping at the
// first refusal. Before the engine opens. 1 / 0. The engine open makes the
// pipelines through the engine instance's platform record
// (RzEngineAttachPlatform); with none they stay null.
RzBool RzpMatFxAttach(void);
// The effect pipelines (null while closed, without a platform record or when
// the device made none).
RzRenderPipeline *RzpMatFxAtomicPipeline(void);
RzRenderPipeline *RzpMatFxSectorPipeline(void);

// ---------------------------------------------------------------------------
// Materials

// The material's record, or null when it never had effects.
RzpMatFxMaterialRecord *RzpMatFxMaterialGetRecord(const RzSurfaceMaterial *material);
// The effect type; 0 without a record.
RzInt32 RzpMatFxMaterialGetEffectType(const RzSurfaceMaterial *material);
// 1 for effect types 1 and 3, else 0.
RzBool RzpMatFxMaterialIsBumpMapped(const RzSurfaceMaterial *material);
// Gives the material the effect type and lays out its slots; a different
// type (or 0) clears the record first, the same type keeps its data. Types 4
// and 6 start blending with source alpha and inverse source alpha. The
// material, or null when no record could be had (0x80000013, or 0x80000001
// while the plug-in is closed).
RzSurfaceMaterial *RzpMatFxMaterialSetEffectType(RzSurfaceMaterial *material, RzInt32 effectType);
// Gives the bump slot a bump texture (null: the material texture's alpha is
// the height) and the combined texture built from it and the material's
// texture, shared through the current texture dictionary. The material, or
// null when the combined texture could not be made (bumpSource is kept).
// Without a bump slot the material is returned unchanged.
RzSurfaceMaterial *RzpMatFxMaterialAssignBumpTexture(RzSurfaceMaterial *material, RzNamedTexture *bumpTexture);
// Setters of the slot of the matching kind; without one the material is
// returned unchanged. The frames and matrices are only pointed to.
RzSurfaceMaterial *RzpMatFxSetEnvMapFrame(RzSurfaceMaterial *material, RzFrame *frame);
RzSurfaceMaterial *RzpMatFxMaterialSetDualBlending(RzSurfaceMaterial *material, RzInt32 srcBlend, RzInt32 dstBlend);
RzSurfaceMaterial *RzpMatFxSetUVTransforms(RzSurfaceMaterial *material, RzAffineMatrix *baseMatrix,
                                           RzAffineMatrix *dualMatrix);
// The first slot of that kind, or null (also without a record).
RzpMatFxEffectSlot *RzpMatFxMaterialFindSlot(const RzSurfaceMaterial *material, RzInt32 slotType);
// Releases the slots' textures, forgets frames and matrices and zeroes the
// record (effect type 0). The record.
RzpMatFxMaterialRecord *RzpMatFxMaterialRecordClear(RzpMatFxMaterialRecord *record);

// The combined bump texture of a base and a bump texture. Without a bump
// texture: the base texture with one more reference. Null for DXT-compressed
// rasters or when building failed. The caller owns one reference.
RzNamedTexture *RzpMatFxBumpTextureMake(RzNamedTexture *base, RzNamedTexture *bump);
// Builds a new texture whose colour is the base's (opaque white without one)
// and whose alpha is the bump texture's brightness, at the base's size. One
// reference, or null when an image, raster or texture could not be made.
RzNamedTexture *RzpMatFxBumpTextureBuild(RzNamedTexture *base, RzNamedTexture *bump);
// The name of a combined texture: the two names interleaved character by
// character, at most 31 characters. out holds 32.
void RzpMatFxBumpTextureName(const RzChar *first, const RzChar *second, RzChar out[32]);

// ---------------------------------------------------------------------------
// Atomics and world sectors

// Switch the object to the effect pipeline (null when the device made none).
// The object.
RzDrawableAtomic *RzpMatFxAtomicEnableEffects(RzDrawableAtomic *atomic);
RzBspSector *RzpMatFxSectorEnableEffects(RzBspSector *sector);
// The enable words (0 or 1).
RzUInt32 RzpMatFxAtomicEffectsEnabled(const RzDrawableAtomic *atomic);
RzUInt32 RzpMatFxSectorEffectsEnabled(const RzBspSector *sector);
// Set the enable word; a non-zero value also switches the pipeline. The object.
RzDrawableAtomic *RzpMatFxAtomicSetEffectsEnabled(RzDrawableAtomic *atomic, RzUInt32 enabled);
RzBspSector *RzpMatFxSectorSetEffectsEnabled(RzBspSector *sector, RzUInt32 enabled);

// ---------------------------------------------------------------------------
// Stream callbacks (registered by RzpMatFxAttach)

RzByteStream *RzpMatFxMaterialChunkRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset,
                                        RzInt32 size);
RzByteStream *RzpMatFxMaterialChunkWrite(RzByteStream *stream, RzInt32 length, const void *object,
                                         RzInt32 offset, RzInt32 size);
RzInt32 RzpMatFxMaterialChunkSize(const void *object, RzInt32 offset, RzInt32 size);
RzByteStream *RzpMatFxAtomicChunkRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset,
                                      RzInt32 size);
RzByteStream *RzpMatFxAtomicChunkWrite(RzByteStream *stream, RzInt32 length, const void *object, RzInt32 offset,
                                       RzInt32 size);
RzInt32 RzpMatFxAtomicChunkSize(const void *object, RzInt32 offset, RzInt32 size);
RzByteStream *RzpMatFxSectorChunkRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset,
                                      RzInt32 size);
RzByteStream *RzpMatFxSectorChunkWrite(RzByteStream *stream, RzInt32 length, const void *object, RzInt32 offset,
                                       RzInt32 size);
RzInt32 RzpMatFxSectorChunkSize(const void *object, RzInt32 offset, RzInt32 size);

#endif
