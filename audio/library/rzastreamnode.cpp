/*
 * Turns the packets of a stream reader into descriptors that a consumer pulls, and moves the
 * node's state toward the requested one. RzaStreamConstruct opens the reader, whose callback
 * ReaderDone makes the descriptors on the file thread; until then RzaStreamPull returns null.
 * RzaStreamUpdate fills the reader's ring, RzaStreamPull hands its packets out, and ReleasePacket
 * returns each one to the reader when the consumer lets go of it. The reader is shared with the
 * file thread, so its slots and counters are looked at under its lock.
 */
#include "rzastreamnode.h"

#include <cstring>

#include "rzademux.h"

namespace {

// Release hook of each descriptor. The packet's memory goes back to the reader before the
// descriptor goes back to the ring, so a descriptor free for reuse no longer stands for a packet
// the reader still counts as out.
void ReleasePacket(RzaPacketDesc *desc, void *context) {
    RzaStream *s = static_cast<RzaStream *>(context);
    // The stop is requested here, not when the last packet is handed out, so the consumer has
    // finished with the data by then.
    if ((desc->flags & RZA_PACKET_LAST) != 0) {
        desc->flags &= ~RZA_PACKET_LAST;
        RzaNodeSetRequestedState(&s->node, RZA_REQUEST_STOP);
    }
    RzaStreamReaderReturnPacket(&s->reader, desc->data);
    RzaPacketRingRelease(&s->ring);
}

// The reader's start-up ended (on the file thread): descriptors for every
// packet it can hold, then the first state commit.
void ReaderDone(RzaStreamReader *reader, RzUInt32 status, void *user) {
    RzaStream *s = static_cast<RzaStream *>(user);
    if (status == 0) {
        // At most 255 descriptors are made. If the reader can hold more packets, RzaStreamPull
        // returns null once all are out, until one is released.
        RzUInt32 count = reader->slotCount + reader->spliceCount;
        if (count > 255) count = 255;
        // One block holds count descriptors and then count positions, so freeing descs in
        // RzaStreamDestruct releases both.
        s->descs = static_cast<RzaPacketDesc *>(
            reader->alloc(count * (sizeof(RzaPacketDesc) + sizeof(RzaStreamPosition)), reader->allocUser));
        if (s->descs == nullptr) {
            status = RZA_STREAM_FAILED;
        } else {
            s->positions = reinterpret_cast<RzaStreamPosition *>(s->descs + count);
            s->release = RzaPacketRelease{ReleasePacket, s};
            for (RzUInt32 i = 0; i < count; ++i) {
                s->positions[i] = RzaStreamPosition{nullptr, RZA_SEGMENT_BY_INDEX, 0, 0.0f, RZA_POSITION_FRAMES, 0};
                s->descs[i] = RzaPacketDesc{0, nullptr, reader->header->packetSize, &s->positions[i], &s->release};
            }
            RzaPacketRingInit(&s->ring, s->descs, count);
        }
    }
    // Tested a second time because a failed allocation above turns a good status into a failure.
    if (status == 0) {
        RzaNodeCommitState(&s->node);
        return;
    }
    // A failed node commits nothing, but its owner must hear of it.
    RzaNodeStoreState(&s->node, RZA_NODE_FAILED);
    if (s->node.notify.callback != nullptr) s->node.notify.callback(&s->node, s->node.notify.user);
}

// Whether the reader has the next packet to hand out.
bool PacketReady(RzaStreamReader *r) {
    RzaSemaphoreWait(r->lock);
    bool ready;
    if ((r->flags.load() & RZA_READER_SPLICING) != 0) {
        ready = (r->spliceSlots[r->spliceRead].state & RZA_SLOT_FILLED) != 0;
    } else {
        // Equal indices occur with an empty ring and with a full one, and the slot's state tells
        // them apart: with consumer and fill both 2, a free slot 2 means nothing is ready, any
        // other state means a packet waits.
        ready = !(r->consumer == r->fill && r->slots[r->consumer].state == RZA_SLOT_FREE);
    }
    RzaSemaphoreRelease(r->lock);
    return ready;
}

// Whether every packet was handed out; read under the reader's lock, which
// the file thread takes when a short read cuts the data.
bool AllTaken(RzaStreamReader *r) {
    RzaSemaphoreWait(r->lock);
    const bool taken = r->packetsToTake == 0;
    RzaSemaphoreRelease(r->lock);
    return taken;
}

}  // namespace

