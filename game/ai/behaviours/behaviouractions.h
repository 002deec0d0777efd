// The enemy's actions that the cover and idle behaviours call: gestures,
// walking to a point, fighting from cover, facing the hero, the clip and
// reloading, switching off. They reach the action scripts and cover actions
// through this one seam. Scripts only: the waits yield the enemy's script
// task, each at least once.
#ifndef BEHAVIOURACTIONS_H
#define BEHAVIOURACTIONS_H

#include <cstdint>

#include "vector3.h"

class Cenemy1;

// Plays the gesture the parameter names (kind: the turn word, which the
// gesture ignores); stopOnSense ends it when the hero is sensed, once plays
// it a single time.
void EnemyPerformGesture(Cenemy1 *enemy, std::int32_t kind, int stopOnSense, std::int32_t parameter, int once);
// Walks to the point along the grid (planOnly: along the path already
// planned, until it is used up).
void EnemyGoToPoint(Cenemy1 *enemy, const Vector3 *point, int planOnly);
// Fights from the held cover point, waiting the seconds before it looks
// out.
void EnemyFightFromCover(Cenemy1 *enemy, float seconds);
// Turns to the hero and fires a burst of the rank's time plus seconds
// (animation: an ignored word).
void EnemyFaceHeroAndPlay(Cenemy1 *enemy, std::int32_t animation, float seconds);
// Whether the weapon's clip is empty, and the reload (wait: with the
// animation).
bool EnemyIsClipEmpty(Cenemy1 *enemy);
void EnemyReload(Cenemy1 *enemy, int wait);
// The enemy goes inactive: no body, no cover point.
void EnemyDeactivate(Cenemy1 *enemy);

#endif
