// The resource arena module: entries, eviction across frames, the two lists,
// and the buffer's life with the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "badevice.h"
#include "plcore/baresour.h"
#include "plcore/resmem.h"
#include "rzmodules.h"
#include "rztestsupport.h"

namespace {

const RzMemoryHint kArenaBufferHint = 0x4040B;

// An object that owns one arena entry through its slot.
struct Owner {
    int id = 0;
    RzArenaEntry *slot = nullptr;
};

std::vector<int> destroyed;

void RecordDestroy(RzArenaEntry *entry) { destroyed.push_back(static_cast<Owner *>(entry->owner)->id); }

// Data size that makes an entry (header and data) exactly `bytes` long.
RzUInt32 DataSizeFor(RzUInt32 bytes) { return bytes - static_cast<RzUInt32>(sizeof(RzArenaEntry)); }

// Ids of the owners on a list, front to back, checking every link both ways.
std::vector<int> ListIds(const RzListNode *head) {
    std::vector<int> ids;
    const RzListNode *prev = head;
    for (const RzListNode *node = head->next; node != head; node = node->next) {
        EXPECT_EQ(node->prev, prev);
        const RzArenaEntry *entry = RZ_CONTAINER(const_cast<RzListNode *>(node), RzArenaEntry, link);
        ids.push_back(static_cast<Owner *>(entry->owner)->id);
        prev = node;
        if (ids.size() > 1000) {
            ADD_FAILURE() << "list does not return to its head";
            break;
        }
    }
    EXPECT_EQ(head->prev, prev);
    return ids;
}

class ArenaTest : public rztest::EngineTest {
protected:
    ArenaTest() { options.arenaSize = 16 * 1024; }
    void SetUp() override {
        destroyed.clear();
        rztest::EngineTest::SetUp();
        arena = RzResourceArenaGet();
        ASSERT_NE(arena, nullptr);
    }
    // Owners live as long as the fixture: entries still alive at the end of
    // a test are destroyed when the engine stops, after the test body.
    Owner &NewOwner(int id) {
        owners.emplace_back();
        owners.back().id = id;
        return owners.back();
    }
    RzArenaEntry *Alloc(Owner &owner, RzUInt32 size) {
        return RzArenaEntryAlloc(&owner, &owner.slot, size, RecordDestroy);
    }
    // The heads must be the arena record's own, one per role.
    void ExpectHeadsInRecord() {
        EXPECT_TRUE(arena->current == &arena->lists[0] || arena->current == &arena->lists[1]);
        EXPECT_TRUE(arena->older == &arena->lists[0] || arena->older == &arena->lists[1]);
        EXPECT_NE(arena->current, arena->older);
    }

