// Stand-in for the enemy's action scripts and cover actions until they
// exist: a gesture holds the stance for a second, walking steers along the
// planned path, fighting from cover faces the target for the time, the clip
// never runs empty.
#include "behaviouractions.h"

#include <cmath>

#include "enemy.h"
#include "enemycombat.h"
#include "frameloop.h"
#include "heroservices.h"
#include "scripttask.h"

namespace {

constexpr std::int32_t kStandInStance = 1;

// Yields frame by frame for the seconds (at least one frame), facing the
// point when given; stops early when stopOnSense and the hero is sensed.
void StandInWait(Cenemy1 *enemy, float seconds, const Vector3 *face, bool stopOnSense) {
    float left = seconds;
    do {
        if (face != nullptr) {
            const Vector3 direction = *face - enemy->position;
            enemy->TurnToward(&direction, FrameTime);
        }
        TaskYield();
        left -= FrameTime;
    } while (left > 0.0f && !(stopOnSense && EnemySawHeroRecently(enemy)));
}

} // namespace

void EnemyPerformGesture(Cenemy1 *enemy, std::int32_t, int stopOnSense, std::int32_t, int) {
    enemy->AnimStateDispatch(kStandInStance);
    StandInWait(enemy, 1.0f, nullptr, stopOnSense != 0);
}

void EnemyGoToPoint(Cenemy1 *enemy, const Vector3 *point, int) {
    Vector3 here = enemy->position;
    const Vector3 *next = enemy->NextPathPoint(&here, FrameTime);
    if (next == nullptr && enemy->movementStatus == ENEMY_MOVE_IDLE) {
        next = point;
    }
    if (next != nullptr) {
        enemy->StepTowards(next, &here, enemy->GetMoveSpeed());
    }
    TaskYield();
}

void EnemyFightFromCover(Cenemy1 *enemy, float seconds) { StandInWait(enemy, seconds, &enemy->targetPoint, false); }

void EnemyFaceHeroAndPlay(Cenemy1 *enemy, std::int32_t animation, float seconds) {
    enemy->AnimStateDispatch(animation != 0 ? animation : kStandInStance);
    StandInWait(enemy, seconds, &HeroPosition, false);
}

bool EnemyIsClipEmpty(Cenemy1 *) { return false; }

void EnemyReload(Cenemy1 *, int) {}

void EnemyDeactivate(Cenemy1 *enemy) {
    enemy->state = ENEMY_STATE_INACTIVE;
    enemy->DetachBody();
    EnemyReleaseCover(enemy);
}
