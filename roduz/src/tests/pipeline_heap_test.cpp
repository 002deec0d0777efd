// Pipeline heap: sizes, the block chain and free table through splits,
// merges, growth and resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pipe/p2/p2core.h"
#include "rztestsupport.h"

namespace {

class PipelineHeapTest : public rztest::EngineTest {};

// Walks the block chain, checking its links and that the free table names
// exactly the free blocks. Returns the free blocks' sizes in chain order.
std::vector<RzUInt32> FreeSizes(const RzRenderHeap *heap) {
    std::vector<RzUInt32> sizes;
    RzUInt32 freeBlocks = 0;
    for (RzRenderHeapBlock *block = heap->headBlock; block != nullptr; block = block->next) {
        if (block->next != nullptr) {
            EXPECT_EQ(block->next->prev, block);
        }
        if (block->freeEntry != nullptr) {
            freeBlocks++;
            EXPECT_EQ(block->freeEntry->block, block);
            EXPECT_EQ(block->freeEntry->size, block->size);
            EXPECT_GE(block->freeEntry, heap->freeTable);
            EXPECT_LT(block->freeEntry, heap->freeTable + heap->freeUsed);
            sizes.push_back(block->size);
        }
    }
    EXPECT_EQ(freeBlocks, heap->freeUsed);
    return sizes;
}

TEST_F(PipelineHeapTest, CreateRoundsSizeAndHasOneFreeBlockBetweenSentinels) {
    struct Case {
        RzUInt32 asked;
        RzUInt32 superBlockSize;
    };
    const Case cases[] = {{0, 1024}, {100, 1024}, {1024, 1024}, {1025, 1056}, {4096, 4096}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        RzRenderHeap *heap = RzRenderHeapCreate(c.asked);
        ASSERT_NE(heap, nullptr);
        EXPECT_EQ(heap->superBlockSize, c.superBlockSize);
        EXPECT_EQ(heap->dirty, 0u);
        EXPECT_EQ(FreeSizes(heap), std::vector<RzUInt32>{c.superBlockSize - 96});
        // Start sentinel, the free block, end sentinel, and nothing else.
        RzRenderHeapBlock *start = heap->headBlock;
        EXPECT_EQ(start->size, 0u);
        EXPECT_EQ(start->prev, nullptr);
        EXPECT_EQ(start->freeEntry, nullptr);
        EXPECT_EQ(reinterpret_cast<RzUIntPtr>(start) % 128, 0u);
        RzRenderHeapBlock *end = start->next->next;
        EXPECT_EQ(end->size, 0u);
        EXPECT_EQ(end->next, nullptr);
        EXPECT_EQ(reinterpret_cast<RzUInt8 *>(end) + 32, reinterpret_cast<RzUInt8 *>(start) + c.superBlockSize);
        RzRenderHeapDestroy(heap);
    }
    RzRenderHeapDestroy(nullptr);
}

TEST_F(PipelineHeapTest, ModuleMakesTheEngineHeap) {
    RzRenderHeap *heap = RzRenderHeapGetGlobal();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->superBlockSize, 4096u);
    EXPECT_EQ(heap->dirty, 0u);
}

TEST_F(PipelineHeapTest, SplitAndMergeKeepChainAndTableInStep) {
    RzRenderHeap *heap = RzRenderHeapCreate(1024);
    ASSERT_NE(heap, nullptr);
    void *a = RzRenderHeapAlloc(heap, 20);   // 32
    void *b = RzRenderHeapAlloc(heap, 64);
    void *c = RzRenderHeapAlloc(heap, 32);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(reinterpret_cast<RzUIntPtr>(a) % 32, 0u);
    EXPECT_EQ(heap->dirty, 1u);
    // Three blocks carved from the front, the rest still one free block.
    EXPECT_EQ(FreeSizes(heap), std::vector<RzUInt32>{928 - 3 * 32 - 32 - 64 - 32});

    RzRenderHeapFree(heap, b);  // both neighbours in use: a new entry
    EXPECT_EQ(FreeSizes(heap), (std::vector<RzUInt32>{64, 704}));
    RzRenderHeapFree(heap, a);  // start sentinel before it never merges; b after it does
    EXPECT_EQ(FreeSizes(heap), (std::vector<RzUInt32>{32 + 32 + 64, 704}));
    RzRenderHeapFree(heap, c);  // both neighbours free: one block, one entry fewer
    EXPECT_EQ(FreeSizes(heap), std::vector<RzUInt32>{128 + 32 + 704 + 64});
    EXPECT_EQ(heap->freeUsed, 1u);

    // Freeing a block twice is refused and changes nothing.
    void *d = RzRenderHeapAlloc(heap, 32);
    RzRenderHeapFree(heap, d);
    RzRenderHeapFree(heap, d);
    RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(static_cast<RzUInt32>(error.code), RZ_ERR_PIPELINE_HEAP);
    EXPECT_EQ(FreeSizes(heap), std::vector<RzUInt32>{928});
    RzRenderHeapDestroy(heap);
}

