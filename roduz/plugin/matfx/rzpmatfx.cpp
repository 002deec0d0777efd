// Material effects: the record pool, effect records on materials, the enable
// words on atomics and world sectors, combined bump textures, and the
// streams of all three.
#include "rzpmatfx.h"

#include <cstring>

#include "babintex.h"
#include "bachkbnd.h"
#include "baclump.h"
#include "badevice.h"
#include "baimage.h"
#include "baimras.h"
#include "bamateri.h"
#include "baraster.h"
#include "baresamp.h"
#include "basector.h"
#include "batexdict.h"
#include "batextur.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"

// Tags the records taken from the pool, while kEngineHint below tags the pool itself: a record
// goes with its material, the pool with the plug-in's last close.
static const RzMemoryHint kObjectHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_MATFX_PLUGIN_ID);
static const RzMemoryHint kEngineHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZP_MATFX_PLUGIN_ID);
static const RzUInt32 kPoolEntriesPerBlock = 128;
// Takes the record's own alignment but no less than 4 bytes, so a type that could do with 1 or 2
// still yields entries on 4-byte boundaries.
static const RzUInt32 kPoolAlignment = alignof(RzpMatFxMaterialRecord) > 4 ? alignof(RzpMatFxMaterialRecord) : 4;
// This and the next value are the blend factors a dual slot starts with, set by
// RzpMatFxMaterialSetEffectType until a caller, a copy or a stream replaces them.
static const RzUInt32 kBlendSourceAlpha = 5;
static const RzUInt32 kBlendInverseSourceAlpha = 6;

