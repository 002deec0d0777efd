// Dependency chasing of a closing pipeline: which clusters every node needs
// and supplies, through which outputs each continues, which uses at
// successive nodes are one cluster instance, which packet slot each instance
// takes, and finally the closed pipeline's packet and slot tables.
//
// The nodes are sorted topologically (every output names a later node), so
// walking from the last node to the first sees every successor before its
// predecessors, and walking forward sees every predecessor first.
#include "pipe/p2/p2dep.h"

#include <cstring>

#include "badevice.h"
#include "pipe/p2/p2core.h"
#include "pipe/p2/p2private.h"

namespace {

// Dependency chasing's own codes (plug-in id 1).
const RzInt32 kErrInvalidatedRequired = 29;
// Raised in phase 1 when an output drops a cluster that the node behind it, or one further on that
// gets it unchanged, still requires.
const RzInt32 kErrDuplicateCluster = 30;
const RzInt32 kErrNullCluster = 31;
const RzInt32 kErrNoScratch = 32;

// Slots are bits of a 32-bit mask.
const RzUInt32 kMaxSlots = 32;

RzInt32 Fail(RzInt32 code) {
    // Raises and returns the code in one step; a non-zero code makes RzRenderDependencyChase skip
    // the remaining phases.
    RzErrorSet(RZ_PLUGIN_CORE, code);
    return code;
}

RzRenderDependencyRecord *RecordOf(RzRenderPipeline *pipeline, RzInt32 index) {
    // Valid only once ChaseNeeds has made the node's record. Its backward walk can ask for a
    // successor's record because every output names a later node.
    return pipeline->nodes[index].sort->dependencies;
}

RzRenderDependency *RecordFind(RzRenderDependencyRecord *record, const RzRenderClusterDef *cluster) {
    for (RzUInt32 i = 0; i < record->count; i++) {
        if (record->items[i].cluster == cluster) {
            return &record->items[i];
        }
    }
    return nullptr;
}

// Appends an item for a cluster the record does not hold yet; for one it
// holds, only a new requirement 1 raises the item's requirement (and names the
// new requiring node). Null when the record is full.
RzRenderDependency *RzRenderDependencyAdd(RzRenderDependencyRecord *record, const RzRenderClusterDef *cluster,
                                          RzUInt32 requirement, RzUInt32 arrivals, RzRenderNode *requiredBy) {
    // A cluster occurs at most once per record, and the later phases rely on that. For a cluster
    // already held, `arrivals` is ignored and a required item never drops back to optional.
    RzRenderDependency *item = RecordFind(record, cluster);
    if (item != nullptr) {
        if (requirement == RZ_RENDER_REQ_REQUIRED) {
            item->requirement = RZ_RENDER_REQ_REQUIRED;
            item->requiredBy = requiredBy;
        }
        return item;
    }
    // The capacity is the pipeline's number of distinct clusters, so a record has room for each of
    // them once.
    if (record->count == record->capacity) {
        return nullptr;
    }
    item = &record->items[record->count++];
    *item = RzRenderDependency{cluster, requirement, arrivals, nullptr, nullptr, record, 0, -1, requiredBy};
    return item;
}

// One input of node `index` no longer brings the cluster. When no input
// brings it any more it leaves the record (the last item takes its place) and
// so stops passing through to the successors that took it unchanged.
void RzRenderDependencyRelease(RzRenderPipeline *pipeline, RzInt32 index, const RzRenderClusterDef *cluster) {
    RzRenderDependencyRecord *record = RecordOf(pipeline, index);
    RzRenderDependency *item = RecordFind(record, cluster);
    if (item == nullptr) {
        return;
    }
    // Example: an item with two arrivals drops to 1 at the first release and stays; the second
    // release brings it to 0 and it leaves. The test keeps the unsigned count from wrapping below
    // zero.
    if (item->arrivals > 0) {
        item->arrivals--;
    }
    if (item->arrivals != 0) {
        return;
    }
    *item = record->items[--record->count];
    // From here `item` may show a different cluster, the one moved into its place, so the loop
    // uses the `cluster` argument. The recursion ends because outputs lead only to later nodes.
    RzRenderNode *node = &pipeline->nodes[index];
    for (RzUInt32 i = 0; i < node->outputCount; i++) {
        RzInt32 next = node->outputs[i];
        if (next >= 0 && RzRenderNodeDefValidity(node->def, cluster, i) == RZ_RENDER_VALID_UNCHANGED) {
            RzRenderDependencyRelease(pipeline, next, cluster);
        }
    }
}

RzRenderDependencyRecord *RzRenderDependencyRecordNew(RzRenderScratch *scratch, RzRenderNode *node,
                                                      RzUInt32 capacity) {
    // The header is rounded up so that the items, which follow it in the same block, start
    // aligned.
    std::size_t header = RzRenderBlockAlign(sizeof(RzRenderDependencyRecord));
    void *memory = RzRenderScratchDown(scratch, header + capacity * sizeof(RzRenderDependency));
    if (memory == nullptr) {
        return nullptr;
    }
    RzRenderDependencyRecord *record = static_cast<RzRenderDependencyRecord *>(memory);
    *record = RzRenderDependencyRecord{0, capacity, 0,
                                       reinterpret_cast<RzRenderDependency *>(static_cast<RzUInt8 *>(memory) + header),
                                       node};
    node->sort->dependencies = record;
    return record;
}

// Phase 1, last node to first: what every node needs from upstream.
RzInt32 ChaseNeeds(RzRenderPipeline *pipeline, RzRenderScratch *scratch, RzUInt32 clusterCount) {
    // The index is signed so that the countdown can pass node 0 and stop at -1.
    for (RzInt32 index = static_cast<RzInt32>(pipeline->nodeCount) - 1; index >= 0; index--) {
        RzRenderNode *node = &pipeline->nodes[index];
        const RzRenderNodeDef *def = node->def;
        // Lookups by cluster return the first match, so a second entry for the same cluster would
        // have its requirement and validity ignored. Both checks compare addresses, not names.
        for (RzUInt32 j = 0; j < def->clusterCount; j++) {
            if (def->clusters[j].cluster == nullptr) {
                return Fail(kErrNullCluster);
            }
            for (RzUInt32 k = j + 1; k < def->clusterCount; k++) {
                if (def->clusters[k].cluster == def->clusters[j].cluster) {
                    return Fail(kErrDuplicateCluster);
                }
            }
        }
        RzRenderDependencyRecord *record = RzRenderDependencyRecordNew(scratch, node, clusterCount);
        if (record == nullptr) {
            return Fail(kErrNoScratch);
        }
        // Each item starts with as many arrivals as the node has inputs: every input is taken to
        // bring the cluster until a predecessor, visited later in this backward walk, finds that
        // its output does not.
        RzUInt32 inDegree = node->sort->inDegree;
        for (RzUInt32 i = 0; i < node->outputCount; i++) {
            RzInt32 next = node->outputs[i];
            if (next < 0) {
                continue;
            }
            RzRenderDependencyRecord *nextRecord = RecordOf(pipeline, next);
            RzUInt32 j = 0;
            while (j < nextRecord->count) {
                RzRenderDependency *item = &nextRecord->items[j];
                // Three cases for a cluster the successor needs. Unchanged: this node needs it
                // too, so the need moves upstream. Valid: this node makes it, so the need ends
                // here. Otherwise the cluster does not arrive over this wire, which only an
                // optional need survives.
                RzUInt32 validity = RzRenderNodeDefValidity(def, item->cluster, i);
                if (validity == RZ_RENDER_VALID_UNCHANGED) {
                    if (RzRenderDependencyAdd(record, item->cluster, item->requirement, inDegree, item->requiredBy) ==
                        nullptr) {
                        return Fail(kErrNoScratch);
                    }
                } else if (validity != RZ_RENDER_VALID_VALID) {
                    // A need further down that passes through unchanged has already raised this
                    // item to required, so testing the direct successor covers the nodes behind it
                    // as well.
                    if (item->requirement == RZ_RENDER_REQ_REQUIRED) {
                        return Fail(kErrInvalidatedRequired);
                    }
                    // Copied before the release, which may overwrite the item with the record's
                    // last one.
                    const RzRenderClusterDef *cluster = item->cluster;
                    RzRenderDependencyRelease(pipeline, next, cluster);
                    // If the item left, an unvisited one now sits at j and must be looked at
                    // without advancing. If other inputs still bring the cluster, the same item is
                    // still at j and the walk moves on. If the last item left, j equals the count
                    // and the loop ends.
                    if (j < nextRecord->count && nextRecord->items[j].cluster != cluster) {
                        continue;  // the last item moved into this place
                    }
                }
                j++;
            }
        }
        // The node's own needs come after those of its successors and merge with them. If a
        // successor takes A unchanged as optional and this node requires A, the single item
        // becomes required and names this node. Requirement 0 adds nothing here.
        for (RzUInt32 j = 0; j < def->clusterCount; j++) {
            RzUInt32 requirement = def->inputRequirements[j];
            if (requirement == RZ_RENDER_REQ_REQUIRED || requirement == RZ_RENDER_REQ_OPTIONAL) {
                if (RzRenderDependencyAdd(record, def->clusters[j].cluster, requirement, inDegree, node) == nullptr) {
                    return Fail(kErrNoScratch);
                }
            }
        }
    }
    return 0;
}

// Phase 2, first node to last: what every node supplies and through which
// outputs each of its clusters continues.
RzInt32 RzRenderDependencyOutputMasks(RzRenderPipeline *pipeline) {
    // Going forward matters: when a node reads a successor's record, that record still holds only
    // the needs from phase 1. What the successor supplies itself is added on its own turn, so it
    // is not mistaken for something it wants from upstream.
    for (RzUInt32 index = 0; index < pipeline->nodeCount; index++) {
        RzRenderNode *node = &pipeline->nodes[index];
        const RzRenderNodeDef *def = node->def;
        RzRenderDependencyRecord *record = node->sort->dependencies;
        for (RzUInt32 j = 0; j < def->clusterCount; j++) {
            // A forced cluster that no successor needs keeps an output mask of 0: it gets a slot
            // at this node but continues through no output.
            if (def->clusters[j].forcePresent != 0 &&
                RzRenderDependencyAdd(record, def->clusters[j].cluster, RZ_RENDER_REQ_NONE, 1, node) == nullptr) {
                return Fail(kErrNoScratch);
            }
        }
        for (RzUInt32 i = 0; i < node->outputCount; i++) {
            RzInt32 next = node->outputs[i];
            if (next < 0) {
                continue;
            }
            RzRenderDependencyRecord *nextRecord = RecordOf(pipeline, next);
            for (RzUInt32 j = 0; j < nextRecord->count; j++) {
                const RzRenderClusterDef *cluster = nextRecord->items[j].cluster;
                RzUInt32 validity = RzRenderNodeDefValidity(def, cluster, i);
                RzRenderDependency *item = nullptr;
                if (validity == RZ_RENDER_VALID_VALID) {
                    // If the node also takes the cluster as input, this returns that existing item
                    // with its requirement, so the incoming and outgoing data share one slot.
                    item = RzRenderDependencyAdd(record, cluster, RZ_RENDER_REQ_NONE, 1, node);
                    if (item == nullptr) {
                        return Fail(kErrNoScratch);
                    }
                } else if (validity == RZ_RENDER_VALID_UNCHANGED) {
                    // Can be null: this node may have lost the cluster in phase 1 while the
                    // successor still gets it from another input. No bit is set then.
                    item = RecordFind(record, cluster);
                }
                if (item != nullptr) {
                    // A cluster that continues through outputs 0 and 2 ends with mask 5. The limit
                    // of 32 outputs keeps the shift within the word.
                    item->outputMask |= 1u << i;
                }
            }
        }
    }
    return 0;
}

RzRenderClusterGroup *GroupRoot(RzRenderClusterGroup *group) {
    // The chain cannot loop, because groups are merged only when their roots differ.
    while (group->mergedInto != nullptr) {
        group = group->mergedInto;
    }
    return group;
}

// Phase 3, first node to last: the items that are one cluster instance flowing
// from a node to its successors share a group.
RzInt32 RzRenderDependencyGroup(RzRenderPipeline *pipeline, RzRenderScratch *scratch,
                                RzRenderClusterGroup **list) {
    *list = nullptr;
    for (RzUInt32 index = 0; index < pipeline->nodeCount; index++) {
        RzRenderNode *node = &pipeline->nodes[index];
        RzRenderDependencyRecord *record = node->sort->dependencies;
        for (RzUInt32 j = 0; j < record->count; j++) {
            RzRenderDependency *item = &record->items[j];
            // Items that a predecessor already put in a group keep it. The others begin an
            // instance here: the inputs of the first node and the clusters a node makes itself.
            if (item->group != nullptr) {
                continue;
            }
            RzRenderClusterGroup *group =
                static_cast<RzRenderClusterGroup *>(RzRenderScratchDown(scratch, sizeof(RzRenderClusterGroup)));
            if (group == nullptr) {
                return Fail(kErrNoScratch);
            }
            *group = RzRenderClusterGroup{item, nullptr, *list, nullptr};
            item->group = group;
            // New groups go to the front of the list, so groups begun at later nodes come first,
            // and phase 4 hands out slots in that order.
            item->nextInGroup = nullptr;
            *list = group;
        }
        for (RzUInt32 i = 0; i < node->outputCount; i++) {
            RzInt32 next = node->outputs[i];
            if (next < 0) {
                continue;
            }
            RzRenderDependencyRecord *nextRecord = RecordOf(pipeline, next);
            for (RzUInt32 j = 0; j < nextRecord->count; j++) {
                RzRenderDependency *item = &nextRecord->items[j];
                // An item without a requirement is made by the successor itself, so it is not the
                // instance arriving over this wire and gets its own group on that node's turn.
                if (item->requirement == RZ_RENDER_REQ_NONE) {
                    continue;
                }
                RzRenderDependency *source = RecordFind(record, item->cluster);
                if (source == nullptr || (source->outputMask & (1u << i)) == 0) {
                    continue;
                }
                if (item->group == nullptr) {
                    // The source's group may itself have been merged already. That does no harm,
                    // since phase 4 reaches it through the root's merged chain.
                    item->group = source->group;
                    item->nextInGroup = source->group->items;
                    source->group->items = item;
                    continue;
                }
                // The item was already reached from another input. When nodes A and B both feed C,
                // C's item joins A's group first; on B's turn the two groups become one, because C
                // can look for the cluster in only one slot.
                RzRenderClusterGroup *root = GroupRoot(item->group);
                RzRenderClusterGroup *merged = GroupRoot(source->group);
                if (root == merged) {
                    continue;
                }
                RzRenderClusterGroup *tail = root;
                while (tail->mergedNext != nullptr) {
                    tail = tail->mergedNext;
                }
                // Hanging the merged root on the tail brings its own chain along, so every group
                // stays reachable from the surviving root.
                tail->mergedNext = merged;
                merged->mergedInto = root;
                // Only roots may stay in the list; otherwise the merged group would be given a
                // second slot of its own.
                for (RzRenderClusterGroup **link = list; *link != nullptr; link = &(*link)->listNext) {
                    if (*link == merged) {
                        *link = merged->listNext;
                        break;
                    }
                }
                merged->listNext = nullptr;
            }
        }
    }
    return 0;
}

// Phase 4: each root group with its merged chain takes the lowest slot that
// none of the nodes it spans uses yet.
RzInt32 RzRenderDependencySlots(RzRenderPipeline *pipeline, RzRenderClusterGroup *list) {
    RzUInt32 slotCount = 0;
    for (RzRenderClusterGroup *root = list; root != nullptr; root = root->listNext) {
        RzUInt32 used = 0;
        for (RzRenderClusterGroup *group = root; group != nullptr; group = group->mergedNext) {
            for (RzRenderDependency *item = group->items; item != nullptr; item = item->nextInGroup) {
                // Collects the slots taken at every node the instance passes, because it must keep
                // one slot throughout. Groups that share no node may use the same slot.
                used |= item->record->usedSlots;
            }
        }
        // Has to precede the search, which would otherwise shift by 32, and that is undefined.
        if (used == 0xFFFFFFFFu) {
            // More clusters meet at one node than a 32-bit slot mask holds.
            return Fail(kErrNoScratch);
        }
        RzUInt32 slot = 0;
        // Example: nodes with slots 0 and 2 taken give 5, binary 101, so slot 1 is chosen.
        while ((used & (1u << slot)) != 0) {
            slot++;
        }
        for (RzRenderClusterGroup *group = root; group != nullptr; group = group->mergedNext) {
            for (RzRenderDependency *item = group->items; item != nullptr; item = item->nextInGroup) {
                item->slot = static_cast<RzInt32>(slot);
                // Marking the slot at every node of the instance is what keeps later groups off it
                // there.
                item->record->usedSlots |= 1u << slot;
            }
        }
        if (slot + 1 > slotCount) {
            slotCount = slot + 1;
        }
    }
    pipeline->slotCount = slotCount;
    return 0;
}

RzRenderPipelineCluster *FindPipelineCluster(RzRenderPipelineCluster *clusters, RzUInt32 count,
                                             const RzRenderClusterDef *cluster) {
    for (RzUInt32 i = 0; i < count; i++) {
        if (clusters[i].cluster == cluster) {
            return &clusters[i];
        }
    }
    return nullptr;
}

// Only returns the code; unlike Fail, it raises nothing here.
RzInt32 ScratchFailure() { return static_cast<RzInt32>(RZ_ERR_NO_MEMORY); }

// Phase 5: the closed pipeline's tables, taken upward from the scratch space.
RzInt32 RzRenderPipelineSlotTables(RzRenderPipeline *pipeline, RzRenderScratch *scratch,
                                   RzRenderClusterGroup *list) {
    // The tables below write only the entries in use and rely on the rest being zero or null. The
    // dependency records and groups lie above `down` and survive. All downward allocations must be
    // finished by now.
    std::memset(scratch->up, 0, static_cast<std::size_t>(scratch->down - scratch->up));
    RzUInt32 slotCount = pipeline->slotCount;

    // Header and cluster records are one allocation because RzRenderPacketClusters expects the
    // records directly behind the header.
    RzRenderPacket *packet = static_cast<RzRenderPacket *>(
        RzRenderScratchUp(scratch, sizeof(RzRenderPacket) + slotCount * sizeof(RzRenderCluster)));
    if (packet == nullptr) {
        return ScratchFailure();
    }
    packet->clusterCount = static_cast<RzUInt16>(slotCount);
    packet->pipeline = pipeline;
    pipeline->packet = packet;
    pipeline->packetState = RZ_RENDER_PACKET_NONE;

    // One pipeline cluster per distinct cluster definition, in group-list order.
    RzUInt32 distinct = 0;
    // Counted first so that the array can be taken in one piece. The same cluster can head several
    // groups, for instance when two nodes each make it anew, yet gets one entry. All items of a
    // group share one cluster, so its first item stands for it.
    for (RzRenderClusterGroup *group = list; group != nullptr; group = group->listNext) {
        bool seen = false;
        for (RzRenderClusterGroup *other = list; other != group; other = other->listNext) {
            seen = seen || other->items->cluster == group->items->cluster;
        }
        distinct += seen ? 0 : 1;
    }
    RzRenderPipelineCluster *clusters = nullptr;
    if (distinct > 0) {
        clusters = static_cast<RzRenderPipelineCluster *>(
            RzRenderScratchUp(scratch, distinct * sizeof(RzRenderPipelineCluster)));
        if (clusters == nullptr) {
            return ScratchFailure();
        }
    }
    RzUInt32 made = 0;
    for (RzRenderClusterGroup *group = list; group != nullptr; group = group->listNext) {
        const RzRenderClusterDef *cluster = group->items->cluster;
        if (FindPipelineCluster(clusters, made, cluster) == nullptr) {
            clusters[made++] = RzRenderPipelineCluster{cluster, cluster->attributes};
        }
    }

    for (RzUInt32 index = 0; index < pipeline->nodeCount; index++) {
        RzRenderNode *node = &pipeline->nodes[index];
        const RzRenderNodeDef *def = node->def;
        // Without slots no record holds an item, so nothing below indexes the absent table.
        if (slotCount > 0) {
            node->slotClusters = static_cast<RzRenderPipelineCluster **>(
                RzRenderScratchUp(scratch, slotCount * sizeof(RzRenderPipelineCluster *)));
            if (node->slotClusters == nullptr) {
                return ScratchFailure();
            }
        }
        // One entry more than there are slots, so it is needed even when the slot count is 0.
        node->slotContinuations =
            static_cast<RzUInt32 *>(RzRenderScratchUp(scratch, (slotCount + 1) * sizeof(RzUInt32)));
        if (node->slotContinuations == nullptr) {
            return ScratchFailure();
        }
        if (def->clusterCount > 0) {
            node->inputToSlot = static_cast<RzInt32 *>(RzRenderScratchUp(scratch, def->clusterCount * sizeof(RzInt32)));
            if (node->inputToSlot == nullptr) {
                return ScratchFailure();
            }
        }
        if (def->privateDataSize > 0) {
            node->privateData = RzRenderScratchUp(scratch, def->privateDataSize);
            if (node->privateData == nullptr) {
                return ScratchFailure();
            }
        }
        RzRenderDependencyRecord *record = node->sort->dependencies;
        // Starts with all bits set, so a node that carries no cluster keeps 0xFFFFFFFF. With masks
        // 3 and 1 the result is 1: only output 0 lets every cluster through.
        RzUInt32 continuesAll = 0xFFFFFFFFu;
        for (RzUInt32 j = 0; j < record->count; j++) {
            RzRenderDependency *item = &record->items[j];
            // By now every item has a slot, since phase 3 put each in a group and phase 4 covered
            // all groups.
            node->slotClusters[item->slot] = FindPipelineCluster(clusters, made, item->cluster);
            node->slotContinuations[item->slot + 1] = item->outputMask;
            continuesAll &= item->outputMask;
        }
        node->slotContinuations[0] = continuesAll;
        for (RzUInt32 k = 0; k < def->clusterCount; k++) {
            node->inputToSlot[k] = -1;
            // Example: with slots {B, none, A} and a definition listing A, B and C, the table
            // becomes {2, 0, -1}. C stays -1 because this node neither needs nor supplies it.
            for (RzUInt32 s = 0; s < slotCount; s++) {
                if (node->slotClusters[s] != nullptr && node->slotClusters[s]->cluster == def->clusters[k].cluster) {
                    node->inputToSlot[k] = static_cast<RzInt32>(s);
                    break;
                }
            }
        }
    }

    // What the first node needs from the caller.
    RzRenderDependencyRecord *first = pipeline->nodes[0].sort->dependencies;
    RzUInt32 count = 0;
    for (RzUInt32 j = 0; j < first->count; j++) {
        // Items without a requirement are supplied by the first node itself and are not asked of
        // the caller.
        count += first->items[j].requirement != RZ_RENDER_REQ_NONE ? 1 : 0;
    }
    pipeline->inputRequirementCount = count;
    pipeline->inputRequirements = nullptr;
    if (count > 0) {
        RzRenderInputRequirement *requirements = static_cast<RzRenderInputRequirement *>(
            RzRenderScratchUp(scratch, count * sizeof(RzRenderInputRequirement)));
        if (requirements == nullptr) {
            return ScratchFailure();
        }
        RzUInt32 n = 0;
        for (RzUInt32 j = 0; j < first->count; j++) {
            const RzRenderDependency *item = &first->items[j];
            if (item->requirement != RZ_RENDER_REQ_NONE) {
                requirements[n++] = RzRenderInputRequirement{item->cluster, item->requirement, item->slot};
            }
        }
        // Whole entries are sorted, so each keeps its requirement and slot.
        RzRenderSortByKey(requirements, count, sizeof(RzRenderInputRequirement),
                          offsetof(RzRenderInputRequirement, cluster));
        pipeline->inputRequirements = requirements;
    }
    return 0;
}

}  // namespace

