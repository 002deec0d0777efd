// Skin plug-in: the pool of skin records, the matrix cache, the pipeline
// slots, skin records and their ordering, the split section and the skin
// streams (current, older and native forms, and the older atomic form).
#include "rzpskin.h"

#include <cstring>

#include "badevice.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "skinpriv.h"

// Records, data blocks and split blocks are requested with this object-lifetime hint; the pool
// itself and the matrix cache use the engine-lifetime one below.
static const RzMemoryHint kObjectHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_SKIN_PLUGIN_ID);
static const RzMemoryHint kEngineHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZP_SKIN_PLUGIN_ID);
static const RzUInt32 kPoolEntriesPerBlock = 20;
// Alignment 4 where pointers are 4 bytes, else the pointers' own.
static const RzUInt32 kPoolAlignment = alignof(RzpSkinData) > 4 ? alignof(RzpSkinData) : 4;
// 15 spare bytes let the cache start at a 16-byte boundary.
static const std::size_t kCacheAllocation = RZP_SKIN_CACHE_BYTES + 15;
// Compared as an integer against a weight's bits, so the sort can spot a first weight of 1.0 or
// more without a floating-point compare.
static const RzUInt32 kOneBits = 0x3F800000u;  // 1.0f

// State shared by the engine callbacks, the pool functions and the pipeline lookup. openCount
// tells nested opens apart, liveRecords counts records handed out and not yet returned, and
// poolOrphaned marks a pool that has outlived the close because such records remain.
RzpSkinGlobals RzpSkinState = {};

// ---------------------------------------------------------------------------
// Plug-in open and close

static void SkinReleaseEngineData(void) {
    RzpSkinState.pipelines[0] = RzpSkinState.pipelines[1] = nullptr;
    // Geometries released by modules that close after this plug-in still
    // destroy their skins: their records stay valid until then.
    if (RzpSkinState.pool && RzpSkinState.liveRecords > 0) {
        // The pool is kept and RzpSkinDestroy deletes it when the last of these records comes
        // back. Until then RzpSkinCreate refuses new ones.
        RzpSkinState.poolOrphaned = RZ_TRUE;
    } else {
        if (RzpSkinState.pool) RzEntryPoolDelete(RzpSkinState.pool);
        RzpSkinState.pool = nullptr;
    }
    // The allocation is freed through cacheBlock, because cache may point up to 15 bytes into it.
    // Both are cleared so that RzpSkinMatrixCache returns null after the close.
    if (RzpSkinState.cacheBlock) RzEngineFree(RzpSkinState.cacheBlock);
    RzpSkinState.cacheBlock = nullptr;
    RzpSkinState.cache = nullptr;
    RzpSkinPaletteForget();
}

// The first open builds everything; later ones just raise the count and need a matching close. On
// failure whatever was made is released and the count goes back to 0, so a later open starts from
// the beginning.
static void *SkinEngineOpen(void *object, RzInt32, RzInt32) {
    if (RzpSkinState.openCount++ > 0) return object;
    // A pool left to records of an earlier run is the memory module's to
    // free (it frees every pool at shut-down); this run makes its own.
    RzpSkinState.pool = nullptr;
    RzpSkinState.poolOrphaned = RZ_FALSE;
    RzpSkinState.liveRecords = 0;
    RzpSkinState.pipelines[0] = RzpSkinState.pipelines[1] = nullptr;
    RzUInt32 flags = RZP_SKIN_CREATE_PLAIN;
    // The material-effects pipeline is requested only when that plug-in is registered. Without it
    // the flags ask for the plain one alone.
    if (RzpSkinPluginRegistered(RZP_SKIN_MATFX_PLUGIN_ID)) flags |= RZP_SKIN_CREATE_MATFX;
    RzpSkinState.pool = RzEntryPoolNew(sizeof(RzpSkinData), kPoolEntriesPerBlock, kPoolAlignment, kEngineHint);
    RzpSkinState.cacheBlock = RzCalloc(1, kCacheAllocation, kEngineHint);
    if (!RzpSkinState.pool || !RzpSkinState.cacheBlock) {
        if (!RzpSkinState.cacheBlock) RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        SkinReleaseEngineData();
        RzpSkinState.openCount = 0;
        return nullptr;
    }
    // Rounds up to the next multiple of 16: a block at 0x1008 gives a cache at 0x1010. The shift
    // is at most 15 bytes, which the spare bytes cover.
    RzUIntPtr aligned = RZ_ALIGN_UP(reinterpret_cast<RzUIntPtr>(RzpSkinState.cacheBlock), static_cast<RzUIntPtr>(16));
    RzpSkinState.cache = reinterpret_cast<void *>(aligned);
    RzpSkinPaletteForget();
    const RzpSkinPlatform *platform = RzEnginePlatform<RzpSkinPlatformOps>();
    // A missing platform record, or one without an open function, is not an error: the open
    // succeeds and both pipeline slots stay null. Only an open function that returns 0 makes the
    // plug-in fail.
    if (platform && platform->open && !platform->open(flags, RzpSkinState.pipelines)) {
        SkinReleaseEngineData();
        RzpSkinState.openCount = 0;
        return nullptr;
    }
    return object;
}

