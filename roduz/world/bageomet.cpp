// Geometries, their morph targets and the geometry chunk.
#include "bageomet.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "babbox.h"
#include "badevice.h"
#include "bamateri.h"
#include "bamesh.h"
#include "bawldpriv.h"
#include "rzwldids.h"
#include "plcore/baresour.h"
#include "plcore/batkbin.h"

static const RzMemoryHint kGeometryHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_HINT_ID_GEOMETRY);
static const RzUInt32 kStructHeadSize = 16;
static const RzUInt32 kOldStructExtra = 12;  // three reals of version 0x34000, not kept
static const RzUInt32 kMorphHeadSize = 24;
static const RzUInt32 kTriangleBlock = 256;

static RzExtensionRegistry geometryRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzPolyGeometry));
static RzPolyGeometryPostReadFunc postReadHandler = nullptr;

RzExtensionRegistry *RzPolyGeometryRegistry(void) { return &geometryRegistry; }

RzInt32 RzPolyGeometryAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                   RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&geometryRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzPolyGeometryAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                        RzExtensionStreamSize size) {
    return RzExtensionRegistrySetStreamHandlers(&geometryRegistry, pluginId, read, write, size);
}

RzBool RzPolyGeometryAddPostReadHandler(RzPolyGeometryPostReadFunc handler) {
    postReadHandler = handler;
    return RZ_TRUE;
}

void RzPolyGeometryResetPostReadHandler(void) { postReadHandler = nullptr; }

RzInt32 RzGeometryFlagsTexCoordSets(RzUInt32 flags) {
    const RzInt32 sets = static_cast<RzInt32>((flags & RZ_GEOMETRY_TEXCOORD_SETS_MASK) >> RZ_GEOMETRY_TEXCOORD_SETS_SHIFT);
    if (sets != 0) {
        return sets;
    }
    if (flags & RZ_GEOMETRY_TEXTURED2) {
        return 2;
    }
    return (flags & RZ_GEOMETRY_TEXTURED) ? 1 : 0;
}

static bool IsNative(const RzPolyGeometry *geometry) { return (geometry->flags & RZ_GEOMETRY_NATIVE) != 0; }

// Whether morph targets carry positions / normals.
static bool HasPositions(const RzPolyGeometry *geometry) { return !IsNative(geometry) && geometry->vertexCount > 0; }
static bool HasNormals(const RzPolyGeometry *geometry) {
    return HasPositions(geometry) && (geometry->flags & RZ_GEOMETRY_NORMALS) != 0;
}

// ---------------------------------------------------------------------------
// Morph targets

// Adds n targets (see RzMorphShapeAdd). Without fill, the position and
// normal arrays of the new targets are left for a reader that writes (or
// clears) each of them before the geometry is used.
static RzInt32 MorphShapeAdd(RzPolyGeometry *geometry, RzInt32 n, bool fill) {
    if (n < 1) {
        RzErrorSetCommon(RZ_ERR_BAD_ENUM);
        return -1;
    }
    const RzInt32 oldCount = geometry->morphTargetCount;
    const RzInt32 newCount = oldCount + n;
    const std::size_t v = static_cast<std::size_t>(geometry->vertexCount);
    const std::size_t positions = HasPositions(geometry) ? v : 0;
    const std::size_t normals = HasNormals(geometry) ? v : 0;
    const std::size_t perTarget = sizeof(RzV3d) * (positions + normals);
    const std::size_t bytes = (sizeof(RzMorphShape) + perTarget) * static_cast<std::size_t>(newCount);
    RzUInt8 *block =
        static_cast<RzUInt8 *>(fill ? RzCalloc(1, bytes, kGeometryHint) : RzMalloc(bytes, kGeometryHint));
    if (block == nullptr) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return -1;
    }
    if (!fill) {
        std::memset(block, 0, sizeof(RzMorphShape) * static_cast<std::size_t>(newCount));
    }
    RzMorphShape *targets = reinterpret_cast<RzMorphShape *>(block);
    RzUInt8 *arrays = block + sizeof(RzMorphShape) * static_cast<std::size_t>(newCount);
    for (RzInt32 i = 0; i < newCount; ++i) {
        RzMorphShape *target = &targets[i];
        target->geometry = geometry;
        target->positions = positions > 0 ? reinterpret_cast<RzV3d *>(arrays) : nullptr;
        arrays += sizeof(RzV3d) * positions;
        target->normals = normals > 0 ? reinterpret_cast<RzV3d *>(arrays) : nullptr;
        arrays += sizeof(RzV3d) * normals;
        if (i < oldCount) {
            const RzMorphShape *old = &geometry->morphTargets[i];
            target->sphere = old->sphere;
            if (target->positions != nullptr && old->positions != nullptr) {
                std::memcpy(target->positions, old->positions, sizeof(RzV3d) * positions);
            }
            if (target->normals != nullptr && old->normals != nullptr) {
                std::memcpy(target->normals, old->normals, sizeof(RzV3d) * normals);
            }
        }
    }
    if (geometry->morphTargets != nullptr) {
        RzEngineFree(geometry->morphTargets);
    }
    geometry->morphTargets = targets;
    geometry->morphTargetCount = newCount;
    return oldCount;
}