namespace {

// State shared by the open and close callbacks, the object extensions and the public functions.
// The offsets are set in RzpMatFxAttach; the pool and the pipelines come and go with MatFxOpen and
// MatFxClose.
struct MatFxGlobals {
    // Nested opens: the first one makes the pool and pipelines, and the close that brings the
    // count back to 0 gives them up.
    RzInt32 openCount;
    RzEntryPool *pool;
    // Records handed out by the current pool and not yet returned. At close it decides whether the
    // pool may be deleted at once or has to wait for RecordFree.
    RzInt32 liveRecords;
    // The plug-in closed while materials that modules closing after it
    // release still held records: the pool stays until the last one goes.
    RzBool poolOrphaned;
    // The three offsets stay at -1 until their extension is registered. Public functions that test
    // for a negative offset rely on this to answer harmlessly before that.
    RzInt32 materialOffset;
    RzInt32 atomicOffset;
    RzInt32 sectorOffset;
    RzRenderPipeline *pipelines[RZP_MATFX_PIPELINE_SLOTS];  // made by the platform record
};

MatFxGlobals state = {0, nullptr, 0, RZ_FALSE, -1, -1, -1, {nullptr, nullptr}};

// Address of the record pointer inside the material's extension data. It does not test the offset,
// so callers must know that RzpMatFxAttach has registered the extension; at -1 the address would
// fall one byte before the object.
RzpMatFxMaterialRecord **RecordSlot(const void *material) {
    return RZ_EXT_DATA(const_cast<void *>(material), state.materialOffset, RzpMatFxMaterialRecord *);
}
RzUInt32 *AtomicWord(const void *atomic) {
    return RZ_EXT_DATA(const_cast<void *>(atomic), state.atomicOffset, RzUInt32);
}
RzUInt32 *SectorWord(const void *sector) {
    return RZ_EXT_DATA(const_cast<void *>(sector), state.sectorOffset, RzUInt32);
}

// Drops one reference and nulls the caller's pointer, so that calling it again on the same pointer
// does nothing.
void ReleaseTexture(RzNamedTexture **texture) {
    if (*texture) RzNamedTextureRelease(*texture);
    *texture = nullptr;
}

// Takes a reference by raising the count directly, to be balanced later by ReleaseTexture. Null
// passes through, which lets callers copy an empty field without a test.
RzNamedTexture *Retain(RzNamedTexture *texture) {
    if (texture) ++texture->refCount;
    return texture;
}

// Releases what the slot holds by its kind and zeroes it (kind 0).
void SlotClear(RzpMatFxEffectSlot *slot) {
    // The kind says which texture fields are live, so it has to be read before the memset below
    // wipes it.
    switch (slot->slotType) {
    case RzpMatFxSlotBump:
        ReleaseTexture(&slot->bump.texture);
        ReleaseTexture(&slot->bump.bumpSource);
        break;
    case RzpMatFxSlotEnvMap: ReleaseTexture(&slot->envMap.texture); break;
    case RzpMatFxSlotDual: ReleaseTexture(&slot->dual.texture); break;
    default: break;  // UV matrices are the game's
    }
    std::memset(slot, 0, sizeof *slot);
}

// Refuses while an orphaned pool is waiting for its last record: a new one would keep that pool
// alive after the plug-in has closed.
RzpMatFxMaterialRecord *RecordNew(void) {
    if (!state.pool || state.poolOrphaned) return RzErrorNull<RzpMatFxMaterialRecord>(RZ_ERR_BAD_STATE);
    void *entry = RzEntryPoolAlloc(state.pool, kObjectHint);
    if (!entry) return nullptr;
    ++state.liveRecords;
    // The zeroes matter: they give effect type none and two slots of kind 0, which SlotClear and
    // RzpMatFxMaterialSetEffectType take as holding no textures.
    std::memset(entry, 0, sizeof(RzpMatFxMaterialRecord));
    return static_cast<RzpMatFxMaterialRecord *>(entry);
}

void RecordFree(RzpMatFxMaterialRecord *record) {
    // Comes before the pool is looked at, so the record's textures are released even when there is
    // no pool to take the entry back.
    RzpMatFxMaterialRecordClear(record);
    // The live count drops only when the current pool accepts the entry. A record it does not take
    // back must not lower a count that never included it.
    if (!state.pool || !RzEntryPoolFree(state.pool, record)) return;
    // The last record of an orphaned pool takes the pool with it. Without the flag the pool stays
    // at zero records, ready for the next allocation.
    if (--state.liveRecords == 0 && state.poolOrphaned) {
        RzEntryPoolDelete(state.pool);
        state.pool = nullptr;
        state.poolOrphaned = RZ_FALSE;
    }
}

// The material's record, made (zeroed) when it has none.
RzpMatFxMaterialRecord *RecordOf(RzSurfaceMaterial *material) {
    RzpMatFxMaterialRecord **slot = RecordSlot(material);
    // If the pool refuses, the slot stays null and the caller gets null; a later call simply tries
    // again.
    if (!*slot) *slot = RecordNew();
    return *slot;
}

// ---------------------------------------------------------------------------
// Open and close

void ReleaseEngineData(void) {
    for (RzRenderPipeline *&p : state.pipelines) p = nullptr;
    // Materials may outlive this plug-in's close. Deleting the pool now would leave their record
    // pointers dangling, so RecordFree finishes the job when the count reaches 0.
    if (state.pool && state.liveRecords > 0) {
        state.poolOrphaned = RZ_TRUE;
    } else {
        if (state.pool) RzEntryPoolDelete(state.pool);
        state.pool = nullptr;
    }
}

void *MatFxOpen(void *object, RzInt32, RzInt32) {
    if (state.openCount > 0) {
        // An inner open only counts; the pool and the pipelines of the first one are shared.
        ++state.openCount;
        return object;
    }
    // A pool left to records of an earlier run is the memory module's to
    // free at shut-down; this run makes its own.
    state.pool = RzEntryPoolNewInPlace(sizeof(RzpMatFxMaterialRecord), kPoolEntriesPerBlock, kPoolAlignment, 1,
                                       nullptr, kEngineHint);
    // The new pool starts with no records, so the orphan mark and the count left by an earlier run
    // must not carry over: the mark would make RecordNew refuse.
    state.poolOrphaned = RZ_FALSE;
    state.liveRecords = 0;
    // Fails with the count still 0, so a later open starts from the beginning and a close has
    // nothing to undo.
    if (!state.pool) return nullptr;
    // The device side never refuses: without pipelines the objects keep the
    // engine's default pipelines.
    for (RzRenderPipeline *&p : state.pipelines) p = nullptr;
    const RzpMatFxPlatform *platform = RzEnginePlatform<RzpMatFxPlatformOps>();
    // Gets the pipeline array to fill. Entries it leaves alone stay null from the loop above.
    if (platform && platform->open) platform->open(0, state.pipelines);
    ++state.openCount;
    return object;
}

void *MatFxClose(void *object, RzInt32, RzInt32) {
    // A close without a matching open is ignored, which keeps the count from going negative.
    if (state.openCount == 0) return object;
    if (--state.openCount == 0) {
        const RzpMatFxPlatform *platform = RzEnginePlatform<RzpMatFxPlatformOps>();
        // The platform needs the array while it still holds the pipelines; ReleaseEngineData nulls
        // the entries, so it has to come second.
        if (platform && platform->close) platform->close(state.pipelines);
        ReleaseEngineData();
    }
    return object;
}

// ---------------------------------------------------------------------------
// Object data

void *MaterialInit(void *object, RzInt32, RzInt32) {
    *RecordSlot(object) = nullptr;
    return object;
}

void *MaterialDestroy(void *object, RzInt32, RzInt32) {
    RzpMatFxMaterialRecord **slot = RecordSlot(object);
    // Materials that never had an effect have no record, since RecordOf makes one only on demand.
    if (*slot) RecordFree(*slot);
    *slot = nullptr;
    return object;
}

// Copies the source slot into the destination slot of the same kind.
void SlotCopy(RzpMatFxEffectSlot *dst, const RzpMatFxEffectSlot *src) {
    switch (src->slotType) {
    case RzpMatFxSlotBump: {
        // Both references are taken before the destination lets go of its own. If the two slots
        // share a texture whose count is low, releasing first could destroy it before it is
        // retained.
        RzNamedTexture *texture = Retain(src->bump.texture), *source = Retain(src->bump.bumpSource);
        ReleaseTexture(&dst->bump.texture);
        ReleaseTexture(&dst->bump.bumpSource);
        // Brings over the coefficient and the inverse width together with the pointers, which are
        // then set to the references just taken.
        dst->bump = src->bump;
        dst->bump.texture = texture;
        dst->bump.bumpSource = source;
        break;
    }
    case RzpMatFxSlotEnvMap:
        // A source without a texture leaves the destination's texture in place, unlike the bump
        // case, which replaces both pointers even with null. The other fields are copied either
        // way.
        if (src->envMap.texture) {
            RzNamedTexture *texture = Retain(src->envMap.texture);
            ReleaseTexture(&dst->envMap.texture);
            dst->envMap.texture = texture;
        }
        dst->envMap.frame = src->envMap.frame;
        dst->envMap.coefficient = src->envMap.coefficient;
        dst->envMap.useFrameBufferAlpha = src->envMap.useFrameBufferAlpha;
        break;
    case RzpMatFxSlotDual:
        if (src->dual.texture) {
            RzNamedTexture *texture = Retain(src->dual.texture);
            ReleaseTexture(&dst->dual.texture);
            dst->dual.texture = texture;
        }
        dst->dual.srcBlend = src->dual.srcBlend;
        dst->dual.dstBlend = src->dual.dstBlend;
        break;
    // Copies the matrix pointers, not the matrices: both materials then follow the same ones.
    case RzpMatFxSlotUVTransform: dst->uv = src->uv; break;
    default: break;
    }
}

// Sets the effect type first, because that lays out the destination's slots; each source slot is
// then matched by kind. The blend factors which the type change resets are overwritten by
// SlotCopy. A source without a record leaves the destination as it was.
void *MaterialCopy(void *dst, const void *src, RzInt32, RzInt32) {
    const RzpMatFxMaterialRecord *source = *RecordSlot(src);
    if (!source) return dst;
    RzSurfaceMaterial *material = static_cast<RzSurfaceMaterial *>(dst);
    if (!RzpMatFxMaterialSetEffectType(material, source->effectType)) return dst;
    for (const RzpMatFxEffectSlot &from : source->slot) {
        // Kind none has to be skipped here: RzpMatFxMaterialFindSlot would match it with the
        // destination's first empty slot.
        if (from.slotType == RzpMatFxSlotNone) continue;
        RzpMatFxEffectSlot *to = RzpMatFxMaterialFindSlot(material, from.slotType);
        if (to) SlotCopy(to, &from);
    }
    return dst;
}

void *AtomicInit(void *object, RzInt32, RzInt32) {
    *AtomicWord(object) = 0;
    return object;
}
void *AtomicCopy(void *dst, const void *src, RzInt32, RzInt32) {
    // Only ever switches the word on; a cleared source leaves the destination's word alone. The
    // pipeline pointer is not touched here.
    if (*AtomicWord(src)) *AtomicWord(dst) = 1;
    return dst;
}
void *SectorInit(void *object, RzInt32, RzInt32) {
    *SectorWord(object) = 0;
    return object;
}
void *SectorCopy(void *dst, const void *src, RzInt32, RzInt32) {
    if (*SectorWord(src)) *SectorWord(dst) = 1;
    return dst;
}

}  // namespace

