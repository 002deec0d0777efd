// Entry pools, the arena heap and growable arrays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "badevice.h"
#include "plcore/bamemory.h"
#include "plcore/resmem.h"
#include "rztestsupport.h"

namespace {

// ---------------------------------------------------------------------------
// Memory module on the counting allocator, without an engine: the entry-pool
// pair is installed into the static context as boot installs it.

class MemoryModuleTest : public ::testing::Test {
protected:
    // Prepares one test: keeps a copy of the engine context, resets the allocator counts, selects
    // the mode, installs the matching alloc/free pair and only then opens the module. The flag
    // given to RzEntryPoolSetPlainMode and the two pointers come from the same argument, because
    // both halves have to describe the same kind of pool.
    void Open(bool plain) {
        ASSERT_NE(RzEngineInstance, nullptr);
        ASSERT_EQ(RzEngineInstance->status, RZ_ENGINE_NONE);
        // The copy is taken before the pointers change, since TearDown writes it back over the
        // static context, which lives on from one test to the next.
        saved = *RzEngineInstance;
        rztest::ResetAllocator();
        RzEntryPoolSetPlainMode(plain);
        RzEngineInstance->entryPoolAlloc = plain ? RzEntryPoolPlainAlloc : RzEntryPoolBitmapAlloc;
        RzEngineInstance->entryPoolFree = plain ? RzEntryPoolPlainFree : RzEntryPoolBitmapFree;
        ASSERT_TRUE(RzMemoryModuleOpen(rztest::CountingAllocatorTable()));
        // Reached only when no assertion above has failed. A fatal assertion returns from Open, so
        // TearDown does not close a module that was never opened.
        opened = true;
    }
    void TearDown() override {
        if (!opened) {
            return;
        }
        // Closing comes before the count, because pools that a test left alive are freed here. The
        // saved context goes back last, so the module closes with the same function pointers it
        // was opened with.
        RzMemoryModuleClose();
        EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
        RzEntryPoolSetPlainMode(RZ_FALSE);
        *RzEngineInstance = saved;
    }
    static long Live() { return rztest::Allocator().liveBlocks; }
    // A hint that has no entry in the map counts as 0.
    static long LiveWithHint(RzMemoryHint hint) {
        const auto &live = rztest::Allocator().liveByHint;
        const auto it = live.find(hint);
        return it == live.end() ? 0 : it->second;
    }

    RzEngineContext saved{};
    bool opened = false;
    // ModuleCloseDestroysLivePools leaves this pool open until TearDown. A record local to the
    // test body would already be gone when the module closes.
    RzEntryPool callerRecord{};  // outlives the module
};

// The blocks form a ring with pool->blocks as its head, so the walk ends when it is back at the
// head. An empty pool's head points to itself, which gives 0.
int BlockCount(const RzEntryPool *pool) {
    int n = 0;
    for (const RzListNode *node = pool->blocks.next; node != &pool->blocks; node = node->next) {
        ++n;
    }
    return n;
}

// Returning the entry, which is not null, keeps RzEntryPoolEachUsed going; a null result would
// stop the walk.
void *CountEntry(void *entry, void *data) {
    static_cast<std::vector<void *> *>(data)->push_back(entry);
    return entry;
}

std::vector<void *> UsedEntries(RzEntryPool *pool) {
    std::vector<void *> entries;
    EXPECT_EQ(RzEntryPoolEachUsed(pool, CountEntry, &entries), pool);
    return entries;
}

class EntryPoolTest : public MemoryModuleTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { Open(GetParam()); }
};

