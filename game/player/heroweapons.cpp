/*
 * Runs the hero's held weapon, grenades and gun-butt blow in two passes around the state handler.
 * HeroWeaponsBeforeState works through switching, reloading, the trigger, steadiness and recoil;
 * HeroWeaponsAfterState then fires, throws and strikes from the pose the handler has just set.
 * Throws and blows are small state machines: a HeroTryStart function records the wish, and the
 * later steps advance by watching which animation row plays, so an animation that never starts or
 * is cut short also ends the action. The two passes share h.weapons, above all its timer, which a
 * shot, a switch and a reload each write.
 */
#include "heroweapons.h"

#include <cmath>
#include <cstring>
#include <new>

#include "baframe.h"
#include "colllasthit.h"
#include "cweapon.h"
#include "enemyalerts.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gamesound.h"
#include "gamerandom.h"
#include "grenade.h"
#include "hero.h"
#include "heroanimdef.h"
#include "heroaction.h"
#include "herolocal.h"
#include "heroscope.h"
#include "heroservices.h"
#include "weapondef.h"

namespace {

// The HUD messages' rows in the hero's message table.
enum : int {
    // These are indexes into HeroMessageIds, so they must follow any change in the order of that
    // table.
    kMsgGrenadeCount = 4,
    kMsgHeroBashing = 7,
};

bool InList(int row, const int *rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i] == row) {
            return true;
        }
    }
    return false;
}

// Takes the count from the array itself, so a row can be added to a table without touching its
// callers.
template <std::size_t N>
bool InList(int row, const int (&rows)[N]) {
    return InList(row, rows, N);
}

// The rows where a poke out of cover begins, loops, and the blind-fire
// loops that hold the aim at their floor (row 111 is not among them).
const int kPokeStarts[] = {HERO_ANIM_PC_TO_POKE_LEFT,  HERO_ANIM_PC_TO_POKE_RIGHT, HERO_ANIM_SC_TO_POKE_LEFT,
                           HERO_ANIM_SC_TO_POKE_RIGHT, HERO_ANIM_CC_LEFT_TO_POKE,  HERO_ANIM_CC_POKE_UP,
                           HERO_ANIM_CC_RIGHT_TO_POKE, HERO_ANIM_CC_POKE_UP_R};
const int kPokeLoops[] = {HERO_ANIM_PC_POKE_LEFT_IDLE,   HERO_ANIM_PC_POKE_LEFT_SHOOT,  HERO_ANIM_PC_POKE_RIGHT_IDLE,
                          HERO_ANIM_PC_POKE_RIGHT_SHOOT, HERO_ANIM_SC_POKE_LEFT_IDLE,   HERO_ANIM_SC_POKE_LEFT_SHOOT,
                          HERO_ANIM_SC_POKE_RIGHT_IDLE,  HERO_ANIM_SC_POKE_RIGHT_SHOOT, HERO_ANIM_CC_LEFTPOKE_IDLE,
                          HERO_ANIM_CC_LEFTPOKE_SHOOT,   HERO_ANIM_CC_POKE_UP_IDLE,     HERO_ANIM_CC_POKE_SHOOT,
                          HERO_ANIM_CC_RIGHTPOKE_IDLE,   HERO_ANIM_CC_RIGHTPOKE_SHOOT,  HERO_ANIM_CC_POKE_UP_IDLE_R,
                          HERO_ANIM_CC_POKE_SHOOT_R};
const int kBlindLoops[] = {HERO_ANIM_PC_BLINDFIRE_LEFT,   HERO_ANIM_SC_BLINDFIRE_LEFT,   HERO_ANIM_SC_BLINDFIRE_RIGHT,
                           HERO_ANIM_CC_BLINDFIRE_LEFT,   HERO_ANIM_CC_BLINDFIRE_UPLEFT, HERO_ANIM_CC_BLINDFIRE_RIGHT,
                           HERO_ANIM_CC_BLINDFIRE_UPRIGHT};

// The throwing animations, and those whose recovery ends at once.
const int kThrowRows[] = {HERO_ANIM_S_THROW_GRENADE,
                          HERO_ANIM_WALK_THROW,
                          HERO_ANIM_WALK_45RIGHT_THROW,
                          HERO_ANIM_WALK_RIGHT_THROW,
                          HERO_ANIM_WALK_BACK_45RIGHT_THROW,
                          HERO_ANIM_WALK_BACK_THROW,
                          HERO_ANIM_WALK_BACK_45LEFT_THROW,
                          HERO_ANIM_WALK_LEFT_THROW,
                          HERO_ANIM_WALK_45LEFT_THROW,
                          HERO_ANIM_RUN_FORWARD_THROW,
                          HERO_ANIM_RUN_45RIGHT_THROW,
                          HERO_ANIM_RUNRIGHT_THROW,
                          HERO_ANIM_RUNBACK_45RIGHT_THROW,
                          HERO_ANIM_RUNBACK_THROW,
                          HERO_ANIM_RUNBACK_45LEFT_THROW,
                          HERO_ANIM_RUNLEFT_THROW,
                          HERO_ANIM_RUN_45LEFT_THROW,
                          HERO_ANIM_C_IDLE_THROW,
                          HERO_ANIM_WALK_FORWARD_THROW,
                          HERO_ANIM_C_WALK_RIGHT45_THROW,
                          HERO_ANIM_C_RIGHT_THROW,
                          HERO_ANIM_C_WALK_RIGHT45_BACK_THROW,
                          HERO_ANIM_C_WALK_BACK_THROW,
                          HERO_ANIM_C_WALK_LEFT45_BACK_THROW,
                          HERO_ANIM_C_LEFT_THROW,
                          HERO_ANIM_C_WALK_LEFT45_THROW,
                          HERO_ANIM_SC_LEFT_GRENADE,
                          HERO_ANIM_PC_POKE_LEFT_THROW,
                          HERO_ANIM_SC_RIGHT_GRENADE,
                          HERO_ANIM_PC_POKE_RIGHT_THROW,
                          HERO_ANIM_SC_LEFT_IDLE_TO_THROW,
                          HERO_ANIM_SC_LEFT_POKE_TO_THROW,
                          HERO_ANIM_SC_RIGHT_IDLE_TO_THROW,
                          HERO_ANIM_SC_RIGHT_POKE_TO_THROW,
                          HERO_ANIM_CC_UPLEFT_GRENADE,
                          HERO_ANIM_CC_LEFTSIDE_GRENADE,
                          HERO_ANIM_CC_LEFTPOKE_THROW,
                          HERO_ANIM_CC_POKE_UP_THROW_L,
                          HERO_ANIM_CC_UPRIGHT_GRENADE,
                          HERO_ANIM_RIGHTSIDE_GRENADE,
                          HERO_ANIM_CC_RIGHTPOKE_THROW,
                          HERO_ANIM_CC_POKE_UP_THROW_R};
