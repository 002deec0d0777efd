// Stand-ins of the script-task switcher and of the enemy calls that tell
// enemies of noises and grenades, until the enemy AI exists: nothing runs
// and no enemy hears anything.
#include "enemy.h"
#include "scripttask.h"

void TaskSystemInit() {}
void TaskResetFreeList() {}
void AlertEnemiesToNoise(const Vector3 *, void *) {}
void WarnEnemiesOfGrenade(const Vector3 *, float, void *) {}
