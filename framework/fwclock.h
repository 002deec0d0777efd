// The millisecond clock of the frame tick (per-OS: os/win, os/posix).
#ifndef FWCLOCK_H
#define FWCLOCK_H

#include <cstdint>

// System time in milliseconds; wraps at 2^32. On Windows the timer resolution
// is raised to the device's minimum period around the one read.
std::uint32_t GetTimeMs();

#endif