static void *SkinEngineClose(void *object, RzInt32, RzInt32) {
    // A close with no open behind it, for instance after an open that failed and reset the count,
    // must not run the unsigned count below zero.
    if (RzpSkinState.openCount == 0) return object;
    if (--RzpSkinState.openCount == 0) {
        const RzpSkinPlatform *platform = RzEnginePlatform<RzpSkinPlatformOps>();
        // The platform side needs the pipeline pointers to delete them, so it runs before
        // SkinReleaseEngineData clears the slots.
        if (platform && platform->close) platform->close(RzpSkinState.pipelines);
        SkinReleaseEngineData();
    }
    return object;
}

// Adds no bytes to the engine object; the extension is registered just for its open and close
// callbacks. A negative result from the registration becomes 0.
RzBool RzpSkinAttachEngine(void) {
    return RzEngineAddExtension(0, RZP_SKIN_PLUGIN_ID, SkinEngineOpen, SkinEngineClose) >= 0;
}

RzRenderPipeline *RzpSkinPipeline(RzInt32 slot) {
    if (slot < 0 || slot >= RZP_SKIN_PIPELINE_SLOTS) return nullptr;
    return RzpSkinState.pipelines[slot];
}

void *RzpSkinMatrixCache(void) { return RzpSkinState.cache; }

RzInt32 RzpSkinPipelineSlotOfType(RzInt32 type) {
    return type == RzpSkinPipelineMatFx ? RZP_SKIN_PIPELINE_SLOT_MATFX : RZP_SKIN_PIPELINE_SLOT_PLAIN;
}

// Falls back to plain when the plug-in a type depends on is absent, and passes other values
// through. Type 2 without material effects becomes 1 and so ends in slot 0; type 3 with its
// plug-in stays 3, yet RzpSkinPipelineSlotOfType gives it slot 0 as well.
RzInt32 RzpSkinResolvePipelineType(RzInt32 type, RzBool hasMatFx, RzBool hasExtra) {
    if (type == RzpSkinPipelineMatFx && !hasMatFx) return RzpSkinPipelinePlain;
    if (type == RzpSkinPipelineExtra && !hasExtra) return RzpSkinPipelinePlain;
    return type;
}

// ---------------------------------------------------------------------------
// Records

RzpSkinData *RzpSkinCreate(void) {
    if (!RzpSkinState.pool || RzpSkinState.poolOrphaned) return RzErrorNull<RzpSkinData>(RZ_ERR_BAD_STATE);
    RzpSkinData *skin = static_cast<RzpSkinData *>(RzEntryPoolAlloc(RzpSkinState.pool, kObjectHint));
    if (!skin) return nullptr;
    ++RzpSkinState.liveRecords;
    // A pool entry may have held an earlier skin. Clearing it matters because null block pointers
    // are what tell the allocate and free functions that nothing is attached yet.
    std::memset(skin, 0, sizeof *skin);
    return skin;
}

static RzpSkinData *RaiseBadSkin(void) { return RzErrorNullModule<RzpSkinData>(RZP_SKIN_PLUGIN_ID, RZP_SKIN_ERR_BAD_SKIN); }

// One allocation holds all four arrays: used-bone bytes first, then the matrices at a 16-byte
// boundary, then 4 index bytes and 16 weight bytes per vertex. No field is written until every
// check and the allocation have succeeded.
RzpSkinData *RzpSkinAllocateData(RzpSkinData *skin, RzUInt32 boneCount, RzUInt32 usedBoneCount,
                                 RzInt32 vertexCount) {
    if (!skin) return RzErrorNull<RzpSkinData>(RZ_ERR_NULL_ARGUMENT);
    if (skin->dataBlock || boneCount > RZP_SKIN_MAX_BONES || usedBoneCount > boneCount || vertexCount < 0 ||
        vertexCount > 0xFFFF)
        return RaiseBadSkin();
    const std::size_t n = static_cast<std::size_t>(vertexCount);
    // The 20 bytes per vertex are one index word and four weights; the 15 cover the alignment gap.
    // With 64-byte matrices, 2 bones, 2 used bones and 3 vertices ask for 128 + 60 + 2 + 15 = 205
    // bytes. From a block at 0x1000 the matrices start at 0x1010, the indices at 0x1090 and the
    // weights at 0x109C, ending at 0x10CC, 204 bytes in.
    const std::size_t bytes = boneCount * sizeof(RzAffineMatrix) + n * 20 + usedBoneCount + 15;
    RzUInt8 *block = static_cast<RzUInt8 *>(RzCalloc(1, bytes, kObjectHint));
    if (!block) return RzErrorNull<RzpSkinData>(RZ_ERR_NO_MEMORY);
    RzUIntPtr matrices = RZ_ALIGN_UP(reinterpret_cast<RzUIntPtr>(block + usedBoneCount), static_cast<RzUIntPtr>(16));
    skin->dataBlock = block;
    skin->boneCount = boneCount;
    skin->usedBoneCount = usedBoneCount;
    skin->vertexCount = vertexCount;
    skin->usedBones = block;
    skin->inverseMatrices = reinterpret_cast<RzAffineMatrix *>(matrices);
    // The indices follow the last matrix directly and the weights follow the indices. Changing
    // boneCount or vertexCount later does not move these arrays, so the counts have to stay as
    // allocated.
    skin->vertexBoneIndices = reinterpret_cast<RzUInt32 *>(skin->inverseMatrices + boneCount);
    skin->vertexWeights = reinterpret_cast<RzReal *>(skin->vertexBoneIndices + n);
    return skin;
}

