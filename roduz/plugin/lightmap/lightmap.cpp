// Lightmap plug-in: module open and close, the data on atomics, sectors,
// worlds and materials with their streams, binding lightmaps by name, the
// checkerboard fill, the render style and the world's lightmap census.
#include "rzplightmap.h"

#include <cstring>

#include "baclump.h"
#include "badevice.h"
#include "baimage.h"
#include "baimras.h"
#include "bamateri.h"
#include "baraster.h"
#include "basector.h"
#include "batexdict.h"
#include "batextur.h"
#include "baworld.h"
#include "baworobj.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"

namespace {

// Keeps lightmap data on atomics, sectors, worlds and materials, streams it, and turns stored
// names into textures. RzpLightMapAttach registers the extensions and keeps their offsets in
// `state`, through which the accessors find the data. RzpLightMapOpen then has the platform record
// make the pipelines, and reading an object with a lightmap assigns one of them to it. Attach has
// to come before open, and open before objects are read, or the pipeline slots are still null. The
// render style and the lightmap count both work on a census of the world's distinct lightmaps.
const RzMemoryHint kCensusHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_LIGHTMAP_PLUGIN_ID);

// One set for the whole process. The offsets come from attaching, the pipelines from the first
// open; default size and style are reset at each successful open.
struct LightMapGlobals {
    RzInt32 openCount;
    RzUInt32 defaultSize;
    RzUInt32 renderStyle;
    RzInt32 rasterFlags;
    RzRenderPipeline *pipelines[RZP_LIGHTMAP_PIPELINE_SLOTS];  // made by the platform record
    RzInt32 atomicOffset;
    RzInt32 sectorOffset;
    RzInt32 worldOffset;
    RzInt32 materialOffset;
};

// An offset of -1 means "not registered"; DataAt answers null for it.
LightMapGlobals state = {0,  RZP_LIGHTMAP_DEFAULT_SIZE, RZP_LIGHTMAP_DEFAULT_STYLE, RZP_LIGHTMAP_DEFAULT_RASTER_FLAGS,
                         {nullptr, nullptr}, -1, -1, -1, -1};

template <typename T>
T *DataAt(const void *object, RzInt32 offset) {
    // Null objects and unregistered extensions both give null, so the public accessors can be
    // called before attaching. The callbacks below skip the check, since they run with a
    // registered offset.
    if (!object || offset < 0) return nullptr;
    return RZ_EXT_DATA(const_cast<void *>(object), offset, T);
}

// ---------------------------------------------------------------------------
// Atomic and sector data

void ReleaseShared(RzUInt32 *shared) {
    // Element 0 of the block is its count of holders; the last one to let go frees it.
    if (shared && --shared[0] == 0) RzEngineFree(shared);
}

void *DataConstruct(void *object, RzInt32 offset, RzInt32) {
    RzpLightMapData *data = DataAt<RzpLightMapData>(object, offset);
    // All zero means no lightmap, no shared block and size 0, which RzpLightMapSetTextureName
    // later takes as "use the default size".
    std::memset(data, 0, sizeof *data);
    return object;
}

void *DataDestruct(void *object, RzInt32 offset, RzInt32) {
    RzpLightMapData *data = DataAt<RzpLightMapData>(object, offset);
    // The data owns one reference to its lightmap and gives it back here.
    if (data->lightMap) RzNamedTextureRelease(data->lightMap);
    data->lightMap = nullptr;
    ReleaseShared(data->shared);
    data->shared = nullptr;
    return object;
}

void *DataCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    RzpLightMapData *to = DataAt<RzpLightMapData>(dst, offset);
    const RzpLightMapData *from = DataAt<RzpLightMapData>(src, offset);
    *to = *from;
    // The struct copy duplicated both pointers, and each object will release them when destroyed.
    // Without the extra counts the first destruction could free what the other still uses. The
    // destination's old pointers are overwritten, so it must hold none.
    if (to->lightMap) ++to->lightMap->refCount;
    if (to->shared) ++to->shared[0];
    return dst;
}

