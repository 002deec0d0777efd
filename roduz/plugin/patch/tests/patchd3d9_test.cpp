// Patch rendering on the Direct3D 9 device under Wine: the pipelines made at
// engine start, a quad patch drawn through the plain patch pipeline with the
// world pipelines' own callbacks and read back, and its record rebuilt when
// the LOD changes and refreshed after edits.
#include <gtest/gtest.h>

#include <vector>

#include "baclump.h"
#include "bageomet.h"
#include "bamateri.h"
#include "bamesh.h"
#include "d3d9instance.h"
#include "patchfixture.h"
#include "pipe/p2/p2core.h"
#include "rzphanim.h"
#include "rzppatchd3d9.h"
#include "rzpskin.h"
#include "rztanim.h"
#include "worldscene.h"

namespace {

using worldscene::At;
using worldscene::Blue;
using worldscene::Green;
using worldscene::Red;

RzInt32 lodForTest = 4;
RzInt32 FixedLod(RzDrawableAtomic *, RzUIntPtr) { return lodForTest; }

class PatchRenderTest : public worldscene::SceneTest {
protected:
    void BeforeOpen() override {
        worldscene::SceneTest::BeforeOpen();
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
        ASSERT_TRUE(RzpSkinAttach());
        ASSERT_TRUE(RzpPatchD3D9Attach());
    }

    // A flat quad patch at z = 2 spanning x, y in -1..1 (control points on a
    // regular 4 x 4 grid, row r at y = -1 + 2 r / 3, column c at
    // x = -1 + 2 c / 3), prelit red at x = -1, green at x = 1, blended
    // between.
    RzPolyGeometry *FlatPatch() {
        patchtest::GeometryDesc desc;
        desc.vertexCount = 16;
        desc.prelit = true;
        desc.meshes = {patchtest::PatchIndices(0)};
        desc.quadPatches = 1;
        RzPolyGeometry *g = patchtest::BuildGeometry(desc);
        if (!g) return nullptr;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                g->morphTargets[0].positions[4 * r + c] =
                    RzV3d{-1.0f + 2.0f * static_cast<RzReal>(c) / 3.0f, -1.0f + 2.0f * static_cast<RzReal>(r) / 3.0f, 2.0f};
                const RzUInt8 green = static_cast<RzUInt8>(85 * c);
                g->prelit[4 * r + c] = RzRGBA{static_cast<RzUInt8>(255 - green), green, 0, 255};
            }
        RzMorphShapeComputeSphere(&g->morphTargets[0], &g->morphTargets[0].sphere);
        return g;
    }
};

TEST_F(PatchRenderTest, PipelinesExistAfterStart) {
    RzRenderPipeline *plain = RzpPatchPipeline(RzpPatchPipelinePlain);
    RzRenderPipeline *skin = RzpPatchPipeline(RzpPatchPipelineSkin);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(plain->pluginId, static_cast<RzUInt32>(RZP_PATCH_PLUGIN_ID));
    EXPECT_EQ(plain->pluginData, 1u);
    EXPECT_EQ(skin->pluginData, 2u);
    EXPECT_NE(RzRenderPipelineNodeNamed(plain, RZP_PATCH_D3D9_NODE_PLAIN, nullptr, nullptr), nullptr);
    EXPECT_NE(RzRenderPipelineNodeNamed(skin, RZP_PATCH_D3D9_NODE_SKIN, nullptr, nullptr), nullptr);
    // No material-effects plug-in: those types draw with the plain pipelines.
    EXPECT_EQ(RzpPatchPipeline(RzpPatchPipelineMatFx), nullptr);
}