// Works on partly built records as well, because either block may be missing; the stream readers
// rely on this and return its null directly as their failure result.
RzpSkinData *RzpSkinDestroy(RzpSkinData *skin) {
    if (!skin) return nullptr;
    RzpSkinSplitFree(skin);
    if (skin->dataBlock) RzEngineFree(skin->dataBlock);
    // Must come before the record goes back to the pool, which may hand the same address to a
    // different skin.
    RzpSkinPaletteForgetSkin(skin);
    if (RzpSkinState.pool && RzEntryPoolFree(RzpSkinState.pool, skin)) {
        // The count drops only when the pool took the record back. When it reaches zero after the
        // plug-in has closed, this call also deletes the pool that SkinReleaseEngineData left
        // behind.
        if (--RzpSkinState.liveRecords == 0 && RzpSkinState.poolOrphaned) {
            RzEntryPoolDelete(RzpSkinState.pool);
            RzpSkinState.pool = nullptr;
            RzpSkinState.poolOrphaned = RZ_FALSE;
        }
    }
    return nullptr;
}

// Copies the bits instead of casting the pointer, which would break the aliasing rules. Testing
// bits against zero makes -0.0 count as a weight, unlike a comparison with 0.0f.
static inline RzUInt32 RealBits(RzReal r) {
    RzUInt32 u;
    std::memcpy(&u, &r, sizeof u);
    return u;
}
// For non-negative IEEE floats the bit patterns sort like the values: 0.25 is 0x3E800000, 0.5 is
// 0x3F000000 and 1.0 is 0x3F800000. A set sign bit makes the integer negative, so negative weights
// land below all non-negative ones.
static inline RzInt32 RealSignedBits(RzReal r) { return static_cast<RzInt32>(RealBits(r)); }
static inline RzUInt32 IndexByte(RzUInt32 word, RzUInt32 k) { return (word >> (8 * k)) & 0xFFu; }

// Bubble-sorts the four weights of a vertex and swaps the matching index bytes in step, so every
// weight keeps its bone. Weights (0.2, 0.5, 0.3, 0) with index word 0x00030201 become (0.5, 0.3,
// 0.2, 0) with 0x00010302. A record without a data block, such as a native one, is returned
// untouched.
RzpSkinData *RzpSkinSortVertexData(RzpSkinData *skin) {
    if (!skin || !skin->dataBlock) return skin;
    for (RzInt32 v = 0; v < skin->vertexCount; ++v) {
        RzReal *w = &skin->vertexWeights[4 * v];
        if (RealSignedBits(w[0]) >= static_cast<RzInt32>(kOneBits)) continue;
        RzUInt32 index = skin->vertexBoneIndices[v];
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (RzUInt32 k = 0; k < 3; ++k) {
                // The strict comparison leaves equal weights in place. Swapping equal ones would
                // set swapped on every pass and the loop would not end.
                if (RealSignedBits(w[k]) < RealSignedBits(w[k + 1])) {
                    RzReal t = w[k];
                    w[k] = w[k + 1];
                    w[k + 1] = t;
                    RzUInt32 a = IndexByte(index, k), b = IndexByte(index, k + 1);
                    // Clears both bytes before putting them back crosswise; the other two index
                    // bytes are not disturbed.
                    index &= ~((0xFFu << (8 * k)) | (0xFFu << (8 * (k + 1))));
                    index |= (b << (8 * k)) | (a << (8 * (k + 1)));
                    swapped = true;
                }
            }
        }
        skin->vertexBoneIndices[v] = index;
    }
    // Insertion sort of at most 256 bytes.
    for (RzUInt32 i = 1; i < skin->usedBoneCount; ++i) {
        RzUInt8 b = skin->usedBones[i];
        RzUInt32 j = i;
        for (; j > 0 && skin->usedBones[j - 1] > b; --j) skin->usedBones[j] = skin->usedBones[j - 1];
        skin->usedBones[j] = b;
    }
    return skin;
}

