// The hero's skeleton control and upper-body aim on a hand-posed skeleton:
// offsets composed in Hamilton order, the pivot routines undoing each other,
// turns carried to the children and the weapon, the torso twist, the line
// of fire brought onto the target, the pitch range, the pull-back of a
// weapon whose target lies behind it, the blocked barrel, and degenerate
// limbs that must not put NaN into the pose.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cweapon.h"
#include "hero.h"
#include "heroaim.h"
#include "heroanimdef.h"
#include "heroskeleton.h"
#include "../../tests/posedfigure.h"
#include "probetestworld.h"
#include "stdkey.h"

namespace {

const float kAimDegree = 3.14159265f / 180.0f;

// The angle of a rotation quaternion and its axis.
float AimQuatAngle(const RztQuat &q) {
    return 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), q.w);
}

using posedfigure::PoseStanding;
using posedfigure::Finite;

// The distance from the point to the muzzle's line of fire.
float MissDistance(const RzAffineMatrix &muzzle, const Vector3 &target) {
    const Vector3 a = ToVector3(muzzle.at).Normalized();
    const Vector3 d = target - ToVector3(muzzle.pos);
    return (d - a * d.Dot(a)).Length();
}

// A quarter turn about x, then one about y, kept as the offset O = Ry ⊗ Rx;
// the keyframe gets A ⊗ O. With A a quarter turn about z that is a quarter
// turn about y (O ⊗ A would be one about x).
TEST(HeroSkeleton, OffsetsComposeInHamiltonOrder) {
    const std::int32_t ids[30] = {};
    HeroSkeletonControl sk;
    sk.Link(ids);
    const float s = std::sqrt(0.5f);
    HeroBone &bone = sk.bones[HERO_SK_SPINE2];
    RzpHAnimInterpFrame frame = {};
    bone.interp = &frame;
    bone.nodeIndex = 0;
    bone.animRotation = {0, 0, s, s};
    bone.animTranslation = {1, 2, 3};
    bone.offsetTranslation = {0.5f, 0, 0};
    bone.AddOffsetRotation({1, 0, 0}, 90 * kAimDegree);
    bone.AddOffsetRotation({0, 2, 0}, 90 * kAimDegree);  // any length
    EXPECT_NEAR(bone.offsetRotation.x, 0.5f, 1e-5f);
    EXPECT_NEAR(bone.offsetRotation.y, 0.5f, 1e-5f);
    EXPECT_NEAR(bone.offsetRotation.z, -0.5f, 1e-5f);
    EXPECT_NEAR(bone.offsetRotation.w, 0.5f, 1e-5f);
    HeroSkeletonPoseCallback(nullptr, &sk);
    EXPECT_NEAR(frame.q.x, 0.0f, 1e-5f);
    EXPECT_NEAR(frame.q.y, s, 1e-5f);
    EXPECT_NEAR(frame.q.z, 0.0f, 1e-5f);
    EXPECT_NEAR(frame.q.w, s, 1e-5f);
    EXPECT_FLOAT_EQ(frame.t.x, 1.5f);
    EXPECT_FLOAT_EQ(frame.t.z, 3.0f);
    // A zero axis or angle leaves the offset alone.
    const RztQuat before = bone.offsetRotation;
    bone.AddOffsetRotation({0, 0, 0}, 1.0f);
    bone.AddOffsetRotation({0, 1, 0}, 0.0f);
    EXPECT_EQ(bone.offsetRotation.w, before.w);
    EXPECT_EQ(bone.offsetRotation.x, before.x);
}

// A frame the animation did not step since the last pose (a step of 0 does
// not interpolate) still holds the corrected rotation: it gets the
// animated one back before the next pose, so the correction is not applied
// twice; a frame the animation wrote since keeps the new value.
TEST(HeroSkeleton, AnUnsteppedFrameIsNotCorrectedTwice) {
    const std::int32_t ids[30] = {};
    HeroSkeletonControl sk;
    sk.Link(ids);
    RzpHAnimInterpFrame stepped = {}, still = {};
    HeroBone &a = sk.bones[HERO_SK_SPINE1];
    HeroBone &b = sk.bones[HERO_SK_SPINE2];
    for (HeroBone *bone : {&a, &b}) {
        bone->nodeIndex = 0;
        bone->animRotation = {0, 0, 0, 1};
        bone->AddOffsetRotation({0, 1, 0}, 0.5f);
    }
    a.interp = &stepped;
    b.interp = &still;
    HeroSkeletonPoseCallback(nullptr, &sk);
    EXPECT_NE(still.q.w, 1.0f);
    stepped.q = {0, 0, 1, 0};  // the animation moved on
    sk.RestoreAnimatedFrames();
    EXPECT_EQ(still.q.w, 1.0f);
    EXPECT_EQ(still.q.y, 0.0f);
    EXPECT_EQ(stepped.q.z, 1.0f);
}