RzBool RzaStreamConstruct(RzaStream *stream, const RzaStreamReaderParams *params, RzInt32 firstCount,
                          RzInt32 secondCount, const RzaNodeNotify *notify) {
    // Set before the reader is opened, since ReaderDone may run on the file thread from then on,
    // and a null descs is what makes RzaStreamPull return nothing.
    stream->descs = nullptr;
    stream->positions = nullptr;
    RzaPacketRingInit(&stream->ring, nullptr, 0);
    RzaNodeConstruct(&stream->node, firstCount, secondCount, notify);
    // The caller's parameters are copied so that the callback can be replaced without changing
    // them.
    RzaStreamReaderParams own = *params;
    own.callback = ReaderDone;
    own.callbackUser = stream;
    return RzaStreamReaderOpen(&stream->reader, &own);
}

void RzaStreamDestruct(RzaStream *stream) {
    RzaStreamReaderFlush(&stream->reader);
    // The free function and its user value are read before the abort, so releasing the descriptors
    // does not depend on what the abort leaves in the reader.
    RzaStreamFreeFunc free = stream->reader.free;
    void *user = stream->reader.allocUser;
    RzaStreamReaderAbort(&stream->reader);
    if (stream->descs != nullptr && free != nullptr) free(stream->descs, user);
    stream->descs = nullptr;
    RzaNodeDestruct(&stream->node);
}

void RzaStreamConnect(RzaStream *stream, RzaSourceNode *consumer) {
    RzaNodeConnect(&stream->node, RzaStreamPull, stream, consumer);
}

RzaPacketDesc *RzaStreamPull(RzaSourceNode *, void *context) {
    RzaStream *s = static_cast<RzaStream *>(context);
    // Checked before a packet is taken: a packet taken without a free descriptor could be neither
    // handed out nor returned.
    if (s->descs == nullptr || s->ring.used >= s->ring.size) return nullptr;
    RzaStreamSlot *slot = nullptr;
    RzBool last = 0;
    RzUInt8 *data = RzaStreamReaderTakePacket(&s->reader, &slot, &last);
    if (data == nullptr) return nullptr;
    RzaPacketDesc *desc = RzaPacketRingTake(&s->ring);
    desc->data = data;
    desc->flags = 0;
    const RzaStreamHeader *h = s->reader.header;
    // The segment's index travels in the pointer itself and must not be dereferenced; the third
    // segment is stored as the value 2.
    desc->position->segment = reinterpret_cast<const void *>(static_cast<RzUIntPtr>(slot->segment - h->segments));
    desc->position->kind = RZA_SEGMENT_BY_INDEX;
    desc->position->frames = RzaStreamReaderPacketPosition(&s->reader, slot, 0);
    desc->position->units = RZA_POSITION_FRAMES;
    if (last) desc->flags |= RZA_PACKET_LAST;
    return desc;
}

void RzaStreamUpdate(RzaStream *stream) {
    RzaSourceNode &n = stream->node;
    if (RzaNodeGetState(&n) == RZA_NODE_FAILED || RzaNodeGetState(&n) == RZA_NODE_CREATED) return;
    if (RzaNodeGetRequest(&n) == RZA_REQUEST_STOP) {
        if (RzaNodeGetState(&n) != RZA_NODE_STOPPED) RzaNodeApplyRequest(&n);
        return;
    }
    if (RzaNodeGetRequest(&n) == RZA_REQUEST_PLAY) {
        if (RzaNodeGetState(&n) != RZA_NODE_PLAYING && RzaNodeGetState(&n) != RZA_NODE_STARVED) RzaNodeApplyRequest(&n);
        // Playing and starved alternate from update to update, depending on whether a packet is
        // ready now.
        RzaNodeStoreState(&n, PacketReady(&stream->reader) ? RZA_NODE_PLAYING : RZA_NODE_STARVED);
    }
    if (RzaNodeGetRequest(&n) == RZA_REQUEST_PLAY || RzaNodeGetRequest(&n) == RZA_REQUEST_PRIME) {
        const RzInt32 fill = RzaStreamReaderFill(&stream->reader);
        if (fill == RZA_FILL_NOTHING || fill == RZA_FILL_END) {
            // Nothing more can be read for the moment, so priming is complete.
            if (RzaNodeGetState(&n) == RZA_NODE_PRIMING) RzaNodeApplyRequest(&n);
            if (fill == RZA_FILL_END && RzaNodeGetRequest(&n) == RZA_REQUEST_PLAY && AllTaken(&stream->reader)) {
                RzaNodeStoreRequest(&n, RZA_REQUEST_STOP);
                RzaNodeApplyRequest(&n);
            }
        }
        RzaStreamReaderPump(&stream->reader);
    }
}

