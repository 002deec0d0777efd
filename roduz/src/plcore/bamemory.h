// Engine memory: the allocator table and memory hints, entry pools and the
// growable array. The resource arena is in baresour.h.
#ifndef BAMEMORY_H
#define BAMEMORY_H

#include "../rztypes.h"

// Memory hint: bits 0-15 the allocating object kind (its chunk type) or module
// (its plug-in id), bits 16-23 the duration, bit 24 the block may be resized.
typedef RzUInt32 RzMemoryHint;
#define RZ_MEMHINT_RESIZABLE 0x1000000u
#define RZ_MEMHINT_DUR_TEMPORARY 1u
#define RZ_MEMHINT_DUR_OBJECT 3u
#define RZ_MEMHINT_DUR_ENGINE 4u
#define RZ_MEMHINT(duration, id) ((static_cast<RzUInt32>(duration) << 16) | static_cast<RzUInt32>(id))
#define RZ_MEMHINT_DURATION_MASK 0xFF0000u

struct RzAllocatorTable {
    void *(*malloc)(std::size_t size, RzMemoryHint hint);
    void (*free)(void *block);
    void *(*realloc)(void *block, std::size_t size, RzMemoryHint hint);
    void *(*calloc)(std::size_t count, std::size_t size, RzMemoryHint hint);
};

// Entry pool: blocks of equal-sized entries with a usage bitmap.
struct RzEntryPool {
    RzUInt32 entrySize;       // requested size rounded up to the alignment
    RzUInt32 entriesPerBlock;
    RzUInt32 bitmapBytes;     // (entriesPerBlock + 7) / 8
    RzUInt32 alignment;       // 4 when 0 is given
    RzListNode blocks;
    RzUInt32 flags;           // RZ_POOL_CALLER_OWNED | RZ_POOL_RELEASE_EMPTY
    RzListNode allPoolsLink;
};
#define RZ_POOL_CALLER_OWNED 0x1u
#define RZ_POOL_RELEASE_EMPTY 0x2u

// Pointer to the allocator table in the current engine context (the static copy
// before the engine opens).
RzAllocatorTable *RzEngineAllocatorTable(void);

// Shorthands through the current context's allocator table (the C library's
// while no table has been installed). Null on failure; they raise nothing.
void *RzMalloc(std::size_t size, RzMemoryHint hint);
void *RzCalloc(std::size_t count, std::size_t size, RzMemoryHint hint);
void *RzRealloc(void *block, std::size_t size, RzMemoryHint hint);
// Frees a block through the free function of the current allocator table.
void RzEngineFree(void *block);

// The default table: the C library's malloc family (thread-safe; ignores the
// hint). Also used by the audio library from its worker threads.
void *RzDefaultMalloc(std::size_t size, RzMemoryHint hint);
void RzDefaultFree(void *block);
void *RzDefaultRealloc(void *block, std::size_t size, RzMemoryHint hint);
void *RzDefaultCalloc(std::size_t count, std::size_t size, RzMemoryHint hint);
const RzAllocatorTable *RzDefaultAllocatorTable(void);

// Opens the memory module with the game's table (null: the C library's).
// Returns 1, or 0 when the pool of pool records cannot be made.
RzBool RzMemoryModuleOpen(const RzAllocatorTable *table);
// Destroys every pool still alive, then the pool of pool records.
void RzMemoryModuleClose(void);

// Creates a pool with one preallocated block. Alignment 0 means 4 (the pointer
// alignment where that is larger); entries are aligned to it whatever the
// alignment of the allocator. Null on failure: 0x80000013 when memory ran out,
// 0x80000003 for a zero entry size or entry count or an alignment above 64 KB.
RzEntryPool *RzEntryPoolNew(RzUInt32 entrySize, RzUInt32 entriesPerBlock, RzUInt32 alignment,
                            RzMemoryHint hint);