// Looks at the first maxWeights weights of each vertex, so maxWeights has to be set beforehand. A
// zero weight is passed over rather than ending the vertex, which lets the function cope with
// unsorted data.
RzpSkinData *RzpSkinBuildUsedBones(RzpSkinData *skin) {
    if (!skin || !skin->dataBlock) return skin;
    RzUInt32 count = 0;
    for (RzInt32 v = 0; v < skin->vertexCount; ++v) {
        const RzReal *w = &skin->vertexWeights[4 * v];
        for (RzUInt32 k = 0; k < skin->maxWeights && k < RZP_SKIN_MAX_WEIGHTS; ++k) {
            if (RealBits(w[k]) == 0) continue;
            RzUInt8 bone = static_cast<RzUInt8>(IndexByte(skin->vertexBoneIndices[v], k));
            bool listed = false;
            for (RzUInt32 i = 0; i < count && !listed; ++i) listed = skin->usedBones[i] == bone;
            // The list has room for boneCount distinct bones.
            if (!listed && count < skin->boneCount) skin->usedBones[count++] = bone;
        }
    }
    // The count is stored once the list is complete. A skin without any non-zero weight ends with
    // 0 used bones.
    skin->usedBoneCount = count;
    return skin;
}

// Keeps the longest run found so far and tests each further vertex only from there on. After (0.5,
// 0.5, 0, 0) the result is 2, and (0.5, 0.3, 0.2, 0) raises it to 3. It stops early at 4, and a
// skin with no vertices gets 1.
RzpSkinData *RzpSkinDeriveMaxWeights(RzpSkinData *skin) {
    if (!skin) return skin;
    RzUInt32 maxWeights = 1;
    for (RzInt32 v = 0; v < skin->vertexCount && maxWeights < RZP_SKIN_MAX_WEIGHTS; ++v) {
        const RzReal *w = &skin->vertexWeights[4 * v];
        while (maxWeights < RZP_SKIN_MAX_WEIGHTS && RealBits(w[maxWeights]) != 0) ++maxWeights;
    }
    skin->maxWeights = maxWeights;
    return skin;
}

// Split runs must stay inside the run table and the bones.
static bool SplitRunsValid(const RzpSkinData *skin) {
    if (!skin->splitBlock) return true;
    // Each mesh has a byte pair of first run and run count. With 3 runs, {1, 2} ends at 3 and
    // passes, while {2, 2} would end at 4 and fails. Two bytes add up to at most 510, so the sum
    // cannot wrap.
    for (RzUInt32 m = 0; m < skin->splitMeshCount; ++m) {
        RzUInt32 first = skin->meshBoneRuns[2 * m], count = skin->meshBoneRuns[2 * m + 1];
        if (first + count > skin->boneRunCount) return false;
    }
    for (RzUInt32 r = 0; r < skin->boneRunCount; ++r) {
        RzUInt32 first = skin->boneRuns[2 * r], count = skin->boneRuns[2 * r + 1];
        if (first + count > skin->boneCount) return false;
    }
    return true;
}

// The limits are checked first because the loops below use them: maxWeights bounds the index into
// four weights, and usedBoneCount the walk over the list. A native record has no arrays, but its
// zero vertex and used-bone counts keep the loops from touching them.
RzBool RzpSkinIsConsistent(const RzpSkinData *skin) {
    if (!skin || skin->maxWeights < 1 || skin->maxWeights > RZP_SKIN_MAX_WEIGHTS) return RZ_FALSE;
    if (skin->usedBoneCount > skin->boneCount) return RZ_FALSE;
    for (RzUInt32 i = 0; i < skin->usedBoneCount; ++i)
        if (skin->usedBones[i] >= skin->boneCount) return RZ_FALSE;
    for (RzInt32 v = 0; v < skin->vertexCount; ++v) {
        const RzReal *w = &skin->vertexWeights[4 * v];
        // Index bytes whose weight is zero may hold anything, since they select no bone; they are
        // not held against the skin.
        for (RzUInt32 k = 0; k < skin->maxWeights; ++k)
            if (RealBits(w[k]) != 0 && IndexByte(skin->vertexBoneIndices[v], k) >= skin->boneCount) return RZ_FALSE;
    }
    return SplitRunsValid(skin) ? RZ_TRUE : RZ_FALSE;
}

// The four accessors do not test for null. The array pointers refer to the record's own data
// block, not to copies, and are null for a record that has none.
RzUInt32 RzpSkinGetBoneCount(const RzpSkinData *skin) { return skin->boneCount; }
RzAffineMatrix *RzpSkinGetInverseMatrices(const RzpSkinData *skin) { return skin->inverseMatrices; }
RzReal *RzpSkinGetVertexWeights(const RzpSkinData *skin) { return skin->vertexWeights; }
RzUInt32 *RzpSkinGetVertexBoneIndices(const RzpSkinData *skin) { return skin->vertexBoneIndices; }

