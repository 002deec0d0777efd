// The hero's states on a floor: the dying hero holds the pause menu shut
// through the lock the front end registers; a dive press during a throw's
// charge or a gun-butt blow is no dive; killed or called on the radio in
// the air, the hero still comes down on to the floor; the weapon kick's
// rise and return; the light on a hero standing on shadowed ground, read
// ahead along the camera's yaw; the camera of a hero killed in the scope.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gameevents.h"
#include "gameoptions.h"
#include "hero.h"
#include "heroservices.h"
#include "lightbox.h"
#include "listnode.h"
#include "probetestworld.h"

namespace {

const float kTick = 1.0f / 60.0f;

void Send(const char *name) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    SendGameEvent(&id, nullptr);
}

int pauseLocks = 0;
void CountPauseLock() { ++pauseLocks; }

class HeroStatesTest : public probetest::ProbeWorldTest {
protected:
    void SetUp() override {
        probetest::ProbeWorldTest::SetUp();
        std::vector<probetest::SceneTriangle> scene;
        probetest::AddFloor(&scene, 400.0f, 0.0f);
        UseScene(scene);
        pauseLocks = 0;
        savedDive_ = GameOptions.buttonCodes[HERO_ACTION_DIVE];
        GameOptions.buttonCodes[HERO_ACTION_DIVE] = 0x0100;
    }
    void TearDown() override {
        GameOptions.buttonCodes[HERO_ACTION_DIVE] = savedDive_;
        HeroSetPauseMenuLock(nullptr);
        probetest::ProbeWorldTest::TearDown();
    }
    // A hero standing idle at the origin.
    static void StandIdle(hero &h) {
        h.SetPosition({0, 0, 0});
        h.state = h.prevState = HERO_STATE_IDLE;
    }
    // One update of the hero.
    static void Step(hero &h) {
        h.frameTime = kTick;
        h.frameSteps = 1.0f;
        h.Update();
    }
    // The dive button pressed (a digital press) for one update, then let go.
    static void PressDive(hero &h) {
        const std::uint16_t dive = HeroActionMask(HERO_ACTION_DIVE);
        h.controls.padPressed = h.controls.padHeld = h.controls.padHeldCopy = dive;
        Step(h);
        h.controls.padPressed = h.controls.padHeld = h.controls.padHeldCopy = 0;
    }

private:
    std::uint16_t savedDive_ = 0;
};

// Pushed sideways (and straight on) for the same game time, the hero covers
// the same ground at 60, 30 and 25 updates a second, and the speed his gait
// is chosen by settles at the same value.
TEST_F(HeroStatesTest, TheStickMovesTheHeroAsFarAtAnyFrameRate) {
    const struct {
        float x, y;
    } sticks[] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}};
    for (const auto &stick : sticks) {
        float referenceDistance = 0.0f;
        float referenceSpeed = 0.0f;
        for (const int rate : {60, 30, 25}) {
            hero h;
            StandIdle(h);
            h.heading = h.camera.yaw = 0.0f;
            const float dt = 1.0f / static_cast<float>(rate);
            float speed = 0.0f;
            // A second and a half of the stick held, then half a second to stop.
            for (int i = 0; i < rate * 2; ++i) {
                const bool held = i < rate * 3 / 2;
                h.controls.pad.leftStick[0] = held ? stick.x : 0.0f;
                h.controls.pad.leftStick[1] = held ? stick.y : 0.0f;
                h.frameTime = dt;
                h.frameSteps = dt * 60.0f;
                h.Update();
                if (held) {
                    speed = std::sqrt(h.driftVelocity.x * h.driftVelocity.x + h.driftVelocity.z * h.driftVelocity.z);
                }
            }
            const Vector3 p = h.Position();
            const float distance = std::sqrt(p.x * p.x + p.z * p.z);
            if (rate == 60) {
                referenceDistance = distance;
                referenceSpeed = speed;
                EXPECT_GT(distance, 10.0f) << stick.x << "," << stick.y;
            } else {
                EXPECT_NEAR(distance, referenceDistance, referenceDistance * 0.02f)
                    << stick.x << "," << stick.y << " at " << rate;
                EXPECT_NEAR(speed, referenceSpeed, referenceSpeed * 0.02f) << stick.x << "," << stick.y << " at " << rate;
            }
        }
    }
}

// Out of cover, the body box's reach grows back out to 2 as far in the same
// time at 60, 30 and 25 updates a second.
TEST_F(HeroStatesTest, TheBodyBoxGrowsBackAlikeAtAnyFrameRate) {
    float reference = 0.0f;
    for (const int rate : {60, 30, 25}) {
        hero h;
        StandIdle(h);
        h.bodyBoxAhead = -2.0f;
        for (int i = 0; i < rate / 5; ++i) {
            h.frameTime = 1.0f / static_cast<float>(rate);
            h.frameSteps = 60.0f / static_cast<float>(rate);
            h.Update();
        }
        if (rate == 60) {
            reference = h.bodyBoxAhead;
            EXPECT_LT(reference, 1.99f);
        } else {
            EXPECT_NEAR(h.bodyBoxAhead, reference, 0.01f) << rate;
        }
    }
}

