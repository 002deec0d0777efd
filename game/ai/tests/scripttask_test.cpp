// The script-task switcher on the host: ids and the free list, ending tasks
// by exit and kill, kills asked for inside a task, refusals, throws, and
// locals that survive switching between several tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fwlog.h"
#include "scripttask.h"

namespace {

// What a test task sees: its own handle and a few counters.
struct TaskProbe {
    int handle = -1;
    int steps = 0;
    int afterKill = 0;
    int caught = 0;
    int spawnedInside = 0;
    int switchedInside = 0;
    int handleAfterKill = 0;
};

class ScriptTaskTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount); }
    void TearDown() override { TaskResetFreeList(); }
};

// Yields for ever, counting its resumes.
void YieldForEver(TaskStartRecord *start) {
    TaskProbe *probe = static_cast<TaskProbe *>(start->data);
    for (;;) {
        ++probe->steps;
        TaskYield();
    }
}

// Ends itself before its first yield.
void ExitAtOnce(TaskStartRecord *start) {
    TaskProbe *probe = static_cast<TaskProbe *>(start->data);
    ++probe->steps;
    TaskExit(&probe->handle);
    ++probe->steps;  // never reached
}

// Returns without ending itself.
void ReturnAtOnce(TaskStartRecord *start) {
    ++static_cast<TaskProbe *>(start->data)->steps;
}

// Kills itself, then goes on to its next yield.
void KillSelfThenStep(TaskStartRecord *start) {
    TaskProbe *probe = static_cast<TaskProbe *>(start->data);
    TaskYield();
    TaskKill(&probe->handle);
    probe->handleAfterKill = probe->handle;
    ++probe->afterKill;
    TaskYield();
    ++probe->afterKill;  // never reached: killed at the yield above
}

// Tries what only the main program may do.
void TryMainProgramCalls(TaskStartRecord *start) {
    TaskProbe *probe = static_cast<TaskProbe *>(start->data);
    probe->spawnedInside = TaskSpawn(YieldForEver, probe, nullptr);
    probe->switchedInside = TaskSwitch(1);
    TaskExit(&probe->handle);
}

void Thrower(int depth) {
    volatile char fill[256];
    std::memset(const_cast<char *>(fill), depth, sizeof fill);
    if (depth == 0) {
        throw std::runtime_error("deep");
    }
    Thrower(depth - 1);
    (void)fill[0];
}

// Catches a throw from a few frames down, across a yield before and after.
void CatchInside(TaskStartRecord *start) {
    TaskProbe *probe = static_cast<TaskProbe *>(start->data);
    TaskYield();
    try {
        Thrower(8);
    } catch (const std::runtime_error &) {
        ++probe->caught;
    }
    TaskYield();
    TaskExit(&probe->handle);
}

// Sums into its own locals over several yields, using a large array.
void SumOverYields(TaskStartRecord *start) {
    TaskProbe *probe = static_cast<TaskProbe *>(start->data);
    const int seed = static_cast<int>(reinterpret_cast<std::intptr_t>(start->state));
    volatile int values[2048];
    for (int k = 0; k < 2048; ++k) {
        values[k] = seed + k;
    }
    for (int round = 0; round < 5; ++round) {
        TaskYield();
        long sum = 0;
        for (int k = 0; k < 2048; ++k) {
            sum += values[k] - k;
        }
        probe->steps += sum == 2048L * seed ? 1 : 1000;
    }
    TaskExit(&probe->handle);
}

TEST_F(ScriptTaskTest, ElevenSpawnsInOrderThenNone) {
    TaskProbe probes[12];
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(TaskPoolLow(), k <= 9 ? 0 : 1) << "before spawn " << k + 1;
        probes[k].handle = TaskSpawn(YieldForEver, &probes[k], nullptr);
        EXPECT_EQ(probes[k].handle, k + 1);
        EXPECT_EQ(probes[k].steps, 1) << "ran until its first yield";
    }
    EXPECT_EQ(TaskPoolLow(), 1);
    EXPECT_EQ(TaskSpawn(YieldForEver, &probes[11], nullptr), -1);
    EXPECT_EQ(probes[11].steps, 0);

    probes[4].handle = 5;
    TaskKill(&probes[4].handle);
    EXPECT_EQ(probes[4].handle, -1);
    EXPECT_FALSE(TaskIsAlive(5));
    EXPECT_EQ(TaskSpawn(YieldForEver, &probes[4], nullptr), 5) << "the freed slot comes first";
}

