// The hero's per-frame update and the handlers of its start, chat, dying,
// bomb and button states.
#include <cmath>

#include "aiherostep.h"
#include "animcontroller.h"
#include "cweapon.h"
#include "enemyalerts.h"
#include "frameloop.h"
#include "gameevents.h"
#include "hero.h"
#include "heroaction.h"
#include "heroanimdef.h"
#include "herocrosshair.h"
#include "herolocal.h"
#include "herolocomotion.h"
#include "heroservices.h"
#include "message.h"
#include "probebody.h"
#include "probecache.h"
#include "stationaryweapon.h"
#include "heroscope.h"
#include "heroweapons.h"
#include "systemcommands.h"

using herolocal::FadeRunning;
using herolocal::kPitchLimit;

namespace {

// The push holds here until the button reports completion.
const float kButtonHoldFraction = 5.0f / 11.0f;
const float kDiveTimeCap = 3600.0f;
// Damage rumbles the first motor for this long, at a strength of 200 to 255
// by the share of full health lost.
const float kDamageRumbleTime = 0.2f;
// A surface flag that spares the hero fall damage.
const std::uint32_t kSurfaceNoFallDamage = 0x80u << 16;

typedef void (hero::*HeroStateHandler)();

// The handlers by state id.
const HeroStateHandler kStateHandlers[] = {&hero::HeroStart,
                                             &hero::HeroChat,
                                             &hero::HeroIdle,
                                             &hero::HeroFalling,
                                             &hero::HeroLanded,
                                             &hero::HeroNormal,
                                             &hero::HeroCrouching,
                                             &hero::HeroDiving,
                                             &hero::HeroDivingRolling,
                                             &hero::HeroStartTakingStandCover,
                                             &hero::HeroTakingCoverWall,
                                             &hero::HeroTakingStandCover2,
                                             &hero::HeroStartTakingCrouchCover,
                                             &hero::HeroTakingCoverCrouch,
                                             &hero::HeroTakingCoverCrouchPopOut,
                                             &hero::HeroUsingStationaryWeapon,
                                             &hero::HeroDying,
                                             &hero::HeroTakingCoverWallCorner,
                                             &hero::HeroTakingCoverCrouchCorner,
                                             &hero::HeroTakingCoverPillarStand,
                                             &hero::HeroTakingCoverPillarCrouch,
                                             &hero::HeroPlacingBomb,
                                             &hero::HeroPressingButton};
static_assert(sizeof(kStateHandlers) / sizeof(kStateHandlers[0]) == HERO_STATE_COUNT,
              "one handler per hero state");

// The states that test for dives and falls before anything else.
bool DivesAndFalls(std::int32_t s) {
    return s == HERO_STATE_IDLE || s == HERO_STATE_NORMAL || s == HERO_STATE_CROUCHING ||
           s == HERO_STATE_START_STAND_COVER || s == HERO_STATE_WALL_COVER || s == HERO_STATE_STAND_COVER2 ||
           (s >= HERO_STATE_CROUCH_COVER && s <= HERO_STATE_STATIONARY_WEAPON) ||
           (s >= HERO_STATE_WALL_CORNER && s <= HERO_STATE_BUTTON);
}

// How far the ground may drop away under a state before the hero falls.
float AllowedDrop(std::int32_t s) {
    if (s == HERO_STATE_START_STAND_COVER || s == HERO_STATE_WALL_COVER || s == HERO_STATE_WALL_CORNER ||
        s == HERO_STATE_PILLAR_STAND) {
        return 5.0f;
    }
    if (s == HERO_STATE_CROUCH_COVER || s == HERO_STATE_CROUCH_POP_OUT || s == HERO_STATE_CROUCH_CORNER ||
        s == HERO_STATE_PILLAR_CROUCH) {
        return 3.0f;
    }
    return 10.0f;
}

// Dive yaw offsets from the camera by direction code, in degrees.
const float kDiveOffsets[9] = {0.0f, 0.0f, -45.0f, -90.0f, -135.0f, 180.0f, 135.0f, 90.0f, 45.0f};
// Full-pressure dives by direction code: backward dives are shorter.
const float kDiveReach[9] = {1.0f, 1.0f, 1.0f, 1.0f, 0.85f, 0.85f, 0.85f, 1.0f, 1.0f};
// The rows of "CoverDeactivated" of the wall, pillar and crouch families.
const int kMsgWallCoverOff = 10;
const int kMsgPillarCoverOff = 22;
const int kMsgCrouchCoverOff = 34;
const float kCoverLatchTime = 0.5f;
const float kFallDeath = 100.0f;
const float kHardLanding = 20.0f;


} // namespace

