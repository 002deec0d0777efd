// Reading worlds. A read world is one block: the world record, then regions
// for the sector records, the split records and each vertex and triangle
// array, sized from the totals in the world's struct. Every sector, split node
// and array is taken from its region, and every take is checked against what
// is left there, so a file whose per-sector counts exceed its totals fails
// instead of writing past the block.
#include "babinwor.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "badevice.h"
#include "bamateri.h"
#include "baworld.h"
#include "bawldpriv.h"
#include "rzwldids.h"
#include "plcore/batkbin.h"

static const RzMemoryHint kWorldHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_HINT_ID_WORLD);
static const RzUInt32 kWorldStructSize = 64;
static const RzUInt32 kOldWorldStructSize = 52;
static const RzUInt32 kSectorStructSize = 44;
static const RzUInt32 kSplitStructSize = 24;
static const RzUInt32 kRotatedTrianglesBefore = 0x36002;
static const RzUInt64 kLargestBlock = 0x7FFFFFFFu;

namespace {

// Takes records and arrays from the world's block.
struct BlockCursor {
    RzUInt8 *sectors;
    RzUInt32 sectorsLeft;
    std::size_t sectorSize;
    RzUInt8 *splits;
    RzUInt32 splitsLeft;
    std::size_t splitSize;
    RzV3d *positions;
    RzPackedNormal *normals;
    RzRGBA *prelit;
    RzTexCoords *texCoords[RZ_GEOMETRY_MAX_TEXCOORD_SETS];
    RzUInt32 verticesLeft;
    RzPolyTriangle *triangles;
    RzUInt32 trianglesLeft;
};

struct WorldTotals {
    RzInt32 triangles;
    RzInt32 vertices;
    RzInt32 splits;
    RzInt32 sectors;
};

struct WorldReader {
    RzBspWorld *world;
    BlockCursor cursor;
    RzInt32 setCount;
    RzUInt32 flags;
};

std::size_t AlignBlock(std::size_t n) { return (n + 7) & ~static_cast<std::size_t>(7); }

bool Corrupt() {
    RzErrorSetCommon(RZ_ERR_STREAM_READ);
    return false;
}

RzBspNode *ReadNode(WorldReader *reader, RzChunkBound *container, bool sector, RzInt32 depth);

// ---------------------------------------------------------------------------
// Sectors

// The largest value of each of the four native 16-bit fields of t triangle
// records at `bytes` (at any alignment). The running maxima are kept in eight
// lanes over eight consecutive words, so that lanes k and k + 4 both hold
// field k and no field is shuffled out.
void LargestFields(const RzUInt8 *bytes, std::size_t t, RzUInt16 largest[4]) {
    const std::size_t words = 4 * t;
    RzUInt16 lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t w = 0;
#if defined(__SSE2__)
    // Unsigned 16-bit maximum: a + (b - a, floored at 0).
    // Two running maxima, four triangles at a time, so that the loads of one
    // do not wait for the other.
    __m128i high = _mm_setzero_si128();
    __m128i other = _mm_setzero_si128();
    for (; w + 16 <= words; w += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 2 * w));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 2 * w + 16));
        high = _mm_adds_epu16(high, _mm_subs_epu16(a, high));
        other = _mm_adds_epu16(other, _mm_subs_epu16(b, other));
    }
    high = _mm_adds_epu16(high, _mm_subs_epu16(other, high));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), high);
#endif
    for (; w < words; ++w) {
        RzUInt16 field;
        std::memcpy(&field, bytes + 2 * w, 2);
        lanes[w % 8] = field > lanes[w % 8] ? field : lanes[w % 8];
    }
    for (std::size_t k = 0; k < 4; ++k) {
        largest[k] = lanes[k] > lanes[k + 4] ? lanes[k] : lanes[k + 4];
    }
}

