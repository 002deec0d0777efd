// Poses that bend the whole body rather than aim a weapon: the body laid
// along the dive in the air, the body following a manned gun with the feet
// kept planted and the hand on the gun's handle, the body laid onto sloped
// or raised ground once it lies down (landed dives, deaths), the torso
// turned toward a button being pushed. Every cosine is clamped, so rounded
// or degenerate bones never put NaN into the pose.
#include <algorithm>
#include <cmath>

#include "clampedacos.h"
#include "collisionstate.h"
#include "colllasthit.h"
#include "cweapon.h"
#include "hero.h"
#include "heroaim.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroposes.h"
#include "heroservices.h"
#include "probecontext.h"
#include "probecover.h"

namespace {

const Vector3 kBodyUp = {0.0f, 1.0f, 0.0f};
const float kBody30Degrees = 0.5235988f;
const float kBody60Degrees = 1.0471976f;

// Law of cosines: the angle between sides x and y of a triangle whose third side is o. Sides 3 and
// 4 with o = 5 give (9 + 16 − 25) / 24 = 0, so 90 degrees. A side of no length gives 0 instead of
// a division by zero, and lengths that cannot close a triangle clamp to 0 or 180 degrees, which
// leaves a limb folded or straight.
float BodyCornerAngle(float x, float y, float o) {
    const float xy = x * y;
    return xy > 0.0f ? ClampedAcos((x * x + y * y - o * o) / (2.0f * xy)) : 0.0f;
}

// The body slid by shift: the root's offset (in its axes) and every bone.
void BodyShift(HeroSkeletonControl &sk, const Vector3 &shift) {
    HeroBone &root = sk.bones[HERO_SK_ROOT];
    if (!root.Present()) {
        return;
    }
    // The shift arrives in world axes while the root's offset is kept in the root's own, so it is
    // converted for the offset but handed unchanged to the tree. Both must move together: callers
    // read bone positions right after the slide.
    const Vector3 local = ProbeDirToLocal(&root.world, shift);
    root.offsetTranslation = {root.offsetTranslation.x + local.x, root.offsetTranslation.y + local.y,
                              root.offsetTranslation.z + local.z};
    HeroBone::TranslateTree(&root, shift);
}

// A frame whose right axis is r, with up level across it (the probe frames
// along a bone).
RzAffineMatrix BodyFrameAlong(const Vector3 &r, const Vector3 &position) {
    RzAffineMatrix f;
    RzAffineMatrixSetIdentity(&f);
    // This vector is horizontal and perpendicular to r, which makes r × up point upward. For r =
    // (1, 0, 0), up is (0, 0, −1) and at is (0, 1, 0). A crossing found in this frame therefore
    // has its distance along the bone in x and its height above it in z, and atan2(z, x) is the
    // angle needed to clear it.
    const Vector3 up = Vector3{r.z, 0.0f, -r.x}.Normalized();
    f.right = ToRzV3d(r);
    f.up = ToRzV3d(up);
    f.at = ToRzV3d(r.Cross(up));
    f.pos = ToRzV3d(position);
    return f;
}

struct BodyLeg {
    int thigh, lower, foot, toe;
};
// Left comes first: ConformToGround picks the legs by index and treats them differently, and the
// saved feet and toes of the gun pose use the same order.
const BodyLeg kBodyLegs[2] = {
    {HERO_SK_LEFT_THIGH, HERO_SK_LEFT_LOWER_LEG, HERO_SK_LEFT_FOOT, HERO_SK_LEFT_TOE},
    {HERO_SK_RIGHT_THIGH, HERO_SK_RIGHT_LOWER_LEG, HERO_SK_RIGHT_FOOT, HERO_SK_RIGHT_TOE},
};

// The leg bent back so its foot returns to where it was, and the foot turned
// to point as it did.
void BodyLegBack(HeroSkeletonControl &sk, const BodyLeg &leg, const Vector3 &foot, const Vector3 &toe) {
    if (!sk.bones[leg.thigh].Present() || !sk.bones[leg.lower].Present() || !sk.bones[leg.foot].Present()) {
        return;
    }
    const Vector3 t = foot - sk.Position(leg.thigh);
    {
        // First the whole leg swings so that its thigh-to-foot line points at the old foot place.
        // The length is still wrong after this; the two bends below correct it.
        const Vector3 c = sk.Position(leg.foot) - sk.Position(leg.thigh);
        sk.TurnBone(leg.thigh, t.Cross(c).Normalized(), -HeroAngleBetween(c, t), false);
    }
    const Vector3 a = sk.Position(leg.lower) - sk.Position(leg.thigh);
    const Vector3 f = sk.Position(leg.foot) - sk.Position(leg.lower);
    const Vector3 x = a.Cross(t).Normalized();
    // Turns the thigh by the difference between its present angle to the target line and the one
    // the triangle needs. With both bones 10 long and the target 10 away, the needed angle is 60
    // degrees. A target beyond the leg's length needs 0, so the leg ends up straight and short of
    // it.
    sk.TurnBone(leg.thigh, x, HeroAngleBetween(a, t) - BodyCornerAngle(a.Length(), t.Length(), f.Length()), false);
    // Read again because the thigh's turn moved the knee and foot. The knee's angle is then closed
    // or opened to the triangle's in the same plane, hence the same axis x.
    const Vector3 f2 = sk.Position(leg.foot) - sk.Position(leg.lower);
    const Vector3 back = sk.Position(leg.thigh) - sk.Position(leg.lower);
    sk.TurnBone(leg.lower, x, HeroAngleBetween(f2, back) - BodyCornerAngle(back.Length(), f2.Length(), t.Length()),
                false);
    if (sk.bones[leg.toe].Present()) {
        // The leg's turns carried the foot round with them, so the toe direction is compared with
        // the saved one and the difference is undone.
        const Vector3 was = toe - foot;
        const Vector3 now = sk.Position(leg.toe) - sk.Position(leg.foot);
        sk.TurnBoneOffsetOnly(leg.foot, was.Cross(now).Normalized(), -HeroAngleBetween(was, now));
    }
}

// The two-bone bend that puts the sole on the ground the line from the
// thigh met at fraction h, the leg no shorter than 5 from thigh to sole.
void BodyLegToGround(HeroSkeletonControl &sk, const BodyLeg &leg, bool turnThigh) {
    if (!sk.bones[leg.thigh].Present() || !sk.bones[leg.lower].Present() || !sk.bones[leg.foot].Present()) {
        return;
    }
    const auto sole = [&]() {
        // The ground contact is taken half a unit below the foot bone along the foot's own up
        // axis, so it follows the foot's tilt.
        return sk.Position(leg.foot) - ToVector3(sk.World(leg.foot).up) * 0.5f;
    };
    const auto probe = [&](const Vector3 &s) {
        const Vector3 thigh = sk.Position(leg.thigh);
        return CollSceneryLineHit(&thigh, &s, 0).fraction;
    };
    Vector3 s = sole();
    float h = probe(s);
    // Nothing between thigh and sole means the leg is left as the clip has it. The negated test
    // also leaves it alone if the fraction is not a number.
    if (!(h < 1.0f)) {
        return;
    }
    if (turnThigh) {
        const RzAffineMatrix &root = sk.World(HERO_SK_ROOT);
        RzAffineMatrix g;
        RzAffineMatrixSetIdentity(&g);
        // The root's at axis becomes the probe's x and its right axis the probe's z, so the angle
        // found below is a turn about the root's up axis. A crossing at x = 10, z = 4 gives 0.381
        // × 1.01 = 0.384 radians, about 22 degrees; the extra hundredth carries the leg just past
        // the edge.
        g.right = root.at;
        g.up = root.up;
        g.at = root.right;
        g.pos = sk.World(leg.thigh).pos;
        const float l = (s - sk.Position(leg.thigh)).Length();
        Vector3 p;
        if (ProbeSteepestCrossing(&g, {0.0f, 0.0f, 0.0f}, {l, 1.0f, l}, &p)) {
            sk.TurnBone(leg.thigh, ToVector3(root.up), std::fmin(std::atan2(p.z, p.x) * 1.01f, kBody30Degrees),
                        false);
        }
        // The thigh's turn moved the sole, so the old hit no longer applies. If the new line is
        // clear, h is capped at 1 below and the bends come to nothing for a leg at least 5 long.
        s = sole();
        h = probe(s);
    }
    const Vector3 thigh = sk.Position(leg.thigh);
    const Vector3 knee = sk.Position(leg.lower);
    const Vector3 o = (s - thigh).Normalized();
    const Vector3 u = (knee - thigh).Normalized();
    const Vector3 q = (s - knee).Normalized();
    const float k = (knee - thigh).Length();
    const float qLength = (s - knee).Length();
    // The wanted thigh-to-sole distance: a line of 20 met at 0.6 gives 12, while one met at 0.2
    // gives 4 and is raised to 5. Lengths and directions are all measured before the first turn,
    // so both bends solve the same triangle.
    const float d = std::fmax((s - thigh).Length() * std::fmin(h, 1.0f), 5.0f);
    const Vector3 axis = u.Cross(o).Normalized();
    sk.TurnBoneOffsetOnly(leg.thigh, axis, ClampedAcos(u.Dot(o)) - BodyCornerAngle(d, k, qLength));
    sk.TurnBoneOffsetOnly(leg.lower, axis, ClampedAcos(-q.Dot(u)) - BodyCornerAngle(qLength, k, d));
}

} // namespace

