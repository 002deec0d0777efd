/*
 * Splits each packet pulled from upstream into one slice per substream, so that several consumers
 * share it without a copy. The first output to pull fetches the packet; the others get their
 * slices of the same one. A bit mask records which outputs still owe a release, and the last
 * release returns the packet upstream. Construct must succeed before outputs are connected, and
 * the update step turns requests and the end of data into node states.
 */
#include "rzademux.h"

#include <cstring>

namespace {

// Clears this output's bit. The release that empties the mask gives the packet back, with current
// nulled first so that a pull made during that release would fetch a new packet.
void ReleaseSlice(RzaPacketDesc *, void *context) {
    RzaDemuxOutput *output = static_cast<RzaDemuxOutput *>(context);
    RzaDemux *d = output->demux;
    d->pending &= ~(1u << output->index);
    if (d->pending == 0 && d->current != nullptr) {
        RzaPacketDesc *current = d->current;
        d->current = nullptr;
        RzaPacketDescRelease(current);
    }
}

}  // namespace

RzBool RzaDemuxConstruct(RzaDemux *demux, const RzaStreamHeader *header, RzInt32 firstCount, RzInt32 secondCount,
                         const RzaNodeNotify *notify, RzaStreamAllocFunc alloc, RzaStreamFreeFunc free, void *user) {
    // Zeroing leaves descs null until the block exists, so destructing after a failed construct
    // frees nothing.
    std::memset(static_cast<void *>(demux), 0, sizeof(*demux));
    RzaNodeConstruct(&demux->node, firstCount, secondCount, notify);
    demux->alloc = alloc != nullptr ? alloc : RzaStreamAllocDefault;
    demux->free = free != nullptr ? free : RzaStreamFreeDefault;
    demux->allocUser = user;
    demux->header = header;
    const RzUInt32 n = header->subStreamCount;
    // The pending mask has 32 bits, one per output, which caps the substreams.
    if (n == 0 || n > 32) return 0;
    // One block: the descriptors, their release records, the outputs.
    const std::size_t bytes = n * (sizeof(RzaPacketDesc) + sizeof(RzaPacketRelease) + sizeof(RzaDemuxOutput));
    RzUInt8 *block = static_cast<RzUInt8 *>(demux->alloc(bytes, user));
    if (block == nullptr) return 0;
    demux->count = n;
    demux->descs = reinterpret_cast<RzaPacketDesc *>(block);
    demux->releases = reinterpret_cast<RzaPacketRelease *>(block + n * sizeof(RzaPacketDesc));
    demux->outputs =
        reinterpret_cast<RzaDemuxOutput *>(block + n * (sizeof(RzaPacketDesc) + sizeof(RzaPacketRelease)));
    for (RzUInt32 i = 0; i < n; ++i) {
        demux->outputs[i] = RzaDemuxOutput{demux, i};
        demux->releases[i] = RzaPacketRelease{ReleaseSlice, &demux->outputs[i]};
        demux->descs[i] = RzaPacketDesc{0, nullptr, 0, nullptr, &demux->releases[i]};
    }
    RzaNodeCommitState(&demux->node);
    return 1;
}

void RzaDemuxDestruct(RzaDemux *demux) {
    // The descriptors start the single block, so this also frees the release records and outputs.
    if (demux->descs != nullptr) demux->free(demux->descs, demux->allocUser);
    demux->descs = nullptr;
    RzaNodeDestruct(&demux->node);
}

void RzaDemuxConnect(RzaDemux *demux, RzUInt32 output, RzaSourceNode *consumer) {
    RzaNodeConnect(&demux->node, RzaDemuxPull, &demux->outputs[output], consumer);
}

RzaPacketDesc *RzaDemuxPull(RzaSourceNode *producer, void *context) {
    RzaDemux *d = reinterpret_cast<RzaDemux *>(producer);
    const RzUInt32 i = static_cast<RzaDemuxOutput *>(context)->index;
    if (RzaNodeGetState(&d->node) == RZA_NODE_STOPPED) return nullptr;
    if (d->current == nullptr) {
        d->current = RzaNodePull(&d->node);
        if (d->current == nullptr) {
            d->ended = 1;
            return nullptr;
        }
        // Shifting a 32-bit value by 32 is undefined, hence the separate case; 3 outputs give (1
        // << 3) - 1 = 7.
        d->pending = d->count == 32 ? 0xFFFFFFFFu : (1u << d->count) - 1u;
        d->ended = 0;
    }
    // An output that has released its slice gets null until the others release theirs. That does
    // not set ended, so waiting is not taken for starvation.
    if ((d->pending & (1u << i)) == 0) return nullptr;
    const RzaSubStream &sub = d->header->subStreams[i];
    RzaPacketDesc &desc = d->descs[i];
    desc.flags = d->current->flags;
    desc.position = d->current->position;
    desc.size = sub.bytesPerPacket;
    desc.data = d->current->data + sub.sliceOffset;
    return &desc;
}

void RzaDemuxFlush(RzaDemux *demux) {
    // The packet not every output took goes back upstream, or the stream
    // would lose one of its descriptors at each seek.
    RzaPacketDesc *current = demux->current;
    demux->current = nullptr;
    demux->pending = 0;
    if (current != nullptr) RzaPacketDescRelease(current);
}

void RzaDemuxUpdate(RzaDemux *demux) {
    RzaSourceNode &n = demux->node;
    if (n.commits == 0 || RzaNodeGetState(&n) < RZA_NODE_STOPPED || RzaNodeGetState(&n) > RZA_NODE_STOPPING) return;
    switch (RzaNodeGetState(&n)) {
    case RZA_NODE_STOPPED:
        if (RzaNodeGetRequest(&n) == RZA_REQUEST_PRIME || RzaNodeGetRequest(&n) == RZA_REQUEST_PLAY) {
            RzaNodeStoreState(&n, RZA_NODE_PRIMING);
        }
        break;
    // Ended clears only when a pull obtains a packet, so the node stays starved until then unless
    // stopped.
    case RZA_NODE_STARVED:
        if (!demux->ended && RzaNodeGetRequest(&n) == RZA_REQUEST_PLAY) RzaNodeStoreState(&n, RZA_NODE_PLAYING);
        if (!demux->ended && RzaNodeGetRequest(&n) == RZA_REQUEST_PRIME) RzaNodeStoreState(&n, RZA_NODE_PRIMING);
        break;
    case RZA_NODE_STOPPING:
        RzaNodeStoreState(&n, RZA_NODE_STOPPED);
        break;
    default:  // priming, primed, playing
        if (demux->ended) RzaNodeStoreState(&n, RZA_NODE_STARVED);
        // A prime request overrides the starved state stored just above.
        if (RzaNodeGetRequest(&n) == RZA_REQUEST_PRIME) {
            RzaNodeStoreState(&n, RZA_NODE_PRIMING);
            return;
        }
        break;
    }
    if (RzaNodeGetRequest(&n) == RZA_REQUEST_STOP) RzaNodeStoreState(&n, RZA_NODE_STOPPED);
}
