// Rendering pipelines: the pipeline module (engine module 0x409), editing,
// closing and running pipelines, and the packet that travels with a run.
//
// A pipeline keeps everything in one private block. While it is editable the
// block holds room for the maximum number of nodes: the node records, then a
// 32-entry output area per node position, then a sort record per position.
// Closing sorts the nodes in place, packs their outputs behind the node array,
// builds the slot tables in the free space and shrinks the block to what the
// closed pipeline uses.
#include "pipe/p2/p2core.h"

#include <cstring>

#include "badevice.h"
#include "pipe/p2/p2private.h"
#include "rzmodules.h"

namespace {

// The pipeline module's own codes (plug-in id 1).
const RzInt32 kErrCycle = 28;
// Raised by closing when a node other than the entry node has no incoming output, since the sort
// could not reach it from the entry.
const RzInt32 kErrNoInput = 34;
const RzInt32 kErrEntryNode = 36;
const RzInt32 kErrTooManyClusters = 40;
const RzInt32 kErrTooManyOutputs = 41;
const RzInt32 kErrTooManyNodes = 42;
const RzInt32 kErrNotEditable = 52;

// Passed to RzRenderHeapCreate when the module opens; the one heap made there serves every run.
const RzUInt32 kHeapSize = 4096;
const RzUInt32 kPipelinesPerBlock = 64;

const RzMemoryHint kPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_PIPELINE_MODULE);
const RzMemoryHint kPipelineHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_PIPELINE_MODULE);
const RzMemoryHint kBlockHint = RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_PIPELINE_MODULE);
const RzMemoryHint kBlockResizeHint =
    RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_PIPELINE_MODULE);

// Negative until registration succeeds. Module open refuses to work while it is negative.
RzInt32 gModuleOffset = -1;
RzBool gOpened = RZ_FALSE;
// Exists from module open to module close. Runs hand it to node bodies in their call parameters,
// and ClearCluster returns owned cluster data to it.
RzRenderHeap *gHeap = nullptr;

// What the running pipeline's node bodies see. A nested run saves it and puts
// it back, so the outer run continues with its own pipeline and success flag.
struct RunState {
    // Null while no run is in progress; RzRenderNodeDispatch and RzRenderPipelineMarkFailed test
    // it for that.
    RzRenderPipeline *pipeline;
    RzBool success;
    RzRenderCallParams params;
};
RunState gRun = {nullptr, RZ_FALSE, {nullptr, nullptr}};

// Returns null unless the module is open, so callers test the result instead of gOpened.
RzRenderPipelineModuleData *ModuleData() {
    if (!gOpened) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(gModuleOffset, RzRenderPipelineModuleData);
}

// The edit layout is computed from this value each time and stored nowhere, so it must stay the
// same while a pipeline is editable. If it changed, OutputArea and SortArea would point at other
// places than the ones already filled.
RzUInt32 MaxNodes() {
    RzRenderPipelineModuleData *data = ModuleData();
    return data != nullptr ? data->maxNodes : RZ_RENDER_MAX_NODES;
}

template <typename T = RzRenderPipeline>
T *FailCore(RzInt32 code) {
    return RzErrorNullModule<T>(RZ_PLUGIN_CORE, code);
}

// --- Editing space ---------------------------------------------------------

std::size_t EditSpace() {
    // Sized for the maximum, not for the nodes present, so appending needs no reallocation. With
    // 32 outputs of 4 bytes, each position takes 128 bytes of output area whatever its node uses.
    return MaxNodes() * (sizeof(RzRenderNode) + RZ_RENDER_MAX_OUTPUTS * sizeof(RzInt32) +
                         sizeof(RzRenderNodeSortRecord));
}

// Areas are found by position, not by node: position 3 starts at entry 96 of the output areas.
// Code that moves a node must therefore move its outputs to the new position's area as well.
RzInt32 *OutputArea(RzRenderPipeline *pipeline, RzUInt32 position) {
    RzUInt8 *areas = reinterpret_cast<RzUInt8 *>(pipeline->nodes) + MaxNodes() * sizeof(RzRenderNode);
    return reinterpret_cast<RzInt32 *>(areas) + position * RZ_RENDER_MAX_OUTPUTS;
}

// The sort records start behind the output areas of all possible positions, not just of those in
// use.
RzRenderNodeSortRecord *SortArea(RzRenderPipeline *pipeline, RzUInt32 position) {
    RzUInt8 *sorts = reinterpret_cast<RzUInt8 *>(pipeline->nodes) +
                     MaxNodes() * (sizeof(RzRenderNode) + RZ_RENDER_MAX_OUTPUTS * sizeof(RzInt32));
    return reinterpret_cast<RzRenderNodeSortRecord *>(sorts) + position;
}

// Puts the pipeline's block into the edit layout: every node's outputs in
// its position's output area (the rest of the area unconnected), every sort
// record zeroed in its position's place, the closed-form tables forgotten.
// The block must hold the editing space. Packed outputs lie in node order
// below the areas, so moving them from the last node to the first never
// overwrites outputs still to be moved.
void EditLayout(RzRenderPipeline *pipeline) {
    for (RzInt32 i = static_cast<RzInt32>(pipeline->nodeCount) - 1; i >= 0; i--) {
        RzRenderNode *node = &pipeline->nodes[i];
        RzInt32 *area = OutputArea(pipeline, static_cast<RzUInt32>(i));
        // Closing sets outputs to null for a node without outputs, so null means there is nothing
        // to keep.
        RzUInt32 kept = node->outputs != nullptr ? node->outputCount : 0;
        // After a close that failed before compaction the outputs are still in their area and need
        // no move. Otherwise source and target may overlap, hence memmove.
        if (kept > 0 && node->outputs != area) {
            std::memmove(area, node->outputs, kept * sizeof(RzInt32));
        }
        for (RzUInt32 j = kept; j < RZ_RENDER_MAX_OUTPUTS; j++) {
            area[j] = -1;
        }
        node->outputs = area;
        // These tables lie in the space the edit layout takes over, so pointers to them must not
        // survive. The initData pointer is kept: it is a separate allocation and is needed when
        // the pipeline is closed again.
        node->slotClusters = nullptr;
        node->slotContinuations = nullptr;
        node->privateData = nullptr;
        node->inputToSlot = nullptr;
    }
    for (RzUInt32 i = 0; i < pipeline->nodeCount; i++) {
        RzRenderNodeSortRecord *sort = SortArea(pipeline, i);
        *sort = RzRenderNodeSortRecord{0, 0, nullptr};
        pipeline->nodes[i].sort = sort;
    }
    pipeline->slotCount = 0;
    pipeline->packet = nullptr;
    pipeline->packetState = RZ_RENDER_PACKET_NONE;
    pipeline->inputRequirementCount = 0;
    pipeline->inputRequirements = nullptr;
}