void hero::Update() {
    PlayTimeMs += static_cast<std::int32_t>(TickElapsedMs);
    // Cached probe answers hold for one update: the level is walked once a
    // frame for each repeated query.
    ProbeCachesReset();
    moveDir = ReadMoveStick(&moveLocal, &moveStickAngle);
    const float s = heading == 0.0f ? 0.0f : std::sin(heading);
    const float c = heading == 0.0f ? 1.0f : std::cos(heading);
    moveWorld = {c * moveLocal.x + s * moveLocal.z, 0.0f, c * moveLocal.z - s * moveLocal.x};
    moveDirRaw = moveDir;
    // Walking into an invisible wall: the stick does nothing.
    if ((state >= HERO_STATE_IDLE && state <= HERO_STATE_DIVE_ROLL) || state == HERO_STATE_DYING) {
        Vector3 n = moveWorld;
        n.Normalize();
        RzAffineMatrix frame{};
        frame.right = {n.z, 0.0f, -n.x};
        frame.up = {0.0f, 1.0f, 0.0f};
        frame.at = ToRzV3d(n);
        frame.pos = ToRzV3d(Position() + Vector3{s, 0.0f, c} * bodyBoxAhead + Vector3{0.0f, bodyBoxHeight, 0.0f} + n);
        if (ProbeInvisibleWallAhead(&frame, 5.5f, 13.0f, 5.5f)) {
            moveWorld = {0.0f, 0.0f, 0.0f};
            moveDir = 0;
        }
    }
    // The AI's step of handing out the shared enemy bodies runs here, before
    // the hero acts on this tick's input.
    RunAiHeroTickStep();
    // The use button may start a bomb or button state here; the reset after
    // it makes that state's first query carry a held time of 0.
    currentAction = HeroChooseAction(*this);
    if (prevState != state) {
        stateTime = 0.0f;
    }
    // The scope, the weapon's own update, the inventory, the switch and
    // reload timers, the trigger and the aim; then the state's timers.
    HeroWeaponsBeforeState(*this);
    if (state == HERO_STATE_DIVING || state == HERO_STATE_DIVE_ROLL) {
        noDiveTime = 0.0f;
        diveTime += frameTime;
    } else {
        diveTime = 0.0f;
        if (noDiveTime < kDiveTimeCap) {
            noDiveTime += frameTime;
        }
    }
    UpdateCoverTimers();
    if (state == HERO_STATE_CROUCHING) {
        if (crouchTime < kDiveTimeCap) {
            crouchTime += frameTime;
        }
    } else {
        crouchTime = 0.0f;
    }
    driveAccel = {0.0f, 0.0f, 0.0f};
    driveLead = {0.0f, 0.0f, 0.0f};
    driveLeadTime = 0.0f;
    totalAccel = {0.0f, 0.0f, 0.0f};
    RunState();
    HeroSendCrosshairData(*this, cameraRecord.viewAngle);
    SendCoverExit();
    prevState = state;
    HeroWeaponsAfterState(*this);
    // The time runs on unless firing, a throw or a blow changed the state
    // just now; a state the handler chose counts from this update, so a
    // bomb or button state's second query carries one update's time.
    stateTime = prevState == state ? stateTime + frameTime : 0.0f;
    HeroAttachWeaponToHand(this);
    TouchWhatIsReached();
    UpdateKick();
    // One health unit a second comes back once the delay has run out.
    if (regenPending > 0.0f) {
        if (regenDelay > 0.0f) {
            regenDelay -= frameTime;
        }
        if (regenDelay <= 0.0f) {
            health += frameTime;
            regenPending -= frameTime;
            if (health >= maxHealth) {
                health = maxHealth;
                regenPending = 0.0f;
            }
        }
    }
    if (health != healthSent) {
        SendHealthBar(health / maxHealth, regenPending / maxHealth);
        healthSent = health;
    }
}

