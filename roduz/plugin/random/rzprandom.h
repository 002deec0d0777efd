// Random-number plug-in: the engine's own pseudo-random generator, an
// additive lagged-Fibonacci generator of degree 31 and separation 3 seeded by
// a linear congruential sequence. Its state lives in the engine instance and
// starts over every time the engine opens the plug-in, so each open gives the
// same sequence.
#ifndef RZPRANDOM_H
#define RZPRANDOM_H

#include "rztypes.h"

#define RZP_RANDOM_PLUGIN_ID 0x10C
// Entries of the state table.
#define RZP_RANDOM_DEGREE 31
// Distance between the front and rear entries.
#define RZP_RANDOM_SEPARATION 3
// Outputs dropped after seeding.
#define RZP_RANDOM_WARM_UP 310

// Per-engine data: the state table and the three pointers that walk it.
struct RzpRandomState {
    RzUInt32 *table;  // RZP_RANDOM_DEGREE entries, allocated at open
    RzUInt32 *front;
    RzUInt32 *rear;
    RzUInt32 *end;  // table + RZP_RANDOM_DEGREE
};

// Registers the per-engine data with its open and close callbacks. Call
// between boot and open. 1 / 0 when the registration fails.
RzBool RzpRandomAttach(void);

// Engine open: allocates and seeds the table and drops the first 310 outputs.
// Null (0x80000013) when the table cannot be allocated, which fails the open.
void *RzpRandomOpen(void *engine, RzInt32 offset, RzInt32 size);
// Engine close: frees the table.
void *RzpRandomClose(void *engine, RzInt32 offset, RzInt32 size);

// The next number, 0 .. 2^31 - 1. 0 while no engine has the plug-in open.
RzUInt32 RzpRandomNext(void);

#endif
