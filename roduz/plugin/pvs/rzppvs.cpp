// The PVS plug-in's data on worlds and sectors: registration, the sets'
// creation and editing, and their extension sub-chunk.
#include "pvspriv.h"

#include <cstring>

#include "badevice.h"
#include "basector.h"
#include "plcore/bastream.h"

// Attaches visibility data to worlds and sectors through the engine's extension registries and
// keeps the bit sets those sectors own. A sector starts unnumbered and without a set; reading may
// bring one, and a check after the world is read numbers the sectors and compares the set sizes.
// Creation builds the sets from nothing with the same numbering walk. The destructors and the
// engine's close clear the shared module state, so the culling code does not follow pointers into
// freed objects.
RzpPvsState RzpPvsModule = {-1, -1, nullptr, {0.0f, 0.0f, 0.0f}, nullptr, nullptr, -1, nullptr};

namespace {

const RzMemoryHint kSetHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_PVS_PLUGIN_ID);

RzpPvsSectorData *SectorData(void *sector, RzInt32 offset) { return RZ_EXT_DATA(sector, offset, RzpPvsSectorData); }
RzpPvsWorldData *WorldData(void *world, RzInt32 offset) { return RZ_EXT_DATA(world, offset, RzpPvsWorldData); }

RzInt32 SetBytes(RzInt32 sectorCount) { return (sectorCount + 7) / 8; }

void FreeSet(RzpPvsSectorData *data) {
    RzEngineFree(data->visibility);
    data->visibility = nullptr;
    data->visibilityBytes = 0;
}

void *SectorConstruct(void *sector, RzInt32 offset, RzInt32) {
    RzpPvsSectorData *data = SectorData(sector, offset);
    std::memset(data, 0, sizeof *data);
    // Zero would be the first sector's bit, so -1 marks a sector not yet numbered; the bit test
    // and the setter both turn away negative indices.
    data->index = -1;
    return sector;
}

void *SectorDestruct(void *sector, RzInt32 offset, RzInt32) {
    FreeSet(SectorData(sector, offset));
    // The module may still hold this sector and its data as the view; dropping that here keeps
    // later visibility tests from reading freed memory.
    RzpPvsForgetSector(static_cast<RzBspSector *>(sector));
    return sector;
}

void *WorldConstruct(void *world, RzInt32 offset, RzInt32) {
    // All zero means no sets, not hooked and no kept callback, which is the state the has-data
    // query and hooking start from.
    std::memset(WorldData(world, offset), 0, sizeof(RzpPvsWorldData));
    return world;
}

void *WorldDestruct(void *world, RzInt32, RzInt32) {
    RzpPvsForgetWorld(static_cast<RzBspWorld *>(world));
    return world;
}

// Numbers the sectors in walk order and gives each its region box.
struct Numbering {
    RzInt32 count;
    RzInt32 withSets;
    // Sets of the wrong size after a read, or failed allocations during creation; above zero, the
    // whole operation fails.
    RzInt32 badSets;
};

RzBspSector *NumberSector(RzBspSector *sector, void *data) {
    Numbering *n = static_cast<Numbering *>(data);
    RzpPvsSectorData *pvs = RzpPvsSectorGetData(sector);
    pvs->index = n->count++;
    pvs->box = sector->regionBox;
    return sector;
}

RzBspSector *CheckSet(RzBspSector *sector, void *data) {
    Numbering *n = static_cast<Numbering *>(data);
    RzpPvsSectorData *pvs = RzpPvsSectorGetData(sector);
    if (pvs->visibility) {
        ++n->withSets;
        // Needs the final count, which is why it runs in a walk after the numbering. Nine sectors
        // need (9 + 7) / 8 = 2 bytes, so a one-byte set is counted as bad, while a sector with no
        // set passes.
        if (pvs->visibilityBytes != SetBytes(n->count)) ++n->badSets;
    }
    return sector;
}

