// Saving and restoring a script task's registers on Windows. On x64 the
// run-time's _setjmp is given no frame, so its longjmp restores the registers
// without unwinding (an unwind across two stack regions may fail); on i686
// the compiler's own pair, which never unwinds either.
#ifndef TASKCONTEXT_H
#define TASKCONTEXT_H

#include <setjmp.h>

#if defined(_WIN64)

using TaskContext = jmp_buf;

// Saves the registers into the context: 0 now, non-zero when a jump to the
// context arrives. A macro, since the saving frame must be the caller's.
#define TASK_CONTEXT_SAVE(context) _setjmp((context), nullptr)

// Continues where the context was saved; never returns.
[[noreturn]] inline void TaskContextJump(TaskContext context) { longjmp(context, 1); }

#else

// The compiler's record: frame, resume address, stack pointer and two spare
// words.
using TaskContext = void *[5];

#define TASK_CONTEXT_SAVE(context) __builtin_setjmp(context)

// Out of line: the compiler refuses both builtins in one function.
[[noreturn]] __attribute__((noinline)) inline void TaskContextJump(TaskContext context) {
    __builtin_longjmp(context, 1);
}

#endif

#endif
