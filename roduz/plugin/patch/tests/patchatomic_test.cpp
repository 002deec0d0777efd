// Patch atomics: LOD by depth, the pipeline an atomic gets, and the mesh an
// atomic shares with its geometry across rights, copies and releases.
#include <gtest/gtest.h>

#include "baclump.h"
#include "badevice.h"
#include "bacamera.h"
#include "baframe.h"
#include "baworld.h"
#include "patchfixture.h"
#include "rzpskin.h"

namespace {

using patchtest::GeometryDesc;

// Distinct stand-ins for the four pipelines (never run).
RzRenderPipeline *FakePipeline(int type) {
    // Only the addresses of these bytes matter: they give four distinct non-null pointers that
    // stay the same for the whole run, so tests can compare them.
    static char slots[RZP_PATCH_PIPELINE_SLOTS];
    return reinterpret_cast<RzRenderPipeline *>(&slots[type - 1]);
}
// Two device sides: one that makes all four pipelines, one without the
// material-effects pair.
RzBool OpenFakes(RzUInt32, RzRenderPipeline **pipelines) {
    // Type t goes to slot t - 1, the mapping RzpPatchPipeline reads back.
    for (int t = 1; t <= RZP_PATCH_PIPELINE_SLOTS; ++t) pipelines[t - 1] = FakePipeline(t);
    return RZ_TRUE;
}
// The two untouched slots keep the null that PatchEngineOpen stored before the call. Returning
// success shows that a missing pipeline is not an error.
RzBool OpenFakesWithoutMatFx(RzUInt32, RzRenderPipeline **pipelines) {
    pipelines[RzpPatchPipelinePlain - 1] = FakePipeline(RzpPatchPipelinePlain);
    pipelines[RzpPatchPipelineSkin - 1] = FakePipeline(RzpPatchPipelineSkin);
    return RZ_TRUE;
}
// Neither record has a close function, so PatchEngineClose only clears the slots.
const RzpPatchPlatform kFakePlatform = {RzpPatchPlatformOps::kVersion, OpenFakes, nullptr, nullptr};
const RzpPatchPlatform kFakePlatformWithoutMatFx = {RzpPatchPlatformOps::kVersion, OpenFakesWithoutMatFx, nullptr,
                                                    nullptr};

// Materials whose first colour byte is 7 have an effect.
RzInt32 FakeEffectQuery(const RzSurfaceMaterial *material) { return material->colour.red == 7 ? 2 : 0; }

// Attaches the world, skin and patch modules with a fake device side chosen by the platform
// member, so derived fixtures vary only that pointer.
class PatchAtomicTest : public rztest::EngineTest {
protected:
    void Attach() override {
        // The world module comes first because the patch plug-in adds its data to atomics and
        // geometries.
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpSkinAttach());
        ASSERT_TRUE(RzpPatchAttach());
        ASSERT_TRUE(RzEngineAttachPlatform(platform));
        RzpPatchSetEffectQuery(FakeEffectQuery);
    }
    void TearDown() override {
        rztest::EngineTest::TearDown();
        // The query lives in a global that engine close does not reset, so it is removed here to
        // keep it from later tests.
        RzpPatchSetEffectQuery(nullptr);
    }

    // Builds one quad patch in a single mesh. The caller owns the returned reference and must
    // release it.
    RzPolyGeometry *QuadGeometry() {
        GeometryDesc desc;
        desc.meshes = {patchtest::PatchIndices(0)};
        desc.quadPatches = 1;
        return patchtest::BuildGeometry(desc);
    }
    // A derived constructor's body runs after this initialiser, so its choice is in place by the
    // time Attach reads it.
    const RzpPatchPlatform *platform = &kFakePlatform;
};

class PatchAtomicWithoutEffectPipelinesTest : public PatchAtomicTest {
protected:
    PatchAtomicWithoutEffectPipelinesTest() { platform = &kFakePlatformWithoutMatFx; }
};

class PatchAtomicWithoutPlatformTest : public PatchAtomicTest {
protected:
    // Attach still passes the null on to RzEngineAttachPlatform and expects it to be accepted.
    PatchAtomicWithoutPlatformTest() { platform = nullptr; }
};

