// Enemy action scripts: straight-line operations that play animations, move
// and shoot, giving control back once a frame inside the enemy's script
// task. A task may be killed at any yield, so nothing here keeps an object
// with a destructor or throws across a yield.
#include <cmath>
#include <cstdlib>

#include "animcontroller.h"
#include "cweapon.h"
#include "enemy.h"
#include "enemycombat.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "fysxrope.h"
#include "fwmath.h"
#include "gamepi.h"
#include "gamerandom.h"
#include "heroface.h"
#include "wrapangle.h"
#include "navgrid.h"
#include "scripttask.h"
#include "surfacelist.h"

namespace {

constexpr float kActRunDistanceSquared = 10000.0f;
constexpr int kActStraightFrames = 16;
constexpr float kActGaitBlend = 0.1f;  // seconds of a cross-fade between gaits
constexpr int kActInjuredSpeech = 11;  // the speech category of a wounded run
// The rope slide: where a newcomer takes hold, how long it hangs still first,
// its speeds (units a second along the rope; down, then back up past its
// stop), from where it shoots, and where it lets go at the bottom.
constexpr float kActRopeGrip = 0.11f;
constexpr float kActRopeSettleSeconds = 1.5f;
constexpr float kActRopeDownSpeed = 30.0f;
constexpr float kActRopeUpSpeed = -3.0f;
constexpr float kActRopeShootFrom = 0.4f;
constexpr float kActRopeBottom = 0.95f;
constexpr float kActRopeAimBlend = 0.85f;
constexpr float kActLookStep = 0.6f;  // radians: the turn of the first look phase

enum ActActionAnimation : std::int32_t {
    ACT_ANIM_RUN = 0,
    ACT_ANIM_STANCE = 1,
    ACT_ANIM_WALK = 2,
    ACT_ANIM_SCRAMBLE = 6,
    ACT_ANIM_CROUCH_FORWARD = 15,
    ACT_ANIM_RUN_PANIC = 23,
    ACT_ANIM_RUN_HURT = 24,
    ACT_ANIM_CROUCH_IDLE = 25,
    ACT_ANIM_RUN_LIMP = 46,
    ACT_ANIM_PRONE_IDLE = 48,
    ACT_ANIM_PRONE_SHOOT = 49,
    ACT_ANIM_DUCK_IDLE = 61,
    ACT_ANIM_DIALOG_FIRST = 122,   // "V200_dialog01"; 123, 124 the other two
    ACT_ANIM_TOUCH_WRIST = 125,
    ACT_ANIM_ATTACK_SIGNAL = 126,
    ACT_ANIM_CEASEFIRE_LOOP = 128,
    ACT_ANIM_STANCE_TO_GUARD = 131,
    ACT_ANIM_GUARD_LOOK = 132,
    ACT_ANIM_GUARD_TO_STANCE = 133,
    ACT_ANIM_DIVE = 138,
    ACT_ANIM_SPLAT_TO_DUCK = 139,
    ACT_ANIM_RELOAD = 140,
    ACT_ANIM_VAULT = 143,
    ACT_ANIM_RELOAD_2 = 146,
    ACT_ANIM_RELOAD_3 = 156,
    ACT_ANIM_ROPE_SLIDE = 161,
    ACT_ANIM_ROPE_SHOOT_IDLE = 162,
    ACT_ANIM_SPIN_TURN = 166,
};

// Postures of EnemyPostureAnimation.
enum ActPosture : int {
    ACT_POSTURE_IDLE = 0,
    ACT_POSTURE_FORWARD = 1,
    ACT_POSTURE_BACK = 3,
    ACT_POSTURE_SIDE_RIGHT = 4,
    ACT_POSTURE_SIDE_LEFT = 5,
    ACT_POSTURE_RELOAD = 7,
};

// The standing and crouched animation of each posture.
const std::int32_t kActPostureAnimations[9][2] = {
    {1, 25}, {0, 15}, {2, 15}, {3, 20}, {4, 27}, {5, 26}, {16, 25}, {140, 140}, {16, 25},
};

// Yields, then takes the frame time off, until the time is used up.
void ActWaitSeconds(float seconds) {
    do {
        TaskYield();
        seconds -= FrameTime;
    } while (seconds > 0.0f);
}

float ActHorizontalSquared(const Vector3 &a, const Vector3 &b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

bool ActAnimationEnded(Cenemy1 *enemy) {
    return enemy->BodyAnimation() == nullptr || enemy->IsAnimEnding() != 0 || enemy->GetAnimFraction() >= 1.0f;
}

// Asks for the animation unless it plays already.
void ActRequest(Cenemy1 *enemy, std::int32_t id) {
    if (enemy->CurrentAnimId() != id) {
        enemy->AnimStateDispatch(id);
    }
}

// Plays the animation unless it is the one last played, so that a pose
// asked for on every frame is not started over on every frame.
void ActPlayUnlessPlaying(Cenemy1 *enemy, std::int32_t id) {
    if (enemy->PlayingAnimation() != id) {
        enemy->PlayAnim(id);
    }
}

// One frame of the shooting that goes with the rope: faces the target and
// fires while the hero was seen lately. False once the clip is empty.
bool ActRopeShoot(Cenemy1 *enemy) {
    if (enemy->IsClipEmpty()) {
        return false;
    }
    if (EnemySawHeroRecently(enemy)) {
        enemy->ShootAtTarget(kActRopeAimBlend, 1.0f);
    }
    return true;
}

} // namespace

void Cenemy1::SlideDownRope(FysxRope *newRope, float target) {
    if (newRope == nullptr) {
        return;
    }
    // A newcomer takes hold just below the top; an enemy whose slide was
    // interrupted (a hit, a lost body) goes on from where it hangs.
    if (rope != newRope) {
        position = newRope->Body().Particle(0);
        ropeParameter = kActRopeGrip;
        rope = newRope;
    }
    grounded = false;
    PlayAnim(ACT_ANIM_ROPE_SLIDE);
    velocity = {0.0f, 0.0f, 0.0f};
    ActWaitSeconds(kActRopeSettleSeconds);
    float speed = kActRopeDownSpeed;
    bool clipEmpty = false;
    while (!clipEmpty) {
        TaskYield();
        if (bodySlot == nullptr || rope != newRope) {
            return;
        }
        if (IsClipEmpty()) {
            break;
        }
        if (ropeParameter > target) {
            ActPlayUnlessPlaying(this, ACT_ANIM_ROPE_SLIDE);
            speed = kActRopeUpSpeed;
        } else if (ropeParameter < target) {
            ActPlayUnlessPlaying(this, ACT_ANIM_ROPE_SLIDE);
            speed = kActRopeDownSpeed;
        }
        if (ropeParameter > kActRopeBottom && target >= kActRopeBottom) {
            // At the bottom: the enemy lets go and drops to the ground.
            LetGoOfRope();
            return;
        }
        if (ropeParameter != target) {
            FaceTarget();
            const float was = ropeParameter;
            ropeParameter = newRope->AdvanceSlide(ropeParameter, speed);
            // A step past the stop ends on it.
            if ((was < target && ropeParameter > target) || (was > target && ropeParameter < target)) {
                ropeParameter = target;
            }
            if (ropeParameter > kActRopeShootFrom && !ActRopeShoot(this)) {
                clipEmpty = true;
            }
            continue;
        }
        // At the stop: hang there and shoot until the clip runs dry.
        PlayAnim(ACT_ANIM_ROPE_SHOOT_IDLE);
        for (;;) {
            FaceTarget();
            if (!ActRopeShoot(this)) {
                break;
            }
            TaskYield();
            if (bodySlot == nullptr || rope != newRope) {
                return;
            }
        }
        clipEmpty = true;
    }
    // Out of rounds: the rest of the way down without stopping.
    PlayAnim(ACT_ANIM_ROPE_SLIDE);
    while (ropeParameter < 1.0f) {
        ropeParameter = newRope->AdvanceSlide(ropeParameter, kActRopeDownSpeed);
        TaskYield();
        if (bodySlot == nullptr || rope != newRope) {
            return;
        }
    }
    LetGoOfRope();
}

void Cenemy1::LetGoOfRope() {
    if (rope == nullptr) {
        return;
    }
    rope->AttachLoad(0.0f, ropeParameter);
    rope = nullptr;
}

// The animation of the posture: standing or crouched (a badly wounded enemy
// stands up first); the reload posture picks one of three reloads.
std::int32_t EnemyPostureAnimation(Cenemy1 *enemy, int posture) {
    if (posture < 0 || posture > 8) {
        posture = ACT_POSTURE_IDLE;
    }
    if (enemy->IsBadlyWounded()) {
        enemy->crouched = false;
    }
    std::int32_t id = kActPostureAnimations[posture][enemy->crouched ? 1 : 0];
    if (id == ACT_ANIM_RELOAD) {
        if ((RandWrapper() & 8) != 0) {
            id = ACT_ANIM_RELOAD_2;
        } else if ((RandWrapper() & 7) == 0) {
            id = ACT_ANIM_RELOAD_3;
        }
    }
    return id;
}

// One frame of walking or running toward the target: turn when needed, step
// at the walking speed and ask for the running animation.
void EnemyMoveTowards(Cenemy1 *enemy, const Vector3 *target, const Vector3 *from, int run, int panic) {
    // Setting off leaves the cover spot, and the step's own turning replaces
    // any turn the waits were still finishing.
    enemy->inCover = false;
    enemy->turnWhileWaiting = false;
    const bool behind = std::sin(enemy->Heading()) * (target->x - from->x) +
                            std::cos(enemy->Heading()) * (target->z - from->z) <
                        0.0f;
    if (!EnemyAnimIsLocomotion(enemy->CurrentAnimId()) || behind) {
        enemy->FaceIfNeeded(target, from);
    }
    if (run != 0 && enemy->CurrentAnimationKind() != 1 && enemy->CurrentAnimationKind() != 10) {
        ActRequest(enemy, ACT_ANIM_STANCE);
    }
    enemy->StepTowards(target, from, enemy->GetMoveSpeed());
    float m = enemy->SpeedFactor();
    if (enemy->crouched) {
        m *= 2.0f;
    }
    const bool unarmed = enemy->WeaponType() == kEnemyNoWeapon || enemy->WeaponType() == kEnemyLostWeapon;
    if (m < 0.08f) {
        enemy->stuckTime += 0.02f;
        ActRequest(enemy, unarmed ? ACT_ANIM_CEASEFIRE_LOOP : EnemyPostureAnimation(enemy, ACT_POSTURE_IDLE));
        enemy->animSpeed = 1.0f;
        return;
    }
    std::int32_t o = EnemyPostureAnimation(enemy, ACT_POSTURE_FORWARD);
    if (o == ACT_ANIM_RUN || o == ACT_ANIM_WALK) {
        if (enemy->IsBadlyWounded()) {
            // A badly wounded enemy runs hurt or limping (half of them
            // each) and groans as it sets off.
            const std::int32_t playing = enemy->CurrentAnimId();
            if (playing != ACT_ANIM_RUN_HURT && playing != ACT_ANIM_RUN_LIMP) {
                EnemySay(enemy, kActInjuredSpeech);
            }
            o = (enemy->Index() & 1) != 0 ? ACT_ANIM_RUN_HURT : ACT_ANIM_RUN_LIMP;
        } else if (panic != 0 || unarmed) {
            o = ACT_ANIM_RUN_PANIC;
        } else if (o == ACT_ANIM_RUN) {
            o = ACT_ANIM_SCRAMBLE;
        }
    }
    ActRequest(enemy, o);
    enemy->animSpeed = m;
}

void Cenemy1::FaceIfNeeded(const Vector3 *target, const Vector3 *from) {
    const float dx = target->x - from->x;
    const float dz = target->z - from->z;
    if (dx * dx + dz * dz <= 100.0f) {
        return;
    }
    const float angle = std::atan2(dx, dz);
    if (std::fabs(WrapAngle(angle - heading)) > 0.25f * kPi) {
        TurnToHeading(angle);
    }
}

void Cenemy1::TurnToHeading(float target) {
    // Outside a script task nothing may wait: the enemy faces the heading at
    // once.
    if (TaskCurrent() == 0) {
        heading = WrapAngle(target);
        return;
    }
    turnTarget = target;
    turnWhileWaiting = true;
    AnimStateDispatch(crouched ? ACT_ANIM_CROUCH_IDLE : ACT_ANIM_STANCE);
    PlayAnim(ACT_ANIM_SPIN_TURN);
    for (;;) {
        const float d = WrapAngle(target - heading);
        Turn(d * (IsBadlyWounded() ? 0.03f : 0.18f));
        TaskYield();
        if (bodySlot == nullptr) {
            return;
        }
        if (std::fabs(d) <= kPi / 8.0f) {
            turnWhileWaiting = false;
            return;
        }
    }
}

void Cenemy1::DiveAt(const Vector3 *point) {
    actionRunning = true;
    Vector3 direction = {point->x - position.x, 0.0f, point->z - position.z};
    heading = WrapAngle(std::atan2(direction.x, direction.z));
    if (!EnemyRankIsFast(rank)) {
        ActWaitSeconds(0.2f * RandomFloat());
    }
    PlayAnim(ACT_ANIM_DIVE);
    pushed = true;
    float elapsed = 0.0f;
    const float slide = 0.8666667f;
    while (elapsed < slide) {
        animSpeed = 1.0f;
        const Vector3 ahead = position + direction;
        StepTowards(&ahead, &position, IsBadlyWounded() ? 0.108f : 0.144f);
        TaskYield();
        elapsed += FrameTime;
    }
    while (!ActAnimationEnded(this)) {
        TaskYield();
        elapsed += FrameTime;
    }
    while (elapsed < 2.0f) {
        TaskYield();
        elapsed += FrameTime;
    }
    PlayAnim(ACT_ANIM_SPLAT_TO_DUCK);
    WaitForAnimEnd();
    PlayAnim(EnemyRankIsFast(rank) ? ACT_ANIM_CROUCH_IDLE : ACT_ANIM_DUCK_IDLE);
    WaitForBlend();
    pushed = false;
    actionRunning = false;
}

void Cenemy1::VaultOver() {
    PlayAnim(ACT_ANIM_VAULT);
    collides = false;
    const float first = GetMoveSpeed();
    float step = first;
    // The vault's length in seconds, read from how far one frame moves it.
    float duration = 0.0f;
    while (bodySlot != nullptr && !ActAnimationEnded(this)) {
        StepTowards(&destination, &position, step);
        const float before = GetAnimFraction();
        TaskYield();
        const float advanced = GetAnimFraction() - before;
        if (duration <= 0.0f && advanced > 0.0f) {
            duration = FrameTime / advanced;
        }
        if (duration > 0.0f) {
            step = std::fmax(step - FrameTime * first / duration, 0.0f);
        }
    }
    if (bodySlot != nullptr) {
        ResetMovement();
    }
}

void Cenemy1::Reload(int withAnimation) {
    const bool animate = withAnimation != 0 && CurrentAnimationKind() <= 9;
    actionRunning = true;
    std::int32_t previous = -1;
    if (animate) {
        previous = CurrentAnimId();
        if (rope != nullptr) {
            PlayAnim(ACT_ANIM_ROPE_SHOOT_IDLE);
        } else {
            AnimStateDispatch(EnemyPostureAnimation(this, ACT_POSTURE_RELOAD));
        }
        while (!ActAnimationEnded(this)) {
            TaskYield();
        }
    } else {
        ActWaitSeconds(weaponType == 0 ? 6.0f : 2.0f);
    }
    if (weapon != nullptr) {
        weapon->PlayReload(&position);
        weapon->Reload(nullptr);
    }
    if (animate) {
        AnimStateDispatch(previous);
    }
    actionRunning = false;
}

void Cenemy1::MoveTo(const Vector3 *lookPoint, const Vector3 *moveTarget) {
    constexpr float kEighthTurn = kPi / 4.0f;
    constexpr float kBackTurn = 3.0f * kPi / 4.0f;
    turnWhileWaiting = false;
    const Vector3 look = {lookPoint->x - position.x, 0.0f, lookPoint->z - position.z};
    const float angle = std::atan2(look.x, look.z);
    if (!EnemyAnimIsLocomotion(CurrentAnimId()) && std::fabs(WrapAngle(angle - heading)) > kPi / 2.0f) {
        TurnToHeading(angle);
    }
    StepTowards(moveTarget, &position, GetMoveSpeed());
    const float t = SpeedFactor();
    if (t < 0.08f) {
        ActRequest(this, EnemyPostureAnimation(this, ACT_POSTURE_IDLE));
        stuckTime += 0.1f;
        return;
    }
    // The gait follows the angle between where the enemy looks and where it
    // goes: ahead, backwards, or sideways (kept while a side gait plays).
    const float u = WrapAngle(angle - std::atan2(velocity.x, velocity.z));
    int posture = ACT_POSTURE_FORWARD;
    if (std::fabs(u) > kBackTurn) {
        TurnToward(&look, FrameTime);
        posture = ACT_POSTURE_BACK;
    } else if (std::fabs(u) < kEighthTurn) {
        TurnToward(&velocity, FrameTime);
    } else {
        TurnToward(&look, FrameTime);
        const int side = u > 0.0f ? ACT_POSTURE_SIDE_RIGHT : ACT_POSTURE_SIDE_LEFT;
        const int other = u > 0.0f ? ACT_POSTURE_SIDE_LEFT : ACT_POSTURE_SIDE_RIGHT;
        posture = CurrentAnimId() == EnemyPostureAnimation(this, other) ? ACT_POSTURE_FORWARD : side;
    }
    // A change of gait within the posture blends quickly and keeps the
    // step's phase; a change of posture goes through its transitions.
    const std::int32_t gait = EnemyPostureAnimation(this, posture);
    const std::int32_t playing = CurrentAnimId();
    if (playing != gait) {
        if (AnimController *c = BodyAnimation()) {
            c->blendDuration = kActGaitBlend;
        }
        const float phase = GetAnimTime();
        if (phase >= 0.0f && EnemyAnimationKind(playing) == EnemyAnimationKind(gait)) {
            PlayAnim(gait, phase);
        } else {
            AnimStateDispatch(gait);
        }
    }
    animSpeed = t;
}

int Cenemy1::GoToPoint(const Vector3 *point, int planOnly, const Vector3 *facePoint) {
    destination = *point;
    inCover = false;
    goalCell = NavCellAt(&destination);
    int straightFrames = 0;
    int run = 0;
    for (;;) {
        while (movementStatus != ENEMY_MOVE_IDLE) {
            if (movementStatus == ENEMY_MOVE_NO_PATH) {
                // No path: straight at the goal for a few frames, then plan
                // again.
                if (facePoint == nullptr) {
                    EnemyMoveTowards(this, &destination, &position, run, 0);
                    TurnToward(&velocity, FrameTime);
                } else {
                    MoveTo(facePoint, &destination);
                }
                if (ActHorizontalSquared(destination, position) < kEnemyArrivedSquared) {
                    movementStatus = ENEMY_MOVE_IDLE;
                    return 1;
                }
                if (++straightFrames >= kActStraightFrames) {
                    straightFrames = 0;
                    movementStatus = ENEMY_MOVE_IDLE;
                }
                TaskYield();
                continue;
            }
            const Vector3 *next = NextPathPoint(&position, FrameTime);
            if (next == nullptr) {
                if (planOnly != 0) {
                    return 1;
                }
                // The path is used up: plan from here.
                movementStatus = ENEMY_MOVE_IDLE;
                break;
            }
            const Vector3 waypoint = *next;
            if (facePoint == nullptr) {
                EnemyMoveTowards(this, &waypoint, &position, run, 0);
                TurnToward(&velocity, FrameTime);
            } else {
                MoveTo(facePoint, &waypoint);
            }
            TaskYield();
        }
        if (planOnly != 0) {
            return 1;
        }
        const float d2 = ActHorizontalSquared(destination, position);
        if (navCell == goalCell && d2 < kEnemyArrivedSquared) {
            movementStatus = ENEMY_MOVE_IDLE;
            return 1;
        }
        if (d2 > kActRunDistanceSquared) {
            run = 1;
        }
        NavCell *step = NavFindNextStep(&destination, &position, &waypoints[0], &waypoints[1], navCell, goalCell);
        if (step == nullptr) {
            movementStatus = ENEMY_MOVE_NO_PATH;
            return 0;
        }
        navCell = step;
        movementStatus = ENEMY_MOVE_PATH;
    }
}

void Cenemy1::DropProneAndFire() {
    // The flags are the ground word's upper half.
    if (((groundSurface >> 16) & SURFACE_STAIRS) != 0) {
        return;
    }
    collides = true;
    AnimStateDispatch(ACT_ANIM_PRONE_IDLE);
    pushed = true;
    float t = 0.0f;
    while (!ActAnimationEnded(this)) {
        TaskYield();
        t += FrameTime;
    }
    if (weapon == nullptr || weapon->GetRounds() > 0) {
        while (t < 1.0f) {
            TaskYield();
            t += FrameTime;
        }
    } else {
        ReactToStimulus(ENEMY_STIMULUS_WEAPON_EMPTY, nullptr);
        Reload(0);
    }
    if (EnemySawHeroRecently(this)) {
        AnimStateDispatch(ACT_ANIM_PRONE_SHOOT);
        WaitForBlend();
        FireBurst(0, 2.0f * RandomFloat(), 0);
    }
    AnimStateDispatch(ACT_ANIM_CROUCH_FORWARD);
    WaitForAnimEnd();
    pushed = false;
    collides = false;
}

namespace {

bool ActGestureStops(Cenemy1 *enemy, int stopWhenAlerted, int stopAtEnd, int (*stopTest)(Cenemy1 *)) {
    return (stopTest != nullptr && stopTest(enemy) != 0) || (stopWhenAlerted != 0 && EnemySawHeroRecently(enemy)) ||
           (stopAtEnd != 0 && ActAnimationEnded(enemy));
}

// Plays the animation (-1: the one already playing) to its end; told to
// turn, the enemy first turns by the next look-around angle, spread evenly
// over six frames.
void ActLookPhase(Cenemy1 *enemy, std::int32_t id, int turn, float *lookStep) {
    if (id >= 0) {
        enemy->PlayAnim(id);
    }
    if (turn != 0) {
        const float angle = enemy->LookAroundAngle(lookStep) / 6.0f;
        for (int frame = 0; frame < 6; ++frame) {
            enemy->Turn(angle);
            TaskYield();
        }
    }
    enemy->WaitForAnimEnd();
}

// One in five for each of the five look-around animations.
std::int32_t ActGuardLook(int kind) {
    switch (RandWrapper() % 5) {
    case 0: return kind == 8 ? ACT_ANIM_GUARD_LOOK : 134;
    case 1: return ACT_ANIM_GUARD_LOOK;
    case 2: return kind == 8 ? ACT_ANIM_GUARD_LOOK : 135;
    case 3: return 136;
    default: return 137;
    }
}

} // namespace

float Cenemy1::LookAroundAngle(float *lookStep) {
    constexpr float kSweep = kPi / 3.0f;  // 60 degrees
    float aim = WrapAngle(*lookStep + heading);
    if (alerted) {
        const float toTarget = std::atan2(targetPoint.x - position.x, targetPoint.z - position.z);
        const float off = WrapAngle(toTarget - aim);
        if (off < -kSweep) {
            aim = WrapAngle(toTarget - kSweep);
            *lookStep = kActLookStep;
        } else if (off > kSweep) {
            aim = WrapAngle(toTarget + kSweep);
            *lookStep = -kActLookStep;
        }
    }
    return WrapAngle(aim - heading);
}

void Cenemy1::PerformGesture(int turn, int stopWhenAlerted, int kind, int stopAtEnd, std::int32_t,
                             int (*stopTest)(Cenemy1 *enemy)) {
    if (kind > 8 || kind < 0) {
        return;
    }
    float lookStep = kActLookStep;
    timeSinceHeroSensed = 100.0f;
    narrowView = false;
    bool remarks = false;
    if (kind == 7) {
        remarks = true;
        if (weaponType == kEnemyNoWeapon || weaponType == kEnemyLostWeapon) {
            const int n = RandWrapper() % 3;
            PlayAnim(122 + n);
            kind = n + 1;
        } else {
            kind = 8;
        }
    }
    switch (kind) {
    case 0:
    case 8:
        AnimStateDispatch(ACT_ANIM_STANCE);
        ActLookPhase(this, -1, turn, &lookStep);
        ActLookPhase(this, ACT_ANIM_STANCE_TO_GUARD, turn, &lookStep);
        ActLookPhase(this, ActGuardLook(kind), turn, &lookStep);
        ActLookPhase(this, ACT_ANIM_GUARD_TO_STANCE, turn, &lookStep);
        return;
    case 4:
        DropWeapons();
        AnimStateDispatch(ACT_ANIM_CEASEFIRE_LOOP);
        for (;;) {
            if (IsAnimEnding() != 0) {
                EnemySay(this, 12);
            }
            TaskYield();
            if (IsBodySettled(FrameTime) && state != ENEMY_STATE_REMOVED) {
                Remove();
                return;
            }
            if (stopAtEnd != 0 && ActAnimationEnded(this)) {
                return;
            }
        }
    case 5:
    case 6:
        AnimStateDispatch(kind == 5 ? ACT_ANIM_TOUCH_WRIST : ACT_ANIM_ATTACK_SIGNAL);
        while (!ActGestureStops(this, stopWhenAlerted, stopAtEnd, stopTest)) {
            TaskYield();
        }
        return;
    default:
        break;
    }
    // Kinds 1 to 3: a dialog.
    AnimStateDispatch(ACT_ANIM_DIALOG_FIRST + kind - 1);
    animEventArmed = pendingAnimEvent != 0;
    if (remarks) {
        EnemySay(this, 13);
    }
    for (;;) {
        HolsterWeapon();
        if (stopWhenAlerted != 0 && EnemySawHeroRecently(this)) {
            RearmWeapon();
        }
        if ((stopTest != nullptr && stopTest(this) != 0) || (stopAtEnd != 0 && ActAnimationEnded(this))) {
            break;
        }
        TaskYield();
        if (remarks && IsAnimEnding() != 0) {
            EnemySay(this, 13);
        }
    }
    RearmWeapon();
}