// ---------------------------------------------------------------------------
// Split section

static RzUInt32 SplitBlockBytes(const RzpSkinData *skin) {
    return skin->boneCount + 2 * (skin->splitMeshCount + skin->boneRunCount);
}

RzInt32 RzpSkinSplitSize(const RzpSkinData *skin) {
    RzInt32 size = 12;
    // The mesh count is tested as a signed word, as in the reader and writer, so a negative count
    // also means that just the three header words are present. The size must agree with what
    // RzpSkinSplitWrite emits.
    if (static_cast<RzInt32>(skin->splitMeshCount) > 0) size += static_cast<RzInt32>(SplitBlockBytes(skin));
    return size;
}

// The counts go with the block: a mesh count left above zero would make the size include a block
// that is gone and make the write fail.
RzpSkinData *RzpSkinSplitFree(RzpSkinData *skin) {
    if (!skin) return skin;
    if (skin->splitBlock) RzEngineFree(skin->splitBlock);
    skin->splitBlock = nullptr;
    skin->boneRemap = skin->meshBoneRuns = skin->boneRuns = nullptr;
    skin->boneLimit = skin->splitMeshCount = skin->boneRunCount = 0;
    return skin;
}

RzByteStream *RzpSkinSplitRead(RzByteStream *stream, RzpSkinData *skin, RzUInt32 available) {
    RzUInt32 words[3];
    if (available < 12) return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    if (!RzByteStreamReadInt32s(stream, reinterpret_cast<RzInt32 *>(words), 3)) return nullptr;
    // The fields are overwritten without freeing anything, so the record must arrive with no split
    // block. Its boneCount must already be set, as it determines the size of the remap table.
    skin->boneLimit = words[0];
    skin->splitMeshCount = words[1];
    skin->boneRunCount = words[2];
    skin->splitBlock = skin->boneRemap = skin->meshBoneRuns = skin->boneRuns = nullptr;
    // With no split meshes there is no block to read. The three words stay as they were read, so
    // writing the skin puts the same values back.
    if (static_cast<RzInt32>(skin->splitMeshCount) <= 0) return stream;
    // Counts whose block would not fit in what is left of the chunk.
    const RzUInt64 bytes = static_cast<RzUInt64>(skin->boneCount) + 2 * static_cast<RzUInt64>(skin->splitMeshCount) +
                           2 * static_cast<RzUInt64>(skin->boneRunCount);
    // The sum is made in 64 bits so that huge counts cannot wrap to a small size, and available -
    // 12 cannot go below zero after the first check.
    if (static_cast<RzInt32>(skin->boneRunCount) < 0 || bytes > available - 12) {
        RzpSkinSplitFree(skin);
        return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    }
    RzUInt8 *block = static_cast<RzUInt8 *>(RzMalloc(static_cast<std::size_t>(bytes), kObjectHint));
    if (!block) {
        RzpSkinSplitFree(skin);
        return RzErrorNull<RzByteStream>(RZ_ERR_NO_MEMORY);
    }
    skin->splitBlock = block;
    skin->boneRemap = block;
    // The tables lie in stream order, so one read fills them all: with 20 bones and 2 meshes the
    // mesh pairs start at byte 20 and the bone runs at byte 24.
    skin->meshBoneRuns = block + skin->boneCount;
    skin->boneRuns = skin->meshBoneRuns + 2 * skin->splitMeshCount;
    // A block that arrives only in part is as unusable as none.
    if (!RzByteStreamReadRequired(stream, block, static_cast<RzUInt32>(bytes))) {
        RzpSkinSplitFree(skin);
        return nullptr;
    }
    if (!SplitRunsValid(skin)) {
        RzpSkinSplitFree(skin);
        return RzErrorNullModule<RzByteStream>(RZP_SKIN_PLUGIN_ID, RZP_SKIN_ERR_BAD_SKIN);
    }
    return stream;
}

RzByteStream *RzpSkinSplitWrite(RzByteStream *stream, const RzpSkinData *skin) {
    const RzUInt32 words[3] = {skin->boneLimit, skin->splitMeshCount, skin->boneRunCount};
    if (!RzByteStreamWriteInt32s(stream, reinterpret_cast<const RzInt32 *>(words), 3)) return nullptr;
    if (static_cast<RzInt32>(skin->splitMeshCount) <= 0) return stream;
    // A positive mesh count promises a block to the reader, so a record that has the count but no
    // block is refused. The three words have already gone out by then.
    if (!skin->splitBlock) return RzErrorNullModule<RzByteStream>(RZP_SKIN_PLUGIN_ID, RZP_SKIN_ERR_BAD_SKIN);
    return RzByteStreamWrite(stream, skin->splitBlock, SplitBlockBytes(skin));
}

// ---------------------------------------------------------------------------
// Streams