const int kQuickRecoveryRows[] = {HERO_ANIM_PC_POKE_LEFT_THROW, HERO_ANIM_PC_POKE_RIGHT_THROW,
                                  HERO_ANIM_CC_LEFTPOKE_THROW, HERO_ANIM_CC_RIGHTPOKE_THROW};

// Where the grenade leaves the hand (hero frame: x right, y up, z
// forward), when (normalised time) and how true the throw is.
struct ReleaseRow {
    // The animation id, the key FindRelease searches by.
    int row;
    float x, y, z;
    // The throw lets go on the first frame at or past this time, so a long frame releases late but
    // does not skip the release.
    float time;
    // HeroGrenadeThrowVelocity adds 1 − scale of a unit vector sideways: 1 throws exactly at the
    // aim, while 0.95 strays by 0.05 per unit forward, about 2.9 degrees.
    float scale;
};
// Each animation in kThrowRows needs an entry here. One without it would play to its end without
// letting go of a grenade, because HeroThrowGrenade waits for a release time it cannot find.
const ReleaseRow kReleaseRows[] = {
    {HERO_ANIM_S_THROW_GRENADE, 4.47865f, 23.0419f, 4.22665f, 0.35f, 1.0f},
    {HERO_ANIM_WALK_THROW, 3.976077f, 23.73665f, -1.70183f, 0.3f, 1.0f},
    {HERO_ANIM_WALK_45RIGHT_THROW, 5.02435f, 22.794479f, 0.475702f, 0.3f, 1.0f},
    {HERO_ANIM_WALK_RIGHT_THROW, 4.528705f, 22.026047f, 1.869266f, 0.3f, 1.0f},
    {HERO_ANIM_WALK_BACK_45RIGHT_THROW, 3.427022f, 24.146175f, -1.891432f, 0.3f, 1.0f},
    {HERO_ANIM_WALK_BACK_THROW, 3.252925f, 23.663027f, -1.604056f, 0.3f, 1.0f},
    {HERO_ANIM_WALK_BACK_45LEFT_THROW, 4.488597f, 22.918142f, -1.202982f, 0.3f, 1.0f},
    {HERO_ANIM_WALK_LEFT_THROW, 8.149827f, 23.898928f, 1.688596f, 0.3f, 1.0f},
    {HERO_ANIM_WALK_45LEFT_THROW, 5.574109f, 24.512218f, 0.124264f, 0.3f, 1.0f},
    {HERO_ANIM_RUN_FORWARD_THROW, 2.88404f, 24.6061f, 5.72376f, 0.15f, 1.0f},
    {HERO_ANIM_RUN_45RIGHT_THROW, 2.60196f, 23.9333f, 5.39593f, 0.15f, 1.0f},
    {HERO_ANIM_RUNRIGHT_THROW, -0.944329f, 24.6957f, 2.01224f, 0.15f, 1.0f},
    {HERO_ANIM_RUNBACK_45RIGHT_THROW, 3.50135f, 23.8938f, -1.85122f, 0.15f, 1.0f},
    {HERO_ANIM_RUNBACK_THROW, 4.31606f, 23.9075f, 0.370839f, 0.15f, 1.0f},
    {HERO_ANIM_RUNBACK_45LEFT_THROW, 4.41701f, 24.0089f, 2.00024f, 0.15f, 1.0f},
    {HERO_ANIM_RUNLEFT_THROW, 10.0128f, 23.1108f, -1.57717f, 0.15f, 1.0f},
    {HERO_ANIM_RUN_45LEFT_THROW, 8.49978f, 23.4409f, 4.15463f, 0.15f, 1.0f},
    {HERO_ANIM_C_IDLE_THROW, -4.048354f, 21.260563f, -0.02654f, 0.42f, 1.0f},
    {HERO_ANIM_WALK_FORWARD_THROW, -3.842102f, 21.33066f, 0.033353f, 0.1f, 1.0f},
    {HERO_ANIM_C_WALK_RIGHT45_THROW, -3.862488f, 21.726973f, -0.041437f, 0.1f, 1.0f},
    {HERO_ANIM_C_RIGHT_THROW, -4.404181f, 23.123816f, -0.319453f, 0.15f, 1.0f},
    {HERO_ANIM_C_WALK_RIGHT45_BACK_THROW, -6.668763f, 20.143612f, -0.152966f, 0.1f, 1.0f},
    {HERO_ANIM_C_WALK_BACK_THROW, -6.821608f, 21.587721f, -0.303036f, 0.1f, 1.0f},
    {HERO_ANIM_C_WALK_LEFT45_BACK_THROW, -6.115445f, 22.606052f, -0.359247f, 0.1f, 1.0f},
    {HERO_ANIM_C_LEFT_THROW, -2.579195f, 23.353821f, -0.968674f, 0.15f, 1.0f},
    {HERO_ANIM_C_WALK_LEFT45_THROW, -6.426431f, 18.951626f, 0.322664f, 0.1f, 1.0f},
    {HERO_ANIM_SC_LEFT_GRENADE, -4.25132f, 10.4149f, -3.41484f, 0.5f, 0.95f},
    {HERO_ANIM_PC_POKE_LEFT_THROW, -9.04124f, 18.0956f, -2.73659f, 0.5f, 1.0f},
    {HERO_ANIM_SC_RIGHT_GRENADE, 6.26714f, 9.21076f, -1.95838f, 0.5f, 0.95f},
    {HERO_ANIM_PC_POKE_RIGHT_THROW, 7.66215f, 19.2007f, -5.55575f, 0.45f, 1.0f},
    {HERO_ANIM_SC_LEFT_IDLE_TO_THROW, -8.73395f, 18.3259f, -4.66736f, 0.65f, 0.95f},
    {HERO_ANIM_SC_LEFT_POKE_TO_THROW, -9.29834f, 18.7111f, -3.76105f, 0.65f, 1.0f},
    {HERO_ANIM_SC_RIGHT_IDLE_TO_THROW, 8.91418f, 18.5672f, -3.66327f, 0.55f, 0.95f},
    {HERO_ANIM_SC_RIGHT_POKE_TO_THROW, 10.6711f, 17.3202f, -3.67551f, 0.55f, 1.0f},
    {HERO_ANIM_CC_UPLEFT_GRENADE, 0.873352f, 15.7645f, -4.03967f, 0.55f, 0.95f},
    {HERO_ANIM_CC_LEFTSIDE_GRENADE, -5.21661f, 4.62808f, -2.0116f, 0.5f, 0.95f},
    {HERO_ANIM_CC_LEFTPOKE_THROW, -9.54822f, 13.8948f, -3.742f, 0.45f, 1.0f},
    {HERO_ANIM_CC_POKE_UP_THROW_L, -2.96802f, 19.3753f, -3.51556f, 0.5f, 1.0f},
    {HERO_ANIM_CC_UPRIGHT_GRENADE, 1.20014f, 15.4766f, -3.70437f, 0.5f, 0.95f},
    {HERO_ANIM_RIGHTSIDE_GRENADE, 5.76997f, 2.98945f, -0.885849f, 0.55f, 0.95f},
    {HERO_ANIM_CC_RIGHTPOKE_THROW, 9.60101f, 12.9194f, -3.76758f, 0.45f, 1.0f},
    {HERO_ANIM_CC_POKE_UP_THROW_R, 2.4812f, 19.0182f, -5.79327f, 0.4f, 1.0f},
};

