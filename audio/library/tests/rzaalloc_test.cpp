// Free lists, heaps and pointer lists.
#include <cstring>

#include "rzaos.h"
#include "rzatestfixture.h"

namespace {

using rzatest::AudioTest;

RzInt32 Blocks(RzaFreeList *list) { return RzaRingCount(&list->blocks, nullptr, nullptr); }
RzInt32 Chunks(RzaHeap *heap) { return RzaRingCount(&heap->chunks, nullptr, nullptr); }

const RzMemoryHint kHint = 0x30800;

class FreeListTest : public AudioTest {};

struct LayoutCase {
    RzUInt32 size, alignment, perBlock;
    RzUInt32 wantSize, wantAlignment, wantBitmapBytes;
};

TEST_F(FreeListTest, ElementSizeAlignmentAndBitmapFollowTheRequest) {
    const LayoutCase cases[] = {
        {10, 4, 3, 12, 4, 1},   // size rounded up to the alignment
        {10, 0, 8, 10, 1, 1},   // alignment 0 behaves as 1
        {1, 8, 9, 8, 8, 2},
        {24, 16, 16, 32, 16, 2},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.size * 100 + c.alignment);
        RzaFreeList *list = RzaFreeListCreate(c.size, c.perBlock, c.alignment, 0, nullptr, kHint);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->elementSize, c.wantSize);
        EXPECT_EQ(list->alignment, c.wantAlignment);
        EXPECT_EQ(list->bitmapBytes, c.wantBitmapBytes);
        for (RzUInt32 i = 0; i < c.perBlock + 1; ++i) {
            void *element = RzaFreeListAlloc(list, kHint);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(element) % c.wantAlignment, 0u);
            std::memset(element, 0xA5, c.size);
        }
        RzaFreeListDestroy(list);
    }
}

TEST_F(FreeListTest, ThreePerBlockFillsOneBlockThenOpensAnotherAtTheFront) {
    RzaFreeList *list = RzaFreeListCreate(10, 3, 4, 0, nullptr, kHint);
    ASSERT_NE(list, nullptr);
    RzUInt8 *a = static_cast<RzUInt8 *>(RzaFreeListAlloc(list, kHint));
    RzUInt8 *b = static_cast<RzUInt8 *>(RzaFreeListAlloc(list, kHint));
    RzUInt8 *c = static_cast<RzUInt8 *>(RzaFreeListAlloc(list, kHint));
    EXPECT_EQ(b, a + 12);
    EXPECT_EQ(c, a + 24);
    RzListNode *first = list->blocks.next;
    EXPECT_EQ(*reinterpret_cast<RzUInt8 *>(first + 1), 0xE0);  // three most significant bits
    EXPECT_EQ(Blocks(list), 1);

    RzUInt8 *d = static_cast<RzUInt8 *>(RzaFreeListAlloc(list, kHint));
    EXPECT_EQ(Blocks(list), 2);
    EXPECT_NE(list->blocks.next, first);  // the new block is searched first
    EXPECT_EQ(list->blocks.prev, first);

    // Emptying the second block frees it; emptying the last one keeps it.
    RzaFreeListFree(list, d);
    EXPECT_EQ(Blocks(list), 1);
    RzaFreeListFree(list, a);
    RzaFreeListFree(list, b);
    RzaFreeListFree(list, c);
    EXPECT_EQ(Blocks(list), 1);
    EXPECT_EQ(RzaFreeListAlloc(list, kHint), a);  // the first free element again
    RzaFreeListDestroy(list);
}

TEST_F(FreeListTest, PointersOutsideTheElementsAreIgnored) {
    // Eight elements fill the one bitmap byte exactly: the address just past
    // the last element must not be taken for a ninth element, whose bit
    // would lie past the bitmap (with alignment 1: in the first element).
    RzaFreeList *list = RzaFreeListCreate(8, 8, 1, 1, nullptr, kHint);
    ASSERT_NE(list, nullptr);
    RzUInt8 *elements[8];
    for (RzUInt8 *&e : elements) {
        e = static_cast<RzUInt8 *>(RzaFreeListAlloc(list, kHint));
        std::memset(e, 0xFF, 8);
    }
    RzaFreeListFree(list, elements[7] + 8);
    RzUInt8 other[8];
    RzaFreeListFree(list, other);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(elements[0][i], 0xFF);
    EXPECT_EQ(Blocks(list), 1);
    RzaFreeListAlloc(list, kHint);  // all eight still in use: a new block
    EXPECT_EQ(Blocks(list), 2);
    RzaFreeListDestroy(list);
}

