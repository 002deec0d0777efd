// The reload without a reload animation: over the 0.8 s of the reload timer
// the spine bends a little, the free hand travels from its place down to the
// left thigh, rests there, comes back to the fore grip and then to its
// place, and near the end the head turns halfway toward the hand. The phase
// b runs from 1 at the start down to 0.
#include <cmath>

#include "clampedacos.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroposes.h"
#include "heroservices.h"
#include "physhelpers.h"

namespace {


float ReloadPhase(float reloadTimer) { return reloadTimer * 1.25f; }

// The hand's goal at phase b: blended between two of the animated place E,
// the thigh point and the fore grip, the direction and the distance from
// the shoulder blended apart so the path swings round the shoulder.
Vector3 ReloadHandGoal(float b, const Vector3 &shoulder, const Vector3 &place, const Vector3 &thigh,
                       const Vector3 &grip) {
    if (b > 0.5f && b <= 0.6f) {
        return thigh;  // the hand rests at the thigh
    }
    Vector3 from, to;
    float t;
    if (b > 0.6f) {
        from = thigh, to = place, t = (b - 0.6f) * 2.5f;
    } else if (b > 0.2f) {
        from = grip, to = thigh, t = (b - 0.2f) * 3.3333333f;
    } else {
        from = place, to = grip, t = b * 5.0f;
    }
    const Vector3 p = from * (1.0f - t) + to * t;
    const float r = (from - shoulder).Length() * (1.0f - t) + (to - shoulder).Length() * t;
    return shoulder + (p - shoulder).Normalized() * r;
}

} // namespace

void HeroBendSpineForReloadPose(HeroSkeletonControl &sk, float reloadTimer, float heading) {
    if (!(reloadTimer > 0.0f)) {
        return;
    }
    const float b = ReloadPhase(reloadTimer);
    float c;
    if (b > 0.6f) {
        c = (b - 0.6f) * 1.25f + 0.5f;
    } else if (b > 0.5f) {
        c = 0.5f;
    } else if (b > 0.2f) {
        c = (b - 0.2f) * 1.6666666f;
    } else {
        c = (b - 0.2f) * 5.0f;
    }
    const float h = std::sin(c * kPi);
    const Vector3 across = {-std::cos(heading), 0.0f, std::sin(heading)};
    if (h > 0.0f) {
        // The spine's offsets and the chest above them turn apart: the
        // upper two bones' offsets take the opposite sign.
        HeroTurnBoneSplit(sk, HERO_SK_SPINE1, across, h * kPi / 256.0f, h * kPi / 256.0f, true);
        HeroTurnBoneSplit(sk, HERO_SK_SPINE2, across, -h * kPi / 128.0f, h * kPi / 128.0f, true);
        HeroTurnBoneSplit(sk, HERO_SK_SPINE3, across, -h * kPi / 64.0f, h * kPi / 64.0f, true);
    } else {
        HeroTurnBoneSplit(sk, HERO_SK_RIGHT_UPPER_ARM, across, -h * kPi / 128.0f, h * kPi / 128.0f, true);
    }
}

void HeroReloadHandAndHead(HeroSkeletonControl &sk, const HeroFreeArm &arm, float reloadTimer, float heading) {
    if (!(reloadTimer > 0.0f) || !sk.bones[arm.upper].Present()) {
        return;
    }
    const float b = ReloadPhase(reloadTimer);
    const Vector3 upper = sk.Position(arm.upper);
    const Vector3 place = sk.Position(arm.end);
    const Vector3 thigh = sk.Position(HERO_SK_LEFT_THIGH) * 0.7f + sk.Position(HERO_SK_LEFT_LOWER_LEG) * 0.3f +
                          Vector3{std::cos(heading), 0.0f, -std::sin(heading)};
    const Vector3 grip = sk.Position(arm.anchor) + ToVector3(sk.weaponFrame.muzzle.at).Normalized() * 0.5f;
    Vector3 target = ReloadHandGoal(b, upper, place, thigh, grip);

    const float reach =
        0.8f * ((sk.Position(arm.lower) - upper).Length() + (place - sk.Position(arm.lower)).Length());
    Vector3 d = target - upper;
    const Vector3 v = place - upper;
    sk.TurnBone(arm.upper, d.Cross(v).Normalized(), -HeroAngleBetween(d, v), false);
    if (d.Length() > reach) {
        d = d.Normalized() * reach;  // pulled in along the line from the shoulder
        target = upper + d;
    }
    HeroBendArm(sk, arm, target, 1.0f, false);

    // The head toward the hand, only in the last 0.32 s, most at b = 0.2.
    HeroBone &head = sk.bones[HERO_SK_HEAD];
    if (b > 0.4f || !head.Present()) {
        return;
    }
    const Vector3 hand = sk.Position(arm.end);
    Vector3 l;
    MatrixToLocal(&head.world, &hand, &l);
    RzAffineMatrix rel;
    MatrixRelativeTo(&head.world, &rel, &sk.World(HERO_SK_HEAD_END));
    const Vector3 k = ToVector3(rel.pos);
    const float ll = l.Length();
    if (ll == 0.0f) {
        return;
    }
    const Vector3 axis = l.Cross(k).Normalized();
    // k keeps its length: it enters the cosine as the head end lies.
    const float theta = ClampedAcos(l.Dot(k) / ll);
    const float r = b > 0.2f ? -0.5f * theta * (1.0f - (b - 0.2f) * 5.0f) : -0.5f * theta * b * 5.0f;
    if (r == 0.0f || axis.LengthSquared() == 0.0f) {
        return;
    }
    head.AddOffsetRotation(axis, r);
    const RzAffineMatrix &m = head.world;
    const Vector3 worldAxis = ToVector3(m.right) * axis.x + ToVector3(m.up) * axis.y + ToVector3(m.at) * axis.z;
    head.RotateChildrenAboutJoint(worldAxis, r);
}

void hero::BendSpineForReload() { HeroBendSpineForReloadPose(skeletonControl, weapons.reloadTimer, heading); }

void hero::PoseReload() {
    if (!(weapons.reloadTimer > 0.0f)) {
        return;
    }
    BendSpineForReload();
    if (!animController) {
        return;
    }
    const HeroAnimDef *main = HeroCurrentRow(animController);
    HeroFreeArm arm;
    if (main && main->gunBone && HeroChooseFreeArm(main->gunBone(HeroCurrentAnimTime(animController)), &arm)) {
        HeroReloadHandAndHead(skeletonControl, arm, weapons.reloadTimer, heading);
    }
}
