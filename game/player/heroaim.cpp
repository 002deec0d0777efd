// Upper-body aiming (aim type 1): the legs keep the animated gait while the
// torso twists toward the camera's yaw, the gun arm and the spine turn until
// the line of fire meets the aim target, and the arm pitches toward it
// within limits that depend on crouching. A target behind the muzzle pulls
// the weapon back; a blocked barrel raises it and keeps it from firing.
#include "heroaim.h"

#include <cmath>
#include <utility>

#include "clampedacos.h"
#include "collisionstate.h"
#include "colllasthit.h"
#include "cweapon.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocomotion.h"
#include "heroposes.h"
#include "heroservices.h"
#include "probecontext.h"

namespace {

const Vector3 kAimUp = {0.0f, 1.0f, 0.0f};
const float kAimLimitStep = 0.06981317f;  // 4 degrees per 1/60 s

// The arm bones of the gun hand (the "M60" or "M60_2" bone slot).
struct AimGunArm {
    int upper, forearm, hand;
};

bool ChooseAimGunArm(int gunBone, AimGunArm *arm) {
    if (gunBone == HERO_GUN_BONE_RIGHT) {
        *arm = {HERO_SK_RIGHT_UPPER_ARM, HERO_SK_RIGHT_FOREARM, HERO_SK_RIGHT_HAND};
        return true;
    }
    if (gunBone == HERO_GUN_BONE_LEFT) {
        *arm = {HERO_SK_LEFT_UPPER_ARM, HERO_SK_LEFT_FOREARM, HERO_SK_LEFT_HAND};
        return true;
    }
    return false;
}

// The gun bone the main row names at its play fraction (none without one).
int AimMainGunBone(AnimController *controller) {
    const HeroAnimDef *row = HeroCurrentRow(controller);
    return row && row->gunBone ? row->gunBone(HeroCurrentAnimTime(controller)) : HERO_GUN_BONE_NONE;
}

// A point of the matrix's own space in the world.
Vector3 AimTransformPoint(const RzAffineMatrix &m, const Vector3 &p) {
    return ToVector3(m.right) * p.x + ToVector3(m.up) * p.y + ToVector3(m.at) * p.z + ToVector3(m.pos);
}

// Moves a limit toward its goal by step, landing on it when it would pass.
float AimMoveLimit(float value, float goal, float step) {
    if (value < goal) {
        return std::fmin(value + step, goal);
    }
    return std::fmax(value - step, goal);
}

} // namespace

float AimCorrection(const Vector3 &bone, const RzAffineMatrix &muzzle, const Vector3 &target, bool pitch) {
    // Two components: x (or y for the pitch) and z.
    const auto plane = [pitch](const Vector3 &v) { return Vector3{pitch ? v.y : v.x, 0.0f, v.z}; };
    const Vector3 a = plane(ToVector3(muzzle.at));
    const Vector3 mb = plane(ToVector3(muzzle.pos) - bone);
    const Vector3 g = plane(target - bone);
    const float aa = a.Dot(a);
    const float k = aa > 0.0f ? mb.Dot(a) / aa : 0.0f;
    const Vector3 f = mb - a * k;  // from the bone to the nearest point of the line of fire
    const float fl = f.Length(), gl = g.Length();
    if (!(fl > 1e-6f * (gl + 1.0f))) {
        // The line of fire runs through the bone: the plain angle from the
        // barrel's direction to the target's.
        if (aa == 0.0f || gl == 0.0f) {
            return 0.0f;
        }
        return WrapAngle(std::atan2(a.z * g.x - a.x * g.z, a.x * g.x + a.z * g.z));
    }
    const float alpha = HeroAngleBetween(f, g);
    const float beta = gl > 0.0f ? ClampedAcos(std::fmin(fl / gl, 1.0f)) : 0.0f;
    const float s = g.z * f.x - g.x * f.z;
    const float side = f.x * a.z - f.z * a.x;
    float result;
    if (side >= 0.0f) {
        result = s > 0.0f ? beta - alpha : alpha + beta;
    } else {
        result = s > 0.0f ? -(alpha + beta) : alpha - beta;
    }
    return WrapAngle(result);
}

float AimYawCorrection(const Vector3 &bone, const RzAffineMatrix &muzzle, const Vector3 &target) {
    return AimCorrection(bone, muzzle, target, false);
}

float AimPitchCorrection(const Vector3 &bone, const RzAffineMatrix &muzzle, const Vector3 &target) {
    return AimCorrection(bone, muzzle, target, true);
}

float hero::UpdateAimWeight() {
    skeletonControl.aimWeight =
        HeroBlendAimWeight(animController, HERO_AIM_WEIGHT_2, skeletonControl.aimWeight, frameSteps);
    return skeletonControl.aimWeight;
}

