// Aiming in cover on a hand-posed crouched figure: which steps run for the
// cover side and the camera, the pop-up over crouch cover with its planted
// foot, and a rolled or upright barrel that must not put NaN into the pose.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "coveraim.h"
#include "hero.h"
#include "heroanimdef.h"
#include "heroskeleton.h"
#include "../../tests/posedfigure.h"
#include "probetestworld.h"

// Named: the test files of this program share one unity source.
namespace coveraimtest {

using probetest::kPi;

const float kDeg = kPi / 180.0f;

float QuatAngle(const RztQuat &q) {
    return 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), std::fabs(q.w));
}

bool Unturned(const HeroBone &b) { return QuatAngle(b.offsetRotation) < 1e-6f; }

// A figure crouched facing +z, knees forward, its spine leaning forward by
// lean (radians, the bones' up axes tilted with it), a rifle at the right
// shoulder with the muzzle ahead pointing +z.
void PoseCrouched(HeroSkeletonControl &sk, float lean) {
    const posedfigure::BonePlace places[] = {
        {HERO_SK_ROOT, {0, 0, 0}},               {HERO_SK_ROOT2, {0, 0, 0}},
        {HERO_SK_UPPER_BODY, {0, 5, 0}},         {HERO_SK_HIPS, {0, 6, 0}},
        {HERO_SK_SPINE1, {0, 7, 0}},             {HERO_SK_SPINE2, {0, 8.5f, 1}},
        {HERO_SK_SPINE3, {0, 10, 2}},            {HERO_SK_NECK, {0, 11.5f, 3}},
        {HERO_SK_HEAD, {0, 12.5f, 3.5f}},        {HERO_SK_HEAD_END, {0, 14, 4}},
        {HERO_SK_RIGHT_SHOULDER, {-1, 11, 2.5f}}, {HERO_SK_RIGHT_UPPER_ARM, {-2, 11, 2.5f}},
        {HERO_SK_RIGHT_FOREARM, {-2.5f, 9, 4}},   {HERO_SK_RIGHT_HAND, {-2, 10, 6}},
        {HERO_SK_RIGHT_GUN, {-2, 10, 6.5f}},     {HERO_SK_LEFT_SHOULDER, {1, 11, 2.5f}},
        {HERO_SK_LEFT_UPPER_ARM, {2, 11, 2.5f}}, {HERO_SK_LEFT_FOREARM, {2, 9, 4}},
        {HERO_SK_LEFT_HAND, {0, 10, 8}},         {HERO_SK_LEFT_GUN, {0, 10, 8.5f}},
        {HERO_SK_LEFT_THIGH, {1, 6, 0}},         {HERO_SK_LEFT_LOWER_LEG, {1, 4, 3}},
        {HERO_SK_LEFT_FOOT, {1, 0, 1}},          {HERO_SK_LEFT_TOE, {1, 0, 2.5f}},
        {HERO_SK_RIGHT_THIGH, {-1, 6, 0}},       {HERO_SK_RIGHT_LOWER_LEG, {-1, 4, 3}},
        {HERO_SK_RIGHT_FOOT, {-1, 0, 1}},        {HERO_SK_RIGHT_TOE, {-1, 0, 2.5f}},
    };
    posedfigure::PlaceBones(sk, places);
    for (int bone : {HERO_SK_SPINE1, HERO_SK_SPINE2, HERO_SK_SPINE3}) {
        RzAffineMatrix &m = sk.bones[bone].world;
        m.up = {0, std::cos(lean), std::sin(lean)};
        m.at = {0, -std::sin(lean), std::cos(lean)};
    }
    RzAffineMatrixSetIdentity(&sk.weaponFrame.muzzle);
    sk.weaponFrame.muzzle.pos = {-2, 10.5f, 14};
    sk.weaponFrame.handholdPresent = 0;
}

using posedfigure::Finite;

bool AllFinite(const HeroSkeletonControl &sk) {
    for (const HeroBone &b : sk.bones) {
        const RztQuat &q = b.offsetRotation;
        if (!Finite(b.world) || !std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
            !std::isfinite(q.z)) {
            return false;
        }
    }
    return Finite(sk.weaponFrame.muzzle);
}

class CoverAimTest : public probetest::ProbeWorldTest {
protected:
    void SetUp() override {
        probetest::ProbeWorldTest::SetUp();
        owned.reset(new hero());
        owned->LinkSkeletonBones();
        PoseCrouched(owned->skeletonControl, 0.4f);
        owned->frameSteps = 1.0f;
        owned->heading = 0.0f;
        owned->cover.heading = 0.0f;  // the cover lies ahead, along +z
        owned->camera.aimTarget = {-2, 10.5f, 100};
    }
    void TearDown() override {
        owned.reset();
        probetest::ProbeWorldTest::TearDown();
    }
    std::unique_ptr<hero> owned;
};

