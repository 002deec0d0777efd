// Keyframe sets: the packed per-child changes of one keyframe, read from
// their chunk and applied to property records.
#include <cstring>
#include <initializer_list>

#include "rzt2danim.h"
#include "plcore/babinary.h"
#include "plcore/babinmtx.h"
#include "plcore/baerr.h"

namespace {

// Turns a keyframe chunk into one packed block and later copies that block into property records.
// ReadEntry appends a 16-byte head and the entry's parts to a scratch array, ReadBody closes it
// with an end head and copies it to a block of exact size, and Rzt2dKeyframeSetApply walks the
// block by the bits of each head. Reader and walker must agree on the sizes and on the order:
// matrix, then parts 1 to 4. An entry with a matrix and part 3 takes 16 + 64 + 16 = 96 bytes.
const RzMemoryHint kDataHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2DANIM_HINT_RECORD);
const RzMemoryHint kScratchHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZT2DANIM_HINT_RECORD);
const RzMemoryHint kSetHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2DANIM_HINT_KEYFRAME);
const RzUInt32 kMatrixChunk = 0x0D;

RzInt32 LoadInt(const RzUInt8 *at) {
    RzInt32 value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Appends bytes to the scratch; false when memory ran out.
bool Append(RzGrowArray *scratch, const void *bytes, RzInt32 n) {
    void *to = RzGrowArrayPushMany(scratch, n, kScratchHint);
    if (!to) return false;
    std::memcpy(to, bytes, static_cast<std::size_t>(n));
    return true;
}

// Reads one entry into the scratch, its head's parts rebuilt from the parts
// read. False on a short read, a missing matrix or no memory.
bool ReadEntry(RzGrowArray *scratch, RzByteStream *stream) {
    RzInt32 parts, child;
    if (!RzByteStreamReadInt32(stream, &parts) || !RzByteStreamReadInt32(stream, &child)) return false;
    // Kept as an offset because later appends can move the array's storage.
    const RzInt32 headAt = RzGrowArrayCount(scratch);
    RzInt32 head[4] = {0, child, 0, 0};
    if (!Append(scratch, head, sizeof head)) return false;
    // Collects the bits of the parts really stored. Other bits of the stream's word are dropped:
    // 0x21 is stored as 0x01, so an entry cannot be taken for the end head.
    RzInt32 read = 0;
    if (parts & RZT2D_KEYFRAME_MATRIX) {
        RzAffineMatrix matrix;
        if (!RzByteStreamSeekChunk(stream, kMatrixChunk, nullptr, nullptr)) return false;
        if (!RzAffineMatrixChunkRead(stream, &matrix)) return false;
        // Rzt2dKeyframeSetApply steps over a matrix by 64 bytes, so the size appended here must be
        // the same.
        if (!Append(scratch, &matrix, sizeof matrix)) return false;
        read |= RZT2D_KEYFRAME_MATRIX;
    }
    for (RzInt32 bit : {RZT2D_KEYFRAME_PART1, RZT2D_KEYFRAME_PART2, RZT2D_KEYFRAME_PART3, RZT2D_KEYFRAME_PART4}) {
        if (!(parts & bit)) continue;
        RzInt32 words[4] = {0, 0, 0, 0};
        // Part 3 travels as {visible, value}; the others as four words.
        const RzUInt32 n = bit == RZT2D_KEYFRAME_PART3 ? 2 : 4;
        if (!RzByteStreamReadInt32s(stream, words, n)) return false;
        // Any non-zero visible becomes 1; the two words not read are packed as 0.
        if (bit == RZT2D_KEYFRAME_PART3) words[0] = words[0] != 0 ? 1 : 0;
        if (!Append(scratch, words, sizeof words)) return false;
        read |= static_cast<RzInt32>(bit);
    }
    // The head was written with parts 0; its first word gets the real bits now.
    std::memcpy(RzGrowArrayAt(scratch, headAt), &read, sizeof read);
    return true;
}

}  // namespace

// Reads the body (header, entries) into the set's packed data.
static Rzt2dKeyframeSet *ReadBody(Rzt2dKeyframeSet *set, RzByteStream *stream) {
    RzInt32 ignored, count;
    if (!RzByteStreamReadInt32(stream, &ignored) || !RzByteStreamReadReal(stream, &set->value) ||
        !RzByteStreamReadInt32(stream, &count)) {
        return nullptr;
    }
    if (count < 0) return RzErrorNull<Rzt2dKeyframeSet>(RZ_ERR_STREAM_READ);
    RzGrowArray *scratch = RzGrowArrayNew(1, kScratchHint);
    if (!scratch) return nullptr;
    bool ok = true;
    // Stops at the first entry that fails, so a count larger than the stream holds ends with a
    // failed read.
    for (RzInt32 i = 0; ok && i < count; ++i) ok = ReadEntry(scratch, stream);
    // With count 0 the data is this head alone, 16 bytes.
    const RzInt32 end[4] = {static_cast<RzInt32>(RZT2D_KEYFRAME_END), 0, 0, 0};
    ok = ok && Append(scratch, end, sizeof end);
    if (ok) {
        const RzInt32 size = RzGrowArrayCount(scratch);
        set->data = static_cast<RzUInt8 *>(RzMalloc(static_cast<std::size_t>(size), kDataHint));
        if (set->data) {
            std::memcpy(set->data, RzGrowArrayData(scratch), static_cast<std::size_t>(size));
            set->size = size;
        } else {
            RzErrorSetCommon(RZ_ERR_NO_MEMORY);
            ok = false;
        }
    }
    RzGrowArrayDelete(scratch);
    return ok ? set : nullptr;
}

