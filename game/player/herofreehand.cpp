// The free hand and the feet: the arm that does not hold the gun is aimed
// at the weapon and bent so its hand lands on the handhold (or half a unit
// along the barrel), and a foot whose toe stands over raised ground is
// lifted onto it by bending thigh and knee. Every cosine is clamped and a
// zero length gives no turn, so a target out of reach or a degenerate limb
// never puts NaN into the pose.
#include <cmath>

#include "baclump.h"
#include "baframe.h"
#include "clampedacos.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroposes.h"
#include "probecontext.h"
#include "probeground.h"

namespace {


// The blind-fire rows of crouch cover whose twist the free arm takes.
const int kBlindUpLeftStart = 162;   // "H065_cc_2blindfire_upleft"
const int kBlindUpLeft = 163;        // "H066_cc_blindfire_upleft"
const int kBlindUpRightStart = 190;  // "H072_cc_2blindfire_upright"
const int kBlindUpRight = 191;       // "H073_cc_blindfire_upright"

// The angle at the corner between sides x and y opposite side o (law of
// cosines), 0 when x or y has no length.
float FreeCornerAngle(float x, float y, float o) {
    const float xy = x * y;
    return xy > 0.0f ? ClampedAcos((x * x + y * y - o * o) / (2.0f * xy)) : 0.0f;
}

// The blind-fire rows' weight of the arm's twist: the row's fraction while
// it comes up, 1 while it fires; 0 for every other row.
float FreeBlindTwistWeight(int row, float fraction) {
    switch (row) {
    case kBlindUpLeftStart:
    case kBlindUpRightStart: return fraction;
    case kBlindUpLeft:
    case kBlindUpRight: return 1.0f;
    default: return 0.0f;
    }
}

} // namespace

float HeroAngleBetween(const Vector3 &a, const Vector3 &b) {
    const float d = a.Length() * b.Length();
    return d > 0.0f ? ClampedAcos(a.Dot(b) / d) : 0.0f;
}

bool HeroChooseFreeArm(int gunBone, HeroFreeArm *arm) {
    if (gunBone == HERO_GUN_BONE_RIGHT) {
        *arm = {HERO_SK_LEFT_UPPER_ARM, HERO_SK_LEFT_FOREARM, HERO_SK_LEFT_GUN, HERO_SK_RIGHT_GUN, true};
        return true;
    }
    if (gunBone == HERO_GUN_BONE_LEFT) {
        *arm = {HERO_SK_RIGHT_UPPER_ARM, HERO_SK_RIGHT_FOREARM, HERO_SK_RIGHT_GUN, HERO_SK_LEFT_GUN, false};
        return true;
    }
    return false;
}

void HeroTurnBoneSplit(HeroSkeletonControl &sk, int record, const Vector3 &worldAxis, float offsetAngle,
                       float childAngle, bool carriesWeapon) {
    HeroBone &bone = sk.bones[record];
    if (!bone.Present() || worldAxis.LengthSquared() == 0.0f || !std::isfinite(offsetAngle) ||
        !std::isfinite(childAngle)) {
        return;
    }
    bone.AddOffsetRotation(ProbeDirToLocal(&bone.world, worldAxis), offsetAngle);
    if (childAngle == 0.0f) {
        return;
    }
    RzAffineMatrix pivot;
    MatrixRotationAxis(&pivot, worldAxis, childAngle);
    pivot.pos = bone.world.pos;
    HeroBone::RotateTreeAboutPivot(bone.firstChild, pivot);
    if (carriesWeapon) {
        sk.weaponFrame.RotateAboutPivot(pivot);
    }
}

Vector3 HeroFreeHandTarget(const HeroSkeletonControl &sk, const HeroFreeArm &arm, const HeroAnimDef *mainRow,
                           float fraction) {
    const HeroWeaponFrame &wf = sk.weaponFrame;
    const Vector3 anchor = sk.Position(arm.anchor);
    if (wf.handholdPresent && mainRow && mainRow->aimPoint) {
        Vector3 out = anchor;
        mainRow->aimPoint(fraction, &wf.muzzle, &wf.handhold, &anchor, &out);
        return out;
    }
    return anchor + ToVector3(wf.muzzle.at).Normalized() * 0.5f;
}