bool hero::InCoverState() const {
    return (state >= HERO_STATE_START_STAND_COVER && state <= HERO_STATE_CROUCH_POP_OUT &&
            state != HERO_STATE_STAND_COVER2) ||
           (state >= HERO_STATE_WALL_CORNER && state <= HERO_STATE_PILLAR_CROUCH);
}

void hero::UpdateCoverTimers() {
    if (InCoverState() || state == HERO_STATE_STAND_COVER2) {
        outOfCoverTime = 0.0f;
        return;
    }
    // Out of cover the latch holds for half a second while the button
    // stays down, so the hero crouches instead of going back in at once.
    if (outOfCoverTime < kCoverLatchTime) {
        outOfCoverTime += frameTime;
    } else {
        cover.latch = 0;
    }
    if (!ActionHeld(HERO_ACTION_COVER)) {
        cover.latch = 0;
    }
    cover.yawOffset = 0.0f;
    cover.side = 0;
}

void hero::SendCoverExit() {
    if (InCoverState()) {
        return;
    }
    // Each cover family says it has been left in its own row.
    if (prevState == HERO_STATE_WALL_COVER) {
        SendGameEvent(&HeroMessageIds[kMsgWallCoverOff], nullptr);
    } else if (prevState == HERO_STATE_CROUCH_COVER || prevState == HERO_STATE_CROUCH_POP_OUT ||
               prevState == HERO_STATE_PILLAR_CROUCH) {
        SendGameEvent(&HeroMessageIds[kMsgCrouchCoverOff], nullptr);
    } else if (prevState == HERO_STATE_PILLAR_STAND) {
        SendGameEvent(&HeroMessageIds[kMsgPillarCoverOff], nullptr);
    }
}

void hero::RunState() {
    if (state >= HERO_STATE_START && state < HERO_STATE_COUNT && kStateHandlers[state]) {
        (this->*kStateHandlers[state])();
    }
}

bool hero::DiveButtonPressed() const {
    // A throw still gathering power or a gun-butt blow under way keeps the
    // hero where he is: the press does not arm a dive.
    return (controls.padPressed & HeroActionMask(HERO_ACTION_DIVE)) != 0 && !HeroIsThrowingGrenade(*this) &&
           !HeroIsBashing(*this);
}

void hero::UpdateDiveWindow() {
    if (!diveWindowOpen) {
        return;
    }
    // A button let go has no pressure: it closes the window as a digital
    // press does.
    const std::uint16_t mask = HeroActionMask(HERO_ACTION_DIVE);
    const float p = (controls.padHeldCopy & mask) ? controls.ButtonPressure(mask) : 0.0f;
    if (p > divePeak) {
        divePeak = p;
    }
    if (p == 0.0f) {
        diveWindowOpen = 0;
    }
    diveWindowTime += frameTime;
    if (diveWindowTime > 0.1f) {
        diveWindowOpen = 0;
    }
}

std::int32_t hero::StartDive() {
    diveArmed = 0;
    heading = camera.yaw;
    diveDirCode = moveDirRaw == 0 ? 1 : moveDirRaw;
    const int code = diveDirCode < 0 || diveDirCode > 8 ? 1 : diveDirCode;
    diveYaw = WrapAngle(camera.yaw + kDiveOffsets[code] * 0.017453292f);
    fallDirCode = diveDirCode;
    diveVector = {std::sin(diveYaw), 0.0f, std::cos(diveYaw)};
    const float f = divePeak < 0.7f ? 0.75f : kDiveReach[code];
    knockVelocity = Vector3{100.0f * diveVector.x, 25.0f, 100.0f * diveVector.z} * f;
    PlaySound(soundDivingGrunt, Position());
    HeroReleaseStationaryWeapon(*this);
    divePoseTime = 0.0f;
    startHeight = Position().y;
    return HERO_STATE_DIVING;
}

