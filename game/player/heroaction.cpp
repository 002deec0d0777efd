/*
 * Decides what a press of use or scope does, then runs the hero's frames at a mounted gun.
 * HeroChooseAction returns an action code but also changes the hero itself: it can take a gun and
 * set the state, or ask by event for a bomb or button. At a gun, HeroUsingStationaryWeapon turns
 * the body after the barrel through ManGun, and lets go when currentAction holds the dismount
 * code. Grabbing and releasing keep h.weapons.held in step with the gun.
 */
#include "heroaction.h"

#include <cmath>

#include "baframe.h"
#include "cweapon.h"
#include "gameevents.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocomotion.h"
#include "heroscope.h"
#include "heroservices.h"
#include "heroweapons.h"
#include "probeground.h"
#include "stationaryweapon.h"

namespace {

// The ground probe under a gunner: its radius and its band below and above
// the feet.
const float kGunGroundRadius = 1.0f;
const float kGunGroundLowest = -100.0f;
const float kGunGroundHighest = 10.0f;

const std::uint16_t kObjectivesButton = 0x40;

bool NewlyPressed(const hero &h, HeroAction action) { return (h.controls.padPressed & HeroActionMask(action)) != 0; }

// The manned gun's rows (idle, left, right) and how far the aim may stray
// before the body turns after it.
struct GunRows {
    int idle;
    int left;
    int right;
    float threshold;
};

const GunRows *RowsOf(std::int32_t type) {
    // The idle, left and right numbers are rows of HeroAnimDefs: 224 to 226 are the
    // HERO_ANIM_MINIGUN rows, 227 to 229 the HERO_ANIM_MG_TURRET rows. A row added earlier in that
    // table shifts them, and its static_assert doesn't look here. The thresholds are about 30 and
    // 3 degrees.
    static const GunRows minigun = {224, 225, 226, 0.5235988f};
    static const GunRows cannon = {227, 228, 229, 0.05235988f};
    return type == TURRET_TYPE_MINIGUN ? &minigun : type == TURRET_TYPE_CANNON ? &cannon : nullptr;
}

} // namespace

void HeroGrabStationaryWeapon(hero &h, CStationaryWeapon *gun) {
    // Only a hand weapon is hidden; a mounted gun stays visible when another replaces it.
    if (h.weapons.held && !h.weapons.held->IsStationary()) {
        h.weapons.held->Hide();
    }
    h.weapons.held = gun;
    gun->SetYaw(h.heading);
}

void HeroReleaseStationaryWeapon(hero &h) {
    if (!h.weapons.held || !h.weapons.held->IsStationary()) {
        return;
    }
    static_cast<CStationaryWeapon *>(h.weapons.held)->Release();
    // A slot outside the array leaves the hand empty, so held may be null afterwards.
    h.weapons.held =
        h.weapons.slot >= 0 && h.weapons.slot < HERO_WEAPON_SLOTS ? h.weapons.slots[h.weapons.slot].weapon : nullptr;
    if (h.weapons.held) {
        h.weapons.held->Show();
    }
}

std::int32_t HeroChooseAction(hero &h) {
    // This doesn't return, so a scope or use press of the same frame still counts.
    if (h.controls.padPressed & kObjectivesButton) {
        SendGameEventByName("iMsgEnabledObjectives", nullptr);
    }
    if (!(h.weapons.switchTimer > 0.0f) && NewlyPressed(h, HERO_ACTION_SNIPER) &&
        !(h.weapons.held && h.weapons.held->GetWeaponType() == 4)) {
        return HERO_ACTION_CODE_SCOPE;
    }
    if (!NewlyPressed(h, HERO_ACTION_USE)) {
        return HERO_ACTION_CODE_NONE;
    }
    if (h.state == HERO_STATE_STATIONARY_WEAPON) {
        return HERO_ACTION_CODE_DISMOUNT;
    }
    if (h.state != HERO_STATE_IDLE && h.state != HERO_STATE_NORMAL && h.state != HERO_STATE_CROUCHING) {
        return HERO_ACTION_CODE_NONE;
    }
    CStationaryWeapon *gun = CStationaryWeapon::FindNearestFree(&h, h.Position(), kHeroMountReach);
    // When no gun is near or Grab refuses, the press falls through to the bomb and button query.
    if (gun && gun->Grab(&h, true)) {
        if (!h.scopeViewOff) {
            HeroLeaveSniperScope(h);
        }
        HeroGrabStationaryWeapon(h, gun);
        h.state = HERO_STATE_STATIONARY_WEAPON;
        SendGameEventByName("GrabbedStationaryWeapon", nullptr);
        const std::int32_t type = gun->GetWeaponType();
        // Other gun types stay mounted, with the state already set, but the camera and heading
        // aren't lined up here.
        if (type != TURRET_TYPE_MINIGUN && type != TURRET_TYPE_CANNON) {
            return HERO_ACTION_CODE_NONE;
        }
        float change = 0.0f;
        float yaw = h.camera.yaw;
        float pitch = h.camera.pitch;
        gun->SetAimAngles(h.camera.yaw, h.camera.pitch, &change, &yaw, &pitch);
        h.camera.yaw = yaw;
        h.camera.pitch = pitch;
        h.gunHeading = gun->GetTurretTilt() + gun->AimAt(h.camera.lookPoint);
        h.heading = h.gunHeading;
        return HERO_ACTION_CODE_MOUNTED;
    }
    if (HeroIsThrowingGrenade(h) || h.bashState == 1 || h.bashState == 2) {
        return HERO_ACTION_CODE_NONE;
    }
    // Progress starts at -1, so an event nobody answers fails the progress test below and starts
    // nothing.
    HeroActionQuery query = {-1.0f, 0, 0.0f, {0.0f, 0.0f, 0.0f}};
    SendGameEvent(&h.actionTriggerEventId, &query);
    h.actionPoint = query.position;
    if (query.progress >= 0.0f && (query.actionType == HERO_ACTION_BOMB || query.actionType == HERO_ACTION_BUTTON)) {
        if (query.actionType == HERO_ACTION_BOMB) {
            // Progress of 1 or more sets the flag; less leaves it as it was, so 0.4 doesn't clear
            // an earlier completion.
            h.bombComplete = query.progress >= 1.0f ? 1 : h.bombComplete;
            h.state = HERO_STATE_BOMB;
        } else {
            h.buttonComplete = query.progress >= 1.0f ? 1 : h.buttonComplete;
            h.state = HERO_STATE_BUTTON;
        }
        h.heading = h.camera.yaw;
        h.knockVelocity = {0.0f, 0.0f, 0.0f};
    }
    return HERO_ACTION_CODE_NONE;
}

