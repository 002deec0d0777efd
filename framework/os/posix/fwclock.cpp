/*
 * Millisecond sleep and clock over the POSIX time calls.
 */
#include "fwclock.h"

#include <time.h>

void SleepMs(std::uint32_t milliseconds) {
    timespec wait = {static_cast<time_t>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
    // A signal cuts nanosleep short; wait then holds the rest.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

std::uint32_t GetTimeMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Wraps to 0 about every 49.7 days.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}
