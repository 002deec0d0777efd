#include "heroservices.h"

#include <cmath>

#include "animcontroller.h"
#include "coverqueries.h"
#include "gameevents.h"
#include "hero.h"
#include "herolocal.h"
#include "heroface.h"
#include "plcore/bamatrix.h"
#include "rzphanim.h"

hero *TheHero = nullptr;
std::int32_t HeroBoneIds[30] = {};
std::uint32_t HeroMessageIds[56] = {};
std::int32_t PlayTimeMs = 0;
std::int32_t HeroInvulnerable = 0;

const char *const HeroBoneNames[30] = {
    "ROOT", "ROOT2", "Move_UPPERBODY", "joint_Hips", "joint_Spine3", "gun_fire2", "gun_fire", "joint_Neck",
    "joint_RightShoulder", "joint_RightUpperArm", "joint_RightForearm1", "joint_Spine1", "joint_Spine2",
    "joint_LeftUpperArm", "M60", "M60_2", "joint_Head", "joint_HeadEnd", "joint_LeftShoulder", "joint_LeftForearm1",
    "joint_RightHand", "joint_LeftHand", "joint_LeftThigh", "joint_LeftLowerLeg", "joint_LeftFoot", "joint_LeftToe",
    "joint_RightThigh", "joint_RightLowerLeg", "joint_RightFoot", "joint_RightToe"};

// Equal names send the same event: each cover family has its own rows for
// the shared activation and blind-fire events.
const char *const HeroMessageNames[56] = {
    "setHealthBar", "setAmmoRounds", "setAmmoClips", "setHudWeaponType", "setGrenadeCount", "setGrenadeType",
    "setPickupDisplay", "HeroBashing", "FootStepParticles",
    // wall cover
    "CoverActivated", "CoverDeactivated", "StandCoverPokeLeftAvailable", "StandCoverPokeLeftActivated",
    "StandCoverPokeLeftFired", "StandCoverBlindFireActivated", "BlindFireFiring", "StandCoverPokeRightAvailable",
    "StandCoverPokeRightActivated", "StandCoverPokeRightFired", "StandCoverBlindFireActivated", "BlindFireFiring",
    // pillar cover
    "CoverActivated", "CoverDeactivated", "PillarCoverPokeLeftAvailable", "PillarCoverPokeLeftActivated",
    "PillarCoverPokeLeftFired", "PillarCoverBlindFireActivated", "BlindFireFiring", "PillarCoverPokeRightAvailable",
    "PillarCoverPokeRightActivated", "PillarCoverPokeRightFired", "PillarCoverBlindFireActivated", "BlindFireFiring",
    // crouch cover
    "CoverActivated", "CoverDeactivated", "CrouchCoverPokeLeftAvailable", "CrouchCoverPokeLeftActivated",
    "CrouchCoverPokeLeftFired", "CrouchCoverBlindFireActivated", "BlindFireFiring", "CrouchCoverBlindFireActivated",
    "BlindFireFiring", "CrouchCoverPopUpAvailable", "CrouchCoverPopUpActivated", "CrouchCoverPopUpFired",
    "CrouchCoverPokeRightAvailable", "CrouchCoverPokeRightActivated", "CrouchCoverPokeRightFired",
    "CrouchCoverBlindFireActivated", "BlindFireFiring", "CrouchCoverBlindFireActivated", "BlindFireFiring",
    "CrouchCoverPopUpAvailable", "CrouchCoverPopUpActivated", "CrouchCoverPopUpFired",
    "GrabbedStationaryWeapon"};

namespace {

// What the hero services keep for the run.
struct HeroServicesState {
    HeroPointShift pointShift = nullptr;  // a test view's, while one is set
    HeroPauseMenuLock pauseMenuLock = nullptr;  // the front end's, while the game runs
};

HeroServicesState services;

} // namespace

void HeroSetPointShift(HeroPointShift shift) { services.pointShift = shift; }

void HeroPublishTestPosition(const Vector3 &position) { SetPublishedHeroPosition(position); }

void HeroSetPauseMenuLock(HeroPauseMenuLock lock) { services.pauseMenuLock = lock; }

void HeroLockPauseMenu() {
    if (services.pauseMenuLock) {
        services.pauseMenuLock();
    }
}

void PublishHeroPosition(const Vector3 &position) {
    SetHeroModelPosition(position);
    SetPublishedHeroPosition(services.pointShift && TheHero ? position + services.pointShift() : position);
}

