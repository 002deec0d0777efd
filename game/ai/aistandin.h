// Stand-in for the enemy AI's script-task switcher until it exists.
#ifndef AISTANDIN_H
#define AISTANDIN_H

void TaskSystemInit();
void TaskResetFreeList();

// Tells the enemies near the point of a noise (an explosion); the source
// (null: none) is the noise's maker. Nothing while there are no enemies.
struct Vector3;
void AlertEnemiesToNoise(const Vector3 *point, void *source);
// Warns the enemies within the squared radius of the point that the grenade
// will go off there. Nothing while there are no enemies.
void WarnEnemiesOfGrenade(const Vector3 *point, float radiusSquared, void *grenade);

#endif
