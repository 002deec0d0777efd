/*
 * Reads a 32-bit tick from a replaceable source. Opening asks the source's counter once and keeps
 * the mode and frequency for later readings, then takes the start tick from which elapsed ticks
 * are measured.
 */
#include "rzatimer.h"

static const RzaTickSource *tickSource = nullptr;
static RzBool usePerformanceCounter = 0;
static RzUInt32 frequency = 1000;
static RzUInt32 startTick = 0;

static const RzaTickSource *Source(void) { return tickSource != nullptr ? tickSource : RzaOsTickSource(); }

void RzaTimerSetSource(const RzaTickSource *source) { tickSource = source; }

RzBool RzaTimerOpen(void) {
    RzUInt64 value = 0;
    usePerformanceCounter = Source()->counter(&value);
    frequency = 1000;
    if (usePerformanceCounter) {
        RzUInt64 perSecond = 0;
        Source()->frequency(&perSecond);
        frequency = static_cast<RzUInt32>(perSecond);
    }
    // Must come after the mode is chosen, since the reset reads the tick through
    // usePerformanceCounter and would otherwise mix two kinds of tick.
    RzaTimerReset();
    return 1;
}

void RzaTimerClose(void) { (void)RzaTimerElapsed(); }

RzUInt32 RzaTimerNow(void) {
    if (usePerformanceCounter) {
        RzUInt64 value = 0;
        Source()->counter(&value);
        return static_cast<RzUInt32>(value);
    }
    return Source()->milliseconds();
}

RzUInt32 RzaTimerFrequency(void) { return frequency; }

void RzaTimerReset(void) { startTick = RzaTimerNow(); }

RzUInt32 RzaTimerElapsed(void) {
    RzUInt32 now = RzaTimerNow();
    return now >= startTick ? now - startTick : now + (0xFFFFFFFFu - startTick);
}
