// The hero's locomotion on small scenes: the stick's direction codes, the
// sub-steps of a frame, sliding on slopes, the ground snap, gaits and the
// phase kept between them, falls with their damage, dives, the landing
// shake and the feet's ground choice.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "camerashakerecord.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "hero.h"
#include "herolocomotion.h"
#include "herosoundseam.h"
#include "probetestworld.h"
#include "surfacelist.h"

namespace {

using probetest::AddSceneQuad;
using probetest::SceneTriangle;

const float kHalfTurn = 3.14159265f;
const float kLocomotionTick = 1.0f / 60.0f;

// A square floor about (0, y, 0) rising along +z by slopeDegrees.
std::vector<SceneTriangle> Floor(float half, float y, float slopeDegrees = 0.0f, std::uint32_t flags = 0) {
    std::vector<SceneTriangle> scene;
    probetest::AddFloor(&scene, half, y, slopeDegrees, flags);
    return scene;
}

// Counts a game event and keeps its data's first bytes.
class EventCounter : public CGameEventListener {
public:
    explicit EventCounter(const char *name) { SubscribeGameEventByName(this, &id_, name); }
    ~EventCounter() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        ++count;
        if (data) {
            shake = *static_cast<const CameraShakeRecord *>(data);
        }
    }
    int count = 0;
    CameraShakeRecord shake = {};

private:
    std::uint32_t id_ = 0;
};

class HeroLocomotionTest : public probetest::ProbeWorldTest {
protected:
    void SetUp() override {
        probetest::ProbeWorldTest::SetUp();
        savedCodes_[0] = GameOptions.buttonCodes[HERO_ACTION_DIVE];
        savedCodes_[1] = GameOptions.buttonCodes[HERO_ACTION_COVER];
        GameOptions.buttonCodes[HERO_ACTION_DIVE] = 0x0100;
        GameOptions.buttonCodes[HERO_ACTION_COVER] = 0x0200;
    }
    void TearDown() override {
        GameOptions.buttonCodes[HERO_ACTION_DIVE] = savedCodes_[0];
        GameOptions.buttonCodes[HERO_ACTION_COVER] = savedCodes_[1];
        probetest::ProbeWorldTest::TearDown();
    }
    // One update of the hero at frame time dt.
    static void Step(hero &h, float dt = kLocomotionTick) {
        h.frameTime = dt;
        h.frameSteps = dt * 60.0f;
        h.Update();
    }

private:
    std::uint16_t savedCodes_[2] = {};
};

TEST(HeroStick, DirectionCodesBySector) {
    const float d = kHalfTurn / 180.0f;
    struct Row {
        float degrees, strength, deadZone;
        std::int32_t code;
        float x, z;
    } rows[] = {
        /* 0 */ {0, 1, 0.165f, 1, 0, 1},
        /* 1 */ {22.5f, 1, 0.165f, 8, 0.70710677f, 0.70710677f},
        /* 2 */ {-22.5f, 1, 0.165f, 1, 0, 1},
        /* 3 */ {90, 0.5f, 0.165f, 7, 0.5f, 0},    // left, strength kept
        /* 4 */ {-90, 2, 0.165f, 3, -1, 0},        // right, strength capped at 1
        /* 5 */ {180, 1, 0.165f, 5, 0, -1},
        /* 6 */ {-135, 1, 0.165f, 4, -0.70710677f, -0.70710677f},
        /* 7 */ {135, 1, 0.165f, 6, 0.70710677f, -0.70710677f},
        /* 8 */ {0, 0.1f, 0.165f, 0, 0, 0},        // inside the dead zone
        /* 9 */ {0, 0.3f, 0.3f, 0, 0, 0},          // on its edge
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        Vector3 local;
        float angle;
        const float x = r.strength * std::sin(r.degrees * d);
        const float y = r.strength * std::cos(r.degrees * d);
        EXPECT_EQ(HeroStickCode(x, y, r.deadZone, &local, &angle), r.code) << i;
        EXPECT_NEAR(local.x, r.x, 1e-5f) << i;
        EXPECT_NEAR(local.z, r.z, 1e-5f) << i;
        EXPECT_EQ(local.y, 0.0f) << i;
    }
}

