// Saving and restoring a script task's registers on the host: the C
// run-time's _setjmp and _longjmp, which leave the signal mask alone and do
// not check the jump's direction (a task's region lies below the caller's).
#ifndef TASKCONTEXT_H
#define TASKCONTEXT_H

#include <csetjmp>
#include <setjmp.h>

using TaskContext = jmp_buf;

// Saves the registers into the context: 0 now, non-zero when a jump to the
// context arrives. A macro, since the saving frame must be the caller's.
#define TASK_CONTEXT_SAVE(context) _setjmp(context)

// Continues where the context was saved; never returns.
[[noreturn]] inline void TaskContextJump(TaskContext context) { _longjmp(context, 1); }

#endif
