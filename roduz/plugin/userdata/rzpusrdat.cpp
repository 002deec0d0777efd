// The user-data plug-in: block lists on engine objects, their copies and
// their extension sub-chunk.
#include "rzpusrdat.h"

#include <cstring>

#include "badevice.h"
#include "bacamera.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "bamateri.h"
#include "basector.h"
#include "batextur.h"
#include "plcore/bastream.h"

namespace {

const RzMemoryHint kHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_USERDATA_PLUGIN_ID);

// The smallest block in a stream: its name length, format and count.
const RzInt32 kMinBlockBytes = 12;

// Indexed by object kind and filled by RzpUserDataAttach; -1 means not registered. A new kind
// needs its own -1 here, because a missing initialiser would become 0, which passes the `offset >=
// 0` test.
RzInt32 offsets[RzpUserDataObjectKinds] = {-1, -1, -1, -1, -1, -1, -1};
// Engines opened with the plug-in and not yet closed. At zero, the lookups below answer as if
// nothing were registered.
RzInt32 openCount = 0;

RzpUserDataList *ListAt(void *object, RzInt32 offset) { return RZ_EXT_DATA(object, offset, RzpUserDataList); }
const RzpUserDataList *ListAt(const void *object, RzInt32 offset) {
    return RZ_EXT_DATA(const_cast<void *>(object), offset, const RzpUserDataList);
}

// Zero doubles as the answer for a format that cannot hold elements; reading, filling and writing
// a block use it to turn such formats away.
RzInt32 ElementSize(RzInt32 format) {
    return format == RzpUserDataInteger || format == RzpUserDataReal || format == RzpUserDataString
               ? static_cast<RzInt32>(sizeof(RzpUserDataElement))
               : 0;
}

std::size_t StringLength(const RzChar *text) { return RzEngineStringTable()->strlen(text); }

// A heap copy of a string through the engine's string table, or null.
RzChar *DuplicateString(const RzChar *text) {
    // One more than the length, for the terminator: "abc" takes 4 bytes.
    std::size_t n = StringLength(text) + 1;
    RzChar *copy = static_cast<RzChar *>(RzMalloc(n, kHint));
    if (copy) RzEngineStringTable()->strcpy(copy, text);
    return copy;
}

void FreeBlockContents(RzpUserDataBlock *block) {
    if (block->elements) {
        // The strings must go before the array that holds their pointers. This relies on format
        // and count still describing the array, so callers reset those two only afterwards.
        if (block->format == RzpUserDataString)
            for (RzInt32 i = 0; i < block->count; ++i) RzEngineFree(block->elements[i].string);
        RzEngineFree(block->elements);
    }
    RzEngineFree(block->name);
    // Clearing the pointers lets the same block be freed again or refilled. Format and count are
    // left as they were for the caller to reset.
    block->name = nullptr;
    block->elements = nullptr;
}

void FreeList(RzpUserDataList *list) {
    for (RzInt32 i = 0; i < list->blockCount; ++i) FreeBlockContents(&list->blocks[i]);
    RzEngineFree(list->blocks);
    list->blocks = nullptr;
    list->blockCount = 0;
}

// Counts blocks that have an element array, not slots. With three filled blocks and the middle one
// removed the answer is 2, yet index 2 is still valid; a block that has a name but no elements is
// not counted either.
RzInt32 UsedBlocks(const RzpUserDataList *list) {
    RzInt32 used = 0;
    for (RzInt32 i = 0; i < list->blockCount; ++i)
        if (list->blocks[i].elements) ++used;
    return used;
}

// Accepts a null list so that the accessors can pass on a failed lookup unchecked. A slot inside
// the range is returned even if its block is empty.
RzpUserDataBlock *BlockAt(RzpUserDataList *list, RzInt32 index) {
    if (!list || index < 0 || index >= list->blockCount) return nullptr;
    return &list->blocks[index];
}