RzInt32 RzMorphShapeAdd(RzPolyGeometry *geometry, RzInt32 n) { return MorphShapeAdd(geometry, n, true); }

RzMorphShape *RzMorphShapeComputeSphere(RzMorphShape *target, RzBoundSphere *sphere) {
    const RzPolyGeometry *geometry = target->geometry;
    if (target->positions == nullptr || geometry->vertexCount <= 0) {
        sphere->centre = RzV3d{0.0f, 0.0f, 0.0f};
        sphere->radius = 0.0f;
        return target;
    }
    RzBoundBox box;
    RzBoundBoxFromPoints(&box, target->positions, geometry->vertexCount);
    RzV3d centre;
    RzV3dAdd(&centre, &box.maximum, &box.minimum);
    RzV3dScale(&centre, &centre, 0.5f);
    RzReal largest = 0.0f;
    for (RzInt32 i = 0; i < geometry->vertexCount; ++i) {
        RzV3d d;
        RzV3dSub(&d, &target->positions[i], &centre);
        const RzReal squared = RzV3dDot(&d, &d);
        if (squared > largest) {
            largest = squared;
        }
    }
    sphere->centre = centre;
    sphere->radius = std::sqrt(largest) * 1.001f;
    return target;
}

// ---------------------------------------------------------------------------
// Creation and release

