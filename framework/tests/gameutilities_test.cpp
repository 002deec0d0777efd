// Helpers over engine objects: frames placed in world space, projection
// through the main camera, destroying an atomic under child frames, moving a
// world's objects into another, object positions, skinned geometries, proxy
// string counts and destroying through a holder.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "baraster.h"
#include "baworld.h"
#include "baworobj.h"
#include "basync.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameutilities.h"
#include "systemcommands.h"
#include "plcore/bamatrix.h"
#include "rzpskin.h"
#include "rzpusrdat.h"

namespace {

// Checks helpers that place, project, search, move and destroy live engine objects. Each test
// builds its own frames, atomics, clumps, lights or worlds, calls the helper and reads the effect
// back through the engine's accessors. The fixture's Attach brings in the world, skin and user
// data modules that these objects draw on. Tests share no objects, but the projection test sets
// the global MainCamera and has to reset it. Clean-up is part of what is tested, since it must
// delete exactly what the helpers have left.
class GameUtilitiesTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpSkinAttach());
        ASSERT_TRUE(RzpUserDataAttach());
    }
};

// Turns about the y axis first and moves afterwards, so x, y and z are the final position and are
// not turned themselves. The first call replaces whatever the matrix held.
RzAffineMatrix Placed(float degrees, float x, float y, float z) {
    RzAffineMatrix m{};
    const RzV3d axis = {0.0f, 1.0f, 0.0f};
    const RzV3d move = {x, y, z};
    RzAffineMatrixRotateDegrees(&m, &axis, degrees, RZ_COMBINE_REPLACE);
    RzAffineMatrixTranslateBy(&m, &move, RZ_COMBINE_AFTER);
    return m;
}

// The tolerance absorbs rounding from the rotations. A failure is reported at these lines and not
// at the caller's.
void ExpectNear(const RzV3d &a, float x, float y, float z) {
    EXPECT_NEAR(a.x, x, 1e-4f);
    EXPECT_NEAR(a.y, y, 1e-4f);
    EXPECT_NEAR(a.z, z, 1e-4f);
}

TEST_F(GameUtilitiesTest, AChildFramePlacedInWorldSpaceKeepsTheWorldMatrixGiven) {
    RzFrame *parent = RzFrameNew();
    RzFrame *child = RzFrameNew();
    ASSERT_TRUE(parent && child);
    *RzFrameModellingMatrix(parent) = Placed(90.0f, 10.0f, 0.0f, 0.0f);
    RzFrameAddChild(parent, child);
    // The parent's matrix was written through a pointer, which the engine can't notice, so the
    // frame must be marked before world matrices are read.
    RzFrameMarkDirty(parent);
    RzAffineMatrix wanted = Placed(0.0f, 10.0f, 0.0f, 5.0f);
    // Parent and wanted position differ by (0, 0, 5), and the parent's 90 degree turn has to be
    // cancelled in the child's local matrix.
    SetFrameWorldMatrix(child, &wanted);
    const RzAffineMatrix *world = RzFrameWorldMatrix(child);
    ExpectNear(world->pos, 10.0f, 0.0f, 5.0f);
    ExpectNear(world->right, 1.0f, 0.0f, 0.0f);
    // The caller's matrix now holds the local one: 5 away from the parent
    // along one of its horizontal axes.
    ExpectNear(wanted.pos, RzFrameModellingMatrix(child)->pos.x, RzFrameModellingMatrix(child)->pos.y,
               RzFrameModellingMatrix(child)->pos.z);
    // Which axis and sign carry the 5 depends on the direction of the turn, so the absolute values
    // are summed; the other one is close to 0.
    EXPECT_NEAR(std::fabs(wanted.pos.x) + std::fabs(wanted.pos.z), 5.0f, 1e-4f)
        << wanted.pos.x << " " << wanted.pos.y << " " << wanted.pos.z;
    RzFrameDeleteTree(parent);
}

