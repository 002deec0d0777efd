// The stream reader: opens a ".rzs" stream file through the file thread,
// finds the stream's header and data chunks, parses the header, and keeps a
// ring of fixed-size packets read ahead of its consumer, looping a segment
// or moving to another on request. A splice ring rebuilds packets that
// start exactly at a seek position or a loop point inside a packet.
//
// Threads: start-up steps and read completions run on the file thread; the
// worker (RzaStreamReaderFill), the pump and the consumer run on the thread
// that updates the stream. The reader semaphore guards the ring, its
// cursors and counts; the request queue has its own. Lock order: a caller's
// own semaphore before the reader semaphore; no file request, close or
// idle wait is made while the reader semaphore is held.
#ifndef RZASTREAMREADER_H
#define RZASTREAMREADER_H

#include <atomic>

#include "rzaasyncfile.h"
#include "rzastreamheader.h"

struct RzaStreamReader;

// Start-up result: 0 ready; RZA_STREAM_FAILED (with RZA_STREAM_OPEN_FAILED
// when the file could not be opened) otherwise.
typedef void (*RzaStreamReaderCallback)(RzaStreamReader *reader, RzUInt32 status, void *user);
#define RZA_STREAM_FAILED 0x1u
#define RZA_STREAM_OPEN_FAILED 0x2u

// Source kinds.
#define RZA_STREAM_SOURCE_NAME 1     // a file name
#define RZA_STREAM_SOURCE_FILE 2     // an open file (RzaAsyncFile) searched from its start
#define RZA_STREAM_SOURCE_CHUNKED 3  // an open file (RzaAsyncFile) at a stream file's start

// Slot states.
#define RZA_SLOT_FREE 0x1u
#define RZA_SLOT_FILLED 0x2u
#define RZA_SLOT_TAKEN 0x4u
#define RZA_SLOT_READING 0x8u
#define RZA_SLOT_LOOP_END 0x10u  // the last packet before a loop point inside it

// Reader flags.
#define RZA_READER_SOURCE_OPEN 0x4u
#define RZA_READER_IO 0x8u          // a seek or read of the ring in flight
#define RZA_READER_STARTING 0x10u   // a start-up step in flight
#define RZA_READER_CLOSED 0x1000u
#define RZA_READER_FLUSHING 0x2000u
#define RZA_READER_LOOPING 0x4000u
#define RZA_READER_READY 0x8000u
#define RZA_READER_SPLICING 0x10000u
#define RZA_READER_FAILED 0x80000u  // start-up failed; waits for the close
#define RZA_READER_CUT 0x100000u    // a packet read came back short or failed: the data ends there
#define RZA_READER_DIRECT 0x20000u  // a direct read owns the file: the ring's requests wait
#define RZA_READER_ABORTED 0x200000u  // start-up steps and direct reads chain nothing more

// Largest header and packet a stream may have: bounds the blocks a file can
// ask for before its data is seen.
#define RZA_STREAM_MAX_HEADER_SIZE 0x100000u
#define RZA_STREAM_MAX_PACKET_SIZE 0x100000u

struct RzaStreamReaderParams {
    RzaStreamAllocFunc alloc;  // the header block's
    RzaStreamFreeFunc free;
    void *allocUser;
    const void *source;  // a name (RzaChar) or an RzaAsyncFile
    RzInt32 sourceKind;
    // The stream to select among the stream chunks of the file, by GUID or
    // by name (exact); both null: the first stream.
    const RzaGuid *selectGuid;
    const RzChar *selectName;
    RzUInt32 lowWaterMark;    // 0: half the slots
    RzUInt32 packetsPerRead;  // 0: half the slots
    RzUInt32 packetBufferBytes;  // 0: packets per read (2 when 0) slots
    void *packetBuffer;          // null: allocated
    RzUInt32 spliceSlots;        // 0: no splice ring
    RzUInt32 spliceBufferBytes;
    void *spliceBuffer;
    RzaStreamReaderCallback callback;
    void *callbackUser;
};

