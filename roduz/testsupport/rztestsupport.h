// Test support for engine tests: the engine harness (rztestengine.h: the
// counting allocator, the fake driver, the in-memory files and the engine's
// start and stop), the out-of-memory sweep built on the counting allocator,
// and a gtest fixture that boots, opens and starts an engine on them.
#ifndef RZTESTSUPPORT_H
#define RZTESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>

#include "rztestengine.h"

namespace rztest {

// ---------------------------------------------------------------------------
// Out-of-memory sweep

struct OutOfMemoryOptions {
    // Failing call numbers tried before the sweep gives up (a test failure).
    long limit = 2000;
    // The error a failed attempt leaves pending; 0 checks none (code whose
    // failures record no error, such as the audio library's allocators).
    RzUInt32 error = RZ_ERR_NO_MEMORY;
    // Every call from the Nth on fails, not only the Nth.
    bool failAll = false;
    // What a failed attempt must not increase; by default the counting
    // allocator's live blocks.
    std::function<long()> live;
    // Further checks after each failed attempt (files closed, state undone).
    std::function<void(long n)> afterFailure;
};

// Runs `attempt` with the Nth allocation counted from its start failing, for
// N = 0, 1, ..., until it succeeds without reaching the failing call. The
// attempt returns true on success and undoes its own success (frees what it
// made); success is also accepted when it came despite the failed call. A
// failed attempt (false) must have met the failing call, leave the error
// pending and leave nothing allocated (no more live blocks than before). The
// tries stop at the limit. Returns the allocation calls the operation made
// when it went through (the final N), or -1 on a failure.
long OutOfMemorySweep(const std::function<bool()> &attempt, const OutOfMemoryOptions &options = OutOfMemoryOptions());

// ---------------------------------------------------------------------------
// Gtest fixture: a started engine per test; at the end the engine shuts down
// and every block allocated through the counting allocator must be freed.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Override to register plug-ins / extensions between boot and open.
    virtual void Attach() {}
    EngineOptions options;
};

// Takes the pending error and expects it to be <code> of plug-in <pluginId>
// (0 for the core).
void ExpectError(RzInt32 pluginId, RzUInt32 code);

}  // namespace rztest

#endif