// Moves a pointer into the old block to the same place in the new one.
template <typename T>
void Relocate(T *&pointer, RzUIntPtr oldBase, RzUIntPtr oldSize, RzUInt8 *newBase) {
    // Works on integers because the old block may be gone by now. With old base 1000, size 200 and
    // new base 5000, a pointer to 1040 becomes 5040. Null and addresses outside 1000 to 1199 stay
    // as they are.
    RzUIntPtr value = reinterpret_cast<RzUIntPtr>(pointer);
    if (pointer != nullptr && value >= oldBase && value < oldBase + oldSize) {
        pointer = reinterpret_cast<T *>(newBase + (value - oldBase));
    }
}

// Reallocates the private block; every pointer the pipeline, its nodes and its
// packet hold into the block follows. On failure (0x80000013 unless quiet)
// the block is unchanged.
RzBool BlockResize(RzRenderPipeline *pipeline, std::size_t size, bool quiet = false) {
    // Both values are taken before the reallocation, which is the last moment the old address and
    // size are known together.
    RzUIntPtr oldBase = reinterpret_cast<RzUIntPtr>(pipeline->privateBlock);
    RzUIntPtr oldSize = pipeline->privateBlockSize;
    void *block = RzRealloc(pipeline->privateBlock, size, kBlockResizeHint);
    if (block == nullptr) {
        if (!quiet) {
            RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        }
        return RZ_FALSE;
    }
    RzUInt8 *newBase = static_cast<RzUInt8 *>(block);
    pipeline->privateBlock = block;
    pipeline->privateBlockSize = static_cast<RzUInt32>(size);
    // The node array lies at the very start of the block, so it needs no relocation. The loops
    // below already read the nodes through their new address.
    pipeline->nodes = static_cast<RzRenderNode *>(block);
    Relocate(pipeline->packet, oldBase, oldSize, newBase);
    Relocate(pipeline->inputRequirements, oldBase, oldSize, newBase);
    for (RzUInt32 i = 0; i < pipeline->nodeCount; i++) {
        RzRenderNode *node = &pipeline->nodes[i];
        Relocate(node->outputs, oldBase, oldSize, newBase);
        Relocate(node->slotClusters, oldBase, oldSize, newBase);
        // The table pointer was moved on the line before, so its entries are read from the new
        // block; each entry may itself point into the block and has to follow.
        if (node->slotClusters != nullptr) {
            for (RzUInt32 s = 0; s < pipeline->slotCount; s++) {
                Relocate(node->slotClusters[s], oldBase, oldSize, newBase);
            }
        }
        Relocate(node->slotContinuations, oldBase, oldSize, newBase);
        Relocate(node->privateData, oldBase, oldSize, newBase);
        Relocate(node->inputToSlot, oldBase, oldSize, newBase);
        Relocate(node->sort, oldBase, oldSize, newBase);
    }
    // The packet pointer was relocated above, before anything is read through it. Its table
    // pointers and the cluster pointers of its slots then follow in the same way.
    RzRenderPacket *packet = pipeline->packet;
    if (packet != nullptr) {
        Relocate(packet->inputToSlot, oldBase, oldSize, newBase);
        Relocate(packet->slotContinuations, oldBase, oldSize, newBase);
        Relocate(packet->slotClusters, oldBase, oldSize, newBase);
        RzRenderCluster *clusters = RzRenderPacketClusters(packet);
        for (RzUInt32 s = 0; s < packet->clusterCount; s++) {
            Relocate(clusters[s].cluster, oldBase, oldSize, newBase);
        }
    }
    return RZ_TRUE;
}

// --- Node definitions' counts ----------------------------------------------

void DefRelease(RzRenderNodeDef *def, bool mayFree) {
    // refCount counts the nodes that name the definition, useCount the nodes that are initialised.
    // Appending raises the first, closing the second.
    if (def->refCount > 0) {
        def->refCount--;
    }
    // Freed only when no node of any pipeline names it any more.
    if (mayFree && def->refCount == 0 && def->useCount == 0 && def->owned != 0) {
        RzEngineFree(def);
    }
}

// Pipeline-node term, then the definition's term when its last initialised
// node goes.
void NodeTerminate(RzRenderNode *node) {
    // Has to run before DefRelease, which may free the definition that holds the callbacks.
    RzRenderNodeDef *def = node->def;
    if (def == nullptr) {
        return;
    }
    if (def->nodeTerm != nullptr) {
        def->nodeTerm(node);
    }
    // Mirrors closing, which calls init when useCount goes from 0 to 1. With initialised nodes in
    // two pipelines, the definition's term waits for the second one to go.
    if (def->useCount > 0 && --def->useCount == 0 && def->term != nullptr) {
        def->term(def);
    }
}

// Clears pointer and size along with the free, so a second call on the same node does nothing.
void NodeFreeInitData(RzRenderNode *node) {
    if (node->initData != nullptr) {
        RzEngineFree(node->initData);
    }
    node->initData = nullptr;
    node->initDataSize = 0;
}

