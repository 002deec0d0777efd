// Portable implementation of the operating-system seam for the host build:
// the C++ standard library's mutexes, condition variables and threads, and
// the steady clock in microseconds as the performance counter.
#include "../../rzaos.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

// Waiters sleep on the condition variable until the count is positive. After creation the count
// stays between 0 and the maximum, and each later access holds the mutex.
struct RzaSemaphoreRecord {
    std::mutex mutex;
    std::condition_variable available;
    RzInt32 count;
    RzInt32 maximum;
};

RzaSemaphore RzaSemaphoreCreate(RzaSemaphore *out, RzInt32 initial, RzInt32 maximum) {
    RzaSemaphore semaphore = nullptr;
    // Bounds that make no sense end like a failed allocation, with null stored and returned:
    // initial 3 with maximum 2 gives null.
    if (initial >= 0 && maximum > 0 && initial <= maximum) {
        semaphore = new (std::nothrow) RzaSemaphoreRecord;
        if (semaphore != nullptr) {
            semaphore->count = initial;
            semaphore->maximum = maximum;
        }
    }
    *out = semaphore;
    return semaphore;
}

void RzaSemaphoreWait(RzaSemaphore semaphore) {
    std::unique_lock<std::mutex> lock(semaphore->mutex);
    // The condition is tested again after each wakeup, since a wakeup can be spurious or a
    // try-wait can take the unit first. Without it the count could fall below 0.
    semaphore->available.wait(lock, [semaphore] { return semaphore->count > 0; });
    --semaphore->count;
}

RzBool RzaSemaphoreTryWait(RzaSemaphore semaphore) {
    std::lock_guard<std::mutex> lock(semaphore->mutex);
    if (semaphore->count <= 0) return 0;
    --semaphore->count;
    return 1;
}

RzBool RzaSemaphoreRelease(RzaSemaphore semaphore) {
    {
        std::lock_guard<std::mutex> lock(semaphore->mutex);
        // At the maximum the release is refused and the count stays as it was.
        if (semaphore->count >= semaphore->maximum) return 0;
        ++semaphore->count;
    }
    // One unit was added, so waking one thread is enough. The mutex is already free, so that
    // thread need not block on it at once.
    semaphore->available.notify_one();
    return 1;
}

void RzaSemaphoreClose(RzaSemaphore semaphore) { delete semaphore; }

RzaThread *RzaThreadStart(RzaThread *thread, void *argument) {
    thread->argument = argument;
    try {
        // Both the allocation and the thread constructor report failure by throwing, which the
        // handler turns into a null result.
        thread->handle = new std::thread(thread->entry, argument);
    } catch (...) {
        thread->handle = nullptr;
        return nullptr;
    }
    return thread;
}

void RzaThreadJoin(RzaThread *thread) {
    std::thread *handle = static_cast<std::thread *>(thread->handle);
    if (handle == nullptr) return;
    // The join must come before the delete: destroying a std::thread that is still joinable ends
    // the program.
    handle->join();
    delete handle;
    thread->handle = nullptr;
}

void RzaSleep(RzUInt32 milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Answers the address, not the former value; RzaInterlockedExchange gives the former value.
volatile RzInt32 *RzaInterlockedSet(volatile RzInt32 *address, RzInt32 value) {
    __atomic_exchange_n(address, value, __ATOMIC_SEQ_CST);
    return address;
}

RzInt32 RzaInterlockedExchange(volatile RzInt32 *address, RzInt32 value) {
    return __atomic_exchange_n(address, value, __ATOMIC_SEQ_CST);
}

RzInt32 RzaInterlockedGet(volatile RzInt32 *address) { return __atomic_load_n(address, __ATOMIC_SEQ_CST); }

static RzBool SteadyCounter(RzUInt64 *ticks) {
    *ticks = static_cast<RzUInt64>(std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    return 1;
}

static RzBool SteadyFrequency(RzUInt64 *perSecond) {
    *perSecond = 1000000;
    return 1;
}

static RzUInt32 SteadyMilliseconds(void) {
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days. Unsigned
    // differences stay right across one wrap.
    return static_cast<RzUInt32>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

const RzaTickSource *RzaOsTickSource(void) {
    static const RzaTickSource source = {SteadyCounter, SteadyFrequency, SteadyMilliseconds};
    return &source;
}