// A new geometry (see RzPolyGeometryNew). Without fill, the prelit colours,
// texture coordinates and triangles are left for a reader that overwrites
// them all before the geometry is used (or releases it).
static RzPolyGeometry *GeometryNew(RzInt32 vertexCount, RzInt32 triangleCount, RzUInt32 flags, bool fill) {
    if (vertexCount < 0 || triangleCount < 0) {
        return nullptr;
    }
    if (vertexCount > 0xFFFF) {
        return RzErrorNullModule<RzPolyGeometry>(RZ_PLUGIN_WORLD, RZ_WORLD_ERR_TOO_MANY_VERTICES);
    }
    const RzInt32 sets = RzGeometryFlagsTexCoordSets(flags);
    if (sets > RZ_GEOMETRY_MAX_TEXCOORD_SETS) {
        return RzErrorNull<RzPolyGeometry>(RZ_ERR_BAD_ENUM);
    }
    const bool native = (flags & RZ_GEOMETRY_NATIVE) != 0;
    const std::size_t v = static_cast<std::size_t>(vertexCount);
    const std::size_t t = static_cast<std::size_t>(triangleCount);
    const std::size_t recordSize = static_cast<std::size_t>(geometryRegistry.currentSize);
    std::size_t bytes = recordSize;
    if (!native) {
        if (flags & RZ_GEOMETRY_PRELIT) {
            bytes += sizeof(RzRGBA) * v;
        }
        bytes += sizeof(RzTexCoords) * v * static_cast<std::size_t>(sets) + sizeof(RzPolyTriangle) * t;
    }
    RzUInt8 *block = static_cast<RzUInt8 *>(RzMalloc(bytes, kGeometryHint));
    if (block == nullptr) {
        return RzErrorNull<RzPolyGeometry>(RZ_ERR_NO_MEMORY);
    }
    std::memset(block, 0, recordSize);
    RzPolyGeometry *geometry = reinterpret_cast<RzPolyGeometry *>(block);
    RzObjectHeaderInit(&geometry->header, RZ_OBJECT_GEOMETRY);
    geometry->flags = (flags & 0xF000000u) | (flags & 0x7Bu) |
                      (sets == 1 ? RZ_GEOMETRY_TEXTURED : sets >= 2 ? RZ_GEOMETRY_TEXTURED2 : 0u);
    geometry->lockFlags = 0;
    geometry->refCount = 1;
    geometry->triangleCount = triangleCount;
    geometry->vertexCount = vertexCount;
    geometry->morphTargetCount = 0;
    geometry->texCoordSetCount = sets;
    RzMaterialArrayInit(&geometry->materials);
    RzUInt8 *cursor = block + recordSize;
    if (!native) {
        if ((flags & RZ_GEOMETRY_PRELIT) && v > 0) {
            geometry->prelit = reinterpret_cast<RzRGBA *>(cursor);
            if (fill) {
                std::memset(cursor, 0, sizeof(RzRGBA) * v);
            }
            cursor += sizeof(RzRGBA) * v;
        }
        if (v > 0) {
            for (RzInt32 s = 0; s < sets; ++s) {
                geometry->texCoords[s] = reinterpret_cast<RzTexCoords *>(cursor);
                if (fill) {
                    std::memset(cursor, 0, sizeof(RzTexCoords) * v);
                }
                cursor += sizeof(RzTexCoords) * v;
            }
        }
        if (t > 0) {
            geometry->triangles = reinterpret_cast<RzPolyTriangle *>(cursor);
            for (std::size_t i = 0; fill && i < t; ++i) {
                geometry->triangles[i] = RzPolyTriangle{{0, 0, 0}, RZ_TRIANGLE_NO_MATERIAL};
            }
        }
    }
    if (MorphShapeAdd(geometry, 1, fill) < 0) {
        RzMaterialArrayFree(&geometry->materials);
        RzEngineFree(block);
        return nullptr;
    }
    if (RzExtensionRegistryConstruct(&geometryRegistry, geometry) == nullptr) {
        RzEngineFree(geometry->morphTargets);
        RzEngineFree(block);
        return nullptr;
    }
    return geometry;
}

RzPolyGeometry *RzPolyGeometryNew(RzInt32 vertexCount, RzInt32 triangleCount, RzUInt32 flags) {
    return GeometryNew(vertexCount, triangleCount, flags, true);
}

RzPolyGeometry *RzPolyGeometryNewEmpty(RzReal radius) {
    RzPolyGeometry *geometry = RzPolyGeometryNew(0, 0, 0);
    if (geometry == nullptr) {
        return nullptr;
    }
    geometry->morphTargets[0].sphere.centre = RzV3d{0.0f, 0.0f, 0.0f};
    geometry->morphTargets[0].sphere.radius = radius;
    if (RzPolyGeometryCloseEdit(geometry) == nullptr) {
        RzPolyGeometryRelease(geometry);
        return nullptr;
    }
    return geometry;
}

RzPolyGeometry *RzPolyGeometryRetain(RzPolyGeometry *geometry) {
    ++geometry->refCount;
    return geometry;
}