// Matrices travel as sixteen 32-bit words each, the rows' fourth words
// (flags and fill) included.
static void MatrixFromWords(RzAffineMatrix *m, const RzUInt32 w[16]) {
    RzReal r[16];
    std::memcpy(r, w, sizeof r);
    m->right = {r[0], r[1], r[2]};
    m->flags = w[3];
    m->up = {r[4], r[5], r[6]};
    m->pad1 = w[7];
    m->at = {r[8], r[9], r[10]};
    m->pad2 = w[11];
    m->pos = {r[12], r[13], r[14]};
    m->pad3 = w[15];
}

static void MatrixToWords(RzUInt32 w[16], const RzAffineMatrix *m) {
    // The zeros only hold the places of the fourth words, which are filled in as raw integers
    // after the copy. This is the exact inverse of MatrixFromWords.
    const RzReal r[16] = {m->right.x, m->right.y, m->right.z, 0, m->up.x, m->up.y, m->up.z, 0,
                          m->at.x,    m->at.y,    m->at.z,    0, m->pos.x, m->pos.y, m->pos.z, 0};
    std::memcpy(w, r, sizeof r);
    w[3] = m->flags;
    w[7] = m->pad1;
    w[11] = m->pad2;
    w[15] = m->pad3;
}

static RzByteStream *ReadMatrix(RzByteStream *stream, RzAffineMatrix *m) {
    RzUInt32 w[16];
    if (!RzByteStreamReadInt32s(stream, reinterpret_cast<RzInt32 *>(w), 16)) return nullptr;
    MatrixFromWords(m, w);
    return stream;
}

// All index words come first and then all weights, in each form that calls this. The record's
// arrays must already be allocated, because vertexCount is the only size used.
static RzByteStream *ReadVertexArrays(RzByteStream *stream, RzpSkinData *skin) {
    const RzUInt32 n = static_cast<RzUInt32>(skin->vertexCount);
    if (!RzByteStreamReadInt32s(stream, reinterpret_cast<RzInt32 *>(skin->vertexBoneIndices), n)) return nullptr;
    return RzByteStreamReadReals(stream, skin->vertexWeights, 4 * n);
}

// Has to match RzpSkinStreamWrite byte for byte. 20 bones, 18 of them used, 100 vertices and no
// split meshes give 1280 + 2000 + 18 + 4 + 12 = 3314.
RzInt32 RzpSkinStreamSize(const RzpSkinData *skin, RzInt32 vertexCount, RzBool native) {
    if (!skin || native) return 0;
    return static_cast<RzInt32>(skin->boneCount) * 64 + vertexCount * 20 + static_cast<RzInt32>(skin->usedBoneCount) +
           4 + RzpSkinSplitSize(skin);
}

RzByteStream *RzpSkinStreamWrite(RzByteStream *stream, const RzpSkinData *skin, RzInt32 vertexCount) {
    // Counts are bytes of the header word: a larger skin cannot be written.
    if (skin->boneCount > RZP_SKIN_MAX_STREAM_BONES || skin->usedBoneCount > RZP_SKIN_MAX_STREAM_BONES)
        return RzErrorNullModule<RzByteStream>(RZP_SKIN_PLUGIN_ID, RZP_SKIN_ERR_TOO_MANY_BONES);
    // The caller's vertex count must equal the one the arrays were allocated for, or the writes
    // below would run past them. A record without a data block is accepted only when it has
    // neither vertices nor bones.
    if (skin->vertexCount != vertexCount || skin->maxWeights > RZP_SKIN_MAX_WEIGHTS ||
        (!skin->dataBlock && (vertexCount > 0 || skin->boneCount > 0)))
        return RzErrorNullModule<RzByteStream>(RZP_SKIN_PLUGIN_ID, RZP_SKIN_ERR_BAD_SKIN);
    // Weight count, used-bone count and bone count take one byte each from the third byte down: 4
    // weights, 18 used bones and 20 bones make 0x00041214. The top byte stays 0, which the reader
    // insists on.
    const RzUInt32 header = (skin->maxWeights << 16) | (skin->usedBoneCount << 8) | skin->boneCount;
    if (!RzByteStreamWriteUInt32(stream, header)) return nullptr;
    if (skin->usedBoneCount > 0 && !RzByteStreamWrite(stream, skin->usedBones, skin->usedBoneCount)) return nullptr;
    const RzUInt32 n = static_cast<RzUInt32>(vertexCount);
    if (n > 0) {
        if (!RzByteStreamWriteBuffered(stream, skin->vertexBoneIndices, 4 * n)) return nullptr;
        if (!RzByteStreamWriteBuffered(stream, skin->vertexWeights, 16 * n)) return nullptr;
    }
    for (RzUInt32 b = 0; b < skin->boneCount; ++b) {
        RzUInt32 w[16];
        MatrixToWords(w, &skin->inverseMatrices[b]);
        if (!RzByteStreamWriteBuffered(stream, w, sizeof w)) return nullptr;
    }
    return RzpSkinSplitWrite(stream, skin);
}

