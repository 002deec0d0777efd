// The hero's ground states: standing (HeroIdle), walking and running
// (HeroNormal) and crouching (HeroCrouching). Each picks the gait animation
// from the stick, the gait speed and the weapon stance, turns the body
// toward the camera, drives the movement step and ends with the chooser.
#include <cmath>

#include "animcontroller.h"
#include "cweapon.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "herolocomotion.h"
#include "heroservices.h"
#include "heroweapons.h"
#include "tunedupdate.h"

using herolocal::FadeRunning;
using herolocal::HorizontalLength;
using herolocal::InRange;
using herolocal::kDegree;

namespace {

// How long a standing start's push lasts: one update as tuned.
const float kStartPushTime = kTunedUpdate;

bool Ends(const AnimController *anim) { return anim && anim->IsEnding(); }

// The camera's yaw less the body's, taken the short way round.
float TurnDifference(float cameraYaw, float heading) {
    float diff = cameraYaw - heading;
    if ((cameraYaw < 0.0f) != (heading < 0.0f)) {
        diff += cameraYaw < 0.0f ? 2.0f * kPi : -2.0f * kPi;
    }
    return WrapAngle(diff);
}

bool IsRun(int id) {
    return InRange(id, HERO_ANIM_RUN, HERO_ANIM_RUNLEFT_45_SHOOT) && id != HERO_ANIM_RUNRIGHT &&
           id != HERO_ANIM_RUNLEFT && id != HERO_ANIM_RUNLEFT_SHOOT && id != HERO_ANIM_RUNRIGHT_SHOOT;
}
bool IsCrouchOrCoverThrow(int id) {
    return id == HERO_ANIM_C_IDLE_THROW || InRange(id, HERO_ANIM_WALK_FORWARD_THROW, HERO_ANIM_C_WALK_LEFT45_THROW) ||
           id == HERO_ANIM_CC_POKE_UP_THROW_L || id == HERO_ANIM_CC_POKE_UP_THROW_R;
}

} // namespace

// The standing gait: with the stick moved, the run when the body already
// moves at least as fast as the run-to-walk speed, else the walk.
void hero::ChooseGait(std::int32_t d, std::int32_t k, float v) {
    if (d == 0) {
        return;
    }
    SwitchAnim(v >= HeroDirectionValue(HERO_RUN_TO_WALK, d) ? HeroRunAnim(d, k) : HeroWalkAnim(d, k), 1.0f);
}