RzBool RzPolyGeometryRelease(RzPolyGeometry *geometry) {
    if (geometry == nullptr) {
        return RZ_TRUE;
    }
    if (geometry->refCount > 1) {
        --geometry->refCount;
        return RZ_TRUE;
    }
    if (geometry->arenaEntry != nullptr) {
        RzArenaEntryFree(geometry->arenaEntry);
        geometry->arenaEntry = nullptr;
    }
    RzMeshSetDelete(geometry->meshSet);
    geometry->meshSet = nullptr;
    RzExtensionRegistryDestruct(&geometryRegistry, geometry);
    RzEngineFree(geometry->morphTargets);
    geometry->morphTargets = nullptr;
    RzMaterialArrayFree(&geometry->materials);
    RzEngineFree(geometry);
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Triangles, materials, edits

RzPolyGeometry *RzPolyTriangleSetCorners(RzPolyGeometry *geometry, RzPolyTriangle *triangle, RzUInt16 i1,
                                         RzUInt16 i2, RzUInt16 i3) {
    triangle->vertex[0] = i1;
    triangle->vertex[1] = i2;
    triangle->vertex[2] = i3;
    return geometry;
}

RzPolyGeometry *RzPolyGeometryAssignTriangleMaterial(RzPolyGeometry *geometry, RzPolyTriangle *triangle,
                                                     RzSurfaceMaterial *material) {
    if (material == nullptr) {
        triangle->materialIndex = RZ_TRIANGLE_NO_MATERIAL;
        return geometry;
    }
    RzInt32 index = RzMaterialArrayFind(&geometry->materials, material);
    if (index < 0) {
        index = RzMaterialArrayAppend(&geometry->materials, material);
        if (index < 0) {
            return nullptr;
        }
    }
    triangle->materialIndex = static_cast<RzUInt16>(index);
    return geometry;
}

RzPolyGeometry *RzPolyGeometryEachMaterial(RzPolyGeometry *geometry, RzSurfaceMaterialCallback callback,
                                           void *data) {
    for (RzInt32 i = 0; i < geometry->materials.count; ++i) {
        if (callback(geometry->materials.materials[i], data) == nullptr) {
            break;
        }
    }
    return geometry;
}

RzPolyGeometry *RzPolyGeometryOpenEdit(RzPolyGeometry *geometry, RzUInt32 lockFlags) {
    geometry->lockFlags = static_cast<RzUInt16>(geometry->lockFlags | (lockFlags & RZ_GEOMETRY_LOCK_ALL));
    if (lockFlags & RZ_GEOMETRY_LOCK_TRIANGLES) {
        RzMeshSetDelete(geometry->meshSet);
        geometry->meshSet = nullptr;
    }
    return geometry;
}

RzPolyGeometry *RzPolyGeometryCloseEdit(RzPolyGeometry *geometry) {
    if (geometry->meshSet != nullptr) {
        return geometry;
    }
    const RzInt32 triangles = geometry->triangles != nullptr ? geometry->triangleCount : 0;
    RzMeshSet *set = RzMeshSetFromTriangles(geometry->triangles, triangles, &geometry->materials, 0,
                                            geometry->vertexCount, (geometry->flags & RZ_GEOMETRY_TRISTRIP) != 0);
    if (set == nullptr) {
        return nullptr;
    }
    geometry->meshSet = set;
    return geometry;
}

// ---------------------------------------------------------------------------
// Geometry chunk

static RzUInt32 ExtensionBody(const RzExtensionRegistry *registry, const void *object) {
    const RzInt32 n = RzExtensionChunkSize(registry, object);
    return n > 0 ? static_cast<RzUInt32>(n) : 0;
}

// Bytes of the struct chunk's body.
static RzUInt32 StructSize(const RzPolyGeometry *geometry) {
    const RzUInt32 targets = static_cast<RzUInt32>(geometry->morphTargetCount);
    if (IsNative(geometry)) {
        return kStructHeadSize + kMorphHeadSize * targets;
    }
    const RzUInt32 v = static_cast<RzUInt32>(geometry->vertexCount);
    RzUInt32 size = kStructHeadSize;
    if (v > 0) {
        if (geometry->flags & RZ_GEOMETRY_PRELIT) {
            size += 4 * v;
        }
        size += 8 * (static_cast<RzUInt32>(geometry->texCoordSetCount) * v +
                     static_cast<RzUInt32>(geometry->triangleCount));
    }
    const RzUInt32 arrays = (HasPositions(geometry) ? 1u : 0u) + (HasNormals(geometry) ? 1u : 0u);
    return size + targets * (kMorphHeadSize + 12 * v * arrays);
}

RzUInt32 RzPolyGeometryChunkSize(const RzPolyGeometry *geometry) {
    return StructSize(geometry) + RzMaterialArrayChunkSize(&geometry->materials) +
           ExtensionBody(&geometryRegistry, geometry) + 3 * RZ_CHUNK_HEADER_SIZE;
}

static bool WriteTriangles(const RzPolyGeometry *geometry, RzByteStream *stream) {
    RzUInt8 bytes[8 * kTriangleBlock];
    for (RzInt32 done = 0; done < geometry->triangleCount;) {
        const RzInt32 left = geometry->triangleCount - done;
        const RzInt32 n = left < static_cast<RzInt32>(kTriangleBlock) ? left : static_cast<RzInt32>(kTriangleBlock);
        for (RzInt32 i = 0; i < n; ++i) {
            const RzPolyTriangle &t = geometry->triangles[done + i];
            RzStoreLE32(bytes + 8 * i, (static_cast<RzUInt32>(t.vertex[0]) << 16) | t.vertex[1]);
            RzStoreLE32(bytes + 8 * i + 4, (static_cast<RzUInt32>(t.vertex[2]) << 16) | t.materialIndex);
        }
        if (RzByteStreamWrite(stream, bytes, 8 * static_cast<RzUInt32>(n)) == nullptr) {
            return false;
        }
        done += n;
    }
    return true;
}

const RzPolyGeometry *RzPolyGeometryChunkWrite(const RzPolyGeometry *geometry, RzByteStream *stream) {
    if (geometry == nullptr || stream == nullptr) {
        return RzErrorNull<const RzPolyGeometry>(RZ_ERR_NULL_ARGUMENT);
    }
    const RzUInt32 v = static_cast<RzUInt32>(geometry->vertexCount);
    const RzUInt32 flagsWord =
        (static_cast<RzUInt32>(geometry->texCoordSetCount) << RZ_GEOMETRY_TEXCOORD_SETS_SHIFT) | geometry->flags;
    if (RzByteStreamWriteChunkHeaderCurrent(stream, rzID_POLYGEOMETRY, RzPolyGeometryChunkSize(geometry)) == nullptr ||
        RzByteStreamWriteChunkHeaderCurrent(stream, rzID_STRUCTBLOCK, StructSize(geometry)) == nullptr ||
        RzByteStreamWriteUInt32(stream, flagsWord) == nullptr ||
        RzByteStreamWriteInt32(stream, geometry->triangleCount) == nullptr ||
        RzByteStreamWriteInt32(stream, geometry->vertexCount) == nullptr ||
        RzByteStreamWriteInt32(stream, geometry->morphTargetCount) == nullptr) {
        return nullptr;
    }
    if (!IsNative(geometry) && v > 0) {
        if ((geometry->flags & RZ_GEOMETRY_PRELIT) &&
            RzByteStreamWrite(stream, geometry->prelit, 4 * v) == nullptr) {
            return nullptr;
        }
        for (RzInt32 s = 0; s < geometry->texCoordSetCount; ++s) {
            if (RzByteStreamWriteReals(stream, &geometry->texCoords[s][0].u, 2 * v) == nullptr) {
                return nullptr;
            }
        }
        if (!WriteTriangles(geometry, stream)) {
            return nullptr;
        }
    }
    for (RzInt32 m = 0; m < geometry->morphTargetCount; ++m) {
        const RzMorphShape *target = &geometry->morphTargets[m];
        const RzReal sphere[4] = {target->sphere.centre.x, target->sphere.centre.y, target->sphere.centre.z,
                                  target->sphere.radius};
        const bool positions = HasPositions(geometry);
        const bool normals = HasNormals(geometry);
        if (RzByteStreamWriteReals(stream, sphere, 4) == nullptr ||
            RzByteStreamWriteInt32(stream, positions ? 1 : 0) == nullptr ||
            RzByteStreamWriteInt32(stream, normals ? 1 : 0) == nullptr) {
            return nullptr;
        }
        if (positions && RzByteStreamWriteReals(stream, &target->positions[0].x, 3 * v) == nullptr) {
            return nullptr;
        }
        if (normals && RzByteStreamWriteReals(stream, &target->normals[0].x, 3 * v) == nullptr) {
            return nullptr;
        }
    }
    if (RzMaterialArrayChunkWrite(&geometry->materials, stream) == nullptr ||
        RzExtensionChunkWrite(&geometryRegistry, stream, geometry) == nullptr) {
        return nullptr;
    }
    return geometry;
}

// Reads reals into an array after counting them out of the struct body.
static bool ReadReals(RzChunkBound *body, RzReal *values, RzUInt32 count) {
    return RzChunkBoundTake(body, 4 * count) && RzByteStreamReadReals(body->stream, values, count) != nullptr;
}

// Reads the triangles straight into their records (eight bytes each, as in
// the file), then puts each in the record's order and checks its vertices in
// one pass. highestMaterial: the largest material index named (-1 for none),
// checked once the material list is read.
// Turns t triangles of the file's words at `from` into records at `to` (the
// same place or apart; any alignment) and gives the largest of each field,
// the material counted plus one. The running maxima are kept in eight lanes
// over two triangles, lanes k and k + 4 both holding field k.
static void TurnTriangles(const RzUInt8 *from, RzUInt8 *to, std::size_t t, RzUInt16 largest[4]) {
    RzUInt16 lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t i = 0;
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const __m128i plusMaterial = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    __m128i high = _mm_setzero_si128();
    for (; i + 2 <= t; i += 2) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 8 * i));
        // The two halves of each word swapped.
        const __m128i fields = _mm_or_si128(_mm_slli_epi32(words, 16), _mm_srli_epi32(words, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 8 * i), fields);
        // Unsigned 16-bit maximum: a + (b - a, floored at 0).
        const __m128i counted = _mm_add_epi16(fields, plusMaterial);
        high = _mm_adds_epu16(high, _mm_subs_epu16(counted, high));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), high);
