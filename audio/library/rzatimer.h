// The audio library's tick timer: the performance counter when the machine
// has one, else milliseconds.
#ifndef RZATIMER_H
#define RZATIMER_H

#include "rzaos.h"

// Module 15: chooses the tick source and resets the start tick. Returns 1.
RzBool RzaTimerOpen(void);
// Computes the elapsed ticks and discards them.
void RzaTimerClose(void);
// Low 32 bits of the current tick.
RzUInt32 RzaTimerNow(void);
// Ticks per second (low 32 bits), 1000 without a performance counter.
RzUInt32 RzaTimerFrequency(void);
void RzaTimerReset(void);
// Ticks since the reset, across one wrap of the 32-bit tick.
RzUInt32 RzaTimerElapsed(void);
// Replaces the tick sources (null: the platform's); takes effect at the next open.
void RzaTimerSetSource(const RzaTickSource *source);

#endif
