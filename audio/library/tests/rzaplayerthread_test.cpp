// The player thread: passes over the ring of active players under the
// player semaphore, and a stop that returns only once the thread ended.
#include <atomic>

#include "rzaoomsweep.h"
#include "rzaplayerthread.h"
#include "rzatestfixture.h"

namespace {

struct CountingPlayer {
    RzaPlayerEntry entry;
    std::atomic<int> passes{0};
    bool leaveAfterOne = false;

    static void Pass(RzaPlayerEntry *e) {
        CountingPlayer *p = reinterpret_cast<CountingPlayer *>(e);
        ++p->passes;
        if (p->leaveAfterOne) RzaPlayerDeactivate(e);
    }
    CountingPlayer() {
        RzListInit(&entry.link);
        entry.pass = Pass;
    }
};

template <typename Done>
bool WithinFiveSeconds(Done done) {
    for (int i = 0; i < 5000; ++i) {
        if (done()) return true;
        RzaSleep(1);
    }
    return false;
}

class PlayerThreadTest : public rzatest::AudioTest {
protected:
    void TearDown() override {
        RzaPlayerThreadStop();
        rzatest::AudioTest::TearDown();
    }
};

TEST_F(PlayerThreadTest, PassesRunEveryActivePlayerUntilTheStopJoinsTheThread) {
    ASSERT_TRUE(RzaPlayerThreadStart());
    EXPECT_TRUE(RzaPlayerThreadStart());  // already running
    CountingPlayer stays, leaves;
    leaves.leaveAfterOne = true;
    RzaPlayerLock();
    RzaPlayerActivate(&stays.entry);
    RzaPlayerActivate(&leaves.entry);
    RzaPlayerUnlock();
    ASSERT_TRUE(WithinFiveSeconds([&] { return stays.passes >= 3; }));
    EXPECT_EQ(leaves.passes, 1);
    // Under the semaphore no pass runs.
    RzaPlayerLock();
    const int before = stays.passes;
    RzaSleep(40);
    EXPECT_EQ(stays.passes, before);
    RzaPlayerUnlock();
    RzaPlayerThreadStop();
    EXPECT_FALSE(RzaPlayerThreadRunning());
    // The thread has ended: no pass comes after the stop.
    const int stopped = stays.passes;
    RzaSleep(40);
    EXPECT_EQ(stays.passes, stopped);
    RzaPlayerThreadStop();  // again: nothing
}

TEST_F(PlayerThreadTest, StartingUnderMemoryFailuresLeavesNothing) {
    rzatest::SweepAllocationFailures([] { return RzaPlayerThreadStart() != 0; }, [] { RzaPlayerThreadStop(); });
    EXPECT_FALSE(RzaPlayerThreadRunning());
}

}  // namespace