// Null means the row has no release point, and the caller then throws nothing.
const ReleaseRow *FindRelease(int row) {
    for (const ReleaseRow &r : kReleaseRows) {
        if (r.row == row) {
            return &r;
        }
    }
    return nullptr;
}

// The cover message a poke sends when it fires, by its row.
const char *PokeFiredMessage(int row) {
    // The idle and the shooting row of a poke share a message, since a shot may come while the
    // idle row is still the current one. The pop-ups of both sides share one message too; other
    // rows give null and send nothing.
    switch (row) {
    case HERO_ANIM_PC_POKE_LEFT_IDLE: case HERO_ANIM_PC_POKE_LEFT_SHOOT: return "PillarCoverPokeLeftFired";
    case HERO_ANIM_PC_POKE_RIGHT_IDLE: case HERO_ANIM_PC_POKE_RIGHT_SHOOT: return "PillarCoverPokeRightFired";
    case HERO_ANIM_SC_POKE_LEFT_IDLE: case HERO_ANIM_SC_POKE_LEFT_SHOOT: return "StandCoverPokeLeftFired";
    case HERO_ANIM_SC_POKE_RIGHT_IDLE: case HERO_ANIM_SC_POKE_RIGHT_SHOOT: return "StandCoverPokeRightFired";
    case HERO_ANIM_CC_LEFTPOKE_IDLE: case HERO_ANIM_CC_LEFTPOKE_SHOOT: return "CrouchCoverPokeLeftFired";
    case HERO_ANIM_CC_RIGHTPOKE_IDLE: case HERO_ANIM_CC_RIGHTPOKE_SHOOT: return "CrouchCoverPokeRightFired";
    case HERO_ANIM_CC_POKE_UP_IDLE:
    case HERO_ANIM_CC_POKE_SHOOT:
    case HERO_ANIM_CC_POKE_UP_IDLE_R:
    case HERO_ANIM_CC_POKE_SHOOT_R: return "CrouchCoverPopUpFired";
    default: return nullptr;
    }
}

// Names and ids are parallel tables: the index where the name matches picks the id. A name that is
// not in the table is dropped without a word, so a misspelt one shows up only as a missing event.
void SendHeroMessage(const char *name, void *data) {
    for (int i = 0; i < HERO_MESSAGE_COUNT; ++i) {
        if (std::strcmp(HeroMessageNames[i], name) == 0) {
            SendGameEvent(&HeroMessageIds[i], data);
            return;
        }
    }
}

// A vector of zero length comes back as it is, and the callers below rely on that when a direction
// has no sideways part.
Vector3 Unit(const Vector3 &v) {
    Vector3 u = v;
    if (u.Length() > 0.0f) {
        u.Normalize();
    }
    return u;
}

// A draw of 0 gives 0 and one of 32767 gives exactly 1; callers that need both signs subtract the
// result from 0.5 or take 0.5 from it.
float CRandom() { return static_cast<float>(RandWrapper()) / 32767.0f; }

int CurrentRowId(const hero &h) { return HeroCurrentAnim(h.animController); }

const HeroAnimDef *CurrentRow(const hero &h) { return HeroCurrentRow(h.animController); }

bool Pressed(const hero &h, HeroAction action) { return (h.controls.padPressed & HeroActionMask(action)) != 0; }

bool Held(const hero &h, HeroAction action) { return (h.controls.padHeld & HeroActionMask(action)) != 0; }

} // namespace

// Works out the next steadiness and the accuracy for the weapon from the row alone, without
// touching the hero. A negative accuracy tells HeroUpdateSteadiness to leave the weapon's accuracy
// as it was.
HeroSteadiness HeroSteadinessAfter(int row, float rowFloor, float steadiness, float steps, float minAccuracy) {
    if (InList(row, kPokeStarts)) {
        // The start of a poke steadies the aim fully at once, whatever earlier shots took from it.
        return {1.0f, -1.0f};
    }
    if (InList(row, kPokeLoops)) {
        // Kept as the game had it, though suspect: the shortfall keeps the
        // share 1 − (1/6)^n of itself, which grows with n, so a long frame
        // recovers less than a short one (the other rows' 0.1^n alike).
        const float s = 1.0f - (1.0f - std::pow(0.16666667f, steps)) * (1.0f - steadiness);
        // Accuracy 1 makes the spread in HeroSpreadShotDirection zero, so shots from a poke loop
        // go exactly along the muzzle.
        return {s, 1.0f};
    }
    if (InList(row, kBlindLoops)) {
        // The steadiness is set, not eased, so it cannot recover while blind fire goes on.
        return {rowFloor, minAccuracy};
    }
    return {1.0f - (1.0f - std::pow(0.1f, steps)) * (1.0f - steadiness), minAccuracy};
}

