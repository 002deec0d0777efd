// The hero taking cover on generated walls: the chooser's entry into wall
// or crouch cover and its latch, the walk to the cover point, the corner
// walk, the margin at a wall's end and the look clamps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "coverprobes.h"
#include "covermove.h"
#include "gameoptions.h"
#include "hero.h"
#include "probecache.h"
#include "probetestworld.h"
#include "../../tests/herotestpad.h"

namespace {

using probetest::AddFloor;
using probetest::AddSceneQuad;
using probetest::SceneTriangle;

const float kCoverTestTick = 1.0f / 60.0f;
const std::uint16_t kCoverTestButton = 0x0200;

// On a floor, a wall (height 20) or a low block (11) 40 long across +z,
// its face 3 ahead of the origin, from x −20 to 20.
std::vector<SceneTriangle> WallAhead(float height) {
    std::vector<SceneTriangle> scene;
    AddFloor(&scene, 100, 0);
    AddSceneQuad(&scene, {-20, 0, 3}, {-20, height, 3}, {20, height, 3}, {20, 0, 3});
    return scene;
}

class CoverMoveTest : public probetest::ProbeWorldTest {
protected:
    void SetUp() override {
        probetest::ProbeWorldTest::SetUp();
        pad_.reset(new herotest::FakePad());
        saved_ = GameOptions.buttonCodes[HERO_ACTION_COVER];
        GameOptions.buttonCodes[HERO_ACTION_COVER] = kCoverTestButton;
    }
    void TearDown() override {
        GameOptions.buttonCodes[HERO_ACTION_COVER] = saved_;
        pad_.reset();
        probetest::ProbeWorldTest::TearDown();
    }
    void Use(const std::vector<SceneTriangle> &scene) {
        UseScene(scene);
        ProbeCachesReset();
    }
    // One update with the cover button held or not, through the fake pad.
    void Step(hero &h, bool cover) {
        pad_->buttons = cover ? kCoverTestButton : 0;
        h.ReadPad(0, 0);
        h.frameTime = kCoverTestTick;
        h.frameSteps = 1.0f;
        h.Update();
    }

private:
    // Made once the framework runs, so that it hears the hero's pad query.
    std::unique_ptr<herotest::FakePad> pad_;
    std::uint16_t saved_ = 0;
};

// Holding cover before a wall enters the stand entry, before a low block
// the crouch entry, with nothing ahead the hero crouches.
TEST_F(CoverMoveTest, TheChooserFindsWallOrBlock) {
    struct Row {
        float height;
        std::int32_t state;
    } rows[] = {{20.0f, HERO_STATE_START_STAND_COVER}, {11.0f, HERO_STATE_START_CROUCH_COVER}, {0.0f, HERO_STATE_CROUCHING}};
    for (const Row &r : rows) {
        Use(r.height > 0.0f ? WallAhead(r.height) : WallAhead(0.0f));
        hero h;
        h.SetPosition({0, 0, 0});
        h.state = h.prevState = HERO_STATE_IDLE;
        Step(h, true);
        EXPECT_EQ(h.state, r.state) << r.height;
        if (r.state != HERO_STATE_CROUCHING) {
            EXPECT_NEAR(h.cover.heading, 0.0f, 1e-3f);
            EXPECT_EQ(h.cover.latch, 1);
            EXPECT_EQ(h.cover.side, 0);
            EXPECT_NEAR(h.cover.point.z, 0.0f, 0.05f);  // 3 from the face
        }
    }
}

// Out of cover with the button still held the hero crouches for half a
// second, then goes back in; letting go clears the latch at once.
TEST_F(CoverMoveTest, TheLatchKeepsHimOutForHalfASecond) {
    Use(WallAhead(20.0f));
    hero h;
    h.SetPosition({0, 0, 0});
    h.state = h.prevState = HERO_STATE_IDLE;
    Step(h, true);
    ASSERT_EQ(h.state, HERO_STATE_START_STAND_COVER);
    h.state = HERO_STATE_CROUCHING;  // thrown out of cover
    int crouched = 0;
    while (h.state == HERO_STATE_CROUCHING && crouched < 60) {
        Step(h, true);
        ++crouched;
    }
    // Crouched for longer than 0.25 s: the low cover comes first.
    EXPECT_EQ(h.state, HERO_STATE_START_CROUCH_COVER);
    EXPECT_GE(crouched, 30);
    EXPECT_LE(crouched, 32);

    Step(h, true);
    h.state = HERO_STATE_CROUCHING;
    Step(h, true);
    EXPECT_EQ(h.cover.latch, 1);
    Step(h, false);
    EXPECT_EQ(h.cover.latch, 0);
}

// The entry walk: one unit per frame step while far, the last three frame
// steps in one go.
TEST_F(CoverMoveTest, TheEntryWalksAUnitAStep) {
    Use(WallAhead(0.0f));
    hero h;
    h.SetPosition({0, 0, 0});
    h.state = h.prevState = HERO_STATE_START_STAND_COVER;
    h.cover.point = {0, 0, 100};
    Step(h, true);
    EXPECT_NEAR(h.Position().z, 1.0f, 1e-4f);
    h.SetPosition({0, 0, 97.5f});
    Step(h, true);
    EXPECT_FLOAT_EQ(h.Position().z, 100.0f);
}

// A corner target half a unit away is reached in one step with its exact
// heading, and the turn ends in wall cover.
TEST_F(CoverMoveTest, ACornerCloseByIsReachedInOneStep) {
    Use(WallAhead(0.0f));
    hero h;
    h.SetPosition({0, 0, 0});
    h.state = h.prevState = HERO_STATE_WALL_CORNER;
    h.cover.side = 1;
    h.cover.heading = 0.0f;
    SetCornerTargets(h, {-0.5f, 0, 0}, 1.2345f, {9, 0, 9}, -1.0f);
    h.knockVelocity = {-60.0f, 0.0f, 0.0f};
    h.frameTime = kCoverTestTick;
    h.frameSteps = 1.0f;
    h.groundDamping = 0.5f;
    h.cover.cornerTarget = h.cover.cornerLeftPoint;
    h.cover.cornerTargetHeading = h.cover.cornerLeftHeading;
    WallCornerMove(h, StandCoverLeftParams);
    EXPECT_FLOAT_EQ(h.Position().x, -0.5f);
    EXPECT_FLOAT_EQ(h.Position().z, 0.0f);
    EXPECT_EQ(h.cover.heading, 1.2345f);
    EXPECT_EQ(h.state, HERO_STATE_WALL_COVER);
}

// In cover the body box's reach eases in toward −2 as far in the same time
// at 60, 30 and 25 updates a second.
TEST_F(CoverMoveTest, TheBodyBoxEasesInAlikeAtAnyFrameRate) {
    Use(WallAhead(20.0f));
    float reference = 0.0f;
    for (const int rate : {60, 30, 25}) {
        hero h;
        h.SetPosition({0, 0, 0});
        h.state = h.prevState = HERO_STATE_WALL_COVER;
        h.cover.side = 1;
        h.cover.heading = 0.0f;
        h.frameTime = 1.0f / static_cast<float>(rate);
        h.frameSteps = 60.0f / static_cast<float>(rate);
        h.groundDamping = 0.5f;
        h.bodyBoxAhead = 2.0f;
        for (int i = 0; i < rate / 5; ++i) {
            ProbeCachesReset();
            WallSlideMove(h, StandCoverLeftParams);
        }
        if (rate == 60) {
            reference = h.bodyBoxAhead;
            EXPECT_LT(reference, 0.0f);
        } else {
            EXPECT_NEAR(h.bodyBoxAhead, reference, 0.01f) << rate;
        }
    }
}

// Sliding to the wall's left end stops at the margin; a hero already
// inside it is pushed back out.
TEST_F(CoverMoveTest, TheMarginAtTheEndHoldsAndPushesBack) {
    Use(WallAhead(20.0f));
    struct Row {
        float x;
        float velocity;
        float lo, hi;  // where he ends
    } rows[] = {
        {-14.0f, -240.0f, -16.6f, -16.4f},  // stops 3.5 from the end
        {-18.0f, -30.0f, -16.6f, -16.4f},   // pushed back out
        {0.0f, -60.0f, -1.5f, -0.5f},       // free in the middle
    };
    for (const Row &r : rows) {
        hero h;
        h.SetPosition({r.x, 0, 0});
        h.state = h.prevState = HERO_STATE_WALL_COVER;
        h.cover.side = 1;
        h.cover.heading = 0.0f;
        h.frameTime = kCoverTestTick;
        h.frameSteps = 1.0f;
        h.groundDamping = 0.5f;
        h.knockVelocity = {r.velocity, 0.0f, 0.0f};
        ProbeCachesReset();
        WallSlideMove(h, StandCoverLeftParams);
        EXPECT_GE(h.Position().x, r.lo) << r.x;
        EXPECT_LE(h.Position().x, r.hi) << r.x;
    }
}

// The look clamps without a stick: inside the range nothing moves; above
// it the pitch eases back by 0.02 a step and the yaw snaps to a limit
// within 0.03 of it.
TEST_F(CoverMoveTest, LookLimitsEaseBack) {
    hero h;
    h.frameTime = kCoverTestTick;
    h.frameSteps = 1.0f;
    h.cover.heading = 0.5f;
    struct Row {
        float pitch, yaw;
        float pitchAfter, yawAfter;
        bool inRange;
    } rows[] = {
        {0.1f, 0.2f, 0.1f, 0.2f, true},
        {0.3926991f, 0.0f, 0.3926991f, 0.0f, true},  // at pitchMax
        {0.5f, 1.0671976f, 0.48f, 1.0471976f, true}, // yaw 0.02 beyond: to the limit
        {-1.0f, -1.2f, -0.98f, -1.2f + 0.03f + (-1.0471976f + 1.2f - 0.03f) * 0.05f, false},
    };
    for (const Row &r : rows) {
        h.camera.pitch = r.pitch;
        h.cover.yawOffset = r.yaw;
        const bool in = CoverLookLimits(h, -0.7853982f, 0.3926991f, -1.0471976f, 1.0471976f);
        EXPECT_NEAR(h.camera.pitch, r.pitchAfter, 1e-5f) << r.pitch;
        EXPECT_NEAR(h.cover.yawOffset, r.yawAfter, 1e-5f) << r.yaw;
        EXPECT_NEAR(h.camera.yaw, 0.5f + r.yawAfter, 1e-5f) << r.yaw;
        EXPECT_EQ(in, r.inRange) << r.yaw;
    }
}

} // namespace
