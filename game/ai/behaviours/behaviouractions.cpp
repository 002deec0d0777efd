// The behaviours' seam onto the enemy's action scripts and cover actions.
// Every wait here gives back at least one frame, even when the action had
// nothing to wait for (no body, no weapon), so that a behaviour loop made of
// these calls alone never spins within a frame.
#include "behaviouractions.h"

#include "enemy.h"
#include "scripttask.h"

// The behaviours' gesture word goes where the gesture takes its turn flag,
// and their parameter selects the gesture.
void EnemyPerformGesture(Cenemy1 *enemy, std::int32_t kind, int stopOnSense, std::int32_t parameter, int once) {
    enemy->PerformGesture(kind, stopOnSense, parameter, once, 0, nullptr);
    TaskYield();
}

void EnemyGoToPoint(Cenemy1 *enemy, const Vector3 *point, int planOnly) {
    enemy->GoToPoint(point, planOnly, nullptr);
    TaskYield();
}

void EnemyFightFromCover(Cenemy1 *enemy, float seconds) {
    enemy->FightFromCover(seconds, 0);
    TaskYield();
}

void EnemyFaceHeroAndPlay(Cenemy1 *enemy, std::int32_t animation, float seconds) {
    enemy->FaceHeroAndPlay(animation, seconds);
    TaskYield();
}

bool EnemyIsClipEmpty(Cenemy1 *enemy) { return enemy->IsClipEmpty(); }

void EnemyReload(Cenemy1 *enemy, int wait) { enemy->Reload(wait); }

void EnemyDeactivate(Cenemy1 *enemy) {
    enemy->state = ENEMY_STATE_INACTIVE;
    enemy->DetachBody();
    EnemyReleaseCover(enemy);
}
