// Records of rendering pipelines: node definitions with their clusters of
// interest and outputs, the nodes of a pipeline, the pipeline record, and the
// packet that carries cluster data from node to node.
#ifndef P2DEFINE_H
#define P2DEFINE_H

#include "rztypes.h"

struct RzRenderNode;
struct RzRenderNodeDef;
struct RzRenderPipeline;
struct RzRenderHeap;
struct RzRenderDependencyRecord;

// Second argument of every node body.
struct RzRenderCallParams {
    void *object;  // the atomic, sector or record being drawn
    RzRenderHeap *heap;
};

typedef RzBool (*RzRenderNodeBodyFunc)(RzRenderNode *node, const RzRenderCallParams *params);
typedef RzBool (*RzRenderNodeDefInitFunc)(RzRenderNodeDef *def);
typedef void (*RzRenderNodeDefTermFunc)(RzRenderNodeDef *def);
typedef RzBool (*RzRenderNodeInitFunc)(RzRenderNode *node);
typedef void (*RzRenderNodeTermFunc)(RzRenderNode *node);
typedef RzBool (*RzRenderNodeConfigureFunc)(RzRenderNode *node, RzRenderPipeline *pipeline);
typedef RzUInt32 (*RzRenderNodeConfigMessageFunc)(RzRenderNode *node, RzUInt32 message, void *data);

// One kind of data that flows between nodes ("PVSData.csl" ...). Only the
// name and the attribute word are read by the pipeline code.
struct RzRenderClusterDef {
    const RzChar *name;
    RzUInt32 reserved0;
    RzUInt32 attributes;  // copied into the pipeline's cluster records
    RzUInt32 reserved1;
};

struct RzRenderClusterRef {
    const RzRenderClusterDef *cluster;
    RzUInt32 forcePresent;  // non-zero: supplied even when no successor asks for it
    RzUInt32 reserved;
};

// Input requirement of a cluster of interest.
enum RzRenderRequirement : RzUInt32 {
    RZ_RENDER_REQ_NONE = 0,
    RZ_RENDER_REQ_REQUIRED = 1,
    RZ_RENDER_REQ_OPTIONAL = 2,
};

// Validity of a cluster on an output.
enum RzRenderValidity : RzUInt32 {
    RZ_RENDER_VALID_UNCHANGED = 0,  // passes through as it arrived
    RZ_RENDER_VALID_VALID = 1,      // the node makes it valid here
    RZ_RENDER_VALID_INVALID = 2,    // does not leave through this output
};

struct RzRenderOutputSpec {
    const RzChar *name;
    const RzUInt32 *validity;  // one per cluster of interest of the definition
    RzUInt32 otherValidity;    // every cluster the definition does not list
};

#define RZ_RENDER_MAX_OUTPUTS 32
#define RZ_RENDER_MAX_CLUSTERS_OF_INTEREST 32
#define RZ_RENDER_MAX_NODES 64

// A node definition, static in the program's data or allocated (owned). The
// engine writes only its use and reference counts.
struct RzRenderNodeDef {
    const RzChar *name;  // ends ".csl"
    RzRenderNodeBodyFunc body;
    RzRenderNodeDefInitFunc init;  // first node of this definition initialised
    RzRenderNodeDefTermFunc term;  // last one terminated
    RzRenderNodeInitFunc nodeInit;  // every node of this definition, at close
    RzRenderNodeTermFunc nodeTerm;  // reopened for editing, removed or deleted
    RzRenderNodeConfigureFunc configure;  // after all nodes are initialised
    RzRenderNodeConfigMessageFunc configMessage;  // never called by the engine
    RzUInt32 clusterCount;  // at most 32
    const RzRenderClusterRef *clusters;
    const RzUInt32 *inputRequirements;  // one RzRenderRequirement per cluster of interest
    RzUInt32 outputCount;  // at most 32, below the maximum nodes per pipeline
    const RzRenderOutputSpec *outputs;
    RzUInt32 privateDataSize;  // bytes
    RzUInt32 owned;  // allocated: freed with RzEngineFree when no node names it any more
    RzUInt32 useCount;  // initialised nodes made from it, in all pipelines
    RzUInt32 refCount;  // nodes made from it, initialised or not, in all pipelines
};