TEST_F(GameUtilitiesTest, ProjectionRejectsPointsOutsideTheNearAndFarPlanes) {
    RzCamera *camera = RzCameraNew();
    ASSERT_NE(camera, nullptr);
    // Lives on the stack and supplies only a size and an offset, so the camera must let go of it
    // before the test deletes the camera.
    RzDeviceRaster raster{};
    raster.width = 640;
    raster.height = 480;
    raster.offsetX = 10;
    raster.offsetY = 20;
    camera->frameBuffer = &raster;
    RzCameraSetNearDistance(camera, 1.0f);
    RzCameraSetFarDistance(camera, 5000.0f);
    // An identity view matrix, written directly, makes each point's coordinates its view
    // coordinates, with z as the depth.
    camera->viewMatrix = Placed(0.0f, 0.0f, 0.0f, 0.0f);
    // Both projection helpers take their camera from this global, so it is reset before the camera
    // is deleted.
    MainCamera = camera;
    const struct {
        RzV3d point;
        bool accepted;
    } cases[] = {
        {{1.0f, 2.0f, 4.0f}, true},   {{0.0f, 0.0f, -5.0f}, false}, {{0.0f, 0.0f, 0.5f}, false},
        {{0.0f, 0.0f, 1.0f}, false},  {{0.0f, 0.0f, 5000.0f}, false}, {{0.0f, 0.0f, 6000.0f}, false},
    };
    // Both limits are exclusive: a depth of exactly 1 or exactly 5000 is rejected, like those
    // beyond them.
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        RzV3d out{};
        EXPECT_EQ(ProjectToRaster(&out, &cases[i].point), cases[i].accepted) << "row " << i;
        EXPECT_EQ(ProjectToViewPlane(&out, &cases[i].point), cases[i].accepted) << "row " << i;
    }
    const RzV3d point = {1.0f, 2.0f, 4.0f};
    RzV3d out{};
    ProjectToRaster(&out, &point);
    // Dividing by the depth gives 1 / 4 and 2 / 4, then the raster's size and offset apply: 160 +
    // 10 = 170 and 240 + 20 = 260. The depth stays in z.
    ExpectNear(out, 0.25f * 640.0f + 10.0f, 0.5f * 480.0f + 20.0f, 4.0f);
    ProjectToViewPlane(&out, &point);
    // The same division without the raster's size and offset.
    ExpectNear(out, 0.25f, 0.5f, 4.0f);
    MainCamera = nullptr;
    camera->frameBuffer = nullptr;
    RzCameraDelete(camera);
}

TEST_F(GameUtilitiesTest, DestroyingAnAtomicLeavesItsChildFramesWhereTheyWere) {
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzFrame *frame = RzFrameNew();
    RzFrame *child = RzFrameNew();
    ASSERT_TRUE(atomic && frame && child);
    *RzFrameModellingMatrix(frame) = Placed(90.0f, 5.0f, 0.0f, 0.0f);
    *RzFrameModellingMatrix(child) = Placed(0.0f, 1.0f, 0.0f, 0.0f);
    RzFrameAddChild(frame, child);
    RzFrameMarkDirty(frame);
    RzDrawableAtomicAttachFrame(atomic, frame);
    // Copied by value, since the parent that this position depends on is destroyed below.
    const RzV3d before = RzFrameWorldMatrix(child)->pos;
    // The child's local (1, 0, 0) turns to (0, 0, -1) and adds to the parent's (5, 0, 0), giving
    // (5, 0, -1).
    ASSERT_NEAR(before.z, -1.0f, 1e-4f);  // turned with its parent
    DestroyAtomic(atomic);
    EXPECT_EQ(RzFrameParent(child), nullptr);
    // With no parent left, the local matrix must itself hold the former world position. The
    // atomic's own frame went with it, so the child is all the test still has to delete.
    ExpectNear(RzFrameModellingMatrix(child)->pos, before.x, before.y, before.z);
    RzFrameDelete(child);
}

