// The script-task switcher built as a fortified release build of the host
// would be (optimised, _FORTIFY_SOURCE=2): glibc then turns the C run-time's
// jumps into checked ones that refuse a jump into a region below the
// caller, which is every switch from the main program into a task. Tasks
// start, yield, resume and end there all the same.
#include <gtest/gtest.h>

#include "scripttask.h"

namespace {

int steps = 0;

void CountThreeThenExit(TaskStartRecord *start) {
    int *handle = static_cast<int *>(start->data);
    for (int k = 0; k < 3; ++k) {
        ++steps;
        TaskYield();
    }
    TaskExit(handle);
}

TEST(ScriptTaskFortifiedTest, TasksSwitchUnderTheCheckedJumps) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    int handles[2] = {-1, -1};
    for (int &handle : handles) {
        handle = TaskSpawn(CountThreeThenExit, &handle, nullptr);
        ASSERT_GT(handle, 0);
    }
    EXPECT_EQ(steps, 2);
    // Two more steps each, then the exit (which yields once before it ends).
    for (int round = 0; round < 4; ++round) {
        for (int &handle : handles) {
            if (handle > 0) {
                TaskResume(handle);
            }
        }
    }
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(handles[0], -1);
    EXPECT_EQ(handles[1], -1);
    EXPECT_EQ(TaskStackFirstBrokenCanary(), -1);
}

} // namespace