// Registers the open and close pair, then the per-object data and stream handlers for materials,
// atomics and sectors. It stops at the first refusal, and registrations made before that are not
// taken back here.
RzBool RzpMatFxAttach(void) {
    // Asks for 0 bytes of engine data: the plug-in keeps its globals in its own state and needs
    // just the two callbacks.
    if (RzEngineAddExtension(0, RZP_MATFX_PLUGIN_ID, MatFxOpen, MatFxClose) < 0) return RZ_FALSE;
    state.materialOffset = RzSurfaceMaterialAddExtension(sizeof(RzpMatFxMaterialRecord *), RZP_MATFX_PLUGIN_ID,
                                                         MaterialInit, MaterialDestroy, MaterialCopy);
    if (state.materialOffset < 0 ||
        RzSurfaceMaterialAddStreamHandlers(RZP_MATFX_PLUGIN_ID, RzpMatFxMaterialChunkRead, RzpMatFxMaterialChunkWrite,
                                           RzpMatFxMaterialChunkSize) < 0)
        return RZ_FALSE;
    // AtomicInit serves as constructor and destructor alike: the word owns nothing, so zeroing it
    // is all that either has to do. Sectors are registered the same way.
    state.atomicOffset =
        RzDrawableAtomicAddExtension(sizeof(RzUInt32), RZP_MATFX_PLUGIN_ID, AtomicInit, AtomicInit, AtomicCopy);
    if (state.atomicOffset < 0 ||
        RzDrawableAtomicAddStreamHandlers(RZP_MATFX_PLUGIN_ID, RzpMatFxAtomicChunkRead, RzpMatFxAtomicChunkWrite,
                                          RzpMatFxAtomicChunkSize) < 0)
        return RZ_FALSE;
    state.sectorOffset =
        RzBspSectorAddExtension(sizeof(RzUInt32), RZP_MATFX_PLUGIN_ID, SectorInit, SectorInit, SectorCopy);
    if (state.sectorOffset < 0 ||
        RzBspSectorAddStreamHandlers(RZP_MATFX_PLUGIN_ID, RzpMatFxSectorChunkRead, RzpMatFxSectorChunkWrite,
                                     RzpMatFxSectorChunkSize) < 0)
        return RZ_FALSE;
    return RZ_TRUE;
}

// Null before the first open, after the last close, and when the platform made no pipeline for the
// slot. The same holds for the sector one.
RzRenderPipeline *RzpMatFxAtomicPipeline(void) { return state.pipelines[RZP_MATFX_PIPELINE_SLOT_ATOMIC]; }
RzRenderPipeline *RzpMatFxSectorPipeline(void) { return state.pipelines[RZP_MATFX_PIPELINE_SLOT_SECTOR]; }

// ---------------------------------------------------------------------------
// Materials

RzpMatFxMaterialRecord *RzpMatFxMaterialGetRecord(const RzSurfaceMaterial *material) {
    // Null stands for no material, no registered extension and no record alike, so the getters,
    // RzpMatFxMaterialFindSlot and the setters built on it need no tests of their own.
    if (!material || state.materialOffset < 0) return nullptr;
    return *RecordSlot(material);
}

RzInt32 RzpMatFxMaterialGetEffectType(const RzSurfaceMaterial *material) {
    const RzpMatFxMaterialRecord *record = RzpMatFxMaterialGetRecord(material);
    return record ? record->effectType : RzpMatFxEffectNone;
}

RzBool RzpMatFxMaterialIsBumpMapped(const RzSurfaceMaterial *material) {
    const RzInt32 type = RzpMatFxMaterialGetEffectType(material);
    return type == RzpMatFxEffectBumpMap || type == RzpMatFxEffectBumpEnvMap ? RZ_TRUE : RZ_FALSE;
}

// Empties the record but keeps it allocated. The slots go first because their textures can no
// longer be reached once the memset has run; afterwards the effect type is none.
RzpMatFxMaterialRecord *RzpMatFxMaterialRecordClear(RzpMatFxMaterialRecord *record) {
    if (!record) return record;
    for (RzpMatFxEffectSlot &slot : record->slot) SlotClear(&slot);
    std::memset(record, 0, sizeof *record);
    return record;
}

