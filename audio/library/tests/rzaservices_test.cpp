// Identifiers and comparisons, memory functions, numbers and bytes, the timer.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rzamemory.h"
#include "rzanumber.h"
#include "rzatestfixture.h"

namespace {

using rzatest::AudioTest;

// Checks small helpers against fixed expected values, in groups that differ in the set-up they
// need. The identifier cases run inside the shared audio fixture, the number and timer cases use
// none, and the memory cases replace the engine's global allocator table and restore it after each
// test. The hand-written allocators and the tick source exchange their data with the tests through
// file-level variables, which a test sets or reads around the call it checks. The timer case
// installs its source before it opens the timer, because elapsed time counts from the tick taken
// at opening.
class IdentifierTest : public AudioTest {};

TEST_F(IdentifierTest, GuidsCompareByteByByteWithoutSign) {
    const RzaGuid a = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    RzaGuid same = a;
    RzaGuid high = a;
    // As a signed byte 0x80 would be -128 and sort below 8; the expected -1 for a against high
    // holds only if bytes compare as unsigned.
    high.data4[7] = 0x80;
    EXPECT_EQ(RzaGuidCompare(&a, &a), 0);
    EXPECT_EQ(RzaGuidCompare(&a, &same), 0);
    EXPECT_EQ(RzaGuidCompare(&a, &high), -1);
    EXPECT_EQ(RzaGuidCompare(&high, &a), 1);
    EXPECT_NE(RzaGuidCompare(&a, nullptr), 0);
    EXPECT_NE(RzaGuidCompare(nullptr, &a), 0);

    RzaGuid copy;
    RzaGuidCopy(&a, &copy, 0);
    EXPECT_EQ(RzaGuidCompare(&a, &copy), 0);
    // A third argument of 1 reverses the bytes inside each of the three integer fields, so 0x0506
    // becomes 0x0605, while the eight bytes of data4 keep their order.
    RzaGuidCopy(&a, &copy, 1);
    EXPECT_EQ(copy.data1, 0x04030201u);
    EXPECT_EQ(copy.data2, 0x0605);
    EXPECT_EQ(copy.data3, 0x0807);
    EXPECT_EQ(std::memcmp(copy.data4, a.data4, 8), 0);
}

TEST_F(IdentifierTest, NamesCompareWithTheLibraryFolding) {
    struct Case {
        const char *a, *b;
        RzUInt32 n;
        int sign;
    } const cases[] = {
        {"abc1", "ABC1", 4, 0},   // digits compare as they are
        {"a", "b", 1, -1},
        {"`", "@", 1, 0},         // 0x60 folds to 0x40 too
        {"{", "[", 1, 1},         // 0x7B is past the folded range
        {"ab\0x", "ab\0y", 4, -1},  // the terminator is not special
        {"\x80", "a", 1, -1},     // signed bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a);
        int result = RzaStrNICompare(c.a, c.b, c.n);
        // Only the sign is fixed for these cases, so the result is reduced to -1, 0 or 1 before
        // the comparison.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
    // The result is the difference of the folded signed characters: 0x80 reads as -128 and 'a'
    // folds to 0x41, which gives -193.
    EXPECT_EQ(RzaStrNICompare("\x80", "a", 1), -128 - 0x41);
    const char *name = "wave";
    EXPECT_EQ(RzaNameCompare(name, name), 0);
    EXPECT_EQ(RzaNameCompare("wave", "wave"), 0);
    EXPECT_NE(RzaNameCompare("wave", "Wave"), 0);
}

TEST_F(IdentifierTest, OwnedGuidsAndNamesAreReleased) {
    const RzaGuid guid = {7, 7, 7, {7}};
    RzaIdentifier id;
    RzaIdentifierClear(&id);
    ASSERT_NE(RzaIdentifierCopyGuid(&id, &guid), nullptr);
    EXPECT_NE(id.guid, &guid);
    EXPECT_EQ(RzaGuidCompare(id.guid, &guid), 0);
    // Five bytes hold the four letters and the terminator. The block comes from the library's own
    // allocator because the ownership flag set below makes the identifier release it.
    RzChar *name = static_cast<RzChar *>(RzaAlloc(5, 0x30802));
    std::strcpy(name, "name");
    id.name = name;
    id.flags |= RZA_IDENT_OWNS_NAME;
    RzaIdentifierSetGuid(&id, &guid);  // releases the stored copy
    // The setter keeps the caller's pointer instead of a copy, so the flag for an owned guid is
    // gone and the guid has to outlive the identifier's use of it.
    EXPECT_EQ(id.guid, &guid);
    EXPECT_EQ(id.flags, RZA_IDENT_OWNS_NAME);
    RzaIdentifierRelease(&id);  // and the name: the fixture finds no leak
    EXPECT_EQ(id.flags, 0u);
}

// The memory functions change only while no engine is booted: these tests
// run without one and put the table back afterwards.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override { saved = *RzEngineAllocatorTable(); }
    void TearDown() override { *RzEngineAllocatorTable() = saved; }
    RzAllocatorTable saved;
};

// An allocator whose blocks start one byte past the C library's, so blocks
// are never aligned; it remembers the last block it gave.
RzUInt8 *lastBlock;
// The size the caller asked for, without the extra byte, so lastBlock + lastSize is the end of
// what the caller may use.
std::size_t lastSize;
// Asking for size + 1 leaves room for the full request after the shift by one. A failed malloc has
// to stay null and not turn into address 1.
void *OddMalloc(std::size_t size, RzMemoryHint) {
    RzUInt8 *raw = static_cast<RzUInt8 *>(std::malloc(size + 1));
    lastBlock = raw != nullptr ? raw + 1 : nullptr;
    lastSize = size;
    return lastBlock;
}
// Undoes the shift, since the C library accepts only the address it returned; null was never
// shifted and is left out.
void OddFree(void *block) {
    if (block != nullptr) std::free(static_cast<RzUInt8 *>(block) - 1);
}

TEST_F(MemoryTest, AlignedBlocksStayInsideTheirAllocation) {
    RzAllocatorTable odd = {OddMalloc, OddFree, nullptr, nullptr};
    RzaSetMemoryFunctions(&odd);
    // Size 0 matters too: the block must be non-null and aligned, with room in front for the kept
    // address.
    for (std::size_t size : {0, 1, 7, 64}) {
        RzUInt8 *block = static_cast<RzUInt8 *>(RzaAllocAligned(size, 0x30800));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 4, 0u);
        // The kept address and the data both lie inside the allocation.
        EXPECT_GE(block - sizeof(void *), lastBlock);
        EXPECT_LE(block + size, lastBlock + lastSize);
        // Filling every promised byte would overwrite the kept address if the two overlapped, and
        // the free on the next line depends on that address.
        std::memset(block, 0xCC, size);
        RzaFreeAligned(block);
    }
    RzaSetMemoryFunctions(nullptr);
    RzAllocatorTable *installed = RzEngineAllocatorTable();
    EXPECT_EQ(installed->malloc, RzaDefaultMalloc);
    EXPECT_EQ(installed->realloc, RzDefaultRealloc);
    EXPECT_EQ(installed->calloc, RzaDefaultCalloc);
    RzaSetMemoryFunctions(&saved);
}

