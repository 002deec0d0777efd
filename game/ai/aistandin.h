// Stand-in for the enemy AI's script-task switcher until it exists.
#ifndef AISTANDIN_H
#define AISTANDIN_H

void TaskSystemInit();
void TaskResetFreeList();

#endif