// Runs before the state handler, so a shot later in the same update spreads by the accuracy set
// here. Without a current row the floor is 0, and without a weapon only the steadiness changes.
void HeroUpdateSteadiness(hero &h) {
    const HeroAnimDef *row = CurrentRow(h);
    const float floor = row ? row->steadinessFloor : 0.0f;
    const float minAccuracy = h.weapons.held ? h.weapons.held->GetMinAccuracy() : 0.0f;
    const HeroSteadiness s = HeroSteadinessAfter(CurrentRowId(h), floor, h.aimSteadiness, h.frameSteps, minAccuracy);
    h.aimSteadiness = s.steadiness;
    if (h.weapons.held && s.accuracy >= 0.0f) {
        h.weapons.held->SetAccuracy(s.accuracy);
    }
}

Vector3 HeroSpreadShotDirection(const Vector3 &direction, float accuracy) {
    const Vector3 u = Unit(direction);
    Vector3 v = Unit(Vector3{-u.z, 0.0f, u.x});
    v *= (1.0f - accuracy) * CRandom();
    // The draw runs from −0.5 to 0.5, giving up to 2.5 half turns times two quarter turns either
    // way, that is 7.85 radians, enough to reach all sides.
    v.RotateAroundAxis((CRandom() - 0.5f) * 15.707964f, u);
    return Unit(u + v);
}

// Lets the aim wander by two random walks kept between calls: one turns the axis of the sway by up
// to 0.2 radians a call, the other moves its phase by up to 0.27. Because both go on from their
// last value, the point drifts instead of jumping.
Vector3 HeroSwayAimPoint(hero &h, const Vector3 &target, const Vector3 &origin) {
    h.weapons.swayAxisAngle = WrapAngle(h.weapons.swayAxisAngle + (0.5f - CRandom()) * 0.40142575f);
    Vector3 d = target - origin;
    Vector3 axis{-d.z, 0.0f, d.x};
    // A target straight above or below has no horizontal perpendicular, so the x axis stands in
    // for it.
    if (axis.x == 0.0f && axis.z == 0.0f) {
        axis = {1.0f, 0.0f, 0.0f};
    }
    axis.RotateAroundAxis(h.weapons.swayAxisAngle, Unit(d));
    axis = Unit(axis);
    h.weapons.swayPhase = WrapAngle(h.weapons.swayPhase + (0.5f - CRandom()) * 0.5410521f);
    // The sway shrinks as the aim steadies: at steadiness 0.98 the widest swing is 0.02 of 90
    // degrees, or 1.8 degrees, and at 1 it is nothing.
    const float angle = std::sin(h.weapons.swayPhase) * (1.0f - h.aimSteadiness) * 1.5707964f;
    // A steady aim keeps the point exactly (origin + (target − origin) may
    // round away from it).
    if (angle == 0.0f || axis.LengthSquared() == 0.0f) {
        return target;
    }
    // Turning the offset, rather than shifting the point, keeps the target at its old distance
    // from the origin.
    d.RotateAroundAxis(angle, axis);
    return origin + d;
}

// Only passes the trigger on to the weapon. The shot itself comes after the state handler, when
// HeroWeaponsAfterState asks CanFire.
void HeroPullTrigger(hero &h) {
    if (!h.weapons.held || !Held(h, HERO_ACTION_FIRE)) {
        return;
    }
    // Set again on every frame the button is held, so the delay starts to count from the last of
    // them.
    h.lookRecentreDelay = 1.5f;
    h.lookRecentre = 0;
    // Automatic fire: both rows of a cross-fade must allow it.
    const HeroAnimDef *outgoing = HeroCurrentRow(h.animController);
    const HeroAnimDef *incoming = HeroIncomingRow(h.animController);
    // A row missing on either side of the fade counts as a refusal. A new press is passed on
    // separately and does not depend on this.
    const bool automatic = outgoing && incoming && (outgoing->flags & 0x002) && (incoming->flags & 0x002);
    h.weapons.held->PullTrigger(automatic ? 1 : 0, Pressed(h, HERO_ACTION_FIRE) ? 1 : 0);
}

