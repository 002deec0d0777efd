/*
 * Adds a record of the game's own to each engine clump, sector, atomic and light through the
 * engine's extension registries, and turns blend marks in material user data into a word on the
 * atomic. The attach functions register each record's size with its construct, destroy and copy
 * callbacks; the getters ask for the offset again on each call and give null when it is not
 * registered. MaterialBlendCheck fills the blend word that ClumpHasBlendAtomic later reads. The
 * strip functions remove the user data the check reads, so marking has to come before stripping.
 */
#include "renderextensions.h"

#include <cstring>

#include "baclump.h"
#include "bageomet.h"
#include "balight.h"
#include "bamateri.h"
#include "basector.h"
#include "fwmath.h"
#include "lightbox.h"
#include "baworld.h"
#include "plcore/batkreg.h"
#include "rzpusrdat.h"

namespace {

// Does no checking: the object must be non-null and the offset one its registry gave out, which is
// why the getters test both first.
template <typename T> T *Record(void *object, RzInt32 offset) { return RZ_EXT_DATA(object, offset, T); }

// Serves as both constructor and destructor: it ignores what was there, so a record that owns or
// is listed somewhere needs a destroy callback of its own.
void *ZeroRecord(void *object, RzInt32 offset, RzInt32 size) {
    std::memset(RZ_EXT_DATA(object, offset, RzUInt8), 0, static_cast<std::size_t>(size));
    return object;
}

// Pointers inside the record are copied as they are, so source and copy share what they point to
// unless the caller clears them afterwards. The const_cast only lets the macro take src; the
// source is read, not written.
void *ByteCopyRecord(void *dst, const void *src, RzInt32 offset, RzInt32 size) {
    std::memcpy(RZ_EXT_DATA(dst, offset, RzUInt8), RZ_EXT_DATA(const_cast<void *>(src), offset, RzUInt8),
                static_cast<std::size_t>(size));
    return dst;
}

// A copied clump is its own object: it has no light record until its owner
// attaches one (sharing the source's would light it by another object's
// brightness, and outlive that record), and it was drawn in no box yet.
void *CopyClumpData(void *dst, const void *src, RzInt32 offset, RzInt32 size) {
    // The byte copy comes first, as it would otherwise write the source's two pointers back over
    // the cleared ones.
    ByteCopyRecord(dst, src, offset, size);
    ClumpLightData *data = Record<ClumpLightData>(dst, offset);
    data->record = nullptr;
    data->box = nullptr;
    return dst;
}

// A copied atomic is in no transparency list and was not left to the
// transparency pass: with the source's bits it would never draw.
void *CopyAtomicData(void *dst, const void *src, RzInt32 offset, RzInt32 size) {
    // The blend word and the remaining flags do carry over, so a copy of a marked atomic needs no
    // new marking.
    ByteCopyRecord(dst, src, offset, size);
    Record<AtomicRenderData>(dst, offset)->flags &= ~(ATOMIC_IN_TRANS_LIST | ATOMIC_LEFT_FOR_TRANS);
    return dst;
}

// A zeroed record alone would read as a disabled sector. Starting at 1 matches the answer
// SectorIsEnabled gives for a sector with no record.
void *ConstructSectorData(void *object, RzInt32 offset, RzInt32 size) {
    ZeroRecord(object, offset, size);
    Record<SectorData>(object, offset)->enabled = 1;
    return object;
}

// Sets field by field and does not zero the record first, so a field added to the struct needs its
// own default here.
void *ConstructLightData(void *object, RzInt32 offset, RzInt32) {
    LightBoxLightData *data = Record<LightBoxLightData>(object, offset);
    data->brightness = 1.0f;
    data->boxSwitchedOn = 0;
    data->castsShadow = 1;
    data->spareSetting = 95;
    data->spareFactor = 0.5f;
    data->spareFlag = 0;
    data->tenfoldSetting = 0.0f;
    data->blurPasses = 1;
    data->filter = 1;
    data->shade[0] = 10;
    data->shade[1] = 10;
    data->shade[2] = 10;
    data->shade[3] = 0;
    return object;
}

// A deleted light leaves the light boxes' lists.
void *DestroyLightData(void *object, RzInt32 offset, RzInt32 size) {
    // The light is taken off the lists before its record is wiped and while the object still
    // exists; otherwise the lists would keep a pointer to a deleted light.
    LightBoxForgetLight(static_cast<const RzLightSource *>(object));
    return ZeroRecord(object, offset, size);
}

// A copied light was switched on by no box.
void *CopyLightData(void *dst, const void *src, RzInt32 offset, RzInt32 size) {
    ByteCopyRecord(dst, src, offset, size);
    Record<LightBoxLightData>(dst, offset)->boxSwitchedOn = 0;
    return dst;
}

RzDrawableAtomic *MarkBlendCallback(RzDrawableAtomic *atomic, void *) { return AtomicMarkBlend(atomic); }

// Stops at the first marked atomic, since one is enough to answer; found stays as the caller set
// it when there is none.
RzDrawableAtomic *HasBlendCallback(RzDrawableAtomic *atomic, void *found) {
    const AtomicRenderData *data = GetAtomicRenderData(atomic);
    if (data && data->blend == 1) {
        *static_cast<std::int32_t *>(found) = 1;
        return nullptr;
    }
    return atomic;
}

RzSurfaceMaterial *StripMaterial(RzSurfaceMaterial *material, void *) {
    // Removes from the last block to the first, so that no removal shifts a block still to be
    // removed: with three blocks the indices are 2, 1, 0.
    for (RzInt32 n = RzpUserDataMaterialBlockCount(material); n > 0; --n) {
        RzpUserDataMaterialRemoveBlock(material, n - 1);
    }
    return material;
}

RzDrawableAtomic *StripAtomicCallback(RzDrawableAtomic *atomic, void *) {
    AtomicStripMaterialUserData(atomic);
    return atomic;
}

} // namespace

