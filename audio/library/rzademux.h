// The demultiplexer: splits each packet of its producer (a stream) into one
// slice per sub-stream, one output each. The producer's packet is released
// once every output has released its slice.
#ifndef RZADEMUX_H
#define RZADEMUX_H

#include "rzasourcenode.h"
#include "rzastreamheader.h"

struct RzaDemux;
struct RzaDemuxOutput {
    RzaDemux *demux;
    RzUInt32 index;
};

struct RzaDemux {
    RzaSourceNode node;
    const RzaStreamHeader *header;
    RzUInt32 count;  // outputs: one per sub-stream, at most 32
    RzaPacketDesc *descs;
    RzaPacketRelease *releases;
    RzaDemuxOutput *outputs;
    RzaPacketDesc *current;  // the producer's packet being handed out
    RzBool ended;            // the producer had nothing
    RzUInt32 pending;        // outputs that have not released their slice
    RzaStreamAllocFunc alloc;
    RzaStreamFreeFunc free;
    void *allocUser;
};

// Sets up the node for the header's sub-streams (the header must outlive
// the demultiplexer) and commits its state; false without memory or with
// more than 32 sub-streams. A null alloc uses the library's functions.
RzBool RzaDemuxConstruct(RzaDemux *demux, const RzaStreamHeader *header, RzInt32 firstCount, RzInt32 secondCount,
                         const RzaNodeNotify *notify, RzaStreamAllocFunc alloc, RzaStreamFreeFunc free, void *user);
void RzaDemuxDestruct(RzaDemux *demux);
// Connects output i (below the sub-stream count) to the consumer.
void RzaDemuxConnect(RzaDemux *demux, RzUInt32 output, RzaSourceNode *consumer);
// The pull function of an output; context is its RzaDemuxOutput.
RzaPacketDesc *RzaDemuxPull(RzaSourceNode *producer, void *context);
// Forgets the current packet (without releasing it upstream: the
// producer is flushed with it).
void RzaDemuxFlush(RzaDemux *demux);
// Moves the current state toward the request; see the source.
void RzaDemuxUpdate(RzaDemux *demux);

#endif