// The straightening runs only while a cover side is held and the camera
// looks out past that side's edge; looking straight into the cover (k = −1)
// it has no weight; looking straight out it straightens by twice the aim
// weight, which overshoots the vertical. With no side only the yaw toward
// the camera and the pitch steps remain: a camera on the heading leaves the
// pose.
TEST_F(CoverAimTest, TheSideAndTheCameraChooseTheSteps) {
    hero &h = *owned;
    const float lean = 0.4f;
    const struct {
        int side;
        float cameraDeg;
        float straightened;  // Spine1's turn as a share of the lean
    } rows[] = {
        {0, 180, 0.0f},  // no side: nothing but the yaw, and the yaw is 0 here
        {1, 0, 0.0f},    // k = −1: v = 0
        {1, -90, 1.0f},  // u = 1: out past the edge, v = w
        {2, 90, 1.0f},   // u = −1 on side 2: out past the edge
        {1, 180, 2.0f},  // k = 1: v = 2w
    };
    for (const auto &r : rows) {
        PoseCrouched(h.skeletonControl, lean);
        h.cover.side = r.side;
        h.camera.yaw = r.cameraDeg * kDeg;
        h.heading = h.camera.yaw;  // no yaw toward the camera, no head turn
        CoverAimInCoverPose(h, HERO_GUN_BONE_RIGHT, 1.0f, 0.0f);
        const HeroSkeletonControl &sk = h.skeletonControl;
        EXPECT_TRUE(AllFinite(sk)) << r.side << " " << r.cameraDeg;
        EXPECT_NEAR(QuatAngle(sk.bones[HERO_SK_SPINE1].offsetRotation), r.straightened * lean, 1e-4f)
            << r.side << " " << r.cameraDeg;
        if (r.straightened == 0.0f) {
            for (const HeroBone &b : sk.bones) {
                EXPECT_TRUE(Unturned(b)) << r.side << " " << r.cameraDeg << " " << (&b - sk.bones);
            }
        }
    }
    // Along the surface (side 1, u < 0) the upright spine leans sideways
    // about the way out of the cover: the chest above it tips over. Without
    // a side the same camera only twists it.
    for (int side : {1, 0}) {
        PoseCrouched(h.skeletonControl, 0.0f);
        h.cover.side = side;
        h.camera.yaw = 90 * kDeg;
        h.heading = 0.0f;
        CoverAimInCoverPose(h, HERO_GUN_BONE_RIGHT, 1.0f, 0.0f);
        const Vector3 up = ToVector3(h.skeletonControl.World(HERO_SK_SPINE2).up);
        EXPECT_NEAR(std::sqrt(up.x * up.x + up.z * up.z), side ? std::sin(45 * kDeg) : 0.0f, 1e-4f) << side;  // half of 90
    }
}

// Popping up at 22.5 degrees or more is full: the cover-side thigh (the
// left one for side 1) straightens by 0.4 of its angle from the vertical,
// the elbow bends by 45 degrees, and the foot of that leg stays where it
// was while the skeleton and the weapon rise over it by one vector. The
// other foot reaches back to its place. A camera looking down leaves the
// legs as animated.
TEST_F(CoverAimTest, PoppingUpPlantsTheCoverSideFoot) {
    hero &h = *owned;
    h.cover.side = 1;
    h.camera.yaw = 0.0f;
    for (float pitchDeg : {22.5f, 40.0f}) {
        PoseCrouched(h.skeletonControl, 0.0f);
        HeroSkeletonControl &sk = h.skeletonControl;
        const Vector3 foot1 = sk.Position(HERO_SK_LEFT_FOOT);
        const Vector3 foot2 = sk.Position(HERO_SK_RIGHT_FOOT);
        const Vector3 thigh = sk.Position(HERO_SK_LEFT_LOWER_LEG) - sk.Position(HERO_SK_LEFT_THIGH);
        const Vector3 hips = sk.Position(HERO_SK_HIPS);
        const Vector3 muzzle = ToVector3(sk.weaponFrame.muzzle.pos);
        h.camera.pitch = pitchDeg * kDeg;
        CoverAimOverCrouchCoverPose(h, HERO_GUN_BONE_RIGHT, 1.0f, 0.0f);
        EXPECT_TRUE(AllFinite(sk));
        const Vector3 after = sk.Position(HERO_SK_LEFT_FOOT);
        EXPECT_NEAR((after - foot1).Length(), 0.0f, 1e-4f) << pitchDeg;
        EXPECT_LT((sk.Position(HERO_SK_RIGHT_FOOT) - foot2).Length(), 1e-3f) << pitchDeg;
        const float thighAngle = std::acos(-thigh.y / thigh.Length());
        EXPECT_NEAR(QuatAngle(sk.bones[HERO_SK_LEFT_THIGH].offsetRotation), 0.4f * thighAngle, 1e-4f);
        EXPECT_NEAR(QuatAngle(sk.bones[HERO_SK_RIGHT_UPPER_ARM].offsetRotation), 45 * kDeg, 1e-3f);
        // The hips rose; the root's offset carries the lift.
        const float rise = sk.Position(HERO_SK_HIPS).y - hips.y;
        EXPECT_GT(rise, 0.1f);
        EXPECT_NEAR(sk.bones[HERO_SK_ROOT].offsetTranslation.y, sk.Position(HERO_SK_ROOT).y, 1e-5f);
        EXPECT_GT(sk.weaponFrame.muzzle.pos.y, muzzle.y);
    }
    PoseCrouched(h.skeletonControl, 0.0f);
    h.camera.pitch = -0.2f;
    CoverAimOverCrouchCoverPose(h, HERO_GUN_BONE_RIGHT, 1.0f, 0.0f);
    for (int bone : {HERO_SK_LEFT_THIGH, HERO_SK_LEFT_LOWER_LEG, HERO_SK_RIGHT_THIGH, HERO_SK_RIGHT_LOWER_LEG}) {
        EXPECT_TRUE(Unturned(h.skeletonControl.bones[bone])) << bone;
    }
    EXPECT_EQ(h.skeletonControl.bones[HERO_SK_ROOT].offsetTranslation.y, 0.0f);
}

