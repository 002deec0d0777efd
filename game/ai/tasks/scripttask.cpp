// The script-task switcher. Every task runs on a region of the main thread's
// own stack: at creation a chain of fixed-size frames walks down the stack,
// saving a start context at the top of each region, then jumps back. Only
// there do the platform's unwinders (a throw inside a task) and its stack
// guard accept the task's frames. Control passes by saving and restoring
// register contexts (taskcontext.h); no heap work after creation.
#include "scripttask.h"

#include <cstdint>
#include <cstdlib>

#include "fwlog.h"
#include "taskcontext.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define TASK_STACK_UNPOISON(low, size) ASAN_UNPOISON_MEMORY_REGION((low), (size))
#endif
#endif
#ifndef TASK_STACK_UNPOISON
#define TASK_STACK_UNPOISON(low, size) ((void)(low), (void)(size))
#endif

namespace {

// A slot's link while its task is in use; -1 ends the free list.
constexpr std::int32_t kTaskInUse = -2;
constexpr std::int32_t kTaskListEnd = -1;
// Bytes of one carving frame's own array; the frames stay well below a page
// so the stack's guard page is touched in order.
constexpr std::size_t kCarveFrameBytes = 512;

struct alignas(16) ScriptTask {
    TaskContext start;   // top of the region: a task starts by jumping here
    TaskContext saved;   // where the slot's code goes on when switched to
    char *stackBottom;   // lowest address of the region
    char *stackTop;      // the region's top frame
    std::int32_t link;   // next free slot, kTaskListEnd or kTaskInUse
};

struct TaskSystem {
    ScriptTask *slots = nullptr;  // count + 1 records, 16-byte aligned
    void *block = nullptr;        // the allocation behind slots
    int capacity = 0;             // records in the block
    int count = 0;
    int head = 0;                 // first free slot; 0 or -1: none
    int current = 0;
    TaskStartRecord startRecord = {nullptr, nullptr};
    TaskFunction startFunction = nullptr;
    char *carveMark = nullptr;    // top of the region being carved
    std::size_t stackSize = 0;
    // Ids of the tasks whose kill a task asked for: their handles read -1 at
    // once, their slots are freed by the main program when the running task
    // gives control back (one per slot at most).
    int pendingKills[kTaskSlotCount + 1] = {};
    int pendingKillCount = 0;
};

TaskSystem taskSystem;

// Keeps each carving frame's array alive, so the frames keep their size.
volatile char carveSink;

bool TaskIdInRange(int id) { return id > 0 && id < taskSystem.count; }

void TaskFree(int id) {
    ScriptTask &slot = taskSystem.slots[id];
    slot.link = taskSystem.head;
    taskSystem.head = id;
    // Frames abandoned in the region leave nothing behind for the next task.
    TASK_STACK_UNPOISON(slot.stackBottom, static_cast<std::size_t>(slot.stackTop - slot.stackBottom));
}

// Where every task begins, on its own region: calls the function, then
// yields for ever if it returns.
[[noreturn]] __attribute__((noinline)) void TaskStartHere() {
    TaskFunction function = taskSystem.startFunction;
    function(&taskSystem.startRecord);
    for (;;) {
        TaskYield();
    }
}

void TaskCarveStacks(int id, std::size_t size);
// The next carving level is called through this pointer: the chain ends in a
// jump, which the compiler cannot see, and each level must stay a real call.
void (*volatile carveNext)(int, std::size_t) = TaskCarveStacks;

// One carving level: a real frame of fixed size. The first level of a region
// saves the region's start context; the deepest level of the last region
// jumps back to TaskSystemCreate.
__attribute__((noinline)) void TaskCarveStacks(int id, std::size_t size) {
    volatile char frame[kCarveFrameBytes];
    frame[0] = static_cast<char>(id);
    char *here = static_cast<char *>(__builtin_frame_address(0));
    if (taskSystem.carveMark == nullptr) {
        taskSystem.carveMark = here;
        if (TASK_CONTEXT_SAVE(taskSystem.slots[id].start) != 0) {
            TaskStartHere();
        }
    }
    const std::size_t required = id == 0 ? kTaskMainReserve : size;
    if (static_cast<std::size_t>(taskSystem.carveMark - here) < required) {
        carveNext(id, size);
    } else {
        taskSystem.slots[id].stackBottom = here;
        taskSystem.slots[id].stackTop = taskSystem.carveMark;
        taskSystem.carveMark = nullptr;
        if (id >= taskSystem.count) {
            TaskContextJump(taskSystem.slots[0].saved);
        }
        carveNext(id + 1, size);
    }
    carveSink = frame[0];
}

// The main program gets control back: the kills asked for meanwhile.
void TaskApplyPendingKills() {
    while (taskSystem.pendingKillCount > 0) {
        const int id = taskSystem.pendingKills[--taskSystem.pendingKillCount];
        if (TaskIsAlive(id)) {
            TaskFree(id);
        }
    }
}

} // namespace