void hero::TurnBodyInDive() {
    HeroSkeletonControl &sk = skeletonControl;
    // Only the heading is corrected: the root-to-head line is flattened, so the clip's pitch
    // survives. The dot product below is a cosine only while diveVector's horizontal part has unit
    // length.
    Vector3 d = sk.Position(HERO_SK_HEAD) - sk.Position(HERO_SK_ROOT);
    d.y = 0.0f;
    d.Normalize();
    float angle = ClampedAcos(d.x * diveVector.x + d.z * diveVector.z);
    // The arc cosine has no sign, so the cross product supplies it. A body along +z diving along
    // +x gives −1 here and keeps +90 degrees; diving along −x gives +1 and becomes −90.
    if (d.x * diveVector.z - d.z * diveVector.x > 0.0f) {
        angle = -angle;
    }
    sk.TurnBoneOffsetOnly(HERO_SK_ROOT, kBodyUp, angle);
}

void hero::AimStationaryGun() {
    if (!animController) {
        return;
    }
    const HeroAnimDef *main = HeroCurrentRow(animController);
    const float fraction = HeroCurrentAnimTime(animController);
    // Hand and weight come from the outgoing row alone, without blending across a fade. A missing
    // row or callback yields no gun bone or a weight of 0, which skips the hand's reach but still
    // poses the body and legs.
    const int gunBone = main && main->gunBone ? main->gunBone(fraction) : HERO_GUN_BONE_NONE;
    const float w = main && main->aimWeight4 ? main->aimWeight4(fraction, 0.0f, frameSteps) : 0.0f;
    AimStationaryGunPose(gunBone, w);
}