// Makes the record if needed and gives its two slots the kinds that the type calls for. Setting
// the same type again keeps textures and coefficients, while changing to another type, or to none,
// drops them all.
RzSurfaceMaterial *RzpMatFxMaterialSetEffectType(RzSurfaceMaterial *material, RzInt32 effectType) {
    if (!material) return RzErrorNull<RzSurfaceMaterial>(RZ_ERR_NULL_ARGUMENT);
    RzpMatFxMaterialRecord *record = RecordOf(material);
    if (!record) return nullptr;
    // A record whose type is none needs no clearing when it gets its first real type; any slot of
    // a wrong kind is still cleared one by one below.
    if (effectType == RzpMatFxEffectNone || (record->effectType != RzpMatFxEffectNone && record->effectType != effectType))
        RzpMatFxMaterialRecordClear(record);
    record->effectType = effectType;
    // The row number is the effect type, so rows must follow the order of the effect enum. Row 3,
    // for instance, makes slot 0 a bump slot and slot 1 an environment map slot, and row 1 leaves
    // slot 1 empty.
    static const RzInt32 kLayout[7][2] = {
        {RzpMatFxSlotNone, RzpMatFxSlotNone},        {RzpMatFxSlotBump, RzpMatFxSlotNone},
        {RzpMatFxSlotEnvMap, RzpMatFxSlotNone},      {RzpMatFxSlotBump, RzpMatFxSlotEnvMap},
        {RzpMatFxSlotDual, RzpMatFxSlotNone},        {RzpMatFxSlotUVTransform, RzpMatFxSlotNone},
        {RzpMatFxSlotUVTransform, RzpMatFxSlotDual},
    };
    // Guards the table index: a value outside the rows is stored as the type but lays out no
    // slots.
    if (effectType > RzpMatFxEffectNone && effectType <= RzpMatFxEffectDualUVTransform) {
        for (RzInt32 i = 0; i < 2; ++i) {
            const RzInt32 kind = kLayout[effectType][i];
            // Same type again: the slot already has this kind and keeps its data.
            if (record->slot[i].slotType != kind) SlotClear(&record->slot[i]);
            record->slot[i].slotType = kind;
        }
    }
    // Has to follow the layout, since the setter finds the slot by its kind. It also runs when the
    // same dual type is set again, so custom blend factors return to 5 and 6 and must be set after
    // this call.
    if (effectType == RzpMatFxEffectDual || effectType == RzpMatFxEffectDualUVTransform)
        RzpMatFxMaterialSetDualBlending(material, kBlendSourceAlpha, kBlendInverseSourceAlpha);
    return material;
}

RzpMatFxEffectSlot *RzpMatFxMaterialFindSlot(const RzSurfaceMaterial *material, RzInt32 slotType) {
    RzpMatFxMaterialRecord *record = RzpMatFxMaterialGetRecord(material);
    if (!record) return nullptr;
    // Searches by kind because a kind's position varies: the dual slot is slot 0 for the plain
    // dual effect but slot 1 when a UV transform comes with it. The pointer stays good until the
    // record is freed, but its contents change with the effect type.
    for (RzpMatFxEffectSlot &slot : record->slot)
        if (slot.slotType == slotType) return &slot;
    return nullptr;
}

RzSurfaceMaterial *RzpMatFxSetEnvMapFrame(RzSurfaceMaterial *material, RzFrame *frame) {
    RzpMatFxEffectSlot *slot = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap);
    // The frame is kept as a bare pointer: no count is raised, and SlotClear lets it go without
    // releasing anything. A material without an environment map slot ignores the call.
    if (slot) slot->envMap.frame = frame;
    return material;
}

RzSurfaceMaterial *RzpMatFxMaterialSetDualBlending(RzSurfaceMaterial *material, RzInt32 srcBlend, RzInt32 dstBlend) {
    RzpMatFxEffectSlot *slot = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotDual);
    if (slot) {
        slot->dual.srcBlend = srcBlend;
        slot->dual.dstBlend = dstBlend;
    }
    return material;
}

RzSurfaceMaterial *RzpMatFxSetUVTransforms(RzSurfaceMaterial *material, RzAffineMatrix *baseMatrix,
                                           RzAffineMatrix *dualMatrix) {
    RzpMatFxEffectSlot *slot = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotUVTransform);
    if (slot) {
        // Stores just the pointers, so both matrices must stay alive for as long as the material
        // uses them. Later changes to a matrix are seen through the slot.
        slot->uv.baseMatrix = baseMatrix;
        slot->uv.dualMatrix = dualMatrix;
    }
    return material;
}

// ---------------------------------------------------------------------------
// Combined bump textures

void RzpMatFxBumpTextureName(const RzChar *first, const RzChar *second, RzChar out[32]) {
    // Interleaves the two names one character at a time, and once one runs out the rest of the
    // other follows. "ab" and "xyz" give "axbyz"; a null name counts as empty.
    RzInt32 count = 0;
    const RzChar *a = first ? first : "", *b = second ? second : "";
    while (*a || *b) {
        if (*a) out[count++] = *a++;
        if (*b) out[count++] = *b++;
        // A round adds at most two characters, so a count of 29 can become 31 but no more. That
        // leaves out[31] for the terminator; longer names are cut, and pairs that differ only
        // beyond the cut share a name.
        if (count >= 30) break;
    }
    out[count] = '\0';
}

static RzInt32 RasterWidth(const RzNamedTexture *texture) {
    // Answers 0 for a missing texture or raster, which callers use as the test for having no
    // usable size before they divide by it.
    return texture && texture->raster ? texture->raster->width : 0;
}

static RzBool Compressed(const RzNamedTexture *texture) {
    const RzpMatFxPlatform *platform = RzEnginePlatform<RzpMatFxPlatformOps>();
    // When the platform offers no way to ask, the texture counts as uncompressed and the pixel
    // path is tried.
    if (!texture || !texture->raster || !platform || !platform->ops || !platform->ops->rasterCompressed)
        return RZ_FALSE;
    return platform->ops->rasterCompressed(texture->raster);
}

// A 32-bit image of the raster's size holding its pixels, or null.
static RzPixelImage *ImageOfRaster(RzDeviceRaster *raster) {
    RzPixelImage *image = RzPixelImageNewWithPixels(raster->width, raster->height, 32);
    if (!image) return nullptr;
    if (!RzPixelImageFromRaster(image, raster)) {
        RzPixelImageDelete(image);
        return nullptr;
    }
    return image;
}

static RzPixelImage *WhiteImage(RzInt32 width, RzInt32 height) {
    RzPixelImage *image = RzPixelImageNewWithPixels(width, height, 32);
    if (!image) return nullptr;
    // Goes row by row by the stride, which may be larger than the 4 bytes per pixel that are
    // filled.
    for (RzInt32 y = 0; y < height; ++y) std::memset(image->pixels + y * image->stride, 0xFF, 4 * width);
    return image;
}