// A packet of the ring or the splice ring.
struct RzaStreamSlot {
    const RzaStreamSegment *segment;
    RzUInt32 packetIndex;      // within the segment
    RzUInt32 carriedFraction;  // where the packet's data starts (0: its start)
    RzUInt32 newFraction;      // where a seek or loop puts the start inside this packet; 0: nowhere
    RzUInt32 state;            // RZA_SLOT_*
    RzUInt8 *data;
};

struct RzaStreamRequest {
    RzInt32 kind;  // RZA_ASYNC_SEEK or RZA_ASYNC_READ
    void *buffer;
    RzUInt32 count;   // read
    RzUInt32 offset;  // seek
};

#define RZA_STREAM_REQUESTS 3
#define RZA_STREAM_NAME_MAX 260

struct RzaStreamDirectRead;
// End of a direct read: status 0, or the file's failure status
// (RZA_ASYNC_*; RZA_ASYNC_SHORT_READ when the range runs past the
// sub-stream's data), and the bytes put into the buffer.
typedef void (*RzaStreamDirectReadCallback)(RzaStreamDirectRead *request, RzUInt32 status, RzUInt32 bytes);
// A byte range of one sub-stream of one segment, read straight into a buffer.
struct RzaStreamDirectRead {
    struct RzaStreamReader *reader;
    RzUInt32 segment, subStream;
    RzUInt32 position;  // bytes into the sub-stream's data in the segment
    RzUInt32 count;
    void *buffer;
    RzaStreamDirectReadCallback callback;
    void *user;
    // The reader's: bytes done, the slice being read, where the ring's
    // reading stood.
    RzUInt32 done, slice, saved, wanted, status;
};

struct RzaStreamReader {
    RzaAsyncFile *file;
    RzUInt32 status;
    RzChar name[RZA_STREAM_NAME_MAX];
    // Start-up: the step in flight, the chunk header being looked at and
    // where it lies, the end of the chunk the search stays inside.
    RzInt32 stage;
    RzUInt32 searchType;
    RzUInt8 chunk[RZA_STREAM_PREFIX_SIZE];  // a chunk header, or the prefix
    RzUInt32 chunkAt;
    RzUInt64 searchEnd;
    RzUInt64 headerChunkEnd;
    RzUInt64 streamChunkEnd;
    RzUInt8 *rawHeader;
    // The stream asked for, and the identity block of the stream chunk
    // being looked at.
    RzBool selectByGuid, selectByName;
    RzaGuid selectGuid;
    RzChar selectName[RZA_STREAM_NAME_MAX];
    RzUInt32 identitySize;
    RzUInt8 identity[16 + RZA_STREAM_NAME_MAX];
    RzaStreamDirectRead *direct;
    // Requests of the ring, issued one at a time.
    RzaStreamRequest queue[RZA_STREAM_REQUESTS];
    RzUInt32 queueRead, queueWrite;
    RzBool queueFull;
    RzaSemaphore queueLock;
    RzaStreamRequest issuing;
    // Positions.
    RzUInt32 loopFraction;  // 0xFFFFFFFF when every sub-stream ends on a packet boundary
    RzUInt32 startFraction, nextStartFraction;
    RzUInt32 packetsLeft, packetsToTake, segmentPackets;
    RzaStreamAllocFunc alloc;
    RzaStreamFreeFunc free;
    void *allocUser;
    RzaStreamHeader *header;
    RzUInt32 prefix[5];
    RzUInt32 activeSegment, requestedSegment;
    // The packet ring.
    RzUInt8 *ringBuffer;
    RzUInt32 ringBytes;
    RzaStreamSlot *slots;
    RzUInt32 slotCount;
    RzUInt32 fill, completion, consumer, release, splice;
    // The splice ring.
    RzUInt8 *spliceBuffer;
    RzUInt32 spliceBytes;
    RzaStreamSlot *spliceSlots;
    RzUInt32 spliceWrite, spliceRead, spliceCount;
    RzUInt32 lowWaterMark, packetsPerRead;
    std::atomic<RzUInt32> flags;
    RzaSemaphore lock;
    RzBool ownsRing, ownsSplice;
    RzaStreamReaderCallback callback;
    void *callbackUser;
};

// Defaults: library allocation, no source, everything else 0.
RzaStreamReaderParams *RzaStreamReaderParamsInit(RzaStreamReaderParams *params);

