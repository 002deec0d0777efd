/*
 * Computes the bind pose by inverting the skin's inverse bind matrices. With a matrix array the
 * results go straight into it; with frames each one must also be made relative to its parent,
 * which is worked out from the push and pop flags while walking the nodes in order.
 */
#include "skeletonhelpers.h"

#include <vector>

#include "baframe.h"
#include "plcore/bamatrix.h"
#include "rzphanim.h"
#include "rzpskin.h"

void SetSkeletonToBindPose(RzpHAnimSkeleton *skeleton, const RzpSkinData *skin) {
    if (!skeleton || !skin || !skeleton->nodes || skeleton->nodeCount < 1) {
        return;
    }
    const RzAffineMatrix *inverseBind = RzpSkinGetInverseMatrices(skin);
    const RzInt32 bones = static_cast<RzInt32>(RzpSkinGetBoneCount(skin));
    const RzInt32 count = skeleton->nodeCount < bones ? skeleton->nodeCount : bones;
    if (!inverseBind || count < 1) {
        return;
    }
    if (!(skeleton->flags & RzpHAnimNoMatrices)) {
        skeleton->flags |= RzpHAnimLocalSpace;
        for (RzInt32 i = 0; skeleton->matrices && i < count; ++i) {
            RzAffineMatrixInverseGeneral(&skeleton->matrices[i], &inverseBind[i]);
        }
        return;
    }
    RzpHAnimSkeletonAttachFrames(skeleton);
    // Parents follow the node flags: a node without the "no children" flag
    // is the parent of the next node; one with a later sibling keeps its
    // parent on the stack for that sibling.
    std::vector<RzInt32> stack;
    stack.reserve(static_cast<std::size_t>(count));
    RzInt32 parent = 0;
    for (RzInt32 i = 0; i < count; ++i) {
        RzFrame *frame = skeleton->nodes[i].frame;
        if (frame) {
            RzAffineMatrixInverseGeneral(RzFrameModellingMatrix(frame), &inverseBind[i]);
            if (i == 0) {
                RzFrameMarkDirty(frame);
            } else {
                // The frame holds the node's full bind matrix at this point; combining the
                // parent's inverse bind matrix after it takes the parent's share out again.
                RzFrameApplyMatrix(frame, &inverseBind[parent], RZ_COMBINE_AFTER);
            }
        }
        const RzInt32 flags = skeleton->nodes[i].nodeFlags;
        // Push comes before pop, so a childless node with a later sibling gets its own parent
        // back. With node 0 unflagged, node 1 push and pop, node 2 pop, both 1 and 2 have parent
        // 0.
        if (flags & RzpHAnimNodePush) {
            stack.push_back(parent);
        }
        if (flags & RzpHAnimNodePop) {
            if (!stack.empty()) {
                parent = stack.back();
                stack.pop_back();
            }
        } else {
            parent = i;
        }
    }
}
