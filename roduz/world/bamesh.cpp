// Mesh sets, mesh builders, the mesh modules (0x502, 0x50B) and the mesh-set
// chunk.
#include "bamesh.h"

#include <cstring>

#include "badevice.h"
#include "bageomet.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "batextur.h"
#include "bameshop.h"
#include "basector.h"
#include "bawldmod.h"
#include "bawldpriv.h"
#include "rzwldids.h"

// Collects triangles in builders, turns them into mesh sets, and writes, reads and frees those
// sets. A builder comes from the module's pool, takes triangles one at a time, and is consumed by
// RzMeshSetFromBuilder when that succeeds. In a chunk the meshes name their materials by index in
// the owner's material array, so that array must be read before the set. Builders, serial numbers
// and the flag tables live in the engine data found through meshModuleOffset, and are reachable
// just while the module is open.
static const RzMemoryHint kBuilderPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_MESH_MODULE);
static const RzMemoryHint kBuilderHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_MESH_MODULE);
static const RzMemoryHint kEntriesHint = RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_MESH_MODULE);
static const RzMemoryHint kMeshSetHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_MESH_MODULE);
static const RzMemoryHint kScratchHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZ_ID_MESH_MODULE);
static const RzUInt32 kBuildersPerBlock = 50;
// Three 32-bit words: flags, mesh count, total index count.
static const RzUInt32 kChunkHeadSize = 12;
static const RzUInt32 kIndexBlock = 256;  // indices per block written
// Mesh records and indices up to this size are read into a buffer on the stack.
static const RzUInt64 kLocalBodyBytes = 4096;

static RzInt32 meshModuleOffset = -1;
static RzBool meshModuleOpen = RZ_FALSE;
// Handed out for a builder without triangles, so several owners may hold it at once; nobody may
// change or free it.
static RzMeshSet emptyMeshSet = {0, 0, 0, 0, 0};

// ---------------------------------------------------------------------------
// Modules

RzMeshModuleData *RzMeshModuleGetData(void) {
    // The offset alone is not enough: it remains set after the module closes, when the pool is
    // gone.
    if (!meshModuleOpen || meshModuleOffset < 0) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(meshModuleOffset, RzMeshModuleData);
}

// Counts from 1 and wraps from 65535 to 0, which is also the answer while the module is closed, so
// 0 does not prove a failure.
RzUInt16 RzMeshModuleNextSerial(void) {
    RzMeshModuleData *module = RzMeshModuleGetData();
    if (module == nullptr) {
        return 0;
    }
    return module->serial++;
}

static void *MeshModuleOpen(void *object, RzInt32 offset, RzInt32) {
    meshModuleOffset = offset;
    RzMeshModuleData *module = RZ_EXT_DATA(object, offset, RzMeshModuleData);
    // Flag values absent from the map below keep primitive 0, which RzMeshSetPrimitiveType reports
    // as unsupported.
    std::memset(module, 0, sizeof *module);
    module->serial = 1;
    static const struct {
        RzUInt8 flags;
        RzUInt8 primitive;
    } kMap[] = {{0x00, 3}, {0x01, 4}, {0x02, 5}, {0x04, 1}, {0x08, 2}, {0x10, 6}};
    // Fills both directions: flags 0x01 give primitive 4, and primitive 4 gives back 0x01. A
    // combination such as 0x03 has no entry and stays 0.
    for (const auto &pair : kMap) {
        module->flagsToPrimitive[pair.flags] = pair.primitive;
        module->primitiveToFlags[pair.primitive] = pair.flags;
    }
    module->builderPool = RzEntryPoolNew(sizeof(RzMeshBuilder), kBuildersPerBlock, 0, kBuilderPoolHint);
    if (module->builderPool == nullptr) {
        return nullptr;
    }
    // Set last, so a module whose pool could not be made still counts as closed.
    meshModuleOpen = RZ_TRUE;
    return object;
}

static void *MeshModuleClose(void *object, RzInt32 offset, RzInt32) {
    RzMeshModuleData *module = RZ_EXT_DATA(object, offset, RzMeshModuleData);
    RzEntryPoolDelete(module->builderPool);
    module->builderPool = nullptr;
    meshModuleOpen = RZ_FALSE;
    return object;
}

RzInt32 RzMeshModuleRegister(void) {
    meshModuleOffset =
        RzEngineAddExtension(sizeof(RzMeshModuleData), RZ_ID_MESH_MODULE, MeshModuleOpen, MeshModuleClose);
    return meshModuleOffset;
}

