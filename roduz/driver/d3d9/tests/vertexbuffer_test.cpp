// Vertex buffers: shared static ranges and the ring of dynamic buffers, with
// hardware and with software vertex processing, across device resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "d3d9fixture.h"
#include "d3d9vertexbuffer.h"

namespace rzd3d9test {
namespace {

class HardwareBuffers : public DriverTest {
protected:
    HardwareBuffers() { options.softwareTransform = false; }
    void SetUp() override {
        DriverTest::SetUp();
        if (!RzD3D9HasHardwareVertexProcessing()) {
            GTEST_SKIP() << "no hardware vertex processing";
        }
    }

    struct Locked {
        RzBool ok;
        RzInt32 slot;
        RzUInt32 offset;
        RzUInt32 flags;
        RzUInt32 first;
    };
    // Locks and unlocks; reports the slot whose buffer it got and what the
    // buffer was locked with.
    Locked Lock(RzUInt32 stride, RzUInt32 count) {
        IDirect3DVertexBuffer9 *buffer = nullptr;
        void *data = nullptr;
        RzUInt32 first = 0;
        Log().Clear();
        Locked result = {RzD3D9DynamicSpaceLock(stride, count, &buffer, &data, &first), -1, 0, 0, first};
        if (!result.ok) {
            return result;
        }
        static_cast<RzUInt8 *>(data)[0] = 1;
        for (RzInt32 i = 0; i < RZ_D3D9_DYNAMIC_SLOTS; i++) {
            if (RzD3D9DynamicSlot(i).buffer == buffer) {
                result.slot = i;
            }
        }
        const std::vector<Call> locks = Log().Calls("VB.Lock");
        if (!locks.empty()) {
            result.offset = static_cast<RzUInt32>(locks.back().a);
            result.flags = static_cast<RzUInt32>(locks.back().c);
        }
        EXPECT_TRUE(RzD3D9DynamicSpaceUnlock(buffer));
        return result;
    }
};

class SoftwareBuffers : public DriverTest {};

const RzUInt32 kDiscard = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
const RzUInt32 kAppend = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;

TEST_F(HardwareBuffers, RingAppendsThenMovesToASlotWithRoomThenDiscards) {
    ASSERT_EQ(RzD3D9DynamicCurrentSlot(), 0);
    struct Step {
        RzUInt32 bytes;
        RzInt32 slot;
        RzUInt32 offset;
        RzUInt32 flags;
    };
    const Step steps[] = {
        {204800, 0, 0, kDiscard},       // fresh slot 0
        {51200, 0, 204800, kAppend},    // still fits slot 0
        {102400, 1, 0, kDiscard},       // slot 0 full: the first slot with room
        {51200, 1, 102400, kAppend},    // slot 1 has room after its data
        {204800, 2, 0, kDiscard},       // neither 0 nor 1 has room
        {204800, 3, 0, kDiscard},
        {204800, 1, 0, kDiscard},       // none has room: the next slot is discarded
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
        const Step &step = steps[i];
        const Locked locked = Lock(16, step.bytes / 16);
        ASSERT_TRUE(locked.ok) << i;
        EXPECT_EQ(locked.slot, step.slot) << i;
        EXPECT_EQ(locked.offset, step.offset) << i;
        EXPECT_EQ(locked.flags, step.flags) << i;
        EXPECT_EQ(locked.first, step.offset / 16) << i;
    }
    EXPECT_EQ(RzD3D9DynamicCurrentSlot(), 1);

    // A new frame empties every slot and moves on: the next lock discards.
    RzD3D9DynamicBuffersNextFrame();
    EXPECT_EQ(RzD3D9DynamicCurrentSlot(), 2);
    Locked locked = Lock(12, 10);
    EXPECT_EQ(locked.slot, 2);
    EXPECT_EQ(locked.flags, kDiscard);
    // The fill is rounded up to whole vertices of the next stride.
    locked = Lock(16, 1);
    EXPECT_EQ(locked.offset, 128u);
    EXPECT_EQ(locked.first, 8u);
    EXPECT_EQ(locked.flags, kAppend);
}

TEST_F(HardwareBuffers, RingGrowsPastItsSlotSize) {
    Log().Clear();
    const Locked locked = Lock(4, 75000);
    ASSERT_TRUE(locked.ok);
    EXPECT_EQ(locked.flags, kDiscard);
    EXPECT_EQ(RzD3D9DynamicSlot(locked.slot).capacity, 300000u);

    // A failed growth leaves the slot without a buffer and without capacity.
    RzD3D9DynamicBuffersNextFrame();
    RzD3D9DynamicBuffersNextFrame();
    RzD3D9DynamicBuffersNextFrame();
    RzD3D9DynamicBuffersNextFrame();
    Log().failNext["CreateVertexBuffer"].push_back(E_OUTOFMEMORY);
    IDirect3DVertexBuffer9 *buffer = nullptr;
    void *data = nullptr;
    RzUInt32 first = 0;
    EXPECT_FALSE(RzD3D9DynamicSpaceLock(4, 80000, &buffer, &data, &first));
    const RzD3D9DynamicSlotInfo slot = RzD3D9DynamicSlot(RzD3D9DynamicCurrentSlot());
    EXPECT_EQ(slot.capacity, 0u);
    EXPECT_EQ(slot.buffer, nullptr);
    EXPECT_TRUE(Lock(4, 80000).ok) << "the next lock makes the buffer";
}

TEST_F(HardwareBuffers, AFailedCreationLeavesNoDeadBufferBehind) {
    IDirect3DVertexBuffer9 *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(RzD3D9DynamicBufferAcquire(1000, &a));
    RzD3D9DynamicBufferRelease(a);
    // The free entry is reused for another size: its buffer goes, and the
    // creation fails.
    Log().FailNext("CreateVertexBuffer", E_OUTOFMEMORY);
    EXPECT_FALSE(RzD3D9DynamicBufferAcquire(2000, &b));
    EXPECT_EQ(b, nullptr);
    for (RzUInt32 size : {1000u, 2000u}) {
        ASSERT_TRUE(RzD3D9DynamicBufferAcquire(size, &c)) << size;
        void *data = nullptr;
        EXPECT_HRESULT_SUCCEEDED(c->Lock(0, size, &data, D3DLOCK_DISCARD));
        EXPECT_HRESULT_SUCCEEDED(c->Unlock());
        D3DVERTEXBUFFER_DESC desc;
        ASSERT_HRESULT_SUCCEEDED(c->GetDesc(&desc));
        EXPECT_EQ(desc.Size, size);
        RzD3D9DynamicBufferRelease(c);
    }
}

TEST_F(HardwareBuffers, ResetReleasesAndRestoresOwnedBuffersOnly) {
    IDirect3DVertexBuffer9 *owned = nullptr, *freed = nullptr;
    ASSERT_TRUE(RzD3D9DynamicBufferAcquire(4096, &owned));
    ASSERT_TRUE(RzD3D9DynamicBufferAcquire(8192, &freed));
    RzD3D9DynamicBufferRelease(freed);  // a free entry: it has no owner any more
    IDirect3DVertexBuffer9 *shared = nullptr;
    RzUInt32 offset = 0;
    ASSERT_TRUE(RzD3D9StaticVertexRangeAlloc(24, 2400, &shared, &offset));

    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(RzD3D9RestoreDevice());
    EXPECT_EQ(Log().Count("Reset"), 1);
    ASSERT_NE(owned, nullptr) << "the owner got its buffer back";
    void *data = nullptr;
    EXPECT_HRESULT_SUCCEEDED(owned->Lock(0, 4096, &data, D3DLOCK_DISCARD));
    owned->Unlock();
    EXPECT_HRESULT_SUCCEEDED(shared->Lock(offset, 2400, &data, 0)) << "managed buffers survive";
    shared->Unlock();
    EXPECT_TRUE(Lock(16, 100).ok);
    RzD3D9DynamicBufferRelease(owned);
    RzD3D9StaticVertexRangeFree(24, 2400, shared, offset);
    RealDevice()->EndScene();
    RzD3D9State.inScene = 0;
}

TEST_F(SoftwareBuffers, EveryLockDiscardsSlotZero) {
    for (RzUInt32 count : {10u, 20u, 30u}) {
        IDirect3DVertexBuffer9 *buffer = nullptr;
        void *data = nullptr;
        RzUInt32 first = 99;
        Log().Clear();
        ASSERT_TRUE(RzD3D9DynamicSpaceLock(16, count, &buffer, &data, &first));
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(buffer, RzD3D9DynamicSlot(0).buffer);
        const std::vector<Call> locks = Log().Calls("VB.Lock");
        ASSERT_EQ(locks.size(), 1u);
        EXPECT_EQ(locks[0].a, 0u);
        EXPECT_EQ(locks[0].c, kDiscard);
        RzD3D9DynamicSpaceUnlock(buffer);
    }
    EXPECT_EQ(RzD3D9DynamicSlot(1).buffer, nullptr);
    // The system-memory ring survives a reset as it is.
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(RzD3D9RestoreDevice());
    EXPECT_NE(RzD3D9DynamicSlot(0).buffer, nullptr);
    RealDevice()->EndScene();
    RzD3D9State.inScene = 0;
}

TEST_F(SoftwareBuffers, ZeroStrideOrCountIsRefused) {
    IDirect3DVertexBuffer9 *buffer = nullptr;
    void *data = nullptr;
    RzUInt32 first = 0, offset = 0;
    EXPECT_FALSE(RzD3D9DynamicSpaceLock(0, 10, &buffer, &data, &first));
    EXPECT_FALSE(RzD3D9DynamicSpaceLock(16, 0, &buffer, &data, &first));
    EXPECT_FALSE(RzD3D9DynamicSpaceLock(0x10000, 0x10000, &buffer, &data, &first)) << "overflowing size";
    EXPECT_FALSE(RzD3D9StaticVertexRangeAlloc(0, 100, &buffer, &offset));
    RzD3D9StaticVertexRangeFree(0, 100, nullptr, 0);
}

TEST_F(SoftwareBuffers, StaticRangesShareBuffersPerStride) {
    IDirect3DVertexBuffer9 *big = nullptr, *small = nullptr, *rest = nullptr;
    RzUInt32 offset = 99;
    Log().Clear();
    // Larger than a standard buffer: a buffer of exactly that size.
    ASSERT_TRUE(RzD3D9StaticVertexRangeAlloc(12, 200004, &big, &offset));
    EXPECT_EQ(offset, 0u);
    ASSERT_EQ(Log().Count("CreateVertexBuffer"), 1);
    EXPECT_EQ(Log().Calls("CreateVertexBuffer")[0].a, 200004u);
    EXPECT_EQ(RzD3D9StaticFreeRanges(12, nullptr, 0), 0);
    // A standard buffer is 128 KiB rounded up to whole vertices.
    ASSERT_TRUE(RzD3D9StaticVertexRangeAlloc(12, 1200, &small, &offset));
    EXPECT_EQ(Log().Calls("CreateVertexBuffer")[1].a, 131076u);
    RzD3D9FreeRangeInfo range;
    ASSERT_EQ(RzD3D9StaticFreeRanges(12, &range, 1), 1);
    EXPECT_EQ(range.offset, 1200u);
    EXPECT_EQ(range.size, 129876u);
    // A request of exactly the free range's size takes the range away.
    ASSERT_TRUE(RzD3D9StaticVertexRangeAlloc(12, 129876, &rest, &offset));
    EXPECT_EQ(rest, small);
    EXPECT_EQ(offset, 1200u);
    EXPECT_EQ(RzD3D9StaticFreeRanges(12, nullptr, 0), 0);
    EXPECT_EQ(Log().Count("CreateVertexBuffer"), 2);
    // Other strides have buffers of their own.
    IDirect3DVertexBuffer9 *other = nullptr;
    ASSERT_TRUE(RzD3D9StaticVertexRangeAlloc(16, 160, &other, &offset));
    EXPECT_NE(other, small);
    // A failed creation hands out nothing.
    Log().FailNext("CreateVertexBuffer", E_OUTOFMEMORY);
    EXPECT_FALSE(RzD3D9StaticVertexRangeAlloc(20, 100, &other, &offset));
    EXPECT_EQ(RzD3D9StaticFreeRanges(20, nullptr, 0), 0);
}

TEST_F(SoftwareBuffers, FreedNeighboursMergeInAnyOrder) {
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}};
    RzUInt32 stride = 8;
    for (const auto &order : orders) {
        stride += 4;  // a stride list of its own for each order
        IDirect3DVertexBuffer9 *buffers[3];
        RzUInt32 offsets[3];
        const RzUInt32 size = stride * 10;
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(RzD3D9StaticVertexRangeAlloc(stride, size, &buffers[i], &offsets[i]));
        }
        const RzUInt32 whole = (RZ_D3D9_STATIC_BUFFER_SIZE + stride - 1) / stride * stride;
        for (int i = 0; i < 3; i++) {
            const int k = order[i];
            RzD3D9StaticVertexRangeFree(stride, size, buffers[k], offsets[k]);
        }
        RzD3D9FreeRangeInfo ranges[4];
        ASSERT_EQ(RzD3D9StaticFreeRanges(stride, ranges, 4), 1)
            << "order " << order[0] << order[1] << order[2];
        EXPECT_EQ(ranges[0].offset, 0u);
        EXPECT_EQ(ranges[0].size, whole);
    }
}

}  // namespace
}  // namespace rzd3d9test
