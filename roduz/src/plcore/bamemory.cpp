// Engine memory: the allocator table behind RzMalloc and friends, entry pools
// (blocks cut into entries of one size, a bitmap telling which are taken) and growable arrays.
//
// A pool block is one allocation laid out as
//   [RzPoolBlock header][usage bitmap][gap up to the alignment][entries...]
// The first entry's address is rounded up to the pool's alignment, and every
// block is allocated with alignment - 1 spare bytes so that the rounding never
// pushes the last entry past the end. The bitmap runs from the top bit down:
// entry 0 is byte 0's bit 7, entry 1 its bit 6, and so on; 1 marks a used
// entry.
#include "bamemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../badevice.h"
#include "baerr.h"

// ---------------------------------------------------------------------------
// Allocator table

// The C library's malloc family. It keeps no state of its own, so it is as
// thread-safe as the C library (the audio library's worker threads use it).
// A request for zero bytes still returns a block so that null always means
// failure.
void *RzDefaultMalloc(std::size_t size, RzMemoryHint) { return std::malloc(size != 0 ? size : 1); }

void RzDefaultFree(void *block) { std::free(block); }

void *RzDefaultRealloc(void *block, std::size_t size, RzMemoryHint) {
    return std::realloc(block, size != 0 ? size : 1);
}

void *RzDefaultCalloc(std::size_t count, std::size_t size, RzMemoryHint) {
    if (count == 0 || size == 0) {
        count = 1;
        size = 1;
    }
    return std::calloc(count, size);
}

static const RzAllocatorTable defaultTable = {RzDefaultMalloc, RzDefaultFree, RzDefaultRealloc, RzDefaultCalloc};

const RzAllocatorTable *RzDefaultAllocatorTable(void) { return &defaultTable; }

// Used only while no context exists at all (never after boot): keeps the
// shorthands working for code that runs before the engine is booted.
static RzAllocatorTable fallbackTable = defaultTable;

RzAllocatorTable *RzEngineAllocatorTable(void) {
    if (RzEngineInstance == nullptr) {
        return &fallbackTable;
    }
    return &RzEngineInstance->memoryFuncs;
}

// The table to allocate through: the context's once the memory module has
// filled it, the C library's before that.
static const RzAllocatorTable *CurrentTable(void) {
    const RzAllocatorTable *table = RzEngineAllocatorTable();
    return table->malloc != nullptr ? table : &defaultTable;
}

void *RzMalloc(std::size_t size, RzMemoryHint hint) { return CurrentTable()->malloc(size, hint); }

void *RzCalloc(std::size_t count, std::size_t size, RzMemoryHint hint) {
    return CurrentTable()->calloc(count, size, hint);
}

void *RzRealloc(void *block, std::size_t size, RzMemoryHint hint) {
    return CurrentTable()->realloc(block, size, hint);
}

void RzEngineFree(void *block) {
    if (block != nullptr) {
        CurrentTable()->free(block);
    }
}

// ---------------------------------------------------------------------------
// Entry pools

// Header of every pool block: its link in the pool's block list. The bitmap
// follows it directly.
struct RzPoolBlock {
    RzListNode link;
};

// Record taken from the allocator table rather than from the pool of pool
// records (only while that pool does not exist); freed the same way.
#define RZ_POOL_RECORD_ALLOCATED 0x4u

// Pools default to 4-byte entries' alignment, or the pointer alignment where
// pointers are wider, so that records holding pointers are never misaligned.
static const RzUInt32 kDefaultAlignment = alignof(void *) > 4 ? static_cast<RzUInt32>(alignof(void *)) : 4u;

// Plain allocation of an entry returns what malloc returns; entries that ask
// for more alignment than every malloc gives are over-allocated instead.
static const RzUInt32 kPlainAlignment = 8u;

static RzListNode allPools = {&allPools, &allPools};
static RzEntryPool poolOfPools;
static bool poolOfPoolsOpen = false;
static RzBool plainMode = RZ_FALSE;

