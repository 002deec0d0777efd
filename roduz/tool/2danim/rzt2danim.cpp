// Opening and closing of the 2D animation toolkit: its eleven entry pools.
#include "rzt2danim.h"

#include "plcore/baerr.h"

namespace {

// Keeps one pool of fixed-size entries per kind of record, in a table indexed by pool id. Opening
// fills the table, allocation and freeing look the pool up by id, and closing empties it, after
// which allocation reports a bad state.
const RzUInt32 kEntriesPerBlock = 20;
const RzUInt32 kAlignment = 16;

struct PoolDef {
    RzUInt32 size;
    RzUInt32 hintObject;
};
// A row's position is its pool id. The assertion below catches a missing row but not two swapped
// ones, which would give entries of the wrong size.
const PoolDef kPools[] = {
    {28, RZT2DANIM_HINT_RECORD},
    {144, RZT2DANIM_HINT_RECORD},
    {sizeof(Rzt2dDirector), RZT2DANIM_HINT_DIRECTOR},
    {16, RZT2DANIM_HINT_RECORD},
    {16, RZT2DANIM_HINT_RECORD},
    {sizeof(Rzt2dMessageQueue), RZT2DANIM_HINT_RECORD},
    {156, RZT2DANIM_HINT_RECORD},
    {sizeof(Rzt2dKeyframeSet), RZT2DANIM_HINT_KEYFRAME},
    {16, RZT2DANIM_HINT_RECORD},
    {sizeof(Rzt2dCelList), RZT2DANIM_HINT_RECORD},
    {16, RZT2DANIM_HINT_RECORD},
};
static_assert(sizeof kPools / sizeof kPools[0] == RZT2DANIM_POOL_COUNT, "one definition per pool");

RzEntryPool *pools[RZT2DANIM_POOL_COUNT];

}  // namespace

RzBool Rzt2dAnimToolkitOpen(void) {
    for (RzInt32 i = 0; i < RZT2DANIM_POOL_COUNT; ++i) {
        // A repeated open keeps the existing pools, and a single close undoes them all.
        if (pools[i]) continue;
        pools[i] = RzEntryPoolNew(kPools[i].size, kEntriesPerBlock, kAlignment,
                                  RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, kPools[i].hintObject));
        if (!pools[i]) {
            // Also deletes the pools made so far, so opening leaves either all or none.
            Rzt2dAnimToolkitClose();
            return RZ_FALSE;
        }
    }
    return RZ_TRUE;
}

RzBool Rzt2dAnimToolkitClose(void) {
    for (RzEntryPool *&pool : pools) {
        RzEntryPoolDelete(pool);
        pool = nullptr;
    }
    return RZ_TRUE;
}

RzEntryPool *Rzt2dAnimPool(RzInt32 i) { return i >= 0 && i < RZT2DANIM_POOL_COUNT ? pools[i] : nullptr; }

void *Rzt2dAnimPoolAlloc(RzInt32 i, RzMemoryHint hint) {
    RzEntryPool *pool = Rzt2dAnimPool(i);
    if (!pool) return RzErrorNull(RZ_ERR_BAD_STATE);
    void *entry = RzEntryPoolAlloc(pool, hint);
    return entry ? entry : RzErrorNull(RZ_ERR_NO_MEMORY);
}

void Rzt2dAnimPoolFree(RzInt32 i, void *entry) {
    // An entry must go back under the id it came from, and before the toolkit closes.
    if (entry) RzEntryPoolFree(Rzt2dAnimPool(i), entry);
}
