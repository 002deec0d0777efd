// The generated game level's combat pieces on a real engine: its entities
// are there, the hole manager has built its ring from the level's models,
// the tracer and muzzle-flash textures are found by name, and a shot at the
// stone floor leaves a hole on it; and, as a player sees it, the repeating
// explosion bursts before the camera and lights the wall behind it. The
// screenshots are kept as combat_before.png and combat_burst.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "batextur.h"
#include "bullethole.h"
#include "bulletmanager.h"
#include "commandhandler.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "levelmanager.h"
#include "demoview.h"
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

// The pixel of a point as the main camera sees it; false off the screen.
bool PixelOf(const Vector3 &point, int *x, int *y) {
    RzV3d at = {};
    RzV3d p = {point.x, point.y, point.z};
    if (!ProjectToRaster(&at, &p)) {
        return false;
    }
    *x = static_cast<int>(at.x);
    *y = static_cast<int>(at.y);
    return *x >= 0 && *y >= 0 && *x < kDemoWidth && *y < kDemoHeight;
}

int Brightness(std::uint32_t p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)); }

TEST(CombatGameTest, TheRepeatingExplosionBurstsBeforeTheCameraAndLightsTheWall) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kDemoWidth, kDemoHeight, "combat_demo"));
    // The level's own camera (at the origin, looking along +z at the back
    // wall) sees the blast left of the middle: the level has no hero yet to
    // move it.
    // The explosion goes off on the 181st tick.
    view.Run(176);
    const fwtest::Shot before = view.Shoot("combat_before.png");
    int cx = 0, cy = 0;
    const bool seen = PixelOf(kExplosion, &cx, &cy);
    view.Run(14);
    const fwtest::Shot burst = view.Shoot("combat_burst.png");
    view.Stop();
    ASSERT_TRUE(seen) << "the explosion stands before the camera";
    ASSERT_EQ(before.width, kDemoWidth);
    ASSERT_EQ(burst.width, kDemoWidth);

    // Its particle bursts: many pixels around the blast change.
    int changed = 0;
    for (int y = cy - 30; y <= cy + 30; ++y) {
        for (int x = cx - 30; x <= cx + 30; ++x) {
            if (x >= 0 && y >= 0 && x < kDemoWidth && y < kDemoHeight) {
                changed += before.At(x, y) != burst.At(x, y) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(changed, 400) << "particles around (" << cx << ", " << cy << ")";
    // Its light: the wall beside the blast, beyond the particles, brightens.
    int brighter = 0, darker = 0;
    for (int y = 0; y < kDemoHeight; ++y) {
        for (const int x : {cx - 70, cx + 70}) {
            if (x < 0 || x >= kDemoWidth) {
                continue;
            }
            const int gain = Brightness(burst.At(x, y)) - Brightness(before.At(x, y));
            brighter += gain > 30 ? 1 : 0;
            darker += gain < -30 ? 1 : 0;
        }
    }
    EXPECT_GT(brighter, 60) << "the wall lit";
    EXPECT_EQ(darker, 0);
}

} // namespace