// Reads a sector's arrays from its struct body into arrays taken from the block.
bool ReadSectorArrays(WorldReader *reader, RzBspSector *sector, RzChunkBound *body, RzUInt32 version) {
    BlockCursor &cursor = reader->cursor;
    const RzUInt32 v = sector->vertexCount;
    const RzUInt32 t = sector->triangleCount;
    if (v > cursor.verticesLeft || t > cursor.trianglesLeft) {
        return Corrupt();
    }
    if (v > 0) {
        sector->positions = cursor.positions;
        cursor.positions += v;
        if (!RzChunkBoundTake(body, 12 * v) ||
            RzByteStreamReadReals(body->stream, &sector->positions[0].x, 3 * v) == nullptr) {
            return false;
        }
        if (reader->flags & RZ_GEOMETRY_NORMALS) {
            sector->normals = cursor.normals;
            cursor.normals += v;
            if (!RzChunkBoundRead(body, sector->normals, 4 * v)) {
                return false;
            }
        }
        if (reader->flags & RZ_GEOMETRY_PRELIT) {
            sector->prelit = cursor.prelit;
            cursor.prelit += v;
            if (!RzChunkBoundRead(body, sector->prelit, 4 * v)) {
                return false;
            }
        }
        for (RzInt32 s = 0; s < reader->setCount; ++s) {
            sector->texCoords[s] = cursor.texCoords[s];
            cursor.texCoords[s] += v;
            if (!RzChunkBoundTake(body, 8 * v) ||
                RzByteStreamReadReals(body->stream, &sector->texCoords[s][0].u, 2 * v) == nullptr) {
                return false;
            }
        }
        cursor.verticesLeft -= v;
    }
    if (t > 0) {
        sector->triangles = cursor.triangles;
        cursor.triangles += t;
        cursor.trianglesLeft -= t;
        const RzInt32 materials = reader->world->materials.count;
        const bool rotated = version < kRotatedTrianglesBefore;
        // The file's four words per triangle land in the triangle records
        // (the same eight bytes), then are put in native order and turned
        // where the material comes first, and checked.
        static_assert(sizeof(RzPolyTriangle) == 8, "a triangle record is the file's four words");
        // Where the stream reads from memory, the records are copied from
        // the stream's bytes and checked there, while they are still at hand.
        const RzUInt8 *source = nullptr;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (!rotated) {
            source = RzChunkBoundBorrow(body, 8 * t);
        }
#endif
        if (source != nullptr) {
            std::memcpy(sector->triangles, source, 8 * static_cast<std::size_t>(t));
        } else if (!RzChunkBoundRead(body, sector->triangles, 8 * t)) {
            return false;
        }
        // Vertex and material indices must stay below these.
        const RzUInt32 vertexLimit = v;
        const RzInt32 materialRoom = materials - static_cast<RzInt32>(sector->materialBase);
        const RzUInt32 materialLimit = materialRoom > 0 ? static_cast<RzUInt32>(materialRoom) : 0;
        RzUInt8 *bytes = reinterpret_cast<RzUInt8 *>(sector->triangles);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        const bool inPlace = !rotated;  // the records already hold the file's words
#else
        const bool inPlace = false;
#endif
        if (!inPlace) {
            for (std::size_t i = 0; i < t; ++i) {
                RzUInt16 w[4];
                for (int k = 0; k < 4; ++k) {
                    w[k] = RzLoadLE16(bytes + 8 * i + 2 * static_cast<std::size_t>(k));
                }
                // Older files store the material first.
                sector->triangles[i] =
                    rotated ? RzPolyTriangle{{w[1], w[2], w[3]}, w[0]} : RzPolyTriangle{{w[0], w[1], w[2]}, w[3]};
            }
        }
        // The largest vertex and material index decide: one pass over the
        // records' words, no branch.
        RzUInt16 largest[4];
        LargestFields(source != nullptr ? source : reinterpret_cast<const RzUInt8 *>(sector->triangles), t, largest);
        const RzUInt32 first = largest[0] > largest[1] ? largest[0] : largest[1];
        const RzUInt32 highestVertex = first > largest[2] ? first : largest[2];
        const RzUInt32 highestMaterial = largest[3];
        const RzUInt32 bad = static_cast<RzUInt32>(highestVertex >= vertexLimit) |
                             static_cast<RzUInt32>(highestMaterial >= materialLimit);
        if (bad != 0) {
            return Corrupt();
        }
    }
    return true;
}

// Reads the extension chunk of a world or sector through a window over the
// rest of its container, running the pipeline-rights callback it names.
bool ReadExtension(RzExtensionRegistry *registry, RzRightsClass rightsClass, RzChunkBound *container, void *object) {
    RzPipelineRightsClear(rightsClass);
    RzChunkWindow window;
    RzByteStream *stream = RzChunkWindowOpen(&window, container);
    const bool ok = stream != nullptr && RzExtensionChunkRead(registry, stream, object) != nullptr;
    RzChunkWindowClose(&window, container);
    if (!ok || !RzChunkBoundSkipRest(container)) {
        RzPipelineRightsClear(rightsClass);
        return false;
    }
    RzPipelineRightsApply(rightsClass, registry, object);
    return true;
}

