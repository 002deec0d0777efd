// The enemy's animation dispatcher inside a script task: the transition
// animations between postures, dropped and ignored requests, the turn while
// waiting, and a body whose slots have no clip.
#include <gtest/gtest.h>

#include <vector>

#include "animcontroller.h"
#include "animtestsupport.h"
#include "enemy.h"
#include "enemytestaccess.h"
#include "rztanim.h"
#include "scripttask.h"

namespace {

std::vector<std::int32_t> played;

void RecordPlayed(const Cenemy1 *, std::int32_t id) { played.push_back(id); }

struct DispatchRequest {
    std::int32_t id;
    bool done = false;
};

void DispatchScript(Cenemy1 *enemy, void *data) {
    DispatchRequest *request = static_cast<DispatchRequest *>(data);
    enemy->AnimStateDispatch(request->id);
    request->done = true;
    TaskExit(enemy->TaskHandle());
}

class AnimDispatchTest : public animtest::AnimTest {
protected:
    void SetUp() override {
        animtest::AnimTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
        EnemyAnimationPlayed = RecordPlayed;
        played.clear();
    }
    void TearDown() override {
        EnemyAnimationPlayed = nullptr;
        TaskResetFreeList();
        animtest::AnimTest::TearDown();
    }
    // Runs the dispatch of id as the enemy's script from the animation
    // playing: the animations it played, or a note when it did not end within
    // 600 frames (the controller, when given, advances 1/60 s a frame).
    std::vector<std::int32_t> Dispatch(Cenemy1 &enemy, std::int32_t id, AnimController *controller = nullptr) {
        played.clear();
        DispatchRequest request{id};
        EXPECT_GT(enemy.StartBehaviourScript(DispatchScript, &request), 0);
        for (int frame = 0; frame < 600 && !request.done; ++frame) {
            TaskResume(enemy.taskHandle);
            if (controller != nullptr) {
                controller->Advance(1.0f / 60.0f, nullptr, nullptr);
            }
        }
        if (!request.done) {
            played.push_back(-100);
        }
        while (TaskIsAlive(enemy.taskHandle) && enemy.taskHandle > 0) {
            TaskResume(enemy.taskHandle);
        }
        return played;
    }
};

struct TransitionCase {
    std::int32_t from;
    std::int32_t to;
    std::vector<std::int32_t> expected;
};

TEST_F(AnimDispatchTest, TransitionsWalkTheirLegs) {
    const TransitionCase cases[] = {
        // 0: running into crouch cover slides first; 1: from the stance it
        // side-steps instead. The leg ends on the requested idle, which the
        // final play then finds current.
        {0, 29, {7, 28, 29, 29}},
        {1, 29, {54, 29, 29}},
        // 2: flat cover right to standing passes through attention.
        {85, 2, {85, 90, 76, 76, 91, 1, 2}},
        // 3: flat cover right to a dialog also puts the gun away.
        {85, 122, {85, 90, 76, 76, 91, 1, 148, 122}},
        // 4: attention to crouch cover stops at crouching.
        {76, 29, {76, 91, 1, 18, 25, 29}},
        // 5: prone to running: get up, crouch to stand, run.
        {48, 0, {139, 25, 17, 1, 0}},
        // 6, 7: from ceasefire a cover request is dropped, a run plays.
        {128, 29, {}},
        {128, 0, {0}},
        // 8: a hit plays at once from any posture.
        {29, 181, {181}},
        // 9, 10: ids outside the table are ignored.
        {29, -1, {}},
        {29, 220, {}},
        // 11: the same posture plays at once.
        {25, 26, {26}},
    };
    int row = 0;
    for (const TransitionCase &c : cases) {
        Cenemy1 enemy;
        enemy.state = ENEMY_STATE_ACTIVE;
        EnemyTestAccess::playingAnimation(enemy) = c.from;
        EXPECT_EQ(Dispatch(enemy, c.to), c.expected) << "row " << row;
        ++row;
    }
}

TEST_F(AnimDispatchTest, TurningWhileWaitingTakesAShareOfTheAngleEachFrame) {
    Cenemy1 enemy;
    enemy.state = ENEMY_STATE_ACTIVE;
    EnemyTestAccess::heading(enemy) = 0.0f;
    enemy.turnWhileWaiting = true;
    enemy.turnTarget = 0.04f;
    enemy.TurnWhileWaitingStep();
    EXPECT_FALSE(enemy.turnWhileWaiting);
    EnemyTestAccess::heading(enemy) = 0.0f;
    enemy.turnWhileWaiting = true;
    enemy.turnTarget = 1.0f;
    enemy.TurnWhileWaitingStep();
    EXPECT_FLOAT_EQ(enemy.Heading(), 0.28f);
    EXPECT_TRUE(enemy.turnWhileWaiting);
}

// A body whose prone slot has a clip while the slots of the way up have none:
// the posture never changes, and the dispatcher must still finish.
TEST_F(AnimDispatchTest, ClipLessSlotsDoNotHangTheDispatcher) {
    animtest::ArmModel arm;
    ASSERT_TRUE(arm.Build());
    RztAnimClip *clip = animtest::MakeClip(0.0f, 0.5f);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(animtest::LoadResource("prone", "rzID_HANIMANIMATION", animtest::ClipChunk(clip)), nullptr);
    RztAnimClipDelete(clip);
    AnimController controller;
    ASSERT_TRUE(controller.Init(kEnemyAnimCount, arm.clump));
    ASSERT_EQ(controller.LoadSlot(48, "prone", 1, 1), 1);
    {
        Cenemy1 enemy;
        enemy.state = ENEMY_STATE_ACTIVE;
        EnemyBodySlot slot = {};
        slot.controller = &controller;
        EnemyTestAccess::bodySlot(enemy) = &slot;
        slot.owner = &enemy;
        EXPECT_EQ(enemy.CurrentAnimId(), 48);
        const std::vector<std::int32_t> seen = Dispatch(enemy, 0, &controller);
        EXPECT_EQ(seen, (std::vector<std::int32_t>{139, 25, 0}));
        EXPECT_EQ(enemy.CurrentAnimId(), 48);
        // Outside a task the waits return at once.
        enemy.WaitForAnimEnd();
        EnemyTestAccess::bodySlot(enemy) = nullptr;
    }
    controller.Destroy();
    arm.Destroy();
}

} // namespace