    RzResourceArena *arena = nullptr;
    std::deque<Owner> owners;
};

TEST_F(ArenaTest, OpenMakesTheBufferWithItsHeap) {
    EXPECT_EQ(arena->arenaSize, 16u * 1024u);
    EXPECT_NE(arena->heap, nullptr);
    EXPECT_EQ(rztest::Allocator().liveByHint[kArenaBufferHint], 1);
    EXPECT_EQ(arena->usedBytes, 0u);
    EXPECT_EQ(arena->evictedThisFrame, 0u);
    EXPECT_EQ(arena->current, &arena->lists[0]);
    EXPECT_EQ(arena->older, &arena->lists[1]);
    EXPECT_TRUE(RzListEmpty(arena->current));
    EXPECT_TRUE(RzListEmpty(arena->older));
}

TEST_F(ArenaTest, AllocFillsEntryAndSlotAndFreeUndoesIt) {
    Owner &owner = NewOwner(1);
    RzArenaEntry *entry = Alloc(owner, 100);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(owner.slot, entry);
    EXPECT_EQ(entry->owner, &owner);
    EXPECT_EQ(entry->ownerSlot, &owner.slot);
    EXPECT_EQ(entry->size, 100u);
    EXPECT_EQ(arena->usedBytes, 100u);
    EXPECT_EQ(reinterpret_cast<RzUIntPtr>(RzArenaEntryData(entry)) % alignof(void *), 0u);
    std::memset(RzArenaEntryData(entry), 0x5A, 100);
    EXPECT_EQ(ListIds(arena->current), std::vector<int>{1});

    EXPECT_EQ(RzArenaEntryFree(entry), 1);
    EXPECT_EQ(destroyed, std::vector<int>{1});
    EXPECT_EQ(owner.slot, nullptr);
    EXPECT_EQ(arena->usedBytes, 0u);
    EXPECT_TRUE(RzListEmpty(arena->current));
}

// An owner whose slot already holds a newer entry keeps it when the old one
// goes.
TEST_F(ArenaTest, FreeLeavesASlotThatPointsElsewhere) {
    Owner &owner = NewOwner(1);
    RzArenaEntry *old = Alloc(owner, 64);
    RzArenaEntry *newer = Alloc(owner, 64);
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(owner.slot, newer);
    RzArenaEntryFree(old);
    EXPECT_EQ(owner.slot, newer);
    RzArenaEntryFree(newer);
    EXPECT_EQ(owner.slot, nullptr);
}

// Entries made or used in the frame being drawn are never evicted: when they
// fill the arena the request fails with error 12 and clears its slot.
TEST_F(ArenaTest, FullCurrentFrameFailsWithError12AndKeepsItsEntries) {
    std::vector<Owner *> made;
    for (;;) {
        ASSERT_LT(made.size(), 64u);
        Owner &owner = NewOwner(static_cast<int>(made.size()));
        if (Alloc(owner, 1000) == nullptr) {
            break;
        }
        made.push_back(&owner);
    }
    EXPECT_GT(made.size(), 10u);
    const RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, RZ_PLUGIN_CORE);
    EXPECT_EQ(error.code, RZ_CORE_ERR_ARENA_FULL);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(arena->evictedThisFrame, 0u);
    EXPECT_EQ(arena->usedBytes, static_cast<RzUInt32>(made.size()) * 1000u);
    for (Owner *owner : made) {
        EXPECT_NE(owner->slot, nullptr) << owner->id;
    }
    // A failed request clears a slot that held something.
    Owner &stale = NewOwner(99);
    stale.slot = made[0]->slot;
    EXPECT_EQ(Alloc(stale, 1000), nullptr);
    EXPECT_EQ(stale.slot, nullptr);
    rztest::TakeError();
}

