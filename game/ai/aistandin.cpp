#include "aistandin.h"

void TaskSystemInit() {}
void TaskResetFreeList() {}
void AlertEnemiesToNoise(const Vector3 *, void *) {}
void WarnEnemiesOfGrenade(const Vector3 *, float, void *) {}
