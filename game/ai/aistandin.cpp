// Stand-ins of the enemy calls that tell enemies of noises and grenades,
// until the enemy AI exists: no enemy hears anything.
#include "enemy.h"

void AlertEnemiesToNoise(const Vector3 *, void *) {}
void WarnEnemiesOfGrenade(const Vector3 *, float, void *) {}