// Compares addresses, so two definitions with equal names are different clusters. Returns -1 if
// the cluster is not listed.
RzInt32 RzRenderNodeDefClusterIndex(const RzRenderNodeDef *def, const RzRenderClusterDef *cluster) {
    for (RzUInt32 j = 0; j < def->clusterCount; j++) {
        if (def->clusters[j].cluster == cluster) {
            return static_cast<RzInt32>(j);
        }
    }
    return -1;
}

RzUInt32 RzRenderNodeDefValidity(const RzRenderNodeDef *def, const RzRenderClusterDef *cluster, RzUInt32 output) {
    const RzRenderOutputSpec *description = &def->outputs[output];
    RzInt32 k = RzRenderNodeDefClusterIndex(def, cluster);
    // A listed cluster uses the output's own table; an unlisted one, or any cluster on an output
    // without a table, gets `otherValidity`. The output index is not checked, so the caller must
    // keep it within the definition's outputs.
    if (k >= 0 && description->validity != nullptr) {
        return description->validity[k];
    }
    return description->otherValidity;
}

RzUInt32 RzRenderPipelineClusterCount(const RzRenderPipeline *pipeline) {
    RzUInt32 count = 0;
    for (RzUInt32 i = 0; i < pipeline->nodeCount; i++) {
        const RzRenderNodeDef *def = pipeline->nodes[i].def;
        for (RzUInt32 j = 0; j < def->clusterCount; j++) {
            const RzRenderClusterDef *cluster = def->clusters[j].cluster;
            // This count is taken before ChaseNeeds rejects null clusters, so it has to skip them
            // itself.
            if (cluster == nullptr) {
                continue;
            }
            // Counts a cluster only where it first appears, looking in its own definition and then
            // in earlier nodes. Nodes listing {A, B} and {B, C} give 3.
            bool seen = RzRenderNodeDefClusterIndex(def, cluster) < static_cast<RzInt32>(j);
            for (RzUInt32 k = 0; k < i && !seen; k++) {
                seen = RzRenderNodeDefClusterIndex(pipeline->nodes[k].def, cluster) >= 0;
            }
            count += seen ? 0 : 1;
        }
    }
    return count;
}