// Fires one shot: places the weapon, takes a fire frame from it, corrects the start and direction,
// then hands the matrix to Fire. Mounted guns skip the wall test and the ammunition message.
void HeroFireWeapon(hero &h) {
    CWeapon *w = h.weapons.held;
    if (!w) {
        return;
    }
    const bool stationary = w->IsStationary() != 0;
    // The state handler has just moved and posed the hero, so the weapon is put to the hand again
    // before its fire frame is read; otherwise the shot would start from where the weapon was
    // placed before.
    HeroAttachWeaponToHand(&h);
    const RzAffineMatrix *shot = w->GetRandomFireMatrix();
    if (!shot) {
        // Said once per weapon: the trigger asks every frame it is held.
        static const CWeapon *told = nullptr;
        if (told != w) {
            told = w;
            LogPrintf(LOG_WARNING, "hero: weapon type %d has no \"fire\" frame and cannot fire",
                      static_cast<int>(w->GetWeaponType()));
        }
        return;
    }
    RzAffineMatrix m = *shot;
    Vector3 axis = Unit(ToVector3(m.at));
    if (!stationary) {
        // A muzzle inside a wall fires from one unit short of it.
        const Vector3 muzzle = ToVector3(m.pos);
        // The probe starts ten units behind the muzzle so that it begins on the hero's side of a
        // thin wall. A hit at fraction 0.6 lies 6 units along, and the shot then starts at (0.6 −
        // 0.1) × 10 = 5 units.
        const Vector3 from = muzzle - axis * 10.0f;
        const float f = CollSceneryLineHit(&from, &muzzle, 0).fraction;
        if (f < 1.0f) {
            m.pos = ToRzV3d(from + axis * ((f - 0.1f) * 10.0f));
        }
    }
    axis = HeroSpreadShotDirection(axis, w->GetAccuracy());
    const Vector3 right = Unit(Vector3{-axis.z, 0.0f, axis.x});
    m.at = ToRzV3d(axis);
    m.right = ToRzV3d(right);
    m.up = RzV3d{0.0f, axis.z * right.x - axis.x * right.z, 0.0f};
    RzAffineMatrixMarkChanged(&m);
    const HeroAnimDef *row = CurrentRow(h);
    std::int32_t heavy = 1;
    // On rows with this flag only every third shot passes 1 to Fire: shot counts 0 and 1 give 0,
    // count 2 gives 1, and so on. Without the flag each shot passes 1.
    if (row && (row->flags & 0x010)) {
        heavy = w->GetShotCount() % 3 == 2 ? 1 : 0;
    }
    // Fire receives the address of this mark and may clear it. The steadiness loss, rumble,
    // recoil, shake and RegisterShot then do not happen, though the enemies and the ammunition
    // display have been told all the same.
    std::int32_t fired = 1;
    h.weapons.timer = w->Fire(&m, &h, &fired, heavy, 0);
    if (!w->IsSilenced()) {
        const RzV3d *at = w->GetPosition();
        const Vector3 point = at ? ToVector3(*at) : ToVector3(m.pos);
        TellEnemiesOfHeroGunfire(&point);
    }
    if (!stationary) {
        h.SendAmmoRounds();
    }
    if (fired) {
        // The loss stops at the row's floor: from 0.9 with a loss of 0.3 and a floor of 0.7, the
        // steadiness ends at 0.7 and not at 0.6.
        h.aimSteadiness -= w->GetAccuracyLoss();
        const float floor = row ? row->steadinessFloor : 0.0f;
        if (h.aimSteadiness < floor) {
            h.aimSteadiness = floor;
        }
        h.RequestVibration(0, 0, w->GetRumbleStrength(), 0.05f);
        HeroStartRecoil(h);
        if (w->GetShakeAmplitude() > 0.0f && w->GetCameraShake()) {
            // The event gets the address of a local copy, so a receiver that writes to the record
            // does not alter the weapon's own.
            CameraShakeRecord shake = *w->GetCameraShake();
            SendGameEvent(&h.cameraShakeEventId, &shake);
        }
        // Comes after HeroStartRecoil, which reads the shot count before this shot is registered.
        w->RegisterShot(h.weapons.timer, 0.2f);
    }
    if (const char *name = PokeFiredMessage(CurrentRowId(h))) {
        SendHeroMessage(name, nullptr);
    }
}

// Draws a new kick and starts phase 0 of HeroUpdateRecoil, which spends it over the following
// updates. The kick is twice as strong unless the cover button is held.
void HeroStartRecoil(hero &h) {
    float k = h.weapons.held ? h.weapons.held->GetRecoil() : 0.0f;
    if (!Held(h, HERO_ACTION_COVER)) {
        k *= 2.0f;
    }
    // The pitch kick lies between −k, for a draw of 0, and −k/2, for a draw of 139968, so it
    // always has the same sign. The yaw kick below runs from k/2 to −k/2 over the same draws and
    // may go to either side.
    h.weapons.recoilKickPitch = -k * (1.0f - static_cast<float>(RandomNext()) / 279936.0f);
    h.weapons.recoilKickYaw = k * (0.5f - static_cast<float>(RandomNext()) / 139968.0f);
    h.weapons.recoilTime = 0.0f;
    const bool lookMoves = h.controls.lastLookX != 0.0f;
    if ((h.weapons.held && h.weapons.held->GetShotCount() == 0) || lookMoves) {
        h.weapons.recoilRefPitch = h.camera.pitch;
        h.weapons.recoilRefYaw = h.camera.yaw;
    }
    // The offset already gathered is not cleared, so the kicks of a burst add up and are taken
    // back together.
    h.weapons.recoilPhase = 0;
}

// Moves the recoil through three phases: 0 spends the kick, 1 takes the gathered offset back, 2
// rests. The result goes out as a nudge for the aim, and the offset records the sum of those
// nudges so that phase 1 knows how much to undo.
void HeroUpdateRecoil(hero &h) {
    const float n = h.frameSteps;
    float pitch = 0.0f;
    float yaw = 0.0f;
    if (h.weapons.recoilPhase == 0) {
        // Half of the remaining kick is spent per step. One frame of two steps spends 1 − 1/4 =
        // 3/4, the same as two frames of one step each, so the kick does not depend on the frame
        // rate.
        const float b = std::pow(2.0f, -n);
        pitch = h.weapons.recoilKickPitch * (1.0f - b);
        yaw = h.weapons.recoilKickYaw * (1.0f - b);
        h.weapons.recoilKickPitch *= b;
        h.weapons.recoilKickYaw *= b;
        h.weapons.recoilTime += h.frameTime;
        if (h.weapons.recoilTime >= 0.2f) {
            h.weapons.recoilPhase = 1;
        }
        const float limit = 1.4137167f;
        // Holds the pitch within 81 degrees either way. The nudge itself is trimmed, so the offset
        // recorded below holds just what was applied and the way back does not overshoot.
        if (h.camera.pitch + pitch > limit) {
            pitch = limit - h.camera.pitch;
        } else if (h.camera.pitch + pitch < -limit) {
            pitch = -limit - h.camera.pitch;
        }
    } else if (h.weapons.recoilPhase == 1) {
        // A player who moves the look stick takes over the aim. This update still makes its step
        // back; the next one finds phase 2 and drops the rest.
        if (h.controls.lastLookX != 0.0f) {
            h.weapons.recoilPhase = 2;
        }
        // One step gives 0.9 − 1 = −0.1, so a tenth of the offset is taken back per step.
        const float c = std::pow(0.9f, n) - 1.0f;
        pitch = c * h.weapons.recoilOffsetPitch;
        yaw = c * h.weapons.recoilOffsetYaw;
        const float most = 0.08726647f * n;
        // The way back is held to 5 degrees of pitch per step. Yaw shrinks by the same ratio, so
        // the aim returns along the same line.
        if (std::fabs(pitch) > most) {
            const float ratio = most / std::fabs(pitch);
            pitch *= ratio;
            yaw *= ratio;
        }
        // A share of the remainder never reaches zero by itself, so once the step is this small
        // the whole rest goes in one move and the offset ends at 0.
        if (std::fabs(pitch) < 0.00001f) {
            pitch = -h.weapons.recoilOffsetPitch;
        }
        if (std::fabs(yaw) < 0.00001f) {
            yaw = -h.weapons.recoilOffsetYaw;
        }
    } else {
        // Forgetting the offset without undoing it leaves the aim where the player has brought it.
        h.weapons.recoilKickPitch = h.weapons.recoilKickYaw = 0.0f;
        h.weapons.recoilOffsetPitch = h.weapons.recoilOffsetYaw = 0.0f;
    }
    // Written on each call, also when both are 0, so an old nudge is not applied a second time.
    h.controls.aimNudgePitch = pitch;
    h.controls.aimNudgeYaw = yaw;
    h.weapons.recoilOffsetPitch = WrapAngle(h.weapons.recoilOffsetPitch + pitch);
    h.weapons.recoilOffsetYaw = WrapAngle(h.weapons.recoilOffsetYaw + yaw);
}

