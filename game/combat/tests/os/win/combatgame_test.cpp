// The generated game level's combat pieces on a real engine: its entities
// are there, the hole manager has built its ring from the level's models,
// the tracer and muzzle-flash textures are found by name, and a shot at the
// stone floor leaves a hole on it; and, running as a player sees it, the
// repeating explosion goes off before the camera, its light shows on the
// lit wall facing it, and its blast cracks the breakable beside it. Its
// screenshots are kept as combat_*.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "baframe.h"
#include "balight.h"
#include "batextur.h"
#include "bullethole.h"
#include "bulletmanager.h"
#include "bustable.h"
#include "commandhandler.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "levelmanager.h"
#include "demosuite.h"
#include "entityclump.h"
#include "samplecontent.h"
#include "systemcommands.h"
#include "explode.h"
#include "fysxshrapnel.h"
#include "particlesystem.h"
#include "samplecombat.h"
#include "surfacelist.h"

namespace {

int Red(std::uint32_t p) { return static_cast<int>(p >> 16); }
int Green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

const int kDemoWidth = 320;
const int kDemoHeight = 240;
// The sample level's combat entities.
const std::int32_t kWeaponsId = 3800;
const std::int32_t kExplodeId = 3802;
const std::int32_t kHoleManagerId = 3804;
// The breakable of the destructibles content beside the explosion.
const std::int32_t kBustableId = 3500;
const RzV3d kBustable{6.0f, -1.0f, 14.0f};
// Where the sample level's explosion goes off.
const Vector3 kExplosion{sample::kExplosionAt[0], sample::kExplosionAt[1], sample::kExplosionAt[2]};
// The middle of the combat content's lit wall, at the world's left end
// facing the blast 14.8 units away, and its grey under the ambient light.
const Vector3 kLitWall{sample::kLitWallAt[0], sample::kLitWallAt[1], sample::kLitWallAt[2]};
const std::uint32_t kLitWallGrey = 0x808090u;

// The demo scene's crate, a box of the hero's size, stands between the blast
// and the views of it below: out of the picture.
void HideSceneCrate() {
    auto *crate = static_cast<CEntityClump *>(FindEntityByInstanceId(sample::kSceneCrateId));
    ASSERT_NE(crate, nullptr);
    SetClumpVisible(crate->Clump(), false);
}

// The game starts once for the four cases; each has the level loaded
// afresh, its repeating explosion's first blast 181 ticks away.
class CombatGameTest : public fwtest::DemoSuite {
protected:
    static void SetUpTestSuite() { StartShared(kDemoWidth, kDemoHeight, "combat_data"); }
    static void TearDownTestSuite() { StopShared(); }
};

TEST_F(CombatGameTest, TheGeneratedLevelShootsHolesIntoItsStoneFloor) {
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
    EXPECT_NEAR(bullet->Head().y, -4.0f, 1e-3f);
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
// light is switched on at the blast's place, and its two particle bursts
// show round the blast's point on the screen. The screenshots are kept as
// combat_before.png and combat_burst.png.
TEST_F(CombatGameTest, TheRepeatingExplosionGoesOffBeforeTheCamera) {
    // From beside the blast, with the dark blue of the level behind it.
    ASSERT_TRUE(view.Look({kExplosion.x + 7.0f, kExplosion.y + 0.5f, kExplosion.z - 1.0f}, kExplosion));
    ASSERT_NO_FATAL_FAILURE(HideSceneCrate());
    // The breakable beside the blast, just behind this camera, would throw
    // its shrapnel across the view: off, to look at the bursts alone.
    auto *bustable = static_cast<Bustable *>(FindEntityByInstanceId(kBustableId));
    ASSERT_NE(bustable, nullptr);
    bustable->SetShrapnel(false);
    view.Run(176);
    const fwtest::Shot before = view.Shoot("combat_before.png");
    ASSERT_NE(explosions.ExplosionLight, nullptr);
    EXPECT_EQ(explosions.ExplosionLight->object.object.flags, 0);
    RzV3d at = {};
    RzV3d centre = {kExplosion.x, kExplosion.y, kExplosion.z};
    const bool seen = ProjectToRaster(&at, &centre);
    view.Run(14);  // 0.15 s after the blast at 60 ticks a second
    const fwtest::Shot burst = view.Shoot("combat_burst.png");
    ASSERT_TRUE(seen && at.x >= 0 && at.y >= 0 && at.x < kDemoWidth && at.y < kDemoHeight)
        << "the blast stands before the camera";
    ASSERT_EQ(before.width, kDemoWidth);
    ASSERT_EQ(burst.width, kDemoWidth);
    EXPECT_EQ(explosions.ExplosionLight->object.object.flags, RZ_LIGHT_LIGHTS_ATOMICS | RZ_LIGHT_LIGHTS_WORLD);
    const RzV3d &lit = RzFrameWorldMatrix(RzLightSourceFrame(explosions.ExplosionLight))->pos;
    EXPECT_NEAR(lit.x, kExplosion.x, 1e-3f);
    EXPECT_NEAR(lit.y, kExplosion.y, 1e-3f);
    EXPECT_NEAR(lit.z, kExplosion.z, 1e-3f);
    // The bursts: round the blast's point the dark blue behind it turns to
    // the grey of the smoke and the warm colours of the fire, while the blue
    // the same distance off to the right of it stays.
    auto deepBlue = [](std::uint32_t p) { return Blue(p) >= 0x60 && Red(p) < 0x40 && Green(p) < 0x40; };
    auto covered = [&](int left, int top) {
        int n = 0;
        for (int y = std::max(0, top); y < std::min(kDemoHeight, top + 80); ++y) {
            for (int x = std::max(0, left); x < std::min(kDemoWidth, left + 80); ++x) {
                const std::uint32_t q = burst.At(x, y);
                n += deepBlue(before.At(x, y)) && Red(q) >= 0x40 && Blue(q) < Red(q) + 0x30;
            }
        }
        return n;
    };
    const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
    const int right = cx + 80;
    EXPECT_GT(before.Count(right, cy - 40, std::min(kDemoWidth, right + 80), std::min(kDemoHeight, cy + 40), deepBlue), 1000)
        << "the blue to the right of the blast";
    // The blast also knocks the level's loose bodies about, off to the side
    // too: the bursts count at least four times as many pixels round the
    // blast as there.
    const int round = covered(cx - 40, cy - 40);
    EXPECT_GE(round, 800) << "the smoke and fire bursts round the blast";
    EXPECT_LT(4 * covered(right, cy - 40), round) << "the bursts stay round the blast";
}

// The world's sectors are prelit and unlit; the explosion's light shows on
// the lit wall facing it. Seen from between the two, with the blast and
// everything within five units of it behind the camera (its bursts, their
// smoke and the shards of the pane beside it cannot come into view), the
// wall's grey under the ambient light turns to the orange of the
// explosion's light: red rises most, blue least.
TEST_F(CombatGameTest, TheExplosionsLightShowsOnTheWallFacingIt) {
    ASSERT_TRUE(view.Look({5.0f, 0.0f, 17.0f}, {kLitWall.x, kLitWall.y, 17.0f}));
    auto *bustable = static_cast<Bustable *>(FindEntityByInstanceId(kBustableId));
    ASSERT_NE(bustable, nullptr);
    bustable->SetShrapnel(false);
    view.Run(176);
    const fwtest::Shot before = view.Shoot("combat_light_before.png");
    view.Run(9);  // 4 ticks after the blast
    const fwtest::Shot lit = view.Shoot("combat_light_on.png");
    ASSERT_NE(explosions.ExplosionLight, nullptr);
    EXPECT_EQ(explosions.ExplosionLight->object.object.flags, RZ_LIGHT_LIGHTS_ATOMICS | RZ_LIGHT_LIGHTS_WORLD);
    for (const Vector3 &p : {kExplosion, kExplosion + Vector3{5.0f, 0.0f, 0.0f}}) {
        RzV3d at = {};
        RzV3d point = {p.x, p.y, p.z};
        EXPECT_FALSE(ProjectToRaster(&at, &point)) << "behind the camera: " << p.x;
    }
    ASSERT_EQ(before.width, kDemoWidth);
    ASSERT_EQ(lit.pixels.size(), before.pixels.size());
    auto within = [](int a, int b) { return a >= b - 6 && a <= b + 6; };
    // Left of the pillar, the wall's stretch nearest the blast (past the
    // pillar the light falls off with the distance).
    int wall = 0, warmer = 0;
    for (int y = 0; y < kDemoHeight; ++y) {
        for (int x = 0; x < kDemoWidth * 5 / 8; ++x) {
            const std::uint32_t p = before.At(x, y), q = lit.At(x, y);
            if (!within(Red(p), Red(kLitWallGrey)) || !within(Green(p), Green(kLitWallGrey)) ||
                !within(Blue(p), Blue(kLitWallGrey))) {
                continue;
            }
            // The light only adds to the wall's colour: a pixel that lost
            // its blue shows something that came between (the breakable
            // and the bodies the blast throws, whose paths hang on the
            // game's random numbers), not the wall.
            if (Blue(q) + 8 < Blue(p)) {
                continue;
            }
            ++wall;
            warmer += Red(q) >= Red(p) + 0x40 && Red(q) - Green(q) >= 0x18 && Green(q) - Blue(q) >= 0x10;
        }
    }
    EXPECT_GT(wall, kDemoWidth * kDemoHeight / 8) << "the lit wall fills much of the view";
    EXPECT_GT(warmer * 10, wall * 9) << "the wall in the explosion's light";
}

// Pixels of the shot within 40 of the point's place on the screen that pass
// the test; -1 when the point is off the screen.
template <typename Test> int CountAround(const fwtest::Shot &shot, const RzV3d &point, Test test) {
    RzV3d at = {};
    RzV3d p = point;
    if (!ProjectToRaster(&at, &p) || at.x < 0 || at.y < 0 || at.x >= shot.width || at.y >= shot.height) {
        return -1;
    }
    const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
    int n = 0;
    for (int y = cy - 40; y < cy + 40; ++y) {
        for (int x = cx - 40; x < cx + 40; ++x) {
            if (x >= 0 && y >= 0 && x < shot.width && y < shot.height) {
                const std::uint32_t c = shot.At(x, y);
                n += test(static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
            }
        }
    }
    return n;
}

bool IsGreen(int r, int g, int b) { return g > r + 60 && g > b + 60; }
bool IsYellow(int r, int g, int b) { return r > 140 && g > 120 && b < 90; }

// The first blast reaches the breakable beside the explosion: untouched and
// green until then, it takes the blast's damage, throws shrapnel and shows
// its yellow cracked stage. Seen from between the two, with the explosion
// behind the camera, once the blast's light and smoke are gone and before
// the next blast.
TEST_F(CombatGameTest, TheBlastCracksTheBreakableBesideIt) {
    auto *bustable = static_cast<Bustable *>(FindEntityByInstanceId(kBustableId));
    ASSERT_NE(bustable, nullptr);
    ASSERT_NE(bustable->GetShrapnel(), nullptr);
    ASSERT_TRUE(view.Look({1.0f, 1.0f, 13.0f}, {kBustable.x, kBustable.y, kBustable.z}));
    ASSERT_NO_FATAL_FAILURE(HideSceneCrate());
    view.Run(170);
    const fwtest::Shot before = view.Shoot("combat_bust_before.png");
    EXPECT_EQ(bustable->GetDamage(), 0.0f) << "nothing has hit it before the blast";
    EXPECT_EQ(bustable->Stages().GetCurrentIndex(), 0u);
    view.Run(40);  // the blast at tick 181 and its half second
    EXPECT_GT(bustable->GetDamage(), bustable->GetMaximumDamage() / 3.0f);
    EXPECT_LT(bustable->GetDamage(), bustable->GetMaximumDamage() * 2.0f / 3.0f);
    EXPECT_EQ(bustable->Stages().GetCurrentIndex(), 1u);
    EXPECT_NE(bustable->GetShrapnel()->State(), 0) << "the shrapnel is flying";
    view.RunFor(2.0f);  // the light fades out and the smoke clears
    const fwtest::Shot after = view.Shoot("combat_bust_after.png");
    EXPECT_EQ(bustable->Stages().GetCurrentIndex(), 1u) << "no second blast yet";
    EXPECT_GT(CountAround(before, kBustable, IsGreen), 300) << "the whole stage is green";
    EXPECT_LT(CountAround(after, kBustable, IsGreen), 30);
    EXPECT_GT(CountAround(after, kBustable, IsYellow), 300) << "the cracked stage is yellow";
}

} // namespace
