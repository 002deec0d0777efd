// Enemy movement: steps toward points, turns, the per-frame motion with its
// collision sub-steps, ground, ledges and falls, separation from comrades
// and the hero, and the walk along the planned path.
#include <cmath>
#include <initializer_list>

#include "baworld.h"
#include "collisionworld.h"
#include "enemy.h"
#include "enemyanimtable.h"
#include "enemyrank.h"
#include "fysxrope.h"
#include "fysxqueries.h"
#include "gamerandom.h"
#include "heroservices.h"
#include "navgrid.h"
#include "scripttask.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRunSpeed = 0.071604f;        // units per 1/60 s
constexpr float kSideRunSpeed = 0.054756f;
constexpr float kScrambleSpeed = 0.11016f;
constexpr float kArrivedSquared = 10.89f;     // 3.3 units
constexpr float kMaxDrop = 20.0f;             // a higher ledge is refused
constexpr float kMaxRise = 5.0f;
constexpr float kGroundProbeHeight = 15.0f;
constexpr float kGravity = 9.8f;
// The separation push is 1/|s|; a nearly coincident hero or comrade would
// throw the enemy far, so |s| counts as at least this much.
constexpr float kSeparationFloor = 1.0f;
// Heights of the hips, spine and head above the feet, until the body's bones
// give them.
constexpr float kPointHeights[3] = {8.0f, 12.0f, 16.0f};

// How far below the rope's point the feet of a hanging enemy are, and the
// rope parameter below which its weight is not yet on the rope.
constexpr float kRopeHangDrop = 9.0f;
constexpr float kRopeLoadFrom = 0.1f;

float Length(const Vector3 &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The angle (radians) between the rope's segment at parameter t and the
// straight down: 0 for a rope hanging still.
float RopeSlopeAngle(const FysxRope &rope, float t) {
    std::uint32_t k = 0;
    float f = 0.0f;
    rope.ParamToSegment(t, &k, &f);
    const FysxRopeBody &body = rope.Body();
    if (body.ParticleCount() < 2) {
        return 0.0f;
    }
    if (k + 1 >= body.ParticleCount()) {
        k = body.ParticleCount() - 2;
    }
    const Vector3 &a = body.Particle(k);
    const Vector3 &b = body.Particle(k + 1);
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::atan2(std::sqrt(dx * dx + dz * dz), std::fabs(b.y - a.y));
}

void ClampToWorld(Vector3 *p) {
    const RzBspWorld *world = CollGetWorld();
    if (world == nullptr) {
        return;
    }
    p->x = std::fmin(std::fmax(p->x, world->box.minimum.x), world->box.maximum.x);
    p->z = std::fmin(std::fmax(p->z, world->box.minimum.z), world->box.maximum.z);
}

bool PlayingAny(std::int32_t animation, std::initializer_list<std::int32_t> ids) {
    for (std::int32_t id : ids) {
        if (animation == id) {
            return true;
        }
    }
    return false;
}

} // namespace

int EnemyAnimIsLocomotion(std::int32_t animation) {
    return PlayingAny(animation, {0, 3, 4, 5, 15, 20, 23, 24, 26, 27, 46}) ? 1 : 0;
}

void Cenemy1::ResetMovement() {
    movementReset = true;
    destination = position;
    waypoints[0] = position;
    waypoints[1] = position;
    movementStatus = ENEMY_MOVE_IDLE;
    Vector3 here = position;
    if (NavCell *cell = NavCellAt(&here)) {
        navCell = cell;
    }
}

int Cenemy1::StepTowards(const Vector3 *target, const Vector3 *from, float speed) {
    if (blockedCounter != 0) {
        return 0;
    }
    if (PlayingAny(playingAnimation, {15, 19, 20, 25, 26, 27})) {
        speed *= 0.5f;
    } else if (PlayingAny(playingAnimation, {24, 46})) {
        speed *= 0.68f;
    }
    if (!grounded) {
        return 1;
    }
    const float dx = target->x - from->x;
    const float dz = target->z - from->z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length > speed) {
        moveRequest.x += speed * dx / length;
        moveRequest.z += speed * dz / length;
        return 0;
    }
    moveRequest.x += dx * 0.5f;
    moveRequest.z += dz * 0.5f;
    return 1;
}