// Removes node `index` of an editable pipeline and closes the gap.
void EditableNodeRemove(RzRenderPipeline *pipeline, RzUInt32 index, bool mayFreeDef) {
    // Calls no term callbacks, because the nodes of an editable pipeline are not initialised.
    RzRenderNode *node = &pipeline->nodes[index];
    NodeFreeInitData(node);
    if (node->def != nullptr) {
        DefRelease(node->def, mayFreeDef);
    }
    RzUInt32 last = pipeline->nodeCount - 1;
    for (RzUInt32 i = index; i < last; i++) {
        RzRenderNode *to = &pipeline->nodes[i];
        // The record copy below overwrites these two pointers, so they are saved first. Afterwards
        // the follower's outputs and sort record are copied into this position's own places, which
        // keeps areas tied to positions.
        RzInt32 *area = to->outputs;
        RzRenderNodeSortRecord *sort = to->sort;
        *to = pipeline->nodes[i + 1];
        std::memcpy(area, to->outputs, RZ_RENDER_MAX_OUTPUTS * sizeof(RzInt32));
        *sort = *to->sort;
        to->outputs = area;
        to->sort = sort;
    }
    // The last record is now a duplicate of its predecessor, or the removed node itself. Clearing
    // it leaves a single holder of each initData pointer.
    pipeline->nodes[last] = RzRenderNode{};
    pipeline->nodeCount = last;
    // Renumbers the outputs for the closed gap. Removing node 2 turns an output to 2 into -1 and
    // an output to 5 into 4, while an output to 1 stays.
    for (RzUInt32 i = 0; i < pipeline->nodeCount; i++) {
        RzRenderNode *other = &pipeline->nodes[i];
        for (RzUInt32 j = 0; j < other->outputCount; j++) {
            RzInt32 target = other->outputs[j];
            if (target == static_cast<RzInt32>(index)) {
                other->outputs[j] = -1;
            } else if (target > static_cast<RzInt32>(index)) {
                other->outputs[j] = target - 1;
            }
        }
    }
    // If the entry node itself is removed, the index stays and names the node that moved into its
    // place. If it was the last node, the index is now out of range, and closing refuses that
    // unless the pipeline is empty.
    if (pipeline->entryNode > index) {
        pipeline->entryNode--;
    }
}

// Removes node `index` of a closed pipeline (its nodes are initialised).
void ClosedNodeRemove(RzRenderPipeline *pipeline, RzUInt32 index) {
    // Leaves the gap open and does not renumber outputs, so it suits only removal from the last
    // node down, as RzRenderPipelineDelete does it.
    RzRenderNode *node = &pipeline->nodes[index];
    // Terminated first, while the definition and the node's initData still exist for the
    // callbacks.
    NodeTerminate(node);
    if (node->def != nullptr) {
        DefRelease(node->def, true);
    }
    NodeFreeInitData(node);
    *node = RzRenderNode{};
    pipeline->nodeCount--;
}

// --- Closing ---------------------------------------------------------------

// Trades the nodes at two positions (records, output areas, sort records);
// every output that named one position names the other.
void NodeSwap(RzRenderPipeline *pipeline, RzUInt32 a, RzUInt32 b) {
    RzRenderNode *na = &pipeline->nodes[a];
    RzRenderNode *nb = &pipeline->nodes[b];
    RzRenderNode saved = *na;
    *na = *nb;
    *nb = saved;
    // The record swap traded the pointers too. They are set back to their own positions here, and
    // the contents behind them are traded next.
    na->outputs = OutputArea(pipeline, a);
    nb->outputs = OutputArea(pipeline, b);
    na->sort = SortArea(pipeline, a);
    nb->sort = SortArea(pipeline, b);
    for (RzUInt32 j = 0; j < RZ_RENDER_MAX_OUTPUTS; j++) {
        RzInt32 t = na->outputs[j];
        na->outputs[j] = nb->outputs[j];
        nb->outputs[j] = t;
    }
    RzRenderNodeSortRecord sort = *na->sort;
    *na->sort = *nb->sort;
    *nb->sort = sort;
    // Runs after the contents are in place, so the outputs of the two swapped nodes are renumbered
    // too. For a swap of 1 and 4, an output to 4 becomes 1. The else keeps an output just changed
    // from a to b from being changed back.
    for (RzUInt32 i = 0; i < pipeline->nodeCount; i++) {
        RzRenderNode *node = &pipeline->nodes[i];
        for (RzUInt32 j = 0; j < node->outputCount; j++) {
            if (node->outputs[j] == static_cast<RzInt32>(a)) {
                node->outputs[j] = static_cast<RzInt32>(b);
            } else if (node->outputs[j] == static_cast<RzInt32>(b)) {
                node->outputs[j] = static_cast<RzInt32>(a);
            }
        }
    }
}

// Depth-first placement: a node is placed once all of its inputs are.
void TopologicalVisit(RzRenderPipeline *pipeline, RzUInt32 index, RzUInt32 *place) {
    // Positions below *place are final. The node comes from *place or above, so the swap disturbs
    // no placed node.
    if (index != *place) {
        NodeSwap(pipeline, index, *place);
    }
    RzUInt32 placed = (*place)++;
    RzRenderNode *node = &pipeline->nodes[placed];
    // Each target is read afresh, because the visits below swap nodes and renumber outputs as they
    // go. The node pointer stays good, since those swaps touch only positions above its own.
    for (RzUInt32 j = 0; j < node->outputCount; j++) {
        RzInt32 target = node->outputs[j];
        if (target < 0) {
            continue;
        }
        RzRenderNodeSortRecord *sort = pipeline->nodes[target].sort;
        // Counts the inputs placed so far. With 0 feeding 1 and 2, and both feeding 3, node 3 has
        // in-degree 2: the visit from 1 raises it to 1 and passes on, the visit from 2 raises it
        // to 2 and places it. Nodes on a cycle do not get there and stay unplaced.
        if (++sort->visited == sort->inDegree) {
            TopologicalVisit(pipeline, static_cast<RzUInt32>(target), place);
        }
    }
}