// Copies one block's name and elements; false when memory ran out (what was
// copied stays in the block for the list's destructor).
bool CopyBlock(RzpUserDataBlock *dst, const RzpUserDataBlock *src) {
    // The destination must start out zeroed: a failure at any step leaves it to FreeBlockContents,
    // which looks at the pointers.
    if (src->name && !(dst->name = DuplicateString(src->name))) return false;
    dst->format = src->format;
    dst->count = src->count;
    if (!src->elements) return true;
    std::size_t bytes = static_cast<std::size_t>(src->count) * static_cast<std::size_t>(ElementSize(src->format));
    // At least one byte is asked for, so an array of no elements still gives a non-null pointer
    // and UsedBlocks counts the copy just as it counts the source.
    dst->elements = static_cast<RzpUserDataElement *>(RzMalloc(bytes ? bytes : 1, kHint));
    if (!dst->elements) return false;
    if (src->format != RzpUserDataString) {
        if (bytes) std::memcpy(dst->elements, src->elements, bytes);
        return true;
    }
    // Every slot is nulled before the first duplicate is made; if memory runs out halfway, the
    // cleanup finds null or an owned string in each slot, never garbage.
    for (RzInt32 i = 0; i < src->count; ++i) dst->elements[i].string = nullptr;
    for (RzInt32 i = 0; i < src->count; ++i)
        if (src->elements[i].string && !(dst->elements[i].string = DuplicateString(src->elements[i].string)))
            return false;
    return true;
}

// Reads a length-prefixed string (length including its terminator) into a
// new block, counting what it took against the bytes left. A length of 0 is a
// null string. False on a short or overrunning read, a string without its
// terminator, or no memory.
bool ReadString(RzByteStream *stream, RzInt32 *left, RzChar **out) {
    *out = nullptr;
    RzInt32 n;
    // `left` is the number of body bytes not yet used. For "abc" the stream holds the length 4 and
    // then 4 bytes, so `left` drops by 8.
    if (*left < 4 || !RzByteStreamReadInt32(stream, &n)) return false;
    *left -= 4;
    if (n == 0) return true;
    // The negative test must come before the casts to unsigned types, where -1 would turn into a
    // huge size.
    if (n < 0 || n > *left) return false;
    RzChar *text = static_cast<RzChar *>(RzMalloc(static_cast<std::size_t>(n), kHint));
    if (!text) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return false;
    }
    *out = text;
    // The buffer is already in *out at this point, so after a short read the block owns it and the
    // list frees it.
    if (!RzByteStreamReadRequired(stream, text, static_cast<RzUInt32>(n))) return false;
    *left -= n;
    // Without a terminator as the last byte, a later strlen or strcpy on this string could run
    // past the buffer.
    return text[n - 1] == '\0';
}

// Reads name, format, count and elements, in the order RzpUserDataListWrite puts them out. On
// failure the block keeps what it has so far, and the list's cleanup frees it.
bool ReadBlock(RzByteStream *stream, RzInt32 *left, RzpUserDataBlock *block) {
    if (!ReadString(stream, left, &block->name)) return false;
    RzInt32 format, count;
    if (*left < 8 || !RzByteStreamReadInt32(stream, &format) || !RzByteStreamReadInt32(stream, &count)) return false;
    *left -= 8;
    if (ElementSize(format) == 0 || count < 0) return false;
    // Every element takes at least four bytes of the body.
    if (count > *left / 4) return false;
    block->format = format;
    // The block came zeroed from RzCalloc, so its count is already 0 and its element pointer null.
    if (count == 0) return true;
    RzpUserDataElement *elements = static_cast<RzpUserDataElement *>(
        RzMalloc(static_cast<std::size_t>(count) * sizeof(RzpUserDataElement), kHint));
    if (!elements) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return false;
    }
    // Nulling comes before the array is attached to the block, because a read that fails partway
    // leaves the remaining strings to be freed as they stand. It also zeroes the bytes of an
    // element beyond the four that a number fills.
    for (RzInt32 i = 0; i < count; ++i) elements[i].string = nullptr;
    block->elements = elements;
    block->count = count;
    for (RzInt32 i = 0; i < count; ++i) {
        if (format == RzpUserDataString) {
            if (!ReadString(stream, left, &elements[i].string)) return false;
        } else {
            // No check of `left` is needed for each number: count was held to left / 4 above, so
            // 10 bytes left allow at most 2 elements.
            RzUInt32 bits;
            if (!RzByteStreamReadUInt32(stream, &bits)) return false;
            *left -= 4;
            std::memcpy(&elements[i], &bits, sizeof bits);
        }
    }
    return true;
}

