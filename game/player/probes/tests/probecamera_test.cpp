// The camera probes and the follow camera on small scenes: the near clip
// in front of the lens, the fit shape shrinking at ceilings and poles, the
// framing at rest, the pull-in at a wall behind and the easing out, the
// aim point's lag, and no NaN from degenerate settings.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gameoptions.h"
#include "hero.h"
#include "probecamera.h"
#include "probetestworld.h"
#include "surfacelist.h"
#include "worldrenderstate.h"

namespace {

using probetest::AddSceneQuad;
using probetest::SceneTriangle;
using probetest::YawFrame;

const float kTurn = 3.14159265f;

// A wall across the view at depth z in front of the origin (facing it).
void AddWallAt(std::vector<SceneTriangle> *scene, float z, std::uint32_t flags = 0) {
    AddSceneQuad(scene, {-50, -50, z}, {-50, 50, z}, {50, 50, z}, {50, -50, z}, flags);
}

// A ceiling at height y facing down.
void AddCeiling(std::vector<SceneTriangle> *scene, float y, std::uint32_t flags = 0) {
    AddSceneQuad(scene, {-50, y, -50}, {50, y, -50}, {50, y, 50}, {-50, y, 50}, flags);
}

using ProbeCameraTest = probetest::ProbeWorldTest;

TEST_F(ProbeCameraTest, NearClipInFrontOfTheLens) {
    WorldRender().CurrentNearPlane = 0.5f;
    struct Row {
        float wall;
        std::uint32_t flags;
        float clip;
    } rows[] = {
        /* 0 */ {0.05f, 0, 0.1f},
        /* 1 */ {0.3f, 0, 0.3f},
        /* 2 */ {0.3f, SURFACE_NO_CAMERA_COLLIDE, 0.3f},  // the fit ignores it, the clip does not
        /* 3 */ {2.0f, 0, 0.5f},                          // beyond the near plane
        /* 4 */ {-0.3f, 0, 0.5f},                         // behind the lens
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        std::vector<SceneTriangle> scene;
        AddWallAt(&scene, rows[i].wall, rows[i].flags);
        UseScene(scene);
        const RzAffineMatrix lens = YawFrame(0, {0, 0, 0});
        EXPECT_NEAR(ProbeNearClip(&lens, kTurn / 4), rows[i].clip, 1e-4f) << i;
    }
}

TEST_F(ProbeCameraTest, FitShrinksAtCeilingsAndPoles) {
    enum Scene { EMPTY, CEILING, CEILING_ON_TOP, HIGH_CEILING, SKIPPED_CEILING, POLE, POLE_AND_CEILING };
    struct Row {
        Scene scene;
        float vertical, scale;
        bool scaleBelowVertical;
    } rows[] = {
        /* 0 */ {EMPTY, 1, 1, false},
        /* 1 */ {CEILING, 30.0f / 58.0f, 30.0f / 58.0f, false},
        /* 2 */ {CEILING_ON_TOP, 1, 1, false},  // a ceiling exactly at the top
        /* 3 */ {HIGH_CEILING, 1, 1, false},
        /* 4 */ {SKIPPED_CEILING, 1, 1, false},  // NoCameraCollide
        /* 5 */ {POLE, 1, -1, true},             // a pole lowers only the scale
        /* 6 */ {POLE_AND_CEILING, 30.0f / 58.0f, 30.0f / 58.0f, false},  // the pole is outside the shrunk shape
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        std::vector<SceneTriangle> scene;
        if (r.scene == CEILING || r.scene == POLE_AND_CEILING) {
            AddCeiling(&scene, 30);
        }
        if (r.scene == CEILING_ON_TOP) {
            AddCeiling(&scene, 58);
        }
        if (r.scene == HIGH_CEILING) {
            AddCeiling(&scene, 70);
        }
        if (r.scene == SKIPPED_CEILING) {
            AddCeiling(&scene, 30, SURFACE_NO_CAMERA_COLLIDE);
        }
        if (r.scene == POLE || r.scene == POLE_AND_CEILING) {
            AddSceneQuad(&scene, {6, -1, -0.1f}, {6, 20, -0.1f}, {6, 20, 0.1f}, {6, -1, 0.1f});
        }
        if (r.scene == EMPTY) {
            AddCeiling(&scene, 500);
        }
        UseScene(scene);
        const RzAffineMatrix frame = YawFrame(0, {0, 0, 0});
        float vertical = -1, scale = -1;
        EXPECT_TRUE(ProbeCameraFit(&frame, 7, 58, 0.9f, 1.0f, &vertical, &scale));
        EXPECT_NEAR(vertical, r.vertical, 1e-4f) << i;
        if (r.scaleBelowVertical) {
            EXPECT_LT(scale, vertical - 0.05f) << i;
            EXPECT_GT(scale, 0.5f) << i;
        } else {
            EXPECT_NEAR(scale, r.scale, 1e-4f) << i;
        }
        EXPECT_LE(scale, vertical) << i;
    }
    // A clearance of 0 is taken as a small one: no division by zero.
    std::vector<SceneTriangle> scene;
    AddCeiling(&scene, 30);
    UseScene(scene);
    const RzAffineMatrix frame = YawFrame(0, {0, 0, 0});
    float vertical = -1, scale = -1;
    ProbeCameraFit(&frame, 0, 58, 0.9f, 1.0f, &vertical, &scale);
    EXPECT_TRUE(std::isfinite(vertical) && std::isfinite(scale));
    EXPECT_LE(scale, 1.0f);
}

class FollowCameraTest : public probetest::ProbeWorldTest {
protected:
    void SetUp() override {
        probetest::ProbeWorldTest::SetUp();
        savedFraming_ = GameOptions.cameraFraming;
        GameOptions.cameraFraming = 0;
        WorldRender().CurrentNearPlane = WorldRender().DefaultNearPlane = 0.5f;
    }
    void TearDown() override {
        GameOptions.cameraFraming = savedFraming_;
        probetest::ProbeWorldTest::TearDown();
    }
    // Runs the standard framing n times at 60 frames a second.
    static void Settle(hero &h, int n) {
        h.frameTime = 1.0f / 60.0f;
        h.frameSteps = 1.0f;
        for (int i = 0; i < n; ++i) {
            h.StandardCamera(h.Position());
        }
    }

private:
    std::int32_t savedFraming_ = 0;
};

// Settled framing: level, the eye 59 back from a point 16 over the feet;
// pitched down by 45 degrees, about 30 back and 18.9 up.
TEST_F(FollowCameraTest, FramingAtRest) {
    std::vector<SceneTriangle> scene;
    AddCeiling(&scene, 900);
    UseScene(scene);
    struct Row {
        float pitch, distance, height;
    } rows[] = {{0.0f, 59.0f, 16.0f}, {kTurn / 4, 30.0f, 18.93f}};
    for (const Row &r : rows) {
        hero h;
        h.SetPosition({10, 0, 10});
        h.camera.pitch = r.pitch;
        Settle(h, 300);
        const SimpleCameraSetup &c = h.CameraSetup();
        EXPECT_NEAR((c.target - c.position).Dot(c.at), r.distance, 0.05f) << r.pitch;
        EXPECT_NEAR(c.target.y, r.height, 0.05f) << r.pitch;
        EXPECT_NEAR(h.camera.distanceRatio * h.camera.distance * 10.0f, r.distance, 0.05f) << r.pitch;
        EXPECT_TRUE(std::isfinite(h.camera.aimTarget.x) && std::isfinite(h.camera.lookPoint.y)) << r.pitch;
        EXPECT_NEAR(WorldRender().CurrentNearPlane, 0.5f, 1e-5f);
    }
}

// With a wall close behind, the camera jumps in front of it in one update;
// with the wall gone it eases back, a tenth of the gap per 1/60 s.
TEST_F(FollowCameraTest, WallBehindPullsInAtOnceAndEasesOut) {
    std::vector<SceneTriangle> scene;
    AddSceneQuad(&scene, {50, -50, -20}, {50, 80, -20}, {-50, 80, -20}, {-50, -50, -20});  // facing the hero
    UseScene(scene);
    hero h;
    h.SetPosition({0, 0, 0});
    Settle(h, 1);
    const float pulled = h.camera.distanceRatio;
    EXPECT_LT(pulled * 58.0f, 21.0f);
    EXPECT_GT(h.CameraSetup().position.z, -20.0f);
    std::vector<SceneTriangle> open;
    AddCeiling(&open, 900);
    UseScene(open);
    const float wanted = h.camera.distanceSmoothed / h.camera.distance;
    Settle(h, 1);
    EXPECT_NEAR(wanted - h.camera.distanceRatio, 0.9f * (wanted - pulled), 2e-3f);
    Settle(h, 200);
    EXPECT_NEAR(h.camera.distanceRatio * 58.0f, 59.0f, 0.1f);
}

// A sudden swing of the aim ray moves the aim point, seen from the target,
// by 0.2 of the swing plus 0.8 degrees per 1/60 s.
TEST_F(FollowCameraTest, AimPointLags) {
    std::vector<SceneTriangle> scene;
    AddCeiling(&scene, 900);
    UseScene(scene);
    hero h;
    h.SetPosition({0, 0, 0});
    Settle(h, 30);
    const Vector3 target = h.Position();
    const Vector3 before = h.camera.lookPoint;
    // A wall close in front now stops the ray.
    std::vector<SceneTriangle> wall;
    AddWallAt(&wall, 15);
    UseScene(wall);
    Settle(h, 1);
    const Vector3 after = h.camera.lookPoint;
    // The new aim point lies on the aim ray, which leaves the eye along a;
    // unlagged, the ray would end on the wall.
    const Vector3 eye = h.CameraSetup().position;
    Vector3 a = after - eye;
    a.Normalize();
    const Vector3 onWall = eye + a * ((15.0f - eye.z) / a.z);
    const auto angle = [&target](const Vector3 &p, const Vector3 &q) {
        Vector3 u = p - target;
        Vector3 v = q - target;
        u.Normalize();
        v.Normalize();
        return std::acos(std::fmax(-1.0f, std::fmin(1.0f, u.Dot(v))));
    };
    const float psi = angle(before, onWall);
    const float moved = angle(before, after);
    EXPECT_GT(psi, 0.1f);
    EXPECT_NEAR(moved, 0.2f * psi + 0.8f * kTurn / 180.0f, 1e-3f);
    EXPECT_GT(h.camera.aimDistance, (onWall - eye).Length() - (h.CameraSetup().target - eye).Length());
}

// Degenerate settings give finite cameras.
TEST_F(FollowCameraTest, NoNaN) {
    std::vector<SceneTriangle> scene;
    AddCeiling(&scene, 20);
    UseScene(scene);
    hero h;
    h.SetPosition({0, 0, 0});
    for (float &v : h.camera.framing) {
        v = 0.0f;
    }
    h.camera.distance = 0.0f;
    h.camera.pitch = 1.4137167f;
    Settle(h, 5);
    h.camera.pitch = -1.4137167f;
    Settle(h, 5);
    const SimpleCameraSetup &c = h.CameraSetup();
    for (float v : {c.position.x, c.position.y, c.position.z, c.target.y, h.camera.distanceRatio, h.camera.aimTarget.z,
                    h.camera.lookPoint.x, WorldRender().CurrentNearPlane}) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

} // namespace
