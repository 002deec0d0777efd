// The animation controller on a two-node arm: end clamps, cross-fades, the
// empty controller, bone offsets.
#include <gtest/gtest.h>

#include "animcontroller.h"
#include "animtestsupport.h"
#include "baframe.h"
#include "rzphanim.h"
#include "rzpskin.h"
#include "rztanim.h"

namespace {

using animtest::AnimTest;

class AnimControllerTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        ASSERT_TRUE(arm.Build());
        for (int i = 0; i < 2; ++i) {
            RztAnimClip *clip = animtest::MakeClip(i == 0 ? 0.0f : 10.0f, 1.0f);
            ASSERT_NE(clip, nullptr);
            ASSERT_NE(animtest::LoadResource(i == 0 ? "slotA" : "slotB", "rzID_HANIMANIMATION",
                                             animtest::ClipChunk(clip)),
                      nullptr);
            RztAnimClipDelete(clip);
        }
    }
    void TearDown() override {
        controller.Destroy();
        arm.Destroy();
        AnimTest::TearDown();
    }
    // x of node 0 in the skeleton the skins are bound to.
    float PoseX() const { return RzpHAnimSkeletonGetMatrices(controller.activeSkeleton)[0].pos.x; }
    float Time() const { return controller.mainSkeleton->interpolator->currentTime; }

    animtest::ArmModel arm;
    AnimController controller;
};

TEST_F(AnimControllerTest, NonLoopingAnimationStopsExactlyAtItsEnd) {
    ASSERT_TRUE(controller.Init(2, arm.clump));
    ASSERT_EQ(controller.LoadSlot(0, "slotA", 0, 1), 1);
    for (int i = 0; i < 5; ++i) {
        controller.Advance(0.3f, nullptr, nullptr);
    }
    EXPECT_EQ(Time(), 1.0f);
    EXPECT_TRUE(controller.IsEnding());
    EXPECT_TRUE(controller.IsEndingChecked());
}

TEST_F(AnimControllerTest, StepLongerThanTheAnimationStillEndsAtItsEnd) {
    ASSERT_TRUE(controller.Init(1, arm.clump));
    ASSERT_EQ(controller.LoadSlot(0, "slotA", 0, 1), 1);
    controller.Advance(0.25f, nullptr, nullptr);
    controller.Advance(2.5f, nullptr, nullptr);
    EXPECT_EQ(Time(), 1.0f);
}

TEST_F(AnimControllerTest, LoopingAnimationWraps) {
    ASSERT_TRUE(controller.Init(1, arm.clump));
    ASSERT_EQ(controller.LoadSlot(0, "slotA", 1, 1), 1);
    for (int i = 0; i < 4; ++i) {
        controller.Advance(0.3f, nullptr, nullptr);
    }
    EXPECT_NEAR(Time(), 0.2f, 1e-5f);
}

TEST_F(AnimControllerTest, FadeStartsFromTheOldPoseAndEndsOnTheNewOne) {
    ASSERT_TRUE(controller.Init(2, arm.clump));
    ASSERT_EQ(controller.LoadSlot(0, "slotA", 1, 1), 1);
    ASSERT_EQ(controller.LoadSlot(1, "slotB", 1, 1), 1);
    controller.Advance(0.0f, nullptr, nullptr);
    EXPECT_EQ(PoseX(), 0.0f);
    EXPECT_EQ(controller.PlaySlot(0), 0);  // already current
    EXPECT_EQ(controller.PlaySlot(1), 1);
    EXPECT_EQ(controller.PlaySlot(1), 0);
    controller.Advance(0.05f, nullptr, nullptr);
    EXPECT_EQ(controller.activeSkeleton, controller.outputSkeleton);
    EXPECT_EQ(PoseX(), 0.0f);  // the factor uses the time left before the step
    EXPECT_FALSE(controller.IsEnding());
    controller.Advance(0.05f, nullptr, nullptr);
    EXPECT_EQ(controller.activeSkeleton, controller.mainSkeleton);
    EXPECT_EQ(PoseX(), 10.0f);
    EXPECT_EQ(controller.previousIndex, 1);
}

// Six steps of 1/60 s spend a 0.1 s fade: it ends with the sixth, whatever
// rounding leaves of the time left; five leave it running.
TEST_F(AnimControllerTest, AFadeEndsWithTheStepsThatAddUpToIt) {
    ASSERT_TRUE(controller.Init(2, arm.clump));
    ASSERT_EQ(controller.LoadSlot(0, "slotA", 1, 1), 1);
    ASSERT_EQ(controller.LoadSlot(1, "slotB", 1, 1), 1);
    controller.Advance(0.0f, nullptr, nullptr);
    ASSERT_EQ(controller.PlaySlot(1), 1);
    for (int i = 0; i < 5; ++i) {
        controller.Advance(1.0f / 60.0f, nullptr, nullptr);
    }
    EXPECT_GT(controller.blendRemaining, 0.01f);
    EXPECT_EQ(controller.previousIndex, 0);
    controller.Advance(1.0f / 60.0f, nullptr, nullptr);
    EXPECT_EQ(controller.blendRemaining, 0.0f);
    EXPECT_EQ(controller.previousIndex, 1);
    EXPECT_EQ(PoseX(), 10.0f);
}