TEST(HeroGait, WalkAndRunByDirectionAndSpeed) {
    struct Row {
        bool running;
        std::int32_t code;
        float v;
        bool runs;
    } rows[] = {
        /* 0 */ {false, 1, 34, false}, /* 1 */ {false, 1, 36, true},
        /* 2 */ {true, 1, 31, true},   /* 3 */ {true, 1, 29, false},
        /* 4 */ {false, 3, 31, true},  /* 5 */ {true, 5, 20, false},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        EXPECT_EQ(HeroGaitRuns(rows[i].running, rows[i].code, rows[i].v), rows[i].runs) << i;
    }
    EXPECT_EQ(HeroRunAnim(1, 0), 39);
    EXPECT_EQ(HeroRunAnim(1, 4), 47);
    EXPECT_EQ(HeroRunAnim(8, 6), 63);
    EXPECT_EQ(HeroWalkAnim(3, 0), 19);
    EXPECT_EQ(HeroWalkAnim(0, 3), 6);
    EXPECT_EQ(HeroCrouchAnim(1, 1), 79);
    EXPECT_EQ(HeroCrouchAnim(0, 3), 67);
    EXPECT_EQ(HeroCrouchAnim(2, 6), 81);
    EXPECT_EQ(HeroCrouchAnim(5, 7), 8);
    // The phase carries from run 39 to run 40, not to the sideways 41.
    EXPECT_TRUE(HeroGaitKeepsPhase(39, 40));
    EXPECT_FALSE(HeroGaitKeepsPhase(39, 41));
    EXPECT_TRUE(HeroGaitKeepsPhase(17, 39));
    EXPECT_FALSE(HeroGaitKeepsPhase(0, 17));
}

// Unequal feet: the left-higher rule answers only for a raised left foot,
// the right-higher one also falls back to the right; the rules are kept
// as they are though they do not mirror each other.
TEST(HeroFeet, GroundChoiceOfTheTwoFeet) {
    struct Row {
        float left, right;
        bool decided;
        float out;
    } rows[] = {
        /* 0 */ {7, 0, true, 7},      /* 1 */ {6.6f, 0, true, 6.6f}, /* 2 */ {0, -7, false, 0},
        /* 3 */ {0, 7, true, 0},      /* 4 */ {-2, 7, true, 7},      /* 5 */ {-2, -9, false, 0},
        /* 6 */ {0.2f, -0.05f, true, -0.05f}, /* 7 */ {-3, -4, false, 0},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        float out = 0.0f;
        EXPECT_EQ(HeroFootModeGround(rows[i].left, rows[i].right, &out), rows[i].decided) << i;
        if (rows[i].decided) {
            EXPECT_FLOAT_EQ(out, rows[i].out) << i;
        }
    }
}