// Run after a world's extension chunk is read: the sets the sectors brought
// must each cover exactly the world's sectors.
RzBool WorldAfterRead(void *object, RzInt32 offset, RzInt32) {
    RzBspWorld *world = static_cast<RzBspWorld *>(object);
    Numbering n = {0, 0, 0};
    RzBspWorldEachSector(world, NumberSector, &n);
    RzBspWorldEachSector(world, CheckSet, &n);
    if (n.badSets > 0) {
        RzErrorSetCommon(RZ_ERR_STREAM_READ);
        return RZ_FALSE;
    }
    RzpPvsWorldData *data = WorldData(world, offset);
    data->sectorCount = n.count;
    // One sector with a set is enough; a sector without one lets everything count as visible when
    // it is the view.
    data->hasData = n.withSets > 0 ? 1 : 0;
    return RZ_TRUE;
}

RzBspSector *MakeOwnSet(RzBspSector *sector, void *data) {
    Numbering *n = static_cast<Numbering *>(data);
    RzpPvsSectorData *pvs = RzpPvsSectorGetData(sector);
    FreeSet(pvs);
    RzUInt8 *set = static_cast<RzUInt8 *>(RzCalloc(1, static_cast<std::size_t>(SetBytes(n->count)), kSetHint));
    if (!set) {
        // The caller learns of the failure from this counter after the walk, not from the null
        // returned here.
        ++n->badSets;
        return nullptr;
    }
    // The other bits are zero from the allocation. Index 9 gives byte 1 and 1 << 1 = 0x02, the
    // layout the bit test reads.
    set[pvs->index / 8] = static_cast<RzUInt8>(1u << (pvs->index % 8));
    pvs->visibility = set;
    pvs->visibilityBytes = SetBytes(n->count);
    return sector;
}

RzBspSector *DropSet(RzBspSector *sector, void *) {
    FreeSet(RzpPvsSectorGetData(sector));
    return sector;
}

void *EngineOpen(void *engine, RzInt32, RzInt32) { return engine; }

void *EngineClose(void *engine, RzInt32, RzInt32) {
    // The module state outlives the engine, so pointers to this engine's objects must not carry
    // over to the next one.
    RzpPvsModule.currentWorld = nullptr;
    RzpPvsModule.viewWorld = nullptr;
    RzpPvsModule.viewSector = nullptr;
    RzpPvsModule.viewData = nullptr;
    RzpPvsModule.viewIndex = -1;
    return engine;
}

}  // namespace

RzBool RzpPvsAttach(void) {
    RzpPvsModule = RzpPvsState{-1, -1, nullptr, {0.0f, 0.0f, 0.0f}, nullptr, nullptr, -1, nullptr};
    if (RzEngineAddExtension(0, RZP_PVS_PLUGIN_ID, EngineOpen, EngineClose) < 0) return RZ_FALSE;
    RzInt32 world = RzBspWorldAddExtension(sizeof(RzpPvsWorldData), RZP_PVS_PLUGIN_ID, WorldConstruct, WorldDestruct,
                                           nullptr);
    if (world < 0) return RZ_FALSE;
    if (RzExtensionRegistrySetAlwaysHandler(RzBspWorldRegistry(), RZP_PVS_PLUGIN_ID, WorldAfterRead) < 0)
        return RZ_FALSE;
    RzInt32 sector = RzBspSectorAddExtension(sizeof(RzpPvsSectorData), RZP_PVS_PLUGIN_ID, SectorConstruct,
                                             SectorDestruct, nullptr);
    if (sector < 0) return RZ_FALSE;
    if (RzBspSectorAddStreamHandlers(RZP_PVS_PLUGIN_ID, RzpPvsSectorRead, RzpPvsSectorWrite, RzpPvsSectorSize) < 0)
        return RZ_FALSE;
    RzpPvsModule.worldOffset = world;
    RzpPvsModule.sectorOffset = sector;
    return RZ_TRUE;
}

// The offsets come from the live registries, not from the last attach: an
// engine started without the plug-in (as the game's is) has no PVS data on
// its objects, and nothing may be read where it would have been.
RzpPvsSectorData *RzpPvsSectorGetData(const RzBspSector *sector) {
    if (!sector) return nullptr;
    const RzInt32 offset = RzExtensionRegistryOffset(RzBspSectorRegistry(), RZP_PVS_PLUGIN_ID);
    if (offset < 0) return nullptr;
    return SectorData(const_cast<RzBspSector *>(sector), offset);
}

