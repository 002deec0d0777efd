#include "aistandin.h"

void TaskSystemInit() {}
void TaskResetFreeList() {}