// Terminates the initialised nodes from `from` to the last.
void UndoInit(RzRenderPipeline *pipeline, RzUInt32 from) {
    // Closing initialises from the last node to the first, so when node i fails, the initialised
    // ones are exactly those from i + 1 on.
    for (RzUInt32 i = from; i < pipeline->nodeCount; i++) {
        NodeTerminate(&pipeline->nodes[i]);
    }
}

// The pipeline stays editable. If the sort had already run, the nodes remain in sorted order with
// the entry node at 0, so node indices taken before the close may no longer hold.
RzRenderPipeline *CloseFail(RzRenderPipeline *pipeline) {
    EditLayout(pipeline);
    return nullptr;
}

void ClearCluster(RzRenderCluster *cluster) {
    // Data flagged as not owned belongs to someone else: the slot forgets it without freeing it.
    // The flag has to be tested before the flags are cleared below.
    if (cluster->data != nullptr && (cluster->flags & RZ_RENDER_CLUSTER_NOT_OWNED) == 0) {
        RzRenderHeapFree(gHeap, cluster->data);
    }
    cluster->flags = 0;
    cluster->flags2 = 0;
    cluster->data = nullptr;
    cluster->extra[0] = 0;
    cluster->extra[1] = 0;
    cluster->cluster = nullptr;
}

// --- Module callbacks ------------------------------------------------------

void *PipelineModuleOpen(void *object, RzInt32 offset, RzInt32) {
    gModuleOffset = offset;
    // A null return reports to the engine that the module failed to open.
    return RzRenderPipelineModuleOpen() ? object : nullptr;
}

void *PipelineModuleClose(void *object, RzInt32 offset, RzInt32) {
    gModuleOffset = offset;
    RzRenderPipelineModuleClose();
    return object;
}

}  // namespace

// --- Module ----------------------------------------------------------------

RzInt32 RzPipelineModuleRegister(void) {
    // Reserves room for the module data in the engine's own storage, found again through the
    // returned offset. A negative offset means that registration failed.
    RzInt32 offset = RzEngineAddExtension(sizeof(RzRenderPipelineModuleData), RZ_ID_PIPELINE_MODULE,
                                          PipelineModuleOpen, PipelineModuleClose);
    if (offset >= 0) {
        gModuleOffset = offset;
    }
    return offset;
}

RzBool RzRenderPipelineModuleOpen(void) {
    // Opening twice is an error, unlike closing twice, which succeeds.
    if (gOpened || gModuleOffset < 0) {
        return RZ_FALSE;
    }
    gHeap = RzRenderHeapCreate(kHeapSize);
    if (gHeap == nullptr) {
        return RZ_FALSE;
    }
    // ModuleData still returns null here, as gOpened is set only at the end, so the data is
    // reached through the offset directly.
    RzRenderPipelineModuleData *data = RZ_ENGINE_DATA(gModuleOffset, RzRenderPipelineModuleData);
    std::memset(data, 0, sizeof(*data));
    data->pipelinePool =
        RzEntryPoolNew(sizeof(RzRenderPipeline), kPipelinesPerBlock, alignof(RzRenderPipeline), kPoolHint);
    if (data->pipelinePool == nullptr) {
        // The heap was created first and has to be undone here, since a failed open leaves gOpened
        // false and a later close would return at once.
        RzRenderHeapDestroy(gHeap);
        gHeap = nullptr;
        return RZ_FALSE;
    }
    data->maxNodes = RZ_RENDER_MAX_NODES;
    RzRenderStateRecordGetDefault(&data->defaultRenderState);
    data->reserved[0] = 0;
    data->reserved[1] = 0;
    gRun = RunState{nullptr, RZ_FALSE, {nullptr, nullptr}};
    gOpened = RZ_TRUE;
    return RZ_TRUE;
}

RzBool RzRenderPipelineModuleClose(void) {
    // Also covers a close after a failed open, when there is nothing to release.
    if (!gOpened) {
        return RZ_TRUE;
    }
    RzRenderPipelineModuleData *data = ModuleData();
    if (data->pipelinePool != nullptr) {
        // Neither the pipelines' private blocks nor their counts on definitions are released here.
        // RzRenderPipelineDelete does that and has to run before the module closes.
        RzEntryPoolDelete(data->pipelinePool);
        data->pipelinePool = nullptr;
    }
    RzRenderHeapDestroy(gHeap);
    gHeap = nullptr;
    gOpened = RZ_FALSE;
    return RZ_TRUE;
}

RzRenderPipelineModuleData *RzRenderPipelineModuleGetData(void) { return ModuleData(); }

RzWorldPipeData *RzWorldPipeDataGet(void) {
    RzRenderPipelineModuleData *data = ModuleData();
    return data != nullptr ? &data->worldPipes : nullptr;
}

RzRenderHeap *RzRenderHeapGetGlobal(void) { return gHeap; }

RzRenderStateRecord *RzRenderPipelineDefaultStateRecord(void) {
    // Tests the state of the engine rather than gOpened, because the record lies in the engine's
    // storage and is found by offset alone.
    if (gModuleOffset < 0 || RzEngineGetStatus() < RZ_ENGINE_OPENED || RzEngineOpenCount() == 0) {
        return nullptr;
    }
    return &RZ_ENGINE_DATA(gModuleOffset, RzRenderPipelineModuleData)->defaultRenderState;
}

// --- Pipelines -------------------------------------------------------------

