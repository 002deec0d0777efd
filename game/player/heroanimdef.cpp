// The hero's animation table and the lookups over it (see heroanimdef.h).
#include "heroanimdef.h"

#include <cmath>

#include "animcontroller.h"
#include "herolocal.h"
#include "plcore/bamatrix.h"
#include "rztanim.h"
#include "rzphanim.h"

namespace {

// Gun hand over the clip: which bone slot holds the weapon at t.
int GunBone14(float) { return HERO_GUN_BONE_RIGHT; }
// For clips that keep the gun in the left hand from start to end, such as the SC and CC right-side
// idles and the crouched walking throws.
int GunBone15(float) { return HERO_GUN_BONE_LEFT; }
// No gun in either hand, as in HERO_ANIM_PLACEBOMB. AimUpperBody then stops after updating the
// first weight: it has no arm to turn, and the kept blend weight stays at its last value.
int GunBoneNone(float) { return HERO_GUN_BONE_NONE; }
// The plain 14 and 15 in these functions have to equal HERO_GUN_BONE_RIGHT and HERO_GUN_BONE_LEFT,
// because heroaim.cpp compares the answer with those names to pick the arm. Here, in the crouched
// idle throw, 0.85 of the clip still gives 15 and 0.86 gives 14.
int GunBoneG1(float t) { return t > 0.85f ? 14 : 15; }
// Changes hands at the middle; 0.5 itself already counts as the second half. It serves clips that
// lead to a right-side cover pose, whose own rows use GunBone15, so the hand agrees where one clip
// follows the other.
int GunBoneG2(float t) { return t < 0.5f ? 14 : 15; }
// For the left-side SC and PC throws: the gun moves to 15 for the throw itself and is in 14 at
// both ends. Both bounds are exclusive, so exactly 0.1 and 0.88 give 14.
int GunBoneG3(float t) { return t > 0.1f && t < 0.88f ? 15 : 14; }
// The mirror of GunBoneG3 for the right-side throws, which begin and end with the gun in 15.
int GunBoneG4(float t) { return t > 0.1f && t < 0.88f ? 14 : 15; }
// The reverse of GunBoneG2, for leaving the right side: 15 up to the middle, 14 from 0.5 on.
int GunBoneG5(float t) { return t < 0.5f ? 15 : 14; }
// A later change than in GunBoneG2, at 0.8, for HERO_ANIM_CC_LEFT_TO_RIGHT.
int GunBoneG6(float t) { return t < 0.8f ? 14 : 15; }
// An early change at 0.2. In HERO_ANIM_PC_TO_POKE_RIGHT the third weight starts to rise only at
// 0.5, so by then the aim already works on the arm that will hold the gun.
int GunBoneG7(float t) { return t < 0.2f ? 14 : 15; }
// GunBoneG3 with an earlier return at 0.8, for the left-side CC throws. WeightR20 in those rows
// starts its way back up at the same 0.8.
int GunBoneG8(float t) { return t > 0.1f && t < 0.8f ? 15 : 14; }
// From 15 to 14 with the change at 0.6, not at the middle: 0.59 gives 15, 0.6 gives 14.
int GunBoneG9(float t) { return t < 0.6f ? 15 : 14; }
// The right-side counterpart of GunBoneG8: 14 strictly between 0.1 and 0.8, else 15.
int GunBoneG10(float t) { return t > 0.1f && t < 0.8f ? 14 : 15; }
// The gun leaves the hand at the middle of the clip that leads into HERO_ANIM_PLACEBOMB. -1
// matches neither hand in ChooseAimGunArm, so the upper body isn't aimed from then on.
int GunBoneG11(float t) { return t < 0.5f ? 14 : -1; }
// Takes the gun up again past the middle on the way out of the bomb pose; 0.5 itself still gives
// -1.
int GunBoneG12(float t) { return t > 0.5f ? 14 : -1; }

// Weights. Most are shapes over t; "up" and "down" ramp the kept value by a
// tenth per frame step whatever the clip does.
float WeightZero(float, float, float) { return 0.0f; }
// Takes effect at once, whatever the weight was before; only WeightUp and WeightDown read the
// previous value.
float WeightOne(float, float, float) { return 1.0f; }
// Follows the clip from 0 at its start to 1 at its end, so a row after it can continue with
// WeightOne without a jump.
float WeightT(float t, float, float) { return t; }
// The way back of WeightT: 1 at the start, 0.75 at a quarter, 0 at the end.
float WeightOneMinusT(float t, float, float) { return 1.0f - t; }
// The ramp depends on the kept value, so the caller has to feed each result back as the next
// previous, as UpdateAimWeight does. From 0 it takes about ten frame steps to reach 1.
float WeightUp(float, float previous, float steps) {
    const float v = previous + 0.1f * steps;
    // Stops the ramp at full weight: 0.95 with one step would be 1.05 and gives 1.
    return v < 1.0f ? v : 1.0f;
}
float WeightDown(float, float previous, float steps) {
    const float v = previous - 0.1f * steps;
    return v > 0.0f ? v : 0.0f;
}
// A ramp falling from 1 to 0 over [0, a), then rising from 0 at b with the
// given slope (a rise of 0 keeps it at 0).
float EaseInOut(float t, float a, float b, float slope) {
    if (t < a) {
        // At t = 0.05 with a = 0.1 this gives 0.5.
        return (a - t) * (1.0f / a);
    }
    // The rise isn't capped, so the slope has to be 1 / (1 - b) for the weight to end at 1: b =
    // 0.8 goes with 5. This relies on t not going past 1, which SkeletonTime sees to.
    return t < b ? 0.0f : (t - b) * slope;
}
float WeightR1(float t, float, float) {
    // Runs from 1 at t = 0 down to -1 at the middle and back to 1, crossing zero at 1/6 and 5/6 of
    // the clip.
    const float a = 1.0f - 2.0f * std::sin(kPi * t);
    // The sign is tested before squaring: at the middle a is -1, whose square would bring the
    // weight back to 1 where it has to be 0. The square softens the edges: at t = 0.05 a is about
    // 0.69 and the weight about 0.47.
    return a < 0.0f ? 0.0f : a * a;
}
float WeightR2(float t, float, float) { return EaseInOut(t, 0.1f, 0.85f, 6.666668f); }
float WeightR3(float t, float, float) {
    if (t < 0.1f) return (0.1f - t) * 10.0f;
    if (t < 0.5f) return 0.0f;
    // Climbs back between 0.5 and 0.8, half way at t = 0.65, and then stays at 1 for the last
    // fifth of the bash.
    return t < 0.8f ? (t - 0.5f) * 3.3333333f : 1.0f;
}
// Past the middle this one goes negative (down to −4 at t = 0.5) and stays
// unclamped: the bash's blend leans on it.
float WeightR4(float t, float, float) {
    if (t < 0.1f) return (0.1f - t) * 10.0f;
    if (t < 0.5f) return 0.0f;
    // The value jumps from 0 to -4 at t = 0.5, climbs through 0 at 0.9 and ends at 1. It is the
    // one weight shape here that goes below 0, so code that reads HERO_AIM_WEIGHT_2 during the
    // bash must accept a negative number.
    return (t - 0.9f) * 9.999998f;
}
float WeightR5(float t, float, float) {
    if (t < 0.1f) return (0.1f - t) * 10.0f;
    if (t < 0.5f) return 0.0f;
    // Like WeightR3 but full again earlier, at 0.7: 0.6 gives 0.5. The bash row uses both, so its
    // fourth weight is back before its first.
    return t < 0.7f ? (t - 0.5f) * 5.0000005f : 1.0f;
}
// Waits out the first half, then runs at double the clip's pace: 0.75 gives 0.5, 1 gives 1.
float WeightR6(float t, float, float) { return t < 0.5f ? 0.0f : (t - 0.5f) * 2.0f; }
// Gone between 0.1 and 0.9, with the whole return in the last tenth, so at t = 0.95 it is half.
// The PC and SC poke throws use it for the third and fourth weights together.
float WeightR7(float t, float, float) { return EaseInOut(t, 0.1f, 0.9f, 9.999998f); }
// Returns earlier than WeightR7 and more slowly, over the last 0.3 of the clip: 0.85 gives 0.5.
float WeightR8(float t, float, float) { return EaseInOut(t, 0.1f, 0.7f, 3.3333333f); }
// Nothing until 0.8, then full by the end. HERO_ANIM_PC_POKE_RIGHT_TO_WALL_IDLE uses it as its
// fourth weight, after GunBoneG5 has changed hands at 0.5.
float WeightR9(float t, float, float) { return t < 0.8f ? 0.0f : (t - 0.8f) * 5.0000005f; }
// Fades out over the first 0.35 and stays out: 0.175 gives 0.5, and 0.35 already takes the zero
// branch.
float WeightR10(float t, float, float) { return t < 0.35f ? (0.35f - t) * 2.857143f : 0.0f; }
// Gives the same values as WeightR6; the test treats t = 0.5 differently, but both come to 0
// there.
float WeightR11(float t, float, float) { return t > 0.5f ? (t - 0.5f) * 2.0f : 0.0f; }
// A quick release in the first fifth, from 1 at t = 0 through 0.5 at 0.1.
float WeightR12(float t, float, float) { return t < 0.2f ? (0.2f - t) * 5.0f : 0.0f; }
// Comes in during the last tenth only. HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT and its UPRIGHT twin use
// it for the third weight, which then meets the WeightOne of the blind-fire loop.
float WeightR13(float t, float, float) { return t < 0.9f ? 0.0f : (t - 0.9f) * 9.999998f; }
// Out during the first tenth, half at 0.05. It goes by the clip's own time and starts from 1,
// unlike WeightDown, which counts frame steps from whatever the weight was.
float WeightR14(float t, float, float) { return t < 0.1f ? (0.1f - t) * 10.0f : 0.0f; }
float WeightR15(float t, float, float) {
    if (t < 0.1f) return (0.1f - t) * 10.0f;
    if (t < 0.4f) return 0.0f;
    // Rises from 0.4 to 0.7, with 0.55 half way. In HERO_ANIM_PC_TO_POKE_RIGHT the rise starts
    // after the gun has changed hands at 0.2.
    return t < 0.7f ? (t - 0.4f) * 3.3333335f : 1.0f;
}
// Falls in a straight line through the first half, 0.25 giving 0.5; it is WeightR6 run backwards.
float WeightR16(float t, float, float) { return t < 0.5f ? (0.5f - t) * 2.0f : 0.0f; }
// Symmetric: out over the first fifth, back over the last, and half at 0.1 and at 0.9.
float WeightR17(float t, float, float) { return EaseInOut(t, 0.2f, 0.8f, 5.0000005f); }
// Holds off until 0.65; the remaining 0.35 times 2.8571427 makes 1, so the weight is full where
// the clip ends.
float WeightR18(float t, float, float) { return t < 0.65f ? 0.0f : (t - 0.65f) * 2.8571427f; }
// Starts at 0.4 and is full at the end, 0.7 giving 0.5. In the CC poke-up rows it leads WeightR18:
// the first weight is already at about 0.42 when the third begins to rise.
float WeightR19(float t, float, float) { return t < 0.4f ? 0.0f : (t - 0.4f) * 1.6666666f; }
// The fall of WeightR7 with the return of WeightR17, so it is out from 0.1 to 0.8. The reload rows
// use it for their fourth weight.
float WeightR20(float t, float, float) { return EaseInOut(t, 0.1f, 0.8f, 5.0000005f); }

// Free-hand targets. Near: as far from the barrel as the muzzle is, below
// the barrel (opposite world up). Pushed: the bone point dropped onto the
// barrel line, then moved `ahead` units forward along it.
Vector3 NearPoint(const RzAffineMatrix *weapon, const Vector3 *muzzle) {
    // The barrel line runs through the weapon frame's position along its at axis; the muzzle may
    // lie off that line.
    const Vector3 a = ToVector3(weapon->at);
    const Vector3 o = ToVector3(weapon->pos);
    const float aa = a.Dot(a);
    // Drops the muzzle at a right angle onto the barrel line. Dividing by the squared length lets
    // the axis have any length here; a zero axis gives no line, and the frame's own position
    // stands in.
    const Vector3 foot = aa > 0.0f ? o + Vector3::Scaled(a, a.Dot(*muzzle - o) / aa) : o;
    // A muzzle on the line itself gives 0, and the target is then the foot point.
    const float d = (*muzzle - foot).Length();
    const Vector3 up = {0.0f, 1.0f, 0.0f};
    // What is left of straight down once its part along the barrel is taken out, which is at right
    // angles to a unit barrel axis. A level barrel along z gives (0, -1, 0); one rising 45 degrees
    // gives (0, -0.5, 0.5) before normalizing, so the target swings with the gun's tilt.
    Vector3 away = Vector3::Scaled(a, a.y) - up;
    away.Normalize();
    // With the frame at the origin, the barrel along z and the muzzle at (0, 3, 20), the foot is
    // (0, 0, 20), d is 3 and the target is (0, -3, 20).
    return foot + Vector3::Scaled(away, d);
}
// Unlike NearPoint, this doesn't divide by the axis length, so the at axis has to be a unit vector
// for the result to lie where it is meant to.
Vector3 PushedPoint(const RzAffineMatrix *weapon, const Vector3 *bone, float ahead) {
    const Vector3 a = ToVector3(weapon->at);
    const Vector3 o = ToVector3(weapon->pos);
    // The dot product is the bone's place along the barrel, counted from the frame's position.
    // Frame at the origin, barrel along z, bone at (-2, 1, 6) and ahead 4 give 10, so the target
    // is (0, 0, 10); the bone's sideways offset drops out.
    return o + Vector3::Scaled(a, a.Dot(*bone - o) + ahead);
}
// A straight-line blend, all from at t = 0 and all to at t = 1. It doesn't clamp, so t has to lie
// in 0 to 1 for the result to stay between the two points.
Vector3 Mix(const Vector3 &from, const Vector3 &to, float t) {
    return Vector3::Scaled(from, 1.0f - t) + Vector3::Scaled(to, t);
}
// These functions share one signature so that a table row can name any of them. This one ignores
// the play fraction and the bone; the target depends on the weapon frame and the muzzle alone.
void AimPointP0(float, const RzAffineMatrix *w, const Vector3 *m, const Vector3 *, Vector3 *out) { *out = NearPoint(w, m); }
// The steady target of the PC and SC sideways blind-fire loops: it keeps 2 ahead of the bone's
// foot on the barrel whatever the clip's time.
void AimPointP2(float, const RzAffineMatrix *w, const Vector3 *, const Vector3 *b, Vector3 *out) { *out = PushedPoint(w, b, 2.0f); }
// For HERO_ANIM_CC_BLINDFIRE_UPLEFT; the clips into and out of that loop mix to and from this same
// point.
void AimPointP4(float, const RzAffineMatrix *w, const Vector3 *, const Vector3 *b, Vector3 *out) { *out = PushedPoint(w, b, 4.0f); }
void AimPointP5(float, const RzAffineMatrix *w, const Vector3 *, const Vector3 *b, Vector3 *out) { *out = PushedPoint(w, b, 5.0f); }
// Ends a blind-fire pose: at t = 0 the target is that of AimPointP2, at t = 1 that of AimPointP0,
// so it meets both the loop before and the idle after without a jump.
void AimPointP2To0(float t, const RzAffineMatrix *w, const Vector3 *m, const Vector3 *b, Vector3 *out) {
    *out = Mix(PushedPoint(w, b, 2.0f), NearPoint(w, m), t);
}
// The same way back from 4 ahead, for HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC. The distance has to match
// the loop's, or the target would jump as the clip starts.
void AimPointP4To0(float t, const RzAffineMatrix *w, const Vector3 *m, const Vector3 *b, Vector3 *out) {
    *out = Mix(PushedPoint(w, b, 4.0f), NearPoint(w, m), t);
}
void AimPointP5To0(float t, const RzAffineMatrix *w, const Vector3 *m, const Vector3 *b, Vector3 *out) {
    *out = Mix(PushedPoint(w, b, 5.0f), NearPoint(w, m), t);
}
// The lead-in: it begins at the near point under the barrel and reaches 2 ahead when the clip
// ends; half way, the target is the midpoint of the two.
void AimPointP0To2(float t, const RzAffineMatrix *w, const Vector3 *m, const Vector3 *b, Vector3 *out) {
    *out = Mix(NearPoint(w, m), PushedPoint(w, b, 2.0f), t);
}
// Both points are worked out again on each call, so the mix follows a moving gun and not a path
// fixed at the start.
void AimPointP0To4(float t, const RzAffineMatrix *w, const Vector3 *m, const Vector3 *b, Vector3 *out) {
    *out = Mix(NearPoint(w, m), PushedPoint(w, b, 4.0f), t);
}
// Its ends are shared with neighbouring rows: AimPointP0 in the CC right idle, AimPointP5 in the
// loop. A change to the 5 has to be made in all three functions that use it.
void AimPointP0To5(float t, const RzAffineMatrix *w, const Vector3 *m, const Vector3 *b, Vector3 *out) {
    *out = Mix(NearPoint(w, m), PushedPoint(w, b, 5.0f), t);
}

// Greatest foot adjustment, in world units.
float Foot7(float) { return 7.0f; }
// For the walking and running rows, whose limit is tighter than the 7 of the standing ones.
float Foot5(float) { return 5.0f; }
float Foot3(float) { return 3.0f; }
// The smallest of the limits, for the rows that stay in CC cover.
float Foot1_5(float) { return 1.5f; }
// Slides between the two limits for the change from SC to CC cover, so the limit doesn't jump at
// either end: 7 at the start, 4.25 half way, 1.5 at the end.
float Foot7To1_5(float t) { return 7.0f * (1.0f - t) + 1.5f * t; }
// The way up again, for leaving CC cover toward SC or PC: a quarter of the way through it gives
// 1.125 + 1.75 = 2.875.
float Foot1_5To7(float t) { return 1.5f * (1.0f - t) + 7.0f * t; }

// The skeleton that plays the slot: the main one for the outgoing (or only)
// animation, the target one for the incoming animation of a fade.
float SkeletonTime(const RzpHAnimSkeleton *skeleton) {
    // A null skeleton or one without an interpolator ends in the same 0 as a missing clip, so
    // callers needn't check the skeleton first.
    const RztAnimInterp *interp = skeleton ? skeleton->interpolator : nullptr;
    if (!interp || !interp->clip) {
        return 0.0f;
    }
    const float duration = interp->clip->duration;
    // The negated test also turns away a duration that isn't a number, along with zero and
    // negative ones, before the division.
    if (!(duration > 0.0f)) {
        return 0.0f;
    }
    const float t = interp->currentTime / duration;
    if (!(t > 0.0f)) {
        return 0.0f;
    }
    // Time past the clip's length stays at 1: 1.3 of a clip 1.2 long gives 1. The weight shapes
    // above depend on this range; WeightOneMinusT, for one, would go negative beyond it.
    return t < 1.0f ? t : 1.0f;
}

// A fade needs both remaining time and two different rows. Blending a row into itself doesn't
// count, so the current and incoming lookups then agree and the fade share is 0.
bool Fading(const AnimController *c) { return c->blendRemaining > 0.0f && c->previousIndex != c->currentIndex; }

// Picks the weight function by column so that one blend routine can serve all four; row must not
// be null.
HeroWeightFunc Column(const HeroAnimDef *row, HeroWeightColumn column) {
    switch (column) {
    case HERO_AIM_WEIGHT_1:
        return row->aimWeight1;
    case HERO_AIM_WEIGHT_2:
        return row->aimWeight2;
    case HERO_AIM_WEIGHT_3:
        return row->aimWeight3;
    case HERO_AIM_WEIGHT_4:
        return row->aimWeight4;
    }
    // Reached only by a value outside the four columns; the caller can still call the result and
    // gets 0.
    return WeightZero;
}

} // namespace