// Entries of many shapes are aligned as asked, and every byte of every entry
// of a full block can be written without touching another entry, the block's
// links and bitmap, or memory past the block.
TEST_P(EntryPoolTest, EntriesAreAlignedAndDisjoint) {
    // Alignment 0 asks for the default. With 13 entries in a block, the bitmap does not end on a
    // byte boundary.
    const RzUInt32 alignments[] = {0, 4, 8, 16, 32, 64};
    const RzUInt32 sizes[] = {1, 3, 24, 100};
    const RzUInt32 perBlock = 13;
    for (RzUInt32 alignment : alignments) {
        for (RzUInt32 size : sizes) {
            SCOPED_TRACE(testing::Message() << "alignment " << alignment << " size " << size);
            RzEntryPool *pool = RzEntryPoolNew(size, perBlock, alignment, 0x3000E);
            ASSERT_NE(pool, nullptr);
            // The default is the alignment of a pointer but at least 4, so 8 where pointers are
            // aligned to 8 bytes.
            const RzUInt32 expectAlign = alignment != 0 ? alignment : (alignof(void *) > 4 ? alignof(void *) : 4);
            EXPECT_EQ(pool->alignment, expectAlign);
            // The pool rounds the entry size up to the alignment, so that entries laid end to end
            // all stay aligned. For example, 100 bytes at alignment 64 need at least 128.
            EXPECT_EQ(pool->entrySize % expectAlign, 0u);
            EXPECT_GE(pool->entrySize, size);
            std::vector<RzUInt8 *> entries;
            for (RzUInt32 i = 0; i < perBlock; ++i) {
                RzUInt8 *entry = static_cast<RzUInt8 *>(RzEntryPoolAlloc(pool, 0x3000E));
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(reinterpret_cast<RzUIntPtr>(entry) % expectAlign, 0u);
                // Each entry is filled over its whole rounded size with a value of its own, 1 to
                // 13. The bytes are compared only after the last fill, so a later entry that
                // overlaps an earlier one shows up as a wrong value.
                std::memset(entry, static_cast<int>(i + 1), pool->entrySize);
                entries.push_back(entry);
            }
            // Plain pools hold no blocks, so the count means something only in bitmap mode.
            if (!GetParam()) {
                EXPECT_EQ(BlockCount(pool), 1);
            }
            for (RzUInt32 i = 0; i < perBlock; ++i) {
                for (RzUInt32 b = 0; b < pool->entrySize; ++b) {
                    ASSERT_EQ(entries[i][b], static_cast<RzUInt8>(i + 1));
                }
            }
            for (RzUInt8 *entry : entries) {
                EXPECT_EQ(RzEntryPoolFree(pool, entry), pool);
            }
            EXPECT_EQ(RzEntryPoolDelete(pool), 1);
        }
    }
    EXPECT_EQ(LiveWithHint(0x3000E), 0);
}

TEST_P(EntryPoolTest, FreeTakesBackEntriesAndDeleteFreesEverything) {
    // Entries of 40 bytes, 4 to a block, aligned to 8, with 2 blocks made in advance. Null as the
    // record lets the module allocate one, so the flags lack RZ_POOL_CALLER_OWNED. The 11 entries
    // below outgrow the 8 prepared places and need a third block.
    RzEntryPool *pool = RzEntryPoolNewInPlace(40, 4, 8, 2, nullptr, 0x30014);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->flags, RZ_POOL_RELEASE_EMPTY);
    std::vector<void *> entries;
    for (int i = 0; i < 11; ++i) {
        entries.push_back(RzEntryPoolAlloc(pool, 0x30014));
        ASSERT_NE(entries.back(), nullptr);
    }
    // Frees indexes 0, 2, 4, 6, 8 and 10, which is six of the eleven. Five stay in use, at least
    // one in each block.
    for (std::size_t i = 0; i < entries.size(); i += 2) {
        EXPECT_EQ(RzEntryPoolFree(pool, entries[i]), pool);
    }
    if (GetParam()) {
        // Plain entries are allocations of their own that the pool does not
        // track: their owners free them before the pool goes.
        for (std::size_t i = 1; i < entries.size(); i += 2) {
            EXPECT_EQ(RzEntryPoolFree(pool, entries[i]), pool);
        }
    } else {
        EXPECT_EQ(UsedEntries(pool).size(), 5u);
    }
    // In bitmap mode the pool goes with half its entries still in use.
    EXPECT_EQ(RzEntryPoolDelete(pool), 1);
    EXPECT_EQ(LiveWithHint(0x30014), 0);
}

TEST_P(EntryPoolTest, CallerOwnedRecordStaysWithTheCaller) {
    RzEntryPool record;
    ASSERT_EQ(RzEntryPoolNewInPlace(16, 8, 0, 1, &record, 0x40001), &record);
    EXPECT_EQ(record.flags, RZ_POOL_CALLER_OWNED | RZ_POOL_RELEASE_EMPTY);
    void *entry = RzEntryPoolAlloc(&record, 0x40001);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(RzEntryPoolFree(&record, entry), &record);
    // Deleting gives back the pool's blocks but not the record, which is on the stack here. The
    // live count of 0 shows that nothing else was left allocated for it.
    EXPECT_EQ(RzEntryPoolDelete(&record), 1);
    EXPECT_EQ(Live(), 0);
}

// Closing the module destroys the pools that are still alive, with their
// blocks (and the entries in them) and their records.
TEST_P(EntryPoolTest, ModuleCloseDestroysLivePools) {
    ASSERT_NE(RzEntryPoolNewInPlace(16, 8, 0, 1, &callerRecord, 0x40001), nullptr);
    for (int i = 0; i < 20; ++i) {
        RzEntryPool *pool = RzEntryPoolNew(static_cast<RzUInt32>(8 + i), 4, 0, 0x30005);
        ASSERT_NE(pool, nullptr);
        // In plain mode an entry still in use would survive the module's close and fail the live
        // count in TearDown, so only bitmap pools get entries here.
        if (!GetParam()) {
            ASSERT_NE(RzEntryPoolAlloc(pool, 0x30005), nullptr);
        }
    }
    if (!GetParam()) {
        ASSERT_NE(RzEntryPoolAlloc(&callerRecord, 0x40001), nullptr);
    }
    EXPECT_GE(Live(), 2);
    // TearDown closes the module and checks that nothing is left.
}