void hero::AimStationaryGunPose(int gunBone, float w) {
    HeroSkeletonControl &sk = skeletonControl;
    // Foot and toe places must be saved before the body moves, since they are the targets the legs
    // are bent back to afterwards.
    Vector3 feet[2], toes[2];
    for (int i = 0; i < 2; ++i) {
        feet[i] = sk.Position(kBodyLegs[i].foot);
        toes[i] = sk.Position(kBodyLegs[i].toe);
    }
    // The body slides sideways with the gun's turn and sinks up to 3.
    const float a = WrapAngle(gunHeading - heading);
    if (a != 0.0f) {
        const float s = std::sin(a);
        // With heading 0 and the gun turned 30 degrees, the sine is 0.5 and the body moves by (−4,
        // −1.5, 0). The sink uses the absolute value, so it is downward for either side.
        BodyShift(sk, Vector3{-std::cos(heading), 0.0f, std::sin(heading)} * (8.0f * s) -
                          Vector3{0.0f, 3.0f * std::fabs(s), 0.0f});
        sk.TurnBone(HERO_SK_HIPS, kBodyUp, a, false);
        sk.TurnBone(HERO_SK_SPINE1, {std::sin(heading), 0.0f, std::cos(heading)}, a / 2.0f, false);
    }
    // Aiming up lowers it, at most by 8 sin 20°.
    const float up = sk.weaponFrame.muzzle.at.y;
    if (up > 0.0f) {
        BodyShift(sk, {0.0f, -8.0f * std::fmin(up, std::sin(0.34906587f)), 0.0f});
    }
    for (int i = 0; i < 2; ++i) {
        BodyLegBack(sk, kBodyLegs[i], feet[i], toes[i]);
    }
    // The hand goes last because the slides and turns above all move the shoulder it reaches from.
    ReachGunHandle(gunBone, w);
}