void hero::HeroIdle() {
    const float y = TurnWithLook();
    const float v = HorizontalLength(knockVelocity);
    HeroTryStartGrenadeThrow(*this);
    const std::int32_t k = WeaponStance();
    const std::int32_t d = moveDir;
    const float diff = TurnDifference(camera.yaw, heading);
    const float limit = 30.0f * kDegree;
    const PadRecord &pad = controls.pad;
    const bool sticksStill = pad.leftStick[0] == 0.0f && pad.leftStick[1] == 0.0f && pad.rightStick[0] == 0.0f &&
                             pad.rightStick[1] == 0.0f && pad.aim[0] == 0.0f && pad.aim[1] == 0.0f &&
                             pad.leftSignedSquare[0] == 0.0f && pad.leftSignedSquare[1] == 0.0f &&
                             pad.mouse[0] == 0.0f && pad.mouse[1] == 0.0f;
    const bool atRest = k == 0 && sticksStill &&
                        !(weapons.held && weapons.held->IsTriggerHeld()) &&
                        !(controls.padPressed & HeroActionMask(HERO_ACTION_RELOAD));
    AnimController *anim = animController;
    animRate = 1.0f;
    const int current = HeroCurrentAnim(anim);
    const auto turn = [&]() { PlayAnim(diff > 0.0f ? HERO_ANIM_S_TURN_RIGHT : HERO_ANIM_S_TURN_LEFT, 1.0f); };
    switch (current) {
    case HERO_ANIM_STANCE:
        if (d != 0) {
            ChooseGait(d, k, v);
        } else if (std::fabs(diff) > limit) {
            turn();
        } else {
            SwitchAnim(HeroStandAnim(k), 0.5f);
        }
        break;
    case HERO_ANIM_S_TURN_LEFT:
        if (k == 6 || k == 7) {
            SwitchAnim(HeroStandAnim(k), 1.0f);
        } else if (y > 0.0f) {
            PlayAnim(HeroStandAnim(k), 1.0f);
        } else {
            heading += std::fmin(diff + limit, -kDegree * frameSteps);
            if (diff >= 0.0f) {
                heading = camera.yaw;
            }
            if (diff >= -limit && Ends(anim)) {
                SwitchAnim(HeroStandAnim(k), 1.0f);
            }
            heading = WrapAngle(heading);
        }
        break;
    case HERO_ANIM_S_TURN_RIGHT:
        if (k == 6 || k == 7) {
            SwitchAnim(HeroStandAnim(k), 1.0f);
        } else if (y < 0.0f) {
            PlayAnim(HeroStandAnim(k), 1.0f);
        } else {
            heading += std::fmax(diff - limit, kDegree * frameSteps);
            if (diff <= 0.0f) {
                heading = camera.yaw;
            }
            if (diff <= limit && Ends(anim)) {
                SwitchAnim(HeroStandAnim(k), 1.0f);
            }
            heading = WrapAngle(heading);
        }
        break;
    case HERO_ANIM_S_SWITCH_GUN:
        if (d != 0) {
            ChooseGait(d, k, v);
        } else if (std::fabs(diff) > limit) {
            turn();
        } else {
            if (HeroCurrentAnimTime(anim) > 0.5f) {
                weapons.switchCancel = 1;
            }
            if (Ends(anim)) {
                PlayAnim(HeroStandAnim(k), 1.0f);
            }
        }
        break;
    case HERO_ANIM_S_SHOOT:
    case HERO_ANIM_STANCE_SINGLE_SHOT:
        if (d != 0) {
            ChooseGait(d, k, v);
        } else if (std::fabs(diff) > limit) {
            turn();
        } else if (current == HERO_ANIM_S_SHOOT || Ends(anim)) {
            SwitchAnim(HeroStandAnim(k), 1.0f);
        }
        break;
    case HERO_ANIM_S_THROW_GRENADE: {
        // The standing throw: held still until it has let go, then the
        // stance of the empty hand takes over.
        heading = camera.yaw;
        if (HoldStillForThrow(HeroCurrentAnimTime(anim))) {
            break;
        }
        const std::int32_t column = weapons.throwState == HERO_THROW_RECOVERING ? 0 : k;
        if (d != 0) {
            ChooseGait(d, column, v);
        } else {
            SwitchAnim(HeroStandAnim(column), 1.0f);
        }
        break;
    }
    case HERO_ANIM_STANCE_BASH:
    case HERO_ANIM_PLACEBOMB_TO_STANCE:
        heading = camera.yaw;
        if (d != 0) {
            ChooseGait(d, k, v);
        } else if (Ends(anim)) {
            PlayAnim(HeroStandAnim(k), 1.0f);
        }
        break;
    case HERO_ANIM_HIT_BACK:
    case HERO_ANIM_ROPE_TO_GROUND:
        if (Ends(anim)) {
            PlayAnim(HeroStandAnim(k), 1.0f);
        }
        break;
    case HERO_ANIM_C_TO_STAND:
    case HERO_ANIM_CC_LEFT_TO_STANCE:
    case HERO_ANIM_CC_RIGHT_TO_STANCE:
        heading = camera.yaw;
        if (k == 6 || k == 7 || Ends(anim)) {
            PlayAnim(HeroWalkAnim(d, k), 1.0f);
        }
        break;
    case HERO_ANIM_STANCE_TO_RELAX:
    case HERO_ANIM_RELAX_IDLE:
        if (d != 0) {
            ChooseGait(d, k, v);
        } else if (!atRest) {
            PlayAnim(HeroStandAnim(k), 1.0f);
        } else if (current == HERO_ANIM_STANCE_TO_RELAX && Ends(anim)) {
            PlayAnim(HERO_ANIM_RELAX_IDLE, 1.0f);
        }
        break;
    case HERO_ANIM_C_IDLE:
        PlayAnim(HERO_ANIM_C_TO_STAND, 1.0f);
        break;
    case HERO_ANIM_CC_LEFT_IDLE:
        SwitchAnim(HERO_ANIM_CC_LEFT_TO_STANCE, 1.0f);
        break;
    case HERO_ANIM_CC_RIGHT_IDLE:
        SwitchAnim(HERO_ANIM_CC_RIGHT_TO_STANCE, 1.0f);
        break;
    case HERO_ANIM_STANCE_TO_CHAT:
        if (Ends(anim)) {
            SwitchAnim(HERO_ANIM_CHAT, 1.0f);
        }
        break;
    case HERO_ANIM_CHAT:
        break;
    case HERO_ANIM_CHAT_TO_STANCE:
        if (Ends(anim)) {
            SwitchAnim(HeroStandAnim(k), 1.0f);
        }
        break;
    default:
        if (IsCrouchOrCoverThrow(current)) {
            // Stood up out of a crouched or cover throw: unless it is about
            // to let go, the throw is over and the hero walks on empty-handed.
            if (ThrowMayStop()) {
                weapons.throwState = HERO_THROW_NONE;
                PlayAnim(HeroWalkAnim(d, 0), 1.0f);
            }
        } else {
            SwitchAnim(HeroStandAnim(k), 1.0f);
        }
        break;
    }
    FrameUpkeepAndAdvance();
    const HeroAnimDef *row = HeroCurrentRow(anim);
    if (!row || row->motionClass != 0) {
        // A standing start: a hard push for one 1/60 s, then the gait's own
        // drive, which the walk or run takes over with on the next update.
        // A long frame is pushed no harder than a short one.
        SetDriveLead(moveWorld * 2000.0f, kStartPushTime);
        SetDriveAccel(moveWorld * HeroDirectionValue(HERO_RUN_DRIVE, d));
    }
    groundDamping = 0.3f;
    airDamping = 0.0f;
    dropHeight = MoveStep();
    if (anim) {
        anim->TouchRoot();
        anim->Advance(0.0f, nullptr, nullptr);
    }
    StandardView();
    state = ChooseNextState(HERO_STATE_IDLE);
}