void TaskSystemInit() {
    TaskSystemCreate(kTaskSlotCount, kTaskStackSize);
}

int TaskSystemCreate(int count, std::size_t stackSize) {
    if (count < 2 || count > kTaskSlotCount) {
        LogPrintf(LOG_ERROR, "TaskSystemCreate: %d task slots refused", count);
        return 0;
    }
    if (taskSystem.current != 0) {
        LogPrintf(LOG_ERROR, "TaskSystemCreate: refused inside task %d", taskSystem.current);
        return 0;
    }
    if (taskSystem.slots == nullptr) {
        const std::size_t bytes = sizeof(ScriptTask) * (kTaskSlotCount + 1) + alignof(ScriptTask);
        // From the C heap: the slots live as long as the program, outside
        // the game's per-level allocation count.
        taskSystem.block = std::calloc(1, bytes);
        if (taskSystem.block == nullptr) {
            LogPrintf(LOG_ERROR, "TaskSystemCreate: no memory for the task slots");
            taskSystem.head = 0;
            taskSystem.count = 0;
            return 0;
        }
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(taskSystem.block);
        const std::uintptr_t aligned = (at + alignof(ScriptTask) - 1) & ~std::uintptr_t(alignof(ScriptTask) - 1);
        taskSystem.slots = reinterpret_cast<ScriptTask *>(aligned);
        taskSystem.capacity = kTaskSlotCount + 1;
    }
    if (TASK_CONTEXT_SAVE(taskSystem.slots[0].saved) != 0) {
        TaskStackPlantCanaries();
        return taskSystem.count;
    }
    for (int k = 0; k < count - 1; ++k) {
        taskSystem.slots[k].link = k + 1;
    }
    taskSystem.slots[count - 1].link = kTaskListEnd;
    taskSystem.slots[count].link = kTaskInUse;  // carved but never handed out
    taskSystem.slots[0].link = kTaskInUse;
    taskSystem.count = count;
    taskSystem.current = 0;
    taskSystem.head = 1;
    taskSystem.stackSize = stackSize;
    taskSystem.pendingKillCount = 0;
    taskSystem.carveMark = nullptr;
    TaskCarveStacks(0, stackSize);
    return taskSystem.count;  // not reached: the carving jumps back above
}

int TaskSpawn(TaskFunction function, void *data, void *state) {
    if (taskSystem.current != 0) {
        LogPrintf(LOG_ERROR, "TaskSpawn: refused inside task %d", taskSystem.current);
        return -1;
    }
    if (function == nullptr || taskSystem.head <= 0) {
        return -1;
    }
    const int id = taskSystem.head;
    ScriptTask &slot = taskSystem.slots[id];
    taskSystem.head = slot.link;
    slot.link = kTaskInUse;
    TASK_STACK_UNPOISON(slot.stackBottom, static_cast<std::size_t>(slot.stackTop - slot.stackBottom));
    taskSystem.current = id;
    taskSystem.startRecord = {data, state};
    taskSystem.startFunction = function;
    if (TASK_CONTEXT_SAVE(taskSystem.slots[0].saved) != 0) {
        taskSystem.current = 0;
        TaskApplyPendingKills();
        return id;
    }
    TaskContextJump(slot.start);
}

int TaskSwitch(int id) {
    const int caller = taskSystem.current;
    if (id == caller) {
        return -1;
    }
    if (caller != 0 && id != 0) {
        LogPrintf(LOG_ERROR, "TaskSwitch: task %d may not switch to task %d", caller, id);
        return -1;
    }
    if (id != 0 && !(TaskIdInRange(id) && taskSystem.slots[id].link == kTaskInUse)) {
        LogPrintf(LOG_ERROR, "TaskSwitch: task %d is not alive", id);
        return -1;
    }
    taskSystem.current = id;
    if (TASK_CONTEXT_SAVE(taskSystem.slots[caller].saved) != 0) {
        taskSystem.current = caller;
        return -1;
    }
    TaskContextJump(taskSystem.slots[id].saved);
}

