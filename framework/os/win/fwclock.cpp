/*
 * Reads the millisecond clock and sleeps with the system timer raised to its finest period (1 ms
 * if unknown), each timeBeginPeriod matched by a timeEndPeriod of the same value.
 */
#include "fwclock.h"

#include <windows.h>
#include <mmsystem.h>

namespace {

UINT MinimumPeriod() {
    TIMECAPS caps;
    return timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR ? caps.wPeriodMin : 1;
}

} // namespace

std::uint32_t GetTimeMs() {
    const UINT period = MinimumPeriod();
    timeBeginPeriod(period);
    const DWORD now = timeGetTime();
    timeEndPeriod(period);
    return static_cast<std::uint32_t>(now);
}

void SleepMs(std::uint32_t milliseconds) {
    const UINT period = MinimumPeriod();
    timeBeginPeriod(period);
    Sleep(milliseconds);
    timeEndPeriod(period);
}