// The registration gives the record's offset in the object, negative on failure, so 0 or more
// means attached.
bool ClumpLightDataAttach() {
    return RzClumpModelAddExtension(sizeof(ClumpLightData), CLUMP_LIGHT_DATA_PLUGIN_ID, ZeroRecord,
                                           ZeroRecord, CopyClumpData) >= 0;
}

bool SectorDataAttach() {
    return RzBspSectorAddExtension(sizeof(SectorData), SECTOR_DATA_PLUGIN_ID, ConstructSectorData,
                                           ZeroRecord, ByteCopyRecord) >= 0;
}

bool AtomicRenderDataAttach() {
    return RzDrawableAtomicAddExtension(sizeof(AtomicRenderData), ATOMIC_RENDER_DATA_PLUGIN_ID, ZeroRecord,
                                                ZeroRecord, CopyAtomicData) >= 0;
}

bool LightBoxLightDataAttach() {
    return RzLightSourceAddExtension(sizeof(LightBoxLightData), LIGHT_BOX_LIGHT_DATA_PLUGIN_ID,
                                            ConstructLightData, DestroyLightData, CopyLightData) >= 0;
}

bool RenderExtensionsAttach() {
    // Each attach stands to the left of "&& ok", so it runs even when an earlier one failed. The
    // result is true only if all four succeeded.
    bool ok = ClumpLightDataAttach();
    ok = SectorDataAttach() && ok;
    ok = AtomicRenderDataAttach() && ok;
    ok = LightBoxLightDataAttach() && ok;
    return ok;
}

// Offsets are asked of the registries each time: an engine started without
// the extensions has no records, whatever an earlier engine had.
ClumpLightData *GetClumpLightData(RzClumpModel *clump) {
    // A null clump takes the same path as an unregistered extension: offset -1, and so a null
    // result.
    const RzInt32 offset = clump ? RzExtensionRegistryOffset(RzClumpModelRegistry(), CLUMP_LIGHT_DATA_PLUGIN_ID) : -1;
    return offset >= 0 ? Record<ClumpLightData>(clump, offset) : nullptr;
}

SectorData *GetSectorData(RzBspSector *sector) {
    const RzInt32 offset = sector ? RzExtensionRegistryOffset(RzBspSectorRegistry(), SECTOR_DATA_PLUGIN_ID) : -1;
    return offset >= 0 ? Record<SectorData>(sector, offset) : nullptr;
}