namespace {

// While these play (the weapon switch, the five reloads and the mounted
// guns' rows) the reload button is not heard.
const int kNoReloadButtonRows[] = {HERO_ANIM_S_SWITCH_GUN,    HERO_ANIM_PC_RELOAD,      HERO_ANIM_SC_LEFT_RELOAD,
                                   HERO_ANIM_SC_RIGHT_RELOAD, HERO_ANIM_CC_LEFT_RELOAD, HERO_ANIM_CC_RIGHT_RELOAD,
                                   HERO_ANIM_TURRET1_LEFT,    HERO_ANIM_TURRET1_RIGHT,  HERO_ANIM_MINIGUN_IDLE,
                                   HERO_ANIM_MINIGUN_LEFT,    HERO_ANIM_MINIGUN_RIGHT,  HERO_ANIM_MG_TURRET_IDLE,
                                   HERO_ANIM_MG_TURRET_LEFT,  HERO_ANIM_MG_TURRET_RIGHT};

// No current row counts as not allowed, which makes the switch and reload steps drop their timers.
bool RowAllowsWeaponActions(const hero &h) {
    const HeroAnimDef *row = CurrentRow(h);
    return row && (row->flags & HERO_ANIM_CAN_FIRE);
}

} // namespace

void HeroReloadButtonStep(hero &h) {
    if (!h.weapons.held || !Pressed(h, HERO_ACTION_RELOAD) || InList(CurrentRowId(h), kNoReloadButtonRows)) {
        return;
    }
    if (h.CanReload()) {
        // The button starts no timer. It marks the weapon, and HeroReloadStep, later in the same
        // update, begins the reload if IsEmptyIdle then answers yes.
        h.weapons.held->SetJammed();
    }
}

// While no switch is running this asks for one on each update; while one runs it counts the timer
// down and takes the new slot at the end. A row that forbids weapon actions, or a mounted gun,
// drops a running switch before the slot has changed.
void HeroWeaponSwitchStep(hero &h) {
    if (!RowAllowsWeaponActions(h) || (h.weapons.held && h.weapons.held->IsStationary())) {
        h.weapons.switchTimer = 0.0f;
        return;
    }
    if (h.weapons.switchTimer <= 0.0f) {
        h.weapons.switchTimer = 0.0f;
        h.RequestWeaponSwitch(false);
        return;
    }
    h.weapons.switchTimer -= h.frameTime;
    // The cancel mark does not call the switch off: it cuts the wait short and takes the chosen
    // slot at once.
    if (h.weapons.switchCancel || h.weapons.switchTimer <= 0.0f) {
        h.SelectWeaponSlot(h.weapons.switchSlot);
        h.weapons.switchTimer = 0.0f;
        if (h.weapons.held) {
            const Vector3 at = h.Position();
            h.weapons.held->PlayReload(&at);
        }
    }
    // The remaining time also becomes the weapon timer, replacing what the last shot left there,
    // and it is 0 when the switch completes.
    h.weapons.timer = h.weapons.switchTimer;
}

// Starts a reload when the weapon reports itself empty, or asks for another weapon if this one
// cannot reload but some ammunition is left. A mounted gun, a running switch or a forbidding row
// resets the timer, so a broken-off reload begins again from its full time.
void HeroReloadStep(hero &h) {
    CWeapon *w = h.weapons.held;
    if (!w || w->IsStationary() || h.weapons.switchTimer > 0.0f || !RowAllowsWeaponActions(h)) {
        h.weapons.reloadTimer = 0.0f;
        return;
    }
    if (h.weapons.reloadTimer <= 0.0f) {
        h.weapons.reloadTimer = 0.0f;
        if (!w->IsEmptyIdle()) {
            return;
        }
        if (h.CanReload()) {
            h.weapons.reloadTimer = kHeroReloadTime;
            h.weapons.switchCancel = 0;
        } else if (h.HasAnyAmmo()) {
            h.RequestWeaponSwitch(true);
        }
        return;
    }
    const float before = h.weapons.reloadTimer;
    // The timer stops at 0, so the next empty clip starts it again.
    h.weapons.reloadTimer = h.weapons.switchCancel ? 0.0f : std::fmax(0.0f, h.weapons.reloadTimer - h.frameTime);
    // Tests for the crossing rather than for a value, so the clip is filled once per reload
    // however long the frame is. A cancel before this moment drops the timer to 0, which crosses
    // it and fills the clip at once; a cancel after it just ends the wait.
    if (before >= kHeroReloadMoment && h.weapons.reloadTimer < kHeroReloadMoment) {
        const Vector3 at = h.Position();
        w->PlayReload(&at);
        // Fills the clip, or drops a weapon with nothing left; either way
        // the spent mark of the reload button goes.
        h.UpdateWeapon();
    }
    h.weapons.timer = h.weapons.reloadTimer;
}

// The order matters: the button's mark must be set before HeroReloadStep looks for it, and the
// switch goes ahead of the reload because a running switch timer blocks reloading.
void HeroInventorySteps(hero &h) {
    HeroReloadButtonStep(h);
    h.CycleGrenadeType();
    HeroWeaponSwitchStep(h);
    HeroReloadStep(h);
}

