#include "aistandin.h"

void TaskSystemInit() {}
void TaskResetFreeList() {}
void AlertEnemiesToNoise(const Vector3 *, void *) {}