// Finds the plug-in's own chunk inside a sub-chunk body of `length` bytes and
// reads `need` bytes of its body into `out`, consuming the whole sub-chunk.
// Chunks of other types before it are skipped; nothing past the sub-chunk is
// read. False on a short or malformed body (0x8000001a) or a version this
// engine does not read (0x80000004).
bool ReadPayload(RzByteStream *stream, RzInt32 length, RzUInt8 *out, RzUInt32 need) {
    // Checked before the cast, which would turn -1 into a huge unsigned length.
    if (length < 0) return RzErrorFalse(RZ_ERR_STREAM_READ);
    RzUInt32 remaining = static_cast<RzUInt32>(length);
    for (;;) {
        // A body that ends without the plug-in's chunk also arrives here, once too little is left
        // for another header.
        if (remaining < RZ_CHUNK_HEADER_SIZE) return RzErrorFalse(RZ_ERR_STREAM_READ);
        RzUInt32 type = 0, body = 0, version = 0;
        if (!RzByteStreamReadChunkHeader(stream, &type, &body, &version, nullptr)) return false;
        remaining -= RZ_CHUNK_HEADER_SIZE;
        // Compared before subtracting: `remaining` is unsigned and would wrap round on a chunk
        // that claims more than is left.
        if (body > remaining) return RzErrorFalse(RZ_ERR_STREAM_READ);
        remaining -= body;
        if (type != RZP_LIGHTMAP_PLUGIN_ID) {
            // `remaining` already excludes this body, so the loop goes on with the next header.
            if (!RzByteStreamSkip(stream, body)) return false;
            continue;
        }
        // The version matters for the plug-in's own chunk; skipped chunks are not judged by
        // theirs.
        if (!RzChunkVersionAccepted(version)) return RzErrorFalse(RZ_ERR_BAD_VERSION);
        if (body < need) return RzErrorFalse(RZ_ERR_STREAM_READ);
        if (!RzByteStreamReadRequired(stream, out, need)) return false;
        // Leaves the stream at the end of the sub-chunk. With 4 bytes needed from a body of 10 and
        // 6 bytes after it, 10 - 4 + 6 = 12 are skipped.
        return RzByteStreamSkip(stream, body - need + remaining) != nullptr;
    }
}

// Reads an atomic's or sector's payload into its data and binds the named
// lightmap. True when a lightmap results.
RzByteStream *ReadObjectData(RzByteStream *stream, RzInt32 length, RzpLightMapData *data, bool *bound) {
    // Three little-endian words at 0, 4 and 8, then the fixed-size name from byte 12 on.
    RzUInt8 payload[RZP_LIGHTMAP_OBJECT_PAYLOAD];
    if (!ReadPayload(stream, length, payload, sizeof payload)) return nullptr;
    data->flags = RzLoadLE32(payload + 0);
    data->secondWord = RzLoadLE32(payload + 4);
    // Must be set before the name is bound, because a missing lightmap is replaced by a
    // checkerboard of this size.
    data->lightMapSize = RzLoadLE32(payload + 8);
    RzChar name[RZP_LIGHTMAP_NAME_SIZE];
    std::memcpy(name, payload + 12, sizeof name);
    name[RZP_LIGHTMAP_NAME_SIZE - 1] = '\0';  // a name without its NUL is cut, never overrun
    // An empty name succeeds without a lightmap. Failure means that not even the checkerboard
    // could be made, and it fails the whole read.
    if (!RzpLightMapSetTextureName(data, name)) return nullptr;
    *bound = data->lightMap != nullptr;
    return stream;
}

RzByteStream *WriteObjectData(RzByteStream *stream, const RzpLightMapData *data) {
    // Starts as zeros, so an object without a lightmap is written with size 0 and an empty name,
    // which reads back as no lightmap.
    RzUInt8 payload[RZP_LIGHTMAP_OBJECT_PAYLOAD] = {};
    RzStoreLE32(payload + 0, data->flags);
    RzStoreLE32(payload + 4, data->secondWord);
    if (data->lightMap) {
        RzStoreLE32(payload + 8, data->lightMapSize);
        // Copies at most one byte less than the field, so the last byte stays NUL; longer names
        // are cut.
        std::strncpy(reinterpret_cast<char *>(payload + 12), data->lightMap->name, RZP_LIGHTMAP_NAME_SIZE - 1);
    }
    if (!RzByteStreamWriteChunkHeaderCurrent(stream, RZP_LIGHTMAP_PLUGIN_ID, sizeof payload)) return nullptr;
    return RzByteStreamWrite(stream, payload, sizeof payload);
}