TEST_F(PatchRenderTest, QuadPatchDrawsItsColoursAndFollowsTheLod) {
    RzCamera *camera = NewSceneCamera();
    ASSERT_NE(camera, nullptr);
    RzPolyGeometry *geometry = FlatPatch();
    ASSERT_NE(geometry, nullptr);
    RzDrawableAtomic *atomic = NewAtomic(geometry);
    RzPolyGeometryRelease(geometry);
    ASSERT_NE(atomic, nullptr);
    RzpPatchAtomicChoosePipeline(atomic, 0);
    ASSERT_EQ(atomic->pipeline, RzpPatchPipeline(RzpPatchPipelinePlain));
    RzpPatchAtomicSetLodCallback(atomic, FixedLod, 0);

    lodForTest = 4;
    ASSERT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRender(atomic), nullptr); }));
    std::vector<RzUInt32> pixels = Pixels("patch_quad_lod4");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    ASSERT_NE(geometry->arenaEntry, nullptr);
    const RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(geometry->arenaEntry);
    EXPECT_EQ(header->totalVertexCount, 25u);
    EXPECT_EQ(header->meshCount, 1u);
    EXPECT_EQ(RzD3D9InstanceMeshes(const_cast<RzD3D9InstanceHeader *>(header))[0].primitiveCount, 38u);
    // Outside the patch: the clear colour. Inside: the view window 1 at depth
    // 2 maps x = 1..-1 to pixels 16..48 (+x on the left of the image), so
    // green on the left, red on the right.
    EXPECT_EQ(Blue(At(pixels, 4, 4)), 255);
    EXPECT_EQ(Red(At(pixels, 4, 4)), 0);
    const RzUInt32 left = At(pixels, 20, 32), right = At(pixels, 44, 32), centre = At(pixels, 32, 32);
    EXPECT_EQ(Blue(centre), 0) << std::hex << centre;
    EXPECT_GT(Green(left), 200) << std::hex << left;
    EXPECT_LT(Red(left), 60) << std::hex << left;
    EXPECT_GT(Red(right), 200) << std::hex << right;
    EXPECT_LT(Green(right), 60) << std::hex << right;
    EXPECT_NEAR(Red(centre), 128, 12) << std::hex << centre;

    // Another LOD rebuilds the record; an edit of the control points moves
    // the patch on the next frame.
    lodForTest = 7;
    for (int k = 0; k < 16; ++k) geometry->morphTargets[0].positions[k].x += 0.5f;
    geometry->lockFlags = static_cast<RzUInt16>(geometry->lockFlags | 0x02u);
    ASSERT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRender(atomic), nullptr); }));
    pixels = Pixels("patch_quad_lod7_moved");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    header = RzD3D9InstanceHeaderOf(geometry->arenaEntry);
    EXPECT_EQ(header->totalVertexCount, 64u);
    EXPECT_EQ(Blue(At(pixels, 44, 32)), 255) << "the patch moved left by 8 pixels";
    EXPECT_NE(Blue(At(pixels, 12, 32)), 255);

    // Kept record, edited positions: refreshed in place.
    for (int k = 0; k < 16; ++k) geometry->morphTargets[0].positions[k].x -= 0.5f;
    geometry->lockFlags = static_cast<RzUInt16>(geometry->lockFlags | 0x02u);
    RzArenaEntry *kept = geometry->arenaEntry;
    ASSERT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRender(atomic), nullptr); }));
    pixels = Pixels("patch_quad_lod7_back");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(geometry->arenaEntry, kept);
    EXPECT_EQ(geometry->lockFlags, 0u);
    EXPECT_GT(Red(At(pixels, 44, 32)), 200);
    EXPECT_EQ(Blue(At(pixels, 12, 32)), 255);

    DeleteAtomic(atomic);
    DeleteCamera(camera);
}

// A skinned patch: one bone carries every control point; moving the bone
// moves the drawn patch on the next frame, through the kept record.
TEST_F(PatchRenderTest, SkinnedPatchFollowsItsBone) {
    RzCamera *camera = NewSceneCamera();
    ASSERT_NE(camera, nullptr);
    RzPolyGeometry *geometry = FlatPatch();
    ASSERT_NE(geometry, nullptr);
    RzpSkinData *skin = RzpSkinCreate();
    ASSERT_NE(RzpSkinAllocateData(skin, 1, 1, 16), nullptr);
    RzAffineMatrixSetIdentity(&skin->inverseMatrices[0]);
    skin->maxWeights = 1;
    for (int v = 0; v < 16; ++v) skin->vertexWeights[4 * v] = 1.0f;
    RzpSkinGeometrySetSkin(geometry, skin);
    RzpHAnimSkeleton *skeleton = RzpHAnimSkeletonCreate(1, nullptr, nullptr, 0, sizeof(RzpHAnimInterpFrame));
    ASSERT_NE(skeleton, nullptr);
    RzAffineMatrixSetIdentity(&skeleton->matrices[0]);
    RzDrawableAtomic *atomic = NewAtomic(geometry);
    RzPolyGeometryRelease(geometry);
    ASSERT_NE(atomic, nullptr);
    RzpSkinAtomicSetSkeleton(atomic, skeleton);
    RzpPatchAtomicChoosePipeline(atomic, 0);
    ASSERT_EQ(atomic->pipeline, RzpPatchPipeline(RzpPatchPipelineSkin));
    RzpPatchAtomicSetLodCallback(atomic, FixedLod, 0);
    lodForTest = 5;

    ASSERT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRender(atomic), nullptr); }));
    std::vector<RzUInt32> pixels = Pixels("patch_skin_rest");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_GT(Green(At(pixels, 20, 32)), 200);
    EXPECT_GT(Red(At(pixels, 44, 32)), 200);
    RzArenaEntry *kept = geometry->arenaEntry;
    ASSERT_NE(kept, nullptr);

    const RzV3d shift = {0.5f, 0, 0};
    RzAffineMatrixTranslateBy(&skeleton->matrices[0], &shift, RZ_COMBINE_REPLACE);
    ASSERT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRender(atomic), nullptr); }));
    pixels = Pixels("patch_skin_moved");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(geometry->arenaEntry, kept);
    EXPECT_EQ(Blue(At(pixels, 44, 32)), 255) << "the patch moved left by 8 pixels";
    EXPECT_GT(Green(At(pixels, 12, 32)), 200);
    // The geometry's own control points are untouched.
    EXPECT_EQ(geometry->morphTargets[0].positions[0].x, -1.0f);

    DeleteAtomic(atomic);
    RzpHAnimSkeletonDelete(skeleton);
    DeleteCamera(camera);
}

}  // namespace
