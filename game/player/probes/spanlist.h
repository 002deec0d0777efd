// SpanList: the ranges of heights or depths that geometry occupies along
// one line of a probe, gathered per triangle during a box pass and then
// merged into disjoint ranges.
//
// Nodes come from one fixed pool of the module, so a probe allocates
// nothing: a node the pool cannot give is dropped (the list stays as it
// was) and the first such loss is logged.
#ifndef SPANLIST_H
#define SPANLIST_H

struct SpanNode {
    float lo;
    float hi;
    SpanNode *next;
};

// Nodes in the pool.
constexpr int kSpanPoolNodes = 4096;

struct SpanList {
    // Sorted by lo, ascending, after Merge or Sort; in between, Insert only
    // links new spans in front. Read the nodes after one of them.
    SpanNode *first = nullptr;

    SpanList() = default;
    // Gives every node back to the pool.
    ~SpanList() { Free(first); }
    SpanList(const SpanList &) = delete;
    SpanList &operator=(const SpanList &) = delete;

    // Adds the span [lo, hi] in constant time. Once sorted, a span comes
    // before those already there with the same lo.
    void Insert(float lo, float hi);
    // Puts the spans in order of lo (stable: a later span before an earlier
    // one with the same lo) in n log n steps; nothing when already in order.
    void Sort();
    // Sorts, then joins overlapping and touching spans and drops those that
    // lie inside another; with gap > 0 also joins neighbours whose distance
    // is at most gap. The result is disjoint and ordered, and with gap > 0
    // neighbours lie more than gap apart.
    void Merge(float gap);
    // Gives every node back and leaves the list empty.
    void Clear();

    // Gives the node and its successors back to the pool; null is ignored.
    static void Free(SpanNode *node);

private:
    bool sorted_ = true;
};

// Nodes taken from the pool now (for tests).
int SpanNodesInUse();
// The next loss of a node is logged again (for tests).
void SpanPoolRearmWarning();

#endif