Rzt2dKeyframeSet *Rzt2dKeyframeSetStreamRead(RzByteStream *stream) {
    Rzt2dKeyframeSet *set =
        static_cast<Rzt2dKeyframeSet *>(Rzt2dAnimPoolAlloc(RZT2DANIM_POOL_KEYFRAME_SET, kSetHint));
    if (!set) return nullptr;
    *set = Rzt2dKeyframeSet{0.0f, 0, nullptr, 0};
    // The set starts with null data so that a failure before the block exists can go through the
    // same destroy.
    if (!ReadBody(set, stream)) {
        Rzt2dKeyframeSetDestroy(set);
        return nullptr;
    }
    return set;
}

RzBool Rzt2dKeyframeSetDestroy(Rzt2dKeyframeSet *set) {
    if (!set) return RZ_FALSE;
    // Sets read from streams hold plain blocks; nothing here makes the
    // growable kind.
    RzEngineFree(set->data);
    set->data = nullptr;
    Rzt2dAnimPoolFree(RZT2DANIM_POOL_KEYFRAME_SET, set);
    return RZ_TRUE;
}

Rzt2dKeyframeSet *Rzt2dKeyframeSetApply(Rzt2dKeyframeSet *set, Rzt2dAnimProps *properties) {
    const RzUInt8 *at = set->data;
    const RzUInt8 *end = set->data ? set->data + set->size : nullptr;
    // Only the head is checked against the end; the parts behind it are taken to be as long as its
    // bits say. Null data skips the loop.
    while (at && at + RZT2D_KEYFRAME_HEAD_SIZE <= end) {
        const RzInt32 parts = LoadInt(at);
        if (parts == static_cast<RzInt32>(RZT2D_KEYFRAME_END)) break;
        // A child without a record gives null; the cursor still moves past the entry's parts so
        // that the next head is found.
        Rzt2dPropRecord *record = Rzt2dAnimPropsRecord(properties, LoadInt(at + 4));
        at += RZT2D_KEYFRAME_HEAD_SIZE;
        if (parts & RZT2D_KEYFRAME_MATRIX) {
            if (record) {
                std::memcpy(&record->matrix, at, sizeof record->matrix);
                record->hasMatrix = 1;
            }
            at += RZT2D_KEYFRAME_MATRIX_SIZE;
        }
        struct Part {
            RzUInt32 bit;
            RzInt32 *has;
            RzInt32 *words;
        };
        // Without a record the pointers are null and only the bits are used, to step over the
        // parts.
        const Part blocks[3] = {
            {RZT2D_KEYFRAME_PART1, record ? &record->hasPart1 : nullptr, record ? record->part1 : nullptr},
            {RZT2D_KEYFRAME_PART2, record ? &record->hasPart2 : nullptr, record ? record->part2 : nullptr},
            {RZT2D_KEYFRAME_PART3, record ? &record->hasPart3 : nullptr, record ? record->part3 : nullptr},
        };
        for (const Part &part : blocks) {
            if (!(parts & part.bit)) continue;
            if (record) {
                std::memcpy(part.words, at, RZT2D_KEYFRAME_PART_SIZE);
                *part.has = 1;
            }
            at += RZT2D_KEYFRAME_PART_SIZE;
        }
        if (parts & RZT2D_KEYFRAME_PART4) {
            if (record) {
                // Indices become pointers here and not while reading, since the children are
                // reached through the properties.
                record->part4.childA = Rzt2dAnimPropsChild(properties, LoadInt(at));
                record->part4.childB = Rzt2dAnimPropsChild(properties, LoadInt(at + 4));
                record->part4.values[0] = LoadInt(at + 8);
                record->part4.values[1] = LoadInt(at + 12);
                record->hasPart4 = 1;
            }
            at += RZT2D_KEYFRAME_PART_SIZE;
        }
        // 0x1F covers the five part bits, so an entry without parts marks nothing. This flag and
        // the has flags are set here but not cleared, and parts the entry does not name keep the
        // values of earlier sets.
        if (record && (parts & 0x1F)) record->changed = 1;
    }
    return set;
}
