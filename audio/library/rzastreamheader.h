// The header of a stream inside a ".rzs" stream file: segments (parts of the
// stream a player can jump between or loop), sub-streams (the interleaved
// sound tracks of each packet) and their sample formats. The file's bytes
// are parsed into native records held in one block, so nothing of the file
// layout depends on the size of a pointer.
#ifndef RZASTREAMHEADER_H
#define RZASTREAMHEADER_H

#include <cstddef>

#include "rzaformat.h"

// Chunk types of a stream file: one stream chunk per stream, holding its
// header chunk and then its data chunk (the packets of every segment).
#define RZA_CHUNK_STREAM 0x80Du
#define RZA_CHUNK_STREAM_HEADER 0x80Eu
#define RZA_CHUNK_STREAM_DATA 0x80Fu

// Bytes of the header chunk's prefix {header size, -, identity GUID size, -,
// identity name size} and of the fixed part of a header and its records in a
// file.
#define RZA_STREAM_PREFIX_SIZE 20u
#define RZA_STREAM_HEADER_FIXED_SIZE 44u
#define RZA_STREAM_SEGMENT_FILE_SIZE 32u
#define RZA_STREAM_MARKER_FILE_SIZE 20u
#define RZA_STREAM_SUBSTREAM_FILE_SIZE 40u

// GUID, name and identifier flags of a stream, segment, marker or sub-stream.
struct RzaStreamIdentity {
    RzBool hasGuid;
    RzaGuid guid;
    const RzChar *name;  // null: none
    RzUInt32 flags;
};

struct RzaStreamMarker {
    RzaStreamIdentity id;
    RzUInt32 values[2];  // two words kept as the file has them
};

struct RzaStreamSegment {
    RzaStreamIdentity id;
    // For each sub-stream, the bytes of its data in this segment; null when
    // the file has none (RzaStreamSegmentLength).
    const RzUInt32 *subStreamLengths;
    RzUInt32 markerCount;
    const RzaStreamMarker *markers;
    RzUInt32 dataSize;    // bytes, a whole number of packets
    RzUInt32 dataOffset;  // from the stream's data offset
};

struct RzaSubStream {
    RzaStreamIdentity id;
    RzUInt32 samplesPerBlock;  // all channels
    RzaSampleFormat *format;   // extra data lies in the header block
    RzUInt16 interleaveWidth;  // bytes of one channel before the next one's
    RzUInt16 blockSize;        // bytes, one channel
    RzUInt16 interleaveUnits;  // per channel in one packet
    RzUInt32 bytesPerPacket;   // of this sub-stream's slice
    RzUInt32 sliceOffset;      // of the slice inside a packet
};

struct RzaStreamHeader {
    RzaStreamIdentity id;
    RzUInt32 segmentCount;
    RzaStreamSegment *segments;
    RzUInt32 subStreamCount;
    RzaSubStream *subStreams;
    RzUInt32 packetSize;
    RzUInt32 dataOffset;  // file offset of the data every packet position adds to
};

typedef void *(*RzaStreamAllocFunc)(std::size_t size, void *user);
typedef void (*RzaStreamFreeFunc)(void *block, void *user);
// The library's allocation (memory hint 0x3080E) and release; user unused.
void *RzaStreamAllocDefault(std::size_t size, void *user);
void RzaStreamFreeDefault(void *block, void *user);

// Parses size bytes of a header (names padded to the library's string unit)
// into one block from alloc (released as a whole by free). Null when memory
// cannot be had or the bytes are not a sound header: too short for a count
// or record, no segment or sub-stream, a packet or block size of 0, a
// segment that is not whole packets or a length longer than it, a slice
// outside the packet or shorter than one block of every channel, a format
// absent or of an unknown data type. Stereo IMA ADPCM gets the block layout
// its decoder uses (64 samples in 36 bytes, 4-byte interleave).
RzaStreamHeader *RzaStreamHeaderParse(const void *bytes, RzUInt32 size, RzaStreamAllocFunc alloc, void *user);

// Channels that a sub-stream's sizes count: 1 when its sizes are per channel.
RzUInt32 RzaSubStreamChannels(const RzaSubStream *subStream);

// Bytes of a sub-stream's data in a segment: its length in the file, or
// without one all its slices of the segment's packets.
RzUInt32 RzaStreamSegmentLength(const RzaStreamHeader *header, const RzaStreamSegment *segment, RzUInt32 subStream);

// Packets of a segment.
RzUInt32 RzaStreamSegmentPackets(const RzaStreamHeader *header, const RzaStreamSegment *segment);

// The byte k of a slice of length bytes as a fraction of a packet (never 0;
// 1 for k = 0), and back: every k below length comes back exactly. length
// must not be 0; k must be below it.
RzUInt32 RzaStreamFraction(RzUInt32 k, RzUInt32 length);
RzUInt32 RzaStreamFractionBytes(RzUInt32 fraction, RzUInt32 length);

#endif