float hero::UpdateAimBlendWeight() {
    skeletonControl.aimBlendWeight =
        HeroBlendAimWeight(animController, HERO_AIM_WEIGHT_3, skeletonControl.aimBlendWeight, frameSteps);
    return skeletonControl.aimBlendWeight;
}

RzAffineMatrix hero::BuildHeadingFrame(int record) const {
    Vector3 at = ToVector3(skeletonControl.weaponFrame.muzzle.at);
    at.y = 0.0f;
    at.Normalize();
    RzAffineMatrix h;
    RzAffineMatrixSetIdentity(&h);
    h.at = ToRzV3d(at);
    h.up = {0.0f, 1.0f, 0.0f};
    h.right = {-at.z, 0.0f, at.x};
    h.pos = skeletonControl.World(record).pos;
    return h;
}

void hero::AimUpperBody() {
    const float a = UpdateAimWeight();
    if (!weapons.held) {
        return;
    }
    const int gunBone = AimMainGunBone(animController);
    AimGunArm arm;
    if (!ChooseAimGunArm(gunBone, &arm)) {
        return;
    }
    const float n = UpdateAimBlendWeight();
    AimUpperBodyPose(gunBone, a, n);
    const HeroAnimDef *main = HeroCurrentRow(animController);
    if (main && (main->flags & HERO_ANIM_ARM_AIM)) {
        PullWeaponBack(n);
        RaiseBlockedWeapon(n);
    }
}

void hero::AimUpperBodyPose(int gunBone, float a, float n) {
    AimGunArm arm;
    if (!ChooseAimGunArm(gunBone, &arm)) {
        return;
    }
    HeroSkeletonControl &sk = skeletonControl;
    const HeroWeaponFrame &wf = sk.weaponFrame;
    // Torso twist toward the camera's yaw, less as the camera pitches.
    const float c = camera.pitch == 0.0f ? 1.0f : std::cos(camera.pitch);
    const float y = WrapAngle(camera.yaw - heading) * c;
    sk.TurnBone(HERO_SK_SPINE1, kAimUp, 0.5f * y, true);
    sk.TurnBone(HERO_SK_SPINE2, kAimUp, 0.3f * y, true);
    sk.TurnBone(HERO_SK_SPINE3, kAimUp, 0.2f * y, true);
    // The line of fire swung onto the target about the vertical, each turn
    // measured after the one before.
    if (n != 0.0f) {
        const struct {
            int bone;
            float factor;
        } yawTurns[] = {{arm.upper, std::cos(camera.pitch) * n},
                        {HERO_SK_SPINE1, n * 0.5f},
                        {HERO_SK_SPINE2, n * 0.6f},
                        {HERO_SK_SPINE3, n * a}};
        for (const auto &t : yawTurns) {
            const float turn = AimYawCorrection(sk.Position(t.bone), wf.muzzle, camera.aimTarget) * t.factor;
            sk.TurnBone(t.bone, kAimUp, turn, true);
        }
    }
    // The pitch range narrows and lowers while crouching.
    const float step = kAimLimitStep * frameSteps;
    const bool crouching = state == HERO_STATE_CROUCHING;
    sk.pitchUpperLimit = AimMoveLimit(sk.pitchUpperLimit, crouching ? 0.34906587f : 0.7853982f, step);
    sk.pitchLowerLimit = AimMoveLimit(sk.pitchLowerLimit, crouching ? -0.87266463f : -0.34906587f, step);
    // The arm pitches toward the target within the range; the spine takes
    // what the range leaves.
    const auto pitchTurn = [&](int bone, float factor) {
        const RzAffineMatrix h = BuildHeadingFrame(bone);
        const Vector3 t = PointUnrotateAboutPivot(&h, camera.aimTarget);
        RzAffineMatrix m;
        MatrixUnrotateAboutPivot(&h, &wf.muzzle, &m);
        return std::make_pair(AimPitchCorrection(ToVector3(h.pos), m, t) * factor, ToVector3(h.right));
    };
    auto armPitch = pitchTurn(arm.upper, n);
    bool clamped = false;
    if (armPitch.first > sk.pitchUpperLimit) {
        armPitch.first = sk.pitchUpperLimit;
        clamped = true;
    } else if (armPitch.first < sk.pitchLowerLimit) {
        armPitch.first = sk.pitchLowerLimit;
        clamped = true;
    }
    sk.TurnBone(arm.upper, armPitch.second, armPitch.first, true);
    if (clamped) {
        const struct {
            int bone;
            float factor;
        } spine[] = {{HERO_SK_SPINE1, n * 0.5f}, {HERO_SK_SPINE2, n * 0.6f}, {HERO_SK_SPINE3, n}};
        for (const auto &s : spine) {
            const auto turn = pitchTurn(s.bone, s.factor);
            sk.TurnBone(s.bone, turn.second, turn.first, true);
        }
    }
}