void HeroBendArm(HeroSkeletonControl &sk, const HeroFreeArm &arm, const Vector3 &target, float w, bool elbowPole) {
    const Vector3 upper = sk.Position(arm.upper);
    const Vector3 d = target - upper;
    Vector3 a = sk.Position(arm.lower) - upper;
    Vector3 b = sk.Position(arm.end) - sk.Position(arm.lower);
    const float dl = d.Length();
    const Vector3 axis = d.Cross(a).Normalized();
    if (dl > a.Length() + b.Length()) {
        // Out of reach: the arm straightened toward the target.
        sk.TurnBoneOffsetOnly(arm.upper, axis, -HeroAngleBetween(a, d) * w);
        sk.TurnBoneOffsetOnly(arm.lower, axis, HeroAngleBetween(b, a) * w);
        return;
    }
    const float shoulder = (FreeCornerAngle(a.Length(), dl, b.Length()) - HeroAngleBetween(a, d)) * w;
    sk.TurnBone(arm.upper, axis, shoulder, false);
    a = sk.Position(arm.lower) - sk.Position(arm.upper);
    b = sk.Position(arm.end) - sk.Position(arm.lower);
    const float elbow = (FreeCornerAngle(a.Length(), b.Length(), dl) - (kPi - HeroAngleBetween(a, b))) * w;
    sk.TurnBone(arm.lower, axis, elbow, false);
    if (!elbowPole) {
        return;
    }
    // The elbow swung about the shoulder-to-hand line to the outside: away
    // from the neck's up axis, on the arm's own side.
    const Vector3 up = sk.Position(arm.upper);
    const Vector3 lower = sk.Position(arm.lower);
    const Vector3 reach = sk.Position(arm.end) - up;
    const float rr = reach.LengthSquared();
    if (rr == 0.0f) {
        return;
    }
    const Vector3 u = reach.Normalized();
    const Vector3 p = up + reach * ((lower - up).Dot(reach) / rr);
    const Vector3 e = (p - lower).Normalized();
    const Vector3 neckUp = ToVector3(sk.World(HERO_SK_NECK).up);
    const Vector3 n = (neckUp - u * neckUp.Dot(u)).Normalized();
    const float s = n.Cross(e).Dot(u);
    if (arm.left ? s < 0.0f : s > 0.0f) {
        const float turn = ClampedAcos(n.Dot(e)) * w;
        if (turn != 0.0f) {
            sk.TurnBone(arm.upper, u, turn, false);
        }
    }
}

void HeroReachFreeHand(HeroSkeletonControl &sk, const HeroFreeArm &arm, const Vector3 &target, float w, int mainRow,
                       float fraction) {
    if (w == 0.0f || !sk.bones[arm.upper].Present()) {
        return;
    }
    const Vector3 upper = sk.Position(arm.upper);
    const float reach =
        0.92f * ((sk.Position(arm.lower) - upper).Length() + (sk.Position(arm.end) - sk.Position(arm.lower)).Length());
    // The arm swung so its end points at the target; the descendants take
    // the whole turn, the offset its weighted share.
    Vector3 t = target;
    Vector3 d = t - upper;
    const Vector3 v = sk.Position(arm.end) - upper;
    const float angle = -HeroAngleBetween(d, v);
    HeroTurnBoneSplit(sk, arm.upper, d.Cross(v).Normalized(), angle * w, angle, false);
    // Beyond the reach: the target slides back along the barrel to the
    // nearest point at the reach distance, when the barrel comes that close.
    if (d.Length() > reach) {
        const Vector3 at = ToVector3(sk.weaponFrame.muzzle.at).Normalized();
        const float k = at.Dot(d);
        const float q = k * k - d.LengthSquared() + reach * reach;
        if (q >= 0.0f) {
            t = t - at * (k - std::sqrt(q));
            d = t - upper;
        }
    }
    HeroBendArm(sk, arm, t, w, true);

    const float twist = FreeBlindTwistWeight(mainRow, fraction);
    if (twist == 0.0f) {
        return;
    }
    const Vector3 up = sk.Position(arm.upper);
    const Vector3 u = (sk.Position(arm.end) - up).Normalized();
    const Vector3 l = sk.Position(arm.lower) - up;
    const Vector3 fat = (l - u * l.Dot(u)).Normalized();
    const Vector3 right = fat.Cross(u);
    const Vector3 chest = ToVector3(sk.World(HERO_SK_SPINE3).at);
    const float fx = chest.Dot(right), fz = chest.Dot(fat);
    sk.TurnBone(arm.upper, u, -(std::atan2(fx, fz) + 0.2617994f) * twist, false);
}

