// Helpers over engine objects: frames placed in world space, projection
// through the main camera, destroying an atomic under child frames, and
// moving a world's objects into another.
#include <gtest/gtest.h>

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

namespace {

class GameUtilitiesTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
};

RzAffineMatrix Placed(float degrees, float x, float y, float z) {
    RzAffineMatrix m{};
    const RzV3d axis = {0.0f, 1.0f, 0.0f};
    const RzV3d move = {x, y, z};
    RzAffineMatrixRotateDegrees(&m, &axis, degrees, RZ_COMBINE_REPLACE);
    RzAffineMatrixTranslateBy(&m, &move, RZ_COMBINE_AFTER);
    return m;
}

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
    RzFrameMarkDirty(parent);
    RzAffineMatrix wanted = Placed(0.0f, 10.0f, 0.0f, 5.0f);
    SetFrameWorldMatrix(child, &wanted);
    const RzAffineMatrix *world = RzFrameWorldMatrix(child);
    ExpectNear(world->pos, 10.0f, 0.0f, 5.0f);
    ExpectNear(world->right, 1.0f, 0.0f, 0.0f);
    // The caller's matrix now holds the local one: 5 away from the parent
    // along one of its horizontal axes.
    ExpectNear(wanted.pos, RzFrameModellingMatrix(child)->pos.x, RzFrameModellingMatrix(child)->pos.y,
               RzFrameModellingMatrix(child)->pos.z);
    EXPECT_NEAR(std::fabs(wanted.pos.x) + std::fabs(wanted.pos.z), 5.0f, 1e-4f)
        << wanted.pos.x << " " << wanted.pos.y << " " << wanted.pos.z;
    RzFrameDeleteTree(parent);
}

TEST_F(GameUtilitiesTest, ProjectionRejectsPointsOutsideTheNearAndFarPlanes) {
    RzCamera *camera = RzCameraNew();
    ASSERT_NE(camera, nullptr);
    RzDeviceRaster raster{};
    raster.width = 640;
    raster.height = 480;
    raster.offsetX = 10;
    raster.offsetY = 20;
    camera->frameBuffer = &raster;
    RzCameraSetNearDistance(camera, 1.0f);
    RzCameraSetFarDistance(camera, 5000.0f);
    camera->viewMatrix = Placed(0.0f, 0.0f, 0.0f, 0.0f);
    MainCamera = camera;
    const struct {
        RzV3d point;
        bool accepted;
    } cases[] = {
        {{1.0f, 2.0f, 4.0f}, true},   {{0.0f, 0.0f, -5.0f}, false}, {{0.0f, 0.0f, 0.5f}, false},
        {{0.0f, 0.0f, 1.0f}, false},  {{0.0f, 0.0f, 5000.0f}, false}, {{0.0f, 0.0f, 6000.0f}, false},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        RzV3d out{};
        EXPECT_EQ(ProjectToRaster(&out, &cases[i].point), cases[i].accepted) << "row " << i;
        EXPECT_EQ(ProjectToViewPlane(&out, &cases[i].point), cases[i].accepted) << "row " << i;
    }
    const RzV3d point = {1.0f, 2.0f, 4.0f};
    RzV3d out{};
    ProjectToRaster(&out, &point);
    ExpectNear(out, 0.25f * 640.0f + 10.0f, 0.5f * 480.0f + 20.0f, 4.0f);
    ProjectToViewPlane(&out, &point);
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
    const RzV3d before = RzFrameWorldMatrix(child)->pos;
    ASSERT_NEAR(before.z, -1.0f, 1e-4f);  // turned with its parent
    DestroyAtomic(atomic);
    EXPECT_EQ(RzFrameParent(child), nullptr);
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
    MoveWorldObjects(from, from);  // nothing
    EXPECT_EQ(RzClumpModelOwningWorld(clump), from);
    MoveWorldObjects(from, to);
    EXPECT_EQ(RzClumpModelOwningWorld(clump), to);
    EXPECT_EQ(RzLightSourceOwningWorld(light), to);
    EXPECT_EQ(RzDrawableAtomicOwningWorld(atomic), to);
    DestroyClumpInWorld(clump);
    DestroyAtomic(atomic);
    RzBspWorldWithdrawLight(to, light);
    RzLightSourceDelete(light);
    RzPolyGeometryRelease(geometry);
    RzBspWorldDelete(from);
    RzBspWorldDelete(to);
}

} // namespace
