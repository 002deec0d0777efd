// The audio library's seam to the operating system: semaphores, threads and
// the tick sources of the timer. On Windows these are the Win32 objects; the
// host build has a portable implementation so the library's logic runs in
// native tests. Nothing here includes a platform header.
#ifndef RZAOS_H
#define RZAOS_H

#include "rztypes.h"

// An unnamed counting semaphore.
struct RzaSemaphoreRecord;
typedef RzaSemaphoreRecord *RzaSemaphore;

// Creates a semaphore with the initial count and maximum; stores it in *out
// and returns it, or null (and null in *out) on failure.
RzaSemaphore RzaSemaphoreCreate(RzaSemaphore *out, RzInt32 initial, RzInt32 maximum);
// Waits until the count is above zero and decreases it.
void RzaSemaphoreWait(RzaSemaphore semaphore);
// Decreases the count when it is above zero, without waiting: 1, or 0 (and
// nothing changes) when it is zero.
RzBool RzaSemaphoreTryWait(RzaSemaphore semaphore);
// Increases the count; 0 (nothing changes) when it is at the maximum.
RzBool RzaSemaphoreRelease(RzaSemaphore semaphore);
// Destroys the semaphore; null is ignored.
void RzaSemaphoreClose(RzaSemaphore semaphore);

// A thread of the library. Priorities are the Win32 ones (0 normal, 2
// highest, 15 time critical); the host build ignores priority and stack size.
typedef RzUInt32 (*RzaThreadEntry)(void *argument);
struct RzaThread {
    void *handle;
    RzaThreadEntry entry;
    void *argument;
    RzInt32 priority;
    RzUInt32 stackSize;
};

// Fills the record (no thread yet) and returns it. The same on every system.
inline RzaThread *RzaThreadInit(RzaThread *thread, RzaThreadEntry entry, RzInt32 priority, RzUInt32 stackSize) {
    thread->handle = nullptr;
    thread->entry = entry;
    thread->argument = nullptr;
    thread->priority = priority;
    thread->stackSize = stackSize;
    return thread;
}
// Starts entry(argument) on a new thread with the record's stack size and
// priority; the record or null when the thread cannot be made.
RzaThread *RzaThreadStart(RzaThread *thread, void *argument);
// Waits until the started thread has ended and releases its handle. A record
// without a thread is ignored.
void RzaThreadJoin(RzaThread *thread);
// Gives up the processor for the milliseconds.
void RzaSleep(RzUInt32 milliseconds);

// Atomic exchange of a 32-bit word; returns the address.
volatile RzInt32 *RzaInterlockedSet(volatile RzInt32 *address, RzInt32 value);
// Atomic exchange of a 32-bit word; returns the value it held before.
RzInt32 RzaInterlockedExchange(volatile RzInt32 *address, RzInt32 value);
// Atomic read of a 32-bit word.
RzInt32 RzaInterlockedGet(volatile RzInt32 *address);

// Tick sources of the timer (QueryPerformanceCounter, QueryPerformanceFrequency
// and timeGetTime on Windows). Tests may install their own.
struct RzaTickSource {
    RzBool (*counter)(RzUInt64 *ticks);      // 0 when no performance counter exists
    RzBool (*frequency)(RzUInt64 *perSecond);
    RzUInt32 (*milliseconds)(void);
};
// The platform's sources.
const RzaTickSource *RzaOsTickSource(void);

#endif