RzInt32 ObjectDataSize(const RzpLightMapData *data) {
    // The flags alone decide whether there is anything to store. Otherwise the size must equal
    // what WriteObjectData emits: one chunk header and the fixed payload.
    return data->flags ? static_cast<RzInt32>(RZ_CHUNK_HEADER_SIZE + RZP_LIGHTMAP_OBJECT_PAYLOAD) : 0;
}

RzByteStream *AtomicRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset, RzInt32) {
    bool bound = false;
    if (!ReadObjectData(stream, length, DataAt<RzpLightMapData>(object, offset), &bound)) return nullptr;
    // Just an atomic that received a lightmap changes pipeline; others keep the one they have. The
    // slot is null if no platform record made pipelines.
    if (bound) static_cast<RzDrawableAtomic *>(object)->pipeline = state.pipelines[RZP_LIGHTMAP_PIPELINE_SLOT_ATOMIC];
    return stream;
}

RzByteStream *SectorRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset, RzInt32) {
    bool bound = false;
    if (!ReadObjectData(stream, length, DataAt<RzpLightMapData>(object, offset), &bound)) return nullptr;
    // As for atomics, but with the sector pipeline.
    if (bound) static_cast<RzBspSector *>(object)->pipeline = state.pipelines[RZP_LIGHTMAP_PIPELINE_SLOT_SECTOR];
    return stream;
}

RzByteStream *ObjectWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32 offset, RzInt32) {
    // Serves atomics and sectors alike: both carry the same data, and the offset tells where.
    return WriteObjectData(stream, DataAt<RzpLightMapData>(object, offset));
}

RzInt32 ObjectSize(const void *object, RzInt32 offset, RzInt32) {
    return ObjectDataSize(DataAt<RzpLightMapData>(object, offset));
}

// ---------------------------------------------------------------------------
// World data

void *WorldConstruct(void *object, RzInt32 offset, RzInt32) {
    *DataAt<RzpLightMapWorldData>(object, offset) = RzpLightMapWorldData{0, 0};
    return object;
}

void *WorldCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    *DataAt<RzpLightMapWorldData>(dst, offset) = *DataAt<RzpLightMapWorldData>(src, offset);
    return dst;
}

RzByteStream *WorldRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset, RzInt32) {
    RzUInt8 payload[RZP_LIGHTMAP_WORLD_PAYLOAD];
    if (!ReadPayload(stream, length, payload, sizeof payload)) return nullptr;
    RzpLightMapWorldData *data = DataAt<RzpLightMapWorldData>(object, offset);
    data->value = RzLoadLE32(payload);
    // Marks the value as read, so that WorldSize reports it for writing. A stored value of 0 can
    // thus be told from no value at all.
    data->flags |= RZP_LIGHTMAP_WORLD_VALUE_PRESENT;
    return stream;
}

RzByteStream *WorldWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32 offset, RzInt32) {
    if (!RzByteStreamWriteChunkHeaderCurrent(stream, RZP_LIGHTMAP_PLUGIN_ID, RZP_LIGHTMAP_WORLD_PAYLOAD)) return nullptr;
    // The flags are not written; reading the chunk sets the present bit again.
    return RzByteStreamWriteUInt32(stream, DataAt<RzpLightMapWorldData>(object, offset)->value);
}

RzInt32 WorldSize(const void *object, RzInt32 offset, RzInt32) {
    // A world that had no value in its stream reports size 0.
    return (DataAt<RzpLightMapWorldData>(object, offset)->flags & RZP_LIGHTMAP_WORLD_VALUE_PRESENT)
               ? static_cast<RzInt32>(RZ_CHUNK_HEADER_SIZE + RZP_LIGHTMAP_WORLD_PAYLOAD)
               : 0;
}