std::int32_t hero::ChooseNextState(std::int32_t calling) {
    if (DivesAndFalls(calling)) {
        if (!diveArmed) {
            if (DiveButtonPressed()) {
                diveLookYaw = 0.0f;
                diveWindowTime = 0.0f;
                divePeak = 0.0f;
                diveArmed = 1;
                diveWindowOpen = 1;
                UpdateDiveWindow();
            }
        } else {
            UpdateDiveWindow();
            if (!diveWindowOpen) {
                return StartDive();
            }
        }
        if (dropHeight > AllowedDrop(calling)) {
            fallPoseTime = HeroCurrentAnimTime(animController);
            fallDirCode = moveDir;
            diveArmed = 0;
            startHeight = Position().y;
            return HERO_STATE_FALLING;
        }
    }
    if (calling == HERO_STATE_FALLING || calling == HERO_STATE_DIVING) {
        const float fallen = startHeight - Position().y;
        if (calling == HERO_STATE_FALLING && dropHeight <= 0.0f) {
            if (fallen > kHardLanding) {
                state = HERO_STATE_LANDED;
                PlaySound(soundDivingLanding, Position());
            } else {
                state = HERO_STATE_NORMAL;
            }
            TakeDamage(FallDamage(fallen));
        } else if (calling == HERO_STATE_DIVING && knockVelocity.y <= 0.0f && dropHeight <= 3.0f) {
            PlaySound(soundDivingLanding, Position());
            if (shakeA.duration > 0.0f) {
                shakeA.on = 1;
                SendShake(shakeA);
            }
            if (dropHeight < 0.0f) {
                knockVelocity.y = 0.0f;
            }
            if (!TakeDamage(FallDamage(fallen))) {
                state = HERO_STATE_DIVE_ROLL;
            }
        }
        if (fallen > kFallDeath && state != HERO_STATE_DYING) {
            Die();
        }
        return state;
    }
    if (calling == HERO_STATE_DIVE_ROLL) {
        return calling;
    }
    if (calling == HERO_STATE_STATIONARY_WEAPON || calling == HERO_STATE_BOMB || calling == HERO_STATE_BUTTON) {
        return calling;
    }
    if (!ActionHeld(HERO_ACTION_COVER)) {
        // A grenade throw from cover is dropped with the cover.
        if (calling == HERO_STATE_WALL_COVER || calling == HERO_STATE_CROUCH_COVER ||
            calling == HERO_STATE_PILLAR_STAND || calling == HERO_STATE_PILLAR_CROUCH) {
            weapons.throwState = 0;
        }
        const float speed = std::sqrt(knockVelocity.x * knockVelocity.x + knockVelocity.z * knockVelocity.z);
        return speed >= 5.0f || moveDir != 0 ? HERO_STATE_NORMAL : HERO_STATE_IDLE;
    }
    return ChooseCover(calling);
}

void hero::FrameUpkeepAndAdvance() {
    if (!animController) {
        return;
    }
    animController->TouchRoot();
    const HeroAnimDef *row = HeroCurrentRow(animController);
    animController->Advance(row ? row->rate * frameTime * animRate : 0.0f, nullptr, nullptr);
}

void hero::HeroStart() {
    animRate = 1.0f;
    AnimController *anim = animController;
    const int current = HeroCurrentAnim(anim);
    if (current == HERO_ANIM_STANCE_TO_RELAX) {
        if (anim->IsEnding()) {
            HeroPlayAnim(anim, HERO_ANIM_RELAX_IDLE);
        }
    } else if (current == HERO_ANIM_RELAX_IDLE) {
        if (controls.pad.answered) {
            state = HERO_STATE_IDLE;
        }
    } else {
        HeroPlayAnim(anim, HERO_ANIM_STANCE_TO_RELAX);
    }
    FrameUpkeepAndAdvance();
    if (anim) {
        anim->TouchRoot();
        anim->Advance(0.0f, nullptr, nullptr);
    }
    StandardCamera(Position());
    HeroPostAnimationUpdate(this);
}

void hero::GroundMotion() {
    groundDamping = 0.3f;
    airDamping = 0.0f;
    dropHeight = MoveStep();
}