// Null and the empty string stay distinct in the stream: null is the length 0 alone, while "" is
// the length 1 and its terminator.
RzByteStream *WriteString(RzByteStream *stream, const RzChar *text) {
    if (!text) return RzByteStreamWriteInt32(stream, 0);
    RzUInt32 n = static_cast<RzUInt32>(StringLength(text) + 1);
    if (!RzByteStreamWriteUInt32(stream, n)) return nullptr;
    return RzByteStreamWrite(stream, text, n);
}

// Must match the bytes WriteString emits: 4 for null, 8 for "abc".
RzInt32 StringSize(const RzChar *text) { return text ? 4 + static_cast<RzInt32>(StringLength(text) + 1) : 4; }

void *EngineOpen(void *engine, RzInt32, RzInt32) {
    ++openCount;
    return engine;
}

void *EngineClose(void *engine, RzInt32, RzInt32) {
    --openCount;
    return engine;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

RzBool RzpUserDataAttach(void) {
    typedef RzInt32 (*AddFunc)(RzInt32, RzInt32, RzExtensionConstructor, RzExtensionDestructor, RzExtensionCopy);
    typedef RzInt32 (*StreamFunc)(RzInt32, RzExtensionStreamRead, RzExtensionStreamWrite, RzExtensionStreamSize);
    // The rows must stand in the order of RzpUserDataObjectKind, since row k fills offsets[k] and
    // the lookups index that array by kind.
    static const struct {
        AddFunc add;
        StreamFunc streams;
    } kinds[RzpUserDataObjectKinds] = {
        {RzPolyGeometryAddExtension, RzPolyGeometryAddStreamHandlers},
        {RzBspSectorAddExtension, RzBspSectorAddStreamHandlers},
        {RzFrameAddExtension, RzFrameAddStreamHandlers},
        {RzCameraAddExtension, RzCameraAddStreamHandlers},
        {RzLightSourceAddExtension, RzLightSourceAddStreamHandlers},
        {RzSurfaceMaterialAddExtension, RzSurfaceMaterialAddStreamHandlers},
        {RzNamedTextureAddExtension, RzNamedTextureAddStreamHandlers},
    };
    // An engine extension of size 0 stores nothing; it is there for the open and close callbacks
    // that keep openCount.
    if (RzEngineAddExtension(0, RZP_USERDATA_PLUGIN_ID, EngineOpen, EngineClose) < 0) return RZ_FALSE;
    for (RzInt32 k = 0; k < RzpUserDataObjectKinds; ++k) {
        offsets[k] = kinds[k].add(sizeof(RzpUserDataList), RZP_USERDATA_PLUGIN_ID, RzpUserDataListInit,
                                  RzpUserDataListFree, RzpUserDataListCopy);
        // A failure stops here without undoing the kinds already registered; their offsets stay
        // set.
        if (offsets[k] < 0) return RZ_FALSE;
        if (kinds[k].streams(RZP_USERDATA_PLUGIN_ID, RzpUserDataListRead, RzpUserDataListWrite,
                             RzpUserDataListSize) < 0)
            return RZ_FALSE;
    }
    return RZ_TRUE;
}

// The offsets stay in this module after the engine that registered them is
// closed; an engine started later without the plug-in has no lists at those
// offsets, so nothing is answered while no engine with the plug-in is open.
RzInt32 RzpUserDataOffset(RzpUserDataObjectKind kind) {
    return openCount > 0 && kind >= 0 && kind < RzpUserDataObjectKinds ? offsets[kind] : -1;
}

// The one guarded way to a list: no open engine, a null object or an unregistered kind gives null.
// The extension callbacks below use ListAt directly, since the engine hands them the object and
// offset.
RzpUserDataList *RzpUserDataListOf(void *object, RzInt32 offset) {
    return openCount > 0 && object && offset >= 0 ? ListAt(object, offset) : nullptr;
}
RzpUserDataList *RzpUserDataSectorList(RzBspSector *sector) {
    return RzpUserDataListOf(sector, offsets[RzpUserDataSector]);
}
RzpUserDataList *RzpUserDataFrameList(RzFrame *frame) { return RzpUserDataListOf(frame, offsets[RzpUserDataFrame]); }
RzpUserDataList *RzpUserDataMaterialList(RzSurfaceMaterial *material) {
    return RzpUserDataListOf(material, offsets[RzpUserDataMaterial]);
}

// ---------------------------------------------------------------------------
// Accessors

RzInt32 RzpUserDataSectorBlockCount(const RzBspSector *sector) {
    // The cast only fits the non-const lookup; the list is just read.
    const RzpUserDataList *list = RzpUserDataSectorList(const_cast<RzBspSector *>(sector));
    return list ? UsedBlocks(list) : 0;
}
RzInt32 RzpUserDataFrameBlockCount(const RzFrame *frame) {
    const RzpUserDataList *list = RzpUserDataFrameList(const_cast<RzFrame *>(frame));
    return list ? UsedBlocks(list) : 0;
}
RzInt32 RzpUserDataMaterialBlockCount(const RzSurfaceMaterial *material) {
    const RzpUserDataList *list = RzpUserDataMaterialList(const_cast<RzSurfaceMaterial *>(material));
    return list ? UsedBlocks(list) : 0;
}

// The index runs over slots, including emptied ones, so it can exceed the number from
// RzpUserDataSectorBlockCount.
RzpUserDataBlock *RzpUserDataSectorGetBlock(RzBspSector *sector, RzInt32 index) {
    return BlockAt(RzpUserDataSectorList(sector), index);
}
RzpUserDataBlock *RzpUserDataFrameGetBlock(RzFrame *frame, RzInt32 index) {
    return BlockAt(RzpUserDataFrameList(frame), index);
}
RzpUserDataBlock *RzpUserDataMaterialGetBlock(RzSurfaceMaterial *material, RzInt32 index) {
    return BlockAt(RzpUserDataMaterialList(material), index);
}

// The slot is emptied, not closed up, so the indices of later blocks hold. Writing skips empty
// slots, though: after removing block 1 of three, a save and reload brings old block 2 back as
// block 1.
RzSurfaceMaterial *RzpUserDataMaterialRemoveBlock(RzSurfaceMaterial *material, RzInt32 index) {
    RzpUserDataBlock *block = BlockAt(RzpUserDataMaterialList(material), index);
    if (block) {
        FreeBlockContents(block);
        block->format = RzpUserDataEmpty;
        block->count = 0;
    }
    return material;
}

// A bad index gives a null string rather than an error, so for numbers it looks like a stored 0. A
// returned string still belongs to the block and must not be freed by the caller.
RzpUserDataElement RzpUserDataBlockGetElement(const RzpUserDataBlock *block, RzInt32 index) {
    RzpUserDataElement value;
    value.string = nullptr;
    if (block && block->elements && index >= 0 && index < block->count) value = block->elements[index];
    return value;
}

// The value is stored as given. A string pointer is not duplicated, and the block later frees it
// with RzEngineFree, so it must come from the engine's heap and have no other owner.
void RzpUserDataBlockSetElement(RzpUserDataBlock *block, RzInt32 index, RzpUserDataElement value) {
    if (block && block->elements && index >= 0 && index < block->count) block->elements[index] = value;
}

// This starts the list afresh rather than resizing it: existing blocks are freed first, even when
// the new allocation then fails. A count of zero or less just empties the list.
RzpUserDataList *RzpUserDataListSetBlockCount(RzpUserDataList *list, RzInt32 count) {
    if (!list) return RzErrorNull<RzpUserDataList>(RZ_ERR_NULL_ARGUMENT);
    FreeList(list);
    if (count <= 0) return list;
    RzpUserDataBlock *blocks =
        static_cast<RzpUserDataBlock *>(RzCalloc(static_cast<std::size_t>(count), sizeof(RzpUserDataBlock), kHint));
    if (!blocks) return RzErrorNull<RzpUserDataList>(RZ_ERR_NO_MEMORY);
    list->blocks = blocks;
    list->blockCount = count;
    return list;
}

RzpUserDataBlock *RzpUserDataBlockFill(RzpUserDataBlock *block, const RzChar *name, RzInt32 format, RzInt32 count) {
    // Arguments are checked before anything is freed, so a rejected call leaves the old block
    // whole.
    if (!block || ElementSize(format) == 0 || count < 0) return RzErrorNull<RzpUserDataBlock>(RZ_ERR_BAD_ENUM);
    // The old name is freed before the new one is copied, so `name` must not point at the block's
    // own name.
    FreeBlockContents(block);
    // The block stays marked empty until its allocations have succeeded; after a failure
    // RzpUserDataListWrite skips it.
    block->format = RzpUserDataEmpty;
    block->count = 0;
    if (name && !(block->name = DuplicateString(name))) return RzErrorNull<RzpUserDataBlock>(RZ_ERR_NO_MEMORY);
    if (count > 0) {
        // Zeroed memory means numbers start at 0 and strings at null, so a partly filled block can
        // be freed or written.
        block->elements = static_cast<RzpUserDataElement *>(
            RzCalloc(static_cast<std::size_t>(count), sizeof(RzpUserDataElement), kHint));
        if (!block->elements) {
            FreeBlockContents(block);
            return RzErrorNull<RzpUserDataBlock>(RZ_ERR_NO_MEMORY);
        }
    }
    block->format = format;
    block->count = count;
    return block;
}

// ---------------------------------------------------------------------------
// Constructor, destructor, copy

void *RzpUserDataListInit(void *object, RzInt32 offset, RzInt32) {
    // Only assignments here: the list is not read or freed, because its memory holds nothing
    // meaningful before this runs.
    RzpUserDataList *list = ListAt(object, offset);
    list->blockCount = 0;
    list->blocks = nullptr;
    return object;
}

void *RzpUserDataListFree(void *object, RzInt32 offset, RzInt32) {
    FreeList(ListAt(object, offset));
    return object;
}

void *RzpUserDataListCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    RzpUserDataList *to = ListAt(dst, offset);
    const RzpUserDataList *from = ListAt(src, offset);
    // The destination's old blocks are freed, so its list must already have been through
    // RzpUserDataListInit.
    FreeList(to);
    if (from->blockCount <= 0) return dst;
    to->blocks = static_cast<RzpUserDataBlock *>(
        RzCalloc(static_cast<std::size_t>(from->blockCount), sizeof(RzpUserDataBlock), kHint));
    if (!to->blocks) return RzErrorNull(RZ_ERR_NO_MEMORY);
    // Set before the loop so that FreeList covers each slot after a failure; slots not yet reached
    // are still zeroed.
    to->blockCount = from->blockCount;
    for (RzInt32 i = 0; i < from->blockCount; ++i) {
        if (!CopyBlock(&to->blocks[i], &from->blocks[i])) {
            // A half copy would hand the game blocks with missing strings.
            FreeList(to);
            return RzErrorNull(RZ_ERR_NO_MEMORY);
        }
    }
    return dst;
}