// A power of 0.8 or more throws at speed 250 with a lift of 10 degrees; anything less throws at
// 150 with 15 degrees. The error is a sideways vector turned by errorAngle about the direction, so
// it may also point up or down.
Vector3 HeroGrenadeThrowVelocity(const Vector3 &direction, float power, float scale, float errorAngle) {
    const Vector3 u = Unit(direction);
    const Vector3 side = Unit(Vector3{-u.z, 0.0f, u.x});
    const bool hard = power >= 0.8f;
    const float speed = hard ? 250.0f : 150.0f;
    const float lift = hard ? 0.1745329f : 0.2617994f;
    Vector3 w = side;
    w.RotateAroundAxis(errorAngle, u);
    Vector3 v = u + w * (1.0f - scale);
    // A right-handed turn by the lift about the sideways axis (this turn is
    // left-handed) raises a forward throw.
    v.RotateAroundAxis(-lift, side);
    return v * speed;
}

// Returns 1 when a throw has been accepted, though no grenade leaves yet. A throw already under
// way, an empty count, a blow or an armed dive refuses it, and a dive or blow pressed in the same
// frame goes first.
int HeroTryStartGrenadeThrow(hero &h) {
    if (h.weapons.throwState != HERO_THROW_NONE || h.weapons.grenadeCount[h.weapons.grenadeType & 3] <= 0 ||
        h.bashState != 0 || h.diveArmed) {
        return 0;
    }
    if (!Pressed(h, HERO_ACTION_GRENADE) || Pressed(h, HERO_ACTION_DIVE) || Pressed(h, HERO_ACTION_BASH)) {
        return 0;
    }
    if (h.scopeOn) {
        HeroLeaveSniperScope(h);
    }
    h.weapons.throwState = HERO_THROW_WAITING;
    // The throwing animation has one second to appear; after that HeroThrowGrenade gives the throw
    // up.
    h.weapons.throwTimer = 1.0f;
    h.weapons.throwPower = 0.0f;
    h.weapons.throwCharging = 1;
    // Fixed here so that changing the grenade type during the throw does not change what leaves
    // the hand. The mask keeps the index between 0 and 3.
    h.weapons.throwKind = h.weapons.grenadeType & 3;
    return 1;
}

// Returns the charging mark and not just whether a throw runs: once the button has been let go
// this is 0, and a dive or blow may start during the rest of the throw. If the grenade leaves with
// the button still held, the mark stays set until the released state ends.
int HeroIsThrowingGrenade(const hero &h) {
    const bool running = h.weapons.throwState == HERO_THROW_THROWING || h.weapons.throwState == HERO_THROW_WAITING ||
                         h.weapons.throwState == HERO_THROW_RELEASED;
    return running ? h.weapons.throwCharging : 0;
}

bool HeroReleaseGrenade(hero &h, const Vector3 &point, const Vector3 &velocity) {
    const int kind = h.weapons.throwKind & 3;
    // A count emptied during the throw (all grenades taken away) throws
    // nothing rather than going below 0.
    if (h.weapons.grenadeCount[kind] <= 0) {
        h.weapons.grenadeCount[kind] = 0;
        return false;
    }
    // Kinds 0 to 3 are the weapon types 14 to 17.
    const std::int32_t type = 14 + kind;
    GrenadeCreate(type, &point, &velocity, WeaponGetFuseTime(type));
    hero::PlaySound(h.soundGrenadeThrow, point);
    --h.weapons.grenadeCount[kind];
    // The message carries the count of the type now selected, which may differ from the kind just
    // thrown.
    std::int32_t count = h.weapons.grenadeCount[h.weapons.grenadeType & 3];
    SendGameEvent(&HeroMessageIds[kMsgGrenadeCount], &count);
    return true;
}

namespace {

// Keeps the highest pressure seen, so easing off does not weaken the throw. Once the button is up
// with no pressure left, charging ends for good and a second press adds nothing.
void ChargeThrow(hero &h) {
    if (!h.weapons.throwCharging) {
        return;
    }
    const std::uint16_t mask = HeroActionMask(HERO_ACTION_GRENADE);
    const float pressure = h.controls.ButtonPressure(mask);
    if (h.controls.padHeld & mask) {
        h.weapons.throwPower = std::fmax(h.weapons.throwPower, pressure);
    } else if (pressure == 0.0f) {
        h.weapons.throwCharging = 0;
    }
}

bool IsThrowRow(int row) { return InList(row, kThrowRows); }

} // namespace

// Advances the throw by one state at most per update, following the animation row. The grenade is
// counted off at the release, so a throw broken off earlier costs none.
void HeroThrowGrenade(hero &h) {
    const int row = CurrentRowId(h);
    switch (h.weapons.throwState) {
    case HERO_THROW_WAITING:
        ChargeThrow(h);
        if (IsThrowRow(row)) {
            h.weapons.throwState = HERO_THROW_THROWING;
        } else {
            h.weapons.throwTimer -= h.frameTime;
            if (h.weapons.throwTimer <= 0.0f) {
                h.weapons.throwState = HERO_THROW_NONE;
            }
        }
        break;
    case HERO_THROW_THROWING: {
        ChargeThrow(h);
        // Another animation has taken over before the release, so the throw ends with the grenade
        // still in the count.
        if (!IsThrowRow(row)) {
            h.weapons.throwState = HERO_THROW_NONE;
            break;
        }
        const ReleaseRow *release = FindRelease(row);
        if (!release || HeroCurrentAnimTime(h.animController) < release->time) {
            break;
        }
        // The hand's offset tipped a little with the camera's pitch, then
        // turned to the heading, from the model's position.
        Vector3 offset{release->x, release->y, release->z};
        const float tip = h.camera.pitch * 0.2f;
        offset = {offset.x, offset.y * std::cos(tip) - offset.z * std::sin(tip),
                  offset.y * std::sin(tip) + offset.z * std::cos(tip)};
        const float s = std::sin(h.heading);
        const float c = std::cos(h.heading);
        // Turns the offset from the hero's frame to the world. At a heading of 90 degrees, with s
        // = 1 and c = 0, an offset of 4 forward along z becomes 4 along x.
        const Vector3 turned{offset.x * c + offset.z * s, offset.y, -offset.x * s + offset.z * c};
        const Vector3 point = h.Position() + turned;
        // The factor is a full turn divided by 139968, so the draw picks a direction for the error
        // all round the line of the throw.
        const float error = WrapAngle(static_cast<float>(RandomNext()) * 0.000044890156f);
        const Vector3 velocity =
            HeroGrenadeThrowVelocity(h.camera.aimTarget - point, h.weapons.throwPower, release->scale, error);
        HeroReleaseGrenade(h, point, velocity);
        // Set whether or not a grenade was thrown, so a count found empty does not try again on
        // the next frame.
        h.weapons.throwState = HERO_THROW_RELEASED;
        break;
    }
    case HERO_THROW_RELEASED:
        if (!IsThrowRow(row)) {
            h.weapons.throwState = HERO_THROW_NONE;
        } else if (h.animController && h.animController->IsEnding()) {
            h.weapons.throwState = HERO_THROW_RECOVERING;
        }
        break;
    case HERO_THROW_RECOVERING:
        // These rows free the hero for another throw straight away; the others wait until the
        // throwing animation has given way.
        if (!IsThrowRow(row) || InList(row, kQuickRecoveryRows)) {
            h.weapons.throwState = HERO_THROW_NONE;
        }
        break;
    default:
        break;
    }
}