// The texture made from the combined image, or null (nothing left over).
static RzNamedTexture *TextureFromImage(RzPixelImage *image, const RzNamedTexture *source) {
    RzInt32 width = 0, height = 0, depth = 0, format = 0;
    if (!RzPixelImageBestRasterFormat(image, RZ_RASTER_TEXTURE, &width, &height, &depth, &format)) return nullptr;
    // The source raster's flag is tested unshifted, but the format word for a new raster takes
    // these flags eight bits higher. Without them a combined texture would lose the mipmaps its
    // source had.
    if (source->raster->format & RZ_RASTER_FORMAT_MIPMAP)
        format |= (RZ_RASTER_FORMAT_MIPMAP | RZ_RASTER_FORMAT_AUTO_MIPMAP) << 8;
    RzDeviceRaster *raster = RzDeviceRasterNew(width, height, depth, format);
    if (!raster) return nullptr;
    if (!RzDeviceRasterFromImage(raster, image)) {
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    RzNamedTexture *texture = RzNamedTextureNew(raster);
    // Until a texture has been made around it the raster is still this function's to delete; after
    // that it belongs to the texture.
    if (!texture) RzDeviceRasterDelete(raster);
    return texture;
}

// Builds one texture whose colour is the base's and whose alpha is the height taken from the bump
// texture. The base may be null, but if given it must have a raster. The caller owns the returned
// reference; both inputs are left unchanged.
RzNamedTexture *RzpMatFxBumpTextureBuild(RzNamedTexture *base, RzNamedTexture *bump) {
    if (!bump || !bump->raster || (base && !base->raster)) return RzErrorNull<RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    RzPixelImage *b = ImageOfRaster(bump->raster);
    if (!b) return nullptr;
    // Without a base the colour is plain white at the bump texture's size, so only the alpha
    // carries information.
    RzPixelImage *c = base ? ImageOfRaster(base->raster) : WhiteImage(b->width, b->height);
    if (!c) {
        RzPixelImageDelete(b);
        return nullptr;
    }
    // The base sets the size, and the bump image is resampled to fit, because the loop below walks
    // both images with one pair of coordinates. A 64x64 bump on a 256x256 base is brought to
    // 256x256.
    if (c->width != b->width || c->height != b->height) {
        RzPixelImage *fitted = RzPixelImageResample(b, c->width, c->height);
        // The old image goes whether or not the resampling worked, so on failure only the colour
        // image is left to delete.
        RzPixelImageDelete(b);
        b = fitted;
        if (!b) {
            RzPixelImageDelete(c);
            return nullptr;
        }
    }
    // The height is the bump texture's brightness.
    for (RzInt32 y = 0; y < c->height; ++y) {
        RzUInt8 *from = b->pixels + y * b->stride, *to = c->pixels + y * c->stride;
        for (RzInt32 x = 0; x < c->width; ++x, from += 4, to += 4) {
            // Brightness here means the largest of the three colour bytes, not a weighted mean:
            // (40, 200, 90) gives a height of 200.
            RzUInt8 m = from[0] > from[1] ? from[0] : from[1];
            if (from[2] > m) m = from[2];
            from[3] = m;
            to[3] = m;
        }
    }
    // Filter, addressing and mipmapping follow the base texture when there is one, since it
    // supplies the colours.
    const RzNamedTexture *source = base ? base : bump;
    RzNamedTexture *texture = TextureFromImage(c, source);
    RzPixelImageDelete(b);
    RzPixelImageDelete(c);
    if (!texture) return nullptr;
    const RzUInt32 word = source->filterAddressing;
    const RzUInt32 u = (word & RZ_TEXTURE_ADDRESS_U_MASK) >> 8, v = (word & RZ_TEXTURE_ADDRESS_V_MASK) >> 12;
    // One addressing mode is used for both directions. If u and v are both 2 the result is 2 and
    // 2; if they are 1 and 2, both fields become 0.
    const RzUInt32 addressing = u == v ? u : 0;
    texture->filterAddressing = (word & RZ_TEXTURE_FILTER_MASK) | (addressing << 8) | (addressing << 12);
    RzChar name[32];
    RzpMatFxBumpTextureName(base ? base->name : bump->name, bump->name, name);
    RzNamedTextureSetName(texture, name);
    return texture;
}

RzNamedTexture *RzpMatFxBumpTextureMake(RzNamedTexture *base, RzNamedTexture *bump) {
    // With nothing to combine the base itself is returned with an extra reference, so the caller
    // releases the result in the same way in either case. A null base gives null.
    if (!bump) return Retain(base);
    // Compressed textures are not combined. The null returned here comes without an error raised
    // by this function.
    if (Compressed(base) || Compressed(bump)) return nullptr;
    return RzpMatFxBumpTextureBuild(base, bump);
}

// Gives the bump slot its source, the combined texture and the inverse width. Null is returned
// only if combining fails, and the slot then keeps the source with no combined texture and an
// inverse width of 0. A material without a bump slot is returned unchanged.
RzSurfaceMaterial *RzpMatFxMaterialAssignBumpTexture(RzSurfaceMaterial *material, RzNamedTexture *bumpTexture) {
    RzpMatFxEffectSlot *slot = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotBump);
    if (!slot) return material;
    RzpMatFxBumpData &bump = slot->bump;
    ReleaseTexture(&bump.bumpSource);
    ReleaseTexture(&bump.texture);
    // Reset first, so that the early returns below leave 0 rather than the width of the texture
    // just released.
    bump.invWidth = 0;
    RzNamedTexture *base = material->texture;
    if (!bumpTexture) {
        // The material texture's alpha holds the height.
        if (RasterWidth(base) > 0) bump.invWidth = 1.0f / static_cast<RzReal>(RasterWidth(base));
        return material;
    }
    bump.bumpSource = Retain(bumpTexture);
    // Without a usable size on either side nothing can be combined. The source is still
    // remembered, and the call counts as a success.
    if (RasterWidth(bumpTexture) == 0 || (base && RasterWidth(base) == 0)) return material;
    RzChar name[32];
    RzpMatFxBumpTextureName(base ? base->name : bumpTexture->name, bumpTexture->name, name);
    RzTextureDictionary *dictionary = RzTextureDictionaryCurrent();
    // Materials with the same pair of names share one combined texture through the current
    // dictionary. The match is by name alone, so names must tell textures apart.
    RzNamedTexture *combined = dictionary ? RzTextureDictionaryLookup(dictionary, name) : nullptr;
    if (combined) {
        // The slot needs its own reference to a texture found in the dictionary; a freshly built
        // one already comes with the reference that the slot keeps.
        Retain(combined);
    } else {
        combined = RzpMatFxBumpTextureMake(base, bumpTexture);
        if (!combined) return nullptr;
        if (dictionary) RzTextureDictionaryInsert(dictionary, combined);
    }
    bump.texture = combined;
    if (RasterWidth(combined) > 0) bump.invWidth = 1.0f / static_cast<RzReal>(RasterWidth(combined));
    return material;
}