void HeroPlaceFeetPose(HeroSkeletonControl &sk, float base, float frameSteps, float limitGoal) {
    struct Leg {
        int thigh, lower, foot, toe;
        float *lift;
    };
    const Leg legs[2] = {
        {HERO_SK_LEFT_THIGH, HERO_SK_LEFT_LOWER_LEG, HERO_SK_LEFT_FOOT, HERO_SK_LEFT_TOE, &sk.leftFootLift},
        {HERO_SK_RIGHT_THIGH, HERO_SK_RIGHT_LOWER_LEG, HERO_SK_RIGHT_FOOT, HERO_SK_RIGHT_TOE, &sk.rightFootLift},
    };
    for (const Leg &leg : legs) {
        if (!sk.bones[leg.toe].Present() || !sk.bones[leg.foot].Present()) {
            continue;
        }
        const Vector3 toe = sk.Position(leg.toe);
        const float above = toe.y - base;
        const float h = 10.0f - above;
        if (!(h > 0.0f)) {
            continue;  // the lift keeps its value
        }
        Vector3 dir = toe - sk.Position(leg.foot);
        dir.y = 0.0f;
        dir.Normalize();
        RzAffineMatrix frame;
        RzAffineMatrixSetIdentity(&frame);
        frame.at = ToRzV3d(dir);
        frame.up = {0.0f, 1.0f, 0.0f};
        frame.right = {dir.z, 0.0f, -dir.x};
        frame.pos = ToRzV3d(toe);
        float g = ProbeWalkableTop(&frame, {-0.3f, 0.0f, 0.0f}, {0.3f, h, 0.3f});
        if (g >= 7.0f - above) {
            g = 0.0f;  // too high to step onto
        }
        *leg.lift = g - (g - *leg.lift) * std::exp2(-frameSteps);
    }
    if (sk.footLiftLimit != limitGoal) {
        sk.footLiftLimit += (limitGoal - sk.footLiftLimit) * (1.0f - std::pow(0.5f, frameSteps));
    }
    for (const Leg &leg : legs) {
        *leg.lift = std::fmin(*leg.lift, sk.footLiftLimit);
        if (!(*leg.lift > 0.0f) || !sk.bones[leg.thigh].Present()) {
            continue;
        }
        const Vector3 thigh = sk.Position(leg.thigh);
        const Vector3 knee = sk.Position(leg.lower);
        const float length = (thigh - knee).Length();
        if (length == 0.0f) {
            continue;
        }
        const float dy = thigh.y - knee.y;
        const float angle = ClampedAcos(dy / length) - ClampedAcos((dy - *leg.lift) / length);
        Vector3 axis = ToVector3(sk.World(leg.thigh).right);
        axis.y = 0.0f;
        axis.Normalize();
        // The shin turns back by as much, so it keeps its direction and the
        // foot rises by the lift.
        sk.TurnBoneOffsetOnly(leg.thigh, axis, angle);
        sk.TurnBoneOffsetOnly(leg.lower, axis, -angle);
    }
}

void hero::ReachWeaponWithFreeHand() {
    if (!animController) {
        return;
    }
    const float w = HeroBlendAimWeight(animController, HERO_AIM_WEIGHT_4, 0.0f, frameSteps);
    if (w == 0.0f) {
        return;
    }
    const HeroAnimDef *main = HeroCurrentRow(animController);
    const float fraction = HeroCurrentAnimTime(animController);
    HeroFreeArm arm;
    if (!main || !main->gunBone || !HeroChooseFreeArm(main->gunBone(fraction), &arm)) {
        return;
    }
    HeroReachFreeHand(skeletonControl, arm, HeroFreeHandTarget(skeletonControl, arm, main, fraction), w, main->id,
                      fraction);
}

void hero::PlaceFeet() {
    if (!animController) {
        return;
    }
    const HeroAnimDef *main = HeroCurrentRow(animController);
    const float goal = main && main->footLimit ? main->footLimit(HeroCurrentAnimTime(animController))
                                               : skeletonControl.footLiftLimit;
    const float base = clump ? RzFrameWorldMatrix(RzClumpModelFrame(clump))->pos.y : Position().y;
    HeroPlaceFeetPose(skeletonControl, base, frameSteps, goal);
}
