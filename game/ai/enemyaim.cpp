// How enemies aim and shoot: leading a moving hero, turning to the target,
// spread shots whose accuracy comes from the rank, unspread shots at a given
// point, and the tests that keep a shot in the barrel while a comrade or an
// obstacle is in the way.
#include <cmath>

#include "plcore/bamatrix.h"
#include "bulletfire.h"
#include "bulletprobes.h"
#include "collgeometry.h"
#include "colllasthit.h"
#include "cweapon.h"
#include "enemy.h"
#include "enemycombat.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "fysxrope.h"
#include "gamepi.h"
#include "heroface.h"
#include "wrapangle.h"
#include "weapondef.h"

namespace {

constexpr std::int32_t kAimRocketLauncher = 2;
constexpr float kAimMountedAccuracy = 0.96f;
constexpr float kAimSteepestAim = -0.7f;         // about 44 degrees down
constexpr float kAimMuzzleClearSquared = 144.0f;  // 12 units in front of the muzzle
constexpr float kAimMuzzleClear = 12.0f;
constexpr float kAimComradeSquared = 9.000001f;   // 3 units off the line
constexpr float kAimEyeHeight = 15.0f;
constexpr float kAimRopeRecoil = -150.0f;
// Line-of-fire answers: the hero and another enemy.
constexpr int kAimTargetHero = 0;
constexpr int kAimTargetEnemy = 1;

// The start values describe a hero that is not diving: no dive time, and 100 since the last dive,
// far outside the 5 that ShootAtTarget still counts as a dive.
EnemyHeroView AimReadHero() {
    EnemyHeroView view = {false, true, 0.0f, 100.0f};
    Vector3 chest;
    view.exists = EnemyHeroTargetPoint(0, &chest) != 0;
    view.controlsEnabled = HeroMovementEnabled() != 0;
    HeroQueryDiveTimes(&view.diveTime, &view.noDiveTime);
    return view;
}

Vector3 AimV(const RzV3d &v) { return {v.x, v.y, v.z}; }

// A zero vector comes back as zero instead of being divided by its length, so callers can pass two
// coinciding points.
Vector3 AimUnit(const Vector3 &v) {
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : Vector3{0.0f, 0.0f, 0.0f};
}

// While the hero plays a cover animation the enemies aim at where they last
// saw it.
bool AimHeroInCoverAnimation() { return HeroInCoverAnimation() != 0; }

bool AimCanShootAtAll(const EnemyHeroView &hero) { return hero.exists && hero.controlsEnabled; }

} // namespace

// ShootAtTarget and ShootAtPoint read the hero through this pointer without testing it, so it must
// always hold a function.
EnemyHeroView (*EnemyReadHero)() = AimReadHero;

// The lead is the hero's velocity times the flight time (distance over speed), scaled by the
// square of the rank's accuracy. At distance 200, speed 100 and accuracy 0.5 the factor is 200 *
// 0.25 / 100 = 0.5, a quarter of the full lead of 2.
Vector3 Cenemy1::LeadOffset(const Vector3 *point) {
    const Vector3 zero = {0.0f, 0.0f, 0.0f};
    if (weapon == nullptr) {
        return zero;
    }
    const std::int32_t type = weapon->GetWeaponType();
    const float speed = WeaponGetSpeed(type);
    // A projectile that speeds up has no fixed flight time to lead by; a
    // weapon without a speed would divide by zero.
    if (WeaponGetAcceleration(type) != 0.0f || !(speed > 0.0f)) {
        return zero;
    }
    RzAffineMatrix shot;
    GetShotMatrix(&shot);
    const float accuracy = EnemyRankAccuracy(rank);
    const float k = (*point - AimV(shot.pos)).Length() * accuracy * accuracy / speed;
    return heroVelocity * k;
}

// The direction is measured from the muzzle to the led target, and the turn is limited to one
// frame's worth, so callers repeat this every frame.
void Cenemy1::FaceTarget() {
    if (IsDownAnimation(CurrentAnimId()) != 0) {
        return;
    }
    RzAffineMatrix shot;
    GetShotMatrix(&shot);
    const Vector3 direction = AimUnit(targetPoint + LeadOffset(&targetPoint) - AimV(shot.pos));
    TurnToward(&direction, FrameTime);
}

