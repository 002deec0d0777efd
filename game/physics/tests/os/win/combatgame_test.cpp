// The generated game level's combat pieces on a real engine: its entities
// are there, the hole manager has built its ring from the level's models,
// the tracer and muzzle-flash textures are found by name, and a shot at the
// stone floor leaves a hole on it; and, running as a player sees it, the
// repeating explosion goes off before the camera. Its screenshots are kept
// as combat_before.png and combat_burst.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "baframe.h"
#include "balight.h"
#include "batextur.h"
#include "bullethole.h"
#include "bulletmanager.h"
#include "commandhandler.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "levelmanager.h"
#include "demoview.h"
#include "explode.h"
#include "particlesystem.h"
#include "surfacelist.h"

namespace {

const int kWidth = 160;
const int kHeight = 120;
const int kDemoWidth = 320;
const int kDemoHeight = 240;
// The sample level's combat entities.
const std::int32_t kWeaponsId = 3800;
const std::int32_t kExplodeId = 3802;
const std::int32_t kHoleManagerId = 3804;
// Where the sample level's explosion goes off.
const Vector3 kExplosion{-3.0f, -1.0f, 16.0f};

TEST(CombatGameTest, TheGeneratedLevelShootsHolesIntoItsStoneFloor) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kWidth, kHeight, "combat_data"));
    EXPECT_NE(FindEntityByInstanceId(kWeaponsId), nullptr);
    EXPECT_NE(FindEntityByInstanceId(kExplodeId), nullptr);
    EXPECT_NE(FindEntityByInstanceId(kHoleManagerId), nullptr);
    EXPECT_TRUE(BulletHoleRingIsBuilt());
    EXPECT_TRUE(SurfaceList::HasHole(1));  // stone

    for (const char *name : {"tracer", "mflash_01"}) {
        RzNamedTexture *texture = RzNamedTextureLoad(name, nullptr);
        EXPECT_NE(texture, nullptr) << name;
        if (texture) {
            RzNamedTextureRelease(texture);
        }
    }

    // Straight down from 6 units above the floor (y = −4) at 600 units a
    // second: the floor is reached in the first 1/30-s tick.
    const bool ownManager = TheBulletManager == nullptr;
    BulletManager *manager = ownManager ? BulletManagerCreate() : TheBulletManager;
    ASSERT_NE(manager, nullptr);
    RzAffineMatrix muzzle;
    RzAffineMatrixSetIdentity(&muzzle);
    muzzle.right = RzV3d{1, 0, 0};
    muzzle.up = RzV3d{0, 0, 1};
    muzzle.at = RzV3d{0, -1, 0};
    muzzle.pos = RzV3d{2.0f, 2.0f, 10.0f};
    RzAffineMatrixMarkChanged(&muzzle);
    const std::int32_t next = BulletHoleNextIndex();
    Bullet *bullet = FireBullet(&muzzle, nullptr, 600.0f, 0, 1, 0, 0.25f, 6, 0);
    ASSERT_NE(bullet, nullptr);
    FrameTime = 1.0f / 30.0f;
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    SendGameEvent(&runTick, nullptr);
    EXPECT_EQ(bullet->flying, 0);
    EXPECT_NEAR(bullet->Head()->y, -4.0f, 1e-3f);
    EXPECT_EQ(BulletHoleNextIndex(), (next + 1) % BULLET_HOLE_COUNT);
    const BulletHole &hole = BulletHoleRecords()[next];
    EXPECT_EQ(hole.active, 1);
    EXPECT_NEAR(hole.position.y, -3.9f, 1e-3f);  // laid just above the floor
    EXPECT_FLOAT_EQ(hole.maxScale, 0.75f);       // stone with room all round
    if (ownManager) {
        delete manager;
    }
}

// Every 181 ticks the sample's explosion goes off before the camera: its
// light is switched on at the blast, lighting the world, and its two
// particle bursts take about a hundred particles. The level still draws
// through its own scene render, which leaves out the game's particle
// layers, so the screenshots are kept for a person to look at, not read.
TEST(CombatGameTest, TheRepeatingExplosionGoesOffBeforeTheCamera) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kDemoWidth, kDemoHeight, "combat_demo"));
    view.Run(176);
    view.Shoot("combat_before.png");
    ASSERT_NE(ExplosionLight, nullptr);
    EXPECT_EQ(ExplosionLight->object.object.flags, 0);
    const std::int32_t freeBefore = ParticleFreeCount();
    RzV3d at = {};
    RzV3d centre = {kExplosion.x, kExplosion.y, kExplosion.z};
    const bool seen = ProjectToRaster(&at, &centre);
    view.Run(14);  // 0.15 s after the blast at 60 ticks a second
    view.Shoot("combat_burst.png");
    EXPECT_TRUE(seen && at.x >= 0 && at.y >= 0 && at.x < kDemoWidth && at.y < kDemoHeight)
        << "the blast stands before the camera";
    EXPECT_EQ(ExplosionLight->object.object.flags, RZ_LIGHT_LIGHTS_ATOMICS | RZ_LIGHT_LIGHTS_WORLD);
    const RzV3d &lit = RzFrameWorldMatrix(RzLightSourceFrame(ExplosionLight))->pos;
    EXPECT_NEAR(lit.x, kExplosion.x, 1e-3f);
    EXPECT_NEAR(lit.y, kExplosion.y, 1e-3f);
    EXPECT_NEAR(lit.z, kExplosion.z, 1e-3f);
    EXPECT_GE(freeBefore - ParticleFreeCount(), 80) << "the smoke and fire bursts";
}

} // namespace