void hero::HeroNormal() {
    const float before = heading;
    TurnWithLook();
    const float v = HorizontalLength(driftVelocity);
    if (v == 0.0f) {
        moveDir = 0;
    }
    heading = camera.yaw;
    TurnDriveWithBody(before);
    HeroTryStartGrenadeThrow(*this);
    const std::int32_t k = WeaponStance();
    const std::int32_t d = moveDir;
    AnimController *anim = animController;
    animRate = 1.0f;
    const int current = HeroCurrentAnim(anim);
    // The gait at speed v: run above the threshold, at the rate the speed
    // asks of the clip unless told otherwise.
    const auto gait = [&](bool running, std::int32_t stance, bool switchWalk, bool rateOne) {
        if (HeroGaitRuns(running, d, v)) {
            SwitchAnim(HeroRunAnim(d, stance), rateOne ? 1.0f : v / HeroDirectionValue(HERO_RUN_SPEED, d));
        } else {
            const int walk = HeroWalkAnim(d, stance);
            const float rate = rateOne ? 1.0f : v / HeroDirectionValue(HERO_WALK_SPEED, d);
            if (switchWalk) {
                SwitchAnim(walk, rate);
            } else {
                PlayAnim(walk, rate);
            }
        }
    };
    const bool fromWalk = false;
    const bool fromRun = true;
    if (current == HERO_ANIM_STANCE_BASH || current == HERO_ANIM_HIT_BACK) {
        if (d == 0) {
            if (Ends(anim)) {
                PlayAnim(HeroStandAnim(k), 1.0f);
            }
        } else {
            gait(fromWalk, k, true, true);
        }
    } else if (current == HERO_ANIM_S_THROW_GRENADE) {
        // The standing throw: held still until it has let go; then the gait
        // of the stick, empty-handed while the throw recovers.
        if (!HoldStillForThrow(HeroCurrentAnimTime(anim))) {
            const std::int32_t column = weapons.throwState == HERO_THROW_RECOVERING ? 0 : k;
            const bool walk = v < HeroDirectionValue(HERO_RUN_TO_WALK, d);
            SwitchAnim(walk ? HeroWalkAnim(d, column) : HeroRunAnim(d, column), 1.0f);
        }
    } else if (InRange(current, HERO_ANIM_WALK, HERO_ANIM_WALK_45LEFT_SHOOT)) {
        if (d != 0) {
            gait(fromWalk, k, true, false);
        }
    } else if (InRange(current, HERO_ANIM_WALK_THROW, HERO_ANIM_WALK_45LEFT_THROW) ||
               InRange(current, HERO_ANIM_RUN_FORWARD_THROW, HERO_ANIM_RUN_45LEFT_THROW)) {
        if (d != 0) {
            gait(fromWalk, k, true, true);
        }
    } else if (IsRun(current)) {
        if (d != 0) {
            gait(fromRun, k, true, false);
        }
    } else if (current == HERO_ANIM_RUNRIGHT || current == HERO_ANIM_RUNLEFT_SHOOT || current == HERO_ANIM_RUNLEFT ||
               current == HERO_ANIM_RUNRIGHT_SHOOT) {
        const bool right = current == HERO_ANIM_RUNRIGHT || current == HERO_ANIM_RUNLEFT_SHOOT;
        const std::int32_t reverse = right ? 7 : 3;
        if (d == reverse) {
            if (v > HeroDirectionValue(HERO_RUN_TO_WALK, reverse)) {
                PlayAnim(right ? HERO_ANIM_STOPLEFT_TO_RIGHT : HERO_ANIM_STOPRIGHT_TO_LEFT, 1.0f);
            } else {
                SwitchAnim(HeroWalkAnim(reverse, k), 1.0f);
            }
        } else if (d != 0) {
            gait(fromRun, k, true, false);
        }
    } else if (current == HERO_ANIM_STOPLEFT_TO_RIGHT || current == HERO_ANIM_STOPRIGHT_TO_LEFT) {
        const bool into = current == HERO_ANIM_STOPLEFT_TO_RIGHT ? InRange(d, 6, 8) : InRange(d, 2, 4);
        if (into) {
            if (Ends(anim)) {
                PlayAnim(HeroRunAnim(d, k), 1.0f);
            }
        } else if (d != 0) {
            gait(fromRun, k, current == HERO_ANIM_STOPRIGHT_TO_LEFT, false);
        }
    } else if (IsCrouchOrCoverThrow(current)) {
        if (ThrowMayStop()) {
            weapons.throwState = HERO_THROW_NONE;
            if (d != 0) {
                gait(fromWalk, 0, false, false);
            } else {
                PlayAnim(HERO_ANIM_STANCE, 1.0f);
            }
        }
    } else if (d != 0) {
        gait(fromWalk, k, false, false);
    } else if (anim && !FadeRunning(anim)) {
        anim->PlaySlot(HeroStandAnim(k));
        animRate = 1.0f;
    }
    DriveByRow(moveWorld * HeroDirectionValue(HERO_RUN_DRIVE, d));
    FinishGroundState(HERO_STATE_NORMAL);
}

