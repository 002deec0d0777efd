// The random-number plug-in: its sequence against the generator worked out
// here from the seeding and step rules, and its reset on every engine start.
#include <gtest/gtest.h>

#include <vector>

#include "rzprandom.h"
#include "rztestsupport.h"

namespace {

// The generator on a plain array with index arithmetic: slot (k + 3) mod 31
// accumulates slot k mod 31 at step k.
struct Reference {
    std::vector<RzUInt32> t;
    unsigned step = 0;
    Reference() : t(31) {
        t[0] = 0x9A319039u;
        for (int i = 1; i < 31; ++i) t[i] = static_cast<RzUInt32>(t[i - 1] * 1103515245ull + 12345ull);
        for (int i = 0; i < 310; ++i) Next();
    }
    RzUInt32 Next() {
        RzUInt32 &front = t[(step + 3) % 31];
        front += t[step % 31];
        ++step;
        return front >> 1;
    }
};

class RandomTest : public rztest::EngineTest {
protected:
    void Attach() override { ASSERT_TRUE(RzpRandomAttach()); }
};

TEST_F(RandomTest, FirstNumbersAfterTheWarmUp) {
    const RzUInt32 expected[] = {0x51D6AE49u, 0x0F180C5Au, 0x7FDB87BFu, 0x359548E6u,
                                 0x0FDE8FA7u, 0x6454ACF5u, 0x6ECDD2AEu, 0x2A006073u};
    for (RzUInt32 value : expected) EXPECT_EQ(RzpRandomNext(), value);
}

TEST_F(RandomTest, LongRunMatchesTheReferenceAndStaysBelowBit31) {
    Reference reference;
    for (int i = 0; i < 2000; ++i) {
        RzUInt32 value = RzpRandomNext();
        ASSERT_EQ(value, reference.Next()) << "number " << i;
        ASSERT_EQ(value & 0x80000000u, 0u);
    }
}

TEST_F(RandomTest, EveryStartBeginsTheSameSequenceAgain) {
    std::vector<RzUInt32> first;
    for (int i = 0; i < 40; ++i) first.push_back(RzpRandomNext());
    ASSERT_TRUE(RzEngineStopDevice());
    EXPECT_EQ(RzpRandomNext(), 0u);  // no table while stopped
    ASSERT_TRUE(RzEngineStartDevice());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(RzpRandomNext(), first[i]) << "number " << i;
}

TEST_F(RandomTest, TableIsEngineMemoryAndFreedAtStop) {
    const RzMemoryHint hint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZP_RANDOM_PLUGIN_ID);
    EXPECT_EQ(rztest::Allocator().liveByHint[hint], 1);
    ASSERT_TRUE(RzEngineStopDevice());
    EXPECT_EQ(rztest::Allocator().liveByHint[hint], 0);
    ASSERT_TRUE(RzEngineStartDevice());
}

TEST(RandomOpenTest, StartFailsWhenTheTableCannotBeAllocated) {
    rztest::EngineOptions options;
    options.start = false;
    ASSERT_TRUE(rztest::StartEngine(options, [] { RzpRandomAttach(); }));
    // A trial start finds which allocation of the start is the table's; the
    // next start fails exactly that one.
    rztest::CountingAllocator &memory = rztest::Allocator();
    const RzMemoryHint hint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZP_RANDOM_PLUGIN_ID);
    const long before = memory.totalCalls;
    const std::size_t firstHint = memory.hints.size();
    ASSERT_TRUE(RzEngineStartDevice());
    long tableCall = -1;
    for (std::size_t i = firstHint; i < memory.hints.size(); ++i)
        if (memory.hints[i] == hint) tableCall = static_cast<long>(i - firstHint);
    ASSERT_GE(tableCall, 0);
    ASSERT_EQ(memory.totalCalls - before, static_cast<long>(memory.hints.size() - firstHint));
    ASSERT_TRUE(RzEngineStopDevice());
    memory.failAt = memory.totalCalls + tableCall;
    EXPECT_FALSE(RzEngineStartDevice());
    memory.failAt = -1;
    EXPECT_EQ(RzpRandomNext(), 0u);
    EXPECT_EQ(memory.liveByHint[hint], 0);
    rztest::StopEngine();
}

}  // namespace
