// The stream node (RzaStream): the source of a playback chain. It owns a
// stream reader, hands out the reader's packets as descriptors with their
// positions, keeps the ring filled in its update, and stops after the
// consumer released the last packet.
#ifndef RZASTREAMNODE_H
#define RZASTREAMNODE_H

#include "rzasourcenode.h"
#include "rzastreamreader.h"

struct RzaStream {
    RzaSourceNode node;
    RzaStreamReader reader;
    RzaPacketRing ring;
    RzaPacketDesc *descs;  // one per ring and splice slot, made once the reader is ready
    RzaStreamPosition *positions;
    RzaPacketRelease release;
};

// Opens the reader on the parameters (its callback is the stream's own);
// the current state stays 2 until the reader is ready, then follows the
// requests, or becomes 1 when the reader failed; either way the owner is
// notified (on the file thread). False when the reader cannot be opened.
RzBool RzaStreamConstruct(RzaStream *stream, const RzaStreamReaderParams *params, RzInt32 firstCount,
                          RzInt32 secondCount, const RzaNodeNotify *notify);
// Flushes and closes the reader, frees the descriptors. Not on the file thread.
void RzaStreamDestruct(RzaStream *stream);
// Connects the stream to its consumer.
void RzaStreamConnect(RzaStream *stream, RzaSourceNode *consumer);
// The pull function: the next packet as a descriptor (the last one flagged
// RZA_PACKET_LAST), or null when none is read or every descriptor is out.
RzaPacketDesc *RzaStreamPull(RzaSourceNode *producer, void *context);
// Keeps the reader's ring filled and moves the state toward the request.
void RzaStreamUpdate(RzaStream *stream);
// Sample frames of a position of the first sub-stream: seconds × its rate
// (single precision, truncated) rounded up to whole blocks.
RzUInt32 RzaStreamPositionFrames(const RzaStream *stream, const RzaStreamPosition *position);
// Selects the position's segment and seeks there (flushing first when
// asked); false when the seek cannot be queued or the reader is not ready.
RzBool RzaStreamSetPosition(RzaStream *stream, const RzaStreamPosition *position, RzBool flush);
// The position of the next packet to hand out, its segment reference of
// the kind asked for (an index for any kind but name or GUID); false when
// the reader is not ready.
RzBool RzaStreamGetPosition(RzaStream *stream, RzaStreamPosition *position);
// The reader of the stream behind a pull record: the stream itself, or the
// stream feeding the demultiplexer the record points at; null for any
// other producer.
RzaStreamReader *RzaStreamReaderOfPull(const RzaPullRecord *record);

#endif