// A frame's path does not depend on how its time is cut: in the air, with
// damping, one frame of 0.05 s ends where three of 1/60 s end, with the same
// velocity; and 1/60 s leaves the velocity the tuned step gives (damped by
// the share, then the acceleration added).
TEST_F(HeroLocomotionTest, AFramesPathDoesNotDependOnItsLength) {
    UseScene(Floor(200, -500));
    const auto airborne = [](hero &h, float frameTime) {
        h.SetPosition({0, 0, 0});
        h.frameTime = frameTime;
        h.dropHeight = 50.0f;  // in the air
        h.groundDamping = 0.1f;
        h.airDamping = 0.2f;
        h.knockVelocity = {10, 5, 20};
    };
    hero one;
    airborne(one, 0.05f);
    const Vector3 end = one.Integrate({0, 0, 0});
    hero three;
    airborne(three, 1.0f / 60.0f);
    Vector3 p = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        p = three.Integrate(p);
    }
    EXPECT_GT(end.z, 0.9f);
    EXPECT_NEAR(end.x, p.x, 1e-3f);
    EXPECT_NEAR(end.y, p.y, 1e-3f);
    EXPECT_NEAR(end.z, p.z, 1e-3f);
    EXPECT_NEAR(one.knockVelocity.y, three.knockVelocity.y, 1e-3f);
    EXPECT_NEAR(one.knockVelocity.z, three.knockVelocity.z, 1e-3f);
    hero step;
    airborne(step, 1.0f / 60.0f);
    step.Integrate({0, 0, 0});
    EXPECT_NEAR(step.knockVelocity.x, 10.0f * 0.9f, 1e-4f);
    EXPECT_NEAR(step.knockVelocity.y, 5.0f * 0.8f - 98.1f / 60.0f, 1e-4f);
    EXPECT_NEAR(step.knockVelocity.z, 20.0f * 0.9f, 1e-4f);
}

// Ordinary ground steeper than 40 degrees slides the hero down; Stairs
// ground holds him.
TEST_F(HeroLocomotionTest, SteepGroundSlidesUnlessStairs) {
    for (std::uint32_t flags : {0u, static_cast<std::uint32_t>(SURFACE_STAIRS)}) {
        UseScene(Floor(200, 0, 45, flags));
        hero h;
        h.SetPosition({0, 0, 0});
        h.state = HERO_STATE_IDLE;
        for (int i = 0; i < 30; ++i) {
            Step(h);
        }
        if (flags == 0) {
            EXPECT_LT(h.Position().z, -1.0f);
            EXPECT_LT(h.Position().y, -1.0f);
        } else {
            EXPECT_NEAR(h.Position().z, 0.0f, 1e-3f);
            EXPECT_NEAR(h.Position().y, 0.0f, 0.05f);
        }
        EXPECT_TRUE(std::isfinite(h.Position().y));
    }
}

// At 1/60 s the feet may sink 98.1/3600 ≈ 0.027 a step: a smaller drop snaps
// them to the floor, a larger one leaves them in the air.
TEST_F(HeroLocomotionTest, SmallDropsSnapLargerOnesFly) {
    UseScene(Floor(200, 0));
    struct Row {
        float above;
        float y;
        bool air;
    } rows[] = {{0.01f, 0.0f, false}, {0.05f, 0.05f, true}, {0.0f, 0.0f, false}};
    for (const Row &r : rows) {
        hero h;
        h.SetPosition({0, r.above, 0});
        h.frameTime = kLocomotionTick;
        h.frameSteps = 1.0f;
        const float drop = h.MoveStep();
        EXPECT_NEAR(h.Position().y, r.y, 1e-4f) << r.above;
        EXPECT_EQ(drop > 0.0f, r.air) << r.above;
    }
}

// A push that leaves the hero rising on the ground keeps his step in the
// ground's plane: finite, and on flat ground level.
TEST_F(HeroLocomotionTest, RisingStepOnTheGroundStaysFinite) {
    UseScene(Floor(200, 0, 30));
    hero h;
    h.SetPosition({0, 0, 0});
    h.frameTime = kLocomotionTick;
    h.groundSample.normal = {0.0f, 0.8660254f, -0.5f};
    h.knockVelocity = {0, 400, 0.001f};
    const Vector3 end = h.Integrate({0, 0, 0});
    EXPECT_TRUE(std::isfinite(end.x) && std::isfinite(end.y) && std::isfinite(end.z));
    EXPECT_NEAR(end.y, 0.0f, 1e-3f);
}