// Every update of a dying hero asks the front end to keep the pause menu
// shut; before the death nothing is asked, and without a registered lock
// the death asks nothing.
TEST_F(HeroStatesTest, TheDyingHeroKeepsThePauseMenuShut) {
    hero h;
    StandIdle(h);
    HeroSetPauseMenuLock(CountPauseLock);
    Step(h);
    EXPECT_EQ(pauseLocks, 0);
    h.Die();
    for (int i = 0; i < 5; ++i) {
        Step(h);
    }
    EXPECT_EQ(pauseLocks, 5);
    HeroSetPauseMenuLock(nullptr);
    Step(h);
    EXPECT_EQ(pauseLocks, 5);
}

// A throw that still gathers power and a gun-butt blow waiting for its row
// or swinging swallow the dive press; a throw past its charge, a blow
// ending and no weapon action at all let the dive start on the next update.
TEST_F(HeroStatesTest, ADiveNeverBreaksIntoAChargingThrowOrABlow) {
    struct Row {
        std::int32_t throwState;
        std::uint8_t charging;
        std::int32_t bashState;
        bool dives;
    } rows[] = {
        /* 0 */ {0, 0, 0, true},
        /* 1 */ {6, 1, 0, false},  // waiting for the throw's row, charging
        /* 2 */ {2, 1, 0, false},  // throwing, still charging
        /* 3 */ {2, 0, 0, true},   // throwing, the charge over
        /* 4 */ {0, 0, 1, false},  // the blow waits for its row
        /* 5 */ {0, 0, 2, false},  // swinging
        /* 6 */ {0, 0, 3, true},   // ending
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        hero h;
        StandIdle(h);
        h.weapons.throwState = r.throwState;
        h.weapons.throwCharging = r.charging;
        h.weapons.throwTimer = 1.0f;
        h.bashState = r.bashState;
        PressDive(h);
        Step(h);
        EXPECT_EQ(h.state == HERO_STATE_DIVING, r.dives) << i << " state " << h.state;
    }
}

// Killed while falling or in the middle of a dive, the hero goes on
// falling (and sliding out the dive) and comes to rest on the floor; a radio
// call during a fall lands him too.
TEST_F(HeroStatesTest, KilledOrCalledInTheAirTheHeroComesDownOnTheFloor) {
    struct Row {
        const char *event;
        Vector3 velocity;
        std::int32_t state;
    } rows[] = {
        /* 0 */ {"iMsgKillHero", {0, 0, 0}, HERO_STATE_DYING},
        /* 1 */ {"iMsgKillHero", {75, 18.75f, 0}, HERO_STATE_DYING},  // a dive just begun
        /* 2 */ {"iMsgReceiveTransmission", {0, -20, 0}, HERO_STATE_CHAT},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        hero h;
        h.SetPosition({0, 40, 0});
        h.state = h.prevState = HERO_STATE_FALLING;
        h.startHeight = 40.0f;
        h.knockVelocity = r.velocity;
        Send(r.event);
        ASSERT_EQ(h.state, r.state) << i;
        for (int t = 0; t < 300; ++t) {
            Step(h);
        }
        EXPECT_EQ(h.state, r.state) << i;
        EXPECT_NEAR(h.Position().y, 0.0f, 1e-3f) << i;
        EXPECT_LT(std::fabs(h.knockVelocity.x), 1.0f) << i << " the dive slid out";
        if (r.velocity.x > 0.0f) {
            EXPECT_GT(h.Position().x, 2.0f) << i << " the dive carried on";
        }
    }
    ProcessDeferredListOps();
}

// The kick rises 4 degrees an update to its target, which then clears, and
// falls back 2 degrees an update; a target the angle only meets exactly
// stays until the angle has fallen.
TEST_F(HeroStatesTest, TheKickRisesToItsTargetAndFallsBack) {
    const float up = 0.0698132f, down = 0.0349066f;
    struct Row {
        float angle, target;
        float angle1, target1;  // after one update
        float angle2, target2;  // after two
    } rows[] = {
        /* 0 */ {0.0f, 0.1f, up, 0.1f, 0.1f, 0.0f},
        /* 1 */ {0.2f, 0.1f, 0.2f - down, 0.1f, 0.2f - 2 * down, 0.1f},  // a target below never raises it
        /* 2 */ {0.0f, up, up, up, up - down, up},                       // met exactly: kept
        /* 3 */ {0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},                   // never below 0
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        hero h;
        StandIdle(h);
        h.weapons.kickAngle = r.angle;
        h.weapons.kickTarget = r.target;
        Step(h);
        EXPECT_NEAR(h.weapons.kickAngle, r.angle1, 1e-6f) << i;
        EXPECT_NEAR(h.weapons.kickTarget, r.target1, 1e-6f) << i;
        Step(h);
        EXPECT_NEAR(h.weapons.kickAngle, r.angle2, 1e-6f) << i;
        EXPECT_NEAR(h.weapons.kickTarget, r.target2, 1e-6f) << i;
    }
}