std::size_t RzRenderDependencySpace(const RzRenderPipeline *pipeline, RzUInt32 clusterCount) {
    std::size_t nodes = pipeline->nodeCount;
    std::size_t items = nodes * clusterCount;
    // An upper bound: a slot needs at least one item, and the mask allows 32. Three nodes with 4
    // clusters give 12 items and 12 slots; twelve nodes give 48 items but 32 slots.
    std::size_t slots = items < kMaxSlots ? items : kMaxSlots;
    // Downward: one record per node, one group per item at most.
    std::size_t space = nodes * (RzRenderBlockAlign(sizeof(RzRenderDependencyRecord)) +
                                 RzRenderBlockAlign(clusterCount * sizeof(RzRenderDependency)));
    // The worst case is that no item shares a group. Any allocation added to the chasing phases
    // needs its share in this sum, rounded block by block as here.
    space += items * RzRenderBlockAlign(sizeof(RzRenderClusterGroup));
    // Upward: packet, pipeline clusters, per-node tables, input requirements.
    space += RzRenderBlockAlign(sizeof(RzRenderPacket) + slots * sizeof(RzRenderCluster));
    space += RzRenderBlockAlign(clusterCount * sizeof(RzRenderPipelineCluster));
    for (RzUInt32 i = 0; i < pipeline->nodeCount; i++) {
        const RzRenderNodeDef *def = pipeline->nodes[i].def;
        space += RzRenderBlockAlign(slots * sizeof(RzRenderPipelineCluster *));
        space += RzRenderBlockAlign((slots + 1) * sizeof(RzUInt32));
        space += RzRenderBlockAlign(def->clusterCount * sizeof(RzInt32));
        space += RzRenderBlockAlign(def->privateDataSize);
    }
    space += RzRenderBlockAlign(clusterCount * sizeof(RzRenderInputRequirement));
    return space;
}

RzInt32 RzRenderDependencyChase(RzRenderPipeline *pipeline, RzRenderScratch *scratch) {
    // Serves as the capacity of each record, so it must equal the count given to
    // RzRenderDependencySpace when the scratch space was sized.
    RzUInt32 clusterCount = RzRenderPipelineClusterCount(pipeline);
    RzInt32 code = ChaseNeeds(pipeline, scratch, clusterCount);
    // Each phase builds on what the one before left in the records, so the order is fixed; the
    // first non-zero code is returned.
    if (code == 0) {
        code = RzRenderDependencyOutputMasks(pipeline);
    }
    RzRenderClusterGroup *list = nullptr;
    if (code == 0) {
        code = RzRenderDependencyGroup(pipeline, scratch, &list);
    }
    if (code == 0) {
        code = RzRenderDependencySlots(pipeline, list);
    }
    if (code == 0) {
        code = RzRenderPipelineSlotTables(pipeline, scratch, list);
    }
    return code;
}
