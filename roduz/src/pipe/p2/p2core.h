// Rendering pipelines: graphs of up to 64 nodes built from node definitions,
// edited between open and close, closed (validated, sorted topologically,
// their data dependencies chased, their nodes initialised) and then run on
// the objects the engine draws. Engine module 0x409.
#ifndef P2CORE_H
#define P2CORE_H

#include "rztypes.h"
#include "pipe/p2/p2define.h"
#include "pipe/p2/p2heap.h"
#include "pipe/p2/p2renderstate.h"

struct RzEntryPool;

// The world's default and built-in atomic and world-sector pipelines. The
// record lives in the pipeline module's engine data; the world module fills it.
struct RzWorldPipeData {
    RzRenderPipeline *defaultAtomicPipeline;
    RzRenderPipeline *defaultSectorPipeline;
    RzRenderPipeline *further[4];
    RzRenderPipeline *builtInAtomicPipeline;
    RzRenderPipeline *builtInSectorPipeline;
    void *reserved;
};

// Per-engine data of the pipeline module.
struct RzRenderPipelineModuleData {
    RzEntryPool *pipelinePool;
    RzRenderStateRecord defaultRenderState;
    RzUInt32 reserved[2];
    RzUInt32 maxNodes;  // maximum nodes per pipeline, 64
    RzWorldPipeData worldPipes;
};

// Module open and close, run by the module's engine callbacks. Open makes the
// 4096-byte pipeline heap and the pipeline pool and fails when the module is
// already open or either cannot be made. Close always succeeds.
RzBool RzRenderPipelineModuleOpen(void);
RzBool RzRenderPipelineModuleClose(void);

// The module's engine data, null while the module is closed.
RzRenderPipelineModuleData *RzRenderPipelineModuleGetData(void);
// The world pipe record inside it, null while the module is closed.
RzWorldPipeData *RzWorldPipeDataGet(void);

// An empty, closed pipeline (zero-filled) from the module's pool; null with
// 0x80000013 when none can be had.
RzRenderPipeline *RzRenderPipelineNew(void);

// Removes every node (terminating initialised ones), frees the private block
// and returns the record to the pool. Null is ignored.
void RzRenderPipelineDelete(RzRenderPipeline *pipeline);

// Makes the pipeline editable, keeping its nodes and wiring; its nodes are
// terminated. Returns the pipeline (at once when already editable), or null
// (0x80000016 for null, 0x80000013 when the editing space cannot be had; the
// pipeline is then unchanged).
RzRenderPipeline *RzRenderPipelineOpenEdit(RzRenderPipeline *pipeline);

// Appends one node per definition of defs[0..count), stopping at the first
// null; each new node after the first is wired from output 0 of the one
// appended before it. The new nodes name their definitions until removed; an
// owned definition is freed when the last node naming it goes. Returns the
// pipeline and stores the first new node's index in *firstIndex (may be null).
// Null when defs[0] is null (no error), for a null pipeline (0x80000016), a
// pipeline that is not editable (52), too many nodes (42), a definition with
// 33 or more outputs (41), more than 32 clusters of interest (40), or missing
// tables (0x80000016), or when a definition before another has no free
// output 0. A failed append adds no node and frees no definition.
RzRenderPipeline *RzRenderPipelineAppendNodeArray(RzRenderPipeline *pipeline, RzInt32 *firstIndex,
                                                  RzRenderNodeDef *const *defs, RzUInt32 count);

// The same with the definitions as arguments, ending with a null:
// RzRenderPipelineAppendNodes(pipeline, &first, &defA, &defB, nullptr).
template <typename... Defs>
inline RzRenderPipeline *RzRenderPipelineAppendNodes(RzRenderPipeline *pipeline, RzInt32 *firstIndex,
                                                     Defs... defs) {
    RzRenderNodeDef *list[] = {defs...};
    return RzRenderPipelineAppendNodeArray(pipeline, firstIndex, list, sizeof...(Defs));
}

// First node behind `after` (from the first node when null) whose
// definition's name equals `name` exactly (case-sensitive). Stores its index
// in *index (may be null). Null and index -1 when there is none, or for a
// null pipeline or name, or an `after` that is not a node of the pipeline.
RzRenderNode *RzRenderPipelineNodeNamed(RzRenderPipeline *pipeline, const RzChar *name, RzRenderNode *after,
                                        RzInt32 *index);

// Removes a node of an editable pipeline: the nodes behind it move down one
// position, outputs that named it become unconnected, outputs behind it are
// renumbered. Returns the pipeline; null for a null argument (0x80000016), a
// pipeline that is not editable (52) or a node of another pipeline (0x80000003).
RzRenderPipeline *RzRenderPipelineNodeRemove(RzRenderPipeline *pipeline, RzRenderNode *node);

// Validates the graph (entry node without inputs, every other node with
// one, no cycle), sorts the nodes topologically (entry node first), chases
// the clusters' dependencies into the packet and slot tables and initialises
// and configures the nodes. Returns the pipeline, now closed; null with the
// reason raised (0x80000016, 52, 36, 34, 28, 29 to 32, 0x80000013, or
// whatever a node callback raised), and the pipeline stays editable with all
// its nodes and wiring.
RzRenderPipeline *RzRenderPipelineCloseEdit(RzRenderPipeline *pipeline);

// Runs a closed pipeline on an object through its first node, after
// resetting the pipeline heap when asked and the heap is dirty. Returns the
// pipeline, or null when a node failed. A null pipeline raises 0x80000016; a
// pipeline that is editable or has no runnable first node raises 0x80000001.
// Runs may nest (a node body may run another pipeline).
RzRenderPipeline *RzRenderPipelineRun(RzRenderPipeline *pipeline, void *object, RzBool resetHeap);

// The node wired to an output of a node, updating a live packet: the
// clusters that do not continue through that output are released. Null when
// the output is unconnected or out of range.
RzRenderNode *RzRenderNodeOutput(RzRenderPipeline *pipeline, RzRenderNode *node, RzUInt32 output);

// Hands the object on from a node body: runs the body of the node wired to
// the output of the running pipeline with the same call parameters, marks the
// run failed when that body fails and discards a packet left live. Returns the
// successor's result (1 when the output is unconnected); 0 with 0x80000001
// outside a run.
RzBool RzRenderNodeDispatch(RzRenderNode *node, RzUInt32 output, const RzRenderCallParams *params);

// The pipeline being run (null outside a run), and marking that run failed.
RzRenderPipeline *RzRenderPipelineCurrent(void);
void RzRenderPipelineMarkFailed(void);

// Releases a packet's clusters (owned data is freed into the pipeline heap)
// and marks the pipeline's packet discarded. Null is ignored.
void RzRenderPacketDiscard(RzRenderPacket *packet);

#endif
