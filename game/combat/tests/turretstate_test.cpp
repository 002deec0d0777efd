// A mounted gun's controls: aiming limits, the drooping barrel, spin-up,
// warm-up and overheating.
#include <gtest/gtest.h>

#include <cmath>

#include "turretstate.h"

namespace {

// A turret centred on 0 with a yaw of 45° either way and a pitch from −10° to 20°. Yaw offsets are
// subtracted from the centre while pitch offsets are added to the base, hence the opposite signs.
TurretState Limited() {
    TurretState t;
    t.yawOffsetA = -45.0f;  // maximum yaw 45
    t.yawOffsetB = 45.0f;   // minimum yaw −45
    t.pitchOffsetA = 20.0f;
    t.pitchOffsetB = -10.0f;
    t.DeriveLimits();
    return t;
}

TEST(TurretStateTest, YawBeyondTheLimitsSnapsOrStays) {
    struct Case {
        float start, asked;
        bool answer;
        float yaw;
    } const cases[] = {
        {40.0f, 50.0f, false, 40.0f},   // 5° past the maximum: kept
        {40.0f, 46.5f, true, 45.0f},    // 1.5° past: snapped
        {-40.0f, -46.5f, true, -45.0f},
        {-40.0f, -50.0f, false, -40.0f},
        {0.0f, 30.0f, true, 30.0f},
    };
    for (const Case &c : cases) {
        TurretState t = Limited();
        // Both yaws start equal, as if the gun had been at rest, so the reported change holds
        // nothing left over from an earlier move.
        t.yaw = t.previousYaw = c.start;
        float change, world, pitch;
        EXPECT_EQ(t.ApplyAim(c.asked, 0.0f, &change, &world, &pitch), c.answer) << c.asked;
        EXPECT_EQ(t.yaw, c.yaw) << c.asked;
    }
}

TEST(TurretStateTest, AFreeMountTurnsAnywhereAndTheReportedChangeTrails) {
    TurretState t;
    t.yawOffsetA = -180.0f;
    t.yawOffsetB = 180.0f;
    t.DeriveLimits();
    float change, world, pitch;
    EXPECT_TRUE(t.ApplyAim(170.0f, 0.0f, &change, &world, &pitch));
    EXPECT_EQ(t.yaw, 170.0f) << "the yaw itself jumps";
    // The yaw moved by 170, of which 10 is reported; previousYaw is left at 160.
    EXPECT_EQ(change, 10.0f) << "the change at most 10 a call";
    EXPECT_NEAR(world, 170.0f * 0.017453292f, 1e-5f);
    // Zero input takes the Report path, which gives yaw − previousYaw = 170 − 160 = 10 and leaves
    // previousYaw where it is.
    EXPECT_TRUE(t.ApplyAimInput(0.0f, 0.0f, &change, &world, &pitch));
    EXPECT_EQ(change, 10.0f) << "it trails by 10";
}

TEST(TurretStateTest, PitchIsKeptWithinItsLimits) {
    TurretState t = Limited();
    float change, world, pitch;
    t.ApplyAim(0.0f, 35.0f, &change, &world, &pitch);
    EXPECT_EQ(t.pitch, 20.0f);
    t.ApplyAim(0.0f, -35.0f, &change, &world, &pitch);
    EXPECT_EQ(t.pitch, -10.0f);
    EXPECT_NEAR(pitch, -10.0f * 0.017453292f, 1e-6f);
}

TEST(TurretStateTest, AnUnmannedBarrelDroopsToItsMinimumAndStops) {
    TurretState t = Limited();
    t.pitch = 15.0f;
    t.droopSpeedLimit = 2.0f;
    t.droopDamping = 0.9f;
    int ticks = 0;
    // The loop can end on an exact comparison only because Droop snaps to the minimum when it is
    // within 0.02°; the bound keeps a failure from hanging the test.
    while (t.pitch != t.minimumPitch && ticks < 1000) {
        t.Droop();
        ++ticks;
    }
    EXPECT_LT(ticks, 1000);
    EXPECT_EQ(t.pitch, -10.0f);
    EXPECT_EQ(t.droopVelocity, 0.0f);
}

TEST(TurretStateTest, TheMinigunFiresOnceItsBarrelsReachSeventyPercent) {
    TurretState t;
    t.weaponType = TURRET_TYPE_MINIGUN;
    t.maximumSpin = 30.0f;
    t.spinRate = 1.0f;
    t.heatLimit = 100.0f;
    int firstShot = -1;
    for (int tick = 0; tick < 40 && firstShot < 0; ++tick) {
        if (t.PullTrigger()) {
            firstShot = tick;
        }
        // Checked between the pull and the tick, since it is the pull that sets these two states.
        EXPECT_EQ(t.state, firstShot < 0 ? STATIONARY_SPINNING_UP : STATIONARY_FIRING);
        t.TickSpin(true, 1.0f / 60);
    }
    EXPECT_EQ(firstShot, 21) << "21 ticks of spin-up after the first pull";
    // Let go: the barrels spin down to a stop.
    for (int tick = 0; tick < 40; ++tick) {
        // The last pass of the loop above still added a step, so the spin starts at 22.01 and
        // reaches 0 on the 23rd tick. The remaining ticks show that it stays there.
        t.TickSpin(false, 1.0f / 60);
    }
    EXPECT_EQ(t.spin, 0.0f);
    EXPECT_EQ(t.state, STATIONARY_IDLE);
}

TEST(TurretStateTest, TheCannonWaitsForItsWarmUp) {
    TurretState t;
    t.weaponType = TURRET_TYPE_CANNON;
    EXPECT_FALSE(t.PullTrigger());
    // The cannon counts its warm-up in seconds in droopVelocity: 52 ticks of 1/60 s make about
    // 0.87 s, enough to reach warmUpNeeded.
    for (int tick = 0; tick < 52; ++tick) {
        t.TickWarmUp(true, 1.0f / 60);
    }
    EXPECT_TRUE(t.PullTrigger());
    // Letting go ends the firing state but does not take back the warm-up already gathered.
    t.TickWarmUp(false, 1.0f / 60);
    EXPECT_EQ(t.state, STATIONARY_IDLE);
}

TEST(TurretStateTest, FiveSecondsOfFireLockItUntilItCoolsToThree) {
    TurretState t;
    t.weaponType = TURRET_TYPE_CANNON;
    t.droopVelocity = 1.0f;  // warmed up
    t.heatLimit = 5.0f;
    int tick = 0;
    for (; tick < 1000 && t.state != STATIONARY_OVERHEATED; ++tick) {
        // Each pull sets the firing state that makes the next TickHeat add heat; 20 steps of 0.25
        // reach 5.
        EXPECT_TRUE(t.PullTrigger());
        t.TickHeat(0.25f);
    }
    EXPECT_EQ(tick, 20) << "5 s of firing";
    EXPECT_FALSE(t.PullTrigger()) << "locked";
    int cooling = 0;
    while (!t.TickHeat(0.25f) && cooling < 1000) {
        ++cooling;
        EXPECT_EQ(t.state, STATIONARY_OVERHEATED);
    }
    // The call that unlocks returns true and ends the loop uncounted, hence the 1 added: 5 − 8 ×
    // 0.25 = 3, which is 60 % of the limit.
    EXPECT_EQ(cooling + 1, 8) << "2 s to cool from 5 to 3";
    EXPECT_NEAR(t.heat, 3.0f, 1e-5f);
    EXPECT_TRUE(t.PullTrigger());
}

TEST(TurretStateTest, WrapDegrees) {
    EXPECT_EQ(WrapDegrees(190.0f), -170.0f);
    // The range is open at −180 and closed at 180, so a half turn has one form only; a value that
    // is not finite becomes 0.
    EXPECT_EQ(WrapDegrees(-180.0f), 180.0f);
    EXPECT_EQ(WrapDegrees(540.0f), 180.0f);
    EXPECT_EQ(WrapDegrees(NAN), 0.0f);
}

} // namespace