int countedMallocs;
void *CountedMalloc(std::size_t size, RzMemoryHint) {
    ++countedMallocs;
    return std::malloc(size);
}

TEST_F(MemoryTest, NullMembersOfATableGetTheDefaults) {
    const RzAllocatorTable partial = {CountedMalloc, nullptr, nullptr, nullptr};
    ASSERT_TRUE(RzaSetMemoryFunctions(&partial));
    const RzAllocatorTable *installed = RzEngineAllocatorTable();
    EXPECT_EQ(installed->malloc, CountedMalloc);
    // Only malloc is given, so the library has to supply a free that can release blocks from
    // CountedMalloc, which come from the C heap.
    EXPECT_NE(installed->free, nullptr);
    EXPECT_EQ(installed->realloc, RzDefaultRealloc);
    EXPECT_EQ(installed->calloc, RzaDefaultCalloc);
    // Every member is reachable through the engine's shorthands.
    countedMallocs = 0;
    RzUInt8 *block = static_cast<RzUInt8 *>(RzMalloc(4, 0x30800));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(countedMallocs, 1);
    std::memcpy(block, "abc", 4);
    // The default realloc has to carry the four old bytes, terminator included, into the larger
    // block.
    block = static_cast<RzUInt8 *>(RzRealloc(block, 64, 0x30800));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(block), "abc");
    RzEngineFree(block);
    block = static_cast<RzUInt8 *>(RzaCalloc(2, 3, 0x30800));
    ASSERT_NE(block, nullptr);
    // 2 × 3 gives six bytes, so index 5 is the last one that must be zero.
    EXPECT_EQ(block[5], 0);
    RzEngineFree(block);
}