// Without a platform record the plug-in opens with no pipelines and no
// error: patch atomics keep the default pipeline.
TEST_F(PatchAtomicWithoutPlatformTest, OpensWithNoPipelines) {
    // The same code is expected again at the end, so neither opening nor choosing a pipeline may
    // record an error.
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), 0x80000000u);
    for (int t = 1; t <= RZP_PATCH_PIPELINE_SLOTS; ++t) EXPECT_EQ(RzpPatchPipeline(t), nullptr) << t;
    // The range exists without a platform because PatchEngineOpen stores the defaults before it
    // looks for one.
    EXPECT_NE(RzpPatchGetLodRange(), nullptr);
    RzPolyGeometry *g = QuadGeometry();
    ASSERT_NE(g, nullptr);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzDrawableAtomicUseGeometry(atomic, g, 0);
    RzpPatchAtomicChoosePipeline(atomic, RzpPatchPipelinePlain);
    EXPECT_EQ(atomic->pipeline, nullptr);
    RzDrawableAtomicDelete(atomic);
    RzPolyGeometryRelease(g);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), 0x80000000u);
}

TEST_F(PatchAtomicTest, LodFollowsDepthThroughTheRange) {
    const RzpPatchLodRange *range = RzpPatchGetLodRange();
    ASSERT_NE(range, nullptr);
    // Both ends belong to the constant parts: 3 and 4 give 12, 200 and 250 give 4. Depth 102 is
    // halfway, 98 * (-8 / 196) + 12 = 8, and 30 gives about 10.94, truncated to 10.
    const struct {
        RzReal depth;
        RzInt32 lod;
    } cases[] = {{30.0f, 10}, {3.0f, 12}, {4.0f, 12}, {250.0f, 4}, {200.0f, 4}, {102.0f, 8}};
    for (const auto &c : cases) EXPECT_EQ(RzpPatchLodOfDepth(range, c.depth), c.lod) << "depth " << c.depth;

    // Through an atomic and the current camera: view z of the frame's position.
    RzCamera *camera = RzCameraNew();
    RzFrame *frame = RzFrameNew();
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    ASSERT_TRUE(camera && frame && atomic);
    RzDrawableAtomicAttachFrame(atomic, frame);
    // With an identity view matrix the frame's z is the depth, so the atomic must get the table's
    // answer for 30.
    const RzV3d at = {0, 0, 30};
    RzFrameTranslateBy(frame, &at, 0);
    RzAffineMatrixSetIdentity(&camera->viewMatrix);
    // The current camera is engine-wide state, so it is put back before this one is deleted.
    RzCamera *saved = RzEngineInstance->curCamera;
    RzEngineInstance->curCamera = camera;
    // The default callback is called directly first, then through an atomic that has no callback
    // of its own; both must agree.
    EXPECT_EQ(RzpPatchAtomicLodByDepth(atomic, 0), 10);
    EXPECT_EQ(RzpPatchAtomicLod(atomic), 10);
    // A callback's answer is held to the LOD limits.
    RzpPatchAtomicSetLodCallback(atomic, [](RzDrawableAtomic *, RzUIntPtr word) { return static_cast<RzInt32>(word); },
                                 static_cast<RzUIntPtr>(-5));
    // The callback hands back its word, -5, which is raised to the lower limit of 1.
    EXPECT_EQ(RzpPatchAtomicLod(atomic), RZP_PATCH_MIN_LOD);
    RzEngineInstance->curCamera = saved;

    // An empty range steps from largest to smallest at the near distance.
    ASSERT_TRUE(RzpPatchSetLodRange(2, 9, 10.0f, 10.0f));
    // The range pointer is still good because RzpPatchSetLodRange changes the engine's data in
    // place. Depth 9 lies before the near distance and gives 9; depth 11 is not below the far
    // distance and gives 2.
    EXPECT_EQ(RzpPatchLodOfDepth(range, 9.0f), 9);
    EXPECT_EQ(RzpPatchLodOfDepth(range, 11.0f), 2);
    RzDrawableAtomicDelete(atomic);
    RzFrameDelete(frame);
    RzCameraDelete(camera);
}

