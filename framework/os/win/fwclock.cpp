#include "fwclock.h"

#include <windows.h>
#include <mmsystem.h>

std::uint32_t GetTimeMs() {
    TIMECAPS caps;
    UINT period = 1;
    if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
        period = caps.wPeriodMin;
    }
    timeBeginPeriod(period);
    const DWORD now = timeGetTime();
    timeEndPeriod(period);
    return static_cast<std::uint32_t>(now);
}
