// The millisecond clock of the frame tick (per-OS: os/win, os/posix).
#ifndef FWCLOCK_H
#define FWCLOCK_H

#include <cstdint>

// System time in milliseconds; wraps at 2^32. On Windows the timer resolution
// is raised to the device's minimum period around the one read.
std::uint32_t GetTimeMs();

// Gives the processor to others for about the milliseconds asked (at least
// 1 ms, seldom more than 1 ms over). On Windows the timer resolution is
// raised to the device's minimum period for the sleep.
void SleepMs(std::uint32_t milliseconds);

#endif