// ---------------------------------------------------------------------------
// Material data

void *MaterialConstruct(void *object, RzInt32 offset, RzInt32) {
    *DataAt<RzpLightMapMaterialData>(object, offset) = RzpLightMapMaterialData{0, 1.0f, -1, 1.0f, 1.0f};
    return object;
}

void *MaterialCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    *DataAt<RzpLightMapMaterialData>(dst, offset) = *DataAt<RzpLightMapMaterialData>(src, offset);
    return dst;
}

RzByteStream *MaterialRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset, RzInt32) {
    // Five words of four bytes: flags, a real, a signed integer and two more reals, in the same
    // order as MaterialWrite puts them.
    RzUInt8 payload[RZP_LIGHTMAP_MATERIAL_PAYLOAD];
    if (!ReadPayload(stream, length, payload, sizeof payload)) return nullptr;
    RzpLightMapMaterialData *data = DataAt<RzpLightMapMaterialData>(object, offset);
    data->flags = RzLoadLE32(payload + 0);
    data->word0 = RzLoadLEReal(payload + 4);
    data->word1 = RzLoadLEInt32(payload + 8);
    data->word2 = RzLoadLEReal(payload + 12);
    data->word3 = RzLoadLEReal(payload + 16);
    return stream;
}

RzByteStream *MaterialWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32 offset, RzInt32) {
    const RzpLightMapMaterialData *data = DataAt<RzpLightMapMaterialData>(object, offset);
    RzUInt8 payload[RZP_LIGHTMAP_MATERIAL_PAYLOAD];
    RzStoreLE32(payload + 0, data->flags);
    RzStoreLEReal(payload + 4, data->word0);
    // The cast keeps the bits: the default -1 goes out as 0xFFFFFFFF and is read back as -1.
    RzStoreLE32(payload + 8, static_cast<RzUInt32>(data->word1));
    RzStoreLEReal(payload + 12, data->word2);
    RzStoreLEReal(payload + 16, data->word3);
    if (!RzByteStreamWriteChunkHeaderCurrent(stream, RZP_LIGHTMAP_PLUGIN_ID, sizeof payload)) return nullptr;
    return RzByteStreamWrite(stream, payload, sizeof payload);
}

RzInt32 MaterialSize(const void *object, RzInt32 offset, RzInt32) {
    // A material with zero flags has nothing to store, whatever its other words hold.
    return DataAt<RzpLightMapMaterialData>(object, offset)->flags
               ? static_cast<RzInt32>(RZ_CHUNK_HEADER_SIZE + RZP_LIGHTMAP_MATERIAL_PAYLOAD)
               : 0;
}

// ---------------------------------------------------------------------------
// The world's distinct lightmaps

struct Census {
    RzGrowArray *textures;
    bool failed;
};

void CensusAdd(Census *census, RzNamedTexture *texture) {
    // Objects without a lightmap add nothing, and after a failure the rest of the walk does no
    // work.
    if (!texture || census->failed) return;
    RzNamedTexture **seen = static_cast<RzNamedTexture **>(RzGrowArrayData(census->textures));
    const RzInt32 count = RzGrowArrayCount(census->textures);
    for (RzInt32 i = 0; i < count; ++i) {
        // Textures are compared by address: objects with lightmaps A, B, A and none leave two
        // entries. The search is linear, so the cost grows with objects times distinct lightmaps.
        if (seen[i] == texture) return;
    }
    void *slot = RzGrowArrayPush(census->textures, kCensusHint);
    if (!slot) {
        census->failed = true;
        return;
    }
    // Stores the pointer itself and takes no reference, so the list is good just while the objects
    // keep their lightmaps.
    std::memcpy(slot, &texture, sizeof texture);
}

RzDrawableAtomic *CensusAtomic(RzDrawableAtomic *atomic, void *data) {
    CensusAdd(static_cast<Census *>(data), RzpLightMapAtomicTexture(atomic));
    return atomic;
}