// ---------------------------------------------------------------------------
// Streams

RzByteStream *RzpUserDataListRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset, RzInt32) {
    RzpUserDataList *list = ListAt(object, offset);
    // A second sub-chunk replaces what the first one gave.
    FreeList(list);
    RzInt32 left = length;
    RzInt32 count;
    if (left < 4 || !RzByteStreamReadInt32(stream, &count)) return nullptr;
    left -= 4;
    // Caps the allocation by what the body could hold: a length of 28 leaves 24 after the count,
    // which allows at most 2 blocks of 12 bytes.
    if (count < 0 || count > left / kMinBlockBytes) return nullptr;
    if (count == 0) return stream;
    list->blocks = static_cast<RzpUserDataBlock *>(
        RzCalloc(static_cast<std::size_t>(count), sizeof(RzpUserDataBlock), kHint));
    if (!list->blocks) return RzErrorNull<RzByteStream>(RZ_ERR_NO_MEMORY);
    // Set before the blocks are read, so that after a failed read the list still owns those
    // already loaded and its destructor can free them.
    list->blockCount = count;
    for (RzInt32 i = 0; i < count; ++i)
        if (!ReadBlock(stream, &left, &list->blocks[i])) return nullptr;
    // Bytes past the last block belong to nobody.
    if (left > 0 && !RzByteStreamSkip(stream, static_cast<RzUInt32>(left))) return nullptr;
    return stream;
}

