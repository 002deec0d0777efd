// What the systems above the AI (the front end's level triggers) may do to
// the enemies without the enemy class: look up and switch behaviours
// (aibehaviour.h) and remove the enemies standing where a test says.
#ifndef ENEMYINTERFACE_H
#define ENEMYINTERFACE_H

#include "aibehaviour.h"
#include "vector3.h"

// Asks the test of every active or dormant enemy's position and removes the
// enemies it accepts; context is passed on unchanged. A null test removes
// nobody. The walk survives the removals.
void RemoveEnemiesWhere(bool (*accepts)(const Vector3 &position, const void *context), const void *context);

#endif