TEST_F(ScriptTaskTest, AliveReadsTheSlots) {
    EXPECT_TRUE(TaskIsAlive(0));
    EXPECT_FALSE(TaskIsAlive(-1));
    EXPECT_FALSE(TaskIsAlive(kTaskSlotCount));
    EXPECT_FALSE(TaskIsAlive(1 << 20));
    // The last free slot ends the list with -1: it must not read alive.
    for (int id = 1; id < kTaskSlotCount; ++id) {
        EXPECT_FALSE(TaskIsAlive(id)) << id;
    }
    TaskProbe probe;
    probe.handle = TaskSpawn(YieldForEver, &probe, nullptr);
    EXPECT_TRUE(TaskIsAlive(probe.handle));
    TaskResume(probe.handle);
    EXPECT_EQ(probe.steps, 2);
    TaskKill(&probe.handle);
    EXPECT_EQ(probe.handle, -1);
    int zero = 0;
    TaskKill(&zero);  // the main program is never killed
    EXPECT_TRUE(TaskIsAlive(0));
    EXPECT_EQ(TaskResume(1), -1) << "a dead id is refused";
}

TEST_F(ScriptTaskTest, ExitBeforeFirstYieldStillAnswersTheId) {
    TaskProbe probe;
    probe.handle = TaskSpawn(ExitAtOnce, &probe, nullptr);
    EXPECT_EQ(probe.handle, 1);
    EXPECT_TRUE(TaskIsAlive(1));
    EXPECT_EQ(TaskResume(probe.handle), -1);
    EXPECT_EQ(probe.handle, -1);
    EXPECT_FALSE(TaskIsAlive(1));
    EXPECT_EQ(probe.steps, 1);
    EXPECT_EQ(TaskCurrent(), 0);
    EXPECT_EQ(TaskSpawn(YieldForEver, &probe, nullptr), 1);
}

TEST_F(ScriptTaskTest, ReturnedFunctionKeepsItsSlot) {
    TaskProbe probe;
    probe.handle = TaskSpawn(ReturnAtOnce, &probe, nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(TaskResume(probe.handle), -1);
    }
    EXPECT_EQ(probe.steps, 1);
    EXPECT_TRUE(TaskIsAlive(probe.handle));
}

// Killing the running task from inside it used to skip the rest of the
// caller; now the task runs on to its next yield and is gone after it.
TEST_F(ScriptTaskTest, KillInsideATaskWaitsForTheYield) {
    TaskProbe probe;
    probe.handle = TaskSpawn(KillSelfThenStep, &probe, nullptr);
    ASSERT_EQ(probe.handle, 1);
    TaskResume(probe.handle);
    EXPECT_EQ(probe.afterKill, 1);
    EXPECT_EQ(probe.handleAfterKill, -1) << "the handle reads dead at once";
    EXPECT_EQ(probe.handle, -1);
    EXPECT_FALSE(TaskIsAlive(1));
    EXPECT_EQ(TaskCurrent(), 0);
}

TEST_F(ScriptTaskTest, TasksCannotSpawnOrSwitchToOthers) {
    TaskProbe probe;
    probe.handle = TaskSpawn(TryMainProgramCalls, &probe, nullptr);
    EXPECT_EQ(probe.spawnedInside, -1);
    EXPECT_EQ(probe.switchedInside, -1);
    EXPECT_EQ(TaskPoolLow(), 0);
    TaskResume(probe.handle);
    EXPECT_EQ(probe.handle, -1);
}