// Reads the rest of a body nobody needs, so the next sub-chunk starts where
// the chunk says.
static RzpSkinData *FinishBody(RzByteStream *stream, RzpSkinData *skin, RzUInt32 left) {
    // A failed skip also destroys the record, so callers can return this result as it is.
    if (left > 0 && !RzByteStreamSkip(stream, left)) return RzpSkinDestroy(skin);
    return skin;
}

// Checks a freshly read record and hands it back, or destroys it.
static RzpSkinData *AcceptRead(RzpSkinData *skin) {
    if (RzpSkinIsConsistent(skin)) return skin;
    RzpSkinDestroy(skin);
    return RaiseBadSkin();
}

// Reads a nested struct chunk holding a platform word and a bone count. The resulting record
// carries only that bone count and a weight count of 1; it has no data block and its vertex count
// stays 0. Failures before the record is created have nothing to free.
static RzpSkinData *ReadNative(RzByteStream *stream, RzUInt32 length) {
    RzUInt32 type, chunkLength, version;
    if (length < RZ_CHUNK_HEADER_SIZE + 8) return RzErrorNull<RzpSkinData>(RZ_ERR_STREAM_READ);
    if (!RzByteStreamReadChunkHeader(stream, &type, &chunkLength, &version, nullptr)) return nullptr;
    if (type != RZ_CHUNK_STRUCT || chunkLength < 8 || chunkLength > length - RZ_CHUNK_HEADER_SIZE)
        return RzErrorNull<RzpSkinData>(RZ_ERR_STREAM_READ);
    if (!RzChunkVersionAccepted(version)) return RzErrorNull<RzpSkinData>(RZ_ERR_BAD_VERSION);
    RzUInt32 words[2];
    if (!RzByteStreamReadInt32s(stream, reinterpret_cast<RzInt32 *>(words), 2)) return nullptr;
    // Another platform's native skin cannot be used here: a read failure.
    if (words[0] != RZP_SKIN_NATIVE_PLATFORM) return RzErrorNull<RzpSkinData>(RZ_ERR_STREAM_READ);
    RzpSkinData *skin = RzpSkinCreate();
    if (!skin) return nullptr;
    skin->boneCount = words[1];
    skin->maxWeights = 1;
    // What is left is measured from the outer length, not the nested chunk's, so bytes after the
    // nested chunk are skipped too. The first length check keeps the subtraction from wrapping.
    return FinishBody(stream, skin, length - RZ_CHUNK_HEADER_SIZE - 8);
}

