// Synchronisation of frame hierarchies: the pass over the dirty-frame list
// that rebuilds stale world matrices and tells attached objects, the on-demand
// rebuild of one hierarchy's matrices, and the depth-first walk they share.
#ifndef BASYNC_H
#define BASYNC_H

#include "baframe.h"

// Brings every hierarchy queued on the dirty-frame list up to date: stale
// world matrices are rebuilt (a rebuilt frame rebuilds its whole subtree) and
// the sync callback of every object of a queued hierarchy is called. Each
// root leaves the list as it is processed, so a hierarchy marked dirty by a
// callback during the pass is queued again for the next pass. Returns 1.
RzBool RzFrameSyncDirty(void);

// Rebuilds the stale world matrices of one hierarchy without telling its
// objects; the root stays queued so that they are told at the next
// RzFrameSyncDirty. Returns root.
RzFrame *RzFrameSyncWorldMatrices(RzFrame *root);

// Visits the frames below top (top itself excluded) depth first, without
// recursion so that deep trees cannot exhaust the stack: enter(f) runs before
// f's children and may stop the walk by returning false; leave(f) runs after
// f's children and may free f. Returns false when enter stopped the walk.
template <typename Enter, typename Leave>
inline bool RzFrameWalkBelow(RzFrame *top, Enter enter, Leave leave) {
    RzFrame *frame = top->child;
    while (frame) {
        if (!enter(frame)) return false;
        if (frame->child) {
            frame = frame->child;
            continue;
        }
        for (;;) {
            RzFrame *next = frame->next;
            RzFrame *parent = RzFrameParent(frame);
            leave(frame);
            if (next) {
                frame = next;
                break;
            }
            if (parent == top || !parent) {
                frame = nullptr;
                break;
            }
            frame = parent;
        }
    }
    return true;
}

#endif