INSTANTIATE_TEST_SUITE_P(BitmapAndPlain, EntryPoolTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Plain" : "Bitmap"; });

class BitmapPoolTest : public MemoryModuleTest {
protected:
    void SetUp() override { Open(false); }
};

TEST_F(BitmapPoolTest, TenthEntryOfNinePerBlockOpensSecondBlock) {
    // The 3 bytes asked for are rounded up to 4. Nine entries need nine bits, so the bitmap takes
    // 2 bytes and the ninth entry is the first to use the second byte.
    RzEntryPool *pool = RzEntryPoolNew(3, 9, 4, 0x3000E);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->entrySize, 4u);
    EXPECT_EQ(pool->bitmapBytes, 2u);
    std::vector<RzUInt8 *> entries;
    for (int i = 0; i < 9; ++i) {
        entries.push_back(static_cast<RzUInt8 *>(RzEntryPoolAlloc(pool, 0x3000E)));
        ASSERT_NE(entries.back(), nullptr);
        if (i > 0) {
            EXPECT_EQ(entries[i] - entries[i - 1], 4);  // first free bit, in order
        }
    }
    EXPECT_EQ(BlockCount(pool), 1);
    // All nine bits of the first block are set by now, so this request has to add a block.
    RzUInt8 *tenth = static_cast<RzUInt8 *>(RzEntryPoolAlloc(pool, 0x3000E));
    ASSERT_NE(tenth, nullptr);
    EXPECT_EQ(BlockCount(pool), 2);
    // The new block is scanned first from now on: its entry 1 comes next.
    RzUInt8 *eleventh = static_cast<RzUInt8 *>(RzEntryPoolAlloc(pool, 0x3000E));
    EXPECT_EQ(eleventh - tenth, 4);
    EXPECT_EQ(BlockCount(pool), 2);
    // Freeing entry 0 and 1 of the new block releases it again.
    EXPECT_EQ(RzEntryPoolFree(pool, tenth), pool);
    EXPECT_EQ(RzEntryPoolFree(pool, eleventh), pool);
    EXPECT_EQ(BlockCount(pool), 1);
    RzEntryPoolDelete(pool);
}

TEST_F(BitmapPoolTest, FreeingTheLastUsedEntryReleasesTheBlock) {
    RzEntryPool *pool = RzEntryPoolNew(32, 8, 0, 0x3000E);
    ASSERT_NE(pool, nullptr);
    // RzEntryPoolNew already makes one block, before any entry is asked for.
    EXPECT_EQ(LiveWithHint(0x3000E), 1);
    void *entry = RzEntryPoolAlloc(pool, 0x3000E);
    EXPECT_EQ(LiveWithHint(0x3000E), 1);  // the preallocated block serves it
    EXPECT_EQ(RzEntryPoolFree(pool, entry), pool);
    // The block made in advance is released like any other once its last entry is freed. The pool
    // itself stays usable, and the next request allocates a fresh block.
    EXPECT_EQ(BlockCount(pool), 0);
    EXPECT_EQ(LiveWithHint(0x3000E), 0);
    EXPECT_NE(RzEntryPoolAlloc(pool, 0x3000E), nullptr);
    EXPECT_EQ(LiveWithHint(0x3000E), 1);
    // The entry from the request above is still in use and goes together with its block.
    RzEntryPoolDelete(pool);
}