RzRenderPipeline *RzRenderPipelineNew(void) {
    RzRenderPipelineModuleData *data = ModuleData();
    // A module that is not open is treated like an exhausted pool: both report no memory.
    void *entry = data != nullptr ? RzEntryPoolAlloc(data->pipelinePool, kPipelineHint) : nullptr;
    if (entry == nullptr) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_NO_MEMORY);
    }
    // The new pipeline has no private block yet; the first RzRenderPipelineOpenEdit allocates it.
    RzRenderPipeline *pipeline = static_cast<RzRenderPipeline *>(entry);
    *pipeline = RzRenderPipeline{};
    return pipeline;
}

void RzRenderPipelineDelete(RzRenderPipeline *pipeline) {
    if (pipeline == nullptr) {
        return;
    }
    // Nodes of an editable pipeline are not initialised and are just dropped, while those of a
    // closed one are terminated first. Both loops run from the last node down, so nothing has to
    // be shifted.
    if (pipeline->editable) {
        while (pipeline->nodeCount > 0) {
            EditableNodeRemove(pipeline, pipeline->nodeCount - 1, true);
        }
    } else {
        for (RzUInt32 i = pipeline->nodeCount; i > 0; i--) {
            ClosedNodeRemove(pipeline, i - 1);
        }
    }
    pipeline->nodes = nullptr;
    if (pipeline->privateBlock != nullptr) {
        RzEngineFree(pipeline->privateBlock);
    }
    pipeline->privateBlock = nullptr;
    pipeline->privateBlockSize = 0;
    RzRenderPipelineModuleData *data = ModuleData();
    if (data != nullptr) {
        RzEntryPoolFree(data->pipelinePool, pipeline);
    }
}

RzRenderPipeline *RzRenderPipelineOpenEdit(RzRenderPipeline *pipeline) {
    if (pipeline == nullptr) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_NULL_ARGUMENT);
    }
    // Opening a pipeline that is already editable succeeds and changes nothing.
    if (pipeline->editable) {
        return pipeline;
    }
    std::size_t size = EditSpace();
    if (pipeline->nodes == nullptr) {
        void *block = RzMalloc(size, kBlockHint);
        if (block == nullptr) {
            return RzErrorNull<RzRenderPipeline>(RZ_ERR_NO_MEMORY);
        }
        pipeline->privateBlock = block;
        pipeline->privateBlockSize = static_cast<RzUInt32>(size);
        pipeline->nodes = static_cast<RzRenderNode *>(block);
        pipeline->nodeCount = 0;
    } else {
        // Grow before anything changes, so a refusal leaves the pipeline closed
        // and intact; terminate the nodes while their private data still holds.
        if (pipeline->privateBlockSize < size && !BlockResize(pipeline, size)) {
            return nullptr;
        }
        // Balances the useCount that closing raised for each node; the next close initialises them
        // all again.
        for (RzUInt32 i = 0; i < pipeline->nodeCount; i++) {
            NodeTerminate(&pipeline->nodes[i]);
        }
        EditLayout(pipeline);
    }
    pipeline->editable = 1;
    return pipeline;
}

RzRenderPipeline *RzRenderPipelineAppendNodeArray(RzRenderPipeline *pipeline, RzInt32 *firstIndex,
                                                  RzRenderNodeDef *const *defs, RzUInt32 count) {
    if (pipeline == nullptr) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_NULL_ARGUMENT);
    }
    if (!pipeline->editable) {
        return FailCore(kErrNotEditable);
    }
    // Returns null without setting an error, unlike the checks above.
    if (defs == nullptr || count == 0 || defs[0] == nullptr) {
        return nullptr;
    }
    RzUInt32 n = 0;
    // The list ends at its first null entry: a count of 5 with null at index 2 appends two nodes.
    while (n < count && defs[n] != nullptr) {
        n++;
    }
    RzUInt32 maxNodes = MaxNodes();
    if (pipeline->nodeCount + n > maxNodes) {
        return FailCore(kErrTooManyNodes);
    }
    RzUInt32 start = pipeline->nodeCount;
    bool failed = false;
    for (RzUInt32 k = 0; k < n && !failed; k++) {
        RzRenderNodeDef *def = defs[k];
        // The later steps rest on these limits: an output area has a fixed number of entries, and
        // RzRenderNodeOutput makes a 32-bit mask by shifting by the output number.
        if (def->outputCount > RZ_RENDER_MAX_OUTPUTS) {
            RzErrorSet(RZ_PLUGIN_CORE, kErrTooManyOutputs);
            failed = true;
        }
        if (def->clusterCount > RZ_RENDER_MAX_CLUSTERS_OF_INTEREST) {
            RzErrorSet(RZ_PLUGIN_CORE, kErrTooManyClusters);
            failed = true;
        }
        if (def->outputCount >= maxNodes) {
            RzErrorSet(RZ_PLUGIN_CORE, kErrTooManyNodes);
            failed = true;
        }
        if ((def->outputCount > 0 && def->outputs == nullptr) ||
            (def->clusterCount > 0 && (def->clusters == nullptr || def->inputRequirements == nullptr))) {
            RzErrorSetCommon(RZ_ERR_NULL_ARGUMENT);
            failed = true;
        }
        if (failed) {
            break;
        }
        RzUInt32 position = pipeline->nodeCount;
        RzRenderNode *node = &pipeline->nodes[position];
        *node = RzRenderNode{};
        node->def = def;
        node->outputCount = def->outputCount;
        node->outputs = OutputArea(pipeline, position);
        for (RzUInt32 j = 0; j < RZ_RENDER_MAX_OUTPUTS; j++) {
            node->outputs[j] = -1;
        }
        node->sort = SortArea(pipeline, position);
        *node->sort = RzRenderNodeSortRecord{0, 0, nullptr};
        // The node count and the definition's refCount rise together, so the undo below can drop
        // the node with EditableNodeRemove and have the count balanced.
        pipeline->nodeCount++;
        def->refCount++;
        // Chains the nodes of one call through output 0 of each predecessor. The first node of the
        // call is not linked to nodes already present; the caller has to connect it.
        if (k > 0) {
            RzRenderNode *before = &pipeline->nodes[position - 1];
            // A definition without outputs can stand only at the end of the list, because there is
            // nothing to link its follower to.
            if (before->outputCount == 0 || before->outputs[0] != -1) {
                failed = true;
                break;
            }
            before->outputs[0] = static_cast<RzInt32>(position);
        }
    }
    if (failed) {
        // The caller keeps its definitions: nothing of this call stays.
        while (pipeline->nodeCount > start) {
            EditableNodeRemove(pipeline, pipeline->nodeCount - 1, false);
        }
        return nullptr;
    }
    // Written on success only; after a failure the caller's variable is untouched.
    if (firstIndex != nullptr) {
        *firstIndex = static_cast<RzInt32>(start);
    }
    return pipeline;
}