void Cenemy1::Turn(float angle) { heading = WrapAngle(heading + angle); }

void Cenemy1::TurnToward(const Vector3 *direction, float dt) {
    if (std::fabs(direction->x) <= 0.1f && std::fabs(direction->z) <= 0.1f) {
        return;
    }
    float turn = 0.5f * WrapAngle(std::atan2(direction->x, direction->z) - heading);
    const float limit = kPi * dt;
    turn = std::fmin(std::fmax(turn, -limit), limit);
    heading = WrapAngle(heading + turn);
}

int Cenemy1::TurnTowardGain(const Vector3 *direction, float rate) {
    const float remaining = WrapAngle(std::atan2(direction->x, direction->z) - heading);
    heading = WrapAngle(heading + rate * 0.1f * remaining);
    return std::fabs(remaining) < 0.31416f ? 1 : 0;
}

float Cenemy1::VelocityRetention() const {
    const float request = Length(moveRequest);
    return playingAnimation == 1 && GetMoveSpeed() > request ? 0.3f : 0.9f;
}

float Cenemy1::GetMoveSpeed() const {
    const float dx = destination.x - position.x;
    const float dz = destination.z - position.z;
    const float near = dx * dx + dz * dz < 43.56f ? 0.75f : 1.0f;
    if (crouched) {
        return kRunSpeed * near;
    }
    if (PlayingAny(playingAnimation, {3, 4, 5})) {
        return kSideRunSpeed;
    }
    if (playingAnimation == 6) {
        return kScrambleSpeed * near;
    }
    return kRunSpeed * near;
}

float Cenemy1::SpeedFactor() const {
    float m = Length(velocity) * 3.1104f;
    if (PlayingAny(playingAnimation, {0, 3, 15})) {
        m *= 0.75f;
    } else if (playingAnimation == 6) {
        m *= 0.55f;
    }
    return std::fmin(m, 10.0f);
}

Vector3 Cenemy1::SeparationPush(const Vector3 *pos) const {
    Vector3 hero = HeroPosition;
    const Vector3 away = {pos->x - hero.x, pos->y - hero.y, pos->z - hero.z};
    const float heroSquared = away.x * away.x + away.y * away.y + away.z * away.z;
    if (heroSquared < 49.0f) {
        return heroSquared > 0.0f ? away : Vector3{1.0f, 0.0f, 0.0f};
    }
    Vector3 sum = {0.0f, 0.0f, 0.0f};
    for (const Cenemy1 *other = TheEnemies.firstEnemy; other != nullptr; other = other->nextEnemy) {
        if (other == this || (other->state & ~ENEMY_STATE_DORMANT) != ENEMY_STATE_ACTIVE ||
            other->bodySlot == nullptr) {
            continue;
        }
        const Vector3 d = {pos->x - other->position.x, pos->y - other->position.y, pos->z - other->position.z};
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        if (squared >= 25.0f) {
            continue;
        }
        if (squared == 0.0f) {
            sum.x += 5.0f;
            continue;
        }
        const float scale = 5.0f / std::sqrt(squared);
        sum.x += d.x * scale;
        sum.y += d.y * scale;
        sum.z += d.z * scale;
    }
    return sum;
}