RzBspSector *ReadSector(WorldReader *reader, RzChunkBound *container) {
    RzUInt32 length = 0;
    RzUInt32 version = 0;
    if (!RzChunkBoundSeek(container, rzID_STRUCTBLOCK, &length, &version)) {
        return nullptr;
    }
    // The struct body is the 44-byte record followed by the sector's arrays.
    RzChunkBound body = RzChunkBoundMake(container->stream, length);
    RzUInt8 record[kSectorStructSize];
    if (!RzChunkBoundRead(&body, record, kSectorStructSize)) {
        return nullptr;
    }
    const RzInt32 materialBase = RzLoadLEInt32(record);
    const RzInt32 triangles = RzLoadLEInt32(record + 4);
    const RzInt32 vertices = RzLoadLEInt32(record + 8);
    if (materialBase < 0 || materialBase > 0xFFFF || triangles < 0 || triangles > 0xFFFF || vertices < 0 ||
        vertices > 0xFFFF) {
        Corrupt();
        return nullptr;
    }
    BlockCursor &cursor = reader->cursor;
    if (cursor.sectorsLeft == 0) {
        Corrupt();
        return nullptr;
    }
    RzBspSector *sector = reinterpret_cast<RzBspSector *>(cursor.sectors);
    cursor.sectors += cursor.sectorSize;
    --cursor.sectorsLeft;
    sector->nodeKind = RZ_BSP_NODE_SECTOR;
    RzListInit(&sector->atomicLinks);
    RzListInit(&sector->lightLinks);
    sector->materialBase = static_cast<RzUInt16>(materialBase);
    sector->triangleCount = static_cast<RzUInt16>(triangles);
    sector->vertexCount = static_cast<RzUInt16>(vertices);
    sector->geometryBox.minimum = RzV3d{RzLoadLEReal(record + 12), RzLoadLEReal(record + 16), RzLoadLEReal(record + 20)};
    sector->geometryBox.maximum = RzV3d{RzLoadLEReal(record + 24), RzLoadLEReal(record + 28), RzLoadLEReal(record + 32)};
    if (!(reader->flags & RZ_GEOMETRY_NATIVE) && !ReadSectorArrays(reader, sector, &body, version)) {
        return nullptr;
    }
    if (!RzChunkBoundSkipRest(&body) || RzExtensionRegistryConstruct(RzBspSectorRegistry(), sector) == nullptr) {
        return nullptr;
    }
    if (!ReadExtension(RzBspSectorRegistry(), RZ_RIGHTS_SECTOR, container, sector)) {
        RzBspTreeReleaseInBlock(RzBspSectorNode(sector));
        return nullptr;
    }
    return sector;
}

// ---------------------------------------------------------------------------
// Split nodes

RzBspSplit *ReadSplit(WorldReader *reader, RzChunkBound *container, RzInt32 depth) {
    RzUInt32 length = 0;
    if (!RzChunkBoundSeek(container, rzID_STRUCTBLOCK, &length, nullptr)) {
        return nullptr;
    }
    RzChunkBound body = RzChunkBoundMake(container->stream, length);
    RzUInt8 record[kSplitStructSize] = {};
    const RzUInt32 n = length < kSplitStructSize ? length : kSplitStructSize;
    if (!RzChunkBoundRead(&body, record, n) || !RzChunkBoundSkipRest(&body)) {
        return nullptr;
    }
    const RzInt32 axis = RzLoadLEInt32(record);
    BlockCursor &cursor = reader->cursor;
    if ((axis != RZ_BSP_AXIS_X && axis != RZ_BSP_AXIS_Y && axis != RZ_BSP_AXIS_Z) || cursor.splitsLeft == 0) {
        Corrupt();
        return nullptr;
    }
    RzBspSplit *split = reinterpret_cast<RzBspSplit *>(cursor.splits);
    cursor.splits += cursor.splitSize;
    --cursor.splitsLeft;
    split->axis = axis;
    split->value = RzLoadLEReal(record + 4);
    if (reader->flags & RZ_WORLD_SPLIT_EXTENTS) {
        split->leftExtent = RzLoadLEReal(record + 16);
        split->rightExtent = RzLoadLEReal(record + 20);
    } else {
        split->leftExtent = split->value;
        split->rightExtent = split->value;
    }
    split->left = ReadNode(reader, container, RzLoadLE32(record + 8) != 0, depth + 1);
    if (split->left == nullptr) {
        return nullptr;
    }
    split->right = ReadNode(reader, container, RzLoadLE32(record + 12) != 0, depth + 1);
    if (split->right == nullptr || !RzChunkBoundSkipRest(container)) {
        RzBspTreeReleaseInBlock(split->left);
        if (split->right != nullptr) {
            RzBspTreeReleaseInBlock(split->right);
        }
        return nullptr;
    }
    return split;
}