RzRenderNode *RzRenderPipelineNodeNamed(RzRenderPipeline *pipeline, const RzChar *name, RzRenderNode *after,
                                        RzInt32 *index) {
    if (index != nullptr) {
        *index = -1;
    }
    if (pipeline == nullptr || name == nullptr || pipeline->nodes == nullptr) {
        return nullptr;
    }
    RzUInt32 start = 0;
    // Continues a search behind an earlier hit: passing node 1 starts at 2. The pointer has to
    // match the start of a record in use, otherwise the search finds nothing.
    if (after != nullptr) {
        RzUIntPtr base = reinterpret_cast<RzUIntPtr>(pipeline->nodes);
        RzUIntPtr at = reinterpret_cast<RzUIntPtr>(after);
        if (at < base || (at - base) % sizeof(RzRenderNode) != 0 ||
            (at - base) / sizeof(RzRenderNode) >= pipeline->nodeCount) {
            return nullptr;
        }
        start = static_cast<RzUInt32>((at - base) / sizeof(RzRenderNode)) + 1;
    }
    RzStringRoutineTable *strings = RzEngineStringTable();
    for (RzUInt32 i = start; i < pipeline->nodeCount; i++) {
        const RzRenderNodeDef *def = pipeline->nodes[i].def;
        if (def != nullptr && def->name != nullptr && strings->strcmp(def->name, name) == 0) {
            if (index != nullptr) {
                *index = static_cast<RzInt32>(i);
            }
            return &pipeline->nodes[i];
        }
    }
    return nullptr;
}

RzRenderPipeline *RzRenderPipelineNodeRemove(RzRenderPipeline *pipeline, RzRenderNode *node) {
    if (pipeline == nullptr || node == nullptr) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_NULL_ARGUMENT);
    }
    if (!pipeline->editable) {
        return FailCore(kErrNotEditable);
    }
    // Turns the pointer into an index. It must lie a whole number of records from the start and
    // below nodeCount, so a pointer into the middle of a node is refused.
    RzUIntPtr base = reinterpret_cast<RzUIntPtr>(pipeline->nodes);
    RzUIntPtr at = reinterpret_cast<RzUIntPtr>(node);
    if (at < base || (at - base) % sizeof(RzRenderNode) != 0 ||
        (at - base) / sizeof(RzRenderNode) >= pipeline->nodeCount) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_BAD_ENUM);
    }
    // Later nodes move down by one, so pointers and indices the caller holds to them now name
    // their followers.
    EditableNodeRemove(pipeline, static_cast<RzUInt32>((at - base) / sizeof(RzRenderNode)), true);
    return pipeline;
}