RzBspSector *CensusSector(RzBspSector *sector, void *data) {
    CensusAdd(static_cast<Census *>(data), RzpLightMapSectorTexture(sector));
    // The sector's atomics share the same census, so an atomic met again through another sector is
    // not counted twice.
    RzBspSectorEachAtomic(sector, CensusAtomic, data);
    return sector;
}

// The world's distinct lightmaps in a new array (the caller deletes it), or
// null when out of memory.
RzGrowArray *CollectLightMaps(RzBspWorld *world) {
    Census census = {RzGrowArrayNew(static_cast<RzInt32>(sizeof(RzNamedTexture *)), kCensusHint), false};
    if (!census.textures) return nullptr;
    // No world, or a world without a root sector, gives an empty array rather than null, so
    // callers can tell it from a lack of memory.
    if (world && world->root) RzBspWorldEachSector(world, CensusSector, &census);
    // The partial list is dropped, as a short count would look like a correct one.
    if (census.failed) {
        RzGrowArrayDelete(census.textures);
        return RzErrorNull<RzGrowArray>(RZ_ERR_NO_MEMORY);
    }
    return census.textures;
}

// A new checkerboard texture named `name`, size x size, in the current
// dictionary (which then holds its one reference; without a current
// dictionary the reference is the caller's). Null when it cannot be made.
RzNamedTexture *NewCheckerboardTexture(const RzChar *name, RzUInt32 size) {
    const RzInt32 side = static_cast<RzInt32>(size);
    RzDeviceRaster *raster = RzDeviceRasterNew(side, side, 0, state.rasterFlags);
    if (!raster) return nullptr;
    RzNamedTexture *texture = RzNamedTextureNew(raster);
    if (!texture) {
        // No texture holds the raster yet, so it has to be deleted here. The later failure
        // releases the texture instead.
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    RzNamedTextureSetName(texture, name);
    if (!RzpLightMapCheckerboard(texture, nullptr)) {
        RzNamedTextureRelease(texture);
        return nullptr;
    }
    // Inserted last, so a texture whose fill failed does not end up in the dictionary.
    if (RzTextureDictionary *current = RzTextureDictionaryCurrent()) RzTextureDictionaryInsert(current, texture);
    return texture;
}

}  // namespace

// ---------------------------------------------------------------------------
// Plug-in

void *RzpLightMapOpen(void *engine, RzInt32, RzInt32) {
    // The platform makes the pipelines at the first open; nested opens just count.
    if (state.openCount == 0) {
        for (RzRenderPipeline *&p : state.pipelines) p = nullptr;
        const RzpLightMapPlatform *platform = RzEnginePlatform<RzpLightMapPlatformOps>();
        // Without a platform record the plug-in still opens, with null pipelines. If the record's
        // open fails, the count stays 0 and a later close does not call the platform.
        if (platform && platform->open && !platform->open(0, state.pipelines)) {
            for (RzRenderPipeline *&p : state.pipelines) p = nullptr;
            return nullptr;
        }
    }
    // Nested opens reset these two as well. The raster flags are not touched here; attaching sets
    // them.
    state.defaultSize = RZP_LIGHTMAP_DEFAULT_SIZE;
    state.renderStyle = RZP_LIGHTMAP_DEFAULT_STYLE;
    ++state.openCount;
    return engine;
}

void *RzpLightMapClose(void *engine, RzInt32, RzInt32) {
    // A close without a matching open does nothing, which keeps the count from going negative.
    if (state.openCount == 0) return engine;
    if (--state.openCount == 0) {
        const RzpLightMapPlatform *platform = RzEnginePlatform<RzpLightMapPlatformOps>();
        // Runs at the last close, while the slots still hold what the platform made.
        if (platform && platform->close) platform->close(state.pipelines);
        for (RzRenderPipeline *&p : state.pipelines) p = nullptr;
    }
    return engine;
}

