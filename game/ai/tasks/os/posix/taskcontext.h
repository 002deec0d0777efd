// Saving and restoring a script task's registers on the host: the C
// run-time's _setjmp and _longjmp, which leave the signal mask alone and do
// not check the jump's direction (a task's region lies below the caller's).
// A fortified glibc build (_FORTIFY_SOURCE with optimisation) maps _longjmp
// to a checked jump that ends the program on exactly such a jump: there the
// compiler's own pair is used, which never checks nor unwinds.
#ifndef TASKCONTEXT_H
#define TASKCONTEXT_H

#include <csetjmp>
#include <setjmp.h>

#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL > 0

// The compiler's record: frame, resume address, stack pointer and two spare
// words.
using TaskContext = void *[5];

// Saves the registers into the context: 0 now, non-zero when a jump to the
// context arrives. A macro, since the saving frame must be the caller's.
#define TASK_CONTEXT_SAVE(context) __builtin_setjmp(context)

// Continues where the context was saved; never returns. Out of line: the
// compiler refuses both builtins in one function.
[[noreturn]] __attribute__((noinline)) inline void TaskContextJump(TaskContext context) {
    __builtin_longjmp(context, 1);
}

#else

using TaskContext = jmp_buf;

// Saves the registers into the context: 0 now, non-zero when a jump to the
// context arrives. A macro, since the saving frame must be the caller's.
#define TASK_CONTEXT_SAVE(context) _setjmp(context)

// Continues where the context was saved; never returns.
[[noreturn]] inline void TaskContextJump(TaskContext context) { _longjmp(context, 1); }

#endif

#endif