RzRenderPipeline *RzRenderPipelineCloseEdit(RzRenderPipeline *pipeline) {
    if (pipeline == nullptr) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_NULL_ARGUMENT);
    }
    if (!pipeline->editable) {
        return FailCore(kErrNotEditable);
    }
    RzUInt32 n = pipeline->nodeCount;
    // An empty pipeline closes without tables or packet; running it is refused because nodeCount
    // is 0.
    if (n == 0) {
        pipeline->editable = 0;
        return pipeline;
    }
    // Nothing has changed yet, so this returns without CloseFail.
    if (pipeline->entryNode >= n || pipeline->nodes[pipeline->entryNode].def == nullptr) {
        return FailCore(kErrEntryNode);
    }

    // Room for the editing space and the dependency tables.
    RzUInt32 clusterCount = RzRenderPipelineClusterCount(pipeline);
    // The block must hold both at once, since any failure up to the shrink goes back to the edit
    // layout.
    std::size_t need = RzRenderBlockAlign(EditSpace() + RzRenderDependencySpace(pipeline, clusterCount));
    if (pipeline->privateBlockSize < need && !BlockResize(pipeline, need)) {
        return nullptr;
    }

    // In-degrees; outputs that name no node of the pipeline are unconnected.
    for (RzUInt32 i = 0; i < n; i++) {
        *pipeline->nodes[i].sort = RzRenderNodeSortRecord{0, 0, nullptr};
    }
    for (RzUInt32 i = 0; i < n; i++) {
        RzRenderNode *node = &pipeline->nodes[i];
        for (RzUInt32 j = 0; j < node->outputCount; j++) {
            RzInt32 target = node->outputs[j];
            if (target < 0 || target >= static_cast<RzInt32>(n)) {
                node->outputs[j] = -1;
            } else {
                // Counts connections, not distinct nodes: two outputs of one node to the same
                // target count as 2. The sort counts visits the same way, so both reach the same
                // number.
                pipeline->nodes[target].sort->inDegree++;
            }
        }
    }
    // An entry node with an input could not come first in any order.
    if (pipeline->nodes[pipeline->entryNode].sort->inDegree != 0) {
        RzErrorSet(RZ_PLUGIN_CORE, kErrEntryNode);
        return CloseFail(pipeline);
    }
    for (RzUInt32 i = 0; i < n; i++) {
        if (i != pipeline->entryNode && pipeline->nodes[i].sort->inDegree == 0) {
            RzErrorSet(RZ_PLUGIN_CORE, kErrNoInput);
            return CloseFail(pipeline);
        }
    }

    // Sort: the entry node lands at position 0 whatever follows.
    RzUInt32 place = 0;
    TopologicalVisit(pipeline, pipeline->entryNode, &place);
    pipeline->entryNode = 0;
    // Every node but the entry has an in-degree of at least 1 here, so a match means it was
    // placed. A mismatch marks a node on a cycle or one behind it.
    for (RzUInt32 i = 0; i < n; i++) {
        if (pipeline->nodes[i].sort->visited != pipeline->nodes[i].sort->inDegree) {
            RzErrorSet(RZ_PLUGIN_CORE, kErrCycle);
            return CloseFail(pipeline);
        }
    }

    // Compaction: sort records to the top of the block, outputs packed behind
    // the node array; the space between is the scratch.
    RzUInt8 *base = static_cast<RzUInt8 *>(pipeline->privateBlock);
    RzUInt8 *sortTop = base + pipeline->privateBlockSize - n * sizeof(RzRenderNodeSortRecord);
    // Moved out of the way because the scratch space is to end just below them. Source and target
    // may overlap, hence memmove.
    std::memmove(sortTop, SortArea(pipeline, 0), n * sizeof(RzRenderNodeSortRecord));
    for (RzUInt32 i = 0; i < n; i++) {
        pipeline->nodes[i].sort = reinterpret_cast<RzRenderNodeSortRecord *>(sortTop) + i;
    }
    // Packing goes upwards and cannot overtake the areas still to be read. With output counts 2, 0
    // and 3, the nodes get entries 0 to 1, none, and 2 to 4.
    RzUInt8 *packed = base + n * sizeof(RzRenderNode);
    for (RzUInt32 i = 0; i < n; i++) {
        RzRenderNode *node = &pipeline->nodes[i];
        if (node->outputCount == 0) {
            node->outputs = nullptr;
            continue;
        }
        std::memmove(packed, node->outputs, node->outputCount * sizeof(RzInt32));
        node->outputs = reinterpret_cast<RzInt32 *>(packed);
        packed += node->outputCount * sizeof(RzInt32);
    }
    RzRenderScratch scratch = {base + RzRenderBlockAlign(static_cast<std::size_t>(packed - base)), sortTop};

    if (RzRenderDependencyChase(pipeline, &scratch) != 0) {
        return CloseFail(pipeline);
    }
    // Space taken from the bottom of the scratch stays with the closed pipeline. The sort records
    // and whatever was taken from the top lie beyond this mark and are given up by the shrink.
    std::size_t used = static_cast<std::size_t>(scratch.up - base);

    // Initialise from the last node to the first.
    for (RzUInt32 i = 0; i < n; i++) {
        // Cleared because the sort records lie in the part the shrink cuts off.
        pipeline->nodes[i].sort = nullptr;
    }
    for (RzInt32 i = static_cast<RzInt32>(n) - 1; i >= 0; i--) {
        RzRenderNode *node = &pipeline->nodes[i];
        RzRenderNodeDef *def = node->def;
        // The definition's init runs only for its first initialised node in any pipeline. If it
        // fails, the count goes back without a call to term.
        if (def->useCount++ == 0 && def->init != nullptr && !def->init(def)) {
            def->useCount--;
            UndoInit(pipeline, static_cast<RzUInt32>(i) + 1);
            return CloseFail(pipeline);
        }
        // A node whose nodeInit failed does not get nodeTerm. Only its share of useCount is given
        // back here, and UndoInit handles the nodes behind it.
        if (def->nodeInit != nullptr && !def->nodeInit(node)) {
            if (--def->useCount == 0 && def->term != nullptr) {
                def->term(def);
            }
            UndoInit(pipeline, static_cast<RzUInt32>(i) + 1);
            return CloseFail(pipeline);
        }
    }
    // A separate pass, so that each configure callback finds every node of the pipeline
    // initialised. For the same reason a failure undoes all of them from 0.
    for (RzInt32 i = static_cast<RzInt32>(n) - 1; i >= 0; i--) {
        RzRenderNode *node = &pipeline->nodes[i];
        if (node->def->configure != nullptr && !node->def->configure(node, pipeline)) {
            UndoInit(pipeline, 0);
            return CloseFail(pipeline);
        }
    }

    // Shrink to what the closed pipeline uses. This comes last so that an
    // undo above still has the editing space; a refused shrink keeps the
    // larger block, which serves as well.
    if (used < pipeline->privateBlockSize) {
        BlockResize(pipeline, used, true);
    }
    pipeline->editable = 0;
    return pipeline;
}

// --- Running ---------------------------------------------------------------

RzRenderPipeline *RzRenderPipelineRun(RzRenderPipeline *pipeline, void *object, RzBool resetHeap) {
    if (pipeline == nullptr) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_NULL_ARGUMENT);
    }
    // An editable pipeline has no packet or slot tables and its nodes are
    // not initialised: it cannot run.
    if (pipeline->editable || pipeline->nodeCount == 0 || pipeline->nodes[0].def == nullptr ||
        pipeline->nodes[0].def->body == nullptr) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_BAD_STATE);
    }
    // The heap is shared by nested runs, so a node body that starts one has to consider its own
    // packet's data before asking for a reset.
    if (resetHeap && gHeap != nullptr && gHeap->dirty) {
        RzRenderHeapReset(gHeap);
    }
    RunState saved = gRun;
    RzRenderCallParams params = {object, gHeap};
    gRun = RunState{pipeline, RZ_TRUE, params};
    // A packet left from an earlier run is not carried over: each run starts without one.
    pipeline->packetState = RZ_RENDER_PACKET_NONE;
    // Only the entry node is called from here. The others run when a body passes control on
    // through RzRenderNodeDispatch, nested inside this call.
    if (!pipeline->nodes[0].def->body(&pipeline->nodes[0], &params)) {
        gRun.success = RZ_FALSE;
    }
    // Catches a packet that was not passed on or discarded, so its clusters do not outlive the
    // run.
    if (pipeline->packetState > RZ_RENDER_PACKET_DISCARDED) {
        pipeline->packetState = RZ_RENDER_PACKET_DISCARDING;
        RzRenderPacketDiscard(pipeline->packet);
    }
    // Read before the outer run's state is put back. A failed nested run thus shows only in its
    // return value, and the outer flag keeps its own value.
    RzBool success = gRun.success;
    gRun = saved;
    return success ? pipeline : nullptr;
}

