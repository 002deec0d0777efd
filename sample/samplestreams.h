// Writer of ".rzs" stream files for tests and sample content: a stream
// chunk holding its header chunk (prefix and header, names padded to 16
// bytes) and its data chunk, with the header's data offset computed as the
// file offset of the packets. Needs no engine. Also the music tracks and the
// speech stream of the sample content.
#ifndef SAMPLESTREAMS_H
#define SAMPLESTREAMS_H

#include <string>
#include <vector>

#include "rzaformat.h"

namespace samplestreams {

using Bytes = std::vector<RzUInt8>;

struct Identity {
    bool hasGuid = false;
    RzaGuid guid = {};
    bool hasName = false;
    std::string name;
    RzUInt32 flags = 0;
};

struct Marker {
    Identity id;
    RzUInt32 values[2] = {0, 0};
};

struct Segment {
    Identity id;
    bool hasLengths = true;
    std::vector<RzUInt32> lengths;  // one per sub-stream
    std::vector<Marker> markers;
    RzUInt32 dataSize = 0;
    RzUInt32 dataOffset = 0;
};

struct SubStream {
    Identity id;
    RzUInt32 samplesPerBlock = 1;
    RzaSampleFormat format = {};
    RzUInt16 interleaveWidth = 2;
    RzUInt16 blockSize = 2;
    RzUInt16 interleaveUnits = 0;
    RzUInt32 bytesPerPacket = 0;
    RzUInt32 sliceOffset = 0;
    Bytes extra;  // the format's extra data as written (its pointer is not used)
};

struct Stream {
    Identity id;
    RzUInt32 packetSize = 0;
    std::vector<Segment> segments;
    std::vector<SubStream> subStreams;
    Bytes data;  // the packets of every segment
};

// The header's bytes as a stream file holds them, with the data offset given.
Bytes StreamHeaderBytes(const Stream &stream, RzUInt32 dataOffset);
// The stream chunk of a stream starting at the file offset given (0 for a
// file holding the stream alone). With identity, the stream's GUID and name
// lie between the header chunk's prefix and the header, where a reader
// selecting a stream of the file looks for them.
Bytes StreamChunk(const Stream &stream, RzUInt32 fileOffset = 0, bool identity = false);

// A stream of one segment and one sub-stream of 16-bit PCM (channels
// interleaved sample by sample) in packets of packetSize bytes; the last
// packet is padded with silence and the sub-stream's length says where the
// samples end.
Stream PcmStream(const std::vector<RzInt16> &samples, RzUInt32 rate, RzUInt32 channels, RzUInt32 packetSize);

// Two sub-streams in packets of 64 bytes, 32 bytes of each a packet: byte k
// of sub-stream s is (3k + 101s) mod 256 (not sound, a pattern that shows
// which bytes a read took). The first is 128 bytes long, the second 122.
Stream TwoPatternSubStreams();

// MPEG-1 layer III frames of a steady tone, mono at 48 kHz and 128 kbit/s:
// 384 bytes and 1152 samples a frame, no padding, no CRC. Each granule holds
// one spectral line (an even index below 576; line 20 sounds near 833 Hz)
// and nothing else, so the frames are written without an encoder: the
// global gain sets the loudness (200: peaks near 6000 of 32767).
constexpr RzUInt32 kMp3FrameBytes = 384;
constexpr RzUInt32 kMp3FrameSamples = 1152;
Bytes Mp3ToneFrames(RzUInt32 frames, RzUInt32 line, RzUInt8 globalGain);
// A stream of one segment and one MP3 sub-stream of such frames (whole
// frames of kMp3FrameBytes; a part frame at the end is left out),
// framesPerPacket frames a packet; the format's extra data is the bit rate.
Stream Mp3FramesStream(const Bytes &frames, RzUInt32 framesPerPacket);
// The same of the tone's frames.
Stream Mp3Stream(RzUInt32 frames, RzUInt32 line, RzUInt8 globalGain, RzUInt32 framesPerPacket);

// The sample value of frame i, channel c of the generated test ramp: each
// value differs from its neighbours, so samples out of order show.
RzInt16 RampSample(RzUInt32 frame, RzUInt32 channel);
std::vector<RzInt16> RampSamples(RzUInt32 frames, RzUInt32 channels);

// The streams of the sample content: music tracks (PCM16) and the game
// level's spoken briefing (MP3, the stream line kBriefingLine of the
// build's spoken lines, samplevoices.h), mono 48 kHz in packets of at least
// 16 KiB, by their path under the data folder (upper case: the game's paths
// are matched as written on the host).
constexpr const char *kBriefingLine = "BRIEFING";
constexpr const char *kBriefingPath = "SPEECH\\BRIEFING.RZS";
struct NamedStream {
    std::string path;  // with '\\' between folder and name
    Stream stream;
};
constexpr RzUInt32 kSampleStreamPacket = 16384;
std::vector<NamedStream> SampleStreams();
// Writes every sample stream under the folder; false when one fails or has
// nothing to play (the briefing without the build's speech).
bool WriteSampleStreams(const std::string &folder);

}  // namespace samplestreams

#endif