// ---------------------------------------------------------------------------
// Atomics and sectors

RzDrawableAtomic *RzpMatFxAtomicEnableEffects(RzDrawableAtomic *atomic) {
    // Sets the pipeline and nothing else; the enable word is the business of the callers. A null
    // pipeline, from a platform that made none, puts the atomic on the engine's default.
    if (atomic) atomic->pipeline = state.pipelines[RZP_MATFX_PIPELINE_SLOT_ATOMIC];
    return atomic;
}

RzBspSector *RzpMatFxSectorEnableEffects(RzBspSector *sector) {
    if (sector) sector->pipeline = state.pipelines[RZP_MATFX_PIPELINE_SLOT_SECTOR];
    return sector;
}

RzUInt32 RzpMatFxAtomicEffectsEnabled(const RzDrawableAtomic *atomic) {
    return atomic && state.atomicOffset >= 0 ? *AtomicWord(atomic) : 0;
}
RzUInt32 RzpMatFxSectorEffectsEnabled(const RzBspSector *sector) {
    return sector && state.sectorOffset >= 0 ? *SectorWord(sector) : 0;
}

RzDrawableAtomic *RzpMatFxAtomicSetEffectsEnabled(RzDrawableAtomic *atomic, RzUInt32 enabled) {
    if (!atomic || state.atomicOffset < 0) return atomic;
    *AtomicWord(atomic) = enabled ? 1 : 0;
    // Enabling also assigns the pipeline. Disabling clears just the word and leaves the atomic's
    // pipeline pointer as it is.
    if (enabled) RzpMatFxAtomicEnableEffects(atomic);
    return atomic;
}

RzBspSector *RzpMatFxSectorSetEffectsEnabled(RzBspSector *sector, RzUInt32 enabled) {
    if (!sector || state.sectorOffset < 0) return sector;
    *SectorWord(sector) = enabled ? 1 : 0;
    if (enabled) RzpMatFxSectorEnableEffects(sector);
    return sector;
}

// ---------------------------------------------------------------------------
// Streams

