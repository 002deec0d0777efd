// Enemy grenades: a search over throw speeds and yaw offsets for an arc that
// lands near the hero, clears the scenery on the way and endangers no enemy,
// then the throw itself inside the enemy's script task.
#include <cmath>

#include "aimath.h"
#include "gamepi.h"
#include "plcore/bamatrix.h"
#include "bulletprobes.h"
#include "collgeometry.h"
#include "colllasthit.h"
#include "enemy.h"
#include "enemybody.h"
#include "enemycombat.h"
#include "fwlog.h"
#include "fwmath.h"
#include "grenade.h"
#include "heroface.h"
#include "wrapangle.h"
#include "scripttask.h"
#include "weapondef.h"

namespace {

constexpr float kThrowTargetDrop = 12.0f;
constexpr float kThrowNearestTargetSquared = 900.0f;  // 30 units
constexpr float kThrowNoArc = 1.234568e9f;
constexpr float kThrowProbeRadius = 80.0f;
constexpr float kThrowFlatPitch = -kPi / 12.0f;  // 15 degrees up
constexpr float kThrowSteepPitch = -0.5235988f;  // 30 degrees up
constexpr std::int32_t kThrowHandGrenade = 14;
constexpr std::int32_t kThrowAnimGrenadeThrow = 145;
constexpr float kThrowReleaseFraction = 0.4f;
// A body whose animation never gets far enough still lets go after this.
constexpr int kThrowMostThrowFrames = 120;
const Vector3 kThrowHandOffset = {6.7356f, 19.35471f, 2.256073f};

Vector3 ThrowLaunch(float pitch, float yaw, float speed) {
    const float cp = std::cos(pitch);
    return {speed * cp * std::sin(yaw), -speed * std::sin(pitch), speed * cp * std::cos(yaw)};
}

Vector3 ThrowCurveAt(const Vector3 &a, const Vector3 &b, const Vector3 &c, float t) { return a * (t * t) + b * t + c; }

Vector3 ThrowReleasePoint(const Vector3 &position, float yaw) {
    RzAffineMatrix turn;
    RzAffineMatrixSetIdentity(&turn);
    MatrixSetRotationY(&turn, yaw);
    Vector3 offset;
    MatrixRotateVector(&turn, &kThrowHandOffset, &offset);
    return position + offset;
}

} // namespace

bool EnemyChooseGrenadeArc(const Vector3 &release, const Vector3 &target, float pitch, float baseYaw, float *yaw,
                           float *speed, Vector3 *landing) {
    float best = kThrowNoArc;
    for (int speedStep = 0; speedStep < 14; ++speedStep) {
        const float v = 9.0f + 18.0f * static_cast<float>(speedStep);
        // Eight yaw offsets from -pi/8 in steps of pi/32.
        for (int k = 0; k < 8; ++k) {
            const float y = WrapAngle(baseYaw - kPi / 8.0f + static_cast<float>(k) * (kPi / 32.0f));
            const Vector3 velocity = ThrowLaunch(pitch, y, v);
            Vector3 a, b, c;
            MakeBallisticCurve(&release, &velocity, &a, &b, &c);
            float early = 0.0f, late = 0.0f;
            SolveQuadratic(a.y, b.y, c.y - target.y, &early, &late);
            if (!(late > 0.0f) || !std::isfinite(late)) {
                continue;
            }
            const Vector3 land = ThrowCurveAt(a, b, c, late);
            const float miss = (target - land).LengthSquared();
            if (!(miss < best)) {
                continue;
            }
            // The scenery is tested up to the first fifth of the flight at
            // or past the landing, which is the landing itself.
            const float fifth = late / 5.0f;
            float s = 0.0f;
            for (int n = 0; n < 6 && s < late; ++n) {
                s += fifth;
            }
            const Vector3 probeEnd = ThrowCurveAt(a, b, c, s);
            if (CollLineBlocked(&release, &probeEnd, 0) != 0) {
                break;
            }
            const BlastReach reach = BroadcastExplosion(&land, kThrowProbeRadius);
            if (reach.hero && !reach.enemy) {
                best = miss;
                *yaw = y;
                *speed = v;
                *landing = land;
            }
        }
    }
    return best < kThrowNoArc;
}

void Cenemy1::TryGrenade() {
    if (grenadeCount < 1 || IsDownAnimation(CurrentAnimId()) != 0) {
        return;
    }
    Vector3 target = targetPoint;
    target.y -= kThrowTargetDrop;
    const Vector3 toTarget = target - position;
    if (toTarget.LengthSquared() < kThrowNearestTargetSquared) {
        return;
    }
    const Vector3 flat = toTarget.Normalized();
    const float baseYaw = std::atan2(flat.x, flat.z);
    const Vector3 release = ThrowReleasePoint(position, baseYaw);
    const float pitch = flatGrenadeArc ? kThrowFlatPitch : kThrowSteepPitch;
    float yaw = 0.0f, speed = 0.0f;
    Vector3 landing;
    if (EnemyChooseGrenadeArc(release, target, pitch, baseYaw, &yaw, &speed, &landing)) {
        ThrowGrenade(pitch, yaw, speed, kThrowHandGrenade);
    }
}

void Cenemy1::ThrowGrenade(float pitch, float yaw, float speed, std::int32_t type) {
    if (grenadeCount < 1) {
        return;
    }
    actionRunning = true;
    AnimStateDispatch(kThrowAnimGrenadeThrow);
    WaitForBlend();
    throwingGrenade = true;
    if (!EnemyAnimIsLocomotion(CurrentAnimId())) {
        FaceIfNeeded(&targetPoint, &position);
    }
    // Turn toward the throw while the arm swings; outside a task, or with no
    // animation to follow, the grenade leaves at once.
    if (TaskCurrent() != 0) {
        for (int frame = 0; frame < kThrowMostThrowFrames && BodyAnimation() != nullptr &&
                            GetAnimFraction() < kThrowReleaseFraction;
             ++frame) {
            heading = WrapAngle(heading + 0.25f * (yaw - heading));
            TaskYield();
        }
    }
    EnemySay(this, 0);
    const Vector3 velocity = ThrowLaunch(pitch, yaw, speed);
    throwingGrenade = false;
    Vector3 start = ThrowReleasePoint(position, yaw);
    if (const RzAffineMatrix *hand = EnemyBodyBoneMatrix(bodySlot, EnemyBoneNames[ENEMY_BONE_LEFT_HAND])) {
        start = {hand->pos.x, hand->pos.y, hand->pos.z};
    }
    if (GrenadeCreate(type, &start, &velocity, WeaponGetFuseTime(type)) == nullptr) {
        LogPrintf(LOG_WARNING, "Cenemy1: no memory for a grenade");
    }
    --grenadeCount;
    actionRunning = false;
    WaitForAnimEnd();
    AnimStateDispatch(EnemyPostureAnimation(this, 0));
}