// The engine's interpolated frame: the rotation sits behind the two key
// pointers whatever their size, and the callback writes it there.
TEST(HeroSkeleton, WritesTheEnginesFrameLayout) {
    EXPECT_EQ(offsetof(RzpHAnimInterpFrame, q), 2 * sizeof(void *));
}

TEST(HeroSkeleton, UnrotateUndoesRotate) {
    RzAffineMatrix p;
    MatrixRotationAxis(&p, Vector3{1, 2, -0.5f}.Normalized(), 0.7f);
    p.pos = {3, -1, 5};
    const Vector3 x = {0.25f, 7, -2};
    const Vector3 back = PointUnrotateAboutPivot(&p, PointRotateAboutPivot(&p, x));
    EXPECT_NEAR(back.x, x.x, 1e-5f);
    EXPECT_NEAR(back.y, x.y, 1e-5f);
    EXPECT_NEAR(back.z, x.z, 1e-5f);
    RzAffineMatrix m;
    MatrixRotationAxis(&m, {0, 0, 1}, 0.3f);
    m.pos = {1, 2, 3};
    RzAffineMatrix r = m;
    MatrixRotateAboutPivot(&p, &r, &r);  // in place
    MatrixUnrotateAboutPivot(&p, &r, &r);
    EXPECT_NEAR(r.right.x, m.right.x, 1e-5f);
    EXPECT_NEAR(r.right.y, m.right.y, 1e-5f);
    EXPECT_NEAR(r.at.z, m.at.z, 1e-5f);
    EXPECT_NEAR(r.pos.x, m.pos.x, 1e-5f);
    EXPECT_NEAR(r.pos.z, m.pos.z, 1e-5f);
    // About an identity pivot nothing moves.
    RzAffineMatrix id;
    RzAffineMatrixSetIdentity(&id);
    id.pos = {9, 9, 9};
    RzAffineMatrix same = m;
    MatrixRotateAboutPivot(&id, &same, &same);
    EXPECT_EQ(same.pos.y, m.pos.y);
    EXPECT_EQ(same.up.x, m.up.x);
}