RzBool RzpLightMapAttach(void) {
    // Registration runs in a fixed order and stops at the first refusal; what was registered
    // before that stays registered.
    if (RzEngineAddExtension(0, RZP_LIGHTMAP_PLUGIN_ID, RzpLightMapOpen, RzpLightMapClose) < 0) return RZ_FALSE;
    const RzInt32 objectSize = static_cast<RzInt32>(sizeof(RzpLightMapData));
    // Kept even before the stream handlers are added, as every access to the atomics' data goes
    // through this offset.
    state.atomicOffset =
        RzDrawableAtomicAddExtension(objectSize, RZP_LIGHTMAP_PLUGIN_ID, DataConstruct, DataDestruct, DataCopy);
    if (state.atomicOffset < 0 ||
        RzDrawableAtomicAddStreamHandlers(RZP_LIGHTMAP_PLUGIN_ID, AtomicRead, ObjectWrite, ObjectSize) < 0)
        return RZ_FALSE;
    state.sectorOffset =
        RzBspSectorAddExtension(objectSize, RZP_LIGHTMAP_PLUGIN_ID, DataConstruct, DataDestruct, DataCopy);
    if (state.sectorOffset < 0 ||
        RzBspSectorAddStreamHandlers(RZP_LIGHTMAP_PLUGIN_ID, SectorRead, ObjectWrite, ObjectSize) < 0)
        return RZ_FALSE;
    // No destructor is given: the world's value and flags are plain words that own nothing. The
    // same holds for the material data below.
    state.worldOffset = RzBspWorldAddExtension(static_cast<RzInt32>(sizeof(RzpLightMapWorldData)),
                                               RZP_LIGHTMAP_PLUGIN_ID, WorldConstruct, nullptr, WorldCopy);
    if (state.worldOffset < 0 ||
        RzBspWorldAddStreamHandlers(RZP_LIGHTMAP_PLUGIN_ID, WorldRead, WorldWrite, WorldSize) < 0)
        return RZ_FALSE;
    state.materialOffset = RzSurfaceMaterialAddExtension(static_cast<RzInt32>(sizeof(RzpLightMapMaterialData)),
                                                         RZP_LIGHTMAP_PLUGIN_ID, MaterialConstruct, nullptr,
                                                         MaterialCopy);
    if (state.materialOffset < 0 ||
        RzSurfaceMaterialAddStreamHandlers(RZP_LIGHTMAP_PLUGIN_ID, MaterialRead, MaterialWrite, MaterialSize) < 0)
        return RZ_FALSE;
    state.rasterFlags = RZP_LIGHTMAP_DEFAULT_RASTER_FLAGS;
    return RZ_TRUE;
}

// Null before the first open, after the last close, and when no platform record made pipelines.
RzRenderPipeline *RzpLightMapAtomicPipeline(void) { return state.pipelines[RZP_LIGHTMAP_PIPELINE_SLOT_ATOMIC]; }
RzRenderPipeline *RzpLightMapSectorPipeline(void) { return state.pipelines[RZP_LIGHTMAP_PIPELINE_SLOT_SECTOR]; }

RzUInt32 RzpLightMapRenderStyle(void) { return state.renderStyle; }
RzUInt32 RzpLightMapDefaultSize(void) { return state.defaultSize; }
// Affects checkerboards made later for data whose own size is still 0; existing lightmaps keep
// theirs.
void RzpLightMapSetDefaultSize(RzUInt32 size) { state.defaultSize = size; }
RzInt32 RzpLightMapRasterFlags(void) { return state.rasterFlags; }
// Used when a checkerboard's raster is made and when the render style picks a filter; existing
// rasters are not changed.
void RzpLightMapSetRasterFlags(RzInt32 flags) { state.rasterFlags = flags; }

// ---------------------------------------------------------------------------
// Object data

RzpLightMapData *RzpLightMapAtomicData(const RzDrawableAtomic *atomic) {
    // Points into the atomic itself, so it lasts as long as the atomic does. Null for a null
    // atomic or before attaching.
    return DataAt<RzpLightMapData>(atomic, state.atomicOffset);
}