// Addresses that are not the start of an entry in use are refused and free
// nothing: the end of the entry area, the inside of an entry, an entry freed
// already, memory of another pool.
TEST_F(BitmapPoolTest, FreeRefusesAddressesThatAreNotLiveEntries) {
    const RzUInt32 perBlock = 5;
    RzEntryPool *pool = RzEntryPoolNew(24, perBlock, 8, 0x30005);
    RzEntryPool *other = RzEntryPoolNew(24, perBlock, 8, 0x30005);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(other, nullptr);
    std::vector<RzUInt8 *> entries;
    for (RzUInt32 i = 0; i < perBlock; ++i) {
        entries.push_back(static_cast<RzUInt8 *>(RzEntryPoolAlloc(pool, 0x30005)));
    }
    void *foreign = RzEntryPoolAlloc(other, 0x30005);
    ASSERT_EQ(BlockCount(pool), 1);
    // Keep the last entry's neighbour out of it: free entry 0 so the block
    // has a clear bit whose neighbour an off-by-one would clear.
    ASSERT_EQ(RzEntryPoolFree(pool, entries[0]), pool);

    // One past the last entry. Its offset is 5 * 24, so dividing by the entry size gives index 5,
    // for which the bitmap byte has a bit but the block has no entry.
    RzUInt8 *end = entries[perBlock - 1] + pool->entrySize;
    // By case number: 0 the end of the area, 1 one byte into entry 2, 2 the last byte of entry 3,
    // 3 the entry freed above, 4 an entry of the other pool, 5 null.
    RzUInt8 *const bad[] = {end, entries[2] + 1, entries[3] + pool->entrySize - 1, entries[0],
                            static_cast<RzUInt8 *>(foreign), nullptr};
    for (std::size_t i = 0; i < sizeof(bad) / sizeof(bad[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_EQ(RzEntryPoolFree(pool, bad[i]), nullptr);
        // Four entries must still be in use after each refusal. A wrongly cleared bit would lower
        // this count even if the call itself returned null.
        EXPECT_EQ(UsedEntries(pool).size(), perBlock - 1);
        EXPECT_EQ(BlockCount(pool), 1);
    }
    EXPECT_EQ(RzEntryPoolFree(other, foreign), other);
    RzEntryPoolDelete(other);
    RzEntryPoolDelete(pool);
}

// Frees the entry it is visiting. When that is the last one in use in its block, the block is
// released in the middle of the walk, so the walk has to cope with losing the block it stands on.
void *FreeEntryAndCount(void *entry, void *data) {
    auto *state = static_cast<std::pair<RzEntryPool *, int> *>(data);
    EXPECT_EQ(RzEntryPoolFree(state->first, entry), state->first);
    ++state->second;
    return entry;
}

// Counts before it compares, so the third visit is included in the count and returns null.
void *StopAtThird(void *entry, void *data) {
    int *seen = static_cast<int *>(data);
    return ++*seen == 3 ? nullptr : entry;
}

TEST_F(BitmapPoolTest, EachUsedVisitsInOrderLetsTheCallbackFreeAndStopsAtNull) {
    RzEntryPool *pool = RzEntryPoolNew(16, 4, 0, 0x30005);
    ASSERT_NE(pool, nullptr);
    std::vector<void *> made;
    // With 4 entries to a block, the ten entries lie as 0 to 3, 4 to 7, and 8 to 9. Once entry 1
    // is freed, the walk gives 8, 9, 4, 5, 6, 7, 0, 2, 3.
    for (int i = 0; i < 10; ++i) {
        made.push_back(RzEntryPoolAlloc(pool, 0x30005));
    }
    RzEntryPoolFree(pool, made[1]);
    std::vector<void *> seen = UsedEntries(pool);
    EXPECT_EQ(seen.size(), 9u);
    // Newest block first, entries of a block in bitmap order.
    EXPECT_EQ(seen.front(), made[8]);
    EXPECT_EQ(seen.back(), made[3]);

    int visits = 0;
    // A walk stopped by the callback still returns the pool, so the result does not tell it from a
    // full walk. Only the visit count does.
    EXPECT_EQ(RzEntryPoolEachUsed(pool, StopAtThird, &visits), pool);
    EXPECT_EQ(visits, 3);

    std::pair<RzEntryPool *, int> state(pool, 0);
    EXPECT_EQ(RzEntryPoolEachUsed(pool, FreeEntryAndCount, &state), pool);
    EXPECT_EQ(state.second, 9);
    // The callback freed all nine remaining entries, and each block went with its last one.
    EXPECT_EQ(BlockCount(pool), 0);
    RzEntryPoolDelete(pool);
}

TEST_F(BitmapPoolTest, PurgeReleasesOnlyEmptyBlocks) {
    RzEntryPool *a = RzEntryPoolNewInPlace(16, 4, 0, 3, nullptr, 0x30005);
    RzEntryPool *b = RzEntryPoolNewInPlace(16, 4, 0, 2, nullptr, 0x30007);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    void *kept = RzEntryPoolAlloc(a, 0x30005);
    // Blocks made in advance stay although they are empty, because release happens when an entry
    // is freed. Purging is what removes blocks that were never used.
    EXPECT_EQ(BlockCount(a), 3);
    RzEntryPoolPurge(a);
    // Only the block that holds the kept entry remains. The second pool's two empty blocks are not
    // touched until every pool is purged.
    EXPECT_EQ(BlockCount(a), 1);
    EXPECT_EQ(BlockCount(b), 2);
    RzEntryPoolPurgeAll();
    EXPECT_EQ(BlockCount(b), 0);
    EXPECT_EQ(LiveWithHint(0x30007), 0);
    EXPECT_EQ(RzEntryPoolFree(a, kept), a);
    RzEntryPoolDelete(a);
    RzEntryPoolDelete(b);
}

TEST_F(BitmapPoolTest, BlocksCarryTheHintAndRecordsItsDuration) {
    RzEntryPool *pool = RzEntryPoolNewInPlace(16, 4, 0, 2, nullptr, 0x3000E);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(LiveWithHint(0x3000E), 2);
    // The pool was made with hint 0x3000E, but its record is counted under 0x30000, the same hint
    // without its low bits.
    EXPECT_EQ(LiveWithHint(0x30000), 1);  // the pool of pool records' block
    RzEntryPoolDelete(pool);
}

TEST_F(BitmapPoolTest, BadParametersAreRefused) {
    EXPECT_EQ(RzEntryPoolNew(0, 4, 0, 0x30005), nullptr);
    EXPECT_EQ(RzEntryPoolNew(16, 0, 0, 0x30005), nullptr);
    // Rounding 0xFFFFFFF0 up to a multiple of 64 gives 2^32, which wraps to 0 in 32 bits.
    // Accepting it would make a pool whose entries are far too small.
    EXPECT_EQ(RzEntryPoolNew(0xFFFFFFF0u, 4, 64, 0x30005), nullptr);
    // A refused request leaves nothing behind, not even a block for pool records.
    EXPECT_EQ(Live(), 0);
}

class PlainPoolTest : public MemoryModuleTest {
protected:
    void SetUp() override { Open(true); }
};

TEST_F(PlainPoolTest, PoolsHoldNoBlocksAndEntriesArePlainAllocations) {
    // The request for 2 blocks in advance has no effect in plain mode; only the record is
    // allocated.
    RzEntryPool *pool = RzEntryPoolNewInPlace(20, 8, 4, 2, nullptr, 0x30012);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(BlockCount(pool), 0);
    EXPECT_EQ(LiveWithHint(0x30012), 0);
    // The hint differs from the pool's on purpose: a plain entry is allocated under the hint of
    // this call, not the one the pool was made with.
    void *entry = RzEntryPoolAlloc(pool, 0x30014);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(rztest::Allocator().hints.back(), 0x30014u);
    EXPECT_EQ(LiveWithHint(0x30014), 1);
    EXPECT_EQ(RzEntryPoolFree(pool, entry), pool);
    EXPECT_EQ(LiveWithHint(0x30014), 0);
    RzEntryPoolDelete(pool);
}

// ---------------------------------------------------------------------------
// Arena heap, on a buffer of its own.

class ArenaHeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        heap = RzArenaHeapInit(buffer.data(), static_cast<RzUInt32>(buffer.size()));
        ASSERT_NE(heap, nullptr);
    }
    // The block header starts exactly one granule before the data, so stepping back by
    // RZ_ARENA_GRANULE finds it.
    static RzArenaHeapBlock *BlockOf(void *data) {
        return reinterpret_cast<RzArenaHeapBlock *>(static_cast<RzUInt8 *>(data) - RZ_ARENA_GRANULE);
    }
    static std::ptrdiff_t Distance(void *a, void *b) { return static_cast<RzUInt8 *>(b) - static_cast<RzUInt8 *>(a); }

    std::vector<RzUInt8> buffer = std::vector<RzUInt8>(4096 + 64);
    RzArenaHeap *heap = nullptr;
};