void hero::HeroUsingStationaryWeapon() {
    CStationaryWeapon *gun =
        weapons.held && weapons.held->IsStationary() ? static_cast<CStationaryWeapon *>(weapons.held) : nullptr;
    const GunRows *rows = gun ? RowsOf(gun->GetWeaponType()) : nullptr;
    if (rows) {
        // The gun still gets its frame when the hero dismounts, since the release comes after it.
        ManGun(*gun, rows->idle, rows->left, rows->right, rows->threshold);
    }
    if (currentAction == HERO_ACTION_CODE_DISMOUNT) {
        HeroReleaseStationaryWeapon(*this);
        state = HERO_STATE_NORMAL;
        return;
    }
    state = ChooseNextState(HERO_STATE_STATIONARY_WEAPON);
}

void hero::ManGun(CStationaryWeapon &gun, int idle, int left, int right, float threshold) {
    const float height = Position().y;
    const RzV3d *at = gun.GetPosition();
    const Vector3 g = at ? ToVector3(*at) : Position();
    animRate = 1.0f;
    float change = 0.0f;
    gun.ApplyAimInput(controls.pad.aim[0], controls.pad.aim[1], &change, &camera.yaw, &camera.pitch);
    const float c = camera.pitch == 0.0f ? 1.0f : std::cos(camera.pitch);
    FollowCamera(g, cameraPitchOffset + camera.pitch, WrapAngle(camera.yaw), 10.0f * gun.GetHoldValueA(),
                 gun.GetHoldValueB() * c * c + 0.1f, false);
    gunHeading = gun.GetTurretTilt() + gun.AimAt(camera.lookPoint);
    const float diff = WrapAngle(gunHeading - heading);
    const int current = HeroCurrentAnim(animController);
    // At most 2 degrees of turn per frame step.
    const float most = 0.034906585f * frameSteps;
    if (current == idle) {
        if (std::fabs(diff) > threshold) {
            PlayAnim(diff <= 0.0f ? left : right, 1.0f);
        }
    } else if (current == left || current == right) {
        // With one frame step and a diff of -0.5, the left row turns by about -0.035 and leaves
        // -0.465.
        heading += current == left ? std::fmax(diff, -most) : std::fmin(diff, most);
        const float rest = WrapAngle(gunHeading - heading);
        // Reaching or passing the gun's heading snaps onto it, so the turn doesn't overshoot.
        if ((current == left && rest >= 0.0f) || (current == right && rest <= 0.0f)) {
            heading = gunHeading;
        }
        // Idle returns only within 0.1 degree of the gun's heading and once the turn clip is
        // ending.
        if (std::fabs(WrapAngle(gunHeading - heading)) <= 0.0017453294f && animController &&
            animController->IsEnding()) {
            PlayAnim(idle, 1.0f);
        }
    } else {
        // Any other row, such as the one playing at the mount, gives way to idle, with the body
        // put straight on the gun's heading.
        heading = gunHeading;
        PlayAnim(idle, 1.0f);
    }
    heading = WrapAngle(heading);
    // The hero's model stands the gun's stand-off distance behind it, turned
    // to face it, settled onto the ground there: fully down onto a floor
    // below, half way up onto one above. Without a floor in reach it keeps
    // its height.
    const float standOff = gun.GetTurretHeight();
    const Vector3 facing{std::sin(heading), 0.0f, std::cos(heading)};
    Vector3 place = {g.x - standOff * facing.x, height, g.z - standOff * facing.z};
    RzAffineMatrix frame{};
    MatrixRotationY(&frame, heading);
    frame.pos = ToRzV3d(place);
    const float floor = ProbeGroundInCylinder(&frame, kGunGroundRadius, kGunGroundLowest, kGunGroundHighest,
                                              &groundSample);
    if (floor > kGunGroundLowest) {
        place.y += floor <= 0.0f ? floor : 0.5f * floor;
    }
    UpdateShadowLevel(groundSample.surface);
    PlaceModel(place, heading);
    if (animController) {
        const HeroAnimDef *row = HeroCurrentRow(animController);
        animController->Advance((row ? row->rate : 1.0f) * frameTime * animRate, nullptr, nullptr);
    }
    HeroPostAnimationUpdate(this);
}