RzpLightMapData *RzpLightMapSectorData(const RzBspSector *sector) {
    return DataAt<RzpLightMapData>(sector, state.sectorOffset);
}

RzpLightMapWorldData *RzpLightMapWorldDataOf(const RzBspWorld *world) {
    return DataAt<RzpLightMapWorldData>(world, state.worldOffset);
}

RzpLightMapMaterialData *RzpLightMapMaterialDataOf(const RzSurfaceMaterial *material) {
    return DataAt<RzpLightMapMaterialData>(material, state.materialOffset);
}

RzNamedTexture *RzpLightMapAtomicTexture(const RzDrawableAtomic *atomic) {
    const RzpLightMapData *data = RzpLightMapAtomicData(atomic);
    // The reference stays with the atomic's data; a caller that keeps the texture must add its
    // own.
    return data ? data->lightMap : nullptr;
}

RzNamedTexture *RzpLightMapSectorTexture(const RzBspSector *sector) {
    const RzpLightMapData *data = RzpLightMapSectorData(sector);
    return data ? data->lightMap : nullptr;
}

RzpLightMapData *RzpLightMapSetTextureName(RzpLightMapData *data, const RzChar *name) {
    if (!data) return RzErrorNull<RzpLightMapData>(RZ_ERR_NULL_ARGUMENT);
    RzNamedTexture *texture = nullptr;
    // A null or empty name skips the search and ends in clearing the lightmap.
    if (name && name[0] != '\0') {
        if (RzTextureDictionary *current = RzTextureDictionaryCurrent()) {
            texture = RzTextureDictionaryLookup(current, name);
            // The reference that the data will hold. A texture found here then has at least two,
            // so the step for freshly inserted textures below does not add another.
            if (texture) ++texture->refCount;
        }
        if (!texture) {
            // A lightmap that cannot be had is no error: a checkerboard
            // stands in for it. Set aside what was pending, drop the
            // loader's complaint, and put it back.
            RzErrorInfo pending;
            RzErrorTake(&pending);
            texture = RzNamedTextureLoad(name, nullptr);
            RzErrorInfo failure;
            RzErrorTake(&failure);
            // Raised again just if there was one, so the caller sees the error state it had before
            // the load.
            if (pending.code != static_cast<RzInt32>(RZ_ERR_NONE)) RzErrorRaise(&pending);
        }
        if (!texture) {
            if (data->lightMapSize == 0) data->lightMapSize = state.defaultSize;
            texture = NewCheckerboardTexture(name, data->lightMapSize);
            // Returns before the old lightmap is released, so the data keeps it on failure.
            if (!texture) return nullptr;
        }
        // A dictionary holds one reference of each of its textures. A texture
        // that just went into the current dictionary (loaded or made here)
        // has only that one: the data takes a second, so that deleting the
        // dictionary leaves the lightmap alive.
        if (texture->dictionary && texture->refCount == 1) ++texture->refCount;
    }
    // The old lightmap goes after the new one is secured. When the same name is set again the
    // count rises from 2 to 3 and falls back to 2, so the texture survives.
    if (data->lightMap) RzNamedTextureRelease(data->lightMap);
    data->lightMap = texture;
    return data;
}

RzNamedTexture *RzpLightMapCheckerboard(RzNamedTexture *texture, const RzRGBA *colour) {
    if (!texture || !texture->raster) return RzErrorNull<RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    RzDeviceRaster *raster = texture->raster;
    RzUInt8 a[4] = {255, 255, 255, 255};
    RzUInt8 b[4] = {0, 0, 0, 255};
    // A given colour goes into both kinds of cell, so the texture becomes one plain, opaque
    // colour; the colour's own alpha is not used. Without it the cells are white and black.
    if (colour) {
        a[0] = b[0] = colour->red;
        a[1] = b[1] = colour->green;
        a[2] = b[2] = colour->blue;
    }
    RzPixelImage *image = RzPixelImageNewWithPixels(raster->width, raster->height, 32);
    if (!image) return nullptr;
    for (RzInt32 y = 0; y < image->height; ++y) {
        // Rows are stepped by the stride, which need not equal width x 4.
        RzUInt8 *row = image->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->stride);
        // Cells are one pixel wide: (0,0) and (1,1) have an even sum and take `a`, while (1,0) and
        // (0,1) take `b`.
        for (RzInt32 x = 0; x < image->width; ++x) std::memcpy(row + 4 * x, ((x + y) & 1) == 0 ? a : b, 4);
    }
    RzDeviceRaster *written = RzDeviceRasterFromImage(raster, image);
    // The image is just a carrier and is deleted whether or not the raster took it.
    RzPixelImageDelete(image);
    return written ? texture : nullptr;
}