RzBool RzEntryPoolPlainMode(void) { return plainMode; }
void RzEntryPoolSetPlainMode(RzBool plain) { plainMode = plain ? RZ_TRUE : RZ_FALSE; }

static RzUIntPtr RoundUp(RzUIntPtr value, RzUIntPtr align) { return (value + align - 1) / align * align; }

static RzUInt8 *BlockBitmap(RzPoolBlock *block) { return reinterpret_cast<RzUInt8 *>(block + 1); }

// Address of entry 0 of a block.
static RzUInt8 *BlockFirstEntry(const RzEntryPool *pool, RzPoolBlock *block) {
    const RzUIntPtr start = reinterpret_cast<RzUIntPtr>(BlockBitmap(block)) + pool->bitmapBytes;
    return reinterpret_cast<RzUInt8 *>(RoundUp(start, pool->alignment));
}

// Bytes of one block, or 0 when that does not fit a size_t.
static std::size_t BlockBytes(const RzEntryPool *pool) {
    const std::uint64_t bytes = sizeof(RzPoolBlock) + static_cast<std::uint64_t>(pool->bitmapBytes) +
                                (pool->alignment - 1) +
                                static_cast<std::uint64_t>(pool->entriesPerBlock) * pool->entrySize;
    if (bytes > SIZE_MAX) {
        return 0;
    }
    return static_cast<std::size_t>(bytes);
}

// Allocates a block with a zeroed bitmap and links it at the front of the
// pool's block list. Null (0x80000013) on failure.
static RzPoolBlock *PoolBlockAdd(RzEntryPool *pool, RzMemoryHint hint) {
    const std::size_t bytes = BlockBytes(pool);
    RzPoolBlock *block = bytes != 0 ? static_cast<RzPoolBlock *>(RzMalloc(bytes, hint)) : nullptr;
    if (block == nullptr) {
        return RzErrorNull<RzPoolBlock>(RZ_ERR_NO_MEMORY);
    }
    std::memset(BlockBitmap(block), 0, pool->bitmapBytes);
    RzListAddHead(&pool->blocks, &block->link);
    return block;
}

static bool BlockIsEmpty(const RzEntryPool *pool, RzPoolBlock *block) {
    const RzUInt8 *bitmap = BlockBitmap(block);
    for (RzUInt32 i = 0; i < pool->bitmapBytes; ++i) {
        if (bitmap[i] != 0) {
            return false;
        }
    }
    return true;
}

static void PoolFreeBlocks(RzEntryPool *pool) {
    while (!RzListEmpty(&pool->blocks)) {
        RzListNode *node = pool->blocks.next;
        RzListRemove(node);
        RzEngineFree(RZ_CONTAINER(node, RzPoolBlock, link));
    }
}

// Fills a pool record and preallocates its blocks; false when a block could
// not be had (the blocks made so far are freed again).
static bool PoolSetUp(RzEntryPool *pool, RzUInt32 entrySize, RzUInt32 entriesPerBlock, RzUInt32 alignment,
                      RzUInt32 preallocatedBlocks, RzUInt32 flags, RzMemoryHint hint) {
    pool->alignment = alignment;
    pool->entrySize = static_cast<RzUInt32>(RoundUp(entrySize, alignment));
    pool->entriesPerBlock = entriesPerBlock;
    pool->bitmapBytes = (entriesPerBlock + 7) / 8;
    pool->flags = flags;
    RzListInit(&pool->blocks);
    RzListInit(&pool->allPoolsLink);
    if (plainMode) {
        return true;
    }
    for (RzUInt32 i = 0; i < preallocatedBlocks; ++i) {
        if (PoolBlockAdd(pool, hint) == nullptr) {
            PoolFreeBlocks(pool);
            return false;
        }
    }
    return true;
}

