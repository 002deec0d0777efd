#include "rztestsupport.h"

namespace rztest {

// ---------------------------------------------------------------------------
// Out-of-memory sweep

long OutOfMemorySweep(const std::function<bool()> &attempt, const OutOfMemoryOptions &options) {
    CountingAllocator &a = Allocator();
    for (long n = 0; n <= options.limit; ++n) {
        TakeError();  // a success despite a failed call may have left one
        const long live = options.live ? options.live() : a.liveBlocks;
        const long start = a.totalCalls;
        const long failing = start + n;
        a.failAt = failing;
        a.failAll = options.failAll;
        const bool ok = attempt();
        // The attempt may lift the failure itself (to tidy up); the calls
        // then still count as having met it.
        const bool reached = a.totalCalls > failing;
        a.failAt = -1;
        a.failAll = false;
        if (ok) {
            if (!reached) return a.totalCalls - start;
            continue;
        }
        if (!reached) {
            ADD_FAILURE() << "the attempt failed without meeting the failing call " << n;
            return -1;
        }
        const RzErrorInfo error = TakeError();
        bool sound = true;
        if (options.error != 0 && static_cast<RzUInt32>(error.code) != options.error) {
            ADD_FAILURE() << "failing call " << n << ": error " << std::hex << static_cast<RzUInt32>(error.code)
                          << " pending, not " << options.error;
            sound = false;
        }
        // Fewer blocks than before is no leak: an entry pool gives back a
        // block that the failed attempt emptied.
        const long after = options.live ? options.live() : a.liveBlocks;
        if (after > live) {
            ADD_FAILURE() << "failing call " << n << ": " << after - live << " blocks left behind";
            sound = false;
        }
        if (options.afterFailure) options.afterFailure(n);
        // One faulty call is reported, not every later one.
        if (!sound || ::testing::Test::HasFatalFailure()) return -1;
    }
    ADD_FAILURE() << "no success within " << options.limit << " failing calls";
    return -1;
}

// ---------------------------------------------------------------------------
// Gtest fixture

namespace {
EngineTest *attachingFixture = nullptr;
}

void EngineTest::SetUp() {
    attachingFixture = this;
    const bool started = StartEngine(options, [] { attachingFixture->Attach(); });
    attachingFixture = nullptr;
    ASSERT_TRUE(started) << "engine failed to start";
}

void EngineTest::TearDown() {
    StopEngine();
    EXPECT_EQ(Allocator().liveBlocks, 0) << "blocks still allocated after shut-down";
}

void ExpectError(RzInt32 pluginId, RzUInt32 code) {
    const RzErrorInfo error = TakeError();
    EXPECT_EQ(error.pluginId, pluginId);
    EXPECT_EQ(static_cast<RzUInt32>(error.code), code);
}

}  // namespace rztest