TEST_F(ScriptTaskTest, ThrowIsCaughtInsideTheTask) {
    TaskProbe probe;
    probe.handle = TaskSpawn(CatchInside, &probe, nullptr);
    TaskResume(probe.handle);
    EXPECT_EQ(probe.caught, 1);
    TaskResume(probe.handle);
    TaskResume(probe.handle);
    EXPECT_EQ(probe.handle, -1);
}

TEST_F(ScriptTaskTest, LocalsSurviveInterleavedTasks) {
    TaskProbe probes[3];
    for (int k = 0; k < 3; ++k) {
        probes[k].handle =
            TaskSpawn(SumOverYields, &probes[k], reinterpret_cast<void *>(static_cast<std::intptr_t>(100 * (k + 1))));
    }
    for (int frame = 0; frame < 6; ++frame) {
        for (TaskProbe &probe : probes) {
            if (TaskIsAlive(probe.handle) && probe.handle > 0) {
                TaskResume(probe.handle);
            }
        }
    }
    for (const TaskProbe &probe : probes) {
        EXPECT_EQ(probe.steps, 5);
        EXPECT_EQ(probe.handle, -1);
    }
}

TEST_F(ScriptTaskTest, ResetFreesEverySlot) {
    TaskProbe probes[11];
    for (TaskProbe &probe : probes) {
        probe.handle = TaskSpawn(YieldForEver, &probe, nullptr);
    }
    TaskResetFreeList();
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(TaskSpawn(YieldForEver, &probes[k], nullptr), k + 1);
    }
}

TEST_F(ScriptTaskTest, RegionsLieBelowEachOtherAtFullSize) {
    char *aboveLow = nullptr;
    for (int id = 0; id <= kTaskSlotCount; ++id) {
        char *low = nullptr;
        char *high = nullptr;
        ASSERT_TRUE(TaskStackRegion(id, &low, &high)) << id;
        EXPECT_GE(static_cast<std::size_t>(high - low), id == 0 ? kTaskMainReserve : kTaskStackSize) << id;
        if (aboveLow != nullptr) {
            EXPECT_LE(high, aboveLow) << id;
        }
        aboveLow = low;
    }
    char *low = nullptr;
    char *high = nullptr;
    EXPECT_FALSE(TaskStackRegion(kTaskSlotCount + 1, &low, &high));
}

} // namespace

namespace {

// Goes down the stack a kilobyte a frame, writing each, until it has used
// the bytes asked.
__attribute__((noinline)) int GoDeep(std::size_t bytes) {
    volatile char frame[1024];
    for (volatile char &c : frame) {
        c = 1;
    }
    if (bytes > sizeof frame) {
        return GoDeep(bytes - sizeof frame) + frame[0];
    }
    return frame[0];
}

std::size_t deepBytes = 0;
void DeepThenYield(TaskStartRecord *start) {
    static_cast<TaskProbe *>(start->data)->steps = GoDeep(deepBytes);
    for (;;) {
        TaskYield();
    }
}

void CollectLog(LogLevel, const char *line, void *data) { static_cast<std::vector<std::string> *>(data)->push_back(line); }

// A task that stays within its region leaves every canary whole; one that
// runs through it breaks its own, which the level's end logs once and marks
// again.
TEST_F(ScriptTaskTest, ATaskRunningThroughItsRegionBreaksItsCanary) {
    std::vector<std::string> lines;
    const LogCaptureFunc previous = LogSetCapture(CollectLog, &lines);
    for (std::size_t bytes : {kTaskStackSize / 2, kTaskStackSize + 4096}) {
        SCOPED_TRACE(bytes);
        lines.clear();
        deepBytes = bytes;
        TaskProbe probe;
        probe.handle = TaskSpawn(DeepThenYield, &probe, nullptr);
        ASSERT_GT(probe.handle, 0);
        const bool through = bytes > kTaskStackSize;
        EXPECT_EQ(TaskStackFirstBrokenCanary(), through ? probe.handle : -1);
        TaskStackCheckCanaries();
        EXPECT_EQ(lines.size(), through ? 1u : 0u);
        EXPECT_EQ(TaskStackFirstBrokenCanary(), -1);
        TaskKill(&probe.handle);
    }
    LogSetCapture(previous, nullptr);
}

} // namespace