RzpPvsWorldData *RzpPvsWorldGetData(const RzBspWorld *world) {
    if (!world) return nullptr;
    const RzInt32 offset = RzExtensionRegistryOffset(RzBspWorldRegistry(), RZP_PVS_PLUGIN_ID);
    if (offset < 0) return nullptr;
    return WorldData(const_cast<RzBspWorld *>(world), offset);
}

RzBspWorld *RzpPvsWorldCreateSets(RzBspWorld *world) {
    RzpPvsWorldData *data = RzpPvsWorldGetData(world);
    if (!data) return RzErrorNull<RzBspWorld>(RZ_ERR_NULL_ARGUMENT);
    Numbering n = {0, 0, 0};
    // Numbering has to finish first: the set size comes from the total count, and a sector's own
    // bit from its index.
    RzBspWorldEachSector(world, NumberSector, &n);
    RzBspWorldEachSector(world, MakeOwnSet, &n);
    if (n.badSets > 0) {
        // Some sectors may already have new sets; dropping them all keeps the world from ending up
        // half filled.
        RzBspWorldEachSector(world, DropSet, nullptr);
        data->hasData = 0;
        return RzErrorNull<RzBspWorld>(RZ_ERR_NO_MEMORY);
    }
    data->sectorCount = n.count;
    data->hasData = n.count > 0 ? 1 : 0;
    return world;
}

RzBspSector *RzpPvsSectorSetVisible(RzBspSector *sector, const RzBspSector *other, RzBool visible) {
    RzpPvsSectorData *data = RzpPvsSectorGetData(sector);
    const RzpPvsSectorData *target = RzpPvsSectorGetData(other);
    if (!data || !target || !data->visibility || target->index < 0 || target->index / 8 >= data->visibilityBytes)
        return RzErrorNull<RzBspSector>(RZ_ERR_BAD_ENUM);
    RzUInt8 bit = static_cast<RzUInt8>(1u << (target->index % 8));
    RzUInt8 &byte = data->visibility[target->index / 8];
    // Only the target's bit changes: turning bit 0 on in 0x02 gives 0x03, and turning it off again
    // gives 0x02.
    byte = static_cast<RzUInt8>(visible ? (byte | bit) : (byte & ~bit));
    return sector;
}

// ---------------------------------------------------------------------------
// Streams

RzByteStream *RzpPvsSectorRead(RzByteStream *stream, RzInt32 length, void *sector, RzInt32 offset, RzInt32) {
    RzpPvsSectorData *data = SectorData(sector, offset);
    // Freed before the length is looked at, so an empty sub-chunk or a failed read leaves the
    // sector with no set rather than an old one.
    FreeSet(data);
    if (length <= 0) return stream;
    // The length is bounded by the extension chunk around it; the world checks
    // it against its sector count once all sectors are read.
    RzUInt8 *set = static_cast<RzUInt8 *>(RzMalloc(static_cast<std::size_t>(length), kSetHint));
    if (!set) return RzErrorNull<RzByteStream>(RZ_ERR_NO_MEMORY);
    if (!RzByteStreamReadRequired(stream, set, static_cast<RzUInt32>(length))) {
        RzEngineFree(set);
        return nullptr;
    }
    data->visibility = set;
    data->visibilityBytes = length;
    return stream;
}

RzByteStream *RzpPvsSectorWrite(RzByteStream *stream, RzInt32, const void *sector, RzInt32 offset, RzInt32) {
    const RzpPvsSectorData *data = SectorData(const_cast<void *>(sector), offset);
    // Must agree with the size callback, which reports 0 in this case: a sector without a set
    // writes no bytes.
    if (!data->visibility || data->visibilityBytes <= 0) return stream;
    return RzByteStreamWrite(stream, data->visibility, static_cast<RzUInt32>(data->visibilityBytes));
}

RzInt32 RzpPvsSectorSize(const void *sector, RzInt32 offset, RzInt32) {
    const RzpPvsSectorData *data = SectorData(const_cast<void *>(sector), offset);
    return data->visibility ? data->visibilityBytes : 0;
}
