// The generated demo level's breakable and mounted minigun as a player sees
// them, on a real device under Wine. The read-back images are
// kept beside the test program as objects_*.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>

#include "bacamera.h"
#include "baframe.h"
#include "bustable.h"
#include "commandhandler.h"
#include "demoview.h"
#include "fysxshrapnel.h"
#include "gameutilities.h"
#include "hero.h"
#include "stationaryweapon.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
// The sample level's breakable and mounted minigun.
const std::int32_t kBustableId = 3500;
const std::int32_t kTurretId = 3508;

// Pixels that differ between two shots inside the rectangle.
int CountDifferent(const fwtest::Shot &a, const fwtest::Shot &b, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom && y < a.height && y < b.height; ++y) {
        for (int x = left; x < right && x < a.width && x < b.width; ++x) {
            n += a.At(x, y) != b.At(x, y) ? 1 : 0;
        }
    }
    return n;
}

// Where a world point falls on the screen; false when off it.
bool OnScreen(const RzV3d &point, int *x, int *y) {
    RzV3d at = {};
    RzV3d p = point;
    if (!ProjectToRaster(&at, &p)) {
        return false;
    }
    *x = static_cast<int>(at.x);
    *y = static_cast<int>(at.y);
    return *x >= 0 && *y >= 0 && *x < kWidth && *y < kHeight;
}

// The main camera's frame at eye, looking at target (up stays up).
void PlaceMainCamera(const Vector3 &eye, const Vector3 &target) {
    RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
    if (!frame) {
        return;
    }
    Vector3 at = target - eye;
    at.Normalize();
    Vector3 right = Vector3{0.0f, 1.0f, 0.0f}.Cross(at);
    right.Normalize();
    const Vector3 up = at.Cross(right);
    RzAffineMatrix m = {};
    m.right = *AsRzV3d(&right);
    m.up = *AsRzV3d(&up);
    m.at = *AsRzV3d(&at);
    m.pos = *AsRzV3d(&eye);
    SetFrameWorldMatrix(frame, &m);
}

class ObjectsGameTest : public ::testing::Test {
protected:
    // The hero holds the camera; a level without one gets the placeholder.
    void SetUp() override {
        ASSERT_TRUE(view.Start(kWidth, kHeight, "objectsgame_data"));
        if (!Hero) {
            ownHero.reset(new hero());
        }
    }
    // The hero's camera and the main camera both look from eye at target.
    bool Look(const Vector3 &eye, const Vector3 &target) {
        PlaceMainCamera(eye, target);
        return view.Look(eye, target);
    }
    void TearDown() override {
        ownHero.reset();
        view.Stop();
    }
    fwtest::DemoView view;
    std::unique_ptr<hero> ownHero;
};

TEST_F(ObjectsGameTest, TheBreakableShowsItsNextStageAndThrowsShrapnel) {
    auto *bustable = static_cast<Bustable *>(FindEntityByInstanceId(kBustableId));
    ASSERT_NE(bustable, nullptr);
    ASSERT_NE(bustable->GetShrapnel(), nullptr);
    ASSERT_TRUE(Look({6.0f, 1.0f, 6.0f}, {6.0f, -1.0f, 14.0f}));
    view.Run(2);
    const fwtest::Shot before = view.Shoot("objects_bustable_before.png");
    // Two hits of 30 from the side of the explosion: stage 1, and the
    // fragments fly.
    const Vector3 hit = {5.0f, -1.0f, 14.0f};
    const Vector3 push = {100.0f, 0.0f, 0.0f};
    const Vector3 normal = {-1.0f, 0.0f, 0.0f};
    bustable->ApplyDamage(hit, push, normal, 30.0f);
    bustable->ApplyDamage(hit, push, normal, 30.0f);
    EXPECT_EQ(bustable->Stages().GetCurrentIndex(), 1u);
    EXPECT_NE(bustable->GetShrapnel()->State(), 0) << "the shrapnel is flying";
    view.Run(2);
    const fwtest::Shot after = view.Shoot("objects_bustable_after.png");
    int x = 0, y = 0;
    ASSERT_TRUE(OnScreen({6.0f, -1.0f, 14.0f}, &x, &y));
    auto count = [&](const fwtest::Shot &shot, bool yellow) {
        int n = 0;
        for (int v = y - 40; v < y + 40; ++v) {
            for (int u = x - 40; u < x + 40; ++u) {
                if (u < 0 || v < 0 || u >= shot.width || v >= shot.height) {
                    continue;
                }
                const std::uint32_t p = shot.At(u, v);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                n += yellow ? (r > 140 && g > 120 && b < 90) : (g > r + 60 && g > b + 60);
            }
        }
        return n;
    };
    EXPECT_GT(count(before, false), 300) << "the whole stage is green";
    EXPECT_LT(count(after, false), 30);
    EXPECT_GT(count(after, true), 300) << "the cracked stage is yellow";
}

TEST_F(ObjectsGameTest, TheUnmannedMinigunsBarrelsDroop) {
    auto *gun = static_cast<CStationaryWeapon *>(FindEntityByInstanceId(kTurretId));
    ASSERT_NE(gun, nullptr);
    // Side on: the barrels point along +x from (4, −2.2, 7); the eye
    // stands 6 units in front of their middle, level with them.
    ASSERT_TRUE(Look({5.5f, -2.0f, 1.0f}, {5.5f, -2.2f, 7.0f}));
    view.Run(1);
    const fwtest::Shot level = view.Shoot("objects_turret_level.png");
    view.Run(240);
    EXPECT_EQ(gun->Turret().pitch, -15.0f);
    const fwtest::Shot drooped = view.Shoot("objects_turret_drooped.png");
    int x = 0, y = 0;
    ASSERT_TRUE(OnScreen({5.5f, -2.2f, 7.0f}, &x, &y));
    EXPECT_GT(CountDifferent(level, drooped, x - 60, y - 40, x + 60, y + 40), 200) << "the barrels hang lower";
}

} // namespace