// Creates a pool with the given number of preallocated blocks (none in plain
// mode); with a record given, the pool lives in it and the record stays the
// caller's. Null on failure as RzEntryPoolNew; nothing is left allocated.
RzEntryPool *RzEntryPoolNewInPlace(RzUInt32 entrySize, RzUInt32 entriesPerBlock, RzUInt32 alignment,
                                   RzUInt32 preallocatedBlocks, RzEntryPool *record, RzMemoryHint hint);
// Frees every block and the record (unless caller-owned). Null is ignored. Returns 1.
RzBool RzEntryPoolDelete(RzEntryPool *pool);

// Entry allocation through the current context's pair (boot chooses the
// bitmap pair or, with boot flag bit 0, plain allocation; without a pair the
// bitmap pair is used). Every caller goes through these two. Alloc returns
// the entry, or null with 0x80000013. Free returns the pool, or null when the
// address is not the start of an entry in use in one of the pool's blocks
// (nothing is freed then); a block whose last entry goes is released.
void *RzEntryPoolAlloc(RzEntryPool *pool, RzMemoryHint hint);
RzEntryPool *RzEntryPoolFree(RzEntryPool *pool, void *entry);

// The two pairs boot can install.
void *RzEntryPoolBitmapAlloc(RzEntryPool *pool, RzMemoryHint hint);
RzEntryPool *RzEntryPoolBitmapFree(RzEntryPool *pool, void *entry);
void *RzEntryPoolPlainAlloc(RzEntryPool *pool, RzMemoryHint hint);
RzEntryPool *RzEntryPoolPlainFree(RzEntryPool *pool, void *entry);

// True while boot flag bit 0 (plain allocation, no preallocated blocks) is on.
RzBool RzEntryPoolPlainMode(void);
void RzEntryPoolSetPlainMode(RzBool plain);

// Releases the empty blocks of one pool / of every pool.
void RzEntryPoolPurge(RzEntryPool *pool);
void RzEntryPoolPurgeAll(void);

// Calls callback(entry, data) for every used entry, block by block, stopping
// at the first null result; the callback may free the entry it is given.
// Returns the pool, or null (0x80000013) when the temporary bitmap copy could
// not be allocated.
typedef void *(*RzEntryPoolCallback)(void *entry, void *data);
RzEntryPool *RzEntryPoolEachUsed(RzEntryPool *pool, RzEntryPoolCallback callback, void *data);

// Growable array of fixed-size entries.
struct RzGrowArray {
    void *entries;
    RzInt32 count;
    RzInt32 capacity;
    RzInt32 entrySize;
};

// An empty array with room for 20 entries (entries allocated with the hint
// plus the resizable bit). Null with 0x80000013 (0x80000003 for an entry size
// below 1).
RzGrowArray *RzGrowArrayNew(RzInt32 entrySize, RzMemoryHint hint);
// Count back to 0; the capacity stays. Returns the array.
RzGrowArray *RzGrowArrayReset(RzGrowArray *array);
// Address of the new last entry, or null (0x80000013) when growth failed; the
// array is unchanged then. Addresses stay valid only until the next push.
void *RzGrowArrayPush(RzGrowArray *array, RzMemoryHint hint);
// Address of the first of n new entries, or null (0x80000013; 0x80000003 for
// a negative n). The array is unchanged on failure.
void *RzGrowArrayPushMany(RzGrowArray *array, RzInt32 n, RzMemoryHint hint);
// The entries, null when the count is 0.
void *RzGrowArrayData(RzGrowArray *array);
RzInt32 RzGrowArrayCount(const RzGrowArray *array);
// Address of entry i; no bounds check (the caller keeps i below the count).
void *RzGrowArrayAt(RzGrowArray *array, RzInt32 i);
// Frees the entries and the header; null is ignored. Returns 1.
RzBool RzGrowArrayDelete(RzGrowArray *array);
// Frees the header and returns the entries (the caller frees them with
// RzEngineFree); an empty array frees everything and returns null.
void *RzGrowArrayDetach(RzGrowArray *array);

#endif
