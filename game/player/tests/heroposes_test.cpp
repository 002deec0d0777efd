// The hero's pose corrections on a hand-posed figure over small scenes: the
// free hand on the weapon, the feet on a step, the reload's hand path and
// head turn, and the whole-body poses (ground fitting, the manned gun, the
// dive turn), with the degenerate figures that must not put NaN into the
// pose.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cweapon.h"
#include "hero.h"
#include "heroanimdef.h"
#include "heroposes.h"
#include "heroskeleton.h"
#include "posedfigure.h"
#include "probetestworld.h"

namespace {

const float kDegree = 3.14159265f / 180.0f;

float QuatAngle(const RztQuat &q) {
    return 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), std::fabs(q.w));
}

// v turned by the unit quaternion.
Vector3 QuatRotate(const RztQuat &q, const Vector3 &v) {
    const Vector3 u = {q.x, q.y, q.z};
    const Vector3 t = u.Cross(v) * 2.0f;
    return v + t * q.w + u.Cross(t);
}

float Distance(const Vector3 &a, const Vector3 &b) { return (a - b).Length(); }

// The standing figure with the free left arm bent, its hand near the
// barrel, and the knees a little forward.
void PoseFigure(HeroSkeletonControl &sk) {
    posedfigure::PoseStanding(sk);
    const posedfigure::BonePlace bent[] = {
        {HERO_SK_LEFT_FOREARM, {3, 12, 2}},     {HERO_SK_LEFT_HAND, {0.5f, 13, 4.5f}},
        {HERO_SK_LEFT_GUN, {0, 13, 5}},         {HERO_SK_LEFT_LOWER_LEG, {1, 5, 0.5f}},
        {HERO_SK_RIGHT_LOWER_LEG, {-1, 5, 0.5f}},
    };
    posedfigure::PlaceBones(sk, bent);
}

using posedfigure::Finite;

void ExpectAllFinite(const HeroSkeletonControl &sk, const char *what) {
    for (const HeroBone &b : sk.bones) {
        EXPECT_TRUE(Finite(b.world)) << what;
        const RztQuat &q = b.offsetRotation;
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) << what;
        const RzV3d &t = b.offsetTranslation;
        EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << what;
    }
    EXPECT_TRUE(Finite(sk.weaponFrame.muzzle)) << what;
    EXPECT_TRUE(std::isfinite(sk.leftFootLift) && std::isfinite(sk.rightFootLift)) << what;
}

// A floor square at height y under the figure (far below by default).
std::vector<probetest::SceneTriangle> Floor(float y = -100.0f) {
    std::vector<probetest::SceneTriangle> scene;
    probetest::AddSceneQuad(&scene, {-50, y, 50}, {50, y, 50}, {50, y, -50}, {-50, y, -50}, 0);
    return scene;
}

class HeroPosesTest : public probetest::ProbeWorldTest {
protected:
    void SetUp() override {
        probetest::ProbeWorldTest::SetUp();
        UseScene(Floor());
        owned.reset(new hero());
        owned->LinkSkeletonBones();
        PoseFigure(owned->skeletonControl);
        owned->frameSteps = 1.0f;
        owned->frameTime = 1.0f / 60.0f;
    }
    void TearDown() override {
        owned.reset();
        probetest::ProbeWorldTest::TearDown();
    }
    HeroSkeletonControl &Sk() { return owned->skeletonControl; }
    std::unique_ptr<hero> owned;
};

HeroFreeArm LeftArmFree() {
    HeroFreeArm arm;
    EXPECT_TRUE(HeroChooseFreeArm(HERO_GUN_BONE_RIGHT, &arm));
    return arm;
}