// Module 0x50B keeps nothing but its open count.
static RzInt32 mesh2OpenCount = 0;

static void *Mesh2Open(void *object, RzInt32, RzInt32) {
    ++mesh2OpenCount;
    return object;
}

static void *Mesh2Close(void *object, RzInt32, RzInt32) {
    --mesh2OpenCount;
    return object;
}

RzInt32 RzMeshModule2Register(void) { return RzEngineAddExtension(0, RZ_ID_MESH_MODULE_2, Mesh2Open, Mesh2Close); }

// Returns 0 for flags outside the table, flags without a primitive, or a closed module.
// RzMeshSetChunkRead refuses a chunk on that 0, so it too needs the module open.
RzInt32 RzMeshSetPrimitiveType(RzUInt32 flags) {
    RzMeshModuleData *module = RzMeshModuleGetData();
    if (module == nullptr || flags >= RZ_MESH_FLAG_MAP_SIZE) {
        return 0;
    }
    return module->flagsToPrimitive[flags];
}

// ---------------------------------------------------------------------------
// Builders

RzMeshBuilder *RzMeshBuilderNew(RzInt32 expectedTriangles) {
    RzMeshModuleData *module = RzMeshModuleGetData();
    if (module == nullptr) {
        return RzErrorNull<RzMeshBuilder>(RZ_ERR_BAD_STATE);
    }
    RzMeshBuilder *builder = static_cast<RzMeshBuilder *>(RzEntryPoolAlloc(module->builderPool, kBuilderHint));
    if (builder == nullptr) {
        return RzErrorNull<RzMeshBuilder>(RZ_ERR_NO_MEMORY);
    }
    builder->capacity = 0;
    builder->count = 0;
    builder->entries = nullptr;
    // The expected count is a hint, not a limit. Zero or less allocates no entries and leaves that
    // to the first triangle.
    if (expectedTriangles > 0) {
        builder->entries = static_cast<RzMeshBuilderEntry *>(
            RzMalloc(sizeof(RzMeshBuilderEntry) * static_cast<std::size_t>(expectedTriangles), kEntriesHint));
        if (builder->entries == nullptr) {
            // The record goes back to the pool, so a failed call leaves nothing for the caller to
            // delete.
            RzEntryPoolFree(module->builderPool, builder);
            return RzErrorNull<RzMeshBuilder>(RZ_ERR_NO_MEMORY);
        }
        builder->capacity = expectedTriangles;
    }
    return builder;
}

// The material pointer is stored without taking a reference, so the caller must keep the material
// alive while the builder is in use. Null means no memory; the builder then keeps its earlier
// triangles and still belongs to the caller.
RzMeshBuilder *RzMeshBuilderAddTriangle(RzMeshBuilder *builder, RzSurfaceMaterial *material, RzUInt16 i1,
                                        RzUInt16 i2, RzUInt16 i3, RzUInt16 materialIndex, RzUInt16 textureRank,
                                        RzUInt16 rasterRank, RzUInt16 pipelineRank) {
    // Grows by a single entry, so a good estimate in RzMeshBuilderNew matters: 103 triangles in a
    // builder made for 100 cost three reallocations, while one made for 0 reallocates for nearly
    // every triangle.
    if (builder->count >= builder->capacity) {
        const std::size_t bytes = sizeof(RzMeshBuilderEntry) * static_cast<std::size_t>(builder->capacity + 1);
        void *grown = builder->entries == nullptr ? RzMalloc(bytes, kEntriesHint)
                                                  : RzRealloc(builder->entries, bytes, kEntriesHint);
        if (grown == nullptr) {
            return RzErrorNull<RzMeshBuilder>(RZ_ERR_NO_MEMORY);
        }
        builder->entries = static_cast<RzMeshBuilderEntry *>(grown);
        ++builder->capacity;
    }
    RzMeshBuilderEntry *entry = &builder->entries[builder->count++];
    entry->vertex[0] = i1;
    entry->vertex[1] = i2;
    entry->vertex[2] = i3;
    entry->materialIndex = materialIndex;
    entry->material = material;
    entry->textureRank = textureRank;
    entry->rasterRank = rasterRank;
    entry->pipelineRank = pipelineRank;
    return builder;
}

RzBool RzMeshBuilderDelete(RzMeshBuilder *builder) {
    if (builder == nullptr) {
        return RZ_TRUE;
    }
    if (builder->entries != nullptr) {
        RzEngineFree(builder->entries);
    }
    RzMeshModuleData *module = RzMeshModuleGetData();
    // The entries are a separate allocation and are freed either way; the record can go back only
    // while the pool exists.
    if (module != nullptr) {
        RzEntryPoolFree(module->builderPool, builder);
    }
    return RZ_TRUE;
}

