// The enemy's longer errands: running from the hero, walking, and walking up
// to a mounted gun to man it. Each runs inside the enemy's script task and
// gives the frame back on every pass.
#include <cmath>

#include "combatbehaviours.h"
#include "enemy.h"
#include "enemycombat.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "heroface.h"
#include "wrapangle.h"
#include "navgrid.h"
#include "scripttask.h"
#include "stationaryweapon.h"

namespace {

constexpr float kRouteFleeReachSquared = 160000.0f;  // 400 units from the hero
constexpr float kRouteWalkScale = 0.6f;
constexpr float kRouteSeatReach = 1.0f;
constexpr int kRouteSeatFrames = 600;  // the walk to the seat gives up after 10 s
constexpr float kRouteGunAligned = 0.31415927f;
constexpr float kRouteGunNearSquared = 6400.0f;  // 80 units
constexpr int kRouteGestureCeasefire = 4;

enum RouteAnimation : std::int32_t {
    ROUTE_ANIM_STEP_TO_GUN = 148,
    ROUTE_ANIM_TAKE_GUN = 149,
    ROUTE_ANIM_GUN_IDLE = 154,
};

float RouteHorizontalSquared(const Vector3 &a, const Vector3 &b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The goal's coordinate inside the area along one axis: one step in from
// whichever edge lies farther from the hero.
float RouteFleeCoordinate(float origin, std::int32_t cells, float cellSize, float hero) {
    const float step = cells > 3 ? 2.0f * cellSize : cellSize;
    const float farEdge = origin + static_cast<float>(cells) * cellSize;
    return std::fabs(hero - origin) > std::fabs(hero - farEdge) ? origin + step : farEdge - step;
}

} // namespace

void Cenemy1::FleeFromHero(float seconds) {
    float time = seconds - FrameTime;
    while (time > 0.0f) {
        const std::uint32_t pass = FrameCounter;
        if (movementStatus == ENEMY_MOVE_IDLE) {
            Vector3 here = position;
            const Vector3 hero = HeroModelPosition();
            NavCell *area = NavFindCellAwayFrom(&hero, navCell, &here, kRouteFleeReachSquared);
            if (area == nullptr) {
                if (weaponType == kEnemyNoWeapon || weaponType == kEnemyLostWeapon) {
                    PerformGesture(0, 0, kRouteGestureCeasefire, 1, 0, nullptr);
                }
                return;
            }
            const float s = NavGetCellSize();
            Vector3 goal = {RouteFleeCoordinate(area->x, area->width, s, HeroModelPosition().x), position.y,
                            RouteFleeCoordinate(area->z, area->depth, s, HeroModelPosition().z)};
            goal = goal + EnemySeparationOffset(this, goal);
            // Smoke where the enemy runs to: a point and the up vector.
            Vector3 smoke[2] = {{area->x + static_cast<float>(area->width) * s, HeroModelPosition().y,
                                 area->z + static_cast<float>(area->depth) * s},
                                {0.0f, 1.0f, 0.0f}};
            std::uint32_t id = 0;
            GameEventIdFromName(&id, "SpurtSmoke");
            SendGameEventAt(&id, smoke, ToRzV3d(smoke[0]));
            GameEventIdFromName(&id, "ThickSmoke");
            SendGameEventAt(&id, smoke, ToRzV3d(smoke[0]));
            if (RouteHorizontalSquared(goal, position) < kEnemyArrivedSquared) {
                return;
            }
            destination = goal;
            NavCell *goalCell = NavCellAt(&destination);
            NavCell *step = NavFindNextStep(&destination, &here, &waypoints[0], &waypoints[1], navCell, goalCell);
            if (step == nullptr) {
                movementStatus = ENEMY_MOVE_NO_PATH;
            } else {
                navCell = step;
                movementStatus = ENEMY_MOVE_PATH;
            }
        } else {
            const Vector3 *p = NextPathPoint(&position, FrameTime);
            if (p != nullptr) {
                const Vector3 next = *p;
                EnemyMoveTowards(this, &next, &position, 1, 1);
                TurnToward(&velocity, FrameTime);
                if (movementStatus == ENEMY_MOVE_NO_PATH &&
                    RouteHorizontalSquared(destination, position) < kEnemyArrivedSquared) {
                    movementStatus = ENEMY_MOVE_IDLE;
                }
            }
        }
        // A pass that only planned still gives the frame back: without a
        // path the loop would otherwise run the whole time out at once.
        if (FrameCounter == pass) {
            TaskYield();
        }
        time -= FrameTime;
    }
}

void Cenemy1::WalkTowards(const Vector3 *target, const Vector3 *from) {
    turnWhileWaiting = false;
    FaceIfNeeded(target, from);
    StepTowards(target, from, kRouteWalkScale * GetMoveSpeed());
    const float m = SpeedFactor();
    if (m < 0.08f) {
        const std::int32_t idle = EnemyPostureAnimation(this, 0);
        if (CurrentAnimId() != idle) {
            AnimStateDispatch(idle);
        }
        animSpeed = 1.0f;
        return;
    }
    const std::int32_t walk = EnemyPostureAnimation(this, 2);
    if (CurrentAnimId() != walk) {
        AnimStateDispatch(walk);
    }
    animSpeed = m;
}

void Cenemy1::ManStationaryWeapon(CStationaryWeapon *gun) {
    if (gun == nullptr) {
        return;
    }
    const RzV3d *model = gun->GetPosition();
    const Vector3 pivot = model != nullptr ? Vector3{model->x, model->y, model->z} : gun->GetSeatPosition();
    const bool collided = collides;
    collides = false;
    velocity = {0.0f, 0.0f, 0.0f};
    const float keptHeading = heading;
    AnimStateDispatch(ROUTE_ANIM_STEP_TO_GUN);
    for (int frame = 0; frame < kRouteSeatFrames; ++frame) {
        const Vector3 seat = gun->GetSeatPosition();
        const Vector3 left = seat - position;
        if (left.LengthSquared() <= kRouteSeatReach * kRouteSeatReach) {
            break;
        }
        position = position + left * 0.1f;
        TaskYield();
    }
    WaitForAnimEnd();
    // Someone (the hero) took the gun while the enemy walked up to it: the
    // enemy keeps its own weapon and goes back to its behaviour.
    if (!TakeStationaryWeapon(gun)) {
        collides = collided;
        return;
    }
    AnimStateDispatch(ROUTE_ANIM_TAKE_GUN);
    WaitForAnimEnd();
    float reaction = -1.0f;
    AnimStateDispatch(ROUTE_ANIM_GUN_IDLE);
    for (;;) {
        const Vector3 toPivot = pivot - gun->GetSeatPosition();
        while (TurnTowardGain(&toPivot, 2.0f * EnemyRankTurnSpeed(rank)) == 0 &&
               std::fabs(WrapAngle(std::atan2(toPivot.x, toPivot.z) - heading)) > kRouteGunAligned) {
            TaskYield();
        }
        // A hit makes the gunner look for the hero after 0.3 to 1.3 s.
        if (hitThisFrame && reaction < 0.0f) {
            reaction = 0.3f + RandomFloat();
        }
        if (reaction > 0.0f) {
            reaction -= FrameTime;
            if (reaction <= 0.0f) {
                timeSinceHeroSensed = 0.0f;
            }
        }
        while (timeSinceHeroSensed < 1.0f) {
            const Vector3 aim = targetPoint - pivot + LeadOffset(&targetPoint);
            TurnToward(&aim, FrameTime);
            const float flat = std::sqrt(aim.x * aim.x + aim.z * aim.z);
            const float pitch = std::atan2(aim.y, flat);
            float yawChange = 0.0f;
            float yaw = 0.0f;
            float pitchOut = 0.0f;
            const bool within = gun->SetAimAngles(heading, pitch, &yawChange, &yaw, &pitchOut);
            position = gun->GetSeatPosition();
            heading = keptHeading;
            if (!within) {
                ReactToStimulus((targetPoint - pivot).LengthSquared() < kRouteGunNearSquared
                                    ? ENEMY_STIMULUS_TARGET_WITHIN_80
                                    : ENEMY_STIMULUS_TARGET_BEYOND_80,
                                nullptr);
            } else {
                gun->PullTrigger(0, 1);
                ShootAtTarget(1.0f, 1.0f);
            }
            TaskYield();
        }
        TaskYield();
    }
}
