// The script-task switcher: enemy behaviour and action scripts run as
// cooperative tasks on the game thread, each on its own stack region cut out
// of the main thread's stack below the frame that created the switcher. The
// main program (frame loop, messages, entity updates) is task 0; only it
// spawns, resumes, switches and kills tasks.
#ifndef SCRIPTTASK_H
#define SCRIPTTASK_H

#include <cstddef>

// What a starting task receives: copy both words before the first yield, the
// next spawn overwrites them.
struct TaskStartRecord {
    void *data;
    void *state;
};

// A task's function; returning without TaskExit keeps the slot in use, and
// every later resume comes straight back.
using TaskFunction = void (*)(TaskStartRecord *start);

// Task ids 1 to 11 are handed out to scripts in this game.
constexpr int kTaskSlotCount = 12;
// Bytes of each task's stack region.
constexpr std::size_t kTaskStackSize = 0x10000;
// Bytes the main program may go below the creating frame.
constexpr std::size_t kTaskMainReserve = 0x10000;

// Creates the switcher with kTaskSlotCount slots of kTaskStackSize bytes
// (game start; call it at least as deep in the stack as the frame loop).
void TaskSystemInit();
// Creates (or carves again, for tests) the switcher below the caller's frame:
// the slot count, or 0 when the slots cannot be allocated (then every spawn
// answers -1). The slots are allocated once and never freed.
int TaskSystemCreate(int count, std::size_t stackSize);
// Starts the function as a new task, which runs until it first yields: its
// id, or -1 when no slot is free or the caller is not the main program.
int TaskSpawn(TaskFunction function, void *data, void *state);
// Runs the task with this id until it gives control back: -1. A task may only
// switch to 0; anything else is refused (-1 at once).
int TaskSwitch(int id);
// The running task waits until the main program resumes it: -1.
int TaskYield();
// The main program runs the live task until it yields or ends, then applies
// the kills that tasks asked for meanwhile: -1. A dead id is refused.
int TaskResume(int id);
// Id of the running task (0: the main program).
int TaskCurrent();
// True for 0 and for the ids of tasks in use; false for -1, out-of-range and
// free ids.
bool TaskIsAlive(int id);
// 1 when fewer than two slots are free (also before creation), else 0.
int TaskPoolLow();
// The running task ends itself: it yields once, so whoever spawned it keeps
// its handle, and at its next resume the slot is freed, *taskHandle becomes
// -1 and control goes back to the main program. Called by the main program,
// it does nothing (logged).
void TaskExit(int *taskHandle);
// Ends the task whose handle this is and sets the handle to -1; 0 and dead
// handles are ignored. Asked by a task (even for its own handle), the handle
// reads -1 at once and the slot is freed by the main program when that task
// next yields, so no caller's steps are skipped.
void TaskKill(int *taskHandle);
// Level unload: every task slot is free again and the ids are handed out
// from 1 once more; tasks that were in use are abandoned.
void TaskResetFreeList();

// The byte that marks the lowest kTaskCanaryBytes of every region (the
// canary) and, in the depth checks, whole free regions.
constexpr char kTaskCanaryByte = static_cast<char>(0xA5);
constexpr std::size_t kTaskCanaryBytes = 64;
// Marks the canary of every region; creation does it once.
void TaskStackPlantCanaries();
// The first region (0 the main program's reserve, then the task slots) whose
// canary a stack ran into, -1 when all hold or before creation.
int TaskStackFirstBrokenCanary();
// Level unload: a broken canary is logged as an error, naming its region,
// and every canary is marked again for the next level.
void TaskStackCheckCanaries();

// The stack region of a slot (0: the main program's reserve), lowest and
// one-past-highest address; false before creation or for a bad id. For tests
// that measure how deep the tasks go.
bool TaskStackRegion(int id, char **low, char **high);

#endif