TEST(ArenaHeapInitTest, NeedsOneGranuleOfDataBehindTheHeaders) {
    // The buffer is aligned so that no bytes are lost in front of the heap header. Otherwise the
    // minimum computed below would not be exact.
    alignas(64) static RzUInt8 buffer[256];
    // header, then the first block header at the next 32-byte boundary, then data.
    const RzUInt32 firstBlock = static_cast<RzUInt32>(RZ_ALIGN_UP(sizeof(RzArenaHeap), 32u));
    // One granule holds the block header and the other is the smallest amount of data.
    const RzUInt32 minimum = firstBlock + 2 * RZ_ARENA_GRANULE;
    EXPECT_EQ(RzArenaHeapInit(buffer, 0), nullptr);
    EXPECT_EQ(RzArenaHeapInit(buffer, minimum - 1), nullptr);
    RzArenaHeap *heap = RzArenaHeapInit(buffer, minimum);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->first->size, RZ_ARENA_GRANULE);
    EXPECT_EQ(heap->lowestFree, heap->first);
    void *data = RzArenaHeapAlloc(heap, 32);
    EXPECT_NE(data, nullptr);
    // The only block is in use now, so even one byte is refused.
    EXPECT_EQ(RzArenaHeapAlloc(heap, 1), nullptr);
    RzArenaHeapFree(data);
    // 33 bytes round up to 64, more than the single granule of 32.
    EXPECT_EQ(RzArenaHeapAlloc(heap, 33), nullptr);
    EXPECT_EQ(RzArenaHeapAlloc(heap, 32), data);
}