#endif
    for (; i < t; ++i) {
        const RzUInt32 first = RzLoadLE32(from + 8 * i);
        const RzUInt32 second = RzLoadLE32(from + 8 * i + 4);
        const RzUInt16 fields[4] = {static_cast<RzUInt16>(first >> 16), static_cast<RzUInt16>(first),
                                    static_cast<RzUInt16>(second >> 16), static_cast<RzUInt16>(second)};
        std::memcpy(to + 8 * i, fields, sizeof fields);
        const std::size_t lane = 4 * (i % 2);
        for (std::size_t k = 0; k < 4; ++k) {
            const RzUInt16 counted = static_cast<RzUInt16>(fields[k] + (k == 3 ? 1 : 0));
            lanes[lane + k] = counted > lanes[lane + k] ? counted : lanes[lane + k];
        }
    }
    for (std::size_t k = 0; k < 4; ++k) {
        largest[k] = lanes[k] > lanes[k + 4] ? lanes[k] : lanes[k + 4];
    }
}

static bool ReadTriangles(RzPolyGeometry *geometry, RzChunkBound *body, RzInt32 *highestMaterial) {
    static_assert(sizeof(RzPolyTriangle) == 8, "a triangle record is the file's two words");
    const RzUInt32 t = static_cast<RzUInt32>(geometry->triangleCount);
    *highestMaterial = -1;
    if (t == 0) {
        return true;
    }
    // Taken where they lie when the stream reads from memory, else read into
    // the records and turned there.
    const RzUInt8 *source = RzChunkBoundBorrow(body, 8 * t);
    if (source == nullptr) {
        if (!RzChunkBoundRead(body, geometry->triangles, 8 * t)) {
            return false;
        }
        source = reinterpret_cast<const RzUInt8 *>(geometry->triangles);
    }
    const RzUInt32 v = static_cast<RzUInt32>(geometry->vertexCount);
    // The file's words are (v0 << 16 | v1) and (v2 << 16 | material): each
    // becomes two fields of the record in that order. In the same pass, the
    // largest vertex and material index, without branches; the material
    // field is counted plus one, so that "no material" (0xFFFF) counts as 0.
    RzUInt16 largest[4];
    TurnTriangles(source, reinterpret_cast<RzUInt8 *>(geometry->triangles), t, largest);
    const RzUInt32 firstTwo = largest[0] > largest[1] ? largest[0] : largest[1];
    const RzUInt32 highestVertex = firstTwo > largest[2] ? firstTwo : largest[2];
    if (highestVertex >= v) {
        RzErrorSetCommon(RZ_ERR_STREAM_READ);
        return false;
    }
    *highestMaterial = static_cast<RzInt32>(largest[3]) - 1;
    return true;
}