// Finds and reads the next sector or split chunk of a container. Trees are
// walked with stacks of 64 nodes: a node below level 64 is refused.
RzBspNode *ReadNode(WorldReader *reader, RzChunkBound *container, bool sector, RzInt32 depth) {
    if (depth > RZ_BSP_MAX_DEPTH) {
        Corrupt();
        return nullptr;
    }
    RzUInt32 length = 0;
    if (!RzChunkBoundSeek(container, sector ? rzID_BSPSECTOR : rzID_BSPSPLIT, &length, nullptr)) {
        return nullptr;
    }
    RzChunkBound chunk = RzChunkBoundMake(container->stream, length);
    if (sector) {
        RzBspSector *read = ReadSector(reader, &chunk);
        if (read == nullptr) {
            return nullptr;
        }
        if (!RzChunkBoundSkipRest(&chunk)) {
            RzBspTreeReleaseInBlock(RzBspSectorNode(read));
            return nullptr;
        }
        return RzBspSectorNode(read);
    }
    RzBspSplit *split = ReadSplit(reader, &chunk, depth);
    return split != nullptr ? RzBspSplitNode(split) : nullptr;
}

// ---------------------------------------------------------------------------
// World

struct WorldStruct {
    bool rootIsSector;
    RzV3d inverseOrigin;
    WorldTotals totals;
    RzInt32 mustBeZero;
    RzUInt32 flags;
    RzBoundBox box;
    RzUInt32 version;
};

bool ReadWorldStruct(RzChunkBound *container, WorldStruct *out) {
    RzUInt32 length = 0;
    if (!RzChunkBoundSeek(container, rzID_STRUCTBLOCK, &length, &out->version)) {
        return false;
    }
    RzChunkBound body = RzChunkBoundMake(container->stream, length);
    const bool old = out->version == RZ_VERSION_OLDEST;
    RzUInt8 bytes[kWorldStructSize] = {};
    if (!RzChunkBoundRead(&body, bytes, old ? kOldWorldStructSize : kWorldStructSize) ||
        !RzChunkBoundSkipRest(&body)) {
        return false;
    }
    if (old) {
        // The oldest layout has 12 ignored bytes after the origin and no box:
        // move its counts, word and flags to where the later layout has them.
        std::memmove(bytes + 16, bytes + 28, 24);
        std::memset(bytes + 40, 0, 24);
    }
    out->rootIsSector = RzLoadLEInt32(bytes) != 0;
    out->inverseOrigin = RzV3d{RzLoadLEReal(bytes + 4), RzLoadLEReal(bytes + 8), RzLoadLEReal(bytes + 12)};
    out->totals.triangles = RzLoadLEInt32(bytes + 16);
    out->totals.vertices = RzLoadLEInt32(bytes + 20);
    out->totals.splits = RzLoadLEInt32(bytes + 24);
    out->totals.sectors = RzLoadLEInt32(bytes + 28);
    out->mustBeZero = RzLoadLEInt32(bytes + 32);
    out->flags = RzLoadLE32(bytes + 36);
    out->box.maximum = RzV3d{RzLoadLEReal(bytes + 40), RzLoadLEReal(bytes + 44), RzLoadLEReal(bytes + 48)};
    out->box.minimum = RzV3d{RzLoadLEReal(bytes + 52), RzLoadLEReal(bytes + 56), RzLoadLEReal(bytes + 60)};
    if (out->mustBeZero > 0) {
        return RzErrorFalse(RZ_ERR_BAD_VERSION);
    }
    const WorldTotals &t = out->totals;
    if (t.triangles < 0 || t.vertices < 0 || t.splits < 0 || t.sectors < 1) {
        return Corrupt();
    }
    return true;
}

