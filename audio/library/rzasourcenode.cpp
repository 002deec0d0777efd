/*
 * Links nodes into a chain that is driven from its consuming end. RzaNodeConnect stores the
 * producer's pull function in the consumer and RzaNodePull calls it, so a packet moves when the
 * consumer asks. A request is stored first, with a transitional state where stop or prime needs
 * one; a commit or an apply later derives the current state from it. The packet ring hands out
 * descriptors from the caller's array.
 */
#include "rzasourcenode.h"

void RzaPacketDescRelease(RzaPacketDesc *desc) {
    if (desc != nullptr && desc->release != nullptr && desc->release->release != nullptr) {
        desc->release->release(desc, desc->release->context);
    }
}

void RzaNodeConstruct(RzaSourceNode *node, RzInt32 firstCount, RzInt32 secondCount, const RzaNodeNotify *notify) {
    node->counts[0] = firstCount < 0 ? 1 : firstCount;
    node->counts[1] = secondCount < 0 ? 1 : secondCount;
    node->input = RzaPullRecord{nullptr, nullptr, nullptr};
    RzaNodeStoreRequest(node, RZA_REQUEST_STOP);
    node->commits = 0;
    RzaNodeStoreState(node, RZA_NODE_CREATED);
    node->notify = notify != nullptr ? *notify : RzaNodeNotify{nullptr, nullptr};
    // Needed before first use: RzaNodeDestruct and a stop request unlink the node without asking
    // whether it was ever listed.
    RzListInit(&node->active);
    node->activeList = nullptr;
}

void RzaNodeDestruct(RzaSourceNode *node) { RzListRemoveInit(&node->active); }

void RzaNodeCommitState(RzaSourceNode *node) {
    // Failure sticks here: no state is stored, nothing is counted and the callback does not run.
    if (RzaNodeGetState(node) == RZA_NODE_FAILED) return;
    switch (RzaNodeGetRequest(node)) {
    case RZA_REQUEST_STOP:
        RzaNodeStoreState(node, RZA_NODE_STOPPED);
        break;
    case RZA_REQUEST_PLAY:
        RzaNodeStoreState(node, RZA_NODE_PLAYING);
        break;
    case RZA_REQUEST_PRIME:
        RzaNodeStoreState(node, RZA_NODE_PRIMING);
        break;
    default:
        break;
    }
    ++node->commits;
    // Called after the store, so the callback can already read the new state.
    if (node->notify.callback != nullptr) node->notify.callback(node, node->notify.user);
}

void RzaNodeApplyRequest(RzaSourceNode *node) {
    switch (RzaNodeGetRequest(node)) {
    case RZA_REQUEST_STOP:
        RzListRemoveInit(&node->active);
        RzaNodeStoreState(node, RZA_NODE_STOPPED);
        break;
    case RZA_REQUEST_PLAY:
        RzaNodeStoreState(node, RZA_NODE_PLAYING);
        break;
    case RZA_REQUEST_PRIME:
        RzaNodeStoreState(node, RZA_NODE_PRIMED);
        break;
    default:
        break;
    }
}

void RzaNodeSetRequestedState(RzaSourceNode *node, RzUInt32 requested) {
    const RzUInt32 state = RzaNodeGetState(node);
    if (requested == RZA_REQUEST_STOP && state != RZA_NODE_STOPPED) RzaNodeStoreState(node, RZA_NODE_STOPPING);
    if (requested == RZA_REQUEST_PRIME && state != RZA_NODE_PRIMED) RzaNodeStoreState(node, RZA_NODE_PRIMING);
    RzaNodeStoreRequest(node, requested);
    if (node->activeList != nullptr) {
        // Unlinked first, since the node may already be in this list and inserting it twice would
        // break the links.
        RzListRemoveInit(&node->active);
        RzListAddHead(node->activeList, &node->active);
    }
}

void RzaNodeConnect(RzaSourceNode *producer, RzaPullFunc pull, void *context, RzaSourceNode *consumer) {
    consumer->input = RzaPullRecord{producer, pull, context};
}

RzaPacketDesc *RzaNodePull(RzaSourceNode *consumer) {
    const RzaPullRecord &in = consumer->input;
    return in.pull != nullptr ? in.pull(in.producer, in.context) : nullptr;
}

void RzaPacketRingInit(RzaPacketRing *ring, RzaPacketDesc *descs, RzUInt32 count) {
    ring->first = 0;
    ring->used = 0;
    ring->size = static_cast<RzUInt8>(count > 255 ? 255 : count);
    ring->descs = descs;
}

RzaPacketDesc *RzaPacketRingTake(RzaPacketRing *ring) {
    // Also stops a ring of size 0 before the modulo below. With size 4, first 3 and used 2, the
    // slot is (3 + 2) % 4 = 1.
    if (ring->used >= ring->size) return nullptr;
    RzaPacketDesc *desc = &ring->descs[(ring->first + ring->used) % ring->size];
    ++ring->used;
    return desc;
}

void RzaPacketRingRelease(RzaPacketRing *ring) {
    if (ring->used == 0) return;
    ring->first = static_cast<RzUInt8>((ring->first + 1) % ring->size);
    --ring->used;
}