RzUInt32 RzaStreamPositionFrames(const RzaStream *stream, const RzaStreamPosition *position) {
    const RzaSubStream &sub = stream->reader.header->subStreams[0];
    RzUInt32 frames = position->frames;
    if (position->units == RZA_POSITION_SECONDS) {
        const RzReal seconds = static_cast<RzReal>(sub.format->rate) * position->seconds;
        // Negative, NaN or too large products give 0. The limit is the largest single-precision
        // value below 2^32, so the conversion cannot overflow.
        frames = seconds > 0.0f && seconds < 4294967040.0f ? static_cast<RzUInt32>(seconds) : 0u;
    }
    const RzUInt32 perBlock = sub.samplesPerBlock != 0 ? sub.samplesPerBlock : 1u;
    // With 64 samples per block, 100 frames become (100 + 63) / 64 * 64 = 128, while 128 stays
    // 128. The 64-bit sum cannot wrap; a result beyond 32 bits falls back to the last whole block
    // that fits.
    const RzUInt64 whole = (static_cast<RzUInt64>(frames) + perBlock - 1) / perBlock * perBlock;
    return whole > 0xFFFFFFFFull ? 0xFFFFFFFFu / perBlock * perBlock : static_cast<RzUInt32>(whole);
}

RzBool RzaStreamSetPosition(RzaStream *stream, const RzaStreamPosition *position, RzBool flush) {
    RzaStreamReader *r = &stream->reader;
    if ((r->flags.load() & RZA_READER_READY) == 0) return 0;
    if (flush) RzaStreamReaderFlush(r);
    const RzUInt32 frames = RzaStreamPositionFrames(stream, position);
    switch (position->kind) {
    case RZA_SEGMENT_BY_NAME:
        RzaStreamReaderSelectSegmentByName(r, static_cast<const RzChar *>(position->segment));
        break;
    case RZA_SEGMENT_BY_GUID:
        RzaStreamReaderSelectSegmentByGuid(r, static_cast<const RzaGuid *>(position->segment));
        break;
    case RZA_SEGMENT_BY_INDEX: {
        const RzUIntPtr index = reinterpret_cast<RzUIntPtr>(position->segment);
        // An index past the last segment selects the first one.
        r->requestedSegment = index < r->header->segmentCount ? static_cast<RzUInt32>(index) : 0u;
        break;
    }
    default:
        break;
    }
    const RzaSubStream &sub = r->header->subStreams[0];
    const RzUInt32 perBlock = sub.samplesPerBlock != 0 ? sub.samplesPerBlock : 1u;
    // Frames are whole blocks here, so the division is exact: frame 128 with 64-sample blocks of
    // 36 bytes and 2 channels gives 2 * 2 * 36 = 144.
    const RzUInt64 byte = static_cast<RzUInt64>(frames / perBlock) * RzaSubStreamChannels(&sub) * sub.blockSize;
    return RzaStreamReaderSeek(r, 0, byte > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<RzUInt32>(byte));
}

RzBool RzaStreamGetPosition(RzaStream *stream, RzaStreamPosition *position) {
    RzaStreamReader *r = &stream->reader;
    if ((r->flags.load() & RZA_READER_READY) == 0) return 0;
    RzaSemaphoreWait(r->lock);
    const RzaStreamSlot &slot = (r->flags.load() & RZA_READER_SPLICING) != 0 ? r->spliceSlots[r->spliceRead]
                                                                              : r->slots[r->consumer];
    // A slot without a segment has no packet yet, so the reader's active segment is reported.
    const RzaStreamSegment *segment = slot.segment != nullptr ? slot.segment : &r->header->segments[r->activeSegment];
    position->frames = RzaStreamReaderPacketPosition(r, &slot, 0);
    RzaSemaphoreRelease(r->lock);
    position->units = RZA_POSITION_FRAMES;
    if (position->kind == RZA_SEGMENT_BY_NAME) {
        position->segment = segment->id.name;
    } else if (position->kind == RZA_SEGMENT_BY_GUID) {
        // Points into the reader's header, so it must not be used after the stream is destructed.
        position->segment = segment->id.hasGuid ? &segment->id.guid : nullptr;
    } else {
        position->kind = RZA_SEGMENT_BY_INDEX;
        position->segment = reinterpret_cast<const void *>(static_cast<RzUIntPtr>(segment - r->header->segments));
    }
    return 1;
}

RzaStreamReader *RzaStreamReaderOfPull(const RzaPullRecord *record) {
    // A demultiplexer passes on what its own input gives it; chains are a
    // few nodes long, the bound only guards against a record pointing back.
    for (int hops = 0; record != nullptr && hops < 8; ++hops) {
        // The context may be cast to a stream only because the pull function identifies its owner.
        if (record->pull == RzaStreamPull) return &static_cast<RzaStream *>(record->context)->reader;
        if (record->pull != RzaDemuxPull || record->producer == nullptr) return nullptr;
        record = &record->producer->input;
    }
    return nullptr;
}