void Cenemy1::UpdateMotion(float dt) {
    ClampToWorld(&position);
    const float keep = VelocityRetention();
    velocity.x = keep * velocity.x + moveRequest.x;
    velocity.y = keep * velocity.y + moveRequest.y;
    velocity.z = keep * velocity.z + moveRequest.z;
    moveRequest = {0.0f, 0.0f, 0.0f};
    if ((state & ~ENEMY_STATE_DORMANT) == ENEMY_STATE_ACTIVE && collides) {
        const Vector3 s = SeparationPush(&position);
        const float length = Length(s);
        if (length > 0.0f) {
            const float floored = std::fmax(length, kSeparationFloor);
            const float scale = 1.0f / (length * floored);
            moveRequest.x += s.x * scale;
            moveRequest.y += s.y * scale;
            moveRequest.z += s.z * scale;
            pushed = true;
            stuckTime += dt;
        }
    }
    float speed = Length(velocity);
    if (speed > 100.0f) {
        const float cut = 100.0f / speed;
        velocity.x *= cut;
        velocity.y *= cut;
        velocity.z *= cut;
        speed = 100.0f;
    }
    const int n = speed * speed > 1.25f ? 1 + static_cast<int>(0.8f * speed) : 1;
    const float frames = 60.0f * dt / static_cast<float>(n);
    const Vector3 subStep = {velocity.x * frames, velocity.y * frames, velocity.z * frames};
    for (int i = 1; i <= n; ++i) {
        const Vector3 previous = position;
        position.x += subStep.x;
        position.y += subStep.y;
        position.z += subStep.z;
        const float fraction = static_cast<float>(i) / static_cast<float>(n);
        if (Move(&position, &previous, &subStep, collisionRadius, fraction, nullptr, false, dt) == 0) {
            stuckTime += dt;
        }
    }
    if (!grounded && rope == nullptr) {
        velocity.y -= kGravity * dt;
    }
    if (!actionRunning) {
        pushed = false;
    }
}

int Cenemy1::Move(Vector3 *pos, const Vector3 *previous, const Vector3 *step, float radius, float fraction,
                  float *drop, bool noCorrection, float dt) {
    (void)step;
    if (rope != nullptr) {
        // Hanging: the rope carries the enemy, its weight bends the rope
        // once it is below the grip, and the rope's slope there leans it.
        FysxRope *hanging = static_cast<FysxRope *>(rope);
        *pos = hanging->GetPointAt(ropeParameter);
        pos->y -= kRopeHangDrop;
        velocity = {0.0f, 0.0f, 0.0f};
        if (ropeParameter > kRopeLoadFrom) {
            hanging->AttachLoad(EnemyRankMass(rank), ropeParameter);
            ropeLean = 0.3f * RopeSlopeAngle(*hanging, ropeParameter);
        }
        return 1;
    }
    ropeLean *= 0.9f;
    if (ropeLean < 0.01f) {
        ropeLean = 0.0f;
    }
    if (!collides) {
        grounded = true;
        return 1;
    }
    if (bodySlot == nullptr) {
        return 0;
    }
    ClampToWorld(pos);
    Vector3 points[3];
    for (int k = 0; k < 3; ++k) {
        points[k] = {pos->x, pos->y + kPointHeights[k], pos->z};
        if (fraction < 1.0f && previousPointsValid) {
            const Vector3 &was = previousPoints[k];
            points[k] = {was.x + (points[k].x - was.x) * fraction, was.y + (points[k].y - was.y) * fraction,
                         was.z + (points[k].z - was.z) * fraction};
        }
    }
    // The hips, then the spine, then (while pushed) the head sphere pushes
    // the position out of the scenery.
    const float speedBefore = Length(velocity);
    // The playing animation sizes the spheres; slippery ground shrinks the
    // hips sphere.
    const float factor = EnemyAnimMoveFactor(playingAnimation);
    float hips = radius * factor * EnemyAnimMoveScale(playingAnimation);
    if (((groundSurface >> 16) & 0x8000u) != 0) {
        hips *= 0.2f;
    }
    const float upper = pushed ? radius * factor * 1.5f : radius * factor;
    const float radii[3] = {hips, upper, upper};
    for (int k = 0; k < 3; ++k) {
        if (k == 2 && !pushed) {
            break;
        }
        Vector3 centre = points[k];
        Vector3 motion = velocity;
        const Vector3 push = *CollSphereSlide(&centre, &motion, radii[k]);
        if (push.x == 0.0f && push.y == 0.0f && push.z == 0.0f) {
            continue;
        }
        if (k > 0 && push.y >= 0.1f) {
            continue;
        }
        pos->x += push.x;
        pos->y += push.y;
        pos->z += push.z;
        for (Vector3 &p : points) {
            p.x += push.x;
            p.y += push.y;
            p.z += push.z;
        }
        const float length = Length(push);
        if (!noCorrection && length > 0.0f) {
            velocity.x += 0.2f * speedBefore * push.x / length;
            velocity.z += 0.2f * speedBefore * push.z / length;
        }
    }
    const RzBspWorld *world = CollGetWorld();
    Vector3 top = {pos->x, pos->y + kGroundProbeHeight, pos->z};
    Vector3 bottom = {pos->x, world != nullptr ? world->box.minimum.y : pos->y - 1000.0f, pos->z};
    FysxLineQuery ground;
    ground.Init(&top, &bottom, FYSX_QUERY_WORLD, 0);
    if (!FysxQueryLine(&ground)) {
        if (blockedCounter > 4 || noCorrection) {
            return 0;
        }
        *pos = *previous;
        return 0;
    }
    groundSurface = ground.SurfaceWord();
    const float height = ground.hitPoint.y;
    const float below = pos->y - height;
    if (drop != nullptr) {
        *drop = below;
    }
    if (below >= 0.5f) {
        if (grounded && blockedCounter < 5 && below > kMaxDrop && !noCorrection) {
            moveRequest.x += previous->x - pos->x;
            moveRequest.z += previous->z - pos->z;
            *pos = *previous;
            velocity = {0.0f, 0.0f, 0.0f};
            ++blockedCounter;
            ResetMovement();
            return 0;
        }
        if (below > 10.0f) {
            fallTime += dt;
            ResetMovement();
        }
        grounded = false;
    } else {
        grounded = true;
        pos->y = height;
        const float rise = height - previous->y;
        if (rise > kMaxRise && !noCorrection) {
            moveRequest.x += previous->x - pos->x + RandomFloat() - 0.5f;
            moveRequest.z += previous->z - pos->z + RandomFloat() - 0.5f;
            *pos = *previous;
            ++blockedCounter;
            if (blockedCounter > 10) {
                navCell = nullptr;
            }
            ResetMovement();
            return 0;
        }
        if (fallTime > 0.25f) {
            // A hard landing hurts; inside a script task, or for an enemy
            // already dying, a reaction would end the task that moves it.
            if (state < ENEMY_STATE_DYING && TaskCurrent() == 0) {
                HitReaction(fallTime <= 1.0f ? 180 : 217);
            }
        }
        fallTime = 0.0f;
    }
    for (int k = 0; k < 3; ++k) {
        previousPoints[k] = points[k];
    }
    previousPointsValid = true;
    if (blockedCounter > 0) {
        --blockedCounter;
    }
    return 1;
}

