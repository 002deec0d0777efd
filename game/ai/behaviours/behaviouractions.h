// The enemy's actions that the cover and idle behaviours call: gestures,
// walking to a point, fighting from cover, facing the hero, the clip and
// reloading, switching off. They reach the action scripts through this one
// seam; behaviouractionstandin.cpp holds simple bodies until the action
// scripts and the cover actions take their place. Scripts only: the waits
// yield the enemy's script task.
#ifndef BEHAVIOURACTIONS_H
#define BEHAVIOURACTIONS_H

#include <cstdint>

#include "vector3.h"

class Cenemy1;

// Plays the gesture; stopOnSense ends it when the hero is sensed, once
// plays it a single time. Yields at least one frame.
void EnemyPerformGesture(Cenemy1 *enemy, std::int32_t kind, int stopOnSense, std::int32_t parameter, int once);
// Walks toward the point for a frame along the planned path (planOnly: the
// path already planned). Yields one frame.
void EnemyGoToPoint(Cenemy1 *enemy, const Vector3 *point, int planOnly);
// Fights from the cover point for up to seconds.
void EnemyFightFromCover(Cenemy1 *enemy, float seconds);
// Turns to the hero and plays the animation (0: the stance) for seconds.
void EnemyFaceHeroAndPlay(Cenemy1 *enemy, std::int32_t animation, float seconds);
// Whether the weapon's clip is empty, and the reload (wait: yields until
// done).
bool EnemyIsClipEmpty(Cenemy1 *enemy);
void EnemyReload(Cenemy1 *enemy, int wait);
// The enemy goes inactive: no body, no cover point.
void EnemyDeactivate(Cenemy1 *enemy);

#endif