TEST_F(GameUtilitiesTest, MoveWorldObjectsTakesClumpsLightsAndFreeAtomics) {
    RzBspWorld *from = CreateDefaultWorld();
    RzBspWorld *to = CreateDefaultWorld();
    RzPolyGeometry *geometry = RzPolyGeometryNewEmpty(1.0f);
    RzClumpModel *clump = RzClumpModelNew();
    RzLightSource *light = RzLightSourceNew(RZ_LIGHT_AMBIENT);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzFrame *frame = RzFrameNew();
    ASSERT_TRUE(from && to && geometry && clump && light && atomic && frame);
    RzClumpModelSetFrame(clump, RzFrameNew());
    RzDrawableAtomicAttachFrame(atomic, frame);
    RzDrawableAtomicUseGeometry(atomic, geometry, 0);
    RzBspWorldInsertClump(from, clump);
    RzBspWorldInsertLight(from, light);
    RzBspWorldInsertAtomic(from, atomic);
    RzFrameSyncDirty();  // the atomic joins the sectors it reaches
    // Moving a world into itself must leave the clump where it is.
    MoveWorldObjects(from, from);  // nothing
    EXPECT_EQ(RzClumpModelOwningWorld(clump), from);
    MoveWorldObjects(from, to);
    EXPECT_EQ(RzClumpModelOwningWorld(clump), to);
    EXPECT_EQ(RzLightSourceOwningWorld(light), to);
    EXPECT_EQ(RzDrawableAtomicOwningWorld(atomic), to);
    // The objects leave their new world before either world is deleted; the light is withdrawn
    // from `to`, not from `from`.
    DestroyClumpInWorld(clump);
    DestroyAtomic(atomic);
    RzBspWorldWithdrawLight(to, light);
    RzLightSourceDelete(light);
    // Gives up the test's own reference, apart from the one the atomic took.
    RzPolyGeometryRelease(geometry);
    RzBspWorldDelete(from);
    RzBspWorldDelete(to);
}

TEST_F(GameUtilitiesTest, ObjectsArePlacedAndReadThroughTheirFrames) {
    RzFrame *parent = RzFrameNew();
    RzFrame *frame = RzFrameNew();
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzLightSource *frameless = RzLightSourceNew(RZ_LIGHT_AMBIENT);
    ASSERT_TRUE(parent && frame && atomic && frameless);
    *RzFrameModellingMatrix(parent) = Placed(90.0f, 10.0f, 0.0f, 0.0f);
    RzFrameAddChild(parent, frame);
    RzFrameMarkDirty(parent);
    RzDrawableAtomicAttachFrame(atomic, frame);
    RzAffineMatrix wanted = Placed(0.0f, 3.0f, 4.0f, 5.0f);
    // The atomic is placed through its frame, and `wanted` comes back holding the local matrix,
    // which the checks below rely on.
    SetObjectWorldMatrix(atomic, &wanted);
    ExpectNear(*GetObjectWorldPosition(atomic), 3.0f, 4.0f, 5.0f);
    // Compares addresses: the result points into the frame's own matrix and is not a copy, so it
    // is good only as long as the frame.
    EXPECT_EQ(GetObjectLocalPosition(atomic), &RzFrameModellingMatrix(frame)->pos);
    ExpectNear(*GetObjectLocalPosition(atomic), wanted.pos.x, wanted.pos.y, wanted.pos.z);
    // The world position follows a moved parent.
    RzAffineMatrixTranslateBy(RzFrameModellingMatrix(parent), &wanted.pos, RZ_COMBINE_REPLACE);
    RzFrameMarkDirty(parent);
    ExpectNear(*GetObjectWorldPosition(atomic), 2.0f * wanted.pos.x, 2.0f * wanted.pos.y, 2.0f * wanted.pos.z);
    // Without an object or a frame: nothing to read, nothing placed.
    EXPECT_EQ(GetObjectWorldPosition(nullptr), nullptr);
    EXPECT_EQ(GetObjectLocalPosition(frameless), nullptr);
    EXPECT_EQ(GetObjectWorldPosition(frameless), nullptr);
    SetObjectWorldMatrix(frameless, &wanted);
    SetObjectWorldMatrix(nullptr, &wanted);
    RzLightSourceDelete(frameless);
    DestroyAtomic(atomic);
    // Destroying the atomic took its frame along, so the parent has no child left and a plain
    // delete is enough.
    RzFrameDelete(parent);
}