// Lays the block out: the world record, then each region at an 8-byte
// boundary. The block's size, or 0 when it would be too large to allocate.
RzUInt64 LayOut(const WorldStruct &s, RzInt32 setCount, RzUInt64 offsets[6]) {
    const RzUInt64 v = static_cast<RzUInt64>(s.totals.vertices);
    const RzUInt64 t = static_cast<RzUInt64>(s.totals.triangles);
    const bool arrays = (s.flags & RZ_GEOMETRY_NATIVE) == 0;
    RzUInt64 size = AlignBlock(static_cast<std::size_t>(RzBspWorldRegistry()->currentSize));
    offsets[0] = size;  // sectors
    size += AlignBlock(static_cast<std::size_t>(RzBspSectorRegistry()->currentSize)) *
            static_cast<RzUInt64>(s.totals.sectors);
    offsets[1] = size;  // splits
    size += AlignBlock(sizeof(RzBspSplit)) * static_cast<RzUInt64>(s.totals.splits);
    offsets[2] = size;  // positions
    size += arrays ? (12 * v + 7) & ~7ull : 0;
    offsets[3] = size;  // normals
    size += arrays && (s.flags & RZ_GEOMETRY_NORMALS) ? (4 * v + 7) & ~7ull : 0;
    offsets[4] = size;  // prelit
    size += arrays && (s.flags & RZ_GEOMETRY_PRELIT) ? (4 * v + 7) & ~7ull : 0;
    offsets[5] = size;  // texture coordinates, then triangles
    size += arrays ? 8 * v * static_cast<RzUInt64>(setCount) + 8 * t : 0;
    return size <= kLargestBlock ? size : 0;
}

// True when the rest of the world's chunk can hold the tree its totals
// promise: each sector at least its chunk header and its struct chunk with the
// 44-byte record, each split its chunk header and an empty struct chunk, and
// outside native worlds each vertex its position and each triangle its 8
// bytes. Checked before the block sized from the totals is allocated.
bool TotalsFit(const WorldStruct &s, RzInt32 setCount, RzUInt32 available) {
    const RzUInt64 v = static_cast<RzUInt64>(s.totals.vertices);
    const RzUInt64 t = static_cast<RzUInt64>(s.totals.triangles);
    RzUInt64 needed = static_cast<RzUInt64>(s.totals.sectors) * (2 * RZ_CHUNK_HEADER_SIZE + kSectorStructSize) +
                      static_cast<RzUInt64>(s.totals.splits) * (2 * RZ_CHUNK_HEADER_SIZE);
    if ((s.flags & RZ_GEOMETRY_NATIVE) == 0) {
        needed += (12 + 8 * static_cast<RzUInt64>(setCount)) * v + 8 * t;
    }
    return needed <= available;
}

// Undoes a read that failed before the world's plug-in constructors ran.
void DiscardUnconstructed(RzBspWorld *world) {
    RzBspWorldForget(world);
    RzBspTreeReleaseInBlock(world->root);
    RzMaterialArrayFree(&world->materials);
    RzEngineFree(world);
}

}  // namespace

