// Enemy movement: steps toward points, turns, the per-frame motion with its
// collision sub-steps, ground, ledges and falls, separation from comrades
// and the hero, and the walk along the planned path.
#include <cmath>
#include <initializer_list>

#include "baworld.h"
#include "colllasthit.h"
#include "collisionworld.h"
#include "enemy.h"
#include "enemyanimtable.h"
#include "enemybody.h"
#include "enemyrank.h"
#include "fysxrope.h"
#include "fysxqueries.h"
#include "gamepi.h"
#include "gameutilities.h"
#include "gamerandom.h"
#include "heroface.h"
#include "wrapangle.h"
#include "lightbox.h"
#include "navgrid.h"
#include "scripttask.h"
#include "surfacelist.h"

namespace {

constexpr float kRunSpeed = 0.071604f;        // units per 1/60 s
constexpr float kSideRunSpeed = 0.054756f;
constexpr float kScrambleSpeed = 0.11016f;
constexpr float kMaxDrop = 20.0f;             // a higher ledge is refused
constexpr float kMaxRise = 5.0f;
constexpr float kGroundProbeHeight = 15.0f;
constexpr float kGravity = 9.8f;
// The separation push is 1/|s|; a nearly coincident hero or comrade would
// throw the enemy far, so |s| counts as at least this much.
constexpr float kSeparationFloor = 1.0f;
// The bones whose points the motion keeps out of the scenery, and their
// heights above the feet for a body whose skeleton is not posed.
constexpr int kPointBones[3] = {0, 9, ENEMY_BONE_HEAD};  // in EnemyBoneNames
constexpr float kPointHeights[3] = {8.0f, 12.0f, 16.0f};
// While a prone or diving animation plays the points are raised by this much
// and the upper spheres grow; a pushed body's upper spheres grow more.
constexpr float kDownRaise = 3.0f;
constexpr float kDownRadiusScale = 1.2f;
constexpr float kPushedRadiusScale = 1.5f;
// A pushed point whose way beyond a wall rises more than this refuses the
// step; a push lifts the body by at most this much without a slope test.
constexpr float kClipRiseLimit = 0.01f;
constexpr float kPushedRiseFloor = 0.001f;
// Ground whose normal has less upward part (steeper than about 45 degrees)
// is slid down, the slide growing by this gain × frame time² a frame;
// stairs never slide.
constexpr float kSteepGroundNormalY = 0.7f;
constexpr float kSlideGain = 98.0f;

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

// The hips, spine and head points of the body standing at `at`: each posed
// bone's offset from the body's frame added to it; fixed heights above it
// while the body shows no posed skeleton.
void BodyPoints(const EnemyBodySlot *slot, const Vector3 &at, Vector3 points[3]) {
    const RzV3d *origin = slot->clump != nullptr ? GetObjectWorldPosition(slot->clump) : nullptr;
    for (int k = 0; k < 3; ++k) {
        const char *name = EnemyBoneNames[kPointBones[k]];
        const RzAffineMatrix *bone = origin != nullptr ? EnemyBodyBoneMatrix(slot, name) : nullptr;
        if (bone == nullptr) {
            points[k] = {at.x, at.y + kPointHeights[k], at.z};
            continue;
        }
        points[k] = {at.x + bone->pos.x - origin->x, at.y + bone->pos.y - origin->y, at.z + bone->pos.z - origin->z};
    }
}

// Moves the position and the body's points along with it.
void ShiftBody(Vector3 *pos, Vector3 points[3], const Vector3 &by) {
    pos->x += by.x;
    pos->y += by.y;
    pos->z += by.z;
    for (int k = 0; k < 3; ++k) {
        points[k].x += by.x;
        points[k].y += by.y;
        points[k].z += by.z;
    }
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
    const bool moving = PlayingAny(animation, {ENEMY_ANIM_RUN, ENEMY_ANIM_RUNBACK, ENEMY_ANIM_RUNLEFT,
                                               ENEMY_ANIM_RUNRIGHT, ENEMY_ANIM_C_FORWARD, ENEMY_ANIM_C_BACKWARDS,
                                               ENEMY_ANIM_RUN_PANIC, ENEMY_ANIM_RUN_HURT, ENEMY_ANIM_C_LEFT,
                                               ENEMY_ANIM_C_RIGHT, ENEMY_ANIM_RUN_LIMP});
    return moving ? 1 : 0;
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
    if (PlayingAny(playingAnimation, {ENEMY_ANIM_C_FORWARD, ENEMY_ANIM_C_FORWARD_SHOOT, ENEMY_ANIM_C_BACKWARDS,
                                      ENEMY_ANIM_C_IDLE, ENEMY_ANIM_C_LEFT, ENEMY_ANIM_C_RIGHT})) {
        speed *= 0.5f;
    } else if (PlayingAny(playingAnimation, {ENEMY_ANIM_RUN_HURT, ENEMY_ANIM_RUN_LIMP})) {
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
    // A body lying down or diving keeps the heading it went down with.
    if (IsDownAnimation(CurrentAnimId()) != 0) {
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
    return playingAnimation == ENEMY_ANIM_STANCE && GetMoveSpeed() > request ? 0.3f : 0.9f;
}

float Cenemy1::GetMoveSpeed() const {
    const float dx = destination.x - position.x;
    const float dz = destination.z - position.z;
    const float near = dx * dx + dz * dz < 43.56f ? 0.75f : 1.0f;
    if (crouched && !IsBadlyWounded()) {
        return kRunSpeed * near;
    }
    if (PlayingAny(playingAnimation, {ENEMY_ANIM_RUNBACK, ENEMY_ANIM_RUNLEFT, ENEMY_ANIM_RUNRIGHT})) {
        return kSideRunSpeed;
    }
    if (playingAnimation == ENEMY_ANIM_RUN_F_SCRAM) {
        return kScrambleSpeed * near;
    }
    return kRunSpeed * near;
}

float Cenemy1::SpeedFactor() const {
    float m = Length(velocity) * 3.1104f;
    if (PlayingAny(playingAnimation, {ENEMY_ANIM_RUN, ENEMY_ANIM_RUNBACK, ENEMY_ANIM_C_FORWARD})) {
        m *= 0.75f;
    } else if (playingAnimation == ENEMY_ANIM_RUN_F_SCRAM) {
        m *= 0.55f;
    }
    return std::fmin(m, 10.0f);
}

Vector3 Cenemy1::SeparationPush(const Vector3 *pos) {
    Vector3 hero = HeroModelPosition();
    const Vector3 away = {pos->x - hero.x, pos->y - hero.y, pos->z - hero.z};
    const float heroSquared = away.x * away.x + away.y * away.y + away.z * away.z;
    if (heroSquared < 49.0f) {
        return heroSquared > 0.0f ? away : Vector3{1.0f, 0.0f, 0.0f};
    }
    Vector3 sum = {0.0f, 0.0f, 0.0f};
    for (Cenemy1 *other = TheEnemies.firstEnemy; other != nullptr; other = other->nextEnemy) {
        if (other == this || (other->state & ~ENEMY_STATE_DORMANT) != ENEMY_STATE_ACTIVE ||
            other->bodySlot == nullptr) {
            continue;
        }
        const Vector3 d = {pos->x - other->position.x, pos->y - other->position.y, pos->z - other->position.z};
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        if (squared >= 25.0f) {
            continue;
        }
        // A comrade crowded this close faces its target, so that the two
        // do not stand looking into each other.
        other->FaceTarget();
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
        // A step stopped dead (a wall met on the way, a ledge refused) ends
        // the frame's motion where it stands.
        if (velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f) {
            break;
        }
    }
    if (!grounded && rope == nullptr) {
        velocity.y -= kGravity * dt;
    }
    // The body is lit as darkly as the ground it stands on is shadowed.
    if (bodySlot != nullptr && bodySlot->light != nullptr) {
        const std::uint32_t flags = groundSurface >> 16;
        const int level = (flags & SURFACE_SHADOWED_2) != 0   ? 2
                          : (flags & SURFACE_SHADOWED_3) != 0 ? 3
                          : (flags & SURFACE_SHADOWED_4) != 0 ? 4
                                                              : 0;
        MakeCharacterLightRecord(bodySlot->light, level, bodySlot->light->render);
    }
    if (!actionRunning) {
        pushed = false;
    }
}

int Cenemy1::Move(Vector3 *pos, const Vector3 *previous, const Vector3 *step, float radius, float fraction,
                  float *drop, bool noCorrection, float dt) {
    (void)step;
    (void)fraction;
    if (rope != nullptr) {
        HangFromRope(pos);
        return 1;
    }
    EaseRopeLean();
    if (!collides) {
        grounded = true;
        previousPointsValid = false;
        return 1;
    }
    if (bodySlot == nullptr) {
        return 0;
    }
    ClampToWorld(pos);
    Vector3 points[3];
    const bool down = PlaceBodyPoints(*pos, points);
    if (!ClipPushedWayToScenery(pos, previous, points)) {
        return 0;
    }
    SlideBodyOutOfScenery(pos, points, radius, down, noCorrection);
    return SettleOnGround(pos, previous, points, drop, noCorrection, dt);
}

void Cenemy1::HangFromRope(Vector3 *pos) {
    // Hanging: the rope carries the enemy, its weight bends the rope once it
    // is below the grip, and the rope's slope there leans it. The body's
    // points are not followed here: the first step after the rope must not
    // be cut against the way down it.
    previousPointsValid = false;
    *pos = rope->GetPointAt(ropeParameter);
    pos->y -= kRopeHangDrop;
    velocity = {0.0f, 0.0f, 0.0f};
    if (ropeParameter > kRopeLoadFrom) {
        // The weight moves with the enemy along the rope; a push taken since
        // the rope last stepped (a hit, a shot's recoil) stays on it, where
        // attaching the load again would drop it.
        const Vector3 push = rope->Body().LoadAttached() ? rope->Body().LoadForce() : Vector3{0.0f, 0.0f, 0.0f};
        rope->AttachLoad(EnemyRankMass(rank), ropeParameter);
        rope->AddLoadForce(push);
        ropeLean = 0.3f * RopeSlopeAngle(*rope, ropeParameter);
    }
}

void Cenemy1::EaseRopeLean() {
    ropeLean *= 0.9f;
    if (ropeLean < 0.01f) {
        ropeLean = 0.0f;
    }
}

bool Cenemy1::PlaceBodyPoints(const Vector3 &at, Vector3 points[3]) const {
    // The hips, spine and head where the body's pose puts them over this
    // sub-step's position. The pose does not change during the motion step
    // (the animation advances after it), so the sub-step's own position is
    // all that moves them from one sub-step to the next.
    BodyPoints(bodySlot, at, points);
    const std::int32_t current = CurrentAnimId();
    if (IsDownAnimation(current) == 0) {
        return false;
    }
    // Lying bodies keep their points clear of the floor they lie on; a
    // diving body's head reaches ahead of the dive.
    for (int k = 0; k < 3; ++k) {
        points[k].y += kDownRaise;
    }
    if (current == ENEMY_ANIM_DIVE_SPLAT) {
        const float speed = Length(velocity);
        const Vector3 reach = speed < 1.0f ? Vector3{std::sin(heading), 0.0f, std::cos(heading)}
                                           : Vector3{2.0f * velocity.x, 2.0f * velocity.y, 2.0f * velocity.z};
        points[2].x += reach.x;
        points[2].y += reach.y;
        points[2].z += reach.z;
    }
    return true;
}

bool Cenemy1::ClipPushedWayToScenery(Vector3 *pos, const Vector3 *previous, Vector3 points[3]) {
    // A pushed body (a hit, a dive) moves fast enough to pass through a thin
    // wall between two sub-steps: the way of each point since the last step
    // is cut where it meets the scenery.
    if (!pushed || !previousPointsValid) {
        return true;
    }
    for (int k = 0; k < 3; ++k) {
        Vector3 reached = points[k];
        if (CollClipLineToScenery(&previousPoints[k], &reached) == 0) {
            continue;
        }
        const Vector3 beyond = {points[k].x - reached.x, points[k].y - reached.y, points[k].z - reached.z};
        velocity = {0.0f, 0.0f, 0.0f};
        if (beyond.y > kClipRiseLimit) {
            *pos = *previous;
            return false;
        }
        ShiftBody(pos, points, {-beyond.x, -beyond.y, -beyond.z});
    }
    return true;
}

void Cenemy1::SlideBodyOutOfScenery(Vector3 *pos, Vector3 points[3], float radius, bool down, bool noCorrection) {
    // The hips, then the spine, then (while pushed) the head sphere pushes
    // the position out of the scenery.
    const float speedBefore = Length(velocity);
    // The playing animation sizes the spheres; stairs shrink the hips
    // sphere, a body that is down or pushed widens the upper ones.
    const float factor = EnemyAnimMoveFactor(playingAnimation);
    float hips = radius * factor * EnemyAnimMoveScale(playingAnimation);
    if (((groundSurface >> 16) & SURFACE_STAIRS) != 0) {
        hips *= 0.2f;
    }
    float upper = radius * factor;
    if (down) {
        upper *= kDownRadiusScale;
    } else if (pushed) {
        upper *= kPushedRadiusScale;
    }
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
        if (k == 0) {
            ShiftBody(pos, points, push);
        } else {
            // The upper body may push the enemy aside or down, never lift
            // it onto what it leans against.
            if (push.y >= 0.1f) {
                continue;
            }
            pos->x += push.x;
            pos->y += push.y;
            pos->z += push.z;
            points[2].x += push.x;
            points[2].y += push.y;
            points[2].z += push.z;
        }
        const float length = Length(push);
        if (!noCorrection && length > 0.0f) {
            velocity.x += 0.2f * speedBefore * push.x / length;
            velocity.z += 0.2f * speedBefore * push.z / length;
        }
    }
}

int Cenemy1::SettleOnGround(Vector3 *pos, const Vector3 *previous, const Vector3 points[3], float *drop,
                            bool noCorrection, float dt) {
    const RzBspWorld *world = CollGetWorld();
    Vector3 top = {pos->x, pos->y + kGroundProbeHeight, pos->z};
    Vector3 bottom = {pos->x, world != nullptr ? world->box.minimum.y : pos->y - 1000.0f, pos->z};
    FysxLineQuery ground;
    ground.Init(&top, &bottom, FYSX_QUERY_WORLD, 0);
    if (!FysxQueryLine(&ground)) {
        // Nothing below: the step is refused, and taken back unless the
        // enemy has been blocked for a while.
        if (blockedCounter <= 4 && !noCorrection) {
            *pos = *previous;
        }
        return 0;
    }
    groundSurface = ground.SurfaceWord();
    const float below = pos->y - ground.hitPoint.y;
    if (drop != nullptr) {
        *drop = below;
    }
    if (below >= 0.5f) {
        if (!LeaveGround(pos, previous, below, noCorrection, dt)) {
            return 0;
        }
    } else {
        switch (StandOnGround(pos, previous, ground, noCorrection, dt)) {
        case GroundStep::Refused:
            return 0;
        case GroundStep::Slides:
            StorePoints(points);
            return 1;
        case GroundStep::Stands:
            break;
        }
    }
    StorePoints(points);
    if (blockedCounter > 0) {
        --blockedCounter;
    }
    return 1;
}

bool Cenemy1::LeaveGround(Vector3 *pos, const Vector3 *previous, float below, bool noCorrection, float dt) {
    if (grounded && blockedCounter < 5 && below > kMaxDrop && !noCorrection) {
        // Too high a ledge: the enemy steps back from it.
        moveRequest.x += previous->x - pos->x;
        moveRequest.z += previous->z - pos->z;
        *pos = *previous;
        velocity = {0.0f, 0.0f, 0.0f};
        ++blockedCounter;
        ResetMovement();
        return false;
    }
    if (below > 10.0f) {
        fallTime += dt;
        ResetMovement();
    }
    grounded = false;
    return true;
}

Cenemy1::GroundStep Cenemy1::StandOnGround(Vector3 *pos, const Vector3 *previous, const FysxLineQuery &ground,
                                           bool noCorrection, float dt) {
    grounded = true;
    pos->y = ground.hitPoint.y;
    const float rise = ground.hitPoint.y - previous->y;
    if (rise > kMaxRise && !noCorrection) {
        // Too high a step up: the enemy backs off it a little to one side.
        moveRequest.x += previous->x - pos->x + RandomFloat() - 0.5f;
        moveRequest.z += previous->z - pos->z + RandomFloat() - 0.5f;
        *pos = *previous;
        ++blockedCounter;
        if (blockedCounter > 10) {
            navCell = nullptr;
        }
        ResetMovement();
        return GroundStep::Refused;
    }
    if (pushed && rise > kPushedRiseFloor) {
        // A push does not carry the body up anything steeper than 45
        // degrees.
        const float dx = pos->x - previous->x;
        const float dz = pos->z - previous->z;
        if (rise * rise > dx * dx + dz * dz) {
            *pos = *previous;
            return GroundStep::Refused;
        }
    }
    // The ground's normal as seen from above, whichever way its triangle is
    // wound.
    Vector3 normal = ground.hitNormal;
    if (normal.y < 0.0f) {
        normal = {-normal.x, -normal.y, -normal.z};
    }
    if (normal.y < kSteepGroundNormalY && (ground.surfaceFlags & SURFACE_STAIRS) == 0 && !noCorrection) {
        // Too steep to stand on: the enemy slides down it, off its path and
        // off its feet.
        ResetMovement();
        grounded = false;
        moveRequest.x += normal.x * dt * dt * kSlideGain;
        moveRequest.z += normal.z * dt * dt * kSlideGain;
        return GroundStep::Slides;
    }
    Land();
    return GroundStep::Stands;
}

void Cenemy1::Land() {
    if (fallTime > 0.25f) {
        // A hard landing hurts, a fall of more than a second kills; inside
        // a script task, or for an enemy already dying, a reaction would end
        // the task that moves it.
        if (state < ENEMY_STATE_DYING && TaskCurrent() == 0) {
            HitReaction(fallTime <= 1.0f ? ENEMY_ANIM_S_HIT_AB : ENEMY_ANIM_TOWER_DEATH_F3);
        }
    }
    fallTime = 0.0f;
}

void Cenemy1::StorePoints(const Vector3 points[3]) {
    for (int k = 0; k < 3; ++k) {
        previousPoints[k] = points[k];
    }
    previousPointsValid = true;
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
        if (measure < kEnemyArrivedSquared) {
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
        if (dx * dx + dz * dz < kEnemyArrivedSquared) {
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
