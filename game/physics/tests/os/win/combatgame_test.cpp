// The generated game level's combat pieces on a real engine: its entities
// are there, the hole manager has built its ring from the level's models,
// the tracer and muzzle-flash textures are found by name, and a shot at the
// stone floor leaves a hole on it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "batextur.h"
#include "bullethole.h"
#include "bulletmanager.h"
#include "commandhandler.h"
#include "d3d9fixture.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "levelmanager.h"
#include "samplegame.h"
#include "surfacelist.h"

namespace {

const int kWidth = 160;
const int kHeight = 120;
// The sample level's combat entities.
const std::int32_t kWeaponsId = 3800;
const std::int32_t kExplodeId = 3802;
const std::int32_t kHoleManagerId = 3804;

TEST(CombatGameTest, TheGeneratedLevelShootsHolesIntoItsStoneFloor) {
    HWND window = rzd3d9test::CreateTestWindow(kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    std::string folder;
    ASSERT_TRUE(fwtest::StartSampleGameLevel(&window, kWidth, kHeight, "combat_data", &folder));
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

    SetCurrentDirectoryA(base);
    DeleteLevelManager();
    StopEngine();
    DestroyWindow(window);
}

} // namespace
