// The generated demo level's breakable, mounted minigun and water as a
// player sees them, on a real device under Wine. The read-back images are
// kept beside the test program as objects_*.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>

#include "bacamera.h"
#include "baframe.h"
#include "bustable.h"
#include "commandhandler.h"
#include "demosuite.h"
#include "frameloop.h"
#include "fysxshrapnel.h"
#include "gameutilities.h"
#include "stationaryweapon.h"
#include "water.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
// The sample level's breakable and mounted minigun.
const std::int32_t kBustableId = 3500;
const std::int32_t kTurretId = 3508;
const std::int32_t kWaterId = 3502;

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
    m.right = ToRzV3d(right);
    m.up = ToRzV3d(up);
    m.at = ToRzV3d(at);
    m.pos = ToRzV3d(eye);
    SetFrameWorldMatrix(frame, &m);
}

// A quadrilateral on the screen, corners in order round it.
struct ScreenQuad {
    float x[4];
    float y[4];
    // Whether pixel (u, v) lies inside: on the same side of all four edges.
    bool Holds(int u, int v) const {
        int sides = 0;
        for (int i = 0; i < 4; ++i) {
            const int k = (i + 1) % 4;
            const float cross = (x[k] - x[i]) * (static_cast<float>(v) - y[i]) -
                                (y[k] - y[i]) * (static_cast<float>(u) - x[i]);
            sides += cross > 0.0f ? 1 : (cross < 0.0f ? -1 : 0);
        }
        return sides == 4 || sides == -4;
    }
};

// The level rectangle x0..x1 by z0..z1 at height y as the camera sees it;
// false when a corner lies behind the camera.
bool ProjectRectangle(float x0, float z0, float x1, float z1, float y, ScreenQuad *quad) {
    const RzV3d corners[4] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
    for (int i = 0; i < 4; ++i) {
        RzV3d at = {};
        RzV3d p = corners[i];
        if (!ProjectToRaster(&at, &p)) {
            return false;
        }
        quad->x[i] = at.x;
        quad->y[i] = at.y;
    }
    return true;
}

class ObjectsGameTest : public fwtest::DemoSuite {
protected:
    static void SetUpTestSuite() { StartShared(kWidth, kHeight, "objectsgame_data", fwtest::WithoutEnemies()); }
    static void TearDownTestSuite() { StopShared(); }
    // The game's view and the main camera both look from eye at target.
    bool Look(const Vector3 &eye, const Vector3 &target) {
        PlaceMainCamera(eye, target);
        return view.Look(eye, target);
    }
    // One game tick and its frame's render, read back. The water records
    // its surface on the tick as a batch that the next render draws once;
    // a shot rendered again after the shown frame no longer holds it.
    fwtest::Shot TickAndShoot(const char *png) {
        TickFrame();
        return view.Shoot(png);
    }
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
    // Side on: the barrels point along +x from (8.5, -2.2, 11); the eye
    // stands 6 units in front of their middle, level with them.
    ASSERT_TRUE(Look({10.0f, -2.0f, 5.0f}, {10.0f, -2.2f, 11.0f}));
    view.Run(1);
    const fwtest::Shot level = view.Shoot("objects_turret_level.png");
    // Settled well before the sample's repeating blast (every 181 ticks)
    // lights the scene.
    view.Run(120);
    EXPECT_EQ(gun->Turret().pitch, -15.0f);
    const fwtest::Shot drooped = view.Shoot("objects_turret_drooped.png");
    // Two units out along the level barrels: the middle row of their dark
    // grey pixels in that screen column. 15 degrees down lowers them by
    // half a unit, some 17 pixels from 6 units away; the floor's dark band
    // starts 29 rows below.
    int x = 0, y = 0;
    ASSERT_TRUE(OnScreen({10.0f, -2.2f, 11.0f}, &x, &y));
    EXPECT_GT(CountDifferent(level, drooped, x - 60, y - 40, x + 60, y + 40), 200) << "the barrels hang lower";
    ASSERT_TRUE(OnScreen({10.5f, -2.2f, 11.0f}, &x, &y));
    auto barrelRow = [&](const fwtest::Shot &shot) {
        int sum = 0, n = 0;
        for (int v = y - 10; v < y + 25 && v < shot.height; ++v) {
            const std::uint32_t p = shot.At(x, v);
            const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r == g && g == b && r < 0x48) {
                sum += v;
                ++n;
            }
        }
        return n >= 4 ? static_cast<float>(sum) / static_cast<float>(n) : -1.0f;
    };
    const float before = barrelRow(level);
    const float after = barrelRow(drooped);
    ASSERT_GT(before, 0.0f) << "the level barrels cross the column";
    ASSERT_GT(after, 0.0f) << "the drooped barrels cross the column";
    EXPECT_GT(after, before + 8.0f) << "the barrels hang lower";
}

TEST_F(ObjectsGameTest, TheWatersEdgeWavesMoveItsSurface) {
    auto *pool = static_cast<water *>(FindEntityByInstanceId(kWaterId));
    ASSERT_NE(pool, nullptr);
    // From above the pool's near edge, looking down across it.
    ASSERT_TRUE(Look({-6.5f, 10.0f, 6.0f}, {-6.5f, -3.9f, 10.5f}));
    view.Run(2);
    const unsigned recorded = pool->GetRenderCount();
    const fwtest::Shot first = TickAndShoot("objects_water_first.png");
    EXPECT_EQ(pool->GetRenderCount(), recorded + 1);
    view.Run(20);
    const fwtest::Shot later = TickAndShoot("objects_water_later.png");
    // The drawn grid from its first to its last vertex at the surface's
    // rest height. Pixels within a unit of its edge, where the waves lift
    // it, count neither way; elsewhere is the floor round it up to the
    // pool's far side (the pop-up target rises behind it and the waving arm
    // stands left of it).
    const Vector3 lo = pool->BuildVertex(0, 0).position;
    const Vector3 hi = pool->BuildVertex(pool->Grid().Columns() - 1, pool->Grid().Rows() - 1).position;
    const float rest = pool->Placement().pos.y;
    ScreenQuad inner, edge, around;
    ASSERT_TRUE(ProjectRectangle(lo.x + 1.0f, lo.z + 1.0f, hi.x - 1.0f, hi.z - 1.0f, rest, &inner));
    ASSERT_TRUE(ProjectRectangle(lo.x - 1.0f, lo.z - 1.0f, hi.x + 1.0f, hi.z + 1.0f, rest, &edge));
    ASSERT_TRUE(ProjectRectangle(lo.x - 3.0f, lo.z - 4.0f, hi.x + 3.5f, hi.z + 1.5f, rest, &around));
    int water = 0, waterChanged = 0, elsewhere = 0, elsewhereChanged = 0;
    for (int v = 0; v < first.height; ++v) {
        for (int u = 0; u < first.width; ++u) {
            const int changed = first.At(u, v) != later.At(u, v) ? 1 : 0;
            if (inner.Holds(u, v)) {
                ++water;
                waterChanged += changed;
            } else if (around.Holds(u, v) && !edge.Holds(u, v)) {
                ++elsewhere;
                elsewhereChanged += changed;
            }
        }
    }
    ASSERT_GT(water, 5000) << "the pool fills much of the screen";
    ASSERT_GT(elsewhere, 2000);
    EXPECT_GT(2 * waterChanged, water) << "the waves run over the water";
    EXPECT_LT(50 * elsewhereChanged, elsewhere) << "the floor round it stays";
}

} // namespace