// Pool parameters that would overflow the 32-bit sizes or make empty blocks.
static bool PoolParametersValid(RzUInt32 entrySize, RzUInt32 entriesPerBlock, RzUInt32 alignment) {
    if (entriesPerBlock == 0 || alignment > 0x10000u) {
        return false;
    }
    const std::uint64_t rounded = (static_cast<std::uint64_t>(entrySize) + alignment - 1) / alignment * alignment;
    return rounded != 0 && rounded <= 0xFFFFFFFFu && rounded * entriesPerBlock <= 0x7FFFFFFFu;
}

RzEntryPool *RzEntryPoolNewInPlace(RzUInt32 entrySize, RzUInt32 entriesPerBlock, RzUInt32 alignment,
                                   RzUInt32 preallocatedBlocks, RzEntryPool *record, RzMemoryHint hint) {
    if (alignment == 0) {
        alignment = kDefaultAlignment;
    }
    if (!PoolParametersValid(entrySize, entriesPerBlock, alignment)) {
        return RzErrorNull<RzEntryPool>(RZ_ERR_BAD_ENUM);
    }
    RzEntryPool *pool = record;
    RzUInt32 flags = RZ_POOL_CALLER_OWNED | RZ_POOL_RELEASE_EMPTY;
    if (pool == nullptr) {
        const RzMemoryHint recordHint = hint & RZ_MEMHINT_DURATION_MASK;
        flags = RZ_POOL_RELEASE_EMPTY;
        if (poolOfPoolsOpen) {
            pool = static_cast<RzEntryPool *>(RzEntryPoolAlloc(&poolOfPools, recordHint));
        } else {
            pool = static_cast<RzEntryPool *>(RzMalloc(sizeof(RzEntryPool), recordHint));
            flags |= RZ_POOL_RECORD_ALLOCATED;
        }
        if (pool == nullptr) {
            return RzErrorNull<RzEntryPool>(RZ_ERR_NO_MEMORY);
        }
    }
    if (!PoolSetUp(pool, entrySize, entriesPerBlock, alignment, preallocatedBlocks, flags, hint)) {
        if (flags & RZ_POOL_RECORD_ALLOCATED) {
            RzEngineFree(pool);
        } else if (!(flags & RZ_POOL_CALLER_OWNED)) {
            RzEntryPoolFree(&poolOfPools, pool);
        }
        return nullptr;
    }
    RzListAddHead(&allPools, &pool->allPoolsLink);
    return pool;
}

RzEntryPool *RzEntryPoolNew(RzUInt32 entrySize, RzUInt32 entriesPerBlock, RzUInt32 alignment, RzMemoryHint hint) {
    return RzEntryPoolNewInPlace(entrySize, entriesPerBlock, alignment, 1, nullptr, hint);
}

RzBool RzEntryPoolDelete(RzEntryPool *pool) {
    if (pool == nullptr) {
        return RZ_TRUE;
    }
    RzListRemoveInit(&pool->allPoolsLink);
    PoolFreeBlocks(pool);
    if (pool->flags & RZ_POOL_CALLER_OWNED) {
        return RZ_TRUE;
    }
    if (pool->flags & RZ_POOL_RECORD_ALLOCATED) {
        RzEngineFree(pool);
    } else if (poolOfPoolsOpen) {
        RzEntryPoolFree(&poolOfPools, pool);
    }
    return RZ_TRUE;
}

void *RzEntryPoolBitmapAlloc(RzEntryPool *pool, RzMemoryHint hint) {
    for (RzListNode *node = pool->blocks.next; node != &pool->blocks; node = node->next) {
        RzPoolBlock *block = RZ_CONTAINER(node, RzPoolBlock, link);
        RzUInt8 *bitmap = BlockBitmap(block);
        for (RzUInt32 byte = 0; byte < pool->bitmapBytes; ++byte) {
            if (bitmap[byte] == 0xFF) {
                continue;
            }
            for (RzUInt32 bit = 0; bit < 8; ++bit) {
                const RzUInt32 index = byte * 8 + bit;
                if (index >= pool->entriesPerBlock) {
                    break;
                }
                const RzUInt8 mask = static_cast<RzUInt8>(0x80u >> bit);
                if ((bitmap[byte] & mask) == 0) {
                    bitmap[byte] = static_cast<RzUInt8>(bitmap[byte] | mask);
                    return BlockFirstEntry(pool, block) + static_cast<std::size_t>(index) * pool->entrySize;
                }
            }
        }
    }
    RzPoolBlock *block = PoolBlockAdd(pool, hint);
    if (block == nullptr) {
        return nullptr;
    }
    BlockBitmap(block)[0] = 0x80;
    return BlockFirstEntry(pool, block);
}

