// The bitmap run allocator.
#include <vector>

#include "gtest/gtest.h"
#include "rzabitmap.h"

namespace {

// Builds a bitmap over its own byte buffer, has runs of slots taken and returned, and compares the
// raw bytes afterwards. The record works directly on the buffer's memory, so a test can plant a
// bit pattern there and read back what a call did to it. The buffer is filled with 0xCC and is one
// byte longer than the bits need, so that a write past the end shows. Index cuts the slot number
// out of a packed result.
struct Bitmap {
    explicit Bitmap(RzUInt32 n) : buffer((n + 7) / 8 + 1, 0xCC) { RzaBitmapInit(n, &record, buffer.data()); }
    RzaBitmap record;
    std::vector<RzUInt8> buffer;
};

RzUInt32 Index(const RzaBitmap &b, RzUInt32 out) { return out & ((1u << b.shift) - 1); }

TEST(BitmapTest, SizeIsRecordPlusBitBytes) {
    EXPECT_EQ(RzaBitmapSize(0), sizeof(RzaBitmap) + 1);
    EXPECT_EQ(RzaBitmapSize(1), sizeof(RzaBitmap) + 1);
    EXPECT_EQ(RzaBitmapSize(8), sizeof(RzaBitmap) + 1);
    EXPECT_EQ(RzaBitmapSize(9), sizeof(RzaBitmap) + 2);
}

TEST(BitmapTest, TenSlotsWithSpareBitsSetHandOutExactlyTen) {
    Bitmap b(10);
    EXPECT_EQ(b.record.byteCount, 2u);
    EXPECT_EQ(b.record.shift, 5);
    EXPECT_EQ(b.buffer[0], 0);
    EXPECT_EQ(b.buffer[1], 0);
    EXPECT_EQ(b.buffer[2], 0xCC);  // nothing past the bit bytes is touched
    // Slots 10 to 15 are bits 2 to 7 of byte 1, hence 0xFC. With these spare bits taken, only
    // slots 0 to 9 are left to hand out.
    RzaBitmapSetRange(&b.record, 10, 6, 1);
    EXPECT_EQ(b.buffer[1], 0xFC);
    std::vector<bool> seen(10, false);
    RzUInt32 out = 0;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(RzaBitmapFindRun(&b.record, 1, &out));
        // The run length sits above the shift, so a run of one slot reads as 1 << 5 | index.
        EXPECT_EQ(out >> 5, 1u);
        RzUInt32 index = Index(b.record, out);
        ASSERT_LT(index, 10u);
        EXPECT_FALSE(seen[index]);
        seen[index] = true;
    }
    // A full bitmap answers 0 with a null result.
    out = 123;
    EXPECT_FALSE(RzaBitmapFindRun(&b.record, 1, &out));
    EXPECT_EQ(out, 0u);
}

TEST(BitmapTest, AReturnedSlotIsTheNextOneHandedOut) {
    Bitmap b(16);
    RzUInt32 out = 0;
    for (RzUInt32 i = 0; i < 3; ++i) {
        ASSERT_TRUE(RzaBitmapFindRun(&b.record, 1, &out));
        EXPECT_EQ(Index(b.record, out), i);
    }
    RzaBitmapSetRange(&b.record, 1, 1, 0);
    ASSERT_TRUE(RzaBitmapFindRun(&b.record, 1, &out));
    EXPECT_EQ(Index(b.record, out), 1u);
    // Slots 0 to 2 are all taken again, so the search passes them and lands on 3.
    ASSERT_TRUE(RzaBitmapFindRun(&b.record, 1, &out));
    EXPECT_EQ(Index(b.record, out), 3u);
}

struct RunCase {
    RzUInt8 byte0, byte1, byte2;
    RzUInt32 n;
    RzBool found;
    RzUInt32 start;
    RzUInt8 after0, after1, after2;
};

TEST(BitmapTest, RunsAreFirstFitInBitOrder) {
    // Slots count from the lowest bit of each byte, so 0x0F takes slots 0 to 3. In the second row
    // six slots from slot 4 fill bits 4 to 7 of byte 0 and bits 0 and 1 of byte 1, giving 0xFF and
    // 0x03.
    const RunCase cases[] = {
        {0x0F, 0x00, 0x00, 3, 1, 4, 0x7F, 0x00, 0x00},    // the run starts at bit 4
        {0x0F, 0x00, 0x00, 6, 1, 4, 0xFF, 0x03, 0x00},    // crosses into a clear byte
        {0xFF, 0x00, 0x00, 16, 1, 8, 0xFF, 0xFF, 0xFF},   // whole bytes only
        {0x7F, 0x00, 0xFF, 9, 1, 7, 0xFF, 0xFF, 0xFF},    // one clear bit joins a clear byte
        {0xEF, 0x0F, 0x00, 6, 1, 12, 0xEF, 0xFF, 0x03},   // a set bit breaks the first run
        {0x00, 0xFF, 0x00, 9, 0, 0, 0x00, 0xFF, 0x00},    // no room: nothing changes
        {0x55, 0x55, 0x55, 2, 0, 0, 0x55, 0x55, 0x55},
        {0x55, 0x00, 0xFF, 0, 0, 0, 0x55, 0x00, 0xFF},    // a run of 0 is never found
    };
    int row = 0;
    for (const RunCase &c : cases) {
        SCOPED_TRACE(row++);
        Bitmap b(24);
        b.buffer[0] = c.byte0;
        b.buffer[1] = c.byte1;
        b.buffer[2] = c.byte2;
        // A nonzero start value shows that a failed search writes 0 instead of leaving the result
        // alone.
        RzUInt32 out = 77;
        EXPECT_EQ(RzaBitmapFindRun(&b.record, c.n, &out), c.found);
        EXPECT_EQ(out, c.found ? (c.start | (c.n << b.record.shift)) : 0u);
        EXPECT_EQ(b.buffer[0], c.after0);
        EXPECT_EQ(b.buffer[1], c.after1);
        EXPECT_EQ(b.buffer[2], c.after2);
    }
}

TEST(BitmapTest, SetRangeWritesWholeAndPartialBytes) {
    Bitmap b(32);
    // Slots 3 to 24: the upper five bits of byte 0, two whole bytes and the lowest bit of byte 3.
    RzaBitmapSetRange(&b.record, 3, 22, 1);
    EXPECT_EQ(b.buffer[0], 0xF8);
    EXPECT_EQ(b.buffer[1], 0xFF);
    EXPECT_EQ(b.buffer[2], 0xFF);
    EXPECT_EQ(b.buffer[3], 0x01);
    // Slots 6 to 17 are cleared, and the set bits on both sides of them must survive: 0xF8 loses
    // bits 6 and 7, and byte 2 loses bits 0 and 1.
    RzaBitmapSetRange(&b.record, 6, 12, 0);
    EXPECT_EQ(b.buffer[0], 0x38);
    EXPECT_EQ(b.buffer[1], 0x00);
    EXPECT_EQ(b.buffer[2], 0xFC);
    RzaBitmapSetRange(&b.record, 30, 100, 1);  // clipped at the last slot
    EXPECT_EQ(b.buffer[3], 0xC1);
    EXPECT_EQ(b.buffer[4], 0xCC);
    RzaBitmapRelease(&b.record);
    EXPECT_EQ(b.record.bits, nullptr);
}

}  // namespace