// Must agree byte for byte with RzpUserDataListWrite. One block named "abc" with two integers
// takes 4 for the block count, 8 for the name, 8 for format and count and 8 for the values: 28.
RzInt32 RzpUserDataListSize(const void *object, RzInt32 offset, RzInt32) {
    const RzpUserDataList *list = ListAt(object, offset);
    if (list->blockCount <= 0) return 0;
    RzInt32 size = 4;
    for (RzInt32 i = 0; i < list->blockCount; ++i) {
        const RzpUserDataBlock *block = &list->blocks[i];
        if (block->format == RzpUserDataEmpty) continue;
        size += (block->name ? StringSize(block->name) : 4) + 8;
        if (block->format == RzpUserDataInteger || block->format == RzpUserDataReal) {
            size += 4 * block->count;
        } else if (block->format == RzpUserDataString) {
            // Strings without an array count 4 bytes each, matching the zero lengths the writer
            // puts out for them.
            for (RzInt32 e = 0; e < block->count; ++e)
                size += StringSize(block->elements ? block->elements[e].string : nullptr);
        }
    }
    return size;
}

RzByteStream *RzpUserDataListWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32 offset, RzInt32) {
    const RzpUserDataList *list = ListAt(object, offset);
    if (list->blockCount <= 0) return stream;
    // The stream's count must cover just the blocks that follow, so empty slots are left out
    // first; the reader would otherwise take later bytes for a missing block.
    RzInt32 written = 0;
    for (RzInt32 i = 0; i < list->blockCount; ++i)
        if (list->blocks[i].format != RzpUserDataEmpty) ++written;
    if (!RzByteStreamWriteInt32(stream, written)) return nullptr;
    for (RzInt32 i = 0; i < list->blockCount; ++i) {
        const RzpUserDataBlock *block = &list->blocks[i];
        if (block->format == RzpUserDataEmpty) continue;
        if (ElementSize(block->format) == 0) return nullptr;
        if (!WriteString(stream, block->name) || !RzByteStreamWriteInt32(stream, block->format) ||
            !RzByteStreamWriteInt32(stream, block->count))
            return nullptr;
        for (RzInt32 e = 0; e < block->count; ++e) {
            // A block may have a count but no array; its elements are then written as null strings
            // or zero bits, which keeps the body as long as the count promises.
            const RzpUserDataElement *slot = block->elements ? &block->elements[e] : nullptr;
            if (block->format == RzpUserDataString) {
                if (!WriteString(stream, slot ? slot->string : nullptr)) return nullptr;
            } else {
                RzUInt32 bits = 0;
                // Copies only the first four bytes, the width a number has in the stream even
                // where a pointer makes the element larger.
                if (slot) std::memcpy(&bits, slot, sizeof bits);
                if (!RzByteStreamWriteUInt32(stream, bits)) return nullptr;
            }
        }
    }
    return stream;
}