void hero::ReachGunHandle(int gunBone, float w) {
    const RzV3d *handle = weapons.held ? weapons.held->GetHandlePosition() : nullptr;
    if (!handle || w == 0.0f) {
        return;
    }
    int shoulderBone, upperBone, forearmBone, endBone;
    if (gunBone == HERO_GUN_BONE_RIGHT) {
        shoulderBone = HERO_SK_RIGHT_SHOULDER, upperBone = HERO_SK_RIGHT_UPPER_ARM;
        forearmBone = HERO_SK_RIGHT_FOREARM, endBone = HERO_SK_RIGHT_GUN;
    } else if (gunBone == HERO_GUN_BONE_LEFT) {
        shoulderBone = HERO_SK_LEFT_SHOULDER, upperBone = HERO_SK_LEFT_UPPER_ARM;
        forearmBone = HERO_SK_LEFT_FOREARM, endBone = HERO_SK_LEFT_GUN;
    } else {
        return;
    }
    HeroSkeletonControl &sk = skeletonControl;
    const Vector3 h = ToVector3(*handle);
    Vector3 e = h - sk.Position(upperBone);
    // Only 92 percent of the arm's length counts as reach, so the elbow stays bent. Two bones of
    // 10 give 18.4, at which the elbow is still at about 134 degrees.
    const float reach = 0.92f * ((sk.Position(endBone) - sk.Position(forearmBone)).Length() +
                                 (sk.Position(forearmBone) - sk.Position(upperBone)).Length());
    if (e.Length() > reach) {
        // The shoulder reaches toward the handle, up to 25 degrees.
        const Vector3 e2 = h - sk.Position(shoulderBone);
        const Vector3 dd = sk.Position(upperBone) - sk.Position(shoulderBone);
        // The shoulder angle that would bring the upper arm's root within reach of the handle,
        // less the present one. A negative result turns it toward the handle, and the limit
        // applies before the weight.
        float k = BodyCornerAngle(dd.Length(), e2.Length(), reach) - HeroAngleBetween(dd, e2);
        k = std::min(std::max(k, -0.43633232f), 0.43633232f);
        HeroTurnBoneSplit(sk, shoulderBone, e2.Cross(dd).Normalized(), k * w, k, false);
        // The shoulder's turn moved the root of the arm, so the line to the handle is measured
        // afresh.
        e = h - sk.Position(upperBone);
    }
    {
        const Vector3 dd = sk.Position(endBone) - sk.Position(upperBone);
        // Swings the arm so its root-to-hand line lies along the line to the handle; the two bends
        // after it then set the length.
        const float angle = -HeroAngleBetween(e, dd);
        HeroTurnBoneSplit(sk, upperBone, e.Cross(dd).Normalized(), angle * w, angle, false);
    }
    Vector3 arm = sk.Position(forearmBone) - sk.Position(upperBone);
    Vector3 hand = sk.Position(endBone) - sk.Position(forearmBone);
    const Vector3 axis = e.Cross(arm).Normalized();
    sk.TurnBone(upperBone, axis,
                (BodyCornerAngle(arm.Length(), e.Length(), hand.Length()) - HeroAngleBetween(arm, e)) * w, false);
    arm = sk.Position(forearmBone) - sk.Position(upperBone);
    hand = sk.Position(endBone) - sk.Position(forearmBone);
    // Arm and hand both point away from the body, so the elbow's inner angle is 180 degrees less
    // the angle between them. The positions were read again because the upper arm has just turned.
    sk.TurnBone(forearmBone, axis,
                (BodyCornerAngle(arm.Length(), hand.Length(), e.Length()) - (kPi - HeroAngleBetween(arm, hand))) *
                    w,
                false);
}