RzEntryPool *RzEntryPoolBitmapFree(RzEntryPool *pool, void *entry) {
    const RzUIntPtr address = reinterpret_cast<RzUIntPtr>(entry);
    const RzUIntPtr areaBytes = static_cast<RzUIntPtr>(pool->entriesPerBlock) * pool->entrySize;
    for (RzListNode *node = pool->blocks.next; node != &pool->blocks; node = node->next) {
        RzPoolBlock *block = RZ_CONTAINER(node, RzPoolBlock, link);
        const RzUIntPtr first = reinterpret_cast<RzUIntPtr>(BlockFirstEntry(pool, block));
        // Half-open: the address one past the last entry belongs to no entry.
        if (address < first || address - first >= areaBytes) {
            continue;
        }
        if ((address - first) % pool->entrySize != 0) {
            return nullptr;  // inside an entry, not at its start
        }
        const RzUInt32 index = static_cast<RzUInt32>((address - first) / pool->entrySize);
        RzUInt8 *bitmap = BlockBitmap(block);
        const RzUInt8 mask = static_cast<RzUInt8>(0x80u >> (index & 7));
        if ((bitmap[index >> 3] & mask) == 0) {
            return nullptr;  // not in use: a second free of the same entry
        }
        bitmap[index >> 3] = static_cast<RzUInt8>(bitmap[index >> 3] & ~mask);
        if ((pool->flags & RZ_POOL_RELEASE_EMPTY) && BlockIsEmpty(pool, block)) {
            RzListRemove(&block->link);
            RzEngineFree(block);
        }
        return pool;
    }
    return nullptr;
}

// Plain allocation: every entry is one allocation of the entry size. Entries
// that need more alignment than malloc guarantees get a larger block with
// the address of the allocation kept just before the entry.
void *RzEntryPoolPlainAlloc(RzEntryPool *pool, RzMemoryHint hint) {
    if (pool->alignment <= kPlainAlignment) {
        void *entry = RzMalloc(pool->entrySize, hint);
        return entry != nullptr ? entry : RzErrorNull(RZ_ERR_NO_MEMORY);
    }
    const std::size_t bytes = static_cast<std::size_t>(pool->entrySize) + pool->alignment + sizeof(void *);
    void *raw = RzMalloc(bytes, hint);
    if (raw == nullptr) {
        return RzErrorNull(RZ_ERR_NO_MEMORY);
    }
    const RzUIntPtr entry = RoundUp(reinterpret_cast<RzUIntPtr>(raw) + sizeof(void *), pool->alignment);
    std::memcpy(reinterpret_cast<void *>(entry - sizeof(void *)), &raw, sizeof(void *));
    return reinterpret_cast<void *>(entry);
}

RzEntryPool *RzEntryPoolPlainFree(RzEntryPool *pool, void *entry) {
    if (entry == nullptr) {
        return nullptr;
    }
    if (pool->alignment <= kPlainAlignment) {
        RzEngineFree(entry);
        return pool;
    }
    void *raw;
    std::memcpy(&raw, static_cast<RzUInt8 *>(entry) - sizeof(void *), sizeof(void *));
    RzEngineFree(raw);
    return pool;
}