TEST_F(FreeListTest, FailedCreationLeavesNothingAllocated) {
    RzaFreeListDestroy(RzaFreeListCreate(16, 4, 4, 0, nullptr, kHint));  // the record list keeps its first block
    // The library records no error of its own: null is the whole report.
    rztest::OutOfMemoryOptions oom;
    oom.error = 0;
    oom.limit = 20;
    const long calls = rztest::OutOfMemorySweep(
        [] {
            RzaFreeList *list = RzaFreeListCreate(16, 4, 4, 3, nullptr, kHint);
            RzaFreeListDestroy(list);
            return list != nullptr;
        },
        oom);
    EXPECT_EQ(calls, 3);  // the three preallocated blocks
    EXPECT_EQ(RzaFreeListCreate(16, 0, 4, 0, nullptr, kHint), nullptr);
}

// Lists are created and destroyed on several threads at once (the file
// thread's callbacks do): the registry of all lists stays whole.
TEST_F(FreeListTest, ThreadsCreateAndDestroyListsAtTheSameTime) {
    struct Worker {
        static RzUInt32 Main(void *) {
            for (int i = 0; i < 2000; ++i) RzaFreeListDestroy(RzaFreeListCreate(16, 4, 4, 1, nullptr, kHint));
            return 0;
        }
    };
    RzaThread threads[3];
    for (RzaThread &t : threads) {
        RzaThreadInit(&t, Worker::Main, 0, 0);
        ASSERT_NE(RzaThreadStart(&t, nullptr), nullptr);
    }
    Worker::Main(nullptr);
    for (RzaThread &t : threads) RzaThreadJoin(&t);
    // The fixture's module close walks the ring of lists and finds every
    // block freed.
}

TEST_F(FreeListTest, ModuleCloseDestroysEveryListStillAlive) {
    ASSERT_NE(RzaFreeListCreate(16, 4, 4, 1, nullptr, kHint), nullptr);
    RzaFreeList record;
    RzaFreeList *own = RzaFreeListCreate(16, 4, 4, 1, &record, kHint);
    ASSERT_EQ(own, &record);
    EXPECT_EQ(record.flags, 3u);
    RzaFreeListAlloc(own, kHint);
    CloseModules();
    EXPECT_EQ(rztest::Allocator().liveBlocks, liveBeforeModules);
    OpenModules();
}

class HeapTest : public AudioTest {};

TEST_F(HeapTest, FourBlocksFillAChunkAndTheFifthOpensAnotherAtTheFront) {
    RzaHeap *heap = RzaHeapCreate(100, 4, 4, 1, nullptr);
    ASSERT_NE(heap, nullptr);
    void *blocks[5];
    for (int i = 0; i < 4; ++i) {
        blocks[i] = RzaHeapAlloc(heap, 100);
        ASSERT_NE(blocks[i], nullptr);
        std::memset(blocks[i], i, 100);
    }
    EXPECT_EQ(Chunks(heap), 1);
    blocks[4] = RzaHeapAlloc(heap, 100);
    ASSERT_NE(blocks[4], nullptr);
    EXPECT_EQ(Chunks(heap), 2);
    RzUInt8 *front = reinterpret_cast<RzUInt8 *>(heap->chunks.next);
    EXPECT_TRUE(front < blocks[4] && static_cast<RzUInt8 *>(blocks[4]) < front + heap->chunkSize);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<RzUInt8 *>(blocks[i])[99], i);

    // Larger than a chunk holds: fails without keeping a chunk for it.
    EXPECT_EQ(RzaHeapAlloc(heap, heap->chunkSize), nullptr);
    EXPECT_EQ(RzaHeapAlloc(heap, 0xFFFFFFF0u), nullptr);
    EXPECT_EQ(Chunks(heap), 2);

    // The fifth block's chunk goes when it empties; the last chunk stays.
    RzaHeapFree(heap, blocks[4]);
    EXPECT_EQ(Chunks(heap), 1);
    for (int i = 0; i < 4; ++i) RzaHeapFree(heap, blocks[i]);
    EXPECT_EQ(Chunks(heap), 1);
    RzaHeapDestroy(heap);
}