TEST_F(PipelineHeapTest, GrowsSuperBlocksAndResetLeavesOneEntryEach) {
    RzRenderHeap *heap = RzRenderHeapCreate(1024);
    ASSERT_NE(heap, nullptr);
    std::vector<void *> blocks;
    // 40 blocks of 32 bytes (64 with their headers) need a second super block.
    for (int i = 0; i < 40; i++) {
        blocks.push_back(RzRenderHeapAlloc(heap, 32));
        ASSERT_NE(blocks.back(), nullptr);
    }
    void *large = RzRenderHeapAlloc(heap, 3000);  // larger than a super block
    ASSERT_NE(large, nullptr);
    // Every other block freed: more free blocks than the table's first 32 entries.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        RzRenderHeapFree(heap, blocks[i]);
    }
    EXPECT_GT(heap->freeUsed, 20u);
    FreeSizes(heap);

    RzUInt32 superBlocks = 0;
    for (RzRenderHeapSuperBlock *s = heap->head; s != nullptr; s = s->next) {
        superBlocks++;
    }
    EXPECT_GE(superBlocks, 3u);
    ASSERT_TRUE(RzRenderHeapReset(heap));
    EXPECT_EQ(heap->dirty, 0u);
    EXPECT_EQ(heap->freeUsed, superBlocks);
    std::vector<RzUInt32> sizes = FreeSizes(heap);
    for (RzRenderHeapSuperBlock *s = heap->head; s != nullptr; s = s->next) {
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), s->size - 96), sizes.end());
    }
    RzRenderHeapDestroy(heap);
}

TEST_F(PipelineHeapTest, FreeTableGrowthFailureKeepsBlockInUse) {
    RzRenderHeap *heap = RzRenderHeapCreate(8192);
    ASSERT_NE(heap, nullptr);
    std::vector<void *> blocks;
    for (int i = 0; i < 70; i++) {
        blocks.push_back(RzRenderHeapAlloc(heap, 32));
        ASSERT_NE(blocks.back(), nullptr);
    }
    // 31 isolated free blocks and the free tail fill the table's first 32 entries.
    for (int i = 0; i < 62; i += 2) {
        RzRenderHeapFree(heap, blocks[i]);
    }
    ASSERT_EQ(heap->freeUsed, 32u);
    ASSERT_EQ(heap->freeAllocated, 32u);
    rztest::Allocator().failAt = rztest::Allocator().totalCalls;
    RzRenderHeapFree(heap, blocks[62]);
    rztest::Allocator().failAt = -1;
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_NO_MEMORY);
    EXPECT_EQ(heap->freeAllocated, 32u);
    EXPECT_EQ(heap->freeUsed, 32u);
    RzRenderHeapBlock *kept = static_cast<RzRenderHeapBlock *>(blocks[62]) - 1;
    EXPECT_EQ(kept->freeEntry, nullptr);
    FreeSizes(heap);
    // The table grows on the next try.
    RzRenderHeapFree(heap, blocks[62]);
    EXPECT_EQ(heap->freeUsed, 33u);
    FreeSizes(heap);
    RzRenderHeapDestroy(heap);
}

TEST_F(PipelineHeapTest, CreateFailsCleanlyWhenMemoryRunsOut) {
    const long calls = rztest::OutOfMemorySweep([] {
        RzRenderHeap *heap = RzRenderHeapCreate(1024);
        if (heap == nullptr) return false;
        RzRenderHeapDestroy(heap);
        return true;
    });
    EXPECT_GE(calls, 3);  // record, super block, free table
}

}  // namespace