// A turn of the spine carries the chest, the arms and the weapon round the
// joint; the spine's own matrix stays; a missing bone does nothing.
TEST(HeroSkeleton, TurnsCarryTheChildrenAndTheWeapon) {
    const std::int32_t ids[30] = {};
    HeroSkeletonControl sk;
    sk.Link(ids);
    PoseStanding(sk);
    sk.TurnBone(HERO_SK_SPINE3, {0, 1, 0}, 90 * kAimDegree, true);
    EXPECT_EQ(sk.Position(HERO_SK_SPINE3).x, 0.0f);
    EXPECT_NEAR(sk.World(HERO_SK_SPINE3).right.x, 1.0f, 1e-6f);
    // The right upper arm at (−2, 15, 0) goes round to (0, 15, 2).
    EXPECT_NEAR(sk.Position(HERO_SK_RIGHT_UPPER_ARM).x, 0.0f, 1e-5f);
    EXPECT_NEAR(sk.Position(HERO_SK_RIGHT_UPPER_ARM).z, 2.0f, 1e-5f);
    EXPECT_NEAR(sk.weaponFrame.muzzle.at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(sk.Position(HERO_SK_LEFT_FOOT).x, 1.0f, 1e-6f);  // not below the chest
    EXPECT_NEAR(AimQuatAngle(sk.bones[HERO_SK_SPINE3].offsetRotation), 90 * kAimDegree, 1e-5f);
    // A turn without children changes only the offset.
    const Vector3 end = sk.Position(HERO_SK_HEAD_END);
    sk.TurnBone(HERO_SK_HEAD_END, {1, 0, 0}, 0.5f, false);
    EXPECT_EQ(sk.Position(HERO_SK_HEAD_END).z, end.z);
    sk.bones[HERO_SK_NECK].nodeIndex = -1;
    const Vector3 head = sk.Position(HERO_SK_HEAD);
    sk.TurnBone(HERO_SK_NECK, {1, 0, 0}, 0.5f, false);
    EXPECT_EQ(sk.Position(HERO_SK_HEAD).y, head.y);
    EXPECT_EQ(sk.bones[HERO_SK_NECK].offsetRotation.w, 1.0f);
}

// A floor far below the figure: a scene with nothing near it.
std::vector<probetest::SceneTriangle> FarFloor() {
    std::vector<probetest::SceneTriangle> scene;
    probetest::AddSceneQuad(&scene, {-50, -100, 50}, {50, -100, 50}, {50, -100, -50}, {-50, -100, -50}, 0);
    return scene;
}

class HeroAimTest : public probetest::ProbeWorldTest {
protected:
    void SetUp() override {
        probetest::ProbeWorldTest::SetUp();
        UseScene(FarFloor());
        owned.reset(new hero());
        owned->LinkSkeletonBones();
        PoseStanding(owned->skeletonControl);
        owned->frameSteps = 1.0f;
        owned->frameTime = 1.0f / 60.0f;
    }
    // The hero goes before the engine stops.
    void TearDown() override {
        owned.reset();
        probetest::ProbeWorldTest::TearDown();
    }
    std::unique_ptr<hero> owned;
};

// A camera turned 60 degrees from the body twists the three spine bones by
// half, three tenths and a fifth of it; pitching the camera scales it.
TEST_F(HeroAimTest, TheTorsoTwistsTowardTheCamera) {
    hero &h = *owned;
    const struct {
        float pitch;
        float spine[3];
    } rows[] = {{0.0f, {30, 18, 12}}, {60.0f, {15, 9, 6}}};
    for (const auto &r : rows) {
        PoseStanding(h.skeletonControl);
        h.heading = 0.2f;
        h.camera.yaw = 0.2f + 60 * kAimDegree;
        h.camera.pitch = r.pitch * kAimDegree;
        h.camera.aimTarget = {-2, 14.5f, 100};
        h.AimUpperBodyPose(HERO_GUN_BONE_RIGHT, 1.0f, 0.0f);
        const int spine[3] = {HERO_SK_SPINE1, HERO_SK_SPINE2, HERO_SK_SPINE3};
        for (int i = 0; i < 3; ++i) {
            const RztQuat &q = h.skeletonControl.bones[spine[i]].offsetRotation;
            EXPECT_NEAR(AimQuatAngle(q), r.spine[i] * kAimDegree, 1e-4f) << r.pitch << " " << i;
            EXPECT_NEAR(std::fabs(q.y), std::sin(AimQuatAngle(q) / 2), 1e-5f);  // about up
        }
    }
}

// With full weights the arm and spine bring the line of fire through a
// target off to the side and a little up; a target far above stops the arm
// at the pitch limit and the spine takes the rest.
TEST_F(HeroAimTest, TheLineOfFireMeetsTheTarget) {
    hero &h = *owned;
    h.camera.aimTarget = {15, 20, 60};
    h.AimUpperBodyPose(HERO_GUN_BONE_RIGHT, 1.0f, 1.0f);
    EXPECT_LT(MissDistance(h.skeletonControl.weaponFrame.muzzle, h.camera.aimTarget), 0.01f);

    PoseStanding(h.skeletonControl);
    h.camera.aimTarget = {-2, 200, 20};
    h.AimUpperBodyPose(HERO_GUN_BONE_RIGHT, 1.0f, 1.0f);
    const HeroBone &arm = h.skeletonControl.bones[HERO_SK_RIGHT_UPPER_ARM];
    EXPECT_NEAR(AimQuatAngle(arm.offsetRotation), 45 * kAimDegree, 1e-3f);
    EXPECT_GT(AimQuatAngle(h.skeletonControl.bones[HERO_SK_SPINE1].offsetRotation), 1 * kAimDegree);
}

// Crouching moves the range down 4 degrees a tick: the upper limit reaches
// 20 after 6.25 ticks, the lower −50 after 7.5.
TEST_F(HeroAimTest, CrouchingLowersThePitchRange) {
    hero &h = *owned;
    h.state = HERO_STATE_CROUCHING;
    h.camera.aimTarget = {-2, 14.5f, 100};
    int upperAt = 0, lowerAt = 0;
    for (int tick = 1; tick <= 10; ++tick) {
        PoseStanding(h.skeletonControl);
        h.AimUpperBodyPose(HERO_GUN_BONE_RIGHT, 1.0f, 1.0f);
        upperAt = upperAt ? upperAt : (h.skeletonControl.pitchUpperLimit == 0.34906587f ? tick : 0);
        lowerAt = lowerAt ? lowerAt : (h.skeletonControl.pitchLowerLimit == -0.87266463f ? tick : 0);
    }
    EXPECT_EQ(upperAt, 7);
    EXPECT_EQ(lowerAt, 8);
}

// A target 3 behind the muzzle sets the muzzle's goal 1.2 back along the
// barrel ((3 − 1) × 0.1 + 1) and the arm draws it back; one in front
// leaves the pose.
TEST_F(HeroAimTest, ATargetBehindPullsTheWeaponBack) {
    hero &h = *owned;
    CWeapon rifle(1.0f);
    h.weapons.held = &rifle;
    const Vector3 muzzle = ToVector3(h.skeletonControl.weaponFrame.muzzle.pos);
    h.camera.aimTarget = muzzle - Vector3{0, 0, 3};
    EXPECT_FLOAT_EQ(h.PullWeaponBack(1.0f), 1.2f);
    const Vector3 moved = ToVector3(h.skeletonControl.weaponFrame.muzzle.pos);
    EXPECT_LT(moved.z, muzzle.z - 0.3f);
    for (const HeroBone &b : h.skeletonControl.bones) {
        EXPECT_TRUE(Finite(b.world));
    }
    PoseStanding(h.skeletonControl);
    h.camera.aimTarget = muzzle + Vector3{0, 0, 3};
    EXPECT_EQ(h.PullWeaponBack(1.0f), 0.0f);
    EXPECT_EQ(h.skeletonControl.weaponFrame.muzzle.pos.z, muzzle.z);
    h.weapons.held = nullptr;
}

// Scenery on the barrel's line up to 10 behind the muzzle, or a target
// behind it, blocks firing (0x20); a clear barrel aimed ahead does not.
TEST_F(HeroAimTest, ABlockedBarrelStopsFiring) {
    hero &h = *owned;
    CWeapon rifle(1.0f);
    h.weapons.held = &rifle;
    const Vector3 m = ToVector3(h.skeletonControl.weaponFrame.muzzle.pos);
    const struct {
        bool wall;
        float targetZ;
        bool blocked;
    } rows[] = {{false, 100, false}, {true, 100, true}, {false, -100, true}};
    for (const auto &r : rows) {
        std::vector<probetest::SceneTriangle> scene = FarFloor();
        if (r.wall) {
            // Across the barrel 4 behind the muzzle.
            probetest::AddSceneQuad(&scene, {m.x - 3, m.y - 3, m.z - 4}, {m.x - 3, m.y + 3, m.z - 4},
                                    {m.x + 3, m.y + 3, m.z - 4}, {m.x + 3, m.y - 3, m.z - 4}, 0);
        }
        UseScene(scene);
        rifle.Update(0.0f);
        const std::uint32_t before = rifle.GetFlags() & WEAPON_FLAG_BLOCKED;
        h.camera.aimTarget = {m.x, m.y, r.targetZ};
        h.RaiseBlockedWeapon(1.0f);
        EXPECT_EQ(before, 0u);
        EXPECT_EQ((rifle.GetFlags() & WEAPON_FLAG_BLOCKED) != 0, r.blocked) << r.wall << " " << r.targetZ;
    }
    h.weapons.held = nullptr;
}

// Every bone at one point, the muzzle on the spine and the target on the
// bones: no angle is defined, yet nothing turns to NaN.
TEST_F(HeroAimTest, ZeroLengthLimbsStayFinite) {
    hero &h = *owned;
    CWeapon rifle(1.0f);
    h.weapons.held = &rifle;
    for (HeroBone &b : h.skeletonControl.bones) {
        b.world.pos = {0, 10, 0};
    }
    h.skeletonControl.weaponFrame.muzzle.pos = {0, 10, 0};
    h.camera.aimTarget = {0, 10, 0};
    h.camera.yaw = 1.0f;
    h.AimUpperBodyPose(HERO_GUN_BONE_RIGHT, 1.0f, 1.0f);
    h.camera.aimTarget = {0, 10, -3};
    h.PullWeaponBack(1.0f);
    for (const HeroBone &b : h.skeletonControl.bones) {
        EXPECT_TRUE(Finite(b.world));
        EXPECT_TRUE(std::isfinite(b.offsetRotation.w) && std::isfinite(b.offsetRotation.x));
    }
    EXPECT_TRUE(Finite(h.skeletonControl.weaponFrame.muzzle));
    h.weapons.held = nullptr;
}

} // namespace
