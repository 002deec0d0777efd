// Material arrays and the material list chunk.
#include "bamatlst.h"

#include "badevice.h"
#include "bamateri.h"
#include "bawldpriv.h"
#include "rzwldids.h"

// Keeps growable arrays of material references and streams them as a chunk that stores a repeated
// material once. An array has to go through RzMaterialArrayInit before anything else, since
// appending, freeing and reading all trust its fields. Each append takes a reference and
// RzMaterialArrayFree gives them all back. Writing asks SharedEntry, entry by entry, whether an
// index or a whole material chunk is due; both public readers wrap the stream in a bound and meet
// in RzMaterialArrayReadBody, which restores the sharing by appending the earlier pointer again.
static const RzMemoryHint kArrayHint =
    RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_HINT_ID_MATERIAL_LIST);
static const RzMemoryHint kScratchHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZ_HINT_ID_MATERIAL_LIST);
// Capacity goes 0, 20, 40 under plain appends; an array read from a chunk starts at its exact
// count, so one of 7 entries grows to 27.
static const RzInt32 kGrowth = 20;

// Overwrites the fields without freeing, so an array that still holds entries must go through
// RzMaterialArrayFree instead.
RzMaterialArray *RzMaterialArrayInit(RzMaterialArray *array) {
    array->materials = nullptr;
    array->count = 0;
    array->capacity = 0;
    return array;
}

RzMaterialArray *RzMaterialArrayFree(RzMaterialArray *array) {
    for (RzInt32 i = 0; i < array->count; ++i) {
        RzSurfaceMaterialRelease(array->materials[i]);
    }
    if (array->materials != nullptr) {
        RzEngineFree(array->materials);
    }
    // Back to the empty state, so a second free finds nothing to do and the array can be filled
    // again.
    return RzMaterialArrayInit(array);
}

RzInt32 RzMaterialArrayAppend(RzMaterialArray *array, RzSurfaceMaterial *material) {
    if (array->count >= array->capacity) {
        const RzInt32 capacity = array->capacity + kGrowth;
        const std::size_t bytes = sizeof(RzSurfaceMaterial *) * static_cast<std::size_t>(capacity);
        void *grown = array->materials == nullptr ? RzMalloc(bytes, kArrayHint)
                                                  : RzRealloc(array->materials, bytes, kArrayHint);
        // The old block stays in the record until the new one is known to exist, so a failure here
        // leaves the entries usable.
        if (grown == nullptr) {
            RzErrorSetCommon(RZ_ERR_NO_MEMORY);
            return -1;
        }
        array->materials = static_cast<RzSurfaceMaterial **>(grown);
        array->capacity = capacity;
    }
    array->materials[array->count] = RzSurfaceMaterialRetain(material);
    return array->count++;
}

// With duplicates the highest index wins: in A, B, A the search for A gives 2.
RzInt32 RzMaterialArrayFind(const RzMaterialArray *array, const RzSurfaceMaterial *material) {
    for (RzInt32 i = array->count - 1; i >= 0; --i) {
        if (array->materials[i] == material) {
            return i;
        }
    }
    return -1;
}

// Both ends are checked because the mesh-set reader passes indices straight from the stream.
RzSurfaceMaterial *RzMaterialArrayGet(const RzMaterialArray *array, RzInt32 i) {
    if (i < 0 || i >= array->count) {
        return nullptr;
    }
    return array->materials[i];
}

// ---------------------------------------------------------------------------
// Material list chunk

// The nearest earlier entry holding the same material, else -1.
static RzInt32 SharedEntry(const RzMaterialArray *array, RzInt32 i) {
    // In A, B, A, A entry 3 yields 2 and entry 2 yields 0; the reader can follow either, as
    // earlier slots are already filled.
    for (RzInt32 j = i - 1; j >= 0; --j) {
        if (array->materials[j] == array->materials[i]) {
            return j;
        }
    }
    return -1;
}

RzUInt32 RzMaterialArrayChunkSize(const RzMaterialArray *array) {
    // Struct header, count word and one word per entry. This must stay in step with what
    // RzMaterialArrayChunkWrite emits: A, B, A gives a struct body of 16 bytes and two material
    // chunks.
    RzUInt32 size = RZ_CHUNK_HEADER_SIZE + 4 + 4 * static_cast<RzUInt32>(array->count);
    for (RzInt32 i = 0; i < array->count; ++i) {
        if (SharedEntry(array, i) < 0) {
            size += RZ_CHUNK_HEADER_SIZE + RzSurfaceMaterialChunkSize(array->materials[i]);
        }
    }
    return size;
}

const RzMaterialArray *RzMaterialArrayChunkWrite(const RzMaterialArray *array, RzByteStream *stream) {
    if (array == nullptr || stream == nullptr) {
        return RzErrorNull<const RzMaterialArray>(RZ_ERR_NULL_ARGUMENT);
    }
    const RzUInt32 structSize = 4 + 4 * static_cast<RzUInt32>(array->count);
    // Headers carry their lengths, so the sizes are worked out before any of the body is written.
    if (RzByteStreamWriteChunkHeaderCurrent(stream, rzID_SURFACELIST, RzMaterialArrayChunkSize(array)) == nullptr ||
        RzByteStreamWriteChunkHeaderCurrent(stream, rzID_STRUCTBLOCK, structSize) == nullptr ||
        RzByteStreamWriteInt32(stream, array->count) == nullptr) {
        return nullptr;
    }
    for (RzInt32 i = 0; i < array->count; ++i) {
        if (RzByteStreamWriteInt32(stream, SharedEntry(array, i)) == nullptr) {
            return nullptr;
        }
    }
    // Material chunks follow the whole struct, in the order of their -1 entries; the reader pairs
    // them up by that order alone.
    for (RzInt32 i = 0; i < array->count; ++i) {
        if (SharedEntry(array, i) < 0 && RzSurfaceMaterialChunkWrite(array->materials[i], stream) == nullptr) {
            return nullptr;
        }
    }
    return array;
}