// Reads the struct chunk's body into a new geometry, or null.
static RzPolyGeometry *ReadStruct(RzChunkBound *body, RzUInt32 version, RzInt32 *highestMaterial) {
    RzUInt8 head[kStructHeadSize];
    if (!RzChunkBoundRead(body, head, kStructHeadSize)) {
        return nullptr;
    }
    const RzUInt32 flags = RzLoadLE32(head);
    const RzInt32 triangles = RzLoadLEInt32(head + 4);
    const RzInt32 vertices = RzLoadLEInt32(head + 8);
    const RzInt32 targets = RzLoadLEInt32(head + 12);
    if (triangles < 0 || vertices < 0 || targets < 1) {
        return RzErrorNull<RzPolyGeometry>(RZ_ERR_STREAM_READ);
    }
    if (vertices > 0xFFFF) {
        return RzErrorNullModule<RzPolyGeometry>(RZ_PLUGIN_WORLD, RZ_WORLD_ERR_TOO_MANY_VERTICES);
    }
    if (version == RZ_VERSION_OLDEST) {
        RzUInt8 ignored[kOldStructExtra];
        if (!RzChunkBoundRead(body, ignored, kOldStructExtra)) {
            return nullptr;
        }
    }
    // The body must hold what the counts promise before anything is made for them.
    const RzInt32 sets = RzGeometryFlagsTexCoordSets(flags);
    const bool native = (flags & RZ_GEOMETRY_NATIVE) != 0;
    const RzUInt64 v = static_cast<RzUInt64>(vertices);
    RzUInt64 needed = static_cast<RzUInt64>(kMorphHeadSize) * static_cast<RzUInt64>(targets);
    if (!native && v == 0 && triangles > 0) {
        // Triangles need vertices to name: none can be valid.
        return RzErrorNull<RzPolyGeometry>(RZ_ERR_STREAM_READ);
    }
    if (!native && v > 0) {
        needed += ((flags & RZ_GEOMETRY_PRELIT) ? 4 * v : 0) + 8 * v * static_cast<RzUInt64>(sets) +
                  8 * static_cast<RzUInt64>(triangles);
    }
    if (needed > RzChunkBoundAvailable(body)) {
        return RzErrorNull<RzPolyGeometry>(RZ_ERR_STREAM_READ);
    }
    // Every array the struct holds is read below before the geometry is used.
    RzPolyGeometry *geometry = GeometryNew(vertices, triangles, flags, false);
    if (geometry == nullptr) {
        return nullptr;
    }
    bool ok = true;
    if (!native && vertices > 0) {
        if (geometry->prelit != nullptr) {
            ok = RzChunkBoundRead(body, geometry->prelit, 4 * static_cast<RzUInt32>(vertices));
        }
        for (RzInt32 s = 0; ok && s < sets; ++s) {
            ok = ReadReals(body, &geometry->texCoords[s][0].u, 2 * static_cast<RzUInt32>(vertices));
        }
        ok = ok && ReadTriangles(geometry, body, highestMaterial);
    }
    if (ok && targets > 1) {
        ok = RzMorphShapeAdd(geometry, targets - 1) >= 0;
    }
    for (RzInt32 m = 0; ok && m < targets; ++m) {
        RzMorphShape *target = &geometry->morphTargets[m];
        RzUInt8 record[kMorphHeadSize];
        if (!RzChunkBoundRead(body, record, kMorphHeadSize)) {
            ok = false;
            break;
        }
        target->sphere.centre = RzV3d{RzLoadLEReal(record), RzLoadLEReal(record + 4), RzLoadLEReal(record + 8)};
        target->sphere.radius = RzLoadLEReal(record + 12);
        const bool hasPositions = RzLoadLE32(record + 16) != 0;
        const bool hasNormals = RzLoadLE32(record + 20) != 0;
        // A target can only bring the arrays the geometry's flags give it.
        if ((hasPositions && target->positions == nullptr) || (hasNormals && target->normals == nullptr)) {
            RzErrorSetCommon(RZ_ERR_STREAM_READ);
            ok = false;
            break;
        }
        if (hasPositions) {
            ok = ReadReals(body, &target->positions[0].x, 3 * static_cast<RzUInt32>(vertices));
        } else if (target->positions != nullptr) {
            std::memset(target->positions, 0, sizeof(RzV3d) * static_cast<std::size_t>(vertices));
        }
        if (ok && hasNormals) {
            ok = ReadReals(body, &target->normals[0].x, 3 * static_cast<RzUInt32>(vertices));
        } else if (ok && target->normals != nullptr) {
            std::memset(target->normals, 0, sizeof(RzV3d) * static_cast<std::size_t>(vertices));
        }
    }
    if (!ok || !RzChunkBoundSkipRest(body)) {
        RzPolyGeometryRelease(geometry);
        return nullptr;
    }
    return geometry;
}