// A fade started while another runs keeps the pose last drawn (the blend)
// until the next step poses the new fade: the main skeleton's matrices
// were not posed during the running fade, so they hold the pose from before
// it, and for a body that has moved since, from another place.
TEST_F(AnimControllerTest, AFadeStartedDuringAFadeKeepsThePoseLastDrawn) {
    ASSERT_TRUE(controller.Init(2, arm.clump));
    ASSERT_EQ(controller.LoadSlot(0, "slotA", 1, 1), 1);
    ASSERT_EQ(controller.LoadSlot(1, "slotB", 1, 1), 1);
    controller.Advance(0.0f, nullptr, nullptr);
    ASSERT_EQ(controller.PlaySlot(1), 1);
    controller.Advance(0.03f, nullptr, nullptr);
    controller.Advance(0.03f, nullptr, nullptr);  // 30 % of the way to B
    ASSERT_EQ(controller.activeSkeleton, controller.outputSkeleton);
    const float drawn = PoseX();
    ASSERT_NEAR(drawn, 3.0f, 0.01f);
    ASSERT_EQ(controller.PlaySlot(0), 1);
    EXPECT_NEAR(PoseX(), drawn, 0.01f);
}

TEST_F(AnimControllerTest, EmptyControllerDoesNothing) {
    ASSERT_TRUE(controller.Init(2, arm.clump));
    controller.Advance(0.1f, nullptr, nullptr);
    controller.SetTimeFraction(0.5f);
    EXPECT_EQ(controller.PlaySlot(1), 0);
    EXPECT_FALSE(controller.IsEnding());
    // Bad indices and missing animations leave the slots empty.
    EXPECT_EQ(controller.LoadSlot(-1, "slotA", 0, 1), 0);
    EXPECT_EQ(controller.LoadSlot(2, "slotA", 0, 1), 0);
    EXPECT_EQ(controller.LoadSlot(0, "missing", 0, 1), 0);
    EXPECT_EQ(controller.LoadSlot(0, nullptr, 0, 1), 0);
    EXPECT_EQ(controller.PlaySlot(0), 0);
    EXPECT_EQ(controller.mainSkeleton, nullptr);
}

TEST_F(AnimControllerTest, SetTimeFractionMovesMainPlayback) {
    ASSERT_TRUE(controller.Init(1, arm.clump));
    ASSERT_EQ(controller.LoadSlot(0, "slotA", 1, 1), 1);
    controller.SetTimeFraction(0.75f);
    EXPECT_FLOAT_EQ(Time(), 0.75f);
}

TEST_F(AnimControllerTest, StaggerCounterWrapsAfter129Controllers) {
    AnimController first;
    ASSERT_TRUE(first.Init(0, nullptr));
    AnimController other;
    for (int i = 0; i < 128; ++i) {
        ASSERT_TRUE(other.Init(0, nullptr));
        EXPECT_NE(other.orthoCounter, first.orthoCounter);
    }
    ASSERT_TRUE(other.Init(0, nullptr));
    EXPECT_EQ(other.orthoCounter, first.orthoCounter);
}

TEST_F(AnimControllerTest, BoneOffsetTableStaysInsideItsBounds) {
    // Five bones in the skin, a table and skeleton of three nodes whose flags
    // pop more than they push.
    RzpSkinData *skin = RzpSkinCreate();
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(RzpSkinAllocateData(skin, 5, 5, 0), nullptr);
    for (int i = 0; i < 5; ++i) {
        RzAffineMatrix m{};
        const RzV3d back = {-1.0f * static_cast<float>(i), 0.0f, 0.0f};
        RzAffineMatrixTranslateBy(&m, &back, RZ_COMBINE_REPLACE);
        RzpSkinGetInverseMatrices(skin)[i] = m;
    }
    const RzInt32 flags[3] = {0, RzpHAnimNodePop, RzpHAnimNodePop};
    const RzInt32 ids[3] = {0, 1, 2};
    RzpHAnimSkeleton *skeleton = RzpHAnimSkeletonCreate(3, flags, ids, 0, sizeof(RzpHAnimInterpFrame));
    if (!skeleton) {
        // Such a skeleton is refused by the plug-in; a valid one with a
        // node list as long as the table does.
        const RzInt32 good[3] = {0, RzpHAnimNodePush | RzpHAnimNodePop, RzpHAnimNodePop};
        skeleton = RzpHAnimSkeletonCreate(3, good, ids, 0, sizeof(RzpHAnimInterpFrame));
    }
    ASSERT_NE(skeleton, nullptr);
    skeleton->nodes[1].nodeFlags = RzpHAnimNodePop;
    skeleton->nodes[2].nodeFlags = RzpHAnimNodePop;
    BoneOffset table[3];
    BuildBoneOffsetTable(skin, table, 3, skeleton);
    EXPECT_EQ(table[0].parent, -1);
    EXPECT_EQ(table[1].parent, 0);
    EXPECT_FLOAT_EQ(table[1].x, 1.0f);
    EXPECT_EQ(table[2].parent, 0);  // the unbalanced pop falls back to the root
    EXPECT_FLOAT_EQ(table[2].x, 2.0f);
    BuildBoneOffsetTable(nullptr, table, 3, skeleton);
    EXPECT_EQ(table[1].parent, -1);
    ApplyBoneOffsets(table, 3, skeleton);  // entries without parent change nothing
    RzpHAnimSkeletonDelete(skeleton);
    RzpSkinDestroy(skin);
}

} // namespace