// Falls from the platforms: 30 lands hard and hurts a little, exactly 20
// lands softly without a sound, 120 kills once.
TEST_F(HeroLocomotionTest, FallsLandAndHurtByHeight) {
    UseScene(Floor(400, 0));
    struct Row {
        float height;
        std::int32_t landing;
        float health;
        int sounds;
    } rows[] = {
        /* 0 */ {30, HERO_STATE_LANDED, 6.0f - 0.09375f, 1},
        /* 1 */ {20, HERO_STATE_NORMAL, 6.0f, 0},
        /* 2 */ {120, HERO_STATE_DYING, 6.0f, 0},  // dies in the air, before the landing's damage
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        EventCounter dead("HeroIsDead");
        herotest::HeroSounds sounds;
        hero h;
        h.LoadSounds();
        h.SetPosition({0, r.height, 0});
        h.state = h.prevState = HERO_STATE_NORMAL;
        Step(h);
        EXPECT_EQ(h.state, HERO_STATE_FALLING) << i;
        std::vector<std::int32_t> states;
        for (int t = 0; t < 600 && h.state == HERO_STATE_FALLING; ++t) {
            Step(h);
            EXPECT_TRUE(std::isfinite(h.Position().y)) << i;
        }
        EXPECT_EQ(h.state, r.landing) << i;
        EXPECT_NEAR(h.health, r.health, 1e-3f) << i;
        EXPECT_EQ(sounds.Count("DivingLanding"), r.sounds) << i;
        EXPECT_EQ(sounds.played.size(), static_cast<std::size_t>(r.sounds)) << i;
        EXPECT_EQ(dead.count, r.landing == HERO_STATE_DYING ? 1 : 0) << i;
        for (int t = 0; t < 200; ++t) {
            Step(h);
        }
        EXPECT_EQ(dead.count, r.landing == HERO_STATE_DYING ? 1 : 0) << i;
        if (r.landing != HERO_STATE_DYING) {
            EXPECT_NEAR(h.Position().y, 0.0f, 1e-3f) << i;
        }
    }
}

// A digital press dives on the next update at 0.75 of the full dive; a
// full-pressure dive backward gets 0.85 of it.
TEST_F(HeroLocomotionTest, DivesStartOnTheNextUpdate) {
    UseScene(Floor(400, 0));
    const std::uint16_t dive = GameOptions.buttonCodes[HERO_ACTION_DIVE];
    struct Row {
        float stickY;
        float pressure;
        Vector3 velocity;
    } rows[] = {{0.0f, 0.0f, {0, 18.75f, 75}}, {-1.0f, 1.0f, {0, 21.25f, -85}}};
    for (const Row &r : rows) {
        hero h;
        h.SetPosition({0, 0, 0});
        h.state = h.prevState = HERO_STATE_IDLE;
        h.controls.pad.leftStick[1] = r.stickY;
        h.controls.pad.analogCount = r.pressure > 0.0f ? 1 : 0;
        h.controls.pad.analog[0].mask = dive;
        h.controls.pad.analog[0].value = r.pressure;
        h.controls.padPressed = dive;
        h.controls.padHeld = h.controls.padHeldCopy = dive;
        Step(h);
        EXPECT_NE(h.state, HERO_STATE_DIVING);
        h.controls.padPressed = h.controls.padHeld = h.controls.padHeldCopy = 0;  // let go
        Step(h);
        EXPECT_EQ(h.state, HERO_STATE_DIVING);
        EXPECT_NEAR(h.knockVelocity.x, r.velocity.x, 1e-3f);
        EXPECT_NEAR(h.knockVelocity.y, r.velocity.y, 1e-3f);
        EXPECT_NEAR(h.knockVelocity.z, r.velocity.z, 1e-3f);
    }
}