TEST_F(MemoryTest, ABootedEngineKeepsItsFunctions) {
    ASSERT_TRUE(rztest::StartEngine());
    // A copy by value: a pointer to the installed table would only be compared with itself below.
    const RzAllocatorTable before = *RzEngineAllocatorTable();
    const RzAllocatorTable other = {CountedMalloc, nullptr, nullptr, nullptr};
    EXPECT_FALSE(RzaSetMemoryFunctions(&other));
    // Null asks for the defaults, which counts as a change here and is refused like any other
    // table.
    EXPECT_FALSE(RzaSetMemoryFunctions(nullptr));
    // The table already installed is no change and is accepted.
    EXPECT_TRUE(RzaSetMemoryFunctions(&before));
    const RzAllocatorTable *installed = RzEngineAllocatorTable();
    EXPECT_EQ(installed->malloc, before.malloc);
    EXPECT_EQ(installed->free, before.free);
    EXPECT_EQ(installed->realloc, before.realloc);
    EXPECT_EQ(installed->calloc, before.calloc);
    // The engine has to stop before TearDown writes the saved table back.
    rztest::StopEngine();
}

TEST_F(MemoryTest, ZeroedDefaultsAreCleared) {
    RzUInt8 *block = static_cast<RzUInt8 *>(RzaDefaultCalloc(3, 5, 0));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(block[i], 0);
    std::free(block);
}

TEST(NumberTest, GainsBecomeMillibels) {
    // The value is 2000 × log10(gain), held between -10000 and 0: 0.5 gives about -602.06 and
    // becomes -602, 0.000001 would give -12000 and stops at -10000, and 2.0 stops at 0. Zero and
    // negative gains have no logarithm and take the lower limit.
    const struct {
        float gain;
        RzInt32 millibels;
    } cases[] = {{1.0f, 0}, {0.5f, -602}, {0.000001f, -10000}, {2.0f, 0}, {0.1f, -2000}, {0.0f, -10000}, {-1.0f, -10000}};
    for (const auto &c : cases) EXPECT_EQ(RzaGainToMillibels(c.gain), c.millibels) << c.gain;
}

TEST(NumberTest, BytesAreReversedAndSwapped) {
    RzUInt8 value[3] = {1, 2, 3};
    RzaByteReverse(value, 3);
    EXPECT_EQ(value[0], 3);
    EXPECT_EQ(value[2], 1);

    RzUInt8 words[7] = {1, 2, 3, 4, 5, 6, 7};
    RzaSwapWords(words, 7, 2);  // three whole words; the odd byte stays
    const RzUInt8 swapped2[7] = {2, 1, 4, 3, 6, 5, 7};
    EXPECT_EQ(std::memcmp(words, swapped2, 7), 0);
    // Works on the result of the first swap: 2 1 4 3 turns into 3 4 1 2, and the remaining three
    // bytes do not fill a word of four. The width of 3 below changes nothing.
    RzaSwapWords(words, 7, 4);
    const RzUInt8 swapped4[7] = {3, 4, 1, 2, 6, 5, 7};
    EXPECT_EQ(std::memcmp(words, swapped4, 7), 0);
    RzaSwapWords(words, 7, 3);
    EXPECT_EQ(std::memcmp(words, swapped4, 7), 0);

    RzUInt8 out[8] = {};
    RzUInt8 *cursor = out;
    // Each call writes the low bytes of the value, highest first, and moves the cursor on by the
    // count: 4 + 2 + 1 = 7.
    RzaPutSwapped(&cursor, 0x11223344, 4);
    RzaPutSwapped(&cursor, 0x5566, 2);
    RzaPutSwapped(&cursor, 0x77, 1);
    EXPECT_EQ(cursor, out + 7);
    const RzUInt8 expected[7] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    EXPECT_EQ(std::memcmp(out, expected, 7), 0);
}

TEST(NumberTest, VectorLengthsComeFromTheTable) {
    const struct {
        RzReal v[3];
        RzReal length;
    } exact[] = {
        {{3, 4, 0}, 5.0f},
        {{0, 0, 0}, 0.0f},
        {{0, 0, -0.5f}, 0.5f},
        {{1, 1, 0}, 1.4140625f},        // odd exponent: sqrt(2) to 7 mantissa bits
        {{0.5f, 0.5f, 0}, 0.70703125f},  // odd negative exponent
    };
    for (const auto &c : exact) {
        // Starts at a value no length can have, so the zero vector passes only if the function
        // writes its result.
        RzReal length = -1;
        EXPECT_EQ(RzaVectorLength(&length, c.v), &length);
        EXPECT_EQ(length, c.length) << c.v[0] << " " << c.v[1] << " " << c.v[2];
    }
    const RzReal samples[][3] = {{1, 2, 3}, {100, -7, 0.25f}, {0.001f, 0.002f, 0}, {12345, 678, 9}};
    for (const auto &v : samples) {
        RzReal length;
        RzaVectorLength(&length, v);
        RzReal truth = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        EXPECT_NEAR(length, truth, truth / 64);
        RzUInt32 bits;
        std::memcpy(&bits, &length, 4);
        // A float has 23 mantissa bits; a length kept to 7 of them leaves the low 16 bits clear.
        EXPECT_EQ(bits & 0xFFFF, 0u);
    }
}