TEST_F(HeapTest, FirstFitReusesGapsAndHonoursTheAlignment) {
    RzaHeap *heap = RzaHeapCreate(40, 4, 16, 1, nullptr);
    ASSERT_NE(heap, nullptr);
    void *a = RzaHeapAlloc(heap, 40);
    void *b = RzaHeapAlloc(heap, 40);
    void *c = RzaHeapAlloc(heap, 18);
    for (void *p : {a, b, c}) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    }
    RzaHeapFree(heap, b);
    EXPECT_EQ(RzaHeapAlloc(heap, 24), b);  // the first gap that fits
    RzUInt8 foreign[8];
    RzaHeapFree(heap, foreign);                         // no chunk holds it
    RzaHeapFree(heap, static_cast<RzUInt8 *>(a) + 4);  // inside a block, not its data
    RzUInt8 *d = static_cast<RzUInt8 *>(RzaHeapAlloc(heap, 40));  // after c, not over it
    EXPECT_GE(d, static_cast<RzUInt8 *>(c) + 18 + sizeof(RzaHeapBlockHeader));
    RzaHeapDestroy(heap);
}

TEST_F(HeapTest, PreallocationFailureDestroysTheHeap) {
    RzaHeapDestroy(RzaHeapCreate(32, 4, 4, 0, nullptr));  // the record list keeps its first block
    rztest::OutOfMemoryOptions oom;
    oom.error = 0;  // the library records no error of its own
    oom.limit = 20;
    const long calls = rztest::OutOfMemorySweep(
        [] {
            RzaHeap *heap = RzaHeapCreate(32, 4, 4, 3, nullptr);
            if (heap == nullptr) return false;
            RzaHeapDestroy(heap);
            return true;
        },
        oom);
    EXPECT_GE(calls, 3);  // one per preallocated chunk
    // Heaps left alive go with the module.
    ASSERT_NE(RzaHeapCreate(32, 4, 4, 2, nullptr), nullptr);
}

class PtrListTest : public AudioTest {};

TEST_F(PtrListTest, PositionsCountFromTheBack) {
    RzaPtrListNode head;
    RzaPtrListInit(&head);
    EXPECT_EQ(RzaPtrListNodeAt(&head, 0), &head);
    EXPECT_EQ(RzaPtrListNodeItem(RzaPtrListNodeAt(&head, 0)), nullptr);
    EXPECT_EQ(RzaPtrListNodeAt(&head, 1), nullptr);

    int items[3];
    for (int &item : items) ASSERT_NE(RzaPtrListAdd(&head, &item), nullptr);
    // Position 0 is the item added first, and a position found by IndexOf
    // leads back to its item through NodeAt.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RzaPtrListIndexOf(&head, &items[i]), i);
        EXPECT_EQ(RzaPtrListNodeItem(RzaPtrListNodeAt(&head, i)), &items[i]);
    }
    EXPECT_EQ(RzaPtrListNodeAt(&head, 3), nullptr);
    EXPECT_EQ(head.link.next, &RzaPtrListNodeAt(&head, 2)->link);  // new items at the front

    EXPECT_EQ(RzaPtrListRemove(&head, &items[1]), &head);
    EXPECT_EQ(RzaPtrListRemove(&head, &items[1]), nullptr);
    EXPECT_EQ(RzaPtrListIndexOf(&head, &items[1]), -1);
    EXPECT_EQ(RzaPtrListIndexOf(&head, &items[2]), 1);
    RzaPtrListClear(&head);
    EXPECT_EQ(RzaRingCount(&head.link, nullptr, nullptr), 0);
}

TEST_F(PtrListTest, RingCountAppliesThePredicate) {
    RzaPtrListNode head;
    RzaPtrListInit(&head);
    int items[4] = {1, 2, 3, 4};
    for (int &item : items) RzaPtrListAdd(&head, &item);
    auto even = [](RzListNode *node, void *) -> RzBool {
        return *static_cast<int *>(RZ_CONTAINER(node, RzaPtrListNode, link)->item) % 2 == 0;
    };
    EXPECT_EQ(RzaRingCount(&head.link, even, nullptr), 2);
    EXPECT_EQ(RzaRingCount(&head.link, nullptr, nullptr), 4);
    RzaPtrListClear(&head);
}

}  // namespace
