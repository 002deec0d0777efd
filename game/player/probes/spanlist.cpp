/*
 * Keeps spans in singly linked lists whose nodes all come from one shared pool. Insert takes a
 * node and links it in front, Merge sorts the list and then folds neighbours together, and each
 * node folded away goes straight back to the pool through Free. The flag sorted_ lets Sort return
 * at once when the inserts happened to arrive in order.
 */
#include "spanlist.h"

#include "fwlog.h"

namespace {

// The pool: never-used nodes are handed out in array order, given-back ones
// wait on the free list.
struct SpanNodePool {
    SpanNode nodes[kSpanPoolNodes];
    int neverUsed = 0;
    SpanNode *free = nullptr;
    // Nodes taken and not yet given back; nodes waiting on the free list don't count.
    int inUse = 0;
    bool lossLogged = false;
};

SpanNodePool &SpanPoolState() {
    static SpanNodePool pool;
    return pool;
}

SpanNode *TakeSpanNode() {
    SpanNodePool &pool = SpanPoolState();
    SpanNode *node = nullptr;
    // Given-back nodes are reused first, so neverUsed grows only to the peak number in use at
    // once.
    if (pool.free) {
        node = pool.free;
        pool.free = node->next;
    } else if (pool.neverUsed < kSpanPoolNodes) {
        node = &pool.nodes[pool.neverUsed++];
    } else {
        if (!pool.lossLogged) {
            pool.lossLogged = true;
            LogPrintf(LOG_WARNING, "probes: all %d span nodes in use, spans dropped", kSpanPoolNodes);
        }
        return nullptr;
    }
    ++pool.inUse;
    return node;
}

// Merges two lists sorted by lo; on equal lo the left one's node comes first.
SpanNode *MergeSortedSpans(SpanNode *left, SpanNode *right) {
    SpanNode head = {0.0f, 0.0f, nullptr};
    SpanNode *tail = &head;
    while (left && right) {
        if (right->lo < left->lo) {
            tail->next = right;
            right = right->next;
        } else {
            tail->next = left;
            left = left->next;
        }
        tail = tail->next;
    }
    tail->next = left ? left : right;
    return head.next;
}

// Unlinks the node after q and gives it back.
void RemoveNextSpan(SpanNode *q) {
    SpanNode *r = q->next;
    q->next = r->next;
    // Free releases a whole chain, so without this cut the rest of the list would go back to the
    // pool too.
    r->next = nullptr;
    SpanList::Free(r);
}

} // namespace

void SpanList::Insert(float lo, float hi) {
    SpanNode *node = TakeSpanNode();
    if (!node) {
        return;
    }
    node->lo = lo;
    node->hi = hi;
    // In front of a sorted list the order holds while the new lo is not
    // above the old first one's.
    if (first && !(lo <= first->lo)) {
        // Stays false until Sort or Clear: inserting 3, then 2 keeps the order, a 5 after them
        // breaks it.
        sorted_ = false;
    }
    node->next = first;
    first = node;
}

void SpanList::Sort() {
    if (sorted_) {
        return;
    }
    // Bottom-up merge sort: runs of width 1, 2, 4, ... merged pairwise.
    int length = 0;
    for (SpanNode *n = first; n; n = n->next) {
        ++length;
    }
    for (int width = 1; width < length; width *= 2) {
        SpanNode head = {0.0f, 0.0f, first};
        SpanNode *tail = &head;
        SpanNode *rest = first;
        while (rest) {
            SpanNode *left = rest;
            SpanNode *cut = left;
            for (int i = 1; i < width && cut->next; ++i) {
                cut = cut->next;
            }
            SpanNode *right = cut->next;
            cut->next = nullptr;
            cut = right;
            for (int i = 1; i < width && cut && cut->next; ++i) {
                cut = cut->next;
            }
            // The remainder must be read before the cut below ends the right run. With 5 nodes and
            // width 2 the runs are 2+2, then 1 with an empty right one.
            rest = cut ? cut->next : nullptr;
            if (cut) {
                cut->next = nullptr;
            }
            tail->next = MergeSortedSpans(left, right);
            while (tail->next) {
                tail = tail->next;
            }
        }
        first = head.next;
    }
    sorted_ = true;
}

void SpanList::Merge(float gap) {
    Sort();
    SpanNode *q = first;
    while (q && q->next) {
        SpanNode *r = q->next;
        if (r->lo <= q->hi && q->hi <= r->hi) {
            // q stays in place to meet the next node: [0,2], [1,3], [2.5,4] become [0,3], then
            // [0,4].
            q->hi = r->hi;
            RemoveNextSpan(q);
        } else if (r->lo <= q->hi) {
            RemoveNextSpan(q);  // r lies inside q
        } else {
            q = r;
        }
    }
    if (gap > 0.0f) {
        SpanNode *r = first;
        while (r && r->next) {
            SpanNode *s = r->next;
            if (r->hi + gap >= s->lo) {
                // No maximum is needed, since after the first pass hi rises along with lo. With
                // gap 0.5, [0,1] and [1.4,2] join to [0,2], while [2.6,3] stays apart.
                r->hi = s->hi;
                RemoveNextSpan(r);
            } else {
                r = s;
            }
        }
    }
}

void SpanList::Clear() {
    Free(first);
    first = nullptr;
    sorted_ = true;
}

void SpanList::Free(SpanNode *node) {
    SpanNodePool &pool = SpanPoolState();
    while (node) {
        SpanNode *next = node->next;
        node->next = pool.free;
        pool.free = node;
        --pool.inUse;
        node = next;
    }
}

int SpanNodesInUse() { return SpanPoolState().inUse; }

void SpanPoolRearmWarning() { SpanPoolState().lossLogged = false; }