void hero::HeroChat() {
    // The hero stands still for the call, but a call that comes in the air
    // lets him fall on to the ground.
    SetDriveAccel({0.0f, 0.0f, 0.0f});
    GroundMotion();
    animRate = 1.0f;
    AnimController *anim = animController;
    switch (HeroCurrentAnim(anim)) {
    case HERO_ANIM_STANCE:
        HeroPlayAnim(anim, HERO_ANIM_STANCE_TO_CHAT);
        break;
    case HERO_ANIM_STANCE_TO_CHAT:
        if (anim->IsEnding()) {
            HeroPlayAnim(anim, HERO_ANIM_CHAT);
        }
        break;
    case HERO_ANIM_CHAT:
        if (!inChat) {
            HeroPlayAnim(anim, HERO_ANIM_CHAT_TO_STANCE);
        }
        break;
    case HERO_ANIM_CHAT_TO_STANCE:
        if (anim->IsEnding()) {
            state = HERO_STATE_IDLE;
            HeroPlayAnim(anim, HERO_ANIM_STANCE);
        }
        break;
    default:
        // Back to the stance first, once any fade has run.
        if (anim && !FadeRunning(anim)) {
            HeroPlayAnim(anim, HERO_ANIM_STANCE);
        }
        break;
    }
    FrameUpkeepAndAdvance();
    StandardCamera(Position());
    HeroPostAnimationUpdate(this);
}

void hero::HeroDying() {
    HeroLockPauseMenu();
    // A hero killed in the air (a fall, a dive) drops on to the ground.
    GroundMotion();
    AnimController *anim = animController;
    if (anim) {
        anim->TouchRoot();
        const HeroAnimDef *row = HeroCurrentRow(anim);
        anim->Advance(row ? row->rate * frameTime : 0.0f, nullptr, nullptr);
    }
    HeroPostAnimationUpdate(this);
    const int current = HeroCurrentAnim(anim);
    if (current == HERO_ANIM_DIVE_FALL_LAND || current == HERO_ANIM_S_TO_DIE_F45RIGHT ||
        current == HERO_ANIM_SPIN_DEATH) {
        if (anim->IsEnding()) {
            // The death has played out: the enemies' kill tally starts again.
            EnemyKillCounter = 0;
            std::uint32_t shakeOff = 0;
            SendGameEvent(GameEventIdFromName(&shakeOff, "CameraShakeOff"), nullptr);
        }
    } else if (anim && !FadeRunning(anim)) {
        // A dive ends in its landing; any other pose falls in the spin.
        HeroPlayAnim(anim, current == HERO_ANIM_DIVE_FORWARD || current == HERO_ANIM_DIVE_FORWARD_ROLE
                               ? HERO_ANIM_DIVE_FALL_LAND
                               : HERO_ANIM_SPIN_DEATH);
        animRate = 1.0f;
    }
    // The look stick still turns the camera around the place of death.
    TurnWithLook();
    StandardCamera(deathPosition);
}

float hero::SendActionQuery(std::int32_t actionState) {
    HeroActionQuery query = {-1.0f, 0, -1.0f, {0.0f, 0.0f, 0.0f}};
    if (ActionHeld(HERO_ACTION_USE) && state == actionState) {
        query.holdTime = stateTime;
    }
    SendGameEvent(&actionTriggerEventId, &query);
    return query.progress;
}

void hero::LookAround() {
    camera.pitch += LookPitch();
    camera.yaw += LookYawAccelerated();
    camera.pitch = std::fmax(-kPitchLimit, std::fmin(camera.pitch, kPitchLimit));
}

void hero::HeroPlacingBomb() {
    AnimController *anim = animController;
    LookAround();
    StandardCamera(Position());
    state = ChooseNextState(HERO_STATE_BOMB);
    const float progress = bombComplete ? -1.0f : SendActionQuery(HERO_STATE_BOMB);
    const int current = HeroCurrentAnim(anim);
    if (state != HERO_STATE_BOMB) {
        bombComplete = 0;
    } else if (progress < 0.0f && !bombComplete) {
        // Broken off: back to the stance, through the getting-up if the bomb
        // was already going down.
        if (current == HERO_ANIM_PLACEBOMB) {
            HeroPlayAnim(anim, HERO_ANIM_PLACEBOMB_TO_STANCE);
        } else if (current != HERO_ANIM_PLACEBOMB_TO_STANCE || anim->IsEnding()) {
            state = HERO_STATE_IDLE;
        }
        stateTime = 0.0f;
        bombComplete = 0;
        if (anim) {
            anim->Advance(FrameTime, nullptr, nullptr);
        }
        return;
    } else {
        if (progress >= 1.0f) {
            bombComplete = 1;
        }
        if (current == HERO_ANIM_STANCE_TO_PLACEBOMB) {
            if (anim->IsEnding()) {
                HeroPlayAnim(anim, HERO_ANIM_PLACEBOMB);
            }
        } else if (current == HERO_ANIM_PLACEBOMB && bombComplete) {
            HeroPlayAnim(anim, HERO_ANIM_PLACEBOMB_TO_STANCE);
        } else if (current == HERO_ANIM_PLACEBOMB_TO_STANCE && bombComplete) {
            if (anim->IsEnding()) {
                state = HERO_STATE_IDLE;
                bombComplete = 0;
            }
        } else if (current != HERO_ANIM_PLACEBOMB) {
            HeroPlayAnim(anim, HERO_ANIM_STANCE_TO_PLACEBOMB);
        }
    }
    if (anim) {
        anim->Advance(FrameTime, nullptr, nullptr);
    }
}

