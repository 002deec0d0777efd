// Test support for engine tests: a recording fake device driver, an allocator
// table that counts live blocks by memory hint and can fail the Nth call (and
// the out-of-memory sweep built on it), an in-memory file table that records
// what was probed, and a gtest fixture that boots, opens and starts an engine
// on them.
#ifndef RZTESTSUPPORT_H
#define RZTESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "badevice.h"

namespace rztest {

// ---------------------------------------------------------------------------
// Counting allocator
struct CountingAllocator {
    // Live blocks and bytes per memory hint (resizable bit stripped).
    std::map<RzMemoryHint, long> liveByHint;
    long liveBlocks = 0;
    long totalCalls = 0;  // malloc, calloc and realloc calls so far
    // When >= 0: the call with this 0-based number (counted in totalCalls)
    // and, with failAll, every later one fails.
    long failAt = -1;
    bool failAll = false;
    std::vector<RzMemoryHint> hints;  // hint of every successful allocation, in order
};

CountingAllocator &Allocator();
void ResetAllocator();
// The table to hand to RzEngineBoot.
const RzAllocatorTable *CountingAllocatorTable();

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
// Fake device driver
struct FakeDriver {
    std::vector<RzInt32> requests;             // every request in order
    std::vector<RzInt32> stdCalls;             // every standard-function slot called, in order
    std::set<RzInt32> failRequests;            // requests answered with 0 (failure)
    std::set<RzInt32> answerRequests;          // requests the fake answers (default set below)
    bool failBoot = false;
    std::vector<RzVideoModeRecord> modes;      // request 5/6 answers
    RzInt32 currentMode = 0;
    void *openParams = nullptr;                // what request 0 received
    const RzAllocatorTable *allocatorSeen = nullptr;  // what request 4 received (not kept by a real driver)
    RzBool stdResult = 1;                      // what the recording slot stubs return
    RzStandardFunc slotOverride[RZ_STD_COUNT] = {};  // replaces the recording stub of a slot
    RzDeviceBlock block{};
};

// Resets the fake and installs it as the engine's driver.
FakeDriver &InstallFakeDriver();
FakeDriver &Driver();

// ---------------------------------------------------------------------------
// In-memory file table. Install after boot (it patches the current context's
// table, which open copies into the allocated context).
struct MemoryFiles {
    std::map<std::string, std::vector<RzUInt8>> files;  // exact names
    std::vector<std::string> probed;                   // every name given to exists or open, in order
    std::vector<std::string> opened;                   // names that opened
    std::map<std::string, std::vector<RzUInt8>> written;  // files opened for writing, by name (on close)
    long openFiles = 0;
};
MemoryFiles &Files();
void InstallMemoryFiles();

// ---------------------------------------------------------------------------
// Engine lifecycle helpers.
struct EngineOptions {
    RzUInt32 bootFlags = 0;
    RzUInt32 arenaSize = 1u << 20;
    bool start = true;
    bool memoryFiles = false;
};

// Boots (counting allocator, fake driver), opens and starts. Returns true on
// success. Registration hooks run between boot and open.
bool StartEngine(const EngineOptions &options = EngineOptions(), void (*attach)(void) = nullptr);
// Stops, closes and shuts down whatever was reached.
void StopEngine();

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

// Takes the pending error.
RzErrorInfo TakeError();

}  // namespace rztest

#endif