AtomicRenderData *GetAtomicRenderData(RzDrawableAtomic *atomic) {
    const RzInt32 offset =
        atomic ? RzExtensionRegistryOffset(RzDrawableAtomicRegistry(), ATOMIC_RENDER_DATA_PLUGIN_ID) : -1;
    return offset >= 0 ? Record<AtomicRenderData>(atomic, offset) : nullptr;
}

LightBoxLightData *GetLightBoxLightData(RzLightSource *light) {
    const RzInt32 offset =
        light ? RzExtensionRegistryOffset(RzLightSourceRegistry(), LIGHT_BOX_LIGHT_DATA_PLUGIN_ID) : -1;
    return offset >= 0 ? Record<LightBoxLightData>(light, offset) : nullptr;
}

// A sector without a record counts as enabled, so sectors still show when the extension is not
// attached.
std::int32_t SectorIsEnabled(RzBspSector *sector) {
    const SectorData *data = GetSectorData(sector);
    return data ? data->enabled : 1;
}

// Callback for a walk over materials, with out pointing at a blend word shared by the whole walk.
// Each block whose name contains ".blend" overwrites the word with its first element, and a word
// of 1 ends the search by returning null. With marks 0 and then 1 the word ends as 1.
RzSurfaceMaterial *MaterialBlendCheck(RzSurfaceMaterial *material, void *out) {
    std::int32_t *word = static_cast<std::int32_t *>(out);
    const RzInt32 count = RzpUserDataMaterialBlockCount(material);
    for (RzInt32 i = 0; i < count; ++i) {
        const RzpUserDataBlock *block = RzpUserDataMaterialGetBlock(material, i);
        if (block && block->name && std::strstr(block->name, ".blend") && block->count > 0 && block->elements) {
            // Only the first element counts. A real is converted to an integer, so a mark stored
            // as 1.0 works like an integer 1.
            const RzpUserDataElement element = block->elements[0];
            *word = block->format == RzpUserDataReal ? SaturatedFloatCast<std::int32_t>(element.real) : element.integer;
        }
        if (*word == 1) {
            // Not opaque to the engine, so it is drawn with blending.
            if (material->colour.alpha == 255) {
                // Only a fully opaque material is changed; a lower alpha already asks for blending
                // and keeps its value.
                material->colour.alpha = 254;
            }
            return nullptr;
        }
    }
    return material;
}

RzDrawableAtomic *AtomicMarkBlend(RzDrawableAtomic *atomic) {
    AtomicRenderData *data = GetAtomicRenderData(atomic);
    // The word is not reset before the walk: a geometry with no ".blend" block leaves the atomic's
    // earlier value in place.
    if (data && atomic->geometry) {
        RzPolyGeometryEachMaterial(atomic->geometry, MaterialBlendCheck, &data->blend);
    }
    return atomic;
}

RzClumpModel *ClumpMarkBlend(RzClumpModel *clump) {
    if (clump) {
        RzClumpModelEachAtomic(clump, MarkBlendCallback, nullptr);
    }
    return clump;
}

std::int32_t ClumpHasBlendAtomic(RzClumpModel *clump) {
    // Reads the words that ClumpMarkBlend left and looks at no material, so a clump that was never
    // marked answers 0, as does a null one.
    std::int32_t found = 0;
    if (clump) {
        RzClumpModelEachAtomic(clump, HasBlendCallback, &found);
    }
    return found;
}

// Removes every user data block, not just the blend marks. The materials belong to the geometry,
// so other atomics that use the same geometry lose the data as well.
void AtomicStripMaterialUserData(RzDrawableAtomic *atomic) {
    if (atomic && atomic->geometry) {
        RzPolyGeometryEachMaterial(atomic->geometry, StripMaterial, nullptr);
    }
}

void ClumpStripMaterialUserData(RzClumpModel *clump) {
    if (clump) {
        RzClumpModelEachAtomic(clump, StripAtomicCallback, nullptr);
    }
}

// The world's materials are walked directly, without going through atomics.
void WorldStripMaterialUserData(RzBspWorld *world) {
    if (world) {
        RzBspWorldEachMaterial(world, StripMaterial, nullptr);
    }
}