// Without a handhold the free hand ends 0.5 ahead of the gun hand on the
// barrel's line; a grip beyond 0.92 of the arm is moved back along the barrel; with weight 0 the arm keeps its pose.
TEST_F(HeroPosesTest, TheFreeHandReachesTheBarrel) {
    HeroSkeletonControl &sk = Sk();
    const HeroFreeArm arm = LeftArmFree();
    EXPECT_EQ(arm.end, HERO_SK_LEFT_GUN);
    EXPECT_EQ(arm.anchor, HERO_SK_RIGHT_GUN);
    HeroFreeArm none;
    EXPECT_FALSE(HeroChooseFreeArm(HERO_GUN_BONE_NONE, &none));

    const Vector3 target = HeroFreeHandTarget(sk, arm, nullptr, 0.0f);
    EXPECT_NEAR(Distance(target, {-2, 14, 5}), 0.0f, 1e-5f);
    HeroReachFreeHand(sk, arm, target, 1.0f, 0, 0.0f);
    EXPECT_LT(Distance(sk.Position(HERO_SK_LEFT_GUN), target), 0.01f);
    ExpectAllFinite(sk, "reach");

    // The gun hand far forward: the target slides back along the barrel to
    // 0.92 of the arm's length from the shoulder (the arm was aimed at the
    // far grip first, so the hand comes close to it, not onto it).
    PoseFigure(sk);
    const Vector3 shoulder = sk.Position(HERO_SK_LEFT_UPPER_ARM);
    const float armLength = Distance(shoulder, sk.Position(HERO_SK_LEFT_FOREARM)) +
                            Distance(sk.Position(HERO_SK_LEFT_FOREARM), sk.Position(HERO_SK_LEFT_GUN));
    sk.bones[HERO_SK_RIGHT_GUN].world.pos = {-2, 14, 12};
    HeroReachFreeHand(sk, arm, HeroFreeHandTarget(sk, arm, nullptr, 0.0f), 1.0f, 0, 0.0f);
    const float back = std::sqrt(0.92f * 0.92f * armLength * armLength - 17.0f);  // z of the barrel point
    const Vector3 hand = sk.Position(HERO_SK_LEFT_GUN);
    EXPECT_LT(Distance(hand, {-2, 14, back}), 1.5f);
    EXPECT_LE(Distance(hand, shoulder), 0.92f * armLength + 0.01f);

    PoseFigure(sk);
    const Vector3 before = sk.Position(HERO_SK_LEFT_GUN);
    HeroReachFreeHand(sk, arm, {-2, 14, 5}, 0.0f, 0, 0.0f);
    EXPECT_EQ(sk.Position(HERO_SK_LEFT_GUN).z, before.z);
    EXPECT_EQ(sk.bones[HERO_SK_LEFT_UPPER_ARM].offsetRotation.w, 1.0f);
}

// A target out of reach straightens the arm toward it; a straight arm whose
// rounded cosines pass 1 and a target on the shoulder give no NaN.
TEST_F(HeroPosesTest, AnOutOfReachTargetStaysFinite) {
    HeroSkeletonControl &sk = Sk();
    const HeroFreeArm arm = LeftArmFree();
    const Vector3 dirs[] = {{0.3f, -0.7f, 0.648074f}, {1, 0, 0}, {0.577350f, 0.577350f, 0.577350f}};
    for (const Vector3 &dir : dirs) {
        for (float far : {40.0f, 0.0f}) {
            PoseFigure(sk);
            // The arm straight along dir, the target on the same line.
            const Vector3 upper = sk.Position(HERO_SK_LEFT_UPPER_ARM);
            sk.bones[HERO_SK_LEFT_FOREARM].world.pos = ToRzV3d(upper + dir * 3.7f);
            sk.bones[HERO_SK_LEFT_HAND].world.pos = ToRzV3d(upper + dir * 7.9f);
            sk.bones[HERO_SK_LEFT_GUN].world.pos = ToRzV3d(upper + dir * 8.1f);
            sk.weaponFrame.muzzle.at = ToRzV3d(Vector3{dir.z, 0.0f, -dir.x}.Normalized());  // across it
            HeroReachFreeHand(sk, arm, upper + dir * far, 1.0f, 163, 1.0f);
            ExpectAllFinite(sk, "straight arm");
            HeroBendArm(sk, arm, upper + dir * far, 1.0f, true);
            ExpectAllFinite(sk, "bend");
        }
    }
}