void *RzEntryPoolAlloc(RzEntryPool *pool, RzMemoryHint hint) {
    if (RzEngineInstance != nullptr && RzEngineInstance->entryPoolAlloc != nullptr) {
        return RzEngineInstance->entryPoolAlloc(pool, hint);
    }
    return RzEntryPoolBitmapAlloc(pool, hint);
}

RzEntryPool *RzEntryPoolFree(RzEntryPool *pool, void *entry) {
    if (RzEngineInstance != nullptr && RzEngineInstance->entryPoolFree != nullptr) {
        return RzEngineInstance->entryPoolFree(pool, entry);
    }
    return RzEntryPoolBitmapFree(pool, entry);
}

void RzEntryPoolPurge(RzEntryPool *pool) {
    RzListNode kept;
    RzListInit(&kept);
    while (!RzListEmpty(&pool->blocks)) {
        RzListNode *node = pool->blocks.next;
        RzListRemove(node);
        RzPoolBlock *block = RZ_CONTAINER(node, RzPoolBlock, link);
        if (BlockIsEmpty(pool, block)) {
            RzEngineFree(block);
        } else {
            RzListAddTail(&kept, node);
        }
    }
    // Back in their old order.
    while (!RzListEmpty(&kept)) {
        RzListNode *node = kept.next;
        RzListRemove(node);
        RzListAddTail(&pool->blocks, node);
    }
}

void RzEntryPoolPurgeAll(void) {
    for (RzListNode *node = allPools.next; node != &allPools; node = node->next) {
        RzEntryPoolPurge(RZ_CONTAINER(node, RzEntryPool, allPoolsLink));
    }
}

RzEntryPool *RzEntryPoolEachUsed(RzEntryPool *pool, RzEntryPoolCallback callback, void *data) {
    RzListNode *node = pool->blocks.next;
    while (node != &pool->blocks) {
        RzListNode *next = node->next;
        RzPoolBlock *block = RZ_CONTAINER(node, RzPoolBlock, link);
        // The callback may free entries, and the block with its last entry,
        // so walk a copy of the bitmap and never touch the block afterwards.
        RzUInt8 *copy = static_cast<RzUInt8 *>(RzMalloc(pool->bitmapBytes, RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, 0)));
        if (copy == nullptr) {
            return RzErrorNull<RzEntryPool>(RZ_ERR_NO_MEMORY);
        }
        std::memcpy(copy, BlockBitmap(block), pool->bitmapBytes);
        RzUInt8 *first = BlockFirstEntry(pool, block);
        bool stop = false;
        for (RzUInt32 index = 0; index < pool->entriesPerBlock && !stop; ++index) {
            if (copy[index >> 3] & (0x80u >> (index & 7))) {
                stop = callback(first + static_cast<std::size_t>(index) * pool->entrySize, data) == nullptr;
            }
        }
        RzEngineFree(copy);
        if (stop) {
            break;
        }
        node = next;
    }
    return pool;
}

RzBool RzMemoryModuleOpen(const RzAllocatorTable *table) {
    RzListInit(&allPools);
    *RzEngineAllocatorTable() = table != nullptr ? *table : defaultTable;
    std::memset(&poolOfPools, 0, sizeof(poolOfPools));
    if (RzEntryPoolNewInPlace(sizeof(RzEntryPool), 16, alignof(RzEntryPool), 0, &poolOfPools,
                              RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, 0)) == nullptr) {
        return RZ_FALSE;
    }
    RzListRemoveInit(&poolOfPools.allPoolsLink);
    poolOfPoolsOpen = true;
    return RZ_TRUE;
}

void RzMemoryModuleClose(void) {
    while (!RzListEmpty(&allPools)) {
        RzEntryPoolDelete(RZ_CONTAINER(allPools.next, RzEntryPool, allPoolsLink));
    }
    if (poolOfPoolsOpen) {
        // Every record has gone back with its pool; only the blocks remain.
        PoolFreeBlocks(&poolOfPools);
        poolOfPoolsOpen = false;
    }
    if (RzEngineInstance == nullptr) {
        fallbackTable = defaultTable;
    }
}

