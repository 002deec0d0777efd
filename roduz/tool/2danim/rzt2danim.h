// The 2D animation toolkit: directors, buttons, messages and keyframe
// animations over 2D scenes. Opened after the 2D toolkit and closed before
// it. This header brings in the whole toolkit.
#ifndef RZT2DANIM_H
#define RZT2DANIM_H

#include "rztypes.h"
#include "anim.h"
#include "maestro.h"
#include "plcore/bamemory.h"

// Object ids the toolkit's memory hints carry.
#define RZT2DANIM_HINT_RECORD 0x1A9
#define RZT2DANIM_HINT_KEYFRAME 0x1B0
#define RZT2DANIM_HINT_DIRECTOR 0x1B1

// The eleven entry pools, in order (several have no user in this program).
enum Rzt2dAnimPoolId {
    RZT2DANIM_POOL_28 = 0,
    RZT2DANIM_POOL_144,
    RZT2DANIM_POOL_DIRECTOR,
    RZT2DANIM_POOL_LABEL,
    RZT2DANIM_POOL_16A,
    RZT2DANIM_POOL_QUEUE,
    RZT2DANIM_POOL_156,
    RZT2DANIM_POOL_KEYFRAME_SET,
    RZT2DANIM_POOL_16B,
    RZT2DANIM_POOL_CEL_LIST,
    RZT2DANIM_POOL_16C,
    RZT2DANIM_POOL_COUNT
};

// Creates the eleven pools. 1, or 0 (0x80000013) with none left when one
// cannot be made.
RzBool Rzt2dAnimToolkitOpen(void);
// Destroys the pools. Safe after a failed open. Returns 1.
RzBool Rzt2dAnimToolkitClose(void);
// Pool i, null while the toolkit is closed or outside the pools.
RzEntryPool *Rzt2dAnimPool(RzInt32 i);
// An entry of pool i, or null (0x80000001 closed, 0x80000013); back to it.
void *Rzt2dAnimPoolAlloc(RzInt32 i, RzMemoryHint hint);
void Rzt2dAnimPoolFree(RzInt32 i, void *entry);

#endif