RzPolyGeometry *RzPolyGeometryChunkReadBody(RzByteStream *stream, RzUInt32 length) {
    if (stream == nullptr) {
        return RzErrorNull<RzPolyGeometry>(RZ_ERR_NULL_ARGUMENT);
    }
    RzChunkBound container = RzChunkBoundMake(stream, length);
    RzUInt32 structLength = 0;
    RzUInt32 version = 0;
    if (!RzChunkBoundSeek(&container, rzID_STRUCTBLOCK, &structLength, &version)) {
        return nullptr;
    }
    RzChunkBound body = RzChunkBoundMake(stream, structLength);
    RzInt32 highestMaterial = -1;
    RzPolyGeometry *geometry = ReadStruct(&body, version, &highestMaterial);
    if (geometry == nullptr) {
        return nullptr;
    }
    RzUInt32 listLength = 0;
    bool ok = RzChunkBoundSeek(&container, rzID_SURFACELIST, &listLength, nullptr) != 0;
    if (ok) {
        RzChunkBound list = RzChunkBoundMake(stream, listLength);
        ok = RzMaterialArrayReadBody(&geometry->materials, &list) != nullptr;
    }
    if (ok && highestMaterial >= geometry->materials.count) {
        RzErrorSetCommon(RZ_ERR_STREAM_READ);
        ok = false;
    }
    if (ok) {
        RzChunkWindow window;
        RzByteStream *extension = RzChunkWindowOpen(&window, &container);
        ok = extension != nullptr && RzExtensionChunkRead(&geometryRegistry, extension, geometry) != nullptr;
        RzChunkWindowClose(&window, &container);
    }
    if (!ok || !RzChunkBoundSkipRest(&container) || RzPolyGeometryCloseEdit(geometry) == nullptr) {
        RzPolyGeometryRelease(geometry);
        return nullptr;
    }
    if (postReadHandler != nullptr) {
        postReadHandler(geometry);
    }
    return geometry;
}