// Cluster carried by the pipeline's packet slots.
struct RzRenderPipelineCluster {
    const RzRenderClusterDef *cluster;
    RzUInt32 attributes;
};

// Transient sort record of a node while editing and closing.
struct RzRenderNodeSortRecord {
    RzUInt32 inDegree;
    RzUInt32 visited;
    RzRenderDependencyRecord *dependencies;
};

struct RzRenderNode {
    RzRenderNodeDef *def;
    RzUInt32 outputCount;
    RzInt32 *outputs;  // node indices, -1 = unconnected
    RzRenderPipelineCluster **slotClusters;  // one per slot, null where unused here
    RzUInt32 *slotContinuations;  // [0]: outputs every cluster continues through; [s + 1]: slot s
    void *privateData;  // definition's size rounded up to the pointer size
    RzInt32 *inputToSlot;  // one per cluster of interest, -1 = none
    RzRenderNodeSortRecord *sort;  // only while editing and closing
    void *initData;  // owned by the node
    RzUInt32 initDataSize;
};

// One slot of a packet. Releasing it clears flags, flags2, data, extra and cluster.
struct RzRenderCluster {
    RzUInt16 flags;  // RZ_RENDER_CLUSTER_NOT_OWNED
    RzUInt16 flags2;
    void *data;  // pipeline-heap block
    RzUInt32 reserved;
    RzUInt32 extra[2];
    RzRenderPipelineCluster *cluster;  // null = slot empty
    RzUInt32 tail;
};
#define RZ_RENDER_CLUSTER_NOT_OWNED 0x2u

// Header of the pipeline's packet; slot-count RzRenderCluster records follow.
struct RzRenderPacket {
    RzUInt16 flags;
    RzUInt16 clusterCount;  // = slot count
    RzRenderPipeline *pipeline;
    // Tables of the node that holds the packet.
    RzInt32 *inputToSlot;
    RzUInt32 *slotContinuations;
    RzRenderPipelineCluster **slotClusters;
};

inline RzRenderCluster *RzRenderPacketClusters(RzRenderPacket *packet) {
    return reinterpret_cast<RzRenderCluster *>(packet + 1);
}

// What the first node needs from the caller, sorted by cluster address.
struct RzRenderInputRequirement {
    const RzRenderClusterDef *cluster;
    RzUInt32 requirement;  // RZ_RENDER_REQ_REQUIRED or RZ_RENDER_REQ_OPTIONAL
    RzInt32 slot;
};

enum RzRenderPacketState : RzInt32 {
    RZ_RENDER_PACKET_NONE = 0,
    RZ_RENDER_PACKET_DISCARDED = 1,
    RZ_RENDER_PACKET_DISCARDING = 2,
    RZ_RENDER_PACKET_LIVE = 3,
};

// A pipeline record (entry of the module's pool).
struct RzRenderPipeline {
    RzUInt32 editable;  // 1 between open edit and a successful close
    RzUInt32 nodeCount;
    RzRenderNode *nodes;  // start of the private block
    RzUInt32 slotCount;
    RzInt32 packetState;  // RzRenderPacketState
    RzRenderPacket *packet;
    RzUInt32 inputRequirementCount;
    RzRenderInputRequirement *inputRequirements;
    void *privateBlock;  // nodes, outputs, slot tables, packet and private data
    RzUInt32 privateBlockSize;
    RzUInt32 entryNode;  // node that receives the object while editing; 0 after close
    RzUInt32 pluginId;  // plug-in that made the pipeline (0 = engine)
    RzUInt32 pluginData;  // the plug-in's sub-identifier
};

#endif