// Reads the entries of the struct chunk into a scratch table (null for a
// count of 0 or less; the caller frees it). 1 / 0.
static RzBool ReadEntries(RzChunkBound *body, RzInt32 *count, RzInt32 **entries) {
    *count = 0;
    *entries = nullptr;
    RzUInt32 length = 0;
    if (!RzChunkBoundSeek(body, rzID_STRUCTBLOCK, &length, nullptr)) {
        return RZ_FALSE;
    }
    RzChunkBound record = RzChunkBoundMake(body->stream, length);
    RzUInt8 word[4];
    if (!RzChunkBoundRead(&record, word, 4)) {
        return RZ_FALSE;
    }
    *count = RzLoadLEInt32(word);
    if (*count <= 0) {
        return RzChunkBoundSkipRest(&record);
    }
    // The body must hold every entry before anything is allocated for them.
    if (static_cast<RzUInt64>(*count) * 4 > RzChunkBoundAvailable(&record)) {
        return RzErrorFalse(RZ_ERR_STREAM_READ);
    }
    RzInt32 *table = static_cast<RzInt32 *>(RzMalloc(sizeof(RzInt32) * static_cast<std::size_t>(*count), kScratchHint));
    if (table == nullptr) {
        return RzErrorFalse(RZ_ERR_NO_MEMORY);
    }
    // The entries are read from the stream directly, so their bytes are first taken off the
    // record; skipping its rest then starts after them.
    if (!RzChunkBoundTake(&record, 4 * static_cast<RzUInt32>(*count)) ||
        RzByteStreamReadInt32s(body->stream, table, static_cast<RzUInt32>(*count)) == nullptr ||
        !RzChunkBoundSkipRest(&record)) {
        RzEngineFree(table);
        return RZ_FALSE;
    }
    *entries = table;
    return RZ_TRUE;
}

// The array is emptied first and filled only by appends, so its count tells at the end how far
// reading got.
RzMaterialArray *RzMaterialArrayReadBody(RzMaterialArray *array, RzChunkBound *body) {
    RzMaterialArrayFree(array);
    RzInt32 count = 0;
    RzInt32 *entries = nullptr;
    if (!ReadEntries(body, &count, &entries)) {
        return nullptr;
    }
    if (count <= 0) {
        return RzChunkBoundSkipRest(body) ? array : nullptr;
    }
    array->materials = static_cast<RzSurfaceMaterial **>(
        RzMalloc(sizeof(RzSurfaceMaterial *) * static_cast<std::size_t>(count), kArrayHint));
    if (array->materials == nullptr) {
        RzEngineFree(entries);
        return RzErrorNull<RzMaterialArray>(RZ_ERR_NO_MEMORY);
    }
    // The count stays 0 here and rises with each append, so freeing after a failure releases just
    // the entries placed.
    array->capacity = count;
    for (RzInt32 i = 0; i < count; ++i) {
        const RzInt32 entry = entries[i];
        if (entry == -1) {
            RzUInt32 length = 0;
            if (!RzChunkBoundSeek(body, rzID_SURFACEMATERIAL, &length, nullptr)) {
                break;
            }
            RzChunkBound chunk = RzChunkBoundMake(body->stream, length);
            RzSurfaceMaterial *material = RzSurfaceMaterialReadBody(&chunk);
            if (material == nullptr) {
                break;
            }
            RzMaterialArrayAppend(array, material);  // room for every entry: cannot fail
            // The append took its own reference; dropping the one from reading leaves exactly one
            // per entry.
            RzSurfaceMaterialRelease(material);
        } else if (entry >= 0 && entry < i) {
            // Entries -1, -1, 0 give A, B, A: two chunks read, and two references held on A.
            RzMaterialArrayAppend(array, array->materials[entry]);
        } else {
            // Only earlier entries can be shared.
            RzErrorSetCommon(RZ_ERR_STREAM_READ);
            break;
        }
    }
    RzEngineFree(entries);
    // Every break above leaves the count short, so this one test catches them all after the
    // scratch table is freed.
    if (array->count != count || !RzChunkBoundSkipRest(body)) {
        RzMaterialArrayFree(array);
        return nullptr;
    }
    return array;
}

RzMaterialArray *RzMaterialArrayChunkRead(RzByteStream *stream, RzMaterialArray *array) {
    if (stream == nullptr || array == nullptr) {
        return RzErrorNull<RzMaterialArray>(RZ_ERR_NULL_ARGUMENT);
    }
    RzChunkBound body = RzChunkBoundMake(stream, RZ_CHUNK_UNBOUNDED);
    return RzMaterialArrayReadBody(array, &body);
}

RzMaterialArray *RzMaterialArrayChunkReadBody(RzByteStream *stream, RzUInt32 length, RzMaterialArray *array) {
    if (stream == nullptr || array == nullptr) {
        return RzErrorNull<RzMaterialArray>(RZ_ERR_NULL_ARGUMENT);
    }
    RzChunkBound body = RzChunkBoundMake(stream, length);
    return RzMaterialArrayReadBody(array, &body);
}