// Either output may be null when the caller wants just the other.
RzBool RzMeshStripperGet(RzMeshStripperFunc *stripper, void **data) {
    if (stripper != nullptr) {
        *stripper = RzMeshStripperDefault;
    }
    if (data != nullptr) {
        *data = nullptr;
    }
    return RZ_TRUE;
}

// On success the builder is deleted and must not be touched again; on null it is intact and still
// the caller's to delete or retry.
RzMeshSet *RzMeshSetFromBuilder(RzMeshBuilder *builder, RzBool triStrip) {
    RzMeshSet *set;
    // No triangles means the shared empty set, whose flags are 0 even when a strip was asked for.
    if (builder->count == 0) {
        set = &emptyMeshSet;
    } else if (triStrip) {
        RzMeshStripperFunc stripper = nullptr;
        void *data = nullptr;
        RzMeshStripperGet(&stripper, &data);
        // The builder's entries are freed right after this, so a stripper must leave nothing in
        // the set that points into them.
        set = stripper(builder, data);
    } else {
        set = RzMeshSetBuildList(builder);
    }
    if (set != nullptr) {
        RzMeshBuilderDelete(builder);
    }
    return set;
}

// ---------------------------------------------------------------------------
// Sets

RzMeshSet *RzMeshSetEmpty(void) { return &emptyMeshSet; }

RzBool RzMeshSetDelete(RzMeshSet *set) {
    // The shared empty set is told by its address only: a set read from a
    // chunk of no meshes can hold the same fields (its serial is 0 once the
    // counter wraps) and is freed like any other.
    if (set == nullptr || set == &emptyMeshSet) {
        return RZ_TRUE;
    }
    // A set read from a chunk keeps its mesh records and indices in this same block, so one free
    // takes them all. Its materials were never retained and are not released here.
    RzEngineFree(set);
    return RZ_TRUE;
}

// A null from the callback ends the walk early, but the set is returned either way, so the caller
// must note an early stop by itself.
RzMeshSet *RzMeshSetEachMesh(RzMeshSet *set, RzMaterialMeshCallback callback) {
    RzMaterialMesh *meshes = RzMeshSetMeshes(set);
    for (RzUInt32 i = 0; i < set->meshCount; ++i) {
        if (callback(&meshes[i], set) == nullptr) {
            break;
        }
    }
    return set;
}

// ---------------------------------------------------------------------------
// Mesh-set chunk

RzUInt32 RzMeshSetChunkSize(const RzMeshSet *set, RzBool native) {
    // Indices take 4 bytes in the chunk though 2 in memory. Two meshes with 30 indices in all make
    // 12 + 16 + 120 = 148 bytes, or 28 when native, where indices are left out.
    RzUInt32 size = kChunkHeadSize + 8u * set->meshCount;
    if (!native) {
        size += 4u * set->totalIndexCount;
    }
    return size;
}

const RzMeshSet *RzMeshSetChunkWrite(const RzMeshSet *set, RzByteStream *stream, const RzMaterialArray *materials,
                                     RzBool native) {
    if (RzByteStreamWriteUInt32(stream, set->flags) == nullptr ||
        RzByteStreamWriteUInt32(stream, set->meshCount) == nullptr ||
        RzByteStreamWriteUInt32(stream, set->totalIndexCount) == nullptr) {
        return nullptr;
    }
    const RzMaterialMesh *meshes = RzMeshSetMeshes(set);
    for (RzUInt32 i = 0; i < set->meshCount; ++i) {
        const RzMaterialMesh *mesh = &meshes[i];
        // If the array holds the material more than once, the last index is written; it leads the
        // reader to the same material.
        const RzInt32 index = RzMaterialArrayFind(materials, mesh->material);
        if (RzByteStreamWriteUInt32(stream, mesh->indexCount) == nullptr ||
            RzByteStreamWriteInt32(stream, index >= 0 ? index : 0) == nullptr) {
            return nullptr;
        }
        if (native || mesh->indices == nullptr) {
            continue;
        }
        // Widens the 16-bit indices through a fixed stack buffer, so writing needs no allocation
        // however long the mesh is.
        RzUInt32 words[kIndexBlock];
        for (RzUInt32 done = 0; done < mesh->indexCount;) {
            // 600 indices go out as blocks of 256, 256 and 88.
            const RzUInt32 n = mesh->indexCount - done < kIndexBlock ? mesh->indexCount - done : kIndexBlock;
            for (RzUInt32 k = 0; k < n; ++k) {
                words[k] = mesh->indices[done + k];
            }
            if (RzByteStreamWriteBuffered(stream, words, 4 * n) == nullptr) {
                return nullptr;
            }
            done += n;
        }
    }
    return set;
}