TEST(NumberTest, MultipliesScansAndSteps) {
    RzUInt32 high, low;
    RzaMul32x32(0xFFFFFFFF, 0xFFFFFFFF, &high, &low);
    // (2^32 - 1)^2 is 2^64 - 2^33 + 1, so the high word is 0xFFFFFFFE and the low word 1.
    EXPECT_EQ(high, 0xFFFFFFFEu);
    EXPECT_EQ(low, 1u);
    RzaMul32x32(0x10000, 0x10000, &high, &low);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(low, 0u);

    // Zero has no set bit and yields 32, one past the highest bit index.
    EXPECT_EQ(RzaLowestSetBit(0), 32u);
    EXPECT_EQ(RzaLowestSetBit(1), 0u);
    EXPECT_EQ(RzaLowestSetBit(12), 2u);
    EXPECT_EQ(RzaLowestSetBit(0x80000000u), 31u);

    // Static so that the lambdas can count without a capture.
    static int ran;
    ran = 0;
    RzaStepFunc pass = [] { return ++ran, RzBool(1); };
    RzaStepFunc fail = [] { return ++ran, RzBool(0); };
    const RzaStepFunc all[] = {pass, pass};
    EXPECT_TRUE(RzaRunSteps(all, 2));
    EXPECT_EQ(ran, 2);
    const RzaStepFunc broken[] = {pass, fail, pass};
    EXPECT_FALSE(RzaRunSteps(broken, 3));
    // Two from the first run plus pass and fail; the step after the failing one does not run.
    EXPECT_EQ(ran, 4);
}

TEST(NumberTest, FileExtensionIsTheTextAfterTheLastDot) {
    const struct {
        const char *name;
        // The result is a pointer into the name itself. Without a dot, or with the only dot in
        // front, it is the start of the name; after a trailing dot it is the terminator.
        int offset;
    } cases[] = {{"music.rzs", 6}, {"a.b.rzs", 4}, {"name", 0}, {"", 0}, {".rzs", 0}, {"x.", 2}};
    for (const auto &c : cases) EXPECT_EQ(RzaFileExtension(c.name), c.name + c.offset) << c.name;
}

// A tick source the test drives.
RzUInt64 fakeCounter;
RzUInt64 fakeFrequency;
RzUInt32 fakeMilliseconds;
// Both counter functions return this flag, so false makes them fail together and leaves the timer
// only the milliseconds.
bool fakeHasCounter;
RzBool FakeCounter(RzUInt64 *ticks) {
    *ticks = fakeCounter;
    return fakeHasCounter;
}
RzBool FakeFrequency(RzUInt64 *perSecond) {
    *perSecond = fakeFrequency;
    return fakeHasCounter;
}
RzUInt32 FakeMilliseconds(void) { return fakeMilliseconds; }
const RzaTickSource kFakeSource = {FakeCounter, FakeFrequency, FakeMilliseconds};

TEST(TimerTest, MillisecondsServeWithoutAPerformanceCounter) {
    RzaTimerSetSource(&kFakeSource);
    fakeHasCounter = false;
    fakeMilliseconds = 0xFFFFFFF0u;
    RzaTimerOpen();
    EXPECT_EQ(RzaTimerFrequency(), 1000u);
    fakeMilliseconds = 0x10;
    EXPECT_EQ(RzaTimerNow(), 0x10u);
    EXPECT_EQ(RzaTimerElapsed(), 0x10u + (0xFFFFFFFFu - 0xFFFFFFF0u));  // across the wrap
    // Moves the starting tick to the present 0x10, so a reading of 0x30 gives 0x20.
    RzaTimerReset();
    fakeMilliseconds = 0x30;
    EXPECT_EQ(RzaTimerElapsed(), 0x20u);

    fakeHasCounter = true;
    // Frequency and counter both exceed 32 bits, to show that the timer keeps the low half of
    // each.
    fakeFrequency = 0x100000010ull;
    fakeCounter = 0x700000005ull;
    RzaTimerOpen();
    EXPECT_EQ(RzaTimerFrequency(), 0x10u);  // low 32 bits
    EXPECT_EQ(RzaTimerNow(), 5u);
    RzaTimerClose();

    // Null brings the real tick source back. The timer is opened again because its frequency and
    // starting tick still belong to the fake one.
    RzaTimerSetSource(nullptr);
    RzaTimerOpen();
    EXPECT_GT(RzaTimerFrequency(), 0u);
    RzUInt32 before = RzaTimerElapsed();
    RzaSleep(2);
    EXPECT_GT(RzaTimerElapsed(), before);
}

}  // namespace
