// Skinned patches: control points blended by the atomic's skeleton into
// scratch, tessellated from there, and the geometry's own arrays restored.
#include <gtest/gtest.h>

#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "patchexpander.h"
#include "patchfixture.h"
#include "patchskin.h"
#include "rzphanim.h"
#include "rzpskin.h"
#include "rztanim.h"

namespace {

// The parameter chooses the blend: true asks for the SSE one, false for the other.
class PatchSkinTest : public rztest::EngineTest, public ::testing::WithParamInterface<bool> {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
        ASSERT_TRUE(RzpSkinAttach());
        ASSERT_TRUE(RzpPatchAttach());
    }
};

// One bone moved up by 1 carries every control point.
TEST_P(PatchSkinTest, ControlPointsFollowTheBoneWhileTessellating) {
    const bool sse = GetParam();
    patchtest::GeometryDesc desc;
    desc.vertexCount = 16;
    desc.normals = true;
    desc.meshes = {patchtest::PatchIndices(0)};
    desc.quadPatches = 1;
    RzPolyGeometry *g = patchtest::BuildGeometry(desc);
    ASSERT_NE(g, nullptr);
    RzpSkinData *skin = RzpSkinCreate();
    ASSERT_NE(RzpSkinAllocateData(skin, 1, 1, 16), nullptr);
    RzAffineMatrixSetIdentity(&skin->inverseMatrices[0]);
    skin->usedBones[0] = 0;
    skin->maxWeights = 1;
    // Each vertex has four weight places; the first takes the full weight and goes to the single
    // bone.
    for (int v = 0; v < 16; ++v) skin->vertexWeights[4 * v] = 1.0f;
    RzpSkinGeometrySetSkin(g, skin);
    RzpHAnimSkeleton *skeleton = RzpHAnimSkeletonCreate(1, nullptr, nullptr, 0, sizeof(RzpHAnimInterpFrame));
    ASSERT_NE(skeleton, nullptr);
    RzAffineMatrixSetIdentity(&skeleton->matrices[0]);
    const RzV3d up = {0, 1, 0};
    // The bone matrix is set directly, with no animation played. REPLACE discards what was there,
    // leaving a plain move by 1 in y.
    RzAffineMatrixTranslateBy(&skeleton->matrices[0], &up, RZ_COMBINE_REPLACE);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzFrame *frame = RzFrameNew();
    RzDrawableAtomicAttachFrame(atomic, frame);
    RzDrawableAtomicUseGeometry(atomic, g, 0);
    RzpSkinAtomicSetSkeleton(atomic, skeleton);

    // Begin swaps the geometry's array pointers for scratch ones, so the originals are kept here
    // to compare with during and after.
    RzV3d *positions = g->morphTargets[0].positions;
    RzV3d *normals = g->morphTargets[0].normals;
    RzpPatchSkinScratch scratch;
    ASSERT_TRUE(RzpPatchSkinBegin(&scratch, atomic, g, sse ? RZ_TRUE : RZ_FALSE));
    ASSERT_NE(g->morphTargets[0].positions, positions);
    for (int v = 0; v < 16; ++v) {
        const RzV3d want = patchtest::ControlPosition(v);
        // Point 4 lies at y = 1.5 and must come out at 2.5, while its normal keeps y = 0.75.
        EXPECT_NEAR(g->morphTargets[0].positions[v].y, want.y + 1.0f, 1e-5f) << "point " << v;
        EXPECT_NEAR(g->morphTargets[0].positions[v].x, want.x, 1e-5f) << "point " << v;
        EXPECT_NEAR(g->morphTargets[0].normals[v].y, 0.5f * want.y, 1e-5f) << "normals do not translate";
    }
    // The tessellation sees the skinned points: corner 0 moved up.
    RzpPatchBatchTable *t = RzpPatchBatchTableNew(g, 2);
    ASSERT_NE(t, nullptr);
    std::vector<RzUInt8> v(static_cast<std::size_t>(t->vertexCount) * t->stride);
    t->vertices = v.data();
    ASSERT_TRUE(RzpPatchD3D9Tessellate(t, g, 2));
    RzReal y0;
    // Byte 4 is the y of vertex 0. At that corner control point 0 has the whole weight, so the
    // result is 0 + 1.
    std::memcpy(&y0, &v[4], 4);
    EXPECT_NEAR(y0, patchtest::ControlPosition(0).y + 1.0f, 1e-5f);
    RzpPatchBatchTableFree(t);
    RzpPatchSkinEnd(&scratch, g);
    EXPECT_EQ(g->morphTargets[0].positions, positions);
    EXPECT_EQ(g->morphTargets[0].normals, normals);
    // Blending wrote only to scratch, so the geometry's own point still has its first value.
    EXPECT_EQ(positions[0].y, patchtest::ControlPosition(0).y);

    // Without a skeleton nothing is skinned.
    RzpSkinAtomicSetSkeleton(atomic, nullptr);
    // A Begin that returns false leaves the arrays in place, so no End follows.
    EXPECT_FALSE(RzpPatchSkinBegin(&scratch, atomic, g, RZ_FALSE));
    EXPECT_EQ(g->morphTargets[0].positions, positions);

    // The atomic goes first, since it is still attached to the frame and uses the geometry.
    RzDrawableAtomicDelete(atomic);
    RzFrameDelete(frame);
    RzPolyGeometryRelease(g);
    RzpHAnimSkeletonDelete(skeleton);
}

// The names give each run a readable ending in place of a number.
INSTANTIATE_TEST_SUITE_P(Blend, PatchSkinTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Sse" : "Reverse"; });

}  // namespace
