// What the enemy tests on the animation fixture share: the render
// extensions attached with the engine, and the script-task system up for
// each test and its free list put back after it.
#ifndef ENEMYANIMTEST_H
#define ENEMYANIMTEST_H

#include <gtest/gtest.h>

#include "animtestsupport.h"
#include "renderextensions.h"
#include "scripttask.h"

namespace aitest {

class EnemyAnimTest : public animtest::AnimTest {
protected:
    void Attach() override {
        animtest::AnimTest::Attach();
        ASSERT_TRUE(RenderExtensionsAttach());
    }
    void SetUp() override {
        animtest::AnimTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    }
    void TearDown() override {
        TaskResetFreeList();
        animtest::AnimTest::TearDown();
    }
};

} // namespace aitest

#endif
