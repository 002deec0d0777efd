// The cover states' camera: the options' cover camera picks the second set
// (3 back, 16 up, 3.5 degrees down), and the side offset the cover code sets
// is eased in by turning before it is blended.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gameoptions.h"
#include "hero.h"
#include "probetestworld.h"
#include "worldrenderstate.h"

// Named: the test files of this program share one unity source.
namespace covercameratest {

using probetest::AddSceneQuad;
using probetest::SceneTriangle;

class CoverCameraTest : public probetest::ProbeWorldTest {
protected:
    void SetUp() override {
        probetest::ProbeWorldTest::SetUp();
        savedFraming_ = GameOptions.cameraFraming;
        savedCover_ = GameOptions.coverCamera;
        GameOptions.cameraFraming = 0;
        WorldRender().CurrentNearPlane = WorldRender().DefaultNearPlane = 0.5f;
        // Nothing near but a ceiling far overhead.
        std::vector<SceneTriangle> scene;
        AddSceneQuad(&scene, {-900, 900, -900}, {900, 900, -900}, {900, 900, 900}, {-900, 900, 900});
        UseScene(scene);
    }
    void TearDown() override {
        GameOptions.cameraFraming = savedFraming_;
        GameOptions.coverCamera = savedCover_;
        probetest::ProbeWorldTest::TearDown();
    }
    static void Settle(hero &h, int n) {
        h.frameTime = 1.0f / 60.0f;
        h.frameSteps = 1.0f;
        for (int i = 0; i < n; ++i) {
            h.CoverFraming();
        }
    }

private:
    std::int32_t savedFraming_ = 0;
    std::int32_t savedCover_ = 0;
};

// Settled and level, the eye lies 30 back with the option on and 58 with
// it off (set 1), 16 over the feet either way, pitched by the set's 3.5
// degrees.
TEST_F(CoverCameraTest, TheOptionPicksTheSecondSet) {
    const struct {
        std::int32_t option;
        float distance;
    } rows[] = {{1, 30.0f}, {0, 58.0f}};
    for (const auto &r : rows) {
        GameOptions.coverCamera = r.option;
        hero h;
        h.SetPosition({10, 0, 10});
        float distance, height, pitchOffset;
        h.CoverCameraSet(&distance, &height, &pitchOffset);
        EXPECT_FLOAT_EQ(distance * 10.0f, r.distance);
        EXPECT_FLOAT_EQ(height, 16.0f);
        EXPECT_NEAR(pitchOffset, 3.5f * 3.14159265f / 180.0f, 1e-6f);
        Settle(h, 300);
        const SimpleCameraSetup &c = h.CameraSetup();
        EXPECT_NEAR((c.target - c.position).Length(), r.distance, 0.05f) << r.option;
        EXPECT_NEAR(c.target.y, 16.0f, 1e-3f) << r.option;
        EXPECT_NEAR(c.at.y, -std::sin(pitchOffset), 1e-4f) << r.option;
    }
}

// The offset in use, at right angles to the one the cover code wants, turns
// half way toward it, then moves a tenth of the rest: the cover camera does
// not put its own side offset over the shoulder.
TEST_F(CoverCameraTest, TheCoverOffsetSwingsIn) {
    hero h;
    h.SetPosition({0, 0, 0});
    h.camera.lookOffset = {4, 0, 0};
    h.camera.lookOffsetSmoothed = {0, 0, 4};
    Settle(h, 1);
    const float half = 4.0f * std::sqrt(0.5f);
    EXPECT_NEAR(h.camera.lookOffsetSmoothed.x, 4.0f - 0.9f * (4.0f - half), 1e-4f);
    EXPECT_NEAR(h.camera.lookOffsetSmoothed.z, 0.9f * half, 1e-4f);
    EXPECT_EQ(h.camera.lookOffset.x, 4.0f);
    EXPECT_EQ(h.camera.lookOffset.z, 0.0f);
}

} // namespace covercameratest