// Frame by frame the older list keeps most recently used first; eviction
// takes its end, and an entry used in this frame is safe.
TEST_F(ArenaTest, EvictsOlderEntriesLeastRecentlyUsedFirst) {
    Owner &a = NewOwner(1), &b = NewOwner(2), &c = NewOwner(3);
    ASSERT_NE(Alloc(a, 1000), nullptr);
    ASSERT_NE(Alloc(b, 1000), nullptr);
    RzResourceArenaNewFrame();
    ExpectHeadsInRecord();
    EXPECT_EQ(ListIds(arena->older), (std::vector<int>{2, 1}));
    EXPECT_TRUE(ListIds(arena->current).empty());
    ASSERT_NE(Alloc(c, 1000), nullptr);
    RzResourceArenaNewFrame();
    ExpectHeadsInRecord();
    EXPECT_EQ(ListIds(arena->older), (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(ListIds(arena->current).empty());

    RzArenaEntryUse(a.slot);
    EXPECT_EQ(ListIds(arena->current), std::vector<int>{1});
    EXPECT_EQ(ListIds(arena->older), (std::vector<int>{3, 2}));

    std::size_t made = 0;
    for (;; ++made) {
        ASSERT_LT(made, 64u);
        if (Alloc(NewOwner(100 + static_cast<int>(made)), 1000) == nullptr) {
            break;
        }
    }
    EXPECT_EQ(destroyed, (std::vector<int>{2, 3}));
    EXPECT_EQ(b.slot, nullptr);
    EXPECT_EQ(c.slot, nullptr);
    EXPECT_NE(a.slot, nullptr);
    EXPECT_EQ(rztest::TakeError().code, RZ_CORE_ERR_ARENA_FULL);
    EXPECT_TRUE(ListIds(arena->older).empty());
    EXPECT_EQ(ListIds(arena->current).size(), made + 1);
    EXPECT_EQ(arena->usedBytes, static_cast<RzUInt32>(made + 1) * 1000u);
}

// After many frame flips both lists are still whole circles through the
// heads in the arena record, and entries can be freed from any position.
TEST_F(ArenaTest, FrameFlipsKeepBothListsLinked) {
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_NE(Alloc(NewOwner(frame + 1), 200), nullptr);
        RzResourceArenaNewFrame();
        ExpectHeadsInRecord();
    }
    EXPECT_EQ(ListIds(arena->older), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_TRUE(ListIds(arena->current).empty());

    RzArenaEntryUse(owners[2].slot);
    ASSERT_NE(Alloc(NewOwner(5), 200), nullptr);
    EXPECT_EQ(ListIds(arena->current), (std::vector<int>{5, 3}));
    RzResourceArenaNewFrame();
    EXPECT_EQ(ListIds(arena->older), (std::vector<int>{5, 3, 4, 2, 1}));

    RzArenaEntryFree(owners[4].slot);  // front
    RzArenaEntryFree(owners[1].slot);  // middle
    RzArenaEntryFree(owners[0].slot);  // end
    EXPECT_EQ(ListIds(arena->older), (std::vector<int>{3, 4}));
    RzResourceArenaNewFrame();
    RzResourceArenaNewFrame();
    EXPECT_EQ(ListIds(arena->older), (std::vector<int>{3, 4}));

    EXPECT_EQ(RzArenaEmpty(), 1);
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(owners[2].slot, nullptr);
    EXPECT_EQ(owners[3].slot, nullptr);
    EXPECT_EQ(arena->usedBytes, 0u);
    EXPECT_TRUE(ListIds(arena->older).empty());
    EXPECT_TRUE(ListIds(arena->current).empty());
}

// Freed neighbours merge so that a larger entry fits in their place without
// evicting anything; a small entry in a large hole splits it.
TEST_F(ArenaTest, FreedNeighboursMergeAndLargeHolesSplit) {
    for (int made = 0;; ++made) {
        ASSERT_LT(made, 64);
        if (Alloc(NewOwner(made), DataSizeFor(1024)) == nullptr) {
            break;
        }
    }
    rztest::TakeError();
    ASSERT_GE(owners.size(), 5u);
    RzArenaEntry *second = owners[1].slot;
    RzArenaEntryFree(owners[1].slot);
    RzArenaEntryFree(owners[2].slot);

    Owner &big = NewOwner(200);
    EXPECT_EQ(Alloc(big, DataSizeFor(2 * 1024 + 32)), second);
    RzArenaEntryFree(big.slot);
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 200}));

    EXPECT_EQ(Alloc(NewOwner(201), DataSizeFor(64)), second);
    EXPECT_EQ(reinterpret_cast<RzUInt8 *>(Alloc(NewOwner(202), DataSizeFor(64))),
              reinterpret_cast<RzUInt8 *>(second) + 64 + RZ_ARENA_GRANULE);
    EXPECT_EQ(destroyed.size(), 3u);
}