// The parameter a is how far the barrel is bent toward the aim point (0 to 1), and b scales the
// accuracy. A result of 1 does not mean that a shot left: it also covers waiting for the cooldown
// and holding fire for a comrade. 0 means that no shot is possible as things stand.
int Cenemy1::ShootAtTarget(float a, float b) {
    const EnemyHeroView hero = EnemyReadHero();
    if (!AimCanShootAtAll(hero) || weapon == nullptr) {
        return 0;
    }
    if (weapon->GetRounds() < 1) {
        ReactToStimulus(ENEMY_STIMULUS_WEAPON_EMPTY, nullptr);
        return 0;
    }
    weapon->PullTrigger(1, 0);
    // Inside a script task this can yield for several frames, when the target is more than 10
    // units away and over 45 degrees off the heading; the hero view read above is then as old as
    // that turn.
    if (!EnemyAnimIsLocomotion(CurrentAnimId()) && a != 0.0f) {
        FaceIfNeeded(&targetPoint, &position);
    }
    FaceTarget();
    if (!mayFire || fireCooldown > 0.0f) {
        return 1;
    }
    const std::int32_t type = weapon->GetWeaponType();
    // The weapon's minimum accuracy is a fraction of a perfect shot; a
    // larger value (the definitions' default is 100) would turn the spread
    // into a wild one.
    const float w = std::fmin(std::fmax(WeaponGetMinAccuracy(type), 0.0f), 1.0f);
    float m = weaponType == 12 || weaponType == 13 ? kAimMountedAccuracy : EnemyRankAccuracy(rank);
    const bool slowMotion = SlowMotionTimer > 0.0f;
    const bool heroDiving = hero.diveTime > 0.0f || hero.noDiveTime <= 5.0f;
    // A hero that dives, or did so within the last 5, is met with full accuracy once contactTime
    // exceeds 4. Raising a to 1 also lets a rocket rank past the test below, which holds its fire
    // for any smaller a.
    if (heroDiving && contactTime > 4.0f && !slowMotion) {
        m = 1.0f;
        a = 1.0f;
        b = 1.0f;
    }
    if (slowMotion) {
        b *= 0.85f;
    }
    if (a < 1.0f && EnemyRankWeaponType(rank) == kAimRocketLauncher) {
        return 1;
    }
    RzAffineMatrix shot;
    GetShotMatrix(&shot);
    const Vector3 muzzle = AimV(shot.pos);
    const bool atLastSeen = AimHeroInCoverAnimation() && !aimAtTarget;
    const Vector3 aim = atLastSeen ? lastSeenPoint : targetPoint;
    const Vector3 d = AimUnit(aim - muzzle);
    // The barrel is bent only when the aim lies within 90 degrees of it sideways; otherwise the
    // shot keeps the barrel's own direction. With a = 0.7, a barrel x of 0 and an aim x of 0.5
    // give 0.35.
    if (a > 0.0f) {
        const float yawOff = WrapAngle(std::atan2(d.x, d.z) - std::atan2(shot.at.x, shot.at.z));
        if (std::fabs(yawOff) < 0.5f * kPi) {
            const float blend = std::fmin(a, 1.0f);
            shot.at.x += (d.x - shot.at.x) * blend;
            shot.at.y += (d.y - shot.at.y) * blend;
            shot.at.z += (d.z - shot.at.z) * blend;
        }
    }
    // This tests the direction to the aim point, not the blended barrel.
    if (d.y < kAimSteepestAim) {
        return 0;
    }
    RzAffineMatrix spread;
    // At a last seen point the rank's accuracy and b play no part; only the weapon's own w goes
    // into the spread.
    if (!atLastSeen) {
        ApplyAimSpread(&spread, &shot, m * w * b);
    } else {
        const Vector3 toTarget = AimUnit(targetPoint - muzzle);
        ApplyAimSpreadTowards(&spread, &shot, &toTarget, w);
    }
    const Vector3 along = AimV(spread.at);
    // CheckLineOfFire gets this point by address, and the muzzle distance test below reads it
    // again afterwards.
    Vector3 end = AimV(spread.pos) + along * WeaponGetRange(type);
    const int first = CheckLineOfFire(&muzzle, &end, this);
    // The cooldown stays untouched, so the enemy can try again on the next frame.
    if (first == kAimTargetEnemy) {
        return 1;
    }
    // With the hero first in line both obstacle tests are skipped, so a hero closer than 12 units
    // can still be shot.
    if (first != kAimTargetHero) {
        if ((end - muzzle).LengthSquared() < kAimMuzzleClearSquared) {
            return 0;
        }
        const Vector3 near = muzzle + along * kAimMuzzleClear;
        if (CollLineBlocked(&muzzle, &near, 0) != 0) {
            return 0;
        }
    }
    std::int32_t fired = 0;
    fireCooldown = weapon->Fire(&spread, this, &fired, 1, 1);
    if (fired != 0) {
        AlertEnemiesToNoise(&muzzle, this);
    }
    // The recoil pushes the rope opposite to the shot and only horizontally.
    if (rope != nullptr) {
        const Vector3 flat = AimUnit({along.x, 0.0f, along.z});
        rope->AddLoadForce(flat * kAimRopeRecoil);
    }
    return 1;
}