// The feet over a step: a step of 3 with the limit easing to 1.5 lifts the
// foot by 1.5 (half the limit's gap per 1/60 s); ground 7 or more above
// the base is ignored; the lift bends thigh and knee by the angle that
// raises the shin's top by the lift.
TEST_F(HeroPosesTest, AFootSettlesOnAStepUpToTheLimit) {
    const struct {
        float step;
        float limit;
        float lift;
    } rows[] = {{3.0f, 1.5f, 1.5f}, {3.0f, 7.0f, 3.0f}, {7.0f, 7.0f, 0.0f}, {8.0f, 7.0f, 0.0f}, {6.5f, 7.0f, 6.5f}};
    for (const auto &r : rows) {
        std::vector<probetest::SceneTriangle> scene = Floor(0.0f);
        // Under the left toe only.
        probetest::AddSceneQuad(&scene, {0, r.step, 3}, {2, r.step, 3}, {2, r.step, 1}, {0, r.step, 1}, 0);
        UseScene(scene);
        HeroSkeletonControl &sk = Sk();
        sk.leftFootLift = sk.rightFootLift = 0.0f;
        sk.footLiftLimit = 7.0f;
        for (int tick = 0; tick < 60; ++tick) {
            PoseFigure(sk);
            HeroPlaceFeetPose(sk, 0.0f, 1.0f, r.limit);
            if (tick == 0 && r.limit != 7.0f) {
                EXPECT_FLOAT_EQ(sk.footLiftLimit, 7.0f + (r.limit - 7.0f) * 0.5f);
            }
        }
        EXPECT_NEAR(sk.leftFootLift, r.lift, 1e-4f) << r.step << " " << r.limit;
        EXPECT_EQ(sk.rightFootLift, 0.0f) << r.step;
        EXPECT_EQ(sk.bones[HERO_SK_RIGHT_THIGH].offsetRotation.w, 1.0f);
        // The thigh's drop 4 gives way to 4 − lift.
        const float length = std::sqrt(16.0f + 0.25f);
        const float angle = std::acos(4.0f / length) - std::acos((4.0f - r.lift) / length);
        EXPECT_NEAR(QuatAngle(sk.bones[HERO_SK_LEFT_THIGH].offsetRotation), std::fabs(angle), 1e-3f) << r.step;
        EXPECT_NEAR(QuatAngle(sk.bones[HERO_SK_LEFT_LOWER_LEG].offsetRotation), std::fabs(angle), 1e-3f);
    }
}

// A lift taller than the thigh's drop asks for a cosine below −1: clamped.
TEST_F(HeroPosesTest, ALiftBeyondTheThighStaysFinite) {
    HeroSkeletonControl &sk = Sk();
    sk.bones[HERO_SK_LEFT_LOWER_LEG].world.pos = {1, 8.5f, 0.2f};
    sk.leftFootLift = 6.0f;
    sk.footLiftLimit = 7.0f;
    HeroPlaceFeetPose(sk, 0.0f, 0.0f, 7.0f);
    ExpectAllFinite(sk, "lift");
    EXPECT_GT(QuatAngle(sk.bones[HERO_SK_LEFT_THIGH].offsetRotation), 0.0f);
}

// The reload's hand: at its start and at its end the target is the hand's
// animated place, so the hand stays; the head turns only in the last
// 0.32 s, most at 0.16 s before the end.
TEST_F(HeroPosesTest, TheReloadHandReturnsAndTheHeadTurnsLate) {
    HeroSkeletonControl &sk = Sk();
    const HeroFreeArm arm = LeftArmFree();
    const Vector3 place = sk.Position(HERO_SK_LEFT_GUN);
    for (float timer : {0.8f, 0.0005f, 0.0f}) {
        PoseFigure(sk);
        HeroReloadHandAndHead(sk, arm, timer, 0.0f);
        EXPECT_LT(Distance(sk.Position(HERO_SK_LEFT_GUN), place), 0.01f) << timer;
    }
    // Mid-way the hand leaves the gun.
    PoseFigure(sk);
    HeroReloadHandAndHead(sk, arm, 0.44f, 0.0f);
    EXPECT_GT(Distance(sk.Position(HERO_SK_LEFT_GUN), place), 1.0f);

    const struct {
        float timer;
        bool turns;
    } rows[] = {{0.8f, false}, {0.5f, false}, {0.33f, false}, {0.31f, true}, {0.16f, true}, {0.05f, true}};
    float most = 0.0f, mostAt = 0.0f;
    for (const auto &r : rows) {
        PoseFigure(sk);
        HeroReloadHandAndHead(sk, arm, r.timer, 0.0f);
        const float turn = QuatAngle(sk.bones[HERO_SK_HEAD].offsetRotation);
        EXPECT_EQ(turn > 1e-4f, r.turns) << r.timer;
        if (turn > most) {
            most = turn, mostAt = r.timer;
        }
    }
    EXPECT_EQ(mostAt, 0.16f);
    ExpectAllFinite(sk, "reload");
}