// Starts opening the source; the result comes to the callback (on the file
// thread, or at once when the file cannot be asked for). A name is copied
// with every '/' turned into '\'; a name whose extension is not "rzs" or
// "rzs;1" (any case) holds no stream and fails. An open file given as the
// source belongs to the reader from then on (its close closes it). With a
// stream to select, the stream chunks are passed over until one whose
// identity (the block between the header chunk's prefix and the header)
// has that GUID or name; none fails the start-up. False (the reader closed)
// when the request queue, the semaphores or a buffer given by size cannot
// be had, or the source is not one of the kinds above; the file thread must
// be running.
RzBool RzaStreamReaderOpen(RzaStreamReader *reader, const RzaStreamReaderParams *params);
// Closes the file (waiting for a request in flight), frees what the reader
// allocated and its semaphores. Nothing happens to a closed reader. Not on
// the file thread.
void RzaStreamReaderClose(RzaStreamReader *reader);
// When a step of the start-up waits in the file thread's queue (not yet
// taken: the thread is busy with other files, or does not run), takes it
// back and fails the start-up here, its callback run on this thread: 1.
// 0 when no step is queued (none left, or one the thread is performing).
// Not on the file thread.
RzBool RzaStreamReaderWithdrawStart(RzaStreamReader *reader);
// Closes the reader without letting anything in flight chain more work:
// the ring's queued requests are dropped and a direct read in flight ends
// with a failure (its callback runs before this returns).
void RzaStreamReaderAbort(RzaStreamReader *reader);

// Reads request->count bytes of the sub-stream's data in the segment from
// request->position straight into request->buffer, slice by slice, while
// the ring's reading waits; then puts the file back where the ring's
// reading stood. The callback runs once, on the file thread. False (no
// callback) when the reader is not ready, another direct read runs, or the
// segment or sub-stream does not exist. Not on the file thread.
RzBool RzaStreamReaderDirectRead(RzaStreamDirectRead *request);

// The segment asked for next: the first with the GUID or the name (exact);
// segment 0 when none has it.
void RzaStreamReaderSelectSegmentByGuid(RzaStreamReader *reader, const RzaGuid *guid);
void RzaStreamReaderSelectSegmentByName(RzaStreamReader *reader, const RzChar *name);

// Positions the reading at the byte offset of the sub-stream's data in the
// requested segment (which becomes the active one); false when the ring's
// request queue is full or the reader is not ready.
RzBool RzaStreamReaderSeek(RzaStreamReader *reader, RzUInt32 subStream, RzUInt32 offset);

// Fill answers.
#define RZA_FILL_SEEK_FAILED 0
#define RZA_FILL_QUEUED 1
#define RZA_FILL_QUEUE_FULL 2
#define RZA_FILL_NOTHING 3
#define RZA_FILL_END 4
// The worker: queues the reads that keep the ring filled.
RzInt32 RzaStreamReaderFill(RzaStreamReader *reader);
// Issues the next queued request when none is in flight; switches splice
// mode on or off and splices what it can.
void RzaStreamReaderPump(RzaStreamReader *reader);
// The next packet for the consumer, or null when it is not read yet; its
// slot in *slot (may be null). *last (may be null) tells whether it is the
// last packet the stream hands out: none is left to take and the reading
// does not loop on (looping is off, or the data was cut). It is decided
// under the reader's lock, which the file thread takes to cut the data.
RzUInt8 *RzaStreamReaderTakePacket(RzaStreamReader *reader, RzaStreamSlot **slot, RzBool *last);
// Gives a taken packet back.
void RzaStreamReaderReturnPacket(RzaStreamReader *reader, RzUInt8 *data);
// Waits for the requests in flight and empties both rings; the next packets
// come from where the last seek put the reading.
void RzaStreamReaderFlush(RzaStreamReader *reader);
// Sample frames from the segment's start to where the slot's data starts,
// for the sub-stream.
RzUInt32 RzaStreamReaderPacketPosition(const RzaStreamReader *reader, const RzaStreamSlot *slot, RzUInt32 subStream);
// Sets or clears looping of the active segment.
void RzaStreamReaderSetLooping(RzaStreamReader *reader, RzBool looping);

#endif
