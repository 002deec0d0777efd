// The script-task switcher on Windows' own thread stack: tasks that throw and
// catch, write to the log (the debugger output) and end, how deep they go in
// their regions, and a canary at the bottom of the main program's reserve.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fwlog.h"
#include "scripttask.h"

namespace {

constexpr unsigned char kPaint = 0xA5;
constexpr std::size_t kCanaryBytes = 256;

struct TaskProbe {
    int handle = -1;
    int caught = 0;
    int rounds = 0;
};

class ScriptTaskWinTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount); }
    void TearDown() override { TaskResetFreeList(); }
};

__attribute__((noinline)) void ThrowFrom(int depth) {
    volatile char fill[200];
    std::memset(const_cast<char *>(fill), depth, sizeof fill);
    if (depth == 0) {
        throw std::runtime_error("from a task");
    }
    ThrowFrom(depth - 1);
    (void)fill[0];
}

// A script's ordinary day: formatted text, a log line, a throw caught a few
// frames up, then yields and its own end.
void Workload(TaskStartRecord *start) {
    TaskProbe *probe = static_cast<TaskProbe *>(start->data);
    for (int round = 0; round < 3; ++round) {
        char line[128];
        std::snprintf(line, sizeof line, "task %d round %d", TaskCurrent(), round);
        LogPrintf(LOG_INFO, "%s", line);
        try {
            ThrowFrom(6);
        } catch (const std::exception &error) {
            if (std::string(error.what()) == "from a task") {
                ++probe->caught;
            }
        }
        ++probe->rounds;
        TaskYield();
    }
    TaskExit(&probe->handle);
}

void YieldForEver(TaskStartRecord *) {
    for (;;) {
        TaskYield();
    }
}

// Bytes of the region below its top that something wrote.
std::size_t UsedBytes(int id) {
    char *low = nullptr;
    char *high = nullptr;
    if (!TaskStackRegion(id, &low, &high)) {
        return ~std::size_t(0);
    }
    char *at = low;
    while (at < high && static_cast<unsigned char>(*at) == kPaint) {
        ++at;
    }
    return static_cast<std::size_t>(high - at);
}

TEST_F(ScriptTaskWinTest, TasksThrowLogAndEndWithinThreeQuartersOfTheirRegions) {
    // Paint every task region below the region's top frame (the main program
    // never runs there) and the canary at the bottom of the reserve.
    for (int id = 1; id < kTaskSlotCount; ++id) {
        char *low = nullptr;
        char *high = nullptr;
        ASSERT_TRUE(TaskStackRegion(id, &low, &high));
        std::memset(low, kPaint, kTaskStackSize - 1024);
    }
    char *reserveLow = nullptr;
    char *reserveHigh = nullptr;
    ASSERT_TRUE(TaskStackRegion(0, &reserveLow, &reserveHigh));
    std::memset(reserveLow, kPaint, kCanaryBytes);

    TaskProbe probes[kTaskSlotCount - 1];
    for (TaskProbe &probe : probes) {
        probe.handle = TaskSpawn(Workload, &probe, nullptr);
        ASSERT_GT(probe.handle, 0);
    }
    for (int frame = 0; frame < 4; ++frame) {
        for (TaskProbe &probe : probes) {
            if (probe.handle > 0 && TaskIsAlive(probe.handle)) {
                TaskResume(probe.handle);
            }
        }
        // The main program throws and logs between the frames as well.
        try {
            ThrowFrom(6);
        } catch (const std::runtime_error &) {
        }
        LogPrintf(LOG_INFO, "frame %d", frame);
    }
    for (int k = 0; k < kTaskSlotCount - 1; ++k) {
        EXPECT_EQ(probes[k].caught, 3) << "task " << k + 1;
        EXPECT_EQ(probes[k].rounds, 3) << "task " << k + 1;
        EXPECT_EQ(probes[k].handle, -1) << "task " << k + 1;
        EXPECT_FALSE(TaskIsAlive(k + 1));
        const std::size_t used = UsedBytes(k + 1);
        EXPECT_LT(used, kTaskStackSize * 3 / 4) << "task " << k + 1;
        std::printf("task %d used %zu of %zu bytes\n", k + 1, used, kTaskStackSize);
    }
    for (std::size_t k = 0; k < kCanaryBytes; ++k) {
        ASSERT_EQ(static_cast<unsigned char>(reserveLow[k]), kPaint) << "canary byte " << k;
    }
}

TEST_F(ScriptTaskWinTest, KilledAndExitedTasksReadDead) {
    TaskProbe exiting;
    exiting.handle = TaskSpawn(Workload, &exiting, nullptr);
    int forever = TaskSpawn(YieldForEver, nullptr, nullptr);
    ASSERT_EQ(exiting.handle, 1);
    ASSERT_EQ(forever, 2);
    TaskKill(&forever);
    EXPECT_EQ(forever, -1);
    EXPECT_FALSE(TaskIsAlive(2));
    while (exiting.handle > 0) {
        TaskResume(exiting.handle);
    }
    EXPECT_FALSE(TaskIsAlive(1));
    EXPECT_EQ(TaskCurrent(), 0);
    EXPECT_EQ(TaskSpawn(YieldForEver, nullptr, nullptr), 1) << "freed last, handed out first";
}

} // namespace