// Header and sizes are checked before a record exists; from RzpSkinCreate on, each failure
// destroys it. The vertex count comes from the caller because the body does not store one.
RzpSkinData *RzpSkinStreamRead(RzByteStream *stream, RzInt32 length, RzInt32 vertexCount, RzBool native) {
    if (length < 0 || vertexCount < 0 || vertexCount > 0xFFFF) return RzErrorNull<RzpSkinData>(RZ_ERR_STREAM_READ);
    const RzUInt32 len = static_cast<RzUInt32>(length);
    if (native) return ReadNative(stream, len);
    RzUInt32 header;
    if (len < 4) return RzErrorNull<RzpSkinData>(RZ_ERR_STREAM_READ);
    if (!RzByteStreamReadUInt32(stream, &header)) return nullptr;
    const RzUInt32 boneCount = header & 0xFF;
    const RzUInt32 usedCount = (header >> 8) & 0xFF;
    const RzUInt32 maxWeights = (header >> 16) & 0xFF;
    if ((header >> 24) != 0 || maxWeights > RZP_SKIN_MAX_WEIGHTS) return RaiseBadSkin();
    // A weight count of zero marks the older form, which has no used-bone list and no split
    // section and puts 4 extra bytes before each matrix. Its second header byte is not used.
    const bool older = maxWeights == 0;
    if (!older && usedCount > boneCount) return RaiseBadSkin();
    const RzUInt32 n = static_cast<RzUInt32>(vertexCount);
    // Everything but the split block must fit before anything is allocated.
    const RzUInt32 fixed = older ? 4 + 20 * n + 68 * boneCount : 4 + usedCount + 20 * n + 64 * boneCount + 12;
    // 20 bones, 18 used bones and 100 vertices need 3314 bytes in the current form, counting the
    // 12 that open the split section, or 4 + 2000 + 68 * 20 = 3364 in the older one. With counts
    // this small the 32-bit sum cannot overflow.
    if (fixed > len) return RzErrorNull<RzpSkinData>(RZ_ERR_STREAM_READ);

    RzpSkinData *skin = RzpSkinCreate();
    if (!skin) return nullptr;
    // The older form reserves a used-bone byte for every bone, since the list is built later and
    // may name them all.
    if (!RzpSkinAllocateData(skin, boneCount, older ? boneCount : usedCount, vertexCount)) return RzpSkinDestroy(skin);
    if (older) {
        if (!ReadVertexArrays(stream, skin)) return RzpSkinDestroy(skin);
        for (RzUInt32 b = 0; b < boneCount; ++b)
            if (!RzByteStreamSkip(stream, 4) || !ReadMatrix(stream, &skin->inverseMatrices[b]))
                return RzpSkinDestroy(skin);
        // Indices are checked before the used-bone list is built from them.
        skin->maxWeights = RZP_SKIN_MAX_WEIGHTS;
        // The reserved list is still empty, so it counts as zero entries during the check. All
        // four weights are examined at this stage, whatever number the vertices turn out to use.
        skin->usedBoneCount = 0;
        if (!RzpSkinIsConsistent(skin)) {
            RzpSkinDestroy(skin);
            return RaiseBadSkin();
        }
        // The weight count is derived from sorted weights: before sorting a
        // vertex such as (0.5, 0, 0.5, 0) would count one weight and lose a bone.
        RzpSkinSortVertexData(skin);
        RzpSkinDeriveMaxWeights(skin);
        // Runs last because it reads only as many weights per vertex as RzpSkinDeriveMaxWeights
        // has just found.
        RzpSkinBuildUsedBones(skin);
        return FinishBody(stream, skin, len - fixed);
    }
    skin->maxWeights = maxWeights;
    if (usedCount > 0 && !RzByteStreamReadRequired(stream, skin->usedBones, usedCount)) return RzpSkinDestroy(skin);
    if (!ReadVertexArrays(stream, skin)) return RzpSkinDestroy(skin);
    for (RzUInt32 b = 0; b < boneCount; ++b)
        if (!ReadMatrix(stream, &skin->inverseMatrices[b])) return RzpSkinDestroy(skin);
    // The bytes ahead of the split section: fixed already counted that section's 12-byte minimum,
    // which RzpSkinSplitRead expects to find within its own allowance.
    const RzUInt32 before = fixed - 12;
    if (!RzpSkinSplitRead(stream, skin, len - before)) return RzpSkinDestroy(skin);
    const RzUInt32 consumed = before + static_cast<RzUInt32>(RzpSkinSplitSize(skin));
    // AcceptRead has already destroyed a rejected record, so this path must not destroy it again.
    if (!AcceptRead(skin)) return nullptr;
    // Cannot wrap, because RzpSkinSplitRead keeps within the bytes it was given. A 3350-byte body
    // whose contents take 3314 has 36 bytes skipped here.
    return FinishBody(stream, skin, len - consumed);
}

// This form starts with a full 32-bit bone count and 4 skipped bytes, then has the vertex arrays,
// and then 12 skipped bytes and a matrix for each bone. It can hold 256 bones, one more than
// RzpSkinStreamWrite accepts.
RzpSkinData *RzpSkinAtomicStreamRead(RzByteStream *stream, RzInt32 length, RzInt32 vertexCount) {
    if (length < 8 || vertexCount < 0 || vertexCount > 0xFFFF) return RzErrorNull<RzpSkinData>(RZ_ERR_STREAM_READ);
    const RzUInt32 len = static_cast<RzUInt32>(length);
    RzUInt32 boneCount;
    if (!RzByteStreamReadUInt32(stream, &boneCount)) return nullptr;
    // Limiting the bone count first keeps the size sum below within 32 bits: 76 * 256 is 19456.
    if (boneCount > RZP_SKIN_MAX_BONES) return RaiseBadSkin();
    const RzUInt32 n = static_cast<RzUInt32>(vertexCount);
    const RzUInt32 fixed = 8 + 20 * n + 76 * boneCount;
    if (fixed > len) return RzErrorNull<RzpSkinData>(RZ_ERR_STREAM_READ);
    if (!RzByteStreamSkip(stream, 4)) return nullptr;
    RzpSkinData *skin = RzpSkinCreate();
    if (!skin) return nullptr;
    if (!RzpSkinAllocateData(skin, boneCount, boneCount, vertexCount)) return RzpSkinDestroy(skin);
    if (!ReadVertexArrays(stream, skin)) return RzpSkinDestroy(skin);
    for (RzUInt32 b = 0; b < boneCount; ++b)
        if (!RzByteStreamSkip(stream, 12) || !ReadMatrix(stream, &skin->inverseMatrices[b]))
            return RzpSkinDestroy(skin);
    skin->maxWeights = RZP_SKIN_MAX_WEIGHTS;
    skin->usedBoneCount = 0;
    // Same sequence as the older geometry form: check the indices over all four weights, sort,
    // derive the weight count, then build the used-bone list from it.
    if (!RzpSkinIsConsistent(skin)) {
        RzpSkinDestroy(skin);
        return RaiseBadSkin();
    }
    RzpSkinSortVertexData(skin);
    RzpSkinDeriveMaxWeights(skin);
    RzpSkinBuildUsedBones(skin);
    return FinishBody(stream, skin, len - fixed);
}