// The spine bends forward through the middle of the reload and not at its
// ends.
TEST_F(HeroPosesTest, TheReloadBendsTheSpineInTheMiddle) {
    HeroSkeletonControl &sk = Sk();
    for (float timer : {0.8f, 0.44f, 0.16f}) {
        PoseFigure(sk);
        HeroBendSpineForReloadPose(sk, timer, 0.0f);
        const float bend = QuatAngle(sk.bones[HERO_SK_SPINE3].offsetRotation);
        if (timer == 0.44f) {
            EXPECT_NEAR(bend, 3.14159265f / 64.0f, 1e-4f);
        } else {
            EXPECT_LT(bend, 1e-4f) << timer;
        }
    }
}

// The body fits the ground's slope up to 30 degrees.
TEST_F(HeroPosesTest, TheBodyTiltsWithTheGroundUpTo30Degrees) {
    const struct {
        float slope;
        float tilt;
    } rows[] = {{0.0f, 0.0f}, {20.0f, 20.0f}, {45.0f, 30.0f}};
    hero &h = *owned;
    for (const auto &r : rows) {
        PoseFigure(h.skeletonControl);
        h.groundSample.normal = {0.0f, std::cos(r.slope * kDegree), std::sin(r.slope * kDegree)};
        h.ConformToGround();
        EXPECT_NEAR(QuatAngle(h.skeletonControl.bones[HERO_SK_ROOT].offsetRotation), r.tilt * kDegree, 1e-4f);
        const RzV3d up = h.skeletonControl.World(HERO_SK_HIPS).up;
        EXPECT_NEAR(std::acos(std::fmin(up.y, 1.0f)), r.tilt * kDegree, 1e-3f) << r.slope;
        ExpectAllFinite(h.skeletonControl, "slope");
    }
}

// Ground met by the line from the thigh to the sole: the two bones bend so
// the leg reaches it, never shorter than 5 from thigh to sole.
TEST_F(HeroPosesTest, ALegOnRaisedGroundIsNeverShorterThan5) {
    hero &h = *owned;
    h.groundSample.normal = {0, 1, 0};
    const struct {
        float floor;
        float leg;
    } rows[] = {{3.0f, 6.0f}, {7.0f, 5.0f}, {8.9f, 5.0f}};
    for (const auto &r : rows) {
        UseScene(Floor(r.floor));
        PoseFigure(h.skeletonControl);
        HeroSkeletonControl &sk = h.skeletonControl;
        const Vector3 thigh = sk.Position(HERO_SK_LEFT_THIGH);
        const Vector3 knee = sk.Position(HERO_SK_LEFT_LOWER_LEG);
        const Vector3 sole = sk.Position(HERO_SK_LEFT_FOOT) - Vector3{0, 0.5f, 0};
        h.ConformToGround();
        ExpectAllFinite(sk, "leg");
        for (int leg : {0, 1}) {
            const int lower = leg ? HERO_SK_RIGHT_LOWER_LEG : HERO_SK_LEFT_LOWER_LEG;
            const Vector3 shift = leg ? Vector3{-2, 0, 0} : Vector3{0, 0, 0};
            const Vector3 shin = QuatRotate(sk.bones[lower].offsetRotation, sole - knee);
            const Vector3 reach = (knee + shift) - (thigh + shift) + shin;
            EXPECT_NEAR(reach.Length(), r.leg, 0.01f) << r.floor << " leg " << leg;
        }
    }
}