void hero::HeroPressingButton() {
    AnimController *anim = animController;
    LookAround();
    StandardCamera(Position());
    state = ChooseNextState(HERO_STATE_BUTTON);
    const float progress = buttonComplete ? -1.0f : SendActionQuery(HERO_STATE_BUTTON);
    if (state != HERO_STATE_BUTTON) {
        buttonComplete = 0;
        buttonAnimDone = 0;
    } else if (progress < 0.0f && !buttonComplete) {
        state = ChooseNextState(HERO_STATE_IDLE);
        buttonComplete = 0;
        buttonAnimDone = 0;
    } else {
        if (progress >= 1.0f) {
            buttonComplete = 1;
        }
        const int current = HeroCurrentAnim(anim);
        if (current == HERO_ANIM_STANCE) {
            if (buttonAnimDone) {
                state = HERO_STATE_IDLE;
                buttonComplete = 0;
                buttonAnimDone = 0;
            } else {
                HeroPlayAnim(anim, HERO_ANIM_PUSH_BUTTON);
            }
        } else if (current == HERO_ANIM_PUSH_BUTTON) {
            if (HeroCurrentAnimTime(anim) > kButtonHoldFraction && !buttonComplete) {
                return;  // the push holds until the button is done
            }
            if (anim->IsEnding()) {
                HeroPlayAnim(anim, HERO_ANIM_STANCE);
                buttonAnimDone = 1;
            }
        } else {
            HeroPlayAnim(anim, HERO_ANIM_PUSH_BUTTON);
        }
    }
    if (anim) {
        anim->Advance(frameTime, nullptr, nullptr);
    }
    HeroPostAnimationUpdate(this);
}

void hero::LeaveScopeAndGun() {
    HeroLeaveSniperScope(*this);
    HeroReleaseStationaryWeapon(*this);
}

std::int32_t hero::TakeDamage(float amount) {
    if (health > 0.0f && !noDamage && !HeroInvulnerable) {
        regenDelay = regenDelaySetting;
        health -= amount;
        regenPending += 0.75f * amount;
    }
    // Every hit is felt, also one that costs nothing or lands on a hero
    // already out of health.
    const float rumble = std::fmin(amount, maxHealth);
    if (rumble > 0.0f) {
        const std::int32_t strength = static_cast<std::int32_t>(rumble / maxHealth * 55.0f + 200.0f);
        RequestVibrationMotor1(0, 0, strength, kDamageRumbleTime);
    }
    if (state != HERO_STATE_DYING && health <= 0.0f) {
        Die();
    }
    return state == HERO_STATE_DYING ? 1 : 0;
}

void hero::Die() {
    regenDelay = 0.0f;
    regenPending = 0.0f;
    deathPosition = Position();
    // Out of the scope the camera goes back behind the body at once.
    if (scopeOn) {
        HeroLeaveSniperScope(*this);
        StandardCamera(deathPosition);
    }
    state = HERO_STATE_DYING;
    SendGameEvent(&hashedOnly_[1], nullptr);
    HeroReleaseStationaryWeapon(*this);
}

float hero::FallDamage(float fallen) const {
    if ((groundSurface & kSurfaceNoFallDamage) != 0 || fallen <= 20.0f) {
        return 0.0f;
    }
    if (fallen >= 100.0f) {
        return maxHealth;
    }
    const float share = (fallen - 20.0f) * 0.0125f;
    return share * share * maxHealth;
}