float hero::PullWeaponBack(float n) {
    if (!weapons.held || weapons.held->IsStationary()) {
        return 0.0f;
    }
    HeroSkeletonControl &sk = skeletonControl;
    const HeroWeaponFrame &wf = sk.weaponFrame;
    AimGunArm arm;
    if (!ChooseAimGunArm(AimMainGunBone(animController), &arm)) {
        arm = {HERO_SK_RIGHT_UPPER_ARM, HERO_SK_RIGHT_FOREARM, HERO_SK_RIGHT_HAND};
    }
    const Vector3 a = ToVector3(wf.muzzle.at);
    Vector3 m = ToVector3(wf.muzzle.pos);
    if ((camera.aimTarget - m).Dot(a) >= 0.0f) {
        return 0.0f;  // the target lies in front of the muzzle
    }
    float g = (camera.aimTarget - m).Length();
    if (g > 1.0f) {
        g = (g - 1.0f) * 0.1f + 1.0f;
    }
    const Vector3 o = m - a * g;  // where the muzzle should come to
    // The hand: turned by the share of the barrel between it and the goal.
    const Vector3 hand = sk.Position(arm.hand);
    const Vector3 foot = m + a * a.Dot(hand - m);
    const float e = (m - foot).Length();
    const float handAngle = e > 0.0f ? ClampedAcos((o - foot).Length() / e) : 0.0f;
    sk.TurnBone(arm.hand, (foot - hand).Normalized(), handAngle * n * 0.5f, true);
    // The spine bends the muzzle toward the goal, each bone from where the
    // last left it.
    const struct {
        int bone;
        float factor;
    } spine[] = {{HERO_SK_SPINE1, 0.25f}, {HERO_SK_SPINE2, 0.3f}, {HERO_SK_SPINE3, 0.5f}};
    for (const auto &s : spine) {
        m = ToVector3(wf.muzzle.pos);
        const Vector3 b = sk.Position(s.bone);
        const Vector3 axis = (m - b).Cross(o - b).Normalized();
        sk.TurnBone(s.bone, axis, HeroAngleBetween(m - b, o - b) * n * s.factor, true);
    }
    // The upper arm: the elbow angle the goal needs (law of cosines) less
    // the one it has.
    m = ToVector3(wf.muzzle.pos);
    const Vector3 upper = sk.Position(arm.upper);
    const Vector3 lower = sk.Position(arm.forearm);
    const Vector3 u = lower - upper;
    const Vector3 h = o - upper;
    const Vector3 cc = m - lower;
    const float uh = u.Length() * h.Length();
    const float want = uh > 0.0f ? ClampedAcos((u.LengthSquared() + h.LengthSquared() - cc.LengthSquared()) / (2.0f * uh))
                                 : 0.0f;
    sk.TurnBone(arm.upper, h.Cross(u).Normalized(), n * 0.8f * (want - HeroAngleBetween(u, h)), true);
    // The forearm brings the muzzle the rest of the way.
    m = ToVector3(wf.muzzle.pos);
    const Vector3 elbow = sk.Position(arm.forearm);
    sk.TurnBone(arm.forearm, (m - elbow).Cross(o - elbow).Normalized(), n * HeroAngleBetween(m - elbow, o - elbow), true);
    return g;
}

