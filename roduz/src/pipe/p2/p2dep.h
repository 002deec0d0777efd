// Transient records of dependency chasing. They live in the scratch space of
// a closing pipeline's private block and are gone once it has closed.
#ifndef P2DEP_H
#define P2DEP_H

#include "pipe/p2/p2define.h"

struct RzRenderClusterGroup;

// One cluster at one node.
struct RzRenderDependency {
    const RzRenderClusterDef *cluster;
    RzUInt32 requirement;  // 0 supplied here, 1 required, 2 optional
    RzUInt32 arrivals;  // inputs through which the cluster can still arrive
    RzRenderClusterGroup *group;
    RzRenderDependency *nextInGroup;
    RzRenderDependencyRecord *record;
    RzUInt32 outputMask;  // bit i: continues through output i
    RzInt32 slot;  // -1 until assigned
    RzRenderNode *requiredBy;
};

// The clusters of one node; at most one item per cluster definition.
struct RzRenderDependencyRecord {
    RzUInt32 count;
    RzUInt32 capacity;
    RzUInt32 usedSlots;  // bit s: slot s is taken at this node
    RzRenderDependency *items;
    RzRenderNode *node;
};

// One cluster instance flowing from node to node. Merged groups hang in their
// root's chain and leave the group list.
struct RzRenderClusterGroup {
    RzRenderDependency *items;
    RzRenderClusterGroup *mergedNext;
    RzRenderClusterGroup *listNext;
    RzRenderClusterGroup *mergedInto;  // null for a root
};

#endif