TEST_F(ArenaHeapTest, SmallRequestsTakeOneGranuleAndAreAligned) {
    void *a = RzArenaHeapAlloc(heap, 1);
    void *b = RzArenaHeapAlloc(heap, 1);
    void *c = RzArenaHeapAlloc(heap, 33);
    void *d = RzArenaHeapAlloc(heap, 1);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(reinterpret_cast<RzUIntPtr>(a) % 32, 0u);
    EXPECT_EQ(BlockOf(a)->size, 32u);
    // 32 bytes of data plus the 32 bytes of the next header. The 33-byte request takes 64 bytes of
    // data, so the step after it is 96.
    EXPECT_EQ(Distance(a, b), 64);
    EXPECT_EQ(Distance(b, c), 64);
    EXPECT_EQ(Distance(c, d), 96);
    // Rounding this size up to a granule would wrap to 0 in 32 bits, and the heap must not take it
    // for a tiny request.
    EXPECT_EQ(RzArenaHeapAlloc(heap, 0xFFFFFFFFu), nullptr);
}

// A free block serving a smaller request is split only when more than two
// granules would remain: 96 data bytes serving 32 stay whole, 128 split.
TEST_F(ArenaHeapTest, SplitsOnlyBlocksWithRoomToSpare) {
    struct Case {
        RzUInt32 freeSize;
        RzUInt32 blockSizeAfter;
    } const cases[] = {{96, 96}, {128, 32}, {64, 64}, {160, 32}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "free block of " << c.freeSize);
        ASSERT_NE(heap = RzArenaHeapInit(buffer.data(), static_cast<RzUInt32>(buffer.size())), nullptr);
        void *hole = RzArenaHeapAlloc(heap, c.freeSize);
        // The guard stays in use between the hole and the free rest of the heap. Without it,
        // freeing the hole would merge the two and its size would no longer be the one under test.
        void *guard = RzArenaHeapAlloc(heap, 32);
        ASSERT_TRUE(hole && guard);
        RzArenaHeapFree(hole);
        ASSERT_EQ(BlockOf(hole)->size, c.freeSize);
        EXPECT_EQ(RzArenaHeapAlloc(heap, 32), hole);
        EXPECT_EQ(BlockOf(hole)->size, c.blockSizeAfter);
        void *next = RzArenaHeapAlloc(heap, 32);
        if (c.blockSizeAfter == 32) {
            EXPECT_EQ(Distance(hole, next), 64);  // served from the split-off rest
        } else {
            // The hole was handed out whole, so the next request comes from the free space behind
            // the guard.
            EXPECT_GT(next, guard);
        }
    }
}

TEST_F(ArenaHeapTest, FreeingFirstThirdSecondMergesIntoOneBlock) {
    void *a = RzArenaHeapAlloc(heap, 32);
    void *b = RzArenaHeapAlloc(heap, 64);
    void *c = RzArenaHeapAlloc(heap, 96);
    void *guard = RzArenaHeapAlloc(heap, 32);
    ASSERT_TRUE(a && b && c && guard);
    RzArenaHeapFree(a);
    RzArenaHeapFree(c);
    // The middle block goes last, so this one call has to merge with a free block on both sides.
    RzArenaHeapFree(b);
    RzArenaHeapBlock *merged = BlockOf(a);
    // The data sizes add up to 192, and the headers of the second and third block, 32 bytes each,
    // become data as well: 256 in all.
    EXPECT_EQ(merged->size, 32u + 64u + 96u + 64u);
    EXPECT_EQ(merged->used & 1, 0u);
    EXPECT_EQ(merged->next, BlockOf(guard));
    // The links must agree in both directions, since the block after the merged range used to
    // point back to the third block.
    EXPECT_EQ(BlockOf(guard)->prev, merged);
    EXPECT_EQ(heap->lowestFree, merged);
    // An exact fit: all 256 bytes are usable as one block again.
    EXPECT_EQ(RzArenaHeapAlloc(heap, 256), a);
}

