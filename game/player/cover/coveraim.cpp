// Aiming in cover: the cover rows carry three aim types. At a wall, a pillar
// or crouched in cover (type 2) the body straightens and the gun levels
// while the camera looks out past the edge, leans sideways while it looks
// along the surface, and always twists toward the camera. Popping up over
// crouch cover (type 3) lifts the hips on the cover-side leg with that foot
// planted, the other leg reaching back to its own foot. Blind fire over
// crouch cover (type 4) leans the spine toward the camera on the cover side.
// All three end with the line of fire swung and pitched onto the target.
#include "coveraim.h"

#include <cmath>

#include "clampedacos.h"
#include "hero.h"
#include "heroaim.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroposes.h"
#include "heroservices.h"
#include "probecontext.h"

namespace {

const Vector3 kCoverAimUp = {0.0f, 1.0f, 0.0f};
const int kCoverSpine[3] = {HERO_SK_SPINE1, HERO_SK_SPINE2, HERO_SK_SPINE3};

struct CoverGunArm {
    int upper, forearm, hand;
};

bool CoverChooseGunArm(int gunBone, CoverGunArm *arm) {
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

int CoverMainGunBone(AnimController *controller) {
    const HeroAnimDef *row = HeroCurrentRow(controller);
    return row && row->gunBone ? row->gunBone(HeroCurrentAnimTime(controller)) : HERO_GUN_BONE_NONE;
}

// The hand the hero's weapon aims from in cover: the current row's gun bone
// when it is a hand's; HERO_GUN_BONE_NONE without a weapon or otherwise.
int CoverAimHand(hero &h) {
    if (!h.weapons.held) {
        return HERO_GUN_BONE_NONE;
    }
    const int gunBone = CoverMainGunBone(h.animController);
    return gunBone == HERO_GUN_BONE_RIGHT || gunBone == HERO_GUN_BONE_LEFT ? gunBone : HERO_GUN_BONE_NONE;
}

// Tips the bone upright: by k of its tilt, k = 1 standing it straight.
void CoverStraighten(HeroSkeletonControl &sk, int bone, float k) {
    const Vector3 up = ToVector3(sk.World(bone).up);
    const Vector3 axis = Vector3{-up.z, 0.0f, up.x}.Normalized();
    const float len = up.Length();
    sk.TurnBone(bone, axis, (len > 0.0f ? ClampedAcos(up.y / len) : 0.0f) * k, true);
}

void CoverStraightenSpine(HeroSkeletonControl &sk, float k) {
    for (int bone : kCoverSpine) {
        CoverStraighten(sk, bone, k);
    }
}

// The head rolled by acos(−r.y) of its right axis r, times weight, about
// the horizontal across r; the weapon does not follow.
void CoverTurnHead(HeroSkeletonControl &sk, float weight) {
    const Vector3 r = ToVector3(sk.World(HERO_SK_HEAD).right);
    const Vector3 axis = Vector3{r.z, 0.0f, -r.x}.Normalized();
    sk.TurnBone(HERO_SK_HEAD, axis, ClampedAcos(-r.y) * weight, false);
}

// The spine leaning back up while the camera looks down.
void CoverPitchSpine(hero &h, float w) {
    if (!(h.camera.pitch < 0.0f)) {
        return;
    }
    const float factors[3] = {-0.5f, -0.3f, -0.2f};
    for (int i = 0; i < 3; ++i) {
        const RzAffineMatrix frame = h.BuildHeadingFrame(kCoverSpine[i]);
        h.skeletonControl.TurnBone(kCoverSpine[i], ToVector3(frame.right), w * h.camera.pitch * factors[i], true);
    }
}

// The line of fire swung about the vertical by the spine and then pitched
// by the gun arm onto the target.
void CoverPitchArm(hero &h, const CoverGunArm &arm, float n) {
    const RzAffineMatrix frame = h.BuildHeadingFrame(arm.upper);
    const Vector3 t = PointUnrotateAboutPivot(&frame, h.camera.aimTarget);
    RzAffineMatrix m;
    MatrixUnrotateAboutPivot(&frame, &h.skeletonControl.weaponFrame.muzzle, &m);
    h.skeletonControl.TurnBone(arm.upper, ToVector3(frame.right),
                               AimPitchCorrection(ToVector3(frame.pos), m, t) * n, true);
}

void CoverAimCorrections(hero &h, const CoverGunArm &arm, float n) {
    if (n == 0.0f) {
        return;
    }
    HeroSkeletonControl &sk = h.skeletonControl;
    const float factors[3] = {0.5f, 0.6f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const float turn = AimYawCorrection(sk.Position(kCoverSpine[i]), sk.weaponFrame.muzzle, h.camera.aimTarget);
        sk.TurnBone(kCoverSpine[i], kCoverAimUp, turn * n * factors[i], true);
    }
    CoverPitchArm(h, arm, n);
}

// Turns the bone about a ⨯ b by scale times the angle between a and b (1
// brings a onto b); the weapon is left alone.
void CoverTurnOnto(HeroSkeletonControl &sk, int bone, const Vector3 &a, const Vector3 &b, float scale) {
    sk.TurnBone(bone, a.Cross(b).Normalized(), HeroAngleBetween(a, b) * scale, false);
}

// The cover-side leg straightens with its foot kept where it was, the
// skeleton lifting over it; the other leg reaches back to its own foot.
void CoverLiftOnLeg(hero &h, float s) {
    HeroSkeletonControl &sk = h.skeletonControl;
    const bool rightFirst = h.cover.side == 2;
    const int thigh1 = rightFirst ? HERO_SK_RIGHT_THIGH : HERO_SK_LEFT_THIGH;
    const int knee1 = rightFirst ? HERO_SK_RIGHT_LOWER_LEG : HERO_SK_LEFT_LOWER_LEG;
    const int foot1 = rightFirst ? HERO_SK_RIGHT_FOOT : HERO_SK_LEFT_FOOT;
    const int toe1 = rightFirst ? HERO_SK_RIGHT_TOE : HERO_SK_LEFT_TOE;
    const int thigh2 = rightFirst ? HERO_SK_LEFT_THIGH : HERO_SK_RIGHT_THIGH;
    const int knee2 = rightFirst ? HERO_SK_LEFT_LOWER_LEG : HERO_SK_RIGHT_LOWER_LEG;
    const int foot2 = rightFirst ? HERO_SK_LEFT_FOOT : HERO_SK_RIGHT_FOOT;
    const int toe2 = rightFirst ? HERO_SK_LEFT_TOE : HERO_SK_RIGHT_TOE;
    const Vector3 f1 = sk.Position(foot1);
    const Vector3 d1 = sk.Position(toe1) - f1;
    const Vector3 f2 = sk.Position(foot2);
    const Vector3 t2 = sk.Position(toe2);

    // The thigh toward straight down by s of its angle from it.
    {
        const Vector3 v = sk.Position(knee1) - sk.Position(thigh1);
        const float len = v.Length();
        sk.TurnBone(thigh1, Vector3{v.z, 0.0f, -v.x}.Normalized(), (len > 0.0f ? ClampedAcos(-v.y / len) : 0.0f) * s,
                    false);
    }
    // The shin back toward where the foot was, the foot keeping its
    // direction.
    {
        const Vector3 knee = sk.Position(knee1);
        const Vector3 now = sk.Position(foot1) - knee;
        const Vector3 was = f1 - knee;
        CoverTurnOnto(sk, knee1, now, was, 2.0f * s);
        CoverTurnOnto(sk, foot1, sk.Position(toe1) - sk.Position(foot1), d1, 1.0f);
    }
    // The whole skeleton and the weapon moved so the foot is planted again.
    const Vector3 delta = f1 - sk.Position(foot1);
    HeroBone &root = sk.bones[HERO_SK_ROOT];
    if (root.Present()) {
        const Vector3 local = ProbeDirToLocal(&root.world, delta);
        root.offsetTranslation = ToRzV3d(ToVector3(root.offsetTranslation) + local);
    }
    sk.weaponFrame.Translate(delta);
    HeroBone::TranslateTree(&root, delta);

    // The other leg: first swung so its foot lies on the line to where it
    // was, then bent at the knee until it reaches it (law of cosines).
    {
        const Vector3 hip = sk.Position(thigh2);
        const Vector3 g = f2 - hip;
        if (delta.LengthSquared() != 0.0f) {
            const Vector3 f = sk.Position(foot2) - hip;
            sk.TurnBone(thigh2, g.Cross(f).Normalized(), -HeroAngleBetween(f, g), false);
        }
        // Read after the swing: the angles are those of the leg as it is.
        const Vector3 a = sk.Position(knee2) - hip;
        const Vector3 b = sk.Position(foot2) - sk.Position(knee2);
        const float al = a.Length(), bl = b.Length(), gl = g.Length();
        const Vector3 axis = g.Cross(a).Normalized();
        if (al > 0.0f && bl > 0.0f && gl > 0.0f) {
            if (gl < al + bl) {
                const float hipWant = ClampedAcos((al * al + gl * gl - bl * bl) / (2.0f * gl * al));
                const float kneeWant = ClampedAcos((al * al + bl * bl - gl * gl) / (2.0f * al * bl));
                sk.TurnBone(thigh2, axis, hipWant - HeroAngleBetween(a, g), false);
                sk.TurnBone(knee2, axis, kneeWant - (kPi - HeroAngleBetween(a, b)), false);
            } else {
                sk.TurnBone(thigh2, axis, -HeroAngleBetween(a, g), false);
                sk.TurnBone(knee2, axis, HeroAngleBetween(a, b), false);
            }
        }
        const Vector3 foot = sk.Position(foot2);
        CoverTurnOnto(sk, foot2, sk.Position(toe2) - foot, t2 - foot, 1.0f);
    }
}

// The muzzle's up axis without its part along n.
Vector3 CoverRollReference(const HeroSkeletonControl &sk, const Vector3 &n) {
    const Vector3 up = ToVector3(sk.weaponFrame.muzzle.up);
    return up - n * up.Dot(n);
}

} // namespace

void CoverAimInCoverPose(hero &h, int gunBone, float w, float n) {
    CoverGunArm arm;
    if (!CoverChooseGunArm(gunBone, &arm)) {
        return;
    }
    HeroSkeletonControl &sk = h.skeletonControl;
    const float c = h.cover.heading;
    const float y = h.camera.yaw;
    const Vector3 out = {-std::sin(c), 0.0f, -std::cos(c)};
    const float k = -std::cos(y - c);
    const float u = std::sin(c - y);
    int branch = 0;  // 1 looking out past the edge, 2 looking along the surface
    if (h.cover.side == 1) {
        branch = u >= 0.0f ? 1 : 2;
    } else if (h.cover.side == 2) {
        branch = u <= 0.0f ? 1 : 2;
    }
    if (branch == 1) {
        const float v = (k + 1.0f) * w;
        if (v != 0.0f) {
            CoverStraightenSpine(sk, v);
            // The gun rolled level about its barrel. A barrel pointing
            // straight up or down has no level to roll to.
            Vector3 r = ToVector3(sk.weaponFrame.muzzle.right);
            Vector3 a = ToVector3(sk.weaponFrame.muzzle.at);
            if (r.y > 0.0f) {
                r = -1.0f * r;
                a = -1.0f * a;
            }
            const float flat = std::sqrt(a.x * a.x + a.z * a.z);
            if (flat > 1e-6f) {
                sk.TurnBone(arm.upper, a.Normalized(), ClampedAcos((r.x * a.z - r.z * a.x) / flat) * v, true);
            }
            const float full = std::fmin(1.0f, std::fabs(WrapAngle(h.heading - h.camera.yaw)) * 1.9098593f);
            CoverTurnHead(sk, full * w);
        }
    } else if (branch == 2) {
        const float l = WrapAngle(h.heading - h.camera.yaw) * w;
        if (l != 0.0f) {
            const float factors[3] = {0.5f, 0.3f, 0.2f};
            for (int i = 0; i < 3; ++i) {
                sk.TurnBone(kCoverSpine[i], out, factors[i] * l, true);
            }
        }
    }
    const float t = WrapAngle(h.camera.yaw - h.heading) * w;
    sk.TurnBone(arm.upper, kCoverAimUp, 0.5f * t, true);
    sk.TurnBone(HERO_SK_SPINE1, kCoverAimUp, 0.25f * t, true);
    sk.TurnBone(HERO_SK_SPINE2, kCoverAimUp, 0.15f * t, true);
    sk.TurnBone(HERO_SK_SPINE3, kCoverAimUp, 0.1f * t, true);
    CoverPitchSpine(h, w);
    CoverAimCorrections(h, arm, n);
}

void CoverAimOverCrouchCoverPose(hero &h, int gunBone, float w, float n) {
    CoverGunArm arm;
    if (!CoverChooseGunArm(gunBone, &arm)) {
        return;
    }
    HeroSkeletonControl &sk = h.skeletonControl;
    const Vector3 n0 = (sk.Position(arm.hand) - sk.Position(arm.forearm)).Normalized();
    const Vector3 r0 = CoverRollReference(sk, n0);
    if (h.camera.pitch > 0.0f) {
        const float p = std::fmin(h.camera.pitch, 0.3926991f) * w;  // full at 22.5 degrees
        const float q = p * 1.2732395f;
        const float s = p * 1.0185916f;
        CoverLiftOnLeg(h, s);
        CoverStraightenSpine(sk, q);
        // The gun keeps the roll it had about the forearm.
        const Vector3 n1 = (sk.Position(arm.hand) - sk.Position(arm.forearm)).Normalized();
        const Vector3 r1 = CoverRollReference(sk, n1);
        const float roll = HeroAngleBetween(r1, r0);
        sk.TurnBone(arm.forearm, n1, r1.Cross(r0).Dot(n1) >= 0.0f ? roll : -roll, true);
        // The elbow bends to bring the gun up over the cover.
        const Vector3 right = ToVector3(sk.weaponFrame.muzzle.right);
        const Vector3 axis = Vector3{right.x, 0.0f, right.z}.Normalized();
        sk.TurnBone(arm.upper, axis, -2.0f * p, true);
        sk.TurnBone(arm.forearm, axis, 2.0f * p, true);
    }
    CoverTurnHead(sk, w);
    const float t = WrapAngle(h.camera.yaw - h.heading) * w;
    sk.TurnBone(HERO_SK_SPINE1, kCoverAimUp, 0.5f * t, true);
    sk.TurnBone(HERO_SK_SPINE2, kCoverAimUp, 0.3f * t, true);
    sk.TurnBone(HERO_SK_SPINE3, kCoverAimUp, 0.2f * t, true);
    CoverPitchSpine(h, w);
    CoverAimCorrections(h, arm, n);
}

bool CoverBlindFireLeans(const hero &h) {
    const float u = std::sin(h.cover.heading - h.camera.yaw);
    return (h.cover.side == 1 && u <= 0.0f) || (h.cover.side == 2 && u >= 0.0f);
}

void CoverAimBlindOverCoverPose(hero &h, int gunBone, float w, float n) {
    CoverGunArm arm;
    if (!CoverChooseGunArm(gunBone, &arm)) {
        return;
    }
    HeroSkeletonControl &sk = h.skeletonControl;
    if (CoverBlindFireLeans(h)) {
        const float v = (1.0f - std::cos(h.cover.heading - h.camera.yaw)) * w * 0.5f;
        if (v != 0.0f) {
            CoverStraightenSpine(sk, v);
            const float t = WrapAngle(h.camera.yaw - h.heading) * w * 0.8f;
            const float factors[3] = {0.5f, 0.3f, 0.2f};
            for (int i = 0; i < 3; ++i) {
                sk.TurnBone(kCoverSpine[i], ToVector3(sk.World(kCoverSpine[i]).up).Normalized(), factors[i] * t, true);
            }
        }
    }
    if (n == 0.0f) {
        return;
    }
    const float turn = AimYawCorrection(sk.Position(arm.upper), sk.weaponFrame.muzzle, h.camera.aimTarget);
    sk.TurnBone(arm.upper, kCoverAimUp, turn * n, true);
    CoverPitchArm(h, arm, n);
}

void hero::AimInCover() {
    const float w = UpdateAimWeight();
    const int gunBone = CoverAimHand(*this);
    if (gunBone == HERO_GUN_BONE_NONE) {
        return;
    }
    CoverAimInCoverPose(*this, gunBone, w, UpdateAimBlendWeight());
}

void hero::AimOverCrouchCover() {
    const float w = UpdateAimWeight();
    const int gunBone = CoverAimHand(*this);
    if (gunBone == HERO_GUN_BONE_NONE) {
        return;
    }
    CoverAimOverCrouchCoverPose(*this, gunBone, w, UpdateAimBlendWeight());
}

void hero::AimBlindOverCover() {
    const int gunBone = CoverAimHand(*this);
    if (gunBone == HERO_GUN_BONE_NONE) {
        return;
    }
    // The aim weight moves only while the lean applies.
    const float w = CoverBlindFireLeans(*this) ? UpdateAimWeight() : 0.0f;
    CoverAimBlindOverCoverPose(*this, gunBone, w, UpdateAimBlendWeight());
}
