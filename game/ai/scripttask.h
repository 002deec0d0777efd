// The script-task switcher as the rest of the game calls it: enemy
// behaviour scripts run as cooperative tasks on the game thread.
#ifndef SCRIPTTASK_H
#define SCRIPTTASK_H

// Starts the switcher with its task slots (game start).
void TaskSystemInit();
// Puts the task slots back on the free list (level unload).
void TaskResetFreeList();
// The running script task ends itself: its handle becomes −1.
void TaskExit(int *taskHandle);

#endif