RzRenderNode *RzRenderNodeOutput(RzRenderPipeline *pipeline, RzRenderNode *node, RzUInt32 output) {
    if (pipeline == nullptr || node == nullptr || node->outputs == nullptr || output >= node->outputCount) {
        return nullptr;
    }
    RzInt32 target = node->outputs[output];
    if (target < 0 || target >= static_cast<RzInt32>(pipeline->nodeCount)) {
        return nullptr;
    }
    RzRenderNode *next = &pipeline->nodes[target];
    RzRenderPacket *packet = pipeline->packet;
    // Without a live packet there is nothing to prepare, and the follower is simply returned.
    if (pipeline->packetState <= RZ_RENDER_PACKET_DISCARDED || packet == nullptr) {
        return next;
    }
    // Output 3 gives the mask 8, the bit that stands for this output in every continuation word.
    RzUInt32 bit = 1u << output;
    RzUInt32 *continuations = packet->slotContinuations;
    // Word 0 speaks for the packet as a whole and word s + 1 for slot s. If the bit is set in word
    // 0, no slot is examined. Otherwise each filled slot without the bit is cleared, as the chosen
    // branch has no use for it.
    if (continuations != nullptr && (continuations[0] & bit) == 0) {
        RzRenderCluster *clusters = RzRenderPacketClusters(packet);
        for (RzInt32 s = static_cast<RzInt32>(packet->clusterCount) - 1; s >= 0; s--) {
            if ((continuations[s + 1] & bit) == 0 && clusters[s].cluster != nullptr) {
                ClearCluster(&clusters[s]);
            }
        }
    }
    // From here on the packet is read through the follower's tables. The call therefore changes
    // the packet and is no mere lookup: the node that made it should no longer use its own view.
    packet->inputToSlot = next->inputToSlot;
    packet->slotContinuations = next->slotContinuations;
    packet->slotClusters = next->slotClusters;
    pipeline->packetState = RZ_RENDER_PACKET_LIVE;
    return next;
}

RzBool RzRenderNodeDispatch(RzRenderNode *node, RzUInt32 output, const RzRenderCallParams *params) {
    // Takes the pipeline from the run state, so the node must belong to the pipeline that is
    // running now.
    RzRenderPipeline *pipeline = gRun.pipeline;
    if (pipeline == nullptr) {
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    }
    RzRenderNode *next = RzRenderNodeOutput(pipeline, node, output);
    // An unconnected output counts as success, and the packet stays with the calling node.
    if (next == nullptr || next->def == nullptr || next->def->body == nullptr) {
        return RZ_TRUE;
    }
    RzBool result = next->def->body(next, params);
    // Recorded for the whole run, so RzRenderPipelineRun reports failure even if the calling body
    // ignores this result.
    if (!result) {
        gRun.success = RZ_FALSE;
    }
    // The follower uses the packet up. If it is still in use when the body returns, it is
    // discarded here, so a body cannot rely on its packet after dispatching it.
    if (pipeline->packetState > RZ_RENDER_PACKET_DISCARDED) {
        pipeline->packetState = RZ_RENDER_PACKET_DISCARDING;
        RzRenderPacketDiscard(pipeline->packet);
    }
    return result;
}

RzRenderPipeline *RzRenderPipelineCurrent(void) { return gRun.pipeline; }

// Lets code below a node body fail the run without passing a result up. Outside a run it does
// nothing.
void RzRenderPipelineMarkFailed(void) {
    if (gRun.pipeline != nullptr) {
        gRun.success = RZ_FALSE;
    }
}

void RzRenderPacketDiscard(RzRenderPacket *packet) {
    if (packet == nullptr) {
        return;
    }
    // Set before the clusters go, so the checks in Run and Dispatch see the packet as finished and
    // do not discard it again.
    if (packet->pipeline != nullptr) {
        packet->pipeline->packetState = RZ_RENDER_PACKET_DISCARDED;
    }
    RzRenderCluster *clusters = RzRenderPacketClusters(packet);
    // Empties the slots but does not free the packet itself.
    for (RzUInt32 s = 0; s < packet->clusterCount; s++) {
        if (clusters[s].cluster != nullptr) {
            ClearCluster(&clusters[s]);
        }
    }
    packet->flags = 0;
}

// --- Scratch space of a closing pipeline -----------------------------------

void *RzRenderScratchUp(RzRenderScratch *scratch, std::size_t size) {
    size = RzRenderBlockAlign(size);
    // up stays at or below down, so the difference cannot be negative. With 256 bytes left, a
    // request of 192 after rounding leaves 64, and a further one of 128 is refused with both ends
    // unchanged.
    if (size > static_cast<std::size_t>(scratch->down - scratch->up)) {
        return RzErrorNull(RZ_ERR_NO_MEMORY);
    }
    void *result = scratch->up;
    // Memory taken from this end is part of the closed pipeline, because closing measures the used
    // size by up.
    scratch->up += size;
    return result;
}

void *RzRenderScratchDown(RzRenderScratch *scratch, std::size_t size) {
    size = RzRenderBlockAlign(size);
    if (size > static_cast<std::size_t>(scratch->down - scratch->up)) {
        return RzErrorNull(RZ_ERR_NO_MEMORY);
    }
    // Memory from this end is for working data during the close only: it lies above the used size
    // and is lost when the block shrinks.
    scratch->down -= size;
    return scratch->down;
}