// HeroLoadAnimSlots uses the id as the controller's slot number, so index, id and slot have to
// stay equal. The table is constexpr so that the check below can read it while compiling. Rows
// played one after the other are meant to agree where they meet: HERO_ANIM_PC_TO_BLINDFIRE_LEFT
// ends with a second weight of 1 and a hand point 2 ahead, just what HERO_ANIM_PC_BLINDFIRE_LEFT
// holds. RowsOf in heroaction.cpp names rows 224 to 229 by plain number, so a row inserted before
// them shifts those.
constexpr HeroAnimDef HeroAnimDefs[HERO_ANIM_COUNT] = {
    // id, loop, rate, motion, direction, clip, gun bone, steadiness floor,
    // flags, aim type, stance, weights 1-4, free-hand point, foot limit
    {HERO_ANIM_STANCE, 1, 1.0f, 1, 1, "H002_stance", GunBone14, 0.995f, 0xB, 1, 0x01, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_S_TURN_LEFT, 1, 1.0f, 1, 1, "H108_s_turn_left", GunBone14, 0.995f, 0xB, 1, 0x01, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_S_TURN_RIGHT, 1, 1.0f, 1, 1, "H115_S_TURN_RIGHT", GunBone14, 0.995f, 0xB, 1, 0x01, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_S_SWITCH_GUN, 0, 1.0f, 1, 1, "H110_s_switch_gun", GunBone14, 0.0f, 0x1, 1, 0x01, WeightR1, WeightR20, WeightR2, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_S_SHOOT, 1, 1.0f, 1, 1, "H025_s_shoot", GunBone14, 0.995f, 0xB, 1, 0x01, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_RPG_STAND_FIRE, 0, 1.0f, 1, 1, "H123_rpg_stand_fire", GunBone14, 0.995f, 0x3, 1, 0x01, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_STANCE_SINGLE_SHOT, 0, 1.0f, 1, 1, "H123_STANCE_SINGLE_SHOT", GunBone14, 0.995f, 0x3, 1, 0x01, WeightOne, WeightOne, WeightR7, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_S_THROW_GRENADE, 0, 1.0f, 0, 1, "H086_s_throw_grenade", GunBone14, 0.0f, 0x0, 1, 0x01, WeightOne, WeightOne, WeightR14, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_STANCE_BASH, 0, 1.0f, 0, 1, "H160_stance_bash", GunBone14, 0.0f, 0x0, 1, 0x01, WeightR3, WeightR4, WeightZero, WeightR5, AimPointP0, Foot7},
    {HERO_ANIM_C_TO_STAND, 0, 1.0f, 1, 1, "H084_c2stand", GunBone14, 0.995f, 0xB, 1, 0x01, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_STANCE_TO_RELAX, 0, 1.0f, 1, 0, "H136_stance2relax", GunBone14, 0.0f, 0x1, 1, 0x02, WeightOneMinusT, WeightOneMinusT, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_RELAX_IDLE, 1, 1.0f, 1, 0, "H137_relax_idle", GunBone14, 0.0f, 0x1, 1, 0x02, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_RELAX_IDLE_SHRUG, 0, 1.0f, 1, 0, "H138_relax_idle_shrug", GunBone14, 0.0f, 0x1, 1, 0x02, WeightZero, WeightZero, WeightDown, WeightR7, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_TO_FALL, 0, 1.0f, 0, 0, "H228_dive2fall", GunBone14, 0.0f, 0x0, 0, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_FALL_LAND, 0, 1.0f, 0, 0, "H229_dive_fall_land", GunBone14, 0.0f, 0x0, 8, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_FALL_TO_LAND, 0, 1.0f, 0, 0, "H197_FALL2LAND", GunBone14, 0.0f, 0x0, 1, 0x01, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_LAND_TO_STANCE, 0, 1.0f, 0, 0, "H198_LAND2STANCE", GunBone14, 0.0f, 0x0, 1, 0x01, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_WALK, 1, 1.0f, 1, 1, "H003_walk", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_WALK_45RIGHT, 1, 1.0f, 1, 2, "H171_WALK_45RIGHT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_WALK_RIGHT, 1, 1.0f, 1, 3, "H121_WALK_RIGHT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_WALK_BACK_45RIGHT, 1, 1.0f, 1, 4, "H175_WALK_BACK_45RIGHT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_WALK_BACK, 1, 1.0f, 1, 5, "H119_WALK_BACK", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_WALK_BACK_45LEFT, 1, 1.0f, 1, 6, "H177_WALK_BACK_45LEFT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_WALK_LEFT, 1, 1.0f, 1, 7, "H120_WALK_LEFT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_WALK_45LEFT, 1, 1.0f, 1, 8, "H169_WALK_45LEFT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_WALK_FORWARD_SHOOT, 1, 1.0f, 1, 1, "H173_WALK_FORWARD_SHOOT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_45RIGHT_SHOOT, 1, 1.0f, 1, 2, "H172_WALK_45RIGHT_SHOOT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_BACK_45RIGHT_SHOOT, 1, 1.0f, 1, 4, "H176_WALK_BACK_45RIGHT_SHOOT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_BACK_SHOOT, 1, 1.0f, 1, 5, "H174_WALK_BACK_SHOOT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_BACK_45LEFT_SHOOT, 1, 1.0f, 1, 6, "H178_WALK_BACK_45LEFT_SHOOT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_45LEFT_SHOOT, 1, 1.0f, 1, 8, "H170_WALK_45LEFT_SHOOT", GunBone14, 0.97f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_THROW, 0, 1.0f, 1, 1, "H187_WALK_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_45RIGHT_THROW, 0, 1.0f, 1, 2, "H189_WALK_45RIGHT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_RIGHT_THROW, 0, 1.0f, 1, 3, "H191_WALK_RIGHT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_BACK_45RIGHT_THROW, 0, 1.0f, 1, 4, "H193_WALK_BACK_45RIGHT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_BACK_THROW, 0, 1.0f, 1, 5, "H192_WALK_BACK_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_BACK_45LEFT_THROW, 0, 1.0f, 1, 6, "H194_WALK_BACK_45LEFT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_LEFT_THROW, 0, 1.0f, 1, 7, "H190_WALK_LEFT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_WALK_45LEFT_THROW, 0, 1.0f, 1, 8, "H188_WALK_45LEFT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUN, 1, 1.0f, 1, 1, "H001_run", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_RUNRIGHT_45, 1, 1.0f, 1, 2, "H163_runright_45", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_RUNRIGHT, 1, 1.0f, 1, 3, "H006_runright", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_RUNBACK_45RIGHT, 1, 1.0f, 1, 4, "H167_runback_45right", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_RUNBACK, 1, 1.0f, 1, 5, "H004_runback", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_RUNBACK_45LEFT, 1, 1.0f, 1, 6, "H165_runback_45left", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_RUNLEFT, 1, 1.0f, 1, 7, "H005_runleft", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_RUNLEFT_45, 1, 1.0f, 1, 8, "H161_runleft_45", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot5},
    {HERO_ANIM_RPG_RUN, 1, 1.0f, 1, 1, "H117_RPG_RUN", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUN_SHOOT, 1, 1.0f, 1, 1, "H030_run_shoot", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNRIGHT_45_SHOOT, 1, 1.0f, 1, 2, "H164_runright_45_shoot", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNLEFT_SHOOT, 1, 1.0f, 1, 3, "H032_runleft_shoot", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNBACK_45RIGHT_SHOOT, 1, 1.0f, 1, 4, "H168_runback_45right_shoot", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNBACK_SHOOT, 1, 1.0f, 1, 5, "H031_runback_shoot", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNBACK_45LEFT_SHOOT, 1, 1.0f, 1, 6, "H166_runback_45left_shoot", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNRIGHT_SHOOT, 1, 1.0f, 1, 7, "H033_runright_shoot", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNLEFT_45_SHOOT, 1, 1.0f, 1, 8, "H162_runleft_45_shoot", GunBone14, 0.95f, 0x3, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUN_FORWARD_THROW, 0, 1.0f, 1, 1, "H082_RUN_FORWARD_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUN_45RIGHT_THROW, 0, 1.0f, 1, 2, "H181_RUN_45RIGHT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNRIGHT_THROW, 0, 1.0f, 1, 3, "H182_RUNRIGHT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNBACK_45RIGHT_THROW, 0, 1.0f, 1, 4, "H185_RUNBACK_45RIGHT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNBACK_THROW, 0, 1.0f, 1, 5, "H184_RUNBACK_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNBACK_45LEFT_THROW, 0, 1.0f, 1, 6, "H186_RUNBACK_45LEFT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUNLEFT_THROW, 0, 1.0f, 1, 7, "H183_RUNLEFT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_RUN_45LEFT_THROW, 0, 1.0f, 1, 8, "H180_RUN_45LEFT_THROW", GunBone14, 0.0f, 0x0, 1, 0x04, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_STOPLEFT_TO_RIGHT, 0, 1.0f, 0, 7, "H008_stopleft2right", GunBone14, 0.95f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_STOPRIGHT_TO_LEFT, 0, 1.0f, 0, 3, "H007_stopright2left", GunBone14, 0.95f, 0xB, 1, 0x04, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot5},
    {HERO_ANIM_C_IDLE, 1, 1.0f, 1, 1, "H034_c_idle", GunBone14, 0.995f, 0xB, 1, 0x20, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_SHOOT, 1, 1.0f, 1, 1, "H083_c_shoot", GunBone14, 0.995f, 0xB, 1, 0x20, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_IDLE_THROW, 0, 1.0f, 0, 1, "H179_C_IDLE_THROW", GunBoneG1, 0.0f, 0x0, 1, 0x20, WeightOne, WeightOne, WeightR7, WeightZero, AimPointP0, Foot3},
    {HERO_ANIM_C_TURN_LEFT, 1, 1.0f, 1, 1, "H239_C_TURN_LEFT", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_TURN_RIGHT, 1, 1.0f, 1, 1, "H240_C_TURN_RIGHT", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_FORWARD, 1, 1.0f, 1, 1, "H024_c_forward", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_WALK_RIGHT45, 1, 1.0f, 1, 2, "H144_c_walk_right45", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_RIGHT, 1, 1.0f, 1, 3, "H036_c_right", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_WALK_RIGHT45_BACK, 1, 1.0f, 1, 4, "H145_c_walk_right45_back", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_BACKWARDS, 1, 1.0f, 1, 5, "H029_c_backwards", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_WALK_LEFT45_BACK, 1, 1.0f, 1, 6, "H146_c_walk_left45_back", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_LEFT, 1, 1.0f, 1, 7, "H035_c_left", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_WALK_LEFT45, 1, 1.0f, 1, 8, "H143_c_walk_left45", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_C_FORWARD_SHOOT, 1, 1.0f, 1, 1, "H028_c_forward_shoot", GunBone14, 0.97f, 0xB, 1, 0x40, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot3},
    {HERO_ANIM_WALK_FORWARD_THROW, 0, 1.0f, 1, 1, "H152_walk_forward_throw", GunBone15, 0.0f, 0x0, 1, 0x40, WeightOne, WeightOne, WeightZero, WeightZero, AimPointP0, Foot3},
    {HERO_ANIM_C_WALK_RIGHT45_THROW, 0, 1.0f, 1, 2, "H148_c_walk_right45_throw", GunBone15, 0.0f, 0x0, 1, 0x40, WeightOne, WeightOne, WeightZero, WeightZero, AimPointP0, Foot3},
    {HERO_ANIM_C_RIGHT_THROW, 0, 1.0f, 1, 3, "H154_c_right_throw", GunBone15, 0.0f, 0x0, 1, 0x40, WeightOne, WeightOne, WeightZero, WeightZero, AimPointP0, Foot3},
    {HERO_ANIM_C_WALK_RIGHT45_BACK_THROW, 0, 1.0f, 1, 4, "H149_c_walk_right45_back_throw", GunBone15, 0.0f, 0x0, 1, 0x40, WeightOne, WeightOne, WeightZero, WeightZero, AimPointP0, Foot3},
    {HERO_ANIM_C_WALK_BACK_THROW, 0, 1.0f, 1, 5, "H151_c_walk_back_throw", GunBone15, 0.0f, 0x0, 1, 0x40, WeightOne, WeightOne, WeightZero, WeightZero, AimPointP0, Foot3},
    {HERO_ANIM_C_WALK_LEFT45_BACK_THROW, 0, 1.0f, 1, 6, "H150_c_walk_left45_back_throw", GunBone15, 0.0f, 0x0, 1, 0x40, WeightOne, WeightOne, WeightZero, WeightZero, AimPointP0, Foot3},
    {HERO_ANIM_C_LEFT_THROW, 0, 1.0f, 1, 7, "H153_c_left_throw", GunBone15, 0.0f, 0x0, 1, 0x40, WeightOne, WeightOne, WeightZero, WeightZero, AimPointP0, Foot3},
    {HERO_ANIM_C_WALK_LEFT45_THROW, 0, 1.0f, 1, 8, "H147_c_walk_left45_throw", GunBone15, 0.0f, 0x0, 1, 0x40, WeightOne, WeightOne, WeightZero, WeightZero, AimPointP0, Foot3},
    {HERO_ANIM_STANCE_TO_PC_WALL_IDLE, 0, 1.0f, 0, 1, "H157_stance2pc_wall_idle", GunBone14, 0.0f, 0x1, 2, 0x08, WeightZero, WeightZero, WeightR14, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_WALL_IDLE, 1, 1.0f, 0, 0, "H010_pc_wall_idle", GunBone14, 0.0f, 0x81, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_RELOAD, 0, 1.0f, 0, 0, "H203_PC_RELOAD", GunBone14, 0.0f, 0x81, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot7},
    {HERO_ANIM_PC_TO_LEFT, 0, 1.0f, 1, 7, "H011_pc2left", GunBone14, 0.0f, 0x81, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_LEFT, 1, 1.0f, 1, 7, "H012_pc_left", GunBone14, 0.0f, 0x81, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_LEFT_TO_WALL_IDLE, 0, 1.0f, 0, 7, "H013_pc_left2wall_idle", GunBone14, 0.0f, 0x81, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_TO_POKE_LEFT, 0, 1.2f, 0, 7, "H014_pc2poke_left", GunBone14, 0.0f, 0x180, 2, 0x08, WeightT, WeightT, WeightR11, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_POKE_LEFT_IDLE, 1, 1.0f, 0, 7, "H015_pc_poke_left_idle", GunBone14, 0.995f, 0x18A, 2, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_POKE_LEFT_SHOOT, 1, 1.0f, 0, 7, "H016_pc_poke_left_shoot", GunBone14, 0.995f, 0x18A, 2, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE, 0, 1.2f, 0, 7, "H017_pc_poke_left2wall_idle", GunBone14, 0.0f, 0x180, 2, 0x08, WeightZero, WeightOneMinusT, WeightR16, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_TO_BLINDFIRE_LEFT, 0, 1.0f, 0, 7, "H075_pc_2blindfire_left", GunBone14, 0.0f, 0x80, 2, 0x08, WeightZero, WeightT, WeightDown, WeightOne, AimPointP0To2, Foot7},
    {HERO_ANIM_PC_BLINDFIRE_LEFT, 1, 1.0f, 0, 7, "H076_pc_blindfire_left", GunBone14, 0.95f, 0x92, 2, 0x08, WeightZero, WeightOne, WeightUp, WeightOne, AimPointP2, Foot7},
    {HERO_ANIM_BLINDFIRE_LEFT_TO_PC, 0, 1.0f, 0, 7, "H077_blindfire_left2pc", GunBone14, 0.0f, 0x80, 2, 0x08, WeightZero, WeightOneMinusT, WeightR12, WeightOne, AimPointP2To0, Foot7},
    {HERO_ANIM_SC_LEFT_GRENADE, 0, 1.0f, 0, 7, "H091_sc_left_grenade", GunBoneG3, 0.0f, 0x80, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightR7, AimPointP0, Foot7},
    {HERO_ANIM_PC_POKE_LEFT_THROW, 0, 1.0f, 0, 7, "H211_PC_POKE_LEFT_THROW", GunBoneG3, 0.0f, 0x180, 2, 0x08, WeightOne, WeightR17, WeightR7, WeightR7, AimPointP0, Foot7},
    {HERO_ANIM_PC_TO_RIGHT, 0, 1.0f, 1, 3, "H018_pc2right", GunBone14, 0.0f, 0x81, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_RIGHT, 1, 1.0f, 1, 3, "H078_pc_right", GunBone14, 0.0f, 0x81, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_RIGHT_TO_WALL_IDLE, 0, 1.0f, 0, 3, "H019_pc_right2wall_idle", GunBone14, 0.0f, 0x81, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_TO_POKE_RIGHT, 0, 1.0f, 0, 3, "H020_pc2poke_right", GunBoneG7, 0.0f, 0x180, 2, 0x08, WeightT, WeightT, WeightR11, WeightR15, AimPointP0, Foot7},
    {HERO_ANIM_PC_POKE_RIGHT_IDLE, 1, 1.0f, 0, 3, "H021_pc_poke_right_idle", GunBone15, 0.995f, 0x18A, 2, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_POKE_RIGHT_SHOOT, 1, 1.0f, 0, 3, "H022_pc_poke_right_shoot", GunBone15, 0.995f, 0x18A, 2, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_POKE_RIGHT_TO_WALL_IDLE, 0, 0.5f, 0, 3, "H023_pc_poke_right2wall_idle", GunBoneG5, 0.0f, 0x180, 2, 0x08, WeightZero, WeightOneMinusT, WeightR16, WeightR9, AimPointP0, Foot7},
    {HERO_ANIM_PC_TO_BLINDFIRE_RIGHT, 0, 1.0f, 0, 3, "H079_pc2blindfire_right", GunBoneG2, 0.0f, 0x80, 2, 0x08, WeightZero, WeightT, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_PC_BLINDFIRE_RIGHT, 1, 1.0f, 0, 3, "H080_pc_blindfire_right", GunBone15, 0.95f, 0x92, 2, 0x08, WeightZero, WeightOne, WeightUp, WeightOne, AimPointP2, Foot7},
    {HERO_ANIM_BLINDFIRE_RIGHT_TO_PC, 0, 1.0f, 0, 3, "H081_blindfire_right2pc", GunBoneG5, 0.0f, 0x80, 2, 0x08, WeightZero, WeightOneMinusT, WeightR16, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_RIGHT_GRENADE, 0, 1.0f, 0, 3, "H092_sc_right_grenade", GunBone14, 0.0f, 0x80, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightR7, AimPointP0, Foot7},
    {HERO_ANIM_PC_POKE_RIGHT_THROW, 0, 1.0f, 0, 3, "H212_PC_POKE_RIGHT_THROW", GunBoneG4, 0.0f, 0x180, 2, 0x08, WeightOne, WeightR17, WeightR7, WeightR7, AimPointP0, Foot7},
    {HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE, 0, 1.0f, 0, 7, "H159_pc_wall_idle2left_idle", GunBone14, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_LEFT_IDLE, 1, 1.0f, 0, 7, "H129_sc_left_idle", GunBone14, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_LEFT_RELOAD, 0, 1.0f, 0, 7, "H200_SC_LEFT_RELOAD", GunBone14, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot7},
    {HERO_ANIM_SC_LEFT, 1, 1.0f, 1, 7, "H012_sc_left", GunBone14, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_LEFT_TO_WALL_IDLE, 0, 1.5f, 2, 7, "H013_sc_left2wall_idle", GunBone14, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_TO_LEFT, 0, 1.0f, 1, 7, "H011_sc2left", GunBone14, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_TO_POKE_LEFT, 0, 1.0f, 2, 7, "H014_sc2poke_left", GunBone14, 0.0f, 0x140, 2, 0x08, WeightT, WeightR6, WeightR6, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_POKE_LEFT_IDLE, 1, 1.0f, 0, 7, "H015_sc_poke_left_idle", GunBone14, 0.995f, 0x14A, 2, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_POKE_LEFT_SHOOT, 1, 1.0f, 0, 7, "H016_sc_poke_left_shoot", GunBone14, 0.995f, 0x14A, 2, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE, 0, 2.0f, 0, 7, "H017_sc_poke_left2wall_idle", GunBone14, 0.0f, 0x140, 2, 0x08, WeightZero, WeightOneMinusT, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_TO_BLINDFIRE_LEFT, 0, 1.0f, 2, 7, "H075_sc_2blindfire_left", GunBone14, 0.0f, 0x40, 2, 0x08, WeightZero, WeightT, WeightDown, WeightOne, AimPointP0To2, Foot7},
    {HERO_ANIM_SC_BLINDFIRE_LEFT, 1, 1.0f, 0, 7, "H076_sc_blindfire_left", GunBone14, 0.95f, 0x52, 2, 0x08, WeightZero, WeightOne, WeightUp, WeightOne, AimPointP2, Foot7},
    {HERO_ANIM_BLINDFIRE_LEFT_TO_SC, 0, 1.0f, 0, 7, "H077_blindfire_left2sc", GunBone14, 0.0f, 0x40, 2, 0x08, WeightZero, WeightOneMinusT, WeightDown, WeightOne, AimPointP2To0, Foot7},
    {HERO_ANIM_SC_LEFT_IDLE_TO_THROW, 0, 1.0f, 0, 7, "H125_sc_left_idle2throw", GunBoneG3, 0.0f, 0x40, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightR7, AimPointP0, Foot7},
    {HERO_ANIM_SC_LEFT_POKE_TO_THROW, 0, 1.0f, 0, 7, "H124_sc_left_poke2throw", GunBoneG3, 0.0f, 0x140, 2, 0x08, WeightOne, WeightR17, WeightR7, WeightR7, AimPointP0, Foot7},
    {HERO_ANIM_SC_LEFT_TO_CC_LEFT, 0, 1.0f, 0, 7, "H126_sc_left2cc_left", GunBone14, 0.0f, 0x41, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7To1_5},
    {HERO_ANIM_SC_LEFT_TO_SC_RIGHT, 0, 1.2f, 4, 3, "H128_sc_left2sc_right", GunBoneG2, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightR8, AimPointP0, Foot7},
    {HERO_ANIM_PC_WALL_IDLE_TO_RIGHT_IDLE, 0, 1.0f, 0, 3, "H158_pc_wall_idle2right_idle", GunBoneG2, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_RIGHT_IDLE, 1, 1.0f, 0, 3, "H130_sc_right_idle", GunBone15, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_RIGHT_RELOAD, 0, 1.0f, 0, 3, "H201_SC_RIGHT_RELOAD", GunBone15, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot7},
    {HERO_ANIM_SC_RIGHT, 1, 1.0f, 1, 3, "H078_sc_right", GunBone15, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_RIGHT_TO_WALL_IDLE, 0, 1.0f, 2, 3, "H019_sc_right2wall_idle", GunBone15, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_TO_RIGHT, 0, 1.0f, 1, 3, "H018_sc2right", GunBone15, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_TO_POKE_RIGHT, 0, 1.5f, 2, 3, "H020_sc2poke_right", GunBone15, 0.0f, 0x140, 2, 0x08, WeightT, WeightR6, WeightR6, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_POKE_RIGHT_IDLE, 1, 1.0f, 0, 3, "H021_sc_poke_right_idle", GunBone15, 0.995f, 0x14A, 2, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_POKE_RIGHT_SHOOT, 1, 1.0f, 0, 3, "H022_sc_poke_right_shoot", GunBone15, 0.995f, 0x14A, 2, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_POKE_RIGHT_TO_WALL_IDLE, 0, 2.0f, 0, 3, "H023_sc_poke_right2wall_idle", GunBone15, 0.0f, 0x140, 2, 0x08, WeightZero, WeightOneMinusT, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_SC_TO_BLINDFIRE_RIGHT, 0, 1.0f, 2, 3, "H079_sc2blindfire_right", GunBone15, 0.0f, 0x40, 2, 0x08, WeightZero, WeightT, WeightDown, WeightOne, AimPointP2To0, Foot7},
    {HERO_ANIM_SC_BLINDFIRE_RIGHT, 1, 1.0f, 0, 3, "H080_sc_blindfire_right", GunBone15, 0.95f, 0x52, 2, 0x08, WeightZero, WeightOne, WeightUp, WeightOne, AimPointP2, Foot7},
    {HERO_ANIM_BLINDFIRE_RIGHT_TO_SC, 0, 1.0f, 0, 3, "H081_blindfire_right2sc", GunBone15, 0.0f, 0x40, 2, 0x08, WeightZero, WeightOneMinusT, WeightDown, WeightOne, AimPointP2To0, Foot7},
    {HERO_ANIM_SC_RIGHT_IDLE_TO_THROW, 0, 1.0f, 0, 3, "H132_sc_right_idle2throw", GunBoneG4, 0.0f, 0x40, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightR7, AimPointP0, Foot7},
    {HERO_ANIM_SC_RIGHT_POKE_TO_THROW, 0, 1.0f, 0, 3, "H131_sc_right_poke2throw", GunBoneG4, 0.0f, 0x140, 2, 0x08, WeightOne, WeightR17, WeightR7, WeightR7, AimPointP0, Foot7},
    {HERO_ANIM_SC_RIGHT_TO_CC_RIGHT, 0, 1.0f, 0, 3, "H133_sc_right2cc_right", GunBone15, 0.0f, 0x41, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7To1_5},
    {HERO_ANIM_SC_RIGHT_TO_SC_LEFT, 0, 1.2f, 4, 7, "H135_sc_right2sc_left", GunBoneG5, 0.0f, 0x41, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot7},
    {HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, 0, 2.0f, 0, 7, "H037_c_forward2cc_leftleft", GunBone14, 0.0f, 0x1, 2, 0x10, WeightZero, WeightZero, WeightR14, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFT_IDLE, 1, 1.0f, 0, 7, "H038_cc_left_idle", GunBone14, 0.0f, 0x21, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFT_RELOAD, 0, 1.0f, 0, 7, "H199_CC_LEFT_RELOAD", GunBone14, 0.0f, 0x21, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_LEFT_IDLE_TO_MOVE, 0, 1.0f, 0, 7, "H093_left_idle2move", GunBone14, 0.0f, 0x21, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_LEFT_MOVE, 1, 1.0f, 1, 7, "H094_left_move", GunBone14, 0.0f, 0x21, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFT_MOVE_TO_IDLE, 0, 1.0f, 2, 7, "H095_cc_left_move2idle", GunBone14, 0.0f, 0x21, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFT_TO_POKE, 0, 1.0f, 2, 7, "H039_cc_left2poke", GunBone14, 0.0f, 0x120, 2, 0x10, WeightT, WeightR6, WeightR6, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFTPOKE_IDLE, 1, 1.0f, 0, 7, "H040_cc_leftpoke_idle", GunBone14, 0.995f, 0x12A, 2, 0x10, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFTPOKE_SHOOT, 1, 1.0f, 0, 7, "H041_cc_leftpoke_shoot", GunBone14, 0.995f, 0x12A, 2, 0x10, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE, 0, 1.0f, 0, 7, "H042_cc_leftpoke2left_idle", GunBone14, 0.0f, 0x120, 2, 0x10, WeightOneMinusT, WeightOneMinusT, WeightDown, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_TO_BLINDFIRE_LEFT, 0, 1.0f, 2, 7, "H062_cc_2blindfire_left", GunBone14, 0.0f, 0x20, 2, 0x10, WeightZero, WeightT, WeightUp, WeightZero, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_BLINDFIRE_LEFT, 1, 1.0f, 0, 7, "H063_cc_blindfire_left", GunBone14, 0.95f, 0x32, 2, 0x10, WeightZero, WeightOne, WeightUp, WeightZero, AimPointP0, Foot1_5},
    {HERO_ANIM_BLINDFIRE_LEFT_TO_CC, 0, 1.0f, 0, 7, "H064_blindfire_left2cc", GunBone14, 0.0f, 0x20, 2, 0x10, WeightZero, WeightOneMinusT, WeightDown, WeightZero, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT, 0, 1.0f, 0, 7, "H065_cc_2blindfire_upleft", GunBone14, 0.0f, 0x20, 4, 0x10, WeightZero, WeightT, WeightR13, WeightR14, AimPointP0To4, Foot1_5},
    {HERO_ANIM_CC_BLINDFIRE_UPLEFT, 1, 1.0f, 0, 7, "H066_cc_blindfire_upleft", GunBone14, 0.95f, 0x32, 4, 0x10, WeightZero, WeightOne, WeightOne, WeightZero, AimPointP4, Foot1_5},
    {HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC, 0, 1.0f, 0, 7, "H067_blindfire_upleft2cc", GunBone14, 0.0f, 0x20, 4, 0x10, WeightZero, WeightOneMinusT, WeightR14, WeightR9, AimPointP4To0, Foot1_5},
    {HERO_ANIM_CC_LEFT_TO_RIGHT, 0, 1.0f, 4, 3, "H068_cc_left2right", GunBoneG6, 0.0f, 0x20, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_UPLEFT_GRENADE, 0, 1.0f, 0, 7, "H087_cc_upleft_grenade", GunBoneG8, 0.0f, 0x20, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFTSIDE_GRENADE, 0, 1.0f, 0, 7, "H088_cc_leftside_grenade", GunBoneG8, 0.0f, 0x20, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFTPOKE_THROW, 0, 1.0f, 0, 7, "H213_CC_LEFTPOKE_THROW", GunBoneG8, 0.0f, 0x120, 2, 0x10, WeightOne, WeightR17, WeightR20, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFT_TO_SC_LEFT, 0, 1.0f, 0, 7, "H127_cc_left2sc_left", GunBone14, 0.0f, 0x21, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5To7},
    {HERO_ANIM_CC_LEFT_TO_PC, 0, 1.0f, 0, 7, "H224_CC_LEFT2PC", GunBone14, 0.0f, 0x21, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5To7},
    {HERO_ANIM_CC_POKE_UP, 0, 1.0f, 0, 7, "H049_cc_poke_up", GunBone14, 0.0f, 0x20, 3, 0x08, WeightR19, WeightT, WeightR18, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_POKE_UP_IDLE, 1, 1.0f, 0, 7, "H050_cc_poke_up_idle", GunBone14, 0.995f, 0x2A, 3, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_POKE_SHOOT, 1, 1.0f, 0, 7, "H051_cc_poke_shoot", GunBone14, 0.995f, 0x2A, 3, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_POKE_UP_TO_DOWN, 0, 1.0f, 0, 7, "H052_cc_poke_up2down", GunBone14, 0.0f, 0x20, 3, 0x08, WeightR16, WeightOneMinusT, WeightR10, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_POKE_UP_THROW_L, 0, 1.0f, 0, 7, "H155_cc_poke_up_throw_l", GunBone15, 0.0f, 0x20, 3, 0x08, WeightOne, WeightZero, WeightDown, WeightZero, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_LEFT_TO_STANCE, 0, 1.0f, 1, 7, "H230_CC_LEFT2STANCE", GunBone15, 0.0f, 0x20, 2, 0x08, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot1_5},
    {HERO_ANIM_C_FORWARD_TO_CC_RIGHT, 0, 2.0f, 0, 3, "H043_c_forward2cc_right", GunBone15, 0.0f, 0x1, 2, 0x10, WeightZero, WeightZero, WeightR14, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHT_IDLE, 1, 1.0f, 0, 3, "H044_cc_right_idle", GunBone15, 0.0f, 0x21, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHT_RELOAD, 0, 1.0f, 0, 3, "H202_CC_RIGHT_RELOAD", GunBone15, 0.0f, 0x21, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHT_IDLE_TO_MOVE, 0, 1.0f, 0, 3, "H096_cc_right_idle2move", GunBone15, 0.0f, 0x21, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHT_MOVE, 1, 1.0f, 1, 3, "H097_cc_right_move", GunBone15, 0.0f, 0x21, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHT_MOVE_TO_IDLE, 0, 1.0f, 2, 3, "H098_cc_right_move2idle", GunBone15, 0.0f, 0x21, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHT_TO_POKE, 0, 1.0f, 2, 3, "H045_cc_right2poke", GunBone15, 0.0f, 0x120, 2, 0x10, WeightT, WeightR6, WeightR6, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHTPOKE_IDLE, 1, 1.0f, 0, 3, "H046_cc_rightpoke_idle", GunBone15, 0.995f, 0x12A, 2, 0x10, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHTPOKE_SHOOT, 1, 1.0f, 0, 3, "H047_cc_rightpoke_shoot", GunBone15, 0.995f, 0x12A, 2, 0x10, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE, 0, 1.0f, 0, 3, "H048_cc_rightpoke2right_idle", GunBone15, 0.0f, 0x120, 2, 0x10, WeightOneMinusT, WeightOneMinusT, WeightDown, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_TO_BLINDFIRE_RIGHT, 0, 1.0f, 2, 3, "H069_cc_2blindfire_right", GunBone15, 0.0f, 0x20, 2, 0x10, WeightZero, WeightT, WeightUp, WeightOne, AimPointP0To2, Foot1_5},
    {HERO_ANIM_CC_BLINDFIRE_RIGHT, 1, 1.0f, 0, 3, "H071_cc_blindfire_right", GunBone15, 0.95f, 0x32, 2, 0x10, WeightZero, WeightOne, WeightUp, WeightOne, AimPointP2, Foot1_5},
    {HERO_ANIM_BLINDFIRE_RIGHT_TO_CC, 0, 1.0f, 0, 3, "H070_blindfire_right2cc", GunBone15, 0.0f, 0x20, 2, 0x10, WeightZero, WeightOneMinusT, WeightDown, WeightOne, AimPointP2To0, Foot1_5},
    {HERO_ANIM_CC_TO_BLINDFIRE_UPRIGHT, 0, 1.0f, 0, 3, "H072_cc_2blindfire_upright", GunBone15, 0.0f, 0x20, 4, 0x10, WeightZero, WeightT, WeightR13, WeightR14, AimPointP0To5, Foot1_5},
    {HERO_ANIM_CC_BLINDFIRE_UPRIGHT, 1, 1.0f, 0, 3, "H073_cc_blindfire_upright", GunBone15, 0.95f, 0x32, 4, 0x10, WeightZero, WeightOne, WeightOne, WeightZero, AimPointP5, Foot1_5},
    {HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC, 0, 1.0f, 0, 3, "H074_blindfire_upright2cc", GunBone15, 0.0f, 0x20, 4, 0x10, WeightZero, WeightOneMinusT, WeightR14, WeightR9, AimPointP5To0, Foot1_5},
    {HERO_ANIM_CC_RIGHT_TO_LEFT, 0, 1.0f, 4, 7, "H055_cc_right2left", GunBoneG9, 0.0f, 0x20, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_UPRIGHT_GRENADE, 0, 1.0f, 0, 3, "H089_cc_upright_grenade", GunBoneG10, 0.0f, 0x20, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_RIGHTSIDE_GRENADE, 0, 1.0f, 0, 3, "H090_rightside_grenade", GunBoneG10, 0.0f, 0x20, 2, 0x10, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHTPOKE_THROW, 0, 1.0f, 0, 3, "H214_CC_RIGHTPOKE_THROW", GunBoneG10, 0.0f, 0x120, 2, 0x10, WeightOne, WeightR17, WeightR20, WeightR20, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHT_TO_SC_RIGHT, 0, 1.0f, 0, 3, "H134_cc_right2sc_right", GunBone15, 0.0f, 0x21, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightOne, AimPointP0, Foot1_5To7},
    {HERO_ANIM_CC_RIGHT_TO_PC, 0, 1.0f, 0, 3, "H223_CC_RIGHT2PC", GunBoneG9, 0.0f, 0x21, 2, 0x08, WeightZero, WeightZero, WeightDown, WeightR20, AimPointP0, Foot1_5To7},
    {HERO_ANIM_CC_POKE_UP_R, 0, 1.0f, 0, 3, "H139_cc_poke_up_r", GunBone15, 0.0f, 0x20, 3, 0x08, WeightR19, WeightT, WeightR18, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_POKE_UP_IDLE_R, 1, 1.0f, 0, 3, "H140_cc_poke_up_idle_r", GunBone15, 0.995f, 0x2A, 3, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_POKE_SHOOT_R, 1, 1.0f, 0, 3, "H141_cc_poke_shoot_r", GunBone15, 0.995f, 0x2A, 3, 0x08, WeightOne, WeightOne, WeightUp, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_POKE_UP_TO_DOWN_R, 0, 1.0f, 0, 3, "H142_cc_poke_up2down_r", GunBone15, 0.0f, 0x20, 3, 0x08, WeightR16, WeightOneMinusT, WeightR12, WeightOne, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_POKE_UP_THROW_R, 0, 1.0f, 0, 3, "H156_cc_poke_up_throw_r", GunBone14, 0.0f, 0x20, 3, 0x08, WeightOne, WeightZero, WeightDown, WeightZero, AimPointP0, Foot1_5},
    {HERO_ANIM_CC_RIGHT_TO_STANCE, 0, 1.0f, 1, 3, "H231_CC_RIGHT2STANCE", GunBone14, 0.0f, 0x20, 2, 0x08, WeightOne, WeightZero, WeightDown, WeightZero, AimPointP0, Foot1_5},
    {HERO_ANIM_DIVE_FORWARD, 0, 1.0f, 1, 1, "H053_dive_forward", GunBone14, 0.0f, 0x0, 0, 0x80, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_FORWARD_ROLE, 0, 1.0f, 1, 1, "H054_dive_forward_role", GunBone14, 0.0f, 0x0, 0, 0x00, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_LEFT, 0, 1.0f, 1, 7, "H056_dive_left", GunBone14, 0.0f, 0x0, 0, 0x80, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_LEFT_ROLE, 0, 1.0f, 1, 7, "H057_dive_left_role", GunBone14, 0.0f, 0x0, 0, 0x00, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_RIGHT, 0, 1.0f, 1, 3, "H058_dive_right", GunBone14, 0.0f, 0x0, 0, 0x80, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_RIGHT_ROLE, 0, 1.0f, 1, 3, "H059_dive_right_role", GunBone14, 0.0f, 0x0, 0, 0x00, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_BACK, 0, 1.0f, 1, 5, "H060_dive_back", GunBone14, 0.0f, 0x0, 0, 0x80, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_BACK_ROLE, 0, 1.0f, 1, 5, "H061_dive_back_role", GunBone14, 0.0f, 0x0, 0, 0x00, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_LEFT45, 0, 1.0f, 1, 8, "H100_dive_left45", GunBone14, 0.0f, 0x0, 0, 0x80, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_LEFT45_ROLE, 0, 1.0f, 1, 8, "H101_dive_left45_role", GunBone14, 0.0f, 0x0, 0, 0x00, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_RIGHT45, 0, 1.0f, 1, 2, "H102_dive_right45", GunBone14, 0.0f, 0x0, 0, 0x80, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_RIGHT45_ROLE, 0, 1.0f, 1, 2, "H103_dive_right45_role", GunBone14, 0.0f, 0x0, 0, 0x00, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_BACK_LEFT45, 0, 1.0f, 1, 6, "H104_dive_back_left45", GunBone14, 0.0f, 0x0, 0, 0x80, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_BACK_LEFT45_ROLE, 0, 1.0f, 1, 6, "H105_dive_back_left45_role", GunBone14, 0.0f, 0x0, 0, 0x00, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_BACK_RIGHT45, 0, 1.0f, 1, 4, "H106_dive_back_right45", GunBone14, 0.0f, 0x0, 0, 0x80, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_BACK_RIGHT45_ROLE, 0, 1.0f, 1, 4, "H107_dive_back_right45_role", GunBone14, 0.0f, 0x0, 0, 0x00, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_AIR, 0, 1.0f, 0, 0, "H122_dive_air", GunBone14, 0.0f, 0x0, 5, 0x80, WeightZero, WeightZero, WeightZero, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_TURRET1_LEFT, 0, 1.0f, 0, 0, "H113_turret1_left", GunBone14, 1.0f, 0x2, 1, 0x08, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_TURRET1_RIGHT, 0, 1.0f, 0, 0, "H114_turret1_right", GunBone14, 1.0f, 0x2, 1, 0x08, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_MINIGUN_IDLE, 1, 1.0f, 0, 0, "H218_minigun_idle", GunBone14, 1.0f, 0x2, 7, 0x00, WeightOne, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_MINIGUN_LEFT, 1, 1.0f, 0, 0, "H220_minigun_left", GunBone14, 1.0f, 0x2, 7, 0x00, WeightOne, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_MINIGUN_RIGHT, 1, 1.0f, 0, 0, "H219_minigun_right", GunBone14, 1.0f, 0x2, 7, 0x00, WeightOne, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_MG_TURRET_IDLE, 1, 1.0f, 0, 0, "H225_MG_turret_idle", GunBone14, 1.0f, 0x2, 7, 0x00, WeightOne, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_MG_TURRET_LEFT, 1, 1.0f, 0, 0, "H227_MG_turret_left", GunBone14, 1.0f, 0x2, 7, 0x00, WeightOne, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_MG_TURRET_RIGHT, 1, 1.0f, 0, 0, "H226_MG_turret_right", GunBone14, 1.0f, 0x2, 7, 0x00, WeightOne, WeightZero, WeightDown, WeightOne, AimPointP0, Foot7},
    {HERO_ANIM_HIT_BACK, 0, 1.0f, 0, 0, "H215_hit_back", GunBone14, 0.0f, 0x0, 1, 0x08, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_S_TO_DIE_F45RIGHT, 0, 1.0f, 0, 0, "H196_S2DIE_F45RIGHT", GunBone14, 0.0f, 0x0, 8, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_SPIN_DEATH, 0, 1.0f, 0, 0, "H217_spin_death", GunBone14, 0.0f, 0x0, 8, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_DIVE_TO_ROPE, 0, 1.0f, 0, 0, "H205_DIVE2ROPE", GunBone14, 0.0f, 0x1, 1, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_ROPE_IDLE, 1, 1.0f, 1, 0, "H206_ROPE_IDLE", GunBone14, 0.0f, 0xB, 6, 0x00, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_ROPE_SHOOT, 1, 1.0f, 1, 0, "H207_ROPE_SHOOT", GunBone14, 0.0f, 0xB, 6, 0x00, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_ROPE_UP2, 0, 1.0f, 1, 0, "H208_ROPE_UP2", GunBone14, 0.0f, 0x1, 6, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_ROPE_UP1, 0, 1.0f, 1, 0, "H208_ROPE_UP1", GunBone14, 0.0f, 0x1, 6, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_ROPE_DOWN, 1, 1.0f, 1, 0, "H209_ROPE_DOWN", GunBone14, 0.0f, 0xB, 6, 0x00, WeightOne, WeightOne, WeightUp, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_ROPE_CLIMB_DOWN, 0, 1.0f, 1, 0, "H221_rope_climb_down", GunBone14, 0.0f, 0x1, 6, 0x00, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_ROPE_CLIMB_DOWN2, 0, 1.0f, 1, 0, "H222_rope_climb_down2", GunBone14, 0.0f, 0x1, 6, 0x00, WeightOne, WeightOne, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_ROPE_TO_GROUND, 0, 1.0f, 0, 0, "H210_ROPE2GROUND", GunBone14, 0.0f, 0x1, 1, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_STANCE_TO_PLACEBOMB, 0, 1.0f, 8, 0, "H232_STANCE2PLACEBOMB", GunBoneG11, 0.0f, 0x1, 1, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_PLACEBOMB, 1, 1.0f, 8, 0, "H233_PLACEBOMB", GunBoneNone, 0.0f, 0x1, 1, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_PLACEBOMB_TO_STANCE, 0, 1.0f, 8, 0, "H234_PLACEBOMB2STANCE", GunBoneG12, 0.0f, 0x1, 1, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_STANCE_TO_CHAT, 0, 1.0f, 8, 0, "H236_STANCE2CHAT", GunBone14, 0.0f, 0x1, 1, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_CHAT, 1, 0.2f, 8, 0, "H237_CHAT", GunBone14, 0.0f, 0x1, 1, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_CHAT_TO_STANCE, 0, 1.0f, 8, 0, "H238_CHAT2STANCE", GunBone14, 0.0f, 0x1, 1, 0x00, WeightZero, WeightZero, WeightDown, WeightZero, AimPointP0, Foot7},
    {HERO_ANIM_PUSH_BUTTON, 0, 1.0f, 8, 0, "H235_PUSH_BUTTON", GunBone15, 0.0f, 0x0, 9, 0x01, WeightR20, WeightR17, WeightR20, WeightR20, AimPointP0, Foot7},
};

namespace {

// Every row sits at the index its id names: a row added, dropped or moved
// without regenerating heroanimids.h stops the build here.
constexpr bool RowsSitAtTheirIds() {
    // Too few rows show up here as well: the missing ones are zero-filled, and their id of 0
    // differs from their index.
    for (int i = 0; i < HERO_ANIM_COUNT; ++i) {
        if (HeroAnimDefs[i].id != i) {
            return false;
        }
    }
    return true;
}
// Evaluated while compiling, so the check costs nothing at run time. Without it, a misplaced row
// would make the lookups by id hand back a neighbour's clip, weights and gun bone.
static_assert(RowsSitAtTheirIds(), "a row of HeroAnimDefs is not at the index of its id");

} // namespace

// The lookups below turn ids into rows through here, and this is where the range is checked: -1,
// their answer for no animation, becomes null, like any id from HERO_ANIM_COUNT up. The pointer is
// into the static table, so it stays valid and isn't the caller's to free.
const HeroAnimDef *HeroAnimRow(int id) { return id >= 0 && id < HERO_ANIM_COUNT ? &HeroAnimDefs[id] : nullptr; }

// The row the main skeleton plays. During a fade that is the outgoing one, so a row just started
// isn't current yet: ManGun goes on seeing the idle row until a fade to a turn row is over.
int HeroCurrentAnim(const AnimController *controller) {
    // Without a controller or its slots nothing plays, and -1 leads HeroAnimRow to a null row.
    if (!controller || !controller->slots) {
        return -1;
    }
    // Fading from row 0 to row 20 gives 0 here and 20 from HeroIncomingAnim; once blendRemaining
    // reaches 0 both give 20.
    return Fading(controller) ? controller->previousIndex : controller->currentIndex;
}

// The row being faded to, or the only one playing. Ask this for where the hero's pose is heading,
// and HeroCurrentAnim for what the main skeleton still shows.
int HeroIncomingAnim(const AnimController *controller) {
    return controller && controller->slots ? controller->currentIndex : -1;
}

// Null when nothing plays or the index is outside the table, so callers test the row before
// reading it, as AimMainGunBone does.
const HeroAnimDef *HeroCurrentRow(const AnimController *controller) { return HeroAnimRow(HeroCurrentAnim(controller)); }
const HeroAnimDef *HeroIncomingRow(const AnimController *controller) { return HeroAnimRow(HeroIncomingAnim(controller)); }

float HeroCurrentAnimTime(const AnimController *controller) {
    // The fraction belongs to the row HeroCurrentAnim names, so the two have to be read as a pair;
    // pairing it with the incoming row would sample that row's weights at the wrong time.
    return controller ? SkeletonTime(controller->mainSkeleton) : 0.0f;
}

float HeroIncomingAnimTime(const AnimController *controller) {
    // Has to come before Fading, which reads through the pointer unchecked.
    if (!controller) {
        return 0.0f;
    }
    // The target skeleton is read only while a fade runs; otherwise this is the fraction
    // HeroCurrentAnimTime gives, so the two rows and the two times agree.
    return SkeletonTime(Fading(controller) ? controller->targetSkeleton : controller->mainSkeleton);
}

// The outgoing row's share: near 1 as the fade starts, falling to 0 when it ends. Users give the
// incoming row the rest, one minus this.
float HeroAnimFadeRemaining(const AnimController *controller) {
    // No fade means an outgoing share of 0, not 1, so blends then rest wholly on the incoming
    // lookups. The duration test guards the division.
    if (!controller || !Fading(controller) || !(controller->blendDuration > 0.0f)) {
        return 0.0f;
    }
    // 0.05 left of a 0.2 blend gives 0.25, a quarter for the outgoing row.
    const float r = controller->blendRemaining / controller->blendDuration;
    // Caps a remaining time longer than the duration, which would otherwise give the incoming row
    // a negative share. The lower end needs no cap, because Fading has already required a
    // remaining time above 0.
    return r < 1.0f ? r : 1.0f;
}

// Works out one frame of a weight column, mixed over the two rows of a fade. It keeps no state:
// the caller passes the last result in as previous and stores the new one, as UpdateAimWeight does
// with skeletonControl.aimWeight. Storing the result twice in a frame would run the ramps twice.
float HeroBlendAimWeight(const AnimController *controller, HeroWeightColumn column, float previous, float steps) {
    const HeroAnimDef *out = HeroCurrentRow(controller);
    const HeroAnimDef *in = HeroIncomingRow(controller);
    // Nothing plays, so the weight drops to 0 at once, with no ramp.
    if (!out && !in) {
        return 0.0f;
    }
    if (!out || !in) {
        // Reached when one of the two indexes lies outside the table. The known row then counts in
        // full, whatever share the fade has.
        const HeroAnimDef *only = out ? out : in;
        // The fraction has to come from the skeleton of the row that was found, since the two
        // clips run on their own times.
        return Column(only, column)(out ? HeroCurrentAnimTime(controller) : HeroIncomingAnimTime(controller), previous,
                                    steps);
    }
    // This is 0 outside a fade; out and in are then the same row, and the result is b.
    const float r = HeroAnimFadeRemaining(controller);
    // Both rows get the same previous, the blended weight of the last frame, so a ramp continues
    // from what the hero showed and not from a value of its own.
    const float a = Column(out, column)(HeroCurrentAnimTime(controller), previous, steps);
    const float b = Column(in, column)(HeroIncomingAnimTime(controller), previous, steps);
    // With a quarter of the fade left, an outgoing WeightZero and an incoming WeightOne give 0.75.
    // Opposed ramps can cancel out: half way through, from 0.5 with one step, WeightUp gives 0.6
    // and WeightDown 0.4, and the weight stays at 0.5.
    return a * r + b * (1.0f - r);
}

// Gives one aim type for a pose that may be made of two rows. The list order decides, not which
// row is incoming: a fade between a cover row and a standing row gives HERO_AIM_STANDING in both
// directions.
std::int32_t HeroChooseAimType(const HeroAnimDef *incoming, const HeroAnimDef *current) {
    // Earlier entries win. Moving one changes the aim during fades between its rows and those of
    // the types it passes, while a lone row isn't affected.
    static const std::int32_t kOrder[] = {HERO_AIM_DIVE_AIR,       HERO_AIM_BUTTON,         HERO_AIM_STANDING,
                                          HERO_AIM_CROUCH_POKE_UP, HERO_AIM_BLIND_OVER_TOP, HERO_AIM_COVER,
                                          HERO_AIM_STATIONARY_GUN, HERO_AIM_GROUND};
    for (std::int32_t type : kOrder) {
        // Either row may be null; with both null no entry matches and the answer is HERO_AIM_NONE.
        if ((incoming && incoming->aimType == type) || (current && current->aimType == type)) {
            return type;
        }
    }
    // A row whose aim type isn't in the list counts as none too, even while it plays alone.
    return HERO_AIM_NONE;
}

// Only the two idle rows, standing and crouched, get a hold time, and only with the sticks at
// rest; stick movement or another row gives 0.
float HeroRaiseHoldTime(int incomingRow, bool sticksStill) {
    return (incomingRow == HERO_ANIM_STANCE || incomingRow == HERO_ANIM_C_IDLE) && sticksStill ? 2.0f : 0.0f;
}

int HeroPlayAnim(AnimController *controller, int id) {
    // The id is checked before the controller sees it, so an unknown row starts nothing and
    // returns 0.
    return controller && HeroAnimRow(id) ? controller->PlaySlot(id) : 0;
}

// As HeroPlayAnim, with a start point. The fraction is handed on unchecked.
int HeroPlayAnimAtFraction(AnimController *controller, int id, float fraction) {
    return controller && HeroAnimRow(id) ? controller->PlaySlotAtFraction(id, fraction) : 0;
}

// Loads each row's clip into the slot numbered by its id, which is what lets HeroPlayAnim pass an
// id straight on as a slot. Returns how many clips loaded; fewer than HERO_ANIM_COUNT means some
// didn't.
int HeroLoadAnimSlots(AnimController *controller) {
    if (!controller) {
        return 0;
    }
    int found = 0;
    for (const HeroAnimDef &row : HeroAnimDefs) {
        // A failed load adds nothing and the loop goes on, so one absent clip doesn't keep the
        // rows after it from loading.
        found += controller->LoadSlot(row.id, row.name, row.loop, 1) ? 1 : 0;
    }
    return found;
}