RzBspWorld *RzBspWorldChunkReadBody(RzByteStream *stream, RzUInt32 length) {
    if (stream == nullptr) {
        return RzErrorNull<RzBspWorld>(RZ_ERR_NULL_ARGUMENT);
    }
    RzChunkBound container = RzChunkBoundMake(stream, length);
    WorldStruct s;
    if (!ReadWorldStruct(&container, &s)) {
        return nullptr;
    }
    const RzInt32 setCount = RzGeometryFlagsTexCoordSets(s.flags);
    if (setCount > RZ_GEOMETRY_MAX_TEXCOORD_SETS) {
        Corrupt();
        return nullptr;
    }
    if (!TotalsFit(s, setCount, RzChunkBoundAvailable(&container))) {
        Corrupt();
        return nullptr;
    }
    RzUInt64 offsets[6];
    const RzUInt64 size = LayOut(s, setCount, offsets);
    if (size == 0) {
        return RzErrorNull<RzBspWorld>(RZ_ERR_NO_MEMORY);
    }
    RzUInt8 *block = static_cast<RzUInt8 *>(RzMalloc(static_cast<std::size_t>(size), kWorldHint));
    if (block == nullptr) {
        return RzErrorNull<RzBspWorld>(RZ_ERR_NO_MEMORY);
    }
    // The records start zeroed; the vertex and triangle arrays are read over
    // before anything points into them.
    std::memset(block, 0, static_cast<std::size_t>(offsets[2]));
    WorldReader reader;
    std::memset(&reader, 0, sizeof reader);
    reader.setCount = setCount;
    reader.flags = s.flags;
    BlockCursor &cursor = reader.cursor;
    cursor.sectors = block + offsets[0];
    cursor.sectorsLeft = static_cast<RzUInt32>(s.totals.sectors);
    cursor.sectorSize = AlignBlock(static_cast<std::size_t>(RzBspSectorRegistry()->currentSize));
    cursor.splits = block + offsets[1];
    cursor.splitsLeft = static_cast<RzUInt32>(s.totals.splits);
    cursor.splitSize = AlignBlock(sizeof(RzBspSplit));
    if (!(s.flags & RZ_GEOMETRY_NATIVE)) {
        const std::size_t v = static_cast<std::size_t>(s.totals.vertices);
        cursor.positions = reinterpret_cast<RzV3d *>(block + offsets[2]);
        cursor.normals = reinterpret_cast<RzPackedNormal *>(block + offsets[3]);
        cursor.prelit = reinterpret_cast<RzRGBA *>(block + offsets[4]);
        for (RzInt32 i = 0; i < setCount; ++i) {
            cursor.texCoords[i] = reinterpret_cast<RzTexCoords *>(block + offsets[5]) + v * static_cast<std::size_t>(i);
        }
        cursor.triangles =
            reinterpret_cast<RzPolyTriangle *>(block + offsets[5] + 8 * v * static_cast<std::size_t>(setCount));
        cursor.verticesLeft = static_cast<RzUInt32>(s.totals.vertices);
        cursor.trianglesLeft = static_cast<RzUInt32>(s.totals.triangles);
    }

    RzBspWorld *world = reinterpret_cast<RzBspWorld *>(block);
    reader.world = world;
    RzObjectHeaderInit(&world->header, RZ_OBJECT_WORLD);
    world->header.privateFlags = RZ_WORLD_PRIVATE_SINGLE_BLOCK;
    world->flags = s.flags;
    world->texCoordSetCount = setCount;
    world->sectorOrder = RZ_SECTOR_ORDER_BACK_TO_FRONT;
    RzV3dNegate(&world->origin, &s.inverseOrigin);
    RzMaterialArrayInit(&world->materials);
    RzListInit(&world->clumps);
    world->clumpCursor = &world->clumps;
    RzListInit(&world->localLights);
    RzListInit(&world->globalLights);
    // The sectors' mesh-set chunks find their world through this record.
    if (!RzBspWorldRecord(world, static_cast<RzUInt32>(size))) {
        RzEngineFree(block);
        return RzErrorNull<RzBspWorld>(RZ_ERR_NO_MEMORY);
    }

    RzUInt32 listLength = 0;
    bool ok = RzChunkBoundSeek(&container, rzID_SURFACELIST, &listLength, nullptr) != 0;
    if (ok) {
        RzChunkBound list = RzChunkBoundMake(stream, listLength);
        ok = RzMaterialArrayReadBody(&world->materials, &list) != nullptr;
    }
    if (ok) {
        world->root = ReadNode(&reader, &container, s.rootIsSector, 1);
        ok = world->root != nullptr;
    }
    if (!ok) {
        DiscardUnconstructed(world);
        return nullptr;
    }
    world->clumpCount = 0;
    if (s.version >= 0x34003) {
        world->box = s.box;
    } else {
        RzBspWorldBoxFromSectors(world, &world->box);
    }
    RzBspWorldSetSectorRegions(world);
    world->renderSector = RzBspSectorRenderDefault;
    if (RzExtensionRegistryConstruct(RzBspWorldRegistry(), world) == nullptr) {
        DiscardUnconstructed(world);
        return nullptr;
    }
    if (!ReadExtension(RzBspWorldRegistry(), RZ_RIGHTS_WORLD, &container, world) ||
        RzBspWorldBuildSectorMeshes(world) == nullptr) {
        RzBspWorldDelete(world);
        return nullptr;
    }
    return world;
}

RzBspWorld *RzBspWorldChunkRead(RzByteStream *stream) { return RzBspWorldChunkReadBody(stream, RZ_CHUNK_UNBOUNDED); }