RzPolyGeometry *RzPolyGeometryChunkRead(RzByteStream *stream) {
    return RzPolyGeometryChunkReadBody(stream, RZ_CHUNK_UNBOUNDED);
}

// ---------------------------------------------------------------------------
// Mesh-set chunk handlers

RzByteStream *RzPolyGeometryMeshSetRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    RzPolyGeometry *geometry = static_cast<RzPolyGeometry *>(object);
    RzMeshSet *set = RzMeshSetChunkRead(stream, static_cast<RzUInt32>(length), &geometry->materials,
                                        IsNative(geometry) ? RZ_TRUE : RZ_FALSE, geometry->vertexCount);
    if (set == nullptr) {
        return nullptr;
    }
    RzMeshSetDelete(geometry->meshSet);
    geometry->meshSet = set;
    return stream;
}

RzByteStream *RzPolyGeometryMeshSetWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32, RzInt32) {
    const RzPolyGeometry *geometry = static_cast<const RzPolyGeometry *>(object);
    if (geometry->meshSet == nullptr) {
        return stream;
    }
    return RzMeshSetChunkWrite(geometry->meshSet, stream, &geometry->materials, IsNative(geometry) ? RZ_TRUE : RZ_FALSE)
               ? stream
               : nullptr;
}

RzInt32 RzPolyGeometryMeshSetSize(const void *object, RzInt32, RzInt32) {
    const RzPolyGeometry *geometry = static_cast<const RzPolyGeometry *>(object);
    if (geometry->meshSet == nullptr) {
        return 0;
    }
    return static_cast<RzInt32>(RzMeshSetChunkSize(geometry->meshSet, IsNative(geometry) ? RZ_TRUE : RZ_FALSE));
}