int TaskYield() {
    return TaskSwitch(0);
}

int TaskResume(int id) {
    if (taskSystem.current != 0) {
        LogPrintf(LOG_ERROR, "TaskResume: refused inside task %d", taskSystem.current);
        return -1;
    }
    const int result = TaskSwitch(id);
    TaskApplyPendingKills();
    return result;
}

int TaskCurrent() {
    return taskSystem.current;
}

bool TaskIsAlive(int id) {
    if (id == 0) {
        return true;
    }
    return TaskIdInRange(id) && taskSystem.slots[id].link == kTaskInUse;
}

int TaskPoolLow() {
    int free = 0;
    for (int id = taskSystem.head; id > 0 && id < taskSystem.count; id = taskSystem.slots[id].link) {
        if (++free >= 2) {
            return 0;
        }
    }
    return 1;
}

void TaskExit(int *taskHandle) {
    const int id = taskSystem.current;
    if (id == 0) {
        LogPrintf(LOG_WARNING, "TaskExit: called outside a script task");
        return;
    }
    TaskYield();
    // Resumed by the main program: the slot goes back and the main program's
    // TaskResume returns.
    TaskFree(id);
    taskSystem.current = 0;
    if (taskHandle != nullptr) {
        *taskHandle = -1;
    }
    TaskContextJump(taskSystem.slots[0].saved);
}

void TaskKill(int *taskHandle) {
    if (taskHandle == nullptr || *taskHandle == 0 || !TaskIsAlive(*taskHandle)) {
        return;
    }
    if (taskSystem.current != 0) {
        // No pointer is kept: the handle's owner may be gone by the yield.
        const int id = *taskHandle;
        *taskHandle = -1;
        for (int k = 0; k < taskSystem.pendingKillCount; ++k) {
            if (taskSystem.pendingKills[k] == id) {
                return;
            }
        }
        if (taskSystem.pendingKillCount < kTaskSlotCount + 1) {
            taskSystem.pendingKills[taskSystem.pendingKillCount++] = id;
        }
        return;
    }
    TaskFree(*taskHandle);
    *taskHandle = -1;
}

void TaskResetFreeList() {
    if (taskSystem.count < 2) {
        return;
    }
    for (int k = 1; k < taskSystem.count - 1; ++k) {
        taskSystem.slots[k].link = k + 1;
    }
    taskSystem.slots[taskSystem.count - 1].link = kTaskListEnd;
    taskSystem.head = 1;
    taskSystem.pendingKillCount = 0;
}

// The canaries lie below every live frame of the main program and, while a
// task has not run that deep, below its frames too; the sanitizer may still
// hold guards of frames abandoned there, so these two look past it.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
void TaskStackPlantCanaries() {
    if (taskSystem.slots == nullptr) {
        return;
    }
    for (int id = 0; id < taskSystem.count; ++id) {
        volatile char *low = taskSystem.slots[id].stackBottom;
        for (std::size_t k = 0; low != nullptr && k < kTaskCanaryBytes; ++k) {
            low[k] = kTaskCanaryByte;
        }
    }
}

#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
int TaskStackFirstBrokenCanary() {
    if (taskSystem.slots == nullptr) {
        return -1;
    }
    for (int id = 0; id < taskSystem.count; ++id) {
        const volatile char *low = taskSystem.slots[id].stackBottom;
        for (std::size_t k = 0; low != nullptr && k < kTaskCanaryBytes; ++k) {
            if (low[k] != kTaskCanaryByte) {
                return id;
            }
        }
    }
    return -1;
}

void TaskStackCheckCanaries() {
    const int broken = TaskStackFirstBrokenCanary();
    if (broken == 0) {
        LogPrintf(LOG_ERROR, "script tasks: the main program ran through its %u-byte stack reserve",
                  static_cast<unsigned>(kTaskMainReserve));
    } else if (broken > 0) {
        LogPrintf(LOG_ERROR, "script tasks: task %d ran through its %u-byte stack region", broken,
                  static_cast<unsigned>(taskSystem.stackSize));
    }
    TaskStackPlantCanaries();
}

bool TaskStackRegion(int id, char **low, char **high) {
    if (taskSystem.slots == nullptr || taskSystem.count == 0 || id < 0 || id > taskSystem.count) {
        return false;
    }
    *low = taskSystem.slots[id].stackBottom;
    *high = taskSystem.slots[id].stackTop;
    return true;
}