// Records the wish only; the swing begins when HeroBash sees the blow's animation. It is refused
// while a throw is charging or a dive is armed, and a dive pressed in the same frame goes first.
int HeroTryStartBash(hero &h) {
    if (h.bashState != HERO_BASH_NONE || HeroIsThrowingGrenade(h) || h.diveArmed) {
        return 0;
    }
    if (!Pressed(h, HERO_ACTION_BASH) || Pressed(h, HERO_ACTION_DIVE)) {
        return 0;
    }
    h.bashState = HERO_BASH_WAITING;
    return 1;
}

// The ending state does not count, so a dive may start while the animation runs out, although a
// new blow still has to wait for HERO_BASH_NONE.
int HeroIsBashing(const hero &h) {
    return h.bashState == HERO_BASH_WAITING || h.bashState == HERO_BASH_SWINGING ? 1 : 0;
}

namespace {

const int kBashRow = 8;  // "H160_stance_bash"
// The turns in place, which call the blow off before it starts.
const int kTurnRows[] = {1, 2, 69, 70};
// The part of the blow animation (normalised time, both ends excluded)
// whose swing strikes.
const float kBashStrikeFrom = 0.2f;
const float kBashStrikeTo = 0.4f;

// Announces the blow with the handhold of this call and of the last, so receivers can test the
// path between them and not just a point. Without a weapon or handhold nothing is struck.
void BashSwing(hero &h) {
    CWeapon *w = h.weapons.held;
    const RzV3d *hold = w ? w->GetHandholdPosition() : nullptr;
    if (!hold) {
        return;
    }
    const Vector3 handhold = ToVector3(*hold);
    const float t = HeroCurrentAnimTime(h.animController);
    if (t > kBashStrikeFrom && t < kBashStrikeTo) {
        const RzAffineMatrix *muzzle = w->GetFireMatrix();
        // The third value is the reach from handhold to muzzle, or 0 without a fire frame. The
        // last one, struck, starts at 0 and is read back after the event, so a receiver reports a
        // hit by setting it.
        HeroBashRecord blow{handhold, h.bashPrevHandhold,
                            muzzle ? (ToVector3(muzzle->pos) - handhold).Length() : 0.0f, 0};
        SendGameEventAt(&HeroMessageIds[kMsgHeroBashing], &blow, *hold);
        if (blow.struck) {
            if (h.shakeB.duration > 0.0f) {
                h.shakeB.on = 1;
                // A second hit while the shake still runs starts it from the beginning.
                h.shakeB.elapsed = 0.0f;
                h.SendShake(h.shakeB);
            }
            if (h.shakeB.finalWord != 0) {
                h.RequestVibration(0, 0, static_cast<std::int32_t>(h.shakeB.finalWord & 0xFF), h.shakeB.amplitude);
            }
        }
    }
    // Kept up outside the striking part as well, so the first striking frame has a recent point to
    // start from.
    h.bashPrevHandhold = handhold;
}

} // namespace

// Follows the blow from waiting through swinging to ending by the current row. The waiting state
// has no time limit: it lasts until the blow or a turn in place is seen.
void HeroBash(hero &h) {
    const int row = CurrentRowId(h);
    switch (h.bashState) {
    case HERO_BASH_WAITING:
        if (InList(row, kTurnRows)) {
            h.bashState = HERO_BASH_NONE;
        } else if (row == kBashRow) {
            h.bashState = HERO_BASH_SWINGING;
            {
                const RzV3d at = ToRzV3d(h.Position());
                PlaySoundByNameInCategory("Gunbutt Swing", &at, herolocal::kHeroSoundCategory, 1.0f, 0);
            }
        }
        break;
    case HERO_BASH_SWINGING:
        if (row != kBashRow || (h.animController && h.animController->IsEnding())) {
            h.bashState = HERO_BASH_ENDING;
        }
        // Also runs on the frame that has just set the ending state, so the last movement of the
        // swing is still handled.
        BashSwing(h);
        break;
    case HERO_BASH_ENDING:
        // The row must be gone before another blow is accepted; otherwise the waiting state would
        // take the old animation for the new blow.
        if (row != kBashRow) {
            h.bashState = HERO_BASH_NONE;
        }
        break;
    default:
        break;
    }
}

// The steadiness is brought up to date before any shot of this update. The recoil step runs ahead
// of firing, so the kick of a shot is first felt in the next update.
void HeroWeaponsBeforeState(hero &h) {
    HeroToggleScope(h, h.currentAction);
    HeroUpdateScope(h);
    if (h.weapons.held) {
        h.weapons.held->Update(h.frameTime);
    }
    HeroInventorySteps(h);
    HeroPullTrigger(h);
    HeroUpdateSteadiness(h);
    HeroUpdateRecoil(h);
}

// Must follow the state handler, because shots, throws and blows read the position and animation
// time it has just set.
void HeroWeaponsAfterState(hero &h) {
    if (h.weapons.held && h.weapons.held->CanFire()) {
        HeroFireWeapon(h);
    }
    HeroThrowGrenade(h);
    HeroBash(h);
}