TEST_F(ArenaHeapTest, FillsUpAndReturnsToOneFreeBlock) {
    const RzUInt32 capacity = heap->first->size;
    std::vector<void *> blocks;
    for (void *p; (p = RzArenaHeapAlloc(heap, 100)) != nullptr;) {
        std::memset(p, 0xAB, 100);
        blocks.push_back(p);
    }
    // A request for 100 bytes takes 128 plus a 32-byte header, so 160. The capacity leaves out the
    // first block's header, hence the added 32. A capacity of 4000 would give 4032 / 160 = 25
    // blocks.
    EXPECT_EQ(blocks.size(), (capacity + 32) / 160);
    // Every other block, then the rest: the heap is one free block again.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        RzArenaHeapFree(blocks[i]);
    }
    EXPECT_EQ(RzArenaHeapAlloc(heap, 100), blocks[0]);  // the lowest free block
    RzArenaHeapFree(blocks[0]);
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        RzArenaHeapFree(blocks[i]);
    }
    EXPECT_EQ(heap->first->size, capacity);
    EXPECT_EQ(heap->first->next, nullptr);
    // One request for the full capacity succeeds only if no header or gap was left behind by the
    // merging.
    EXPECT_NE(RzArenaHeapAlloc(heap, capacity), nullptr);
}

// ---------------------------------------------------------------------------
// Growable arrays.

class GrowArrayTest : public MemoryModuleTest {
protected:
    void SetUp() override { Open(false); }
};

TEST_F(GrowArrayTest, GrowsByAQuarterAndKeepsItsEntries) {
    RzGrowArray *array = RzGrowArrayNew(sizeof(RzInt32), 0x301A9);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(LiveWithHint(0x30000), 1);  // the header
    EXPECT_EQ(LiveWithHint(0x301A9), 1);  // the entries (resizable)
    // The storage for entries exists already, but the data pointer is null as long as the array
    // holds no entries.
    EXPECT_EQ(RzGrowArrayData(array), nullptr);
    // The pushes are running totals. A full array grows by its capacity / 4, rounded down: 20 + 5
    // = 25, 25 + 6 = 31, 31 + 7 = 38, 38 + 9 = 47. At exactly 25 pushes the array is full but has
    // not grown yet.
    const struct {
        RzInt32 pushes;
        RzInt32 capacity;
    } steps[] = {{20, 20}, {21, 25}, {25, 25}, {26, 31}, {32, 38}, {39, 47}};
    RzInt32 pushed = 0;
    for (const auto &step : steps) {
        for (; pushed < step.pushes; ++pushed) {
            RzInt32 *slot = static_cast<RzInt32 *>(RzGrowArrayPush(array, 0x301A9));
            ASSERT_NE(slot, nullptr);
            *slot = pushed * 7;
        }
        EXPECT_EQ(array->capacity, step.capacity) << "after " << step.pushes << " pushes";
    }
    EXPECT_EQ(RzGrowArrayCount(array), 39);
    for (RzInt32 i = 0; i < 39; ++i) {
        // The entries have been through four growths by now, so each value shows that its contents
        // were carried over.
        ASSERT_EQ(*static_cast<RzInt32 *>(RzGrowArrayAt(array, i)), i * 7);
    }
    EXPECT_EQ(RzGrowArrayData(array), RzGrowArrayAt(array, 0));
    EXPECT_EQ(RzGrowArrayReset(array), array);
    EXPECT_EQ(RzGrowArrayCount(array), 0);
    // A reset drops the entries but keeps the storage for later pushes.
    EXPECT_EQ(array->capacity, 47);
    EXPECT_EQ(RzGrowArrayDelete(array), 1);
}

TEST_F(GrowArrayTest, PushManyOnAFullArrayGrowsByAQuarterPlusN) {
    RzGrowArray *array = RzGrowArrayNew(8, 0x301A9);
    ASSERT_NE(array, nullptr);
    for (int i = 0; i < 20; ++i) {
        *static_cast<RzUInt64 *>(RzGrowArrayPush(array, 0x301A9)) = static_cast<RzUInt64>(i);
    }
    EXPECT_EQ(array->capacity, 20);
    RzUInt8 *first = static_cast<RzUInt8 *>(RzGrowArrayPushMany(array, 10, 0x301A9));
    ASSERT_NE(first, nullptr);
    // A quarter of 20 is 5, and the 10 requested slots come on top: 20 + 5 + 10 = 35.
    EXPECT_EQ(array->capacity, 35);
    // The result points to the first of the new slots, which follow one another; the caller fills
    // them in.
    EXPECT_EQ(first, RzGrowArrayAt(array, 20));
    std::memset(first, 0, 10 * 8);
    EXPECT_EQ(RzGrowArrayCount(array), 30);
    EXPECT_EQ(*static_cast<RzUInt64 *>(RzGrowArrayAt(array, 19)), 19u);
    // A negative count is refused and leaves the number of entries as it was.
    EXPECT_EQ(RzGrowArrayPushMany(array, -1, 0x301A9), nullptr);
    EXPECT_EQ(RzGrowArrayCount(array), 30);
    RzGrowArrayDelete(array);
}