// Manning a gun turned 90 degrees slides the body 8 sideways and 3 down;
// aimed 30 degrees up it sinks 8 sin 20° more; turned 10 degrees the legs
// find their feet again.
TEST_F(HeroPosesTest, TheBodyFollowsAMannedGun) {
    hero &h = *owned;
    const struct {
        float turn;
        float pitch;
        Vector3 shift;
    } rows[] = {{90.0f, 0.0f, {-8.0f, -3.0f, 0.0f}},
                {-90.0f, 0.0f, {8.0f, -3.0f, 0.0f}},
                {0.0f, 30.0f, {0.0f, -8.0f * std::sin(20.0f * kDegree), 0.0f}},
                {0.0f, 0.0f, {0.0f, 0.0f, 0.0f}}};
    for (const auto &r : rows) {
        PoseFigure(h.skeletonControl);
        HeroSkeletonControl &sk = h.skeletonControl;
        sk.weaponFrame.muzzle.at = {0.0f, std::sin(r.pitch * kDegree), std::cos(r.pitch * kDegree)};
        const Vector3 hips = sk.Position(HERO_SK_HIPS);
        h.heading = 0.0f;
        h.gunHeading = r.turn * kDegree;
        h.AimStationaryGunPose(HERO_GUN_BONE_RIGHT, 1.0f);
        const Vector3 moved = sk.Position(HERO_SK_HIPS) - hips;
        EXPECT_NEAR(moved.x, r.shift.x, 1e-4f) << r.turn;
        EXPECT_NEAR(moved.y, r.shift.y, 1e-4f) << r.turn;
        EXPECT_NEAR(moved.z, r.shift.z, 1e-4f) << r.turn;
        EXPECT_NEAR(sk.bones[HERO_SK_ROOT].offsetTranslation.y, r.shift.y, 1e-4f);
        ExpectAllFinite(sk, "gun");
    }
    PoseFigure(h.skeletonControl);
    HeroSkeletonControl &sk = h.skeletonControl;
    const Vector3 feet[2] = {sk.Position(HERO_SK_LEFT_FOOT), sk.Position(HERO_SK_RIGHT_FOOT)};
    h.gunHeading = 10.0f * kDegree;
    h.AimStationaryGunPose(HERO_GUN_BONE_RIGHT, 1.0f);
    EXPECT_LT(Distance(sk.Position(HERO_SK_LEFT_FOOT), feet[0]), 0.01f);
    EXPECT_LT(Distance(sk.Position(HERO_SK_RIGHT_FOOT), feet[1]), 0.01f);
}

// The dive turn lays the body along the dive: the head 90 degrees off it
// turns the root by 90 degrees about the vertical.
TEST_F(HeroPosesTest, TheDiveTurnLaysTheBodyAlongTheDive) {
    hero &h = *owned;
    HeroSkeletonControl &sk = h.skeletonControl;
    sk.bones[HERO_SK_HEAD].world.pos = {10, 1, 0};
    h.diveVector = {0, 0, 1};
    h.TurnBodyInDive();
    const RztQuat &q = sk.bones[HERO_SK_ROOT].offsetRotation;
    EXPECT_NEAR(QuatAngle(q), 90 * kDegree, 1e-4f);
    const Vector3 head = QuatRotate(q, {1, 0, 0});
    EXPECT_NEAR(head.z, 1.0f, 1e-4f);
}

// Every bone at one point, the ground's normal zero, the target on the
// bones: every pose stays finite.
TEST_F(HeroPosesTest, ADegenerateFigureStaysFinite) {
    hero &h = *owned;
    HeroSkeletonControl &sk = h.skeletonControl;
    UseScene(Floor(10.0f));
    for (HeroBone &b : sk.bones) {
        b.world.pos = {0, 10, 0};
    }
    sk.weaponFrame.muzzle.pos = {0, 10, 0};
    h.groundSample.normal = {0, 0, 0};
    h.gunHeading = 1.0f;
    h.camera.yaw = 1.0f;
    h.actionPoint = {0, 10, 0};
    const HeroFreeArm arm = LeftArmFree();
    h.TurnBodyInDive();
    h.ConformToGround();
    h.AimStationaryGunPose(HERO_GUN_BONE_RIGHT, 1.0f);
    h.AimForButtonPose(0.5f);
    HeroReachFreeHand(sk, arm, {0, 10, 0}, 1.0f, 162, 0.5f);
    HeroBendSpineForReloadPose(sk, 0.3f, 0.0f);
    HeroReloadHandAndHead(sk, arm, 0.16f, 0.0f);
    sk.leftFootLift = 2.0f;
    HeroPlaceFeetPose(sk, 0.0f, 1.0f, 1.5f);
    ExpectAllFinite(sk, "degenerate");
}

// The button push with aim weight 1 only twists the torso toward the
// camera (half, three tenths and a fifth of the yaw).
TEST_F(HeroPosesTest, TheButtonPushAtFullWeightOnlyTwists) {
    hero &h = *owned;
    h.heading = 0.0f;
    h.camera.yaw = 60 * kDegree;
    h.actionPoint = {20, 10, 5};
    h.AimForButtonPose(1.0f);
    const float expected[3] = {30, 18, 12};
    const int spine[3] = {HERO_SK_SPINE1, HERO_SK_SPINE2, HERO_SK_SPINE3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(QuatAngle(h.skeletonControl.bones[spine[i]].offsetRotation), expected[i] * kDegree, 1e-4f);
    }
}

} // namespace
