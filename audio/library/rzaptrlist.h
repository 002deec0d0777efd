// Lists of item pointers: a ring of nodes {next, previous, item} behind a
// head node whose item is null. New items go to the front; positions count
// from the back, so position 0 is the item added first.
#ifndef RZAPTRLIST_H
#define RZAPTRLIST_H

#include "rzamemory.h"

struct RzaPtrListNode {
    RzListNode link;
    void *item;
};

// Makes an empty list head.
void RzaPtrListInit(RzaPtrListNode *head);
// A new node for item at the front, or null without memory.
RzaPtrListNode *RzaPtrListAdd(RzaPtrListNode *head, void *item);
// Removes the node of item found first from the back and returns the head;
// null when the item is not in the list.
RzaPtrListNode *RzaPtrListRemove(RzaPtrListNode *head, void *item);
// Unlinks the node (which must be in head's list) and frees it: no search.
void RzaPtrListRemoveNode(RzaPtrListNode *head, RzaPtrListNode *node);
// The node at position i from the back (0 = the last node; the head itself
// for 0 on an empty list), null past the front.
RzaPtrListNode *RzaPtrListNodeAt(RzaPtrListNode *head, RzInt32 i);
// The node's item (null for the head).
void *RzaPtrListNodeItem(const RzaPtrListNode *node);
// Position of item counted from the back, -1 when absent.
RzInt32 RzaPtrListIndexOf(RzaPtrListNode *head, void *item);
// Frees every node; the list is empty afterwards.
void RzaPtrListClear(RzaPtrListNode *head);

// Nodes the searching calls (remove by item, position, index of) have
// stepped over since the module opened: how much list walking a caller's
// work costs, independent of the machine's speed.
RzUInt64 RzaPtrListSearchSteps(void);

// Counts the nodes of any ring, from the front, for which predicate(node,
// data) answers non-zero (all nodes without a predicate).
typedef RzBool (*RzaRingPredicate)(RzListNode *node, void *data);
RzInt32 RzaRingCount(RzListNode *head, RzaRingPredicate predicate, void *data);

// Module 5: the node free list.
RzBool RzaPtrListModuleOpen(void);
void RzaPtrListModuleClose(void);

#endif