// Levelling the gun takes acos of the barrel's roll over its flat length: a
// slightly scaled right axis puts the cosine over 1, and a barrel pointing
// straight up has no flat length at all. Both leave the gun arm unturned
// by the levelling and every bone finite, in every cover aim type.
TEST_F(CoverAimTest, ARolledOrUprightBarrelStaysFinite) {
    hero &h = *owned;
    h.cover.side = 2;
    h.camera.yaw = 90 * kDeg;  // out past the right edge
    h.heading = h.camera.yaw;  // no yaw turn on the arm
    h.camera.pitch = 0.3f;
    const struct {
        RzV3d right, up, at;
    } muzzles[] = {{{1.01f, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    for (const auto &m : muzzles) {
        PoseCrouched(h.skeletonControl, 0.0f);  // upright: the straightening keeps the barrel as set
        RzAffineMatrix &muzzle = h.skeletonControl.weaponFrame.muzzle;
        muzzle.right = m.right;
        muzzle.up = m.up;
        muzzle.at = m.at;
        CoverAimInCoverPose(h, HERO_GUN_BONE_RIGHT, 1.0f, 0.0f);
        EXPECT_TRUE(AllFinite(h.skeletonControl));
        EXPECT_TRUE(Unturned(h.skeletonControl.bones[HERO_SK_RIGHT_UPPER_ARM]));
    }
    // Every bone at one point and the target on them, with full weights.
    for (HeroBone &b : h.skeletonControl.bones) {
        b.world.pos = {0, 5, 0};
    }
    h.skeletonControl.weaponFrame.muzzle.pos = {0, 5, 0};
    h.camera.aimTarget = {0, 5, 0};
    CoverAimInCoverPose(h, HERO_GUN_BONE_RIGHT, 1.0f, 1.0f);
    CoverAimOverCrouchCoverPose(h, HERO_GUN_BONE_RIGHT, 1.0f, 1.0f);
    CoverAimBlindOverCoverPose(h, HERO_GUN_BONE_RIGHT, 1.0f, 1.0f);
    EXPECT_TRUE(AllFinite(h.skeletonControl));
}

// Blind fire leans only toward the cover side: with side 1 the camera must
// lie at u ≤ 0, with side 2 at u ≥ 0; otherwise the spine is left alone.
TEST_F(CoverAimTest, BlindFireLeansOnlyOnTheCoverSide) {
    hero &h = *owned;
    const struct {
        int side;
        float cameraDeg;
        bool leans;
    } rows[] = {{1, 90, true}, {1, -90, false}, {2, -90, true}, {2, 90, false}, {0, 90, false}};
    for (const auto &r : rows) {
        PoseCrouched(h.skeletonControl, 0.4f);
        h.cover.side = r.side;
        h.camera.yaw = r.cameraDeg * kDeg;
        CoverAimBlindOverCoverPose(h, HERO_GUN_BONE_RIGHT, 1.0f, 0.0f);
        EXPECT_EQ(CoverBlindFireLeans(h), r.leans) << r.side << " " << r.cameraDeg;
        EXPECT_EQ(!Unturned(h.skeletonControl.bones[HERO_SK_SPINE1]), r.leans) << r.side << " " << r.cameraDeg;
    }
}

} // namespace coveraimtest
