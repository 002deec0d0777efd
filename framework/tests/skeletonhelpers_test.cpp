// The bind pose of a skeleton from its skin's inverse bind matrices: on the
// node frames (each relative to its parent node) or in the matrix array.
#include <gtest/gtest.h>

#include "baframe.h"
#include "baworld.h"
#include "plcore/bamatrix.h"
#include "rzphanim.h"
#include "rzpskin.h"
#include "rztanim.h"
#include "rztestsupport.h"
#include "skeletonhelpers.h"
#include "stdkey.h"

namespace {

class SkeletonHelpersTest : public rztest::EngineTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
        ASSERT_TRUE(RzpSkinAttach());
    }
    // A root with two children (ids 0, 1, 2) and a skin whose bind pose puts
    // them at (1, 0, 0), (1, 2, 0) and (1, 0, 3).
    void Build(RzUInt32 skeletonFlags) {
        // Push on node 1 saves the root as parent and pop restores it once node 1 is done, so node
        // 2 hangs from the root as well. These flags must describe the same tree as the
        // RzFrameAddChild calls below.
        const RzInt32 flags[3] = {0, RzpHAnimNodePush | RzpHAnimNodePop, RzpHAnimNodePop};
        const RzInt32 ids[3] = {0, 1, 2};
        skeleton = RzpHAnimSkeletonCreate(3, flags, ids, skeletonFlags, sizeof(RzpHAnimInterpFrame));
        ASSERT_NE(skeleton, nullptr);
        for (int i = 0; i < 3; ++i) {
            frames[i] = RzFrameNew();
            ASSERT_NE(frames[i], nullptr);
            // The frame's id matches its entry in ids; that is what pairs a frame with a skeleton
            // node.
            RzpHAnimFrameSetNodeId(frames[i], i);
        }
        RzFrameAddChild(frames[0], frames[1]);
        RzFrameAddChild(frames[0], frames[2]);
        RzpHAnimFrameAttachSkeleton(frames[0], skeleton);
        skin = RzpSkinCreate();
        ASSERT_NE(skin, nullptr);
        ASSERT_NE(RzpSkinAllocateData(skin, 3, 3, 0), nullptr);
        const RzV3d bind[3] = {{1, 0, 0}, {1, 2, 0}, {1, 0, 3}};
        for (int i = 0; i < 3; ++i) {
            RzAffineMatrix m{};
            // The inverse of a pure translation is the same translation negated: node 1 at (1, 2,
            // 0) is stored as (-1, -2, 0).
            const RzV3d back = {-bind[i].x, -bind[i].y, -bind[i].z};
            RzAffineMatrixTranslateBy(&m, &back, RZ_COMBINE_REPLACE);
            RzpSkinGetInverseMatrices(skin)[i] = m;
        }
    }
    void TearDown() override {
        RzpSkinDestroy(skin);
        // The skeleton is detached from the root frame before it is deleted, so the frame keeps no
        // pointer to it.
        RzpHAnimFrameAttachSkeleton(frames[0], nullptr);
        RzpHAnimSkeletonDelete(skeleton);
        if (frames[0]) {
            // Deletes the two children together with the root.
            RzFrameDeleteTree(frames[0]);
        }
        rztest::EngineTest::TearDown();
    }
    RzpHAnimSkeleton *skeleton = nullptr;
    RzpSkinData *skin = nullptr;
    RzFrame *frames[3] = {};
};

void ExpectAt(const RzV3d &p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-5f);
    EXPECT_NEAR(p.y, y, 1e-5f);
    EXPECT_NEAR(p.z, z, 1e-5f);
}

TEST_F(SkeletonHelpersTest, NodeFramesGetTheirPoseRelativeToTheirParent) {
    // Without a matrix array, the pose can only go to the node frames.
    Build(RzpHAnimNoMatrices);
    SetSkeletonToBindPose(skeleton, skin);
    ExpectAt(RzFrameModellingMatrix(frames[0])->pos, 1, 0, 0);
    // Relative to the root: (1, 2, 0) - (1, 0, 0) = (0, 2, 0).
    ExpectAt(RzFrameModellingMatrix(frames[1])->pos, 0, 2, 0);
    ExpectAt(RzFrameModellingMatrix(frames[2])->pos, 0, 0, 3);  // the root's child, not node 1's
    // The world matrix joins the root's pose to the child's again: (1, 0, 0) + (0, 0, 3).
    ExpectAt(RzFrameWorldMatrix(frames[2])->pos, 1, 0, 3);
}

TEST_F(SkeletonHelpersTest, WithMatricesTheArrayHoldsTheBindPoseInLocalSpace) {
    Build(0);
    SetSkeletonToBindPose(skeleton, skin);
    // Build passed no flags, so this bit is not one the test set itself.
    EXPECT_NE(skeleton->flags & RzpHAnimLocalSpace, 0u);
    // Unlike the frames, the array is not relative to the parent: node 1 keeps its full (1, 2, 0),
    // not (0, 2, 0).
    ExpectAt(skeleton->matrices[1].pos, 1, 2, 0);
    ExpectAt(skeleton->matrices[2].pos, 1, 0, 3);
}

} // namespace