void hero::RaiseBlockedWeapon(float) {
    if (!weapons.held || weapons.held->IsStationary()) {
        return;
    }
    HeroSkeletonControl &sk = skeletonControl;
    const HeroWeaponFrame &wf = sk.weaponFrame;
    // Blocked: scenery on the barrel's line up to 10 behind the muzzle, or
    // the target behind it.
    {
        const Vector3 &aimTarget = camera.aimTarget;
        CWeapon *const weapon = weapons.held;
        const Vector3 a = ToVector3(wf.muzzle.at);
        const Vector3 m = ToVector3(wf.muzzle.pos);
        const Vector3 back = m - a * 10.0f;
        if (CollSceneryLineHit(&back, &m, 1).fraction < 1.0f || (aimTarget - m).Dot(a) <= 0.0f) {
            weapon->AddFlags(WEAPON_FLAG_BLOCKED);
        }
    }
    if (!(sk.raiseAmount > 0.0f)) {
        return;
    }
    const float s = std::sin(sk.raiseAmount * 7.853982f);  // 90 degrees at the amount's limit 0.2
    AimGunArm arm;
    if (!ChooseAimGunArm(AimMainGunBone(animController), &arm)) {
        return;
    }
    // The raise weight: the crouched stances keep the shoulders, the crouch
    // to stand row gives its play fraction.
    const auto raiseOf = [](const HeroAnimDef *row, float fraction) {
        if (!row) {
            return 0.0f;
        }
        if (row->id == HERO_ANIM_C_TO_STAND) {
            return fraction;
        }
        return row->stanceClass == HERO_STANCE_CROUCH_IDLE || row->stanceClass == HERO_STANCE_CROUCH_MOVING ? 0.0f
                                                                                                          : 1.0f;
    };
    const float f = HeroAnimFadeRemaining(animController);
    const float r = (1.0f - f) * raiseOf(HeroIncomingRow(animController), HeroIncomingAnimTime(animController)) +
                    f * raiseOf(HeroCurrentRow(animController), HeroCurrentAnimTime(animController));
    if (r != 0.0f) {
        // Shoulders squared to the hips.
        Vector3 hipsLeft = -1.0f * ToVector3(sk.World(HERO_SK_HIPS).right);
        hipsLeft.y = 0.0f;
        hipsLeft.Normalize();
        for (int bone : {HERO_SK_SPINE1, HERO_SK_SPINE2, HERO_SK_SPINE3}) {
            Vector3 v = ProbeDirToLocal(&sk.World(bone),
                                        sk.Position(HERO_SK_RIGHT_UPPER_ARM) - sk.Position(HERO_SK_LEFT_UPPER_ARM));
            Vector3 m = ProbeDirToLocal(&sk.World(HERO_SK_SPINE1), hipsLeft);
            v.y = m.y = 0.0f;
            sk.TurnBone(bone, ToVector3(sk.World(bone).up), HeroAngleBetween(v, m) * r * s * 0.3f, true);
        }
    }
    // The elbow and hand points of the raised pose, in the chest's space.
    const Vector3 p1 = AimTransformPoint(sk.World(HERO_SK_SPINE3), {-3.32473f, -1.203f, 2.66598f});
    const Vector3 p2 = AimTransformPoint(sk.World(HERO_SK_SPINE3),
                                      {-0.407227f, (1.0f - r) * -0.33393f + r * -2.33393f, 3.04574f});
    // The upper arm toward the elbow point, then twisted so the hand comes
    // round to the hand point.
    {
        const Vector3 upper = sk.Position(arm.upper);
        const Vector3 u = sk.Position(arm.forearm) - upper;
        const Vector3 m = (p1 - upper).Normalized();
        const float ul = u.Length();
        sk.TurnBone(arm.upper, u.Cross(m).Normalized(), (ul > 0.0f ? ClampedAcos(u.Dot(m) / ul) : 0.0f) * s, true);
    }
    {
        const Vector3 upper = sk.Position(arm.upper);
        const Vector3 n = (sk.Position(arm.forearm) - upper).Normalized();
        // The along-axis part is taken from the base point, not added: V and
        // W keep twice their part along the axis.
        const auto q = [&](const Vector3 &x) { return upper - n * (x - upper).Dot(n); };
        const Vector3 hand = sk.Position(arm.hand);
        sk.TurnBone(arm.upper, n, -HeroAngleBetween(hand - q(hand), p2 - q(p2)) * s, true);
    }
    // The forearm toward the hand point; the gun along the forearm.
    {
        const Vector3 elbow = sk.Position(arm.forearm);
        const Vector3 c = sk.Position(arm.hand) - elbow;
        const Vector3 m = (p2 - elbow).Normalized();
        const float cl = c.Length();
        sk.TurnBone(arm.forearm, c.Cross(m).Normalized(), (cl > 0.0f ? ClampedAcos(c.Dot(m) / cl) : 0.0f) * s, true);
    }
    {
        const Vector3 c = sk.Position(arm.hand) - sk.Position(arm.forearm);
        const Vector3 a = ToVector3(wf.muzzle.at);
        const float cl = c.Length();
        sk.TurnBone(arm.hand, c.Cross(a).Normalized(), -(cl > 0.0f ? ClampedAcos(c.Dot(a) / cl) : 0.0f) * s, true);
    }
    // The forearm twisted back when the hand rolled over.
    {
        const Vector3 elbow = sk.Position(arm.forearm);
        const Vector3 hand = sk.Position(arm.hand);
        const Vector3 n = (hand - elbow).Normalized();
        const auto q = [&](const Vector3 &x) { return elbow - n * (x - elbow).Dot(n); };
        const Vector3 over = elbow + kAimUp;
        const Vector3 behind = hand - ToVector3(sk.World(arm.hand).at);
        const Vector3 v = over - q(over);
        const Vector3 w = behind - q(behind);
        if (v.Cross(w).Dot(n) < 0.0f) {
            sk.TurnBone(arm.forearm, n, HeroAngleBetween(v, w) * s, true);
        }
    }
    // The gun tilts up, 20 degrees at full raise.
    sk.TurnBone(arm.hand, ToVector3(wf.muzzle.right), 0.34906587f * s, true);
}