namespace {

// The hero's side of HeroGetTargetPoint (heroface.h), asked only while the
// hero exists, with a point and an index in 0..3.
int HeroTargetPointOf(int index, Vector3 *point) {
    // With a posed skeleton the point is its bone's; a skeleton without that
    // bone gives no point. A test shift keeps the fixed points, so that a
    // test view's chest stands at its eye.
    AnimController *controller = TheHero->Animation();
    RzpHAnimSkeleton *skeleton = controller ? controller->activeSkeleton : nullptr;
    const RzAffineMatrix *matrices = skeleton ? RzpHAnimSkeletonGetMatrices(skeleton) : nullptr;
    Vector3 at = TheHero->TargetPoint(index);
    if (matrices && !services.pointShift) {
        static const int kTargetBones[4] = {12, 16, 9, 13};  // "joint_Spine2", "joint_Head", the upper arms
        const RzInt32 node = RzpHAnimIdToIndex(skeleton, TheHero->boneIds[kTargetBones[index]]);
        if (node < 0 || node >= skeleton->nodeCount) {
            return 0;
        }
        at = ToVector3(matrices[node].pos);
    }
    *point = at;
    if (services.pointShift) {
        *point += services.pointShift();
    }
    return 1;
}

} // namespace

const Vector3 *HeroGetHeadFacing() {
    static Vector3 facing;
    facing = {0.0f, 0.0f, 1.0f};
    AnimController *controller = TheHero ? TheHero->Animation() : nullptr;
    RzpHAnimSkeleton *skeleton = controller ? controller->activeSkeleton : nullptr;
    const RzAffineMatrix *matrices = skeleton ? RzpHAnimSkeletonGetMatrices(skeleton) : nullptr;
    if (matrices) {
        const RzInt32 node = RzpHAnimIdToIndex(skeleton, TheHero->boneIds[16]);
        if (node >= 0 && node < skeleton->nodeCount) {
            facing = ToVector3(matrices[node].at).Normalized();
        }
    } else if (TheHero) {
        facing = {std::sin(TheHero->heading), 0.0f, std::cos(TheHero->heading)};
    }
    return &facing;
}

void HeroSetInputGroupLock(std::int32_t locked) {
    if (TheHero) {
        TheHero->controls.inputGroupsLocked = locked ? 1 : 0;
    }
}

std::int32_t HeroInputGroupLock() { return TheHero ? TheHero->controls.inputGroupsLocked : 0; }

namespace {

// The hero holds the pad while it exists: systems that take the pad for a
// while (a triggered sound's scene) reach it through the face's pad slots.
bool HeroOwnerPosition(Vector3 *out) {
    if (!TheHero) {
        return false;
    }
    GetHeroPosition(out);
    return true;
}

void HeroOwnerDisabledGroups(std::int32_t groups) {
    if (TheHero) {
        TheHero->SetDisabledInputGroups(groups);
    }
}

void HeroOwnerReadPad() {
    if (TheHero) {
        TheHero->ReadPad(0, 0);
    }
}

// What the systems below the player and the AI read of the hero and ask of
// it; the common calls answer "no hero" while TheHero is null.
const BulletShooter *HeroQuerySelf() { return TheHero; }
float HeroQueryViewAngle() { return TheHero->CameraSetup().viewAngle; }
int HeroQueryMovementEnabled() { return TheHero->movementEnabled; }
int HeroQueryScopeOn() { return TheHero->scopeOn; }
int HeroQueryBlindFiringNow() { return HeroIsBlindFiring(TheHero); }

void HeroQueryReadDiveTimes(float *dive, float *noDive) {
    *dive = TheHero->diveTime;
    *noDive = TheHero->noDiveTime;
}

void HeroQueryMeleeHit(Vector3 *push, int damaging) { TheHero->TakeMeleeHit(push, damaging); }

void HeroQueryControlsAway() {
    TheHero->crosshairEnabled = 0;
    TheHero->SetDisabledInputGroups(HERO_GROUP_ALL);
}

void HeroQueryShakePad(std::int32_t strength, float duration) { TheHero->RequestVibration(0, 0, strength, duration); }
bool HeroQueryHealth(float fraction) { return TheHero->AddHealth(fraction); }
bool HeroQueryItemCharge(float fraction) { return TheHero->AddItemCharge(fraction); }
bool HeroQueryWeaponOrAmmo(std::int32_t weaponType, std::int32_t count) {
    return TheHero->AddWeaponOrAmmo(weaponType, count);
}

void HeroQueryVelocity(Vector3 *out) { *out = TheHero->knockVelocity; }
float HeroQueryHeading() { return TheHero->heading; }
int HeroQueryHidden() { return HeroIsHidden(TheHero); }
int HeroQueryInCoverAnimation() { return HeroInCoverAnimation(TheHero); }

const HeroFace heroFace = {
    {HeroQuerySelf, HeroQueryViewAngle, HeroQueryMovementEnabled, HeroQueryScopeOn, HeroQueryBlindFiringNow,
     HeroQueryReadDiveTimes, HeroTargetPointOf, HeroQueryVelocity, HeroQueryHeading, HeroQueryHidden,
     HeroQueryInCoverAnimation, HeroOwnerPosition},
    {HeroQueryMeleeHit, HeroQueryControlsAway, HeroQueryShakePad, HeroQueryHealth, HeroQueryItemCharge,
     HeroQueryWeaponOrAmmo, HeroOwnerDisabledGroups, HeroOwnerReadPad}};

// Registered once for the program.
const struct HeroFaceRegistration {
    HeroFaceRegistration() { SetHeroFace(&heroFace); }
} heroFaceRegistration;

} // namespace

