// A shot at a stone wall on a real device under Wine (64 x 64 scene, camera
// at the origin looking along +z, x to the left): the bullet flies from
// (2, 1, 4) to the wall at z = 10, its tracer shows along the way and a
// hole where it struck. The images are kept beside the test program as
// combat_wall.bmp and combat_shot.bmp.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "baimage.h"
#include "baimras.h"
#include "bamateri.h"
#include "batextur.h"
#include "bullethole.h"
#include "bulletmanager.h"
#include "fakecollisionworld.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "im3d.h"
#include "listnode.h"
#include "messageref.h"
#include "samplecombat.h"
#include "surfacelist.h"
#include "weapondef.h"
#include "worldscene.h"

namespace {

using namespace worldscene;

const RzRGBA kWallColour = {128, 128, 128, 255};
const float kWallZ = 10.0f;

// The texture loader of the test: "tracer" is plain white, nothing else
// exists.
RzNamedTexture *LoadWhiteTracer(const RzChar *name, const RzChar *) {
    if (std::strcmp(name, "tracer") != 0) {
        return nullptr;
    }
    RzPixelImage *image = RzPixelImageNewWithPixels(4, 4, 32);
    RzDeviceRaster *raster = RzDeviceRasterNew(4, 4, 32, RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8));
    RzNamedTexture *texture = nullptr;
    if (image && raster) {
        for (int y = 0; y < 4; ++y) {
            std::memset(image->pixels + y * image->stride, 0xFF, 16);
        }
        if (RzDeviceRasterFromImage(raster, image)) {
            texture = RzNamedTextureNew(raster);
        }
    }
    if (image) {
        RzPixelImageDelete(image);
    }
    if (texture) {
        RzNamedTextureSetName(texture, name);
    } else if (raster) {
        RzDeviceRasterDelete(raster);
    }
    return texture;
}

// A clump of one such square: the hole decals' models.
RzClumpModel *SquareClump(RzRGBA colour, float half) {
    RzPolyGeometry *geometry = sample::PrelitSquare(colour, half, 0.0f);
    RzClumpModel *clump = RzClumpModelNew();
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzFrame *frame = RzFrameNew();
    if (!geometry || !clump || !atomic || !frame) {
        return nullptr;
    }
    RzDrawableAtomicAttachFrame(atomic, frame);
    RzDrawableAtomicUseGeometry(atomic, geometry, 0);
    RzPolyGeometryRelease(geometry);
    RzClumpModelSetFrame(clump, frame);
    RzClumpModelAddAtomic(clump, atomic);
    return clump;
}

// Column and row of a point in front of the scene camera.
void Project(const Vector3 &p, int *column, int *row) {
    *column = static_cast<int>(32.0f - 32.0f * p.x / p.z);
    *row = static_cast<int>(32.0f - 32.0f * p.y / p.z);
}

class CombatRenderTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(StartMessageSystem(0, 0));
        camera_ = NewSceneCamera();
        ASSERT_NE(camera_, nullptr);
        Im3dStartup();
        WeaponTableReset();
        BulletHoleRingReset();  // the shot's hole is the ring's first, whatever came before
        RzNamedTextureSetLoader(LoadWhiteTracer);
        // The wall, drawn and in the collision world, facing the camera.
        RzPolyGeometry *wall = sample::PrelitSquare(kWallColour, 8.0f, kWallZ);
        ASSERT_NE(wall, nullptr);
        wall_ = NewAtomic(wall);
        RzPolyGeometryRelease(wall);
        ASSERT_NE(wall_, nullptr);
        world_.reset(new physicstest::FakeCollisionWorld());
        world_->Add({-8, -8, kWallZ}, {-8, 8, kWallZ}, {8, 8, kWallZ}, SURFACE_TYPE_STONE);
        world_->Add({-8, -8, kWallZ}, {8, 8, kWallZ}, {8, -8, kWallZ}, SURFACE_TYPE_STONE);
        stoneHadHoles_ = SurfaceList::GetType(SURFACE_TYPE_STONE)->hole;
        SurfaceList::GetType(SURFACE_TYPE_STONE)->hole = 1;
        hole_ = SquareClump(RzRGBA{0, 0, 0, 255}, 8.0f);
        surface_ = SquareClump(RzRGBA{0, 0, 0, 255}, 8.0f);
        ASSERT_TRUE(hole_ && surface_);
        ASSERT_TRUE(BulletHoleRingBuild(hole_, surface_));
    }
    void TearDown() override {
        delete TheBulletManager;
        BulletHoleRingDestroy();
        DestroyClumpInWorld(hole_);
        DestroyClumpInWorld(surface_);
        SurfaceList::GetType(SURFACE_TYPE_STONE)->hole = stoneHadHoles_;
        world_.reset();
        DeleteAtomic(wall_);
        RzNamedTextureSetLoader(nullptr);
        WeaponTableReset();
        Im3dReset();
        DeleteCamera(camera_);
        ProcessDeferredListOps();
        ClearGameEventRegistry();
        DestroyGameEventNodePool();
        StopMessageSystem();
        SceneTest::TearDown();
    }
    // The wall, then the holes, then the batches of the frame.
    std::vector<RzUInt32> Draw(const char *name) {
        EXPECT_TRUE(Frame(camera_, clearColour, [&]() {
            EXPECT_NE(RzDrawableAtomicRenderDefault(wall_), nullptr);
            RenderBulletHoles();
            Im3dRenderAll(camera_, nullptr, nullptr);
        }));
        Im3dReset();
        return Pixels(name);
    }

    RzCamera *camera_ = nullptr;
    RzDrawableAtomic *wall_ = nullptr;
    std::unique_ptr<physicstest::FakeCollisionWorld> world_;
    RzClumpModel *hole_ = nullptr;
    RzClumpModel *surface_ = nullptr;
    std::uint8_t stoneHadHoles_ = 0;
};