RzBool RzpLightMapChooseRenderStyle(RzUInt32 style, RzBspWorld *world) {
    // Stored first, so the new style applies to drawing even when the filter update below fails
    // for lack of memory.
    state.renderStyle = style;
    // Without a world there are no lightmaps to refilter, and setting the style is the whole job.
    if (!world) return RZ_TRUE;
    RzGrowArray *textures = CollectLightMaps(world);
    if (!textures) return RZ_FALSE;
    RzUInt32 code = RZP_LIGHTMAP_FILTER_LINEAR;
    // Nearest wins over mipmapping: with both set, the mipmapped flag is not looked at.
    if (style & RZP_LIGHTMAP_STYLE_NEAREST) {
        code = RZP_LIGHTMAP_FILTER_NEAREST;
    } else if (state.rasterFlags & RZP_LIGHTMAP_RASTER_MIPMAPPED) {
        code = RZP_LIGHTMAP_FILTER_LINEAR_MIP_LINEAR;
    }
    RzNamedTexture **list = static_cast<RzNamedTexture **>(RzGrowArrayData(textures));
    for (RzInt32 i = 0; i < RzGrowArrayCount(textures); ++i) {
        // Replaces the filter bits and keeps the addressing bits. The texture itself changes, so
        // objects elsewhere that share it are filtered the same way.
        list[i]->filterAddressing = (list[i]->filterAddressing & ~RZ_TEXTURE_FILTER_MASK) | code;
    }
    RzGrowArrayDelete(textures);
    return RZ_TRUE;
}

RzInt32 RzpLightMapCountWorldLightMaps(RzBspWorld *world) {
    RzGrowArray *textures = CollectLightMaps(world);
    // -1 stands for a lack of memory; a null world or one without lightmaps gives 0.
    if (!textures) return -1;
    const RzInt32 count = RzGrowArrayCount(textures);
    RzGrowArrayDelete(textures);
    return count;
}

// ---------------------------------------------------------------------------
// Drawing decisions

RzpLightMapPath RzpLightMapChoosePath(RzUInt32 style, RzBool lighting, RzUInt32 flags, RzUInt32 maxTextures,
                                      RzpLightMapStagesValid valid, void *data) {
    // The style is asked first: without lightmaps neither lighting nor the device matters, and
    // this wins over a style that also lacks base textures.
    if (!(style & RZP_LIGHTMAP_STYLE_LIGHTMAPS)) return RzpLightMapPathBase;
    if (!(style & RZP_LIGHTMAP_STYLE_BASE_TEXTURES)) return RzpLightMapPathLightMapOnly;
    // Prelit vertices count like lighting, because in both cases light from the vertices has to be
    // added to the lightmap before the base texture multiplies it.
    if (lighting || (flags & RZ_GEOMETRY_PRELIT)) {
        // With lighting on the material colour goes into the surface
        // material, not through a stage.
        const RzBool modulate = (flags & RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR) && !lighting ? RZ_TRUE : RZ_FALSE;
        // The validator decides here, not the texture count. Without a validator the two-pass path
        // is taken, which needs fewer stages.
        return valid && valid(modulate, data) ? RzpLightMapPathLitSingle : RzpLightMapPathLitTwoPass;
    }
    // Base and lightmap need a stage each, so 0 or 1 means two passes, and 2 or more a single one.
    return maxTextures <= 1 ? RzpLightMapPathUnlitTwoPass : RzpLightMapPathUnlitSingle;
}