TEST_F(PatchAtomicTest, PipelineFollowsTypeOrMesh) {
    RzPolyGeometry *g = QuadGeometry();
    ASSERT_NE(g, nullptr);
    // This pointer is borrowed: the geometry keeps the mesh alive through the loop.
    RzpPatchMesh *mesh = RzpPatchGeometryGetMesh(g);
    RzSurfaceMaterial *plain = RzSurfaceMaterialNew();
    RzSurfaceMaterial *envMapped = RzSurfaceMaterialNew();
    // A red value of 7 is what makes FakeEffectQuery report an effect for this material.
    envMapped->colour.red = 7;
    RzpSkinData *skin = RzpSkinCreate();
    ASSERT_NE(skin, nullptr);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzDrawableAtomicUseGeometry(atomic, g, 0);
    // With type 0 the mesh decides: 1 for plain, one more for a skin and two more for effects, so
    // both give 4. Types 1 to 4 are taken as asked even when the mesh says otherwise, and 9 and -2
    // fall back to plain.
    const struct {
        bool effects;
        bool skinned;
        RzInt32 type;
        RzInt32 expected;
    } cases[] = {
        {false, false, 0, 1}, {true, false, 0, 3}, {false, true, 0, 2}, {true, true, 0, 4},
        {true, true, 1, 1},   {false, false, 3, 3}, {false, false, 4, 4}, {false, false, 9, 1}, {false, false, -2, 1},
    };
    for (const auto &c : cases) {
        // Each row starts from an empty list, otherwise the effect material of one row would still
        // be there in the next.
        RzMaterialArrayFree(&mesh->materials);
        RzMaterialArrayAppend(&mesh->materials, plain);
        if (c.effects) RzMaterialArrayAppend(&mesh->materials, envMapped);
        RzpSkinGeometrySetSkin(g, c.skinned ? skin : nullptr);
        // The type travels as the rights call's unsigned word, so -2 is passed as 0xFFFFFFFE and
        // must still end as plain.
        RzExtensionRegistryInvokeRights(RzDrawableAtomicRegistry(), RZP_PATCH_PLUGIN_ID, atomic,
                                        static_cast<RzUInt32>(c.type));
        EXPECT_EQ(atomic->pipeline, FakePipeline(c.expected))
            << "effects " << c.effects << " skinned " << c.skinned << " type " << c.type;
    }
    // The geometry lets go of the skin before it is destroyed, so it never points at freed data.
    RzpSkinGeometrySetSkin(g, nullptr);
    RzpSkinDestroy(skin);
    RzSurfaceMaterialRelease(plain);
    RzSurfaceMaterialRelease(envMapped);
    RzDrawableAtomicDelete(atomic);
    RzPolyGeometryRelease(g);
}

TEST_F(PatchAtomicWithoutEffectPipelinesTest, EffectTypesDrawPlain) {
    RzPolyGeometry *g = QuadGeometry();
    ASSERT_NE(g, nullptr);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzDrawableAtomicUseGeometry(atomic, g, 0);
    // Slots 3 and 4 are null under this platform, so type 3 falls back to 1 and type 4 to 2. The
    // skinned form is kept although this geometry has no skin, because the requested type decides.
    RzpPatchAtomicChoosePipeline(atomic, RzpPatchPipelineMatFx);
    EXPECT_EQ(atomic->pipeline, FakePipeline(RzpPatchPipelinePlain));
    RzpPatchAtomicChoosePipeline(atomic, RzpPatchPipelineSkinMatFx);
    EXPECT_EQ(atomic->pipeline, FakePipeline(RzpPatchPipelineSkin));
    RzDrawableAtomicDelete(atomic);
    RzPolyGeometryRelease(g);
}

TEST_F(PatchAtomicTest, AtomicsShareTheGeometrysMesh) {
    RzPolyGeometry *g = QuadGeometry();
    ASSERT_NE(g, nullptr);
    RzpPatchMesh *mesh = RzpPatchGeometryGetMesh(g);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzDrawableAtomicUseGeometry(atomic, g, 0);
    RzPolyGeometryRelease(g);  // the atomic holds the geometry now
    // Using a geometry does not give the atomic its mesh; the rights call below does.
    EXPECT_EQ(RzpPatchAtomicGetMesh(atomic), nullptr);
    ASSERT_NE(RzExtensionRegistryInvokeRights(RzDrawableAtomicRegistry(), RZP_PATCH_PLUGIN_ID, atomic, 0), nullptr);
    EXPECT_EQ(RzpPatchAtomicGetMesh(atomic), mesh);
    // One reference belongs to the geometry's data and one to the atomic's.
    EXPECT_EQ(mesh->refCount, 2);
    RzpPatchAtomicSetLodCallback(atomic, [](RzDrawableAtomic *, RzUIntPtr word) { return static_cast<RzInt32>(word); },
                                 6);
    // The copy must take its own mesh reference, making three, and carry over the callback with
    // its word, which is why its LOD is 6.
    RzDrawableAtomic *copy = RzDrawableAtomicCopy(atomic);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(RzpPatchAtomicGetMesh(copy), mesh);
    EXPECT_EQ(mesh->refCount, 3);
    EXPECT_EQ(RzpPatchAtomicLod(copy), 6);
    // Deleting the first atomic leaves the mesh to the copy and the geometry.
    RzDrawableAtomicDelete(atomic);
    EXPECT_EQ(mesh->refCount, 2);
    // The back link holds while the geometry lives, here through the copy alone.
    EXPECT_EQ(mesh->geometry, g);
    // Neither g nor mesh may be used after this call.
    RzDrawableAtomicDelete(copy);  // the last holder of the geometry: everything goes
}

}  // namespace