// ---------------------------------------------------------------------------
// Growable arrays

static const RzInt32 kGrowArrayStartCapacity = 20;

RzGrowArray *RzGrowArrayNew(RzInt32 entrySize, RzMemoryHint hint) {
    if (entrySize <= 0) {
        return RzErrorNull<RzGrowArray>(RZ_ERR_BAD_ENUM);
    }
    RzGrowArray *array = static_cast<RzGrowArray *>(RzMalloc(sizeof(RzGrowArray), RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0)));
    if (array == nullptr) {
        return RzErrorNull<RzGrowArray>(RZ_ERR_NO_MEMORY);
    }
    array->entries = RzMalloc(static_cast<std::size_t>(entrySize) * kGrowArrayStartCapacity,
                              hint | RZ_MEMHINT_RESIZABLE);
    if (array->entries == nullptr) {
        RzEngineFree(array);
        return RzErrorNull<RzGrowArray>(RZ_ERR_NO_MEMORY);
    }
    array->count = 0;
    array->capacity = kGrowArrayStartCapacity;
    array->entrySize = entrySize;
    return array;
}

RzGrowArray *RzGrowArrayReset(RzGrowArray *array) {
    array->count = 0;
    return array;
}

// Reallocates to newCapacity entries; false (0x80000013) when that fails or
// does not fit the 32-bit counts. The array is unchanged on failure.
static bool GrowArrayResize(RzGrowArray *array, std::int64_t newCapacity, RzMemoryHint hint) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(newCapacity) * static_cast<std::uint64_t>(array->entrySize);
    if (newCapacity > INT32_MAX || bytes > SIZE_MAX) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return false;
    }
    void *entries = RzRealloc(array->entries, static_cast<std::size_t>(bytes), hint | RZ_MEMHINT_RESIZABLE);
    if (entries == nullptr) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return false;
    }
    array->entries = entries;
    array->capacity = static_cast<RzInt32>(newCapacity);
    return true;
}

void *RzGrowArrayPushMany(RzGrowArray *array, RzInt32 n, RzMemoryHint hint) {
    if (n < 0) {
        return RzErrorNull(RZ_ERR_BAD_ENUM);
    }
    if (static_cast<std::int64_t>(array->count) + n >= array->capacity) {
        const std::int64_t capacity = array->capacity;
        if (!GrowArrayResize(array, capacity + capacity / 4 + n, hint)) {
            return nullptr;
        }
    }
    void *entry = RzGrowArrayAt(array, array->count);
    array->count += n;
    return entry;
}

void *RzGrowArrayPush(RzGrowArray *array, RzMemoryHint hint) {
    if (array->count >= array->capacity) {
        const std::int64_t capacity = array->capacity;
        const std::int64_t grown = capacity + capacity / 4;
        if (!GrowArrayResize(array, grown > array->count ? grown : array->count + 1, hint)) {
            return nullptr;
        }
    }
    void *entry = RzGrowArrayAt(array, array->count);
    array->count += 1;
    return entry;
}

void *RzGrowArrayData(RzGrowArray *array) { return array->count != 0 ? array->entries : nullptr; }

RzInt32 RzGrowArrayCount(const RzGrowArray *array) { return array->count; }

void *RzGrowArrayAt(RzGrowArray *array, RzInt32 i) {
    return static_cast<RzUInt8 *>(array->entries) + static_cast<std::size_t>(i) * static_cast<std::size_t>(array->entrySize);
}

RzBool RzGrowArrayDelete(RzGrowArray *array) {
    if (array != nullptr) {
        RzEngineFree(array->entries);
        RzEngineFree(array);
    }
    return RZ_TRUE;
}

void *RzGrowArrayDetach(RzGrowArray *array) {
    void *entries = array->entries;
    const RzInt32 count = array->count;
    RzEngineFree(array);
    if (count == 0) {
        RzEngineFree(entries);
        return nullptr;
    }
    return entries;
}