TEST_F(GameUtilitiesTest, FindSkinnedGeometryTakesTheFirstAtomicWithASkin) {
    RzClumpModel *clump = RzClumpModelNew();
    RzPolyGeometry *plain = RzPolyGeometryNewEmpty(1.0f);
    RzPolyGeometry *skinned = RzPolyGeometryNewEmpty(1.0f);
    RzpSkinData *skin = RzpSkinCreate();
    ASSERT_TRUE(clump && plain && skinned && skin);
    ASSERT_NE(RzpSkinAllocateData(skin, 1, 1, 0), nullptr);
    // From here on the test releases only the geometry and does not destroy the skin separately.
    RzpSkinGeometrySetSkin(skinned, skin);
    RzClumpModelSetFrame(clump, RzFrameNew());
    EXPECT_EQ(FindSkinnedGeometry(nullptr), nullptr);
    EXPECT_EQ(FindSkinnedGeometry(clump), nullptr);  // no atomics
    // The skinned one goes in first; an atomic without geometry and one without a skin follow, and
    // after each addition the search must still give the skinned one.
    RzPolyGeometry *const geometries[] = {skinned, nullptr, plain};
    for (RzPolyGeometry *geometry : geometries) {
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        ASSERT_NE(atomic, nullptr);
        RzDrawableAtomicAttachFrame(atomic, RzClumpModelFrame(clump));
        if (geometry) {
            RzDrawableAtomicUseGeometry(atomic, geometry, 0);
        }
        RzClumpModelAddAtomic(clump, atomic);
        EXPECT_EQ(FindSkinnedGeometry(clump), skinned);
    }
    // This clump was never put into a world, so the helper has to cope with that as well.
    DestroyClumpInWorld(clump);
    RzPolyGeometryRelease(plain);
    RzPolyGeometryRelease(skinned);
}

