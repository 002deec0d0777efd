// Skeletal animation plug-in: turns a frame hierarchy into an animatable
// skeleton. Every frame carries a node id; a skeleton is attached to a
// character's top frame and keeps its nodes in depth-first order, push and
// pop bits giving the tree's shape. The skeleton's interpolator supplies one rotation and
// translation per node, from which the skeleton computes one matrix per node
// and, on request, writes the results into the node frames. Skeletons travel
// with their frame in the frame's extension chunk.
#ifndef RZPHANIM_H
#define RZPHANIM_H

#include "rztypes.h"
#include "baframe.h"
#include "rztanim.h"
#include "stdkey.h"

#define RZP_HANIM_PLUGIN_ID 0x11E
// Version word of the skeleton's frame sub-chunk.
#define RZP_HANIM_STREAM_VERSION 0x100u
// Deepest nesting of pushes a node list may have.
#define RZP_HANIM_STACK_DEPTH 64

// Errors raised with plug-in id 0x11E.
enum RzpHAnimErrorCode : RzInt32 {
    RZP_HANIM_ERR_BAD_SKELETON = 1,  // node count, node flags or frame size that no skeleton can have
};

// Node flags.
enum RzpHAnimNodeFlag : RzInt32 {
    RzpHAnimNodePop = 1,   // the node has no child
    RzpHAnimNodePush = 2,  // the node has a later sibling
};

// Skeleton flags.
enum RzpHAnimSkeletonFlag : RzUInt32 {
    RzpHAnimSubSkeleton = 0x1,         // owns neither matrices nor nodes; starts from parentOffset of rootSkeleton
    RzpHAnimNoMatrices = 0x2,          // keeps no matrices of its own: the node frames take the results
    RzpHAnimUpdateModelling = 0x1000,  // node frames' modelling matrices := local matrices
    RzpHAnimUpdateWorld = 0x2000,      // node frames' world matrices := node matrices
    RzpHAnimLocalSpace = 0x4000,       // matrices relative to the parent of parentFrame
};

struct RzpHAnimSkeletonNode {
    RzInt32 nodeId;
    RzInt32 nodeIndex;  // its position in the list
    RzInt32 nodeFlags;  // RzpHAnimNodePop | RzpHAnimNodePush
    RzFrame *frame;     // set by RzpHAnimSkeletonAttachFrames, or null
};

struct RzpHAnimSkeleton {
    RzUInt32 flags;
    RzInt32 nodeCount;
    RzAffineMatrix *matrices;  // one per node, 16-byte aligned; null with RzpHAnimNoMatrices
    void *matrixBlock;         // the allocation behind matrices
    RzpHAnimSkeletonNode *nodes;
    RzFrame *parentFrame;      // the frame it is attached to
    RzpHAnimSkeleton *rootSkeleton;  // itself, except for a sub-skeleton
    RzInt32 parentOffset;      // sub-skeleton: its starting matrix in rootSkeleton; −1 none
    RztAnimInterp *interpolator;     // owned
};

// Plug-in data of every frame.
struct RzpHAnimFrameExtension {
    RzInt32 nodeId;  // −1: no node
    RzpHAnimSkeleton *skeleton;  // the skeleton whose root frame this is, or null
};

// Skeleton pool parameters; before the engine opens (defaults 128 and 1).
// Returns 1.
RzBool RzpHAnimSetSkeletonPoolParams(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks);
// The skeleton pool, made with those parameters when the engine opens; null
// while the engine is not open.
const RzEntryPool *RzpHAnimSkeletonPool(void);
// Registers the plug-in's engine data, frame data and frame stream callbacks;
// before the engine opens. 1, or 0 when a registration was refused. The
// animation toolkit (RztAnimAttach) must be attached too: the plug-in's open
// registers keyframe scheme 1 with it.
RzBool RzpHAnimAttach(void);

// A skeleton of nodeCount nodes (1 or more) whose interpolator has room for
// frames of maxFrameSize bytes (sizeof(RzpHAnimInterpFrame) for schemes 1
// and 2). Node i gets index i, no frame, and its id and flags from the arrays
// when given (else 0). Not attached to a frame. Null: a node count below 1, a
// frame size too small, or node flags that pop more than they pushed before
// the last node or nest deeper than RZP_HANIM_STACK_DEPTH (0x11E, 1); out of
// memory (0x80000013).
RzpHAnimSkeleton *RzpHAnimSkeletonCreate(RzInt32 nodeCount, const RzInt32 *nodeFlags, const RzInt32 *nodeIds,
                                         RzUInt32 flags, RzInt32 maxFrameSize);
// A skeleton with the same nodes (ids, indices, flags; no frames), new flags
// and frame size. Null as for create.
RzpHAnimSkeleton *RzpHAnimSkeletonCreateCopy(const RzpHAnimSkeleton *skeleton, RzUInt32 flags,
                                             RzInt32 maxFrameSize);
// Destroys a skeleton and its interpolator (a sub-skeleton leaves the
// matrices and nodes it shares); its frame no longer points at it. Null
// accepted. Returns null.
RzpHAnimSkeleton *RzpHAnimSkeletonDelete(RzpHAnimSkeleton *skeleton);

// Hangs a skeleton (or none) on a frame: a skeleton already on the frame is
// left without frame. Returns 1.
RzBool RzpHAnimFrameAttachSkeleton(RzFrame *frame, RzpHAnimSkeleton *skeleton);
// The skeleton hung on a frame, or null.
RzpHAnimSkeleton *RzpHAnimSkeletonOfFrame(const RzFrame *frame);
// A frame's node id, −1 when it has none.
RzInt32 RzpHAnimNodeIdOfFrame(const RzFrame *frame);
// Sets a frame's node id (−1: none). Returns frame.
RzFrame *RzpHAnimFrameSetNodeId(RzFrame *frame, RzInt32 nodeId);

// Links every node to the frame with its node id, searching parentFrame and
// its whole subtree (several nodes may share a frame; a later frame with the
// id wins); each visited frame is marked dirty. Returns skeleton.
RzpHAnimSkeleton *RzpHAnimSkeletonAttachFrames(RzpHAnimSkeleton *skeleton);
// Sets every node's frame to null. Returns skeleton.
RzpHAnimSkeleton *RzpHAnimSkeletonDetachFrames(RzpHAnimSkeleton *skeleton);
// Index of the first node with the id, or −1.
RzInt32 RzpHAnimIdToIndex(const RzpHAnimSkeleton *skeleton, RzInt32 nodeId);
// The node matrices (null with RzpHAnimNoMatrices).
RzAffineMatrix *RzpHAnimSkeletonGetMatrices(const RzpHAnimSkeleton *skeleton);
// Computes every node's matrix from the interpolator's frames and writes the
// results into node frames as the skeleton's flags ask. Returns 1.
RzBool RzpHAnimSkeletonComputeMatrices(RzpHAnimSkeleton *skeleton);

#endif