// Unlike ShootAtTarget this neither turns the enemy nor adds spread: the shot direction is
// replaced by the exact line from muzzle to point, whatever way the enemy faces.
void Cenemy1::ShootAtPoint(const Vector3 *point) {
    const EnemyHeroView hero = EnemyReadHero();
    if (weapon == nullptr || !AimCanShootAtAll(hero)) {
        return;
    }
    // Early in a dive the given point is ignored and the shot goes through ShootAtTarget with a
    // full blend.
    if (hero.diveTime > 0.0f && hero.diveTime < 2.0f) {
        ShootAtTarget(1.0f, 1.0f);
        return;
    }
    if (weapon->GetRounds() < 1) {
        ReactToStimulus(ENEMY_STIMULUS_WEAPON_EMPTY, nullptr);
        return;
    }
    weapon->PullTrigger(1, 0);
    if (!mayFire || fireCooldown > 0.0f) {
        return;
    }
    RzAffineMatrix shot;
    GetShotMatrix(&shot);
    const Vector3 muzzle = AimV(shot.pos);
    const Vector3 d = AimUnit(*point - muzzle);
    shot.at = {d.x, d.y, d.z};
    const std::int32_t type = weapon->GetWeaponType();
    Vector3 end = muzzle + d * (WeaponGetSpeed(type) * WeaponGetBulletLife(type));
    // Only another enemy in the line holds this shot back; obstacles do not.
    if (CheckLineOfFire(&muzzle, &end, this) == kAimTargetEnemy) {
        return;
    }
    std::int32_t fired = 0;
    fireCooldown = weapon->Fire(&shot, this, &fired, 1, 1);
    if (fired != 0) {
        AlertEnemiesToNoise(&muzzle, this);
    }
}

void Cenemy1::ShootWithLead() {
    if (weapon == nullptr) {
        return;
    }
    // One led point serves both the turn and the shot, so the two agree.
    const Vector3 aim = targetPoint + LeadOffset(&targetPoint);
    RzAffineMatrix shot;
    GetShotMatrix(&shot);
    const Vector3 direction = AimUnit(aim - AimV(shot.pos));
    TurnToward(&direction, FrameTime);
    ShootAtPoint(&aim);
}

int Cenemy1::IsLineClearOfComrades(const Vector3 *target, const Vector3 *point) {
    for (Cenemy1 *other = TheEnemies.firstEnemy; other != nullptr; other = other->nextEnemy) {
        // The dormant bit is masked out, so active enemies count whether or not it is set.
        if (other == this || (other->state & ~ENEMY_STATE_DORMANT) != ENEMY_STATE_ACTIVE) {
            continue;
        }
        Vector3 nearest;
        if (CollSegmentNearSphere(target, point, &other->position, kAimComradeSquared, &nearest)) {
            return 0;
        }
    }
    return 1;
}

int Cenemy1::HasClearShot(const Vector3 *target) {
    const Vector3 eye = {position.x, position.y + kAimEyeHeight, position.z};
    return IsLineClearOfComrades(target, &eye);
}

// The result is 0 on every path, so it tells the caller nothing about progress or shots.
int Cenemy1::MoveAlongPath(float fireTime, int keepFiring) {
    const Vector3 *next = NextPathPoint(&position, FrameTime);
    if (next == nullptr) {
        return 0;
    }
    // Copied before the path may be dropped below, so this frame's step still has its waypoint.
    const Vector3 p = *next;
    // Every 32nd frame of this enemy the path is dropped, so that the
    // behaviour plans again from where the enemy stands.
    if ((FrameCounter - static_cast<std::uint32_t>(enemyIndex)) % 32u == 0) {
        ResetMovement();
    }
    const bool clipEmpty = weapon == nullptr || weapon->GetRounds() < 1;
    // With keepFiring set, an enemy that lost sight of the hero goes on shooting until
    // timeSinceHeroSensed reaches 7; without it, it stops as soon as the sighting is no longer
    // recent.
    const bool heroLongGone =
        !EnemySawHeroRecently(this) && (keepFiring == 0 || timeSinceHeroSensed >= 7.0f);
    if (IsBadlyWounded() || heroLongGone || !(fireTime > 0.0f) || clipEmpty) {
        EnemyMoveTowards(this, &p, &position, 0, 0);
        TurnToward(&velocity, FrameTime);
        return 0;
    }
    const Vector3 aim = targetPoint + LeadOffset(&targetPoint);
    // Walks on while facing the aim point.
    EnemyMoveTowards(this, &p, &position, 0, 0);
    const Vector3 facing = aim - position;
    TurnToward(&facing, FrameTime);
    if (EnemyRankWeaponIsNotRocket(rank) && HasClearShot(&aim) != 0) {
        ShootAtTarget(0.7f, 0.91f);
    }
    return 0;
}