namespace {

// Reads the enable word of an atomic or sector payload; the rest of a longer
// payload is skipped. 1 / 0 (the value in *word).
RzBool ReadEnableWord(RzByteStream *stream, RzInt32 length, RzUInt32 *word) {
    // The test also catches negative lengths, which keeps length - 4 below from becoming a huge
    // unsigned skip. A length of 12 reads 4 bytes and skips 8.
    if (length < 4) return RzErrorFalse(RZ_ERR_STREAM_READ);
    if (!RzByteStreamReadUInt32(stream, word)) return RZ_FALSE;
    return length == 4 || RzByteStreamSkip(stream, static_cast<RzUInt32>(length - 4)) ? RZ_TRUE : RZ_FALSE;
}

RzBool ReadWord(RzChunkBound *body, RzUInt32 *value) {
    // Goes through the bounded body rather than the stream, so a short payload fails instead of
    // running into the next chunk, and decodes little-endian whatever the host's byte order.
    RzUInt8 bytes[4];
    if (!RzChunkBoundRead(body, bytes, 4)) return RZ_FALSE;
    *value = RzLoadLE32(bytes);
    return RZ_TRUE;
}

RzBool ReadReal(RzChunkBound *body, RzReal *value) {
    RzUInt8 bytes[4];
    if (!RzChunkBoundRead(body, bytes, 4)) return RZ_FALSE;
    *value = RzLoadLEReal(bytes);
    return RZ_TRUE;
}

// Reads a flag word and, when set, the texture chunk after it. 1 when the
// read may go on (*texture holds the read's reference, or null when there
// was none or it was not found); 0 when the stream or the texture failed
// (that error pending).
RzBool ReadTexturePart(RzChunkBound *body, RzNamedTexture **texture) {
    *texture = nullptr;
    RzUInt32 flag = 0;
    if (!ReadWord(body, &flag)) return RZ_FALSE;
    if (!flag) return RZ_TRUE;
    RzUInt32 length = 0;
    if (!RzChunkBoundSeek(body, RZ_CHUNK_TEXTURE, &length, nullptr)) return RZ_FALSE;
    // The texture gets a bound of its own inside the payload, and the reader works through a
    // window on it. What the reader leaves unread is skipped further down, so the next field
    // starts in the right place.
    RzChunkBound chunk = RzChunkBoundMake(body->stream, length);
    RzChunkWindow window;
    RzByteStream *stream = RzChunkWindowOpen(&window, &chunk);
    if (!stream) return RZ_FALSE;
    // A texture that is not found is tolerated: whatever was pending is set
    // aside so that the texture's own error can be told apart.
    RzErrorInfo pending, failure;
    RzErrorTake(&pending);
    *texture = RzNamedTextureChunkRead(stream);
    RzErrorTake(&failure);
    RzChunkWindowClose(&window, &chunk);
    // The earlier error goes back before the texture's own failure is judged, so tolerating a
    // missing texture does not lose it.
    if (pending.code != static_cast<RzInt32>(RZ_ERR_NONE)) RzErrorRaise(&pending);
    if (!*texture) {
        // Only the core's "texture not found" is forgiven. The code is compared together with the
        // plug-in id, because another plug-in could use the same number for something else.
        const bool notFound = failure.pluginId == RZ_PLUGIN_CORE && failure.code == RZ_CORE_ERR_TEXTURE_NOT_FOUND;
        if (!notFound) {
            if (failure.code != static_cast<RzInt32>(RZ_ERR_NONE)) RzErrorRaise(&failure);
            return RZ_FALSE;
        }
    }
    if (!RzChunkBoundSkipRest(&chunk)) {
        // The caller treats a failure as holding nothing, so the reference just read has to be
        // dropped here.
        ReleaseTexture(texture);
        return RZ_FALSE;
    }
    return RZ_TRUE;
}

RzBool ReadBumpSlot(RzChunkBound *body, RzSurfaceMaterial *material, RzpMatFxEffectSlot *slot) {
    RzReal strength = 0;
    RzNamedTexture *combined = nullptr, *source = nullptr;
    if (!ReadReal(body, &strength) || !ReadTexturePart(body, &combined)) return RZ_FALSE;
    if (!ReadTexturePart(body, &source)) {
        // The first texture has been read but no slot owns it yet; leaving without this would leak
        // its reference.
        ReleaseTexture(&combined);
        return RZ_FALSE;
    }
    RzpMatFxBumpData &bump = slot->bump;
    if (combined) {
        // The stream supplied a ready combined texture, so it is taken as it is with its source,
        // and both references pass to the slot. Nothing is rebuilt, but the inverse width is not
        // in the stream and has to be worked out again.
        ReleaseTexture(&bump.texture);
        ReleaseTexture(&bump.bumpSource);
        bump.texture = combined;
        bump.bumpSource = source;
        bump.invWidth = RasterWidth(combined) > 0 ? 1.0f / static_cast<RzReal>(RasterWidth(combined)) : 0.0f;
    } else if (source) {
        // A failure to combine leaves the slot with its bump source only.
        RzpMatFxMaterialAssignBumpTexture(material, source);
        // The assignment took its own reference for the slot, so the one from reading is given
        // back.
        RzNamedTextureRelease(source);
    }
    // The stream holds the opposite sign of the slot: 0.5 in the file becomes -0.5 here, and the
    // writer negates it back to 0.5.
    bump.coefficient = -strength;
    return RZ_TRUE;
}

RzBool ReadEnvMapSlot(RzChunkBound *body, RzpMatFxEffectSlot *slot) {
    RzReal shininess = 0;
    RzUInt32 useFrameBufferAlpha = 0;
    RzNamedTexture *texture = nullptr;
    // The texture comes last in the chain, so if an earlier read fails there is no reference to
    // release.
    if (!ReadReal(body, &shininess) || !ReadWord(body, &useFrameBufferAlpha) || !ReadTexturePart(body, &texture))
        return RZ_FALSE;
    // When no texture was stored or found, the slot keeps what it had, while the numbers below are
    // still taken from the stream.
    if (texture) {
        ReleaseTexture(&slot->envMap.texture);
        slot->envMap.texture = texture;
    }
    slot->envMap.coefficient = shininess;
    slot->envMap.useFrameBufferAlpha = useFrameBufferAlpha;
    return RZ_TRUE;
}

RzBool ReadDualSlot(RzChunkBound *body, RzpMatFxEffectSlot *slot) {
    RzUInt32 src = 0, dst = 0;
    RzNamedTexture *texture = nullptr;
    if (!ReadWord(body, &src) || !ReadWord(body, &dst) || !ReadTexturePart(body, &texture)) return RZ_FALSE;
    if (texture) {
        ReleaseTexture(&slot->dual.texture);
        slot->dual.texture = texture;
    }
    // Replaces the defaults that RzpMatFxMaterialSetEffectType put in when the chunk's effect type
    // was applied.
    slot->dual.srcBlend = static_cast<RzInt32>(src);
    slot->dual.dstBlend = static_cast<RzInt32>(dst);
    return RZ_TRUE;
}

RzBool ReadSlot(RzChunkBound *body, RzSurfaceMaterial *material, RzpMatFxEffectSlot *slot) {
    RzUInt32 kind = 0;
    if (!ReadWord(body, &kind)) return RZ_FALSE;
    // Kind 3 never occurs but carries no data; anything above 5 is no slot.
    if (kind > RzpMatFxSlotUVTransform) return RzErrorFalse(RZ_ERR_STREAM_READ);
    // The slot's data is always that of its kind: a kind the stream changes
    // starts from an empty slot.
    if (slot->slotType != static_cast<RzInt32>(kind)) {
        // Clearing must come before the new kind is stored: SlotClear picks the textures to
        // release by the old kind.
        SlotClear(slot);
        slot->slotType = static_cast<RzInt32>(kind);
    }
    switch (kind) {
    case RzpMatFxSlotBump: return ReadBumpSlot(body, material, slot);
    case RzpMatFxSlotEnvMap: return ReadEnvMapSlot(body, slot);
    case RzpMatFxSlotDual: return ReadDualSlot(body, slot);
    default: return RZ_TRUE;
    }
}

// The flag word alone takes 4 bytes; a texture adds its chunk header and body. It has to agree
// with WriteTexturePart.
RzUInt32 TexturePartSize(const RzNamedTexture *texture) {
    return texture ? 4 + RZ_CHUNK_HEADER_SIZE + RzNamedTextureChunkSize(texture) : 4;
}

RzByteStream *WriteTexturePart(RzByteStream *stream, const RzNamedTexture *texture) {
    if (!RzByteStreamWriteUInt32(stream, texture ? 1 : 0)) return nullptr;
    if (texture && !RzNamedTextureChunkWrite(texture, stream)) return nullptr;
    return stream;
}

}  // namespace