// Narrows count little-endian 32-bit words to 16-bit indices and returns the
// largest word (0 for none), so that one comparison checks them all. Written
// as a plain loop over whole words with a running maximum, which compilers
// turn into vector code.
static RzUInt32 NarrowIndices(const RzUInt8 *words, RzUInt16 *out, std::size_t count) {
    RzUInt32 largest = 0;
    for (std::size_t k = 0; k < count; ++k) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        RzUInt32 word;
        // Copied rather than read through a cast pointer, because borrowed stream bytes need not
        // be aligned for a 32-bit word.
        std::memcpy(&word, words + 4 * k, 4);
#else
        const RzUInt32 word = RzLoadLE32(words + 4 * k);
#endif
        // The maximum is taken before narrowing. Word 65541 becomes index 5 in 16 bits and would
        // look valid if the check came afterwards.
        largest = word > largest ? word : largest;
        out[k] = static_cast<RzUInt16>(word);
    }
    return largest;
}

// Materials are looked up in the given array and stored without a reference, so that array must
// outlive the set. Nothing stays allocated when null is returned.
RzMeshSet *RzMeshSetChunkRead(RzByteStream *stream, RzUInt32 length, const RzMaterialArray *materials,
                              RzBool native, RzInt32 vertexCount) {
    RzChunkBound body = RzChunkBoundMake(stream, length);
    RzUInt8 head[kChunkHeadSize];
    if (!RzChunkBoundRead(&body, head, kChunkHeadSize)) {
        return nullptr;
    }
    const RzUInt32 flags = RzLoadLE32(head);
    const RzUInt32 meshCount = RzLoadLE32(head + 4);
    const RzUInt32 total = RzLoadLE32(head + 8);
    // Everything the counts promise must be in the body before it is allocated.
    const RzUInt64 needed = 8ull * meshCount + (native ? 0ull : 4ull * total);
    // The mesh count must fit the 16-bit field it is stored in. The byte count is 64-bit because a
    // total of 0x40000000 indices needs 2^32 bytes, which would wrap to 0 in 32 bits and pass.
    if (RzMeshSetPrimitiveType(flags) == 0 || meshCount > 0xFFFFu || needed > RzChunkBoundAvailable(&body)) {
        return RzErrorNull<RzMeshSet>(RZ_ERR_STREAM_READ);
    }
    // One block holds the set, then the mesh records, then the indices at 2 bytes each; native
    // sets get no room for indices.
    const std::size_t bytes = sizeof(RzMeshSet) + sizeof(RzMaterialMesh) * meshCount +
                              (native ? 0 : sizeof(RzUInt16) * static_cast<std::size_t>(total));
    RzMeshSet *set = static_cast<RzMeshSet *>(RzMalloc(bytes, kMeshSetHint));
    if (set == nullptr) {
        return RzErrorNull<RzMeshSet>(RZ_ERR_NO_MEMORY);
    }
    set->flags = flags;
    set->meshCount = static_cast<RzUInt16>(meshCount);
    set->serial = 0;
    set->totalIndexCount = total;
    set->reserved = 0;
    // The mesh records and their indices are read in one piece (the counts
    // say how many bytes they take, checked above) and taken apart in memory:
    // where they are, when the stream reads from memory, else a copy.
    RzUInt8 local[kLocalBodyBytes];
    RzUInt8 *copy = nullptr;
    const RzUInt8 *records = RzChunkBoundBorrow(&body, static_cast<RzUInt32>(needed));
    if (records == nullptr) {
        // Ten meshes with 1000 indices need 4080 bytes and fit on the stack; with 1005 indices
        // they need 4100 and go to the heap. The cleanup below compares with local to tell the two
        // apart.
        copy = needed <= sizeof local ? local
                                      : static_cast<RzUInt8 *>(RzMalloc(static_cast<std::size_t>(needed), kScratchHint));
        if (copy == nullptr) {
            RzEngineFree(set);
            return RzErrorNull<RzMeshSet>(RZ_ERR_NO_MEMORY);
        }
        if (!RzChunkBoundRead(&body, copy, static_cast<RzUInt32>(needed))) {
            if (copy != local) {
                RzEngineFree(copy);
            }
            RzEngineFree(set);
            return nullptr;
        }
        records = copy;
    }
    RzMaterialMesh *meshes = RzMeshSetMeshes(set);
    // The index area starts right behind the last mesh record, matching the size allocated above.
    RzUInt16 *next = native ? nullptr : reinterpret_cast<RzUInt16 *>(meshes + meshCount);
    // A vertex count of 0 or less gives limit 0, so no index at all is accepted.
    const RzUInt32 limit = static_cast<RzUInt32>(vertexCount > 0 ? vertexCount : 0);
    const RzUInt8 *cursor = records;
    RzUInt32 placed = 0;
    bool ok = true;
    for (RzUInt32 i = 0; i < meshCount && ok; ++i) {
        // Each record is followed directly by its own indices, so the next record is found only by
        // stepping over them.
        const RzUInt32 count = RzLoadLE32(cursor);
        RzSurfaceMaterial *material = RzMaterialArrayGet(materials, RzLoadLEInt32(cursor + 4));
        cursor += 8;
        // A count past the total would also run past the bytes read.
        if (material == nullptr || count > total - placed) {
            ok = false;
            break;
        }
        meshes[i].material = material;
        meshes[i].indexCount = count;
        meshes[i].indices = native ? nullptr : next + placed;
        // Since no count above the remainder gets this far, placed never passes the total and the
        // subtraction above cannot wrap. With a total of 10 and 6 placed, a count of 5 is refused.
        placed += count;
        // Native records lie back to back, so the cursor is already at the next one.
        if (native) {
            continue;
        }
        // Narrowed and checked in one pass: any index not below the vertex
        // count refuses the set.
        const RzUInt32 largest = NarrowIndices(cursor, meshes[i].indices, count);
        cursor += 4 * static_cast<std::size_t>(count);
        // An empty mesh is let through on its own, because its largest value of 0 would fail
        // against a limit of 0.
        ok = count == 0 || largest < limit;
    }
    // Everything needed now lies in the set, so the copy is freed before the outcome is examined
    // and each exit below frees just the set.
    if (copy != nullptr && copy != local) {
        RzEngineFree(copy);
    }
    if (!ok) {
        RzEngineFree(set);
        return RzErrorNull<RzMeshSet>(RZ_ERR_STREAM_READ);
    }
    // The meshes must use up the total exactly: 12 + 12 indices against a stated 30 are refused.
    if (placed != total || !RzChunkBoundSkipRest(&body)) {
        if (placed != total) {
            RzErrorSetCommon(RZ_ERR_STREAM_READ);
        }
        RzEngineFree(set);
        return nullptr;
    }
    // Taken only once the set is accepted, so a refused chunk uses up no serial.
    set->serial = RzMeshModuleNextSerial();
    return set;
}