// A hero walking on to ground flagged as shadowed is lit at that shadow
// level: 0x10 level 2, 0x20 level 3, 0x40 level 4, the first match in that
// order; other flags leave him in full light.
TEST_F(HeroStatesTest, TheGroundsShadowFlagsDimTheHero) {
    float saved[5];
    for (int level = 0; level <= 4; ++level) {
        saved[level] = ShadowLevelBrightness(level);
    }
    SetShadowLevelBrightness(2, 0.6f);
    SetShadowLevelBrightness(3, 0.4f);
    SetShadowLevelBrightness(4, 0.2f);
    const struct {
        std::uint32_t flags;
        int level;
    } rows[] = {{0x0000, 0}, {0x0010, 2}, {0x0020, 3}, {0x0040, 4}, {0x0030, 2}, {0x0060, 3}, {0x0080, 0}};
    for (const auto &r : rows) {
        std::vector<probetest::SceneTriangle> scene;
        probetest::AddFloor(&scene, 400.0f, 0.0f, 0.0f, r.flags);
        UseScene(scene);
        hero h;
        StandIdle(h);
        h.lightRecord.brightness = -1.0f;
        Step(h);
        EXPECT_FLOAT_EQ(h.lightRecord.brightness, ShadowLevelBrightness(r.level)) << std::hex << r.flags;
    }
    for (int level = 1; level <= 4; ++level) {
        SetShadowLevelBrightness(level, saved[level]);
    }
}

// The ground under the feet is read a little ahead along the camera's
// yaw, as the body's probes are, not along the body's heading: a hero
// facing +z who looks at a shadowed patch to his left takes its light.
TEST_F(HeroStatesTest, TheGroundIsReadAheadAlongTheCameraYaw) {
    const float saved = ShadowLevelBrightness(2);
    SetShadowLevelBrightness(2, 0.6f);
    std::vector<probetest::SceneTriangle> scene;
    // Plain ground for x below 1, shadowed ground (0x10) from x = 1 on.
    probetest::AddSceneQuad(&scene, {-50.0f, 0.0f, 50.0f}, {1.0f, 0.0f, 50.0f}, {1.0f, 0.0f, -50.0f},
                            {-50.0f, 0.0f, -50.0f});
    probetest::AddSceneQuad(&scene, {1.0f, 0.0f, 50.0f}, {50.0f, 0.0f, 50.0f}, {50.0f, 0.0f, -50.0f},
                            {1.0f, 0.0f, -50.0f}, 0x10);
    UseScene(scene);
    const struct {
        float cameraYaw;
        bool shadowed;
    } rows[] = {{0.0f, false}, {probetest::kPi / 2.0f, true}, {-probetest::kPi / 2.0f, false}};
    for (const auto &r : rows) {
        hero h;
        StandIdle(h);
        h.heading = 0.0f;
        h.camera.yaw = r.cameraYaw;
        Step(h);
        EXPECT_EQ((h.groundSurface >> 16 & 0x10) != 0, r.shadowed) << r.cameraYaw;
        EXPECT_FLOAT_EQ(h.lightRecord.brightness, ShadowLevelBrightness(r.shadowed ? 2 : 0)) << r.cameraYaw;
    }
    SetShadowLevelBrightness(2, saved);
}

// Killed while looking through the scope, the hero leaves it and the
// camera stands behind the body at once; killed outside it, the camera is
// left to the dying state.
TEST_F(HeroStatesTest, DeathInTheScopeBringsTheCameraBack) {
    for (const bool scoped : {true, false}) {
        hero h;
        h.SetPosition({30, 0, 40});
        h.state = h.prevState = HERO_STATE_IDLE;
        h.scopeOn = scoped ? 1 : 0;
        h.CameraSetup() = SimpleCameraSetup{};
        h.Die();
        EXPECT_EQ(h.scopeOn, 0) << scoped;
        EXPECT_EQ(h.state, HERO_STATE_DYING);
        const Vector3 target = h.CameraSetup().target;
        if (scoped) {
            EXPECT_LT((Vector3{target.x, 0, target.z} - Vector3{30, 0, 40}).Length(), 5.0f);
            EXPECT_GT((h.CameraSetup().position - target).Length(), 10.0f);
        } else {
            EXPECT_EQ(target.x, 0.0f);
            EXPECT_EQ(target.z, 0.0f);
        }
    }
    ProcessDeferredListOps();
}

} // namespace