// Must add up to exactly what RzpMatFxMaterialChunkWrite puts out, field by field. An environment
// map without a texture takes 4 for the type, 4 + 8 + 4 for its slot and 4 for the empty second
// slot, 24 in all.
RzInt32 RzpMatFxMaterialChunkSize(const void *object, RzInt32, RzInt32) {
    const RzpMatFxMaterialRecord *record = *RecordSlot(object);
    if (!record || record->effectType == RzpMatFxEffectNone) return 0;
    RzUInt32 size = 4;
    for (const RzpMatFxEffectSlot &slot : record->slot) {
        size += 4;
        switch (slot.slotType) {
        case RzpMatFxSlotBump:
            size += 4 + TexturePartSize(slot.bump.texture) + TexturePartSize(slot.bump.bumpSource);
            break;
        case RzpMatFxSlotEnvMap: size += 8 + TexturePartSize(slot.envMap.texture); break;
        case RzpMatFxSlotDual: size += 8 + TexturePartSize(slot.dual.texture); break;
        // Empty and UV transform slots consist of their kind word alone; the matrices are not
        // saved, so the game must set them again after loading.
        default: break;
        }
    }
    return static_cast<RzInt32>(size);
}

RzByteStream *RzpMatFxMaterialChunkWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32, RzInt32) {
    const RzpMatFxMaterialRecord *record = *RecordSlot(object);
    // Writes nothing under the same condition that makes the size function answer 0; the two tests
    // must stay alike.
    if (!record || record->effectType == RzpMatFxEffectNone) return stream;
    if (!RzByteStreamWriteInt32(stream, record->effectType)) return nullptr;
    for (const RzpMatFxEffectSlot &slot : record->slot) {
        // Both slots are written, the empty one too, because the reader expects two kind words
        // whatever the effect type.
        if (!RzByteStreamWriteInt32(stream, slot.slotType)) return nullptr;
        switch (slot.slotType) {
        case RzpMatFxSlotBump:
            if (!RzByteStreamWriteReal(stream, -slot.bump.coefficient) || !WriteTexturePart(stream, slot.bump.texture) ||
                !WriteTexturePart(stream, slot.bump.bumpSource))
                return nullptr;
            break;
        case RzpMatFxSlotEnvMap:
            if (!RzByteStreamWriteReal(stream, slot.envMap.coefficient) ||
                !RzByteStreamWriteUInt32(stream, slot.envMap.useFrameBufferAlpha) ||
                !WriteTexturePart(stream, slot.envMap.texture))
                return nullptr;
            break;
        case RzpMatFxSlotDual:
            if (!RzByteStreamWriteInt32(stream, slot.dual.srcBlend) ||
                !RzByteStreamWriteInt32(stream, slot.dual.dstBlend) || !WriteTexturePart(stream, slot.dual.texture))
                return nullptr;
            break;
        default: break;
        }
    }
    return stream;
}

// Reads the effect type, lets RzpMatFxMaterialSetEffectType lay out the slots, then fills them in
// stream order. On failure null is returned, and what was already read stays on the material, to
// be released with it.
RzByteStream *RzpMatFxMaterialChunkRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    // Has to come before the cast below, which would turn a negative length into a very large
    // bound.
    if (length < 0) return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    RzSurfaceMaterial *material = static_cast<RzSurfaceMaterial *>(object);
    RzChunkBound body = RzChunkBoundMake(stream, static_cast<RzUInt32>(length));
    if (!RecordOf(material)) return nullptr;
    RzUInt32 type = 0;
    if (!ReadWord(&body, &type)) return nullptr;
    // No writer makes another type: the payload is corrupt.
    if (type > RzpMatFxEffectDualUVTransform) return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    if (!RzpMatFxMaterialSetEffectType(material, static_cast<RzInt32>(type))) return nullptr;
    RzpMatFxMaterialRecord *record = *RecordSlot(material);
    for (RzpMatFxEffectSlot &slot : record->slot)
        if (!ReadSlot(&body, material, &slot)) return nullptr;
    // Payload beyond the two slots is passed over, which leaves the stream at the end of this
    // chunk for the next reader.
    return RzChunkBoundSkipRest(&body) ? stream : nullptr;
}

RzInt32 RzpMatFxAtomicChunkSize(const void *object, RzInt32, RzInt32) { return *AtomicWord(object) ? 4 : 0; }

RzByteStream *RzpMatFxAtomicChunkWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32, RzInt32) {
    if (!*AtomicWord(object)) return stream;
    // The setter, the copy and the reader store nothing but 0 or 1, so the word written here is 1.
    return RzByteStreamWriteUInt32(stream, *AtomicWord(object));
}

RzByteStream *RzpMatFxAtomicChunkRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    RzUInt32 word = 0;
    if (!ReadEnableWord(stream, length, &word)) return nullptr;
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    // A zero word does not switch off an atomic that is already enabled, and one already enabled
    // does not get its pipeline set a second time. The stored value is 1 whatever nonzero word was
    // read.
    if (word && !*AtomicWord(atomic) && RzpMatFxAtomicEnableEffects(atomic) == atomic) *AtomicWord(atomic) = 1;
    return stream;
}

RzInt32 RzpMatFxSectorChunkSize(const void *object, RzInt32, RzInt32) { return *SectorWord(object) ? 4 : 0; }

RzByteStream *RzpMatFxSectorChunkWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32, RzInt32) {
    if (!*SectorWord(object)) return stream;
    return RzByteStreamWriteUInt32(stream, *SectorWord(object));
}

RzByteStream *RzpMatFxSectorChunkRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    RzUInt32 word = 0;
    if (!ReadEnableWord(stream, length, &word)) return nullptr;
    RzBspSector *sector = static_cast<RzBspSector *>(object);
    // Follows the same rule as the atomic reader: the word goes to 1 only along with the pipeline,
    // and a zero in the stream changes nothing.
    if (word && !*SectorWord(sector) && RzpMatFxSectorEnableEffects(sector) == sector) *SectorWord(sector) = 1;
    return stream;
}