TEST_F(CombatRenderTest, ATracerAndAHoleShowOnTheWall) {
    const std::vector<RzUInt32> before = Draw("combat_wall");
    ASSERT_EQ(before.size(), 64u * 64u);

    ASSERT_NE(BulletManagerCreate(), nullptr);
    const Vector3 from{2.0f, 1.0f, 4.0f};
    const Vector3 aim{-2.0f, -1.0f, kWallZ};
    Vector3 at = aim - from;
    at.Normalize();
    RzAffineMatrix muzzle;
    RzAffineMatrixSetIdentity(&muzzle);
    muzzle.at = ToRzV3d(at);
    Vector3 right = Vector3{0.0f, 1.0f, 0.0f}.Cross(at);
    right.Normalize();
    muzzle.right = ToRzV3d(right);
    muzzle.up = ToRzV3d(at.Cross(right));
    muzzle.pos = ToRzV3d(from);
    RzAffineMatrixMarkChanged(&muzzle);
    // A tracer of the first colour (3 rounds left), half a unit wide.
    Bullet *bullet = FireBullet(&muzzle, nullptr, 600.0f, 3, 1, 0, 0.25f, 3, 0);
    ASSERT_NE(bullet, nullptr);
    FrameTime = 1.0f / 30.0f;  // 20 units: the bullet reaches the wall in its first tick
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    SendGameEvent(&runTick, nullptr);
    EXPECT_EQ(bullet->flying, 0);
    EXPECT_NEAR(bullet->Head().z, kWallZ, 1e-3f);
    ASSERT_EQ(BulletHoleNextIndex(), 1);
    EXPECT_LT(BulletHoleRecords()[0].position.z, kWallZ);  // laid on the camera's side
    const std::vector<RzUInt32> after = Draw("combat_shot");
    ASSERT_EQ(after.size(), 64u * 64u);

    // Halfway along the path the tracer stands before the wall: bright and
    // warm where the wall was grey.
    int column = 0, row = 0;
    Project((from + aim) * 0.5f, &column, &row);
    EXPECT_EQ(At(before, column, row) & 0xFFFFFFu, 0x808080u);
    const RzUInt32 tracer = At(after, column, row);
    EXPECT_GT(Red(tracer), 200) << std::hex << tracer;
    EXPECT_GT(Red(tracer), Blue(tracer) + 40) << std::hex << tracer;
    // Beside the struck point, three pixels off the tracer's line (which
    // runs down and to the right there), the hole is black.
    Project(aim, &column, &row);
    const int hx = column - 1, hy = row + 3;
    EXPECT_EQ(At(before, hx, hy) & 0xFFFFFFu, 0x808080u);
    EXPECT_EQ(At(after, hx, hy) & 0xFFFFFFu, 0x000000u) << std::hex << At(after, hx, hy);
    // Far from both, the wall is as it was.
    EXPECT_EQ(At(after, 8, 56) & 0xFFFFFFu, At(before, 8, 56) & 0xFFFFFFu);
}

} // namespace