// A dive lands into the roll, and shake block A goes out as the camera's
// record: its length, fades and size read by position, fading out to 0.
TEST_F(HeroLocomotionTest, DiveLandingShakesAndFadesOut) {
    UseScene(Floor(400, 0));
    EventCounter shakes("SetCameraShake");
    hero h;
    h.SetPosition({0, 0, 0});
    h.shakeA.amplitude = 0.5f;  // seconds
    h.shakeA.rise = 0.1f;
    h.shakeA.fall = 0.3f;
    h.shakeA.duration = 2.0f;   // units
    h.state = h.prevState = HERO_STATE_IDLE;
    const std::uint16_t dive = GameOptions.buttonCodes[HERO_ACTION_DIVE];
    h.controls.padPressed = h.controls.padHeld = h.controls.padHeldCopy = dive;
    Step(h);
    h.controls.padPressed = h.controls.padHeld = h.controls.padHeldCopy = 0;
    Step(h);
    ASSERT_EQ(h.state, HERO_STATE_DIVING);
    for (int t = 0; t < 300 && h.state == HERO_STATE_DIVING; ++t) {
        Step(h);
    }
    EXPECT_EQ(h.state, HERO_STATE_DIVE_ROLL);
    EXPECT_GT(h.Position().z, 10.0f);
    ASSERT_EQ(shakes.count, 1);
    EXPECT_EQ(shakes.shake.active, 1);
    EXPECT_FLOAT_EQ(shakes.shake.duration, 0.5f);
    EXPECT_FLOAT_EQ(shakes.shake.fadeIn, 0.1f);
    EXPECT_FLOAT_EQ(shakes.shake.fadeOutStart, 0.3f);
    EXPECT_FLOAT_EQ(shakes.shake.amplitude, 2.0f);
    EXPECT_FLOAT_EQ(CameraShakeWeight(shakes.shake, 0.2f), 1.0f);
    EXPECT_NEAR(CameraShakeWeight(shakes.shake, 0.4f), 0.5f, 1e-5f);
    EXPECT_NEAR(CameraShakeWeight(shakes.shake, 0.5f), 0.0f, 1e-5f);
    // Without animations the roll ends at once: back on the feet.
    Step(h);
    EXPECT_EQ(h.state, HERO_STATE_NORMAL);
}

// Walking into an invisible wall: the stick does nothing.
TEST_F(HeroLocomotionTest, InvisibleWallStopsTheStick) {
    std::vector<SceneTriangle> scene = Floor(400, 0);
    AddSceneQuad(&scene, {-20, 0, 12}, {-20, 30, 12}, {20, 30, 12}, {20, 0, 12}, SURFACE_INVISIBLE_WALL);
    UseScene(scene);
    hero h;
    h.SetPosition({0, 0, 0});
    h.state = h.prevState = HERO_STATE_NORMAL;
    h.controls.pad.leftStick[1] = 1.0f;
    Step(h);
    EXPECT_FLOAT_EQ(h.moveWorld.z, 1.0f);
    h.SetPosition({0, 0, 5});
    Step(h);
    EXPECT_EQ(h.moveDir, 0);
    EXPECT_EQ(h.moveWorld.LengthSquared(), 0.0f);
}

// The stick walks the hero forward along its heading, on the floor.
TEST_F(HeroLocomotionTest, TheStickMovesTheHeroAlongTheCamera) {
    UseScene(Floor(400, 0));
    hero h;
    h.SetPosition({0, 0, 0});
    h.heading = h.camera.yaw = kHalfTurn / 2;  // facing +x
    h.state = h.prevState = HERO_STATE_IDLE;
    h.controls.pad.leftStick[1] = 1.0f;
    for (int i = 0; i < 60; ++i) {
        Step(h);
    }
    EXPECT_EQ(h.state, HERO_STATE_NORMAL);
    EXPECT_GT(h.Position().x, 10.0f);
    EXPECT_NEAR(h.Position().z, 0.0f, 1e-3f);
    EXPECT_NEAR(h.Position().y, 0.0f, 1e-3f);
    h.controls.pad.leftStick[1] = 0.0f;
    for (int i = 0; i < 60; ++i) {
        Step(h);
    }
    EXPECT_EQ(h.state, HERO_STATE_IDLE);
}

} // namespace
