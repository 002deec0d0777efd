// Source nodes: the links of a playback chain (stream, demultiplexer,
// decoder, output). Every node starts with a node record: its requested and
// current state and the pull record through which it takes packet
// descriptors from its producer. A consumer releases every descriptor it
// took exactly once, in the order it took them.
#ifndef RZASOURCENODE_H
#define RZASOURCENODE_H

#include <atomic>

#include "rzaos.h"

// Where in a stream: a segment (by name, GUID or index) and a value in
// seconds or sample frames.
struct RzaStreamPosition {
    const void *segment;  // a name, a GUID, or the index itself
    RzInt32 kind;         // RZA_SEGMENT_BY_*
    RzUInt32 frames;      // units 2
    RzReal seconds;       // units 1
    RzInt32 units;        // RZA_POSITION_*
    RzUInt32 count;       // segment queries: the segment count
};
#define RZA_SEGMENT_BY_NAME 1
#define RZA_SEGMENT_BY_GUID 2
#define RZA_SEGMENT_BY_INDEX 3
#define RZA_POSITION_SECONDS 1
#define RZA_POSITION_FRAMES 2

struct RzaPacketDesc;
typedef void (*RzaPacketReleaseFunc)(RzaPacketDesc *desc, void *context);
struct RzaPacketRelease {
    RzaPacketReleaseFunc release;
    void *context;
};

struct RzaPacketDesc {
    RzUInt32 flags;  // RZA_PACKET_*
    RzUInt8 *data;
    RzUInt32 size;
    RzaStreamPosition *position;
    RzaPacketRelease *release;
};
#define RZA_PACKET_LAST 0x8u  // the stream's last packet

// Releases a descriptor through its release record.
void RzaPacketDescRelease(RzaPacketDesc *desc);

struct RzaSourceNode;
typedef RzaPacketDesc *(*RzaPullFunc)(RzaSourceNode *producer, void *context);

// Owned by the consumer, filled by the producer when they are connected.
struct RzaPullRecord {
    RzaSourceNode *producer;
    RzaPullFunc pull;
    void *context;  // the producer's output index, or its own data
};

typedef void (*RzaNodeNotifyFunc)(RzaSourceNode *node, void *user);
struct RzaNodeNotify {
    RzaNodeNotifyFunc callback;  // after every state commit; may be null
    void *user;
};

// Requested states.
#define RZA_REQUEST_STOP 1u
#define RZA_REQUEST_PLAY 2u
#define RZA_REQUEST_PRIME 3u
// Current states.
#define RZA_NODE_FAILED 1u
#define RZA_NODE_CREATED 2u
#define RZA_NODE_STOPPED 3u
#define RZA_NODE_PRIMING 4u
#define RZA_NODE_PRIMED 5u
#define RZA_NODE_PLAYING 6u
#define RZA_NODE_STARVED 7u  // playing with no data ready
#define RZA_NODE_STOPPING 8u

struct RzaSourceNode {
    RzInt32 counts[2];
    RzaPullRecord input;
    // The requested and current state: the file thread commits them, the
    // player thread drives them and the graph reads them, so they are only
    // touched through the accessors below.
    std::atomic<RzUInt32> requestedWord;
    RzUInt32 commits;  // state changes committed
    std::atomic<RzUInt32> stateWord;
    RzaNodeNotify notify;
    RzListNode active;       // in the owner's list of nodes to drive
    RzListNode *activeList;  // that list, or null
};

// The current state (RZA_NODE_*) and the requested state (RZA_REQUEST_*).
inline RzUInt32 RzaNodeGetState(const RzaSourceNode *node) { return node->stateWord.load(); }
inline void RzaNodeStoreState(RzaSourceNode *node, RzUInt32 state) { node->stateWord.store(state); }
inline RzUInt32 RzaNodeGetRequest(const RzaSourceNode *node) { return node->requestedWord.load(); }
inline void RzaNodeStoreRequest(RzaSourceNode *node, RzUInt32 requested) { node->requestedWord.store(requested); }

// Counts (negative: 1), no input, requested stop, current created.
void RzaNodeConstruct(RzaSourceNode *node, RzInt32 firstCount, RzInt32 secondCount, const RzaNodeNotify *notify);
// Leaves the owner's list.
void RzaNodeDestruct(RzaSourceNode *node);
// Makes the requested state current (stop 3, play 6, prime 4) unless the
// node failed; counts the change and notifies the owner.
void RzaNodeCommitState(RzaSourceNode *node);
// The request's end state: stop 3 (and the node leaves the owner's list),
// play 6, prime 5.
void RzaNodeApplyRequest(RzaSourceNode *node);
// Stores the request; stop makes the node stopping unless it is stopped,
// prime makes it priming unless it is primed. The node moves to the front
// of its owner's list.
void RzaNodeSetRequestedState(RzaSourceNode *node, RzUInt32 requested);
// Points the consumer's input at the producer's pull function with the
// context (the producer's output index or its own data).
void RzaNodeConnect(RzaSourceNode *producer, RzaPullFunc pull, void *context, RzaSourceNode *consumer);
// A descriptor from the consumer's producer, or null.
RzaPacketDesc *RzaNodePull(RzaSourceNode *consumer);

// A ring of at most 255 descriptors handed out and released in order.
struct RzaPacketRing {
    RzUInt8 first, used, size;
    RzaPacketDesc *descs;
};
void RzaPacketRingInit(RzaPacketRing *ring, RzaPacketDesc *descs, RzUInt32 count);
// The next free descriptor, or null when all are in use.
RzaPacketDesc *RzaPacketRingTake(RzaPacketRing *ring);
// Releases the oldest descriptor in use.
void RzaPacketRingRelease(RzaPacketRing *ring);

#endif