const Vector3 *Cenemy1::NextPathPoint(const Vector3 *pos, float dt) {
    if (stuckTime > 1.0f) {
        movementStatus = ENEMY_MOVE_STUCK;
        stuckTime = 0.0f;
    }
    switch (movementStatus) {
    case ENEMY_MOVE_PATH: {
        const float dx = waypoints[0].x - pos->x;
        const float dz = waypoints[0].z - pos->z;
        const float measure = dx * dx + 0.1f * dz * dz;
        if (measure < kArrivedSquared) {
            movementStatus = ENEMY_MOVE_LAST_LEG;
            stuckTime = 0.0f;
            return &waypoints[1];
        }
        stuckTime += dt / measure;
        return &waypoints[0];
    }
    case ENEMY_MOVE_LAST_LEG: {
        const float dx = waypoints[1].x - pos->x;
        const float dz = waypoints[1].z - pos->z;
        if (dx * dx + dz * dz < kArrivedSquared) {
            movementStatus = ENEMY_MOVE_IDLE;
            return nullptr;
        }
        stuckTime += dt;
        return &waypoints[1];
    }
    case ENEMY_MOVE_NO_PATH:
        return &destination;
    case ENEMY_MOVE_STUCK: {
        const Vector3 goal = *GetPosition();
        Vector3 *body = &position;
        body->x += 0.1f * (goal.x - body->x);
        body->z += 0.1f * (goal.z - body->z);
        const float dx = goal.x - body->x;
        const float dz = goal.z - body->z;
        if (dx * dx + dz * dz < 1.36125f) {
            ResetMovement();
            navCell = nullptr;
            movementStatus = ENEMY_MOVE_IDLE;
        }
        return &position;
    }
    default:
        return nullptr;
    }
}