TEST_F(GrowArrayTest, DetachHandsOverTheEntriesOrFreesAnEmptyArray) {
    RzGrowArray *empty = RzGrowArrayNew(4, 0x301A9);
    ASSERT_NE(empty, nullptr);
    // With no entries there is nothing to hand over, so the header and the unused storage are both
    // freed and the caller gets null.
    EXPECT_EQ(RzGrowArrayDetach(empty), nullptr);
    EXPECT_EQ(Live(), 0);

    RzGrowArray *array = RzGrowArrayNew(4, 0x301A9);
    ASSERT_NE(array, nullptr);
    *static_cast<RzInt32 *>(RzGrowArrayPush(array, 0x301A9)) = 42;
    RzInt32 *entries = static_cast<RzInt32 *>(RzGrowArrayDetach(array));
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries[0], 42);
    // The header is gone and only the entries remain. They belong to the caller now, who frees
    // them with RzEngineFree.
    EXPECT_EQ(Live(), 1);
    RzEngineFree(entries);
}

// ---------------------------------------------------------------------------
// Out of memory, in a started engine so that errors are recorded: every
// allocation of the run is failed in turn; each step either works or returns
// null with 0x80000013, and nothing is left allocated at the end.

class MemoryOutOfMemoryTest : public rztest::EngineTest, public ::testing::WithParamInterface<RzUInt32> {
protected:
    MemoryOutOfMemoryTest() { options.bootFlags = GetParam(); }
};

// Takes the recorded error after a step and checks it against the result: no error for a non-null
// result, the out-of-memory error with plugin id 0 for null. Returns whether the step worked. The
// error is taken on success too, so that one left behind is noticed at the step that caused it.
bool ExpectNoMemory(const void *result) {
    const RzErrorInfo error = rztest::TakeError();
    if (result != nullptr) {
        EXPECT_EQ(error.code, static_cast<RzInt32>(RZ_ERR_NONE));
        return true;
    }
    EXPECT_EQ(error.pluginId, 0);
    EXPECT_EQ(error.code, static_cast<RzInt32>(RZ_ERR_NO_MEMORY));
    return false;
}

// Creates a pool, fills several blocks, walks it, frees everything, and grows
// an array. Returns true when no step failed.
bool PoolAndArrayWorkload() {
    bool complete = true;
    // Two blocks of three entries are made in advance, so creation already allocates several
    // times. Ten entries need four blocks, which makes the later requests allocate as well.
    RzEntryPool *pool = RzEntryPoolNewInPlace(24, 3, 16, 2, nullptr, 0x3000E);
    if (!ExpectNoMemory(pool)) {
        return false;
    }
    std::vector<void *> entries;
    for (int i = 0; i < 10; ++i) {
        void *entry = RzEntryPoolAlloc(pool, 0x3000E);
        if (!ExpectNoMemory(entry)) {
            complete = false;
            // The loop goes on after a failure, to show that the pool still works. Only entries
            // that were really handed out are stored, so the frees below match them.
            continue;
        }
        entries.push_back(entry);
    }
    std::vector<void *> seen;
    if (!ExpectNoMemory(RzEntryPoolEachUsed(pool, CountEntry, &seen))) {
        complete = false;
    }
    for (void *entry : entries) {
        // Each entry is freed by hand because the workload also runs in plain mode, where deleting
        // the pool would not free them.
        EXPECT_EQ(RzEntryPoolFree(pool, entry), pool);
    }
    RzEntryPoolDelete(pool);

    RzGrowArray *array = RzGrowArrayNew(16, 0x301A9);
    if (!ExpectNoMemory(array)) {
        // The pool has been deleted by now, so leaving early leaks nothing.
        return false;
    }
    // Thirty pushes pass the starting capacity of 20 and grow the array twice, at the 21st and the
    // 26th push.
    for (int i = 0; i < 30; ++i) {
        const RzInt32 before = RzGrowArrayCount(array);
        void *slot = RzGrowArrayPush(array, 0x301A9);
        if (!ExpectNoMemory(slot)) {
            // A failed push must not count a slot that the caller never received.
            EXPECT_EQ(RzGrowArrayCount(array), before);
            complete = false;
        }
    }
    RzGrowArrayDelete(array);
    return complete;
}

TEST_P(MemoryOutOfMemoryTest, EveryFailedAllocationIsReportedAndNothingLeaks) {
    // The workload checks every error itself as it goes.
    rztest::OutOfMemoryOptions oom;
    oom.error = 0;
    oom.limit = 200;
    rztest::OutOfMemorySweep(PoolAndArrayWorkload, oom);
}

INSTANTIATE_TEST_SUITE_P(BitmapAndPlain, MemoryOutOfMemoryTest, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<RzUInt32> &info) {
                             return info.param ? "Plain" : "Bitmap";
                         });

}  // namespace
