// Win32 implementation of the operating-system seam: Win32 semaphores,
// threads started through the C run-time library, the performance counter
// and the multimedia timer.
#include "../../rzaos.h"

#include <windows.h>
#include <mmsystem.h>
#include <process.h>

RzaSemaphore RzaSemaphoreCreate(RzaSemaphore *out, RzInt32 initial, RzInt32 maximum) {
    // Windows answers null for an initial count outside 0 to the maximum, and that null is both
    // stored and returned.
    HANDLE handle = CreateSemaphoreA(nullptr, initial, maximum, nullptr);
    *out = reinterpret_cast<RzaSemaphore>(handle);
    return *out;
}

void RzaSemaphoreWait(RzaSemaphore semaphore) {
    WaitForSingleObject(reinterpret_cast<HANDLE>(semaphore), INFINITE);
}

RzBool RzaSemaphoreTryWait(RzaSemaphore semaphore) {
    // A timeout of 0 makes this a poll: a free unit is taken at once, and a timeout or a failed
    // wait both answer 0.
    return WaitForSingleObject(reinterpret_cast<HANDLE>(semaphore), 0) == WAIT_OBJECT_0 ? 1 : 0;
}

RzBool RzaSemaphoreRelease(RzaSemaphore semaphore) {
    // ReleaseSemaphore fails and leaves the count alone when one more unit would pass the maximum,
    // which gives 0 here.
    return ReleaseSemaphore(reinterpret_cast<HANDLE>(semaphore), 1, nullptr) ? 1 : 0;
}

void RzaSemaphoreClose(RzaSemaphore semaphore) {
    if (semaphore != nullptr) CloseHandle(reinterpret_cast<HANDLE>(semaphore));
}

// Adapts the entry to the calling convention of _beginthreadex. It reads the caller's record on
// the new thread, so the record must outlive the start.
static unsigned __stdcall ThreadMain(void *record) {
    RzaThread *thread = static_cast<RzaThread *>(record);
    return thread->entry(thread->argument);
}

RzaThread *RzaThreadStart(RzaThread *thread, void *argument) {
    thread->argument = argument;
    // Suspended until the handle is stored and the priority set.
    uintptr_t handle = _beginthreadex(nullptr, thread->stackSize, ThreadMain, thread, CREATE_SUSPENDED, nullptr);
    // _beginthreadex reports failure as 0; the -1 that _beginthread uses is treated as a failure
    // too.
    if (handle == 0 || handle == static_cast<uintptr_t>(-1)) {
        thread->handle = nullptr;
        return nullptr;
    }
    thread->handle = reinterpret_cast<void *>(handle);
    SetThreadPriority(reinterpret_cast<HANDLE>(handle), thread->priority);
    ResumeThread(reinterpret_cast<HANDLE>(handle));
    return thread;
}

void RzaThreadJoin(RzaThread *thread) {
    if (thread->handle == nullptr) return;
    // The wait ends when the thread does. A handle from _beginthreadex is not closed by the
    // thread's end, so it is closed here, and the null makes a second join return at once.
    WaitForSingleObject(reinterpret_cast<HANDLE>(thread->handle), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(thread->handle));
    thread->handle = nullptr;
}

void RzaSleep(RzUInt32 milliseconds) { Sleep(milliseconds); }

volatile RzInt32 *RzaInterlockedSet(volatile RzInt32 *address, RzInt32 value) {
    InterlockedExchange(reinterpret_cast<volatile LONG *>(address), value);
    return address;
}

RzInt32 RzaInterlockedExchange(volatile RzInt32 *address, RzInt32 value) {
    return InterlockedExchange(reinterpret_cast<volatile LONG *>(address), value);
}

RzInt32 RzaInterlockedGet(volatile RzInt32 *address) {
    // Comparing with 0 and storing 0 leaves the value unchanged either way, so this is an atomic
    // read with a full barrier.
    return InterlockedCompareExchange(reinterpret_cast<volatile LONG *>(address), 0, 0);
}

static RzBool PerformanceCounter(RzUInt64 *ticks) {
    LARGE_INTEGER value;
    // On failure the caller's variable is left unwritten.
    if (!QueryPerformanceCounter(&value)) return 0;
    *ticks = static_cast<RzUInt64>(value.QuadPart);
    return 1;
}

static RzBool PerformanceFrequency(RzUInt64 *perSecond) {
    LARGE_INTEGER value;
    if (!QueryPerformanceFrequency(&value)) return 0;
    *perSecond = static_cast<RzUInt64>(value.QuadPart);
    return 1;
}

// The millisecond count wraps to 0 after about 49.7 days, so times should be compared by unsigned
// difference.
static RzUInt32 MultimediaMilliseconds(void) { return timeGetTime(); }

const RzaTickSource *RzaOsTickSource(void) {
    static const RzaTickSource source = {PerformanceCounter, PerformanceFrequency, MultimediaMilliseconds};
    return &source;
}