TEST_F(GameUtilitiesTest, CountProxyStringsAddsTheCountsOfTheWholeFrameTree) {
    RzFrame *root = RzFrameNew();
    RzFrame *child = RzFrameNew();
    RzFrame *grandchild = RzFrameNew();
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    ASSERT_TRUE(root && child && grandchild && atomic);
    RzFrameAddChild(root, child);
    RzFrameAddChild(child, grandchild);
    RzDrawableAtomicAttachFrame(atomic, root);
    // Only integer blocks with the right name may count. The stray values are large or negative,
    // so a wrongly accepted block would change the sum visibly.
    const struct {
        RzFrame *frame;
        const char *name;
        RzInt32 format;
        RzInt32 count;  // element 0
    } blocks[] = {
        {root, "hip.NumProxyStrings", RzpUserDataInteger, 2},
        {root, "hip.CProxyString", RzpUserDataInteger, 40},        // another name
        {child, ".NumProxyStrings", RzpUserDataInteger, 3},
        {child, nullptr, RzpUserDataInteger, 50},                   // no name
        {grandchild, "arm.NumProxyStrings", RzpUserDataInteger, 4},
        {grandchild, "leg.NumProxyStrings", RzpUserDataReal, 0x41000000},  // not an integer
        {grandchild, "bad.NumProxyStrings", RzpUserDataInteger, -7},      // counts nothing
    };
    RzFrame *const frames[] = {root, child, grandchild};
    for (RzFrame *frame : frames) {
        // The number of blocks must be set before any can be filled, so the table is walked twice:
        // root and child have 2 each, the grandchild 3.
        RzInt32 n = 0;
        for (const auto &b : blocks) {
            n += b.frame == frame;
        }
        ASSERT_NE(RzpUserDataListSetBlockCount(RzpUserDataFrameList(frame), n), nullptr);
        RzInt32 i = 0;
        for (const auto &b : blocks) {
            if (b.frame == frame) {
                // `i` advances only for this frame's rows, so blocks keep the table's order; the
                // overflow case below relies on "arm" being block 0.
                RzpUserDataBlock *block = RzpUserDataFrameGetBlock(frame, i++);
                ASSERT_NE(RzpUserDataBlockFill(block, b.name, b.format, 1), nullptr);
                RzpUserDataElement value;
                // Written through the integer member even for the real block, where 0x41000000 is
                // the bit pattern of 8.0 and would be a huge count if read as an integer.
                value.integer = b.count;
                RzpUserDataBlockSetElement(block, 0, value);
            }
        }
    }
    EXPECT_EQ(CountProxyStrings(atomic), 2 + 3 + 4);
    // From a frame lower down only its own subtree counts.
    RzDrawableAtomic *lower = RzDrawableAtomicNew();
    ASSERT_NE(lower, nullptr);
    RzDrawableAtomicAttachFrame(lower, child);
    EXPECT_EQ(CountProxyStrings(lower), 3 + 4);
    // Counts whose sum passes the largest int stop there.
    RzpUserDataElement huge;
    huge.integer = INT_MAX;
    // Turns the grandchild's 4 into the largest int, so adding the 2 and 3 from above would
    // overflow without the stop.
    RzpUserDataBlockSetElement(RzpUserDataFrameGetBlock(grandchild, 0), 0, huge);
    EXPECT_EQ(CountProxyStrings(atomic), INT_MAX);
    EXPECT_EQ(CountProxyStrings(nullptr), 0);
    // An atomic without a frame has no tree to walk and counts 0, as does no atomic at all.
    RzDrawableAtomicAttachFrame(lower, nullptr);
    EXPECT_EQ(CountProxyStrings(lower), 0);
    RzDrawableAtomicDelete(lower);
    // Detached first, so that the atomic and the frame tree can be deleted separately.
    RzDrawableAtomicAttachFrame(atomic, nullptr);
    RzDrawableAtomicDelete(atomic);
    RzFrameDeleteTree(root);
}

TEST_F(GameUtilitiesTest, DestroyingThroughAHolderClearsIt) {
    RzBspWorld *world = CreateDefaultWorld();
    RzClumpModel *clump = RzClumpModelNew();
    RzLightSource *light = RzLightSourceNew(RZ_LIGHT_POINT);
    RzFrame *lightFrame = RzFrameNew();
    ASSERT_TRUE(world && clump && light && lightFrame);
    RzClumpModelSetFrame(clump, RzFrameNew());
    // The test does not delete this frame itself; destroying the light has to take it along.
    RzLightSourceAttachFrame(light, lightFrame);
    RzBspWorldInsertClump(world, clump);
    RzBspWorldInsertLight(world, light);
    // Takes the address of the pointer so that it can be nulled once the clump has left its world
    // and is gone.
    DestroyClumpAndClear(&clump);
    DestroyLightAndClear(&light);
    EXPECT_EQ(clump, nullptr);
    EXPECT_EQ(light, nullptr);
    // Already cleared holders and no holder at all do nothing.
    DestroyClumpAndClear(&clump);
    DestroyLightAndClear(&light);
    DestroyClumpAndClear(nullptr);
    DestroyLightAndClear(nullptr);
    RzBspWorldDelete(world);  // the fixture finds nothing left over
}

} // namespace