void hero::HeroCrouching() {
    const float y = TurnWithLook();
    const float v = HorizontalLength(knockVelocity);
    if (v == 0.0f) {
        moveDir = 0;
    }
    HeroTryStartGrenadeThrow(*this);
    const std::int32_t k = WeaponStance();
    const std::int32_t d = moveDir;
    const float diff = TurnDifference(camera.yaw, heading);
    const float limit = 20.0f * kDegree;
    AnimController *anim = animController;
    animRate = 1.0f;
    const int current = HeroCurrentAnim(anim);
    const float moveRate = v / HeroDirectionValue(HERO_CROUCH_SPEED, d);
    if (current == HERO_ANIM_S_THROW_GRENADE || InRange(current, HERO_ANIM_WALK_THROW, HERO_ANIM_WALK_45LEFT_THROW) ||
        InRange(current, HERO_ANIM_RUN_FORWARD_THROW, HERO_ANIM_RUN_45LEFT_THROW)) {
        // Crouched in the middle of a standing throw: it goes on while it
        // is letting go, else it is dropped for the crouch.
        if (ThrowMayStop()) {
            weapons.throwState = HERO_THROW_NONE;
            SwitchAnim(HeroCrouchAnim(d, 0), 1.0f);
        }
    } else if (current == HERO_ANIM_STANCE_BASH || current == HERO_ANIM_HIT_BACK) {
        heading = camera.yaw;
        if (d != 0) {
            SwitchAnim(HeroCrouchAnim(d, k), 1.0f);
        } else if (Ends(anim)) {
            PlayAnim(HeroStandAnim(k), 1.0f);
        }
    } else if (current == HERO_ANIM_C_IDLE || current == HERO_ANIM_C_SHOOT) {
        if (d != 0) {
            SwitchAnim(HeroCrouchAnim(d, k), 1.0f);
        } else if (diff > limit) {
            PlayAnim(HERO_ANIM_C_TURN_LEFT, 1.0f);
        } else if (diff < -limit) {
            PlayAnim(HERO_ANIM_C_TURN_RIGHT, 1.0f);
        } else {
            SwitchAnim(HeroCrouchAnim(0, k), current == HERO_ANIM_C_IDLE ? 0.5f : 1.0f);
        }
    } else if (current == HERO_ANIM_C_IDLE_THROW) {
        // The crouched throw, by its step as the standing one.
        heading = camera.yaw;
        if (!HoldStillForThrow(HeroCurrentAnimTime(anim))) {
            SwitchAnim(HeroCrouchAnim(d, weapons.throwState == HERO_THROW_RECOVERING ? 0 : k), 1.0f);
        }
    } else if (current == HERO_ANIM_C_TURN_LEFT || current == HERO_ANIM_C_TURN_RIGHT) {
        const bool left = current == HERO_ANIM_C_TURN_LEFT;
        if (d != 0) {
            SwitchAnim(HeroCrouchAnim(d, k), 1.0f);
        } else if (k == 6 || k == 7 || (left ? y < 0.0f : y > 0.0f)) {
            SwitchAnim(HeroCrouchAnim(0, k), 1.0f);
        } else {
            heading += left ? std::fmax(diff - limit, kDegree * frameSteps)
                            : std::fmin(diff + limit, -kDegree * frameSteps);
            const float rest = TurnDifference(camera.yaw, heading);
            if (left ? rest <= 0.0f : rest >= 0.0f) {
                heading = camera.yaw;
                SwitchAnim(HeroCrouchAnim(0, k), 1.0f);
            }
            heading = WrapAngle(heading);
        }
    } else if (InRange(current, HERO_ANIM_C_FORWARD, HERO_ANIM_C_WALK_LEFT45) || current == HERO_ANIM_C_FORWARD_SHOOT) {
        if (d != 0) {
            heading = camera.yaw;
            SwitchAnim(HeroCrouchAnim(d, k), moveRate);
        } else {
            if (current != HERO_ANIM_C_FORWARD_SHOOT) {
                heading = camera.yaw;
            }
            SwitchAnim(HeroCrouchAnim(0, k), 1.0f);
            heading = WrapAngle(heading);
        }
    } else if (InRange(current, HERO_ANIM_WALK_FORWARD_THROW, HERO_ANIM_C_WALK_LEFT45_THROW)) {
        heading = camera.yaw;
        SwitchAnim(HeroCrouchAnim(d, k), 1.0f);
    } else {
        SwitchAnim(HeroCrouchAnim(d, k), 1.0f);
    }
    DriveByRow(moveWorld * HeroDirectionValue(HERO_CROUCH_DRIVE, d));
    FinishGroundState(HERO_STATE_CROUCHING);
}

