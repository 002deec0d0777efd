// The engine harness of tests and tools, without GoogleTest: an allocator
// table that counts live blocks by memory hint and can fail the Nth call, a
// recording fake device driver, an in-memory file table that records what
// was probed, and the start and stop of an engine on them.
#ifndef RZTESTENGINE_H
#define RZTESTENGINE_H

#include <cstddef>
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
    // Bytes of the largest block asked for (granted or not) since the reset;
    // a test zeroes it to see what one read asks for.
    std::size_t largestRequest = 0;
    // Bytes of all blocks asked for (granted or not) since the reset, the
    // new size of each resize counted whole; a test zeroes it to see what
    // one read asks for in all.
    std::size_t requestedBytes = 0;
};

CountingAllocator &Allocator();
void ResetAllocator();
// The table to hand to RzEngineBoot.
const RzAllocatorTable *CountingAllocatorTable();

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

// Takes the pending error.
RzErrorInfo TakeError();

}  // namespace rztest

#endif