// Entries made outside the arena (link.next null) are freed through the
// allocator table and are not moved by use.
TEST_F(ArenaTest, EntriesMadeOutsideTheArenaAreFreedPlainly) {
    Owner &owner = NewOwner(7);
    RzArenaEntry *entry = static_cast<RzArenaEntry *>(RzMalloc(sizeof(RzArenaEntry) + 64, 0x3050D));
    ASSERT_NE(entry, nullptr);
    entry->link.next = nullptr;
    entry->link.prev = nullptr;
    entry->size = 64;
    entry->owner = &owner;
    entry->ownerSlot = &owner.slot;
    entry->destroy = RecordDestroy;
    owner.slot = entry;
    RzArenaEntryUse(entry);
    EXPECT_TRUE(RzListEmpty(arena->current));
    EXPECT_EQ(RzArenaEntryFree(entry), 1);
    EXPECT_EQ(destroyed, std::vector<int>{7});
    EXPECT_EQ(owner.slot, nullptr);
    EXPECT_EQ(rztest::Allocator().liveByHint.count(0x3050D), 0u);
    EXPECT_EQ(arena->usedBytes, 0u);
}

class EmptyArenaTest : public ArenaTest {
protected:
    EmptyArenaTest() { options.arenaSize = 0; }
};

TEST_F(EmptyArenaTest, WithoutAHeapEveryRequestFails) {
    EXPECT_EQ(arena->heap, nullptr);
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kArenaBufferHint), 0u);
    Owner &owner = NewOwner(1);
    owner.slot = reinterpret_cast<RzArenaEntry *>(&owner);
    EXPECT_EQ(Alloc(owner, 16), nullptr);
    EXPECT_EQ(owner.slot, nullptr);
    const RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, RZ_PLUGIN_CORE);
    EXPECT_EQ(error.code, RZ_CORE_ERR_ARENA_FULL);
    RzResourceArenaNewFrame();
    EXPECT_EQ(RzArenaEmpty(), 1);
}

// A buffer too small to hold one granule of data fails the engine start,
// leaving nothing allocated.
TEST(ArenaStartTest, TooSmallBufferFailsTheStart) {
    rztest::EngineOptions options;
    options.arenaSize = 40;
    EXPECT_FALSE(rztest::StartEngine(options));
    EXPECT_EQ(RzResourceArenaGet(), nullptr);
    rztest::StopEngine();
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
}

// Fails each allocation of engine open and start in turn (the arena buffer
// among them): the start either succeeds or fails, and nothing leaks.
long failOffset = 0;

TEST(ArenaStartTest, OutOfMemoryDuringStartLeavesNothing) {
    // Where the arena buffer comes in a clean start.
    ASSERT_TRUE(rztest::StartEngine());
    const std::vector<RzMemoryHint> &hints = rztest::Allocator().hints;
    const long bufferCall = static_cast<long>(std::find(hints.begin(), hints.end(), kArenaBufferHint) - hints.begin());
    ASSERT_LT(bufferCall, static_cast<long>(hints.size()));
    const long cleanCalls = rztest::Allocator().totalCalls;
    rztest::StopEngine();
    ASSERT_EQ(rztest::Allocator().liveBlocks, 0);

    bool bufferFailed = false;
    for (failOffset = 0; failOffset <= cleanCalls; ++failOffset) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << failOffset);
        const bool started = rztest::StartEngine(rztest::EngineOptions(), [] {
            rztest::Allocator().failAt = rztest::Allocator().totalCalls + failOffset;
        });
        const bool failedCall = rztest::Allocator().failAt >= 0 &&
                                rztest::Allocator().failAt < rztest::Allocator().totalCalls;
        if (rztest::Allocator().failAt == bufferCall) {
            EXPECT_FALSE(started);
            EXPECT_EQ(rztest::Allocator().liveByHint.count(kArenaBufferHint), 0u);
            bufferFailed = true;
        }
        if (!failedCall) {
            EXPECT_TRUE(started);
        }
        rztest::Allocator().failAt = -1;
        rztest::StopEngine();
        ASSERT_EQ(rztest::Allocator().liveBlocks, 0);
        if (!failedCall) {
            break;
        }
    }
    EXPECT_TRUE(bufferFailed);
}

}  // namespace
