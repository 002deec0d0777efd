// Out-of-memory sweep of the audio tests: runs an operation once, then with
// the Nth allocation failing, for N = 0, 1, ... until it runs without
// reaching the failure. Each failed run must leave exactly the blocks alive that were
// alive before it; a successful run is undone by `undo` and must then leave
// nothing either.
#ifndef RZAOOMSWEEP_H
#define RZAOOMSWEEP_H

#include <functional>

#include "rztestsupport.h"

namespace rzatest {

// Returns the number of runs that failed (0 means the sweep never reached an
// allocation of the operation).
inline int SweepAllocationFailures(const std::function<bool()> &run, const std::function<void()> &undo) {
    rztest::CountingAllocator &allocator = rztest::Allocator();
    // One run without failures first: the blocks that modules keep once
    // made (free-list blocks, stream records) exist before counting starts.
    if (run()) undo();
    rztest::TakeError();
    int failures = 0;
    for (long n = 0; n < 100000; ++n) {
        const long live = allocator.liveBlocks;
        const long callsBefore = allocator.totalCalls;
        allocator.failAt = callsBefore + n;
        const bool ok = run();
        allocator.failAt = -1;
        const bool reached = allocator.totalCalls - callsBefore > n;
        if (ok) undo();
        rztest::TakeError();
        EXPECT_EQ(allocator.liveBlocks, live) << "after the run failing allocation " << n;
        if (!ok) ++failures;
        if (!reached) {
            EXPECT_TRUE(ok) << "the run failed without an allocation failing";
            break;
        }
    }
    return failures;
}

}  // namespace rzatest

#endif