// ---------------------------------------------------------------------------
// Stream handlers on geometries and sectors

RzBool RzMeshSetStreamAttach(void) {
    // The zero-size extension is registered before its handlers, for geometries first and then
    // sectors. The first failure stops the chain, and registrations already made are not undone
    // here.
    return RzPolyGeometryAddExtension(0, RZ_ID_MESHSET_STREAM, nullptr, nullptr, nullptr) >= 0 &&
                   RzPolyGeometryAddStreamHandlers(RZ_ID_MESHSET_STREAM, RzPolyGeometryMeshSetRead,
                                                   RzPolyGeometryMeshSetWrite, RzPolyGeometryMeshSetSize) >= 0 &&
                   RzBspSectorAddExtension(0, RZ_ID_MESHSET_STREAM, nullptr, nullptr, nullptr) >= 0 &&
                   RzBspSectorAddStreamHandlers(RZ_ID_MESHSET_STREAM, RzBspSectorMeshSetRead,
                                                RzBspSectorMeshSetWrite, RzBspSectorMeshSetSize) >= 0
               ? RZ_TRUE
               : RZ_FALSE;
}

// ---------------------------------------------------------------------------
// Sets from an owner's triangles

RzMeshSet *RzMeshSetFromTriangles(const RzPolyTriangle *triangles, RzInt32 count, const RzMaterialArray *materials,
                                  RzInt32 materialBase, RzInt32 vertexCount, RzBool triStrip) {
    // Adds no checks of its own; the arguments go on unchanged and in the same order.
    return RzMeshSetFromOwnerTriangles(triangles, count, materials, materialBase, vertexCount, triStrip);
}