bool hero::HoldStillForThrow(float played) {
    if (weapons.throwState == HERO_THROW_THROWING || weapons.throwState == HERO_THROW_RELEASED) {
        // Standing still while the arm swings; past the swing the throw
        // recovers and the legs are free again.
        moveDir = 0;
        if (played > 0.42f) {
            weapons.throwState = HERO_THROW_RECOVERING;
        }
        return true;
    }
    // A throw that has only just begun waits for its row a little while.
    return weapons.throwState == HERO_THROW_WAITING && played > 0.1f;
}

bool hero::ThrowMayStop() const { return weapons.throwState != HERO_THROW_THROWING; }

void hero::TurnDriveWithBody(float before) {
    if ((moveWorld.x == 0.0f && moveWorld.z == 0.0f) || IsTunedUpdate(frameTime)) {
        return;
    }
    // The stick's world direction turns with the body through the update:
    // the drive takes the body's yaw at the update's middle less 1/120 s.
    // An update of 1/60 s keeps the yaw it began with; a longer one does
    // not push the whole update along a yaw it has long turned from.
    const float share = std::fmax(0.0f, 0.5f - 1.0f / (120.0f * frameTime));
    const float yaw = WrapAngle(before + share * WrapAngle(heading - before));
    const float s = std::sin(yaw);
    const float c = std::cos(yaw);
    moveWorld = {c * moveLocal.x + s * moveLocal.z, 0.0f, c * moveLocal.z - s * moveLocal.x};
}

void hero::DriveByRow(const Vector3 &drive) {
    const Vector3 still = {0.0f, 0.0f, 0.0f};
    const AnimController *anim = animController;
    const HeroAnimDef *row = HeroCurrentRow(anim);
    const bool drives = !row || row->motionClass != 0;
    SetDriveAccel(drives ? drive : still);
    if (!row || !FadeRunning(anim)) {
        return;
    }
    const HeroAnimDef *next = HeroIncomingRow(anim);
    const bool nextDrives = !next || next->motionClass != 0;
    // The fade runs on the outgoing row's clock (FrameUpkeepAndAdvance).
    const float pace = row->rate * animRate;
    if (nextDrives == drives || !(pace > 0.0f)) {
        return;
    }
    // An update of 1/60 s keeps the outgoing row's drive through itself and
    // the next takes the new one; a longer update hands the drive over
    // where the fade ends within it (with the fade's length a whole number
    // of 1/60 s, as the plain pace gives it, the same time).
    const float left = anim->blendRemaining / pace;
    if (!IsTunedUpdate(frameTime) && left < frameTime) {
        SetDriveLead(drives ? drive : still, left);
        SetDriveAccel(nextDrives ? drive : still);
    }
}

void hero::FinishGroundState(std::int32_t calling) {
    groundDamping = 0.3f;
    airDamping = 0.0f;
    dropHeight = MoveStep();
    FrameUpkeepAndAdvance();
    StandardView();
    state = ChooseNextState(calling);
}