void hero::ConformToGround() {
    HeroSkeletonControl &sk = skeletonControl;
    // The body tilted onto the ground, at most 30 degrees.
    {
        const Vector3 rootUp = ToVector3(sk.World(HERO_SK_ROOT).up);
        const float c = std::min(std::max(groundSample.normal.Dot(rootUp), -1.0f), 1.0f);
        // The stages build on each other: the whole body tilts first, and the hips, legs and upper
        // body are probed from where that leaves them. On a 45 degree slope the tilt stops at 30.
        sk.TurnBone(HERO_SK_ROOT, rootUp.Cross(groundSample.normal).Normalized(),
                    std::fmin(ClampedAcos(c), kBody30Degrees), false);
    }
    // The hips lifted clear of what lies across the belly.
    if (sk.bones[HERO_SK_HIPS].Present() && sk.bones[HERO_SK_SPINE1].Present()) {
        const Vector3 along = sk.Position(HERO_SK_SPINE1) - sk.Position(HERO_SK_HIPS);
        const float l = along.Length();
        const RzAffineMatrix f = BodyFrameAlong(along.Normalized(), sk.Position(HERO_SK_HIPS));
        Vector3 p;
        if (l > 0.0f && ProbeSteepestCrossing(&f, {0.0f, -0.5f, 0.0f}, {l, 0.5f, l}, &p)) {
            // An obstacle 2 high at 8 along the bone gives 0.245 × 1.1 = 0.27 radians, about 15
            // degrees, a tenth more than just touching it.
            sk.TurnBone(HERO_SK_HIPS, ToVector3(sk.World(HERO_SK_HIPS).right),
                        std::fmin(std::atan2(p.z, p.x) * 1.1f, kBody30Degrees), false);
        }
    }
    // Only the left thigh may also turn sideways out of an obstacle; the right leg just bends.
    BodyLegToGround(sk, kBodyLegs[0], true);
    BodyLegToGround(sk, kBodyLegs[1], false);
    // Head, spine and arms bent away from what lies ahead of the head.
    if (!sk.bones[HERO_SK_HEAD].Present() || !sk.bones[HERO_SK_SPINE1].Present()) {
        return;
    }
    const Vector3 n = ToVector3(sk.World(HERO_SK_NECK).up);
    // The probed line runs 2 past the head bone along the neck, so the skull is covered as well as
    // the joint.
    const Vector3 v = sk.Position(HERO_SK_HEAD) + n * 2.0f - sk.Position(HERO_SK_SPINE1);
    const float l = v.Length();
    const RzAffineMatrix f = BodyFrameAlong(v.Normalized(), sk.Position(HERO_SK_SPINE1));
    Vector3 p;
    if (!(l > 0.0f) || !ProbeSteepestCrossing(&f, {0.0f, -0.5f, 0.0f}, {l, 0.5f, l}, &p) || !(p.x > 0.0f)) {
        return;
    }
    float theta = std::atan2(p.z, p.x);
    const Vector3 rootRight = ToVector3(sk.World(HERO_SK_ROOT).right);
    // The head gets a turn of its own only above 30 degrees, and the 60 degree cap set here also
    // holds for the spine and arms below. At 40 degrees the head turns 40, each spine bone 20, the
    // upper arms −40 and the forearms −12.
    if (theta > kBody30Degrees) {
        theta = std::fmin(theta, kBody60Degrees);
        sk.TurnBone(HERO_SK_HEAD, rootRight, theta, false);
    }
    for (int bone : {HERO_SK_SPINE1, HERO_SK_SPINE2, HERO_SK_SPINE3}) {
        sk.TurnBone(bone, ToVector3(sk.World(bone).right), theta / 2.0f, false);
    }
    sk.TurnBone(HERO_SK_RIGHT_UPPER_ARM, rootRight, -theta, false);
    sk.TurnBone(HERO_SK_RIGHT_FOREARM, rootRight, -0.3f * theta, false);
    sk.TurnBone(HERO_SK_LEFT_UPPER_ARM, rootRight, -theta, false);
    sk.TurnBone(HERO_SK_LEFT_FOREARM, rootRight, -0.3f * theta, false);
}

void hero::AimForButton() { AimForButtonPose(UpdateAimWeight()); }

void hero::AimForButtonPose(float w) {
    HeroSkeletonControl &sk = skeletonControl;
    // The yaw correction shrinks as the camera pitches, to half at 60 degrees. The shares 0.5, 0.3
    // and 0.2 add up to the whole: 40 degrees at full weight and level pitch splits into 20, 12
    // and 8.
    const float c = camera.pitch == 0.0f ? 1.0f : std::cos(camera.pitch);
    const float t = WrapAngle(camera.yaw - heading) * c * w;
    sk.TurnBone(HERO_SK_SPINE1, kBodyUp, 0.5f * t, true);
    sk.TurnBone(HERO_SK_SPINE2, kBodyUp, 0.3f * t, true);
    sk.TurnBone(HERO_SK_SPINE3, kBodyUp, 0.2f * t, true);
    if (1.0f - w == 0.0f) {
        return;
    }
    // As the aim weight falls the right hand's line swings toward the
    // button.
    const struct {
        int bone;
        float factor;
    } turns[] = {{HERO_SK_SPINE1, 0.5f}, {HERO_SK_SPINE2, 0.6f}, {HERO_SK_SPINE3, 1.0f}};
    // The hand's line is measured again for each bone, so every factor applies to what is left. At
    // weight 0 the first takes half, the second 0.6 of the remaining half and the last the rest,
    // roughly the same 50, 30 and 20 percent split as above.
    for (const auto &turn : turns) {
        RzAffineMatrix line;
        RzAffineMatrixSetIdentity(&line);
        Vector3 at = sk.Position(HERO_SK_RIGHT_GUN) - sk.Position(HERO_SK_RIGHT_UPPER_ARM);
        at.y = 0.0f;
        line.at = ToRzV3d(at.Normalized());
        line.pos = sk.World(HERO_SK_RIGHT_GUN).pos;
        const float yaw = AimYawCorrection(sk.Position(turn.bone), line, actionPoint);
        sk.TurnBone(turn.bone, kBodyUp, yaw * (1.0f - w) * turn.factor, false);
    }
}
