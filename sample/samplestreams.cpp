/*
 * Builds audio stream files in memory and writes the sample set to disk. PcmStream and
 * Mp3FramesStream turn samples or MP3 frames into a Stream description: one segment, one
 * sub-stream and data padded to whole packets. StreamHeaderBytes serialises that description, and
 * StreamChunk wraps the header and the data in nested chunks, working out where the packets begin.
 * SampleStreams gathers two tones and a spoken line, and WriteSampleStreams puts each through
 * StreamChunk into its own file. The remaining generators make predictable content: ramps, byte
 * patterns and MP3 frames coded by hand.
 */
#include "samplestreams.h"

#include <cstdio>
#include <filesystem>

#include "fxrawchunk.h"
#include "rzastreamheader.h"
#include "samplevoices.h"

namespace samplestreams {

namespace {

// Names are padded as the library reads them with its string unit of 16.
const RzUInt32 kStringUnit = 16;

// Low byte first whatever the host's byte order, to match PutLE32.
void Put16(Bytes &out, RzUInt16 value) {
    out.push_back(static_cast<RzUInt8>(value));
    out.push_back(static_cast<RzUInt8>(value >> 8));
}

// 16 bytes: the three integer fields little-endian, the last eight bytes as they stand.
void PutGuid(Bytes &out, const RzaGuid &g) {
    rzfix::PutLE32(out, g.data1);
    Put16(out, g.data2);
    Put16(out, g.data3);
    out.insert(out.end(), g.data4, g.data4 + 8);
}

// NUL-terminated in (length + unit) rounded down to the unit.
void PutName(Bytes &out, const std::string &name) {
    // Adding the whole unit before rounding down leaves room for at least one NUL: 5 or 15
    // characters take 16 bytes, but 16 take 32.
    const size_t field = (name.size() + kStringUnit) / kStringUnit * kStringUnit;
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), field - name.size(), 0);
}

// Only says whether a GUID and a name exist. Their bytes come later, in passes of their own, so
// these flags and those passes must test the same fields.
void PutIdentityWords(Bytes &out, const Identity &id) {
    rzfix::PutLE32(out, id.hasGuid ? 1u : 0u);
    rzfix::PutLE32(out, id.hasName ? 1u : 0u);
    rzfix::PutLE32(out, id.flags);
}

// Counts from start, not from the beginning of out, so a record is padded by its own length
// wherever it lies. Adds nothing when the length is already a multiple; unit must not be zero.
void PadTo(Bytes &out, size_t start, RzUInt32 unit) {
    while ((out.size() - start) % unit != 0) out.push_back(0);
}

// The prefix {header size, 0, identity GUID size, 0, identity name size},
// the stream's identity block when asked for (its GUID, then its name
// padded), and the header.
Bytes PrefixAndHeader(const Stream &stream, RzUInt32 dataOffset, bool identity) {
    const Bytes header = StreamHeaderBytes(stream, dataOffset);
    Bytes block;
    if (identity && stream.id.hasGuid) PutGuid(block, stream.id.guid);
    // The block holds only the GUID so far, so its size here is 16 or 0; what is added after it is
    // the name, measured below by subtraction.
    const size_t guidBytes = block.size();
    if (identity && stream.id.hasName) PutName(block, stream.id.name);
    Bytes out;
    rzfix::PutLE32(out, static_cast<RzUInt32>(header.size()));
    rzfix::PutLE32(out, 0);
    rzfix::PutLE32(out, static_cast<RzUInt32>(guidBytes));
    rzfix::PutLE32(out, 0);
    rzfix::PutLE32(out, static_cast<RzUInt32>(block.size() - guidBytes));
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), header.begin(), header.end());
    return out;
}

}  // namespace

// Lays the header out as flat tables: the stream's words and identity, then all segment records,
// their lengths, GUIDs and names, then the markers likewise, then the sub-streams with their
// formats. Nothing in the tables points to a later one, so a reader has to walk them in this same
// order, and moving a loop changes the format. dataOffset fills one fixed-size word, so its value
// never alters the header's length.
Bytes StreamHeaderBytes(const Stream &stream, RzUInt32 dataOffset) {
    Bytes out;
    PutIdentityWords(out, stream.id);
    rzfix::PutLE32(out, static_cast<RzUInt32>(stream.segments.size()));
    rzfix::PutLE32(out, 0);
    rzfix::PutLE32(out, static_cast<RzUInt32>(stream.subStreams.size()));
    rzfix::PutLE32(out, 0);
    rzfix::PutLE32(out, 0);
    rzfix::PutLE32(out, stream.packetSize);
    rzfix::PutLE32(out, dataOffset);
    rzfix::PutLE32(out, 0);
    if (stream.id.hasGuid) PutGuid(out, stream.id.guid);
    if (stream.id.hasName) PutName(out, stream.id.name);
    for (const Segment &s : stream.segments) {
        PutIdentityWords(out, s.id);
        rzfix::PutLE32(out, s.hasLengths ? 1u : 0u);
        rzfix::PutLE32(out, static_cast<RzUInt32>(s.markers.size()));
        rzfix::PutLE32(out, s.markers.empty() ? 0u : 1u);
        rzfix::PutLE32(out, s.dataSize);
        rzfix::PutLE32(out, s.dataOffset);
    }
    // One word per sub-stream for each segment that has lengths, with 0 standing in where the
    // segment lists fewer. The row's width must follow the sub-stream count, or everything after
    // it would shift.
    for (const Segment &s : stream.segments) {
        if (!s.hasLengths) continue;
        for (size_t i = 0; i < stream.subStreams.size(); ++i) {
            rzfix::PutLE32(out, i < s.lengths.size() ? s.lengths[i] : 0u);
        }
    }
    for (const Segment &s : stream.segments) {
        if (s.id.hasGuid) PutGuid(out, s.id.guid);
    }
    for (const Segment &s : stream.segments) {
        if (s.id.hasName) PutName(out, s.id.name);
    }
    for (const Segment &s : stream.segments) {
        for (const Marker &m : s.markers) {
            PutIdentityWords(out, m.id);
            rzfix::PutLE32(out, m.values[0]);
            rzfix::PutLE32(out, m.values[1]);
        }
    }
    for (const Segment &s : stream.segments) {
        for (const Marker &m : s.markers) {
            if (m.id.hasGuid) PutGuid(out, m.id.guid);
        }
    }
    for (const Segment &s : stream.segments) {
        for (const Marker &m : s.markers) {
            if (m.id.hasName) PutName(out, m.id.name);
        }
    }
    for (const SubStream &s : stream.subStreams) {
        PutIdentityWords(out, s.id);
        rzfix::PutLE32(out, s.samplesPerBlock);
        rzfix::PutLE32(out, 0);
        rzfix::PutLE32(out, 1);  // the format follows
        Put16(out, s.interleaveWidth);
        Put16(out, s.blockSize);
        Put16(out, s.interleaveUnits);
        Put16(out, 0);
        rzfix::PutLE32(out, s.bytesPerPacket);
        rzfix::PutLE32(out, s.sliceOffset);
    }
    for (const SubStream &s : stream.subStreams) {
        // Works on a copy because the stream is const; the copy borrows the sub-stream's extra
        // bytes just for this pass. They are attached before the size is asked for, so that the
        // size and the serialised bytes describe the same format.
        RzaSampleFormat format = s.format;
        if (!s.extra.empty()) {
            format.extra = const_cast<RzUInt8 *>(s.extra.data());
            format.extraSize = static_cast<RzUInt32>(s.extra.size());
        }
        const size_t start = out.size();
        out.resize(start + RzaSampleFormatStreamSize(&format));
        RzaSampleFormatSerialise(&format, out.data() + start, static_cast<RzUInt32>(out.size() - start), 1, 0);
        PadTo(out, start, kStringUnit);
    }
    for (const SubStream &s : stream.subStreams) {
        if (s.id.hasGuid) PutGuid(out, s.id.guid);
    }
    for (const SubStream &s : stream.subStreams) {
        if (s.id.hasName) PutName(out, s.id.name);
    }
    return out;
}

// The header must state where the packets lie, yet that depends on the header's own size. So it is
// built once with offset 0 just to be measured, then again with the real offset, which leaves the
// size unchanged. fileOffset is where this chunk will start in its file; each 12 is one chunk
// header.
Bytes StreamChunk(const Stream &stream, RzUInt32 fileOffset, bool identity) {
    // The packets start after the stream chunk's header, the header chunk
    // and the data chunk's header.
    const RzUInt32 headerChunk = static_cast<RzUInt32>(12 + PrefixAndHeader(stream, 0, identity).size());
    const RzUInt32 dataOffset = fileOffset + 12 + headerChunk + 12;
    Bytes body = rzfix::RawChunk(RZA_CHUNK_STREAM_HEADER, PrefixAndHeader(stream, dataOffset, identity));
    const Bytes data = rzfix::RawChunk(RZA_CHUNK_STREAM_DATA, stream.data);
    body.insert(body.end(), data.begin(), data.end());
    return rzfix::RawChunk(RZA_CHUNK_STREAM, body);
}

// Samples are stored in the order given, so several channels must come already interleaved, as
// RampSamples makes them. Neither channels nor packetSize may be zero.
Stream PcmStream(const std::vector<RzInt16> &samples, RzUInt32 rate, RzUInt32 channels, RzUInt32 packetSize) {
    Stream stream;
    stream.packetSize = packetSize;
    SubStream sub;
    sub.format.rate = rate;
    sub.format.dataType = &rzaDATATYPE_PCM;
    sub.format.bits = 16;
    sub.format.channels = static_cast<RzUInt8>(channels);
    sub.samplesPerBlock = 1;
    sub.interleaveWidth = 2;
    sub.blockSize = 2;
    sub.interleaveUnits = static_cast<RzUInt16>(packetSize / (2 * channels));
    sub.bytesPerPacket = packetSize;
    stream.subStreams.push_back(sub);
    const RzUInt32 bytes = static_cast<RzUInt32>(samples.size() * 2);
    // Rounds up to whole packets: 100 samples are 200 bytes, which in packets of 64 need 4, so
    // dataSize is 256. The segment's length stays 200, which marks where the sound ends and the
    // zero padding begins.
    const RzUInt32 packets = (bytes + packetSize - 1) / packetSize;
    Segment segment;
    segment.lengths.push_back(bytes);
    segment.dataSize = packets * packetSize;
    stream.segments.push_back(segment);
    for (RzInt16 s : samples) Put16(stream.data, static_cast<RzUInt16>(s));
    stream.data.resize(segment.dataSize, 0);
    return stream;
}

// Two sub-streams share each 64-byte packet, the first in bytes 0 to 31 and the second in 32 to
// 63. The second's length is 122, 6 bytes short of its 128, but the pattern runs on through those
// 6, so reading past the length yields pattern bytes and not silence.
Stream TwoPatternSubStreams() {
    Stream s = PcmStream(RampSamples(128, 1), 48000, 1, 64);
    SubStream sub = s.subStreams[0];
    sub.bytesPerPacket = 32;
    sub.interleaveUnits = 16;
    s.subStreams = {sub, sub};
    s.subStreams[1].sliceOffset = 32;
    s.segments[0].lengths = {128, 122};
    s.segments[0].dataSize = 256;
    s.data.assign(256, 0);
    for (RzUInt32 k = 0; k < 128; ++k) {
        // Byte k of sub-stream i goes to packet k / 32, half i. For k = 40, i = 1 that is 64 + 32
        // + 8 = 104, holding 120 + 101 = 221; larger values wrap to a byte.
        for (RzUInt32 i = 0; i < 2; ++i) s.data[k / 32 * 64 + i * 32 + k % 32] = static_cast<RzUInt8>(3 * k + 101 * i);
    }
    return s;
}

// Codes one MP3 frame bit by bit, with a single non-zero spectral line, and repeats it. No frame
// borrows main data from an earlier one, which is what lets identical copies follow each other.
Bytes Mp3ToneFrames(RzUInt32 frames, RzUInt32 line, RzUInt8 globalGain) {
    std::vector<RzUInt8> bits;
    auto put = [&bits](RzUInt32 value, int count) {
        for (int i = count - 1; i >= 0; --i) bits.push_back(static_cast<RzUInt8>((value >> i) & 1u));
    };
    // Lines are coded in pairs and the value goes to the first of the two, so 100 and 101 both
    // give pair 50. The remainder keeps the pair within a granule's 576 lines.
    const RzUInt32 pairs = line / 2 % 288;  // the pair holding the line
    // Header: sync, MPEG-1, layer III, no CRC; 128 kbit/s (index 9), 48 kHz
    // (index 1), no padding; mono.
    put(0x7FF, 11), put(3, 2), put(1, 2), put(1, 1);
    put(9, 4), put(1, 2), put(0, 1), put(0, 1);
    put(3, 2), put(0, 2), put(0, 1), put(0, 1), put(0, 2);
    // Side information: the main data starts here; per granule the Huffman
    // bits (no scale factors), the pairs up to the line, the gain, long
    // blocks coded with table 1 in every region.
    put(0, 9), put(0, 5), put(0, 4);
    for (int granule = 0; granule < 2; ++granule) {
        // The bit count is one bit for each zero pair plus three for the last pair and its sign:
        // pair 50 gives 53 bits and 51 pairs. It must match what the main data loop writes, or the
        // second granule would be read from the wrong place.
        put(pairs + 3, 12), put(pairs + 1, 9), put(globalGain, 8), put(0, 4), put(0, 1);
        put(1, 5), put(1, 5), put(1, 5), put(0, 4), put(0, 3), put(0, 1), put(0, 1), put(0, 1);
    }
    // Main data: a zero pair is "1"; the pair (1, 0) is "01" and its sign bit.
    for (int granule = 0; granule < 2; ++granule) {
        for (RzUInt32 i = 0; i < pairs; ++i) put(1, 1);
        put(1, 2), put(0, 1);
    }
    while (bits.size() % 8 != 0) bits.push_back(0);
    Bytes frame(kMp3FrameBytes, 0);
    // Packs the first bit into the top of each byte. Even the highest pair fills just 94 bytes of
    // the frame; the rest stays zero.
    for (size_t i = 0; i < bits.size(); ++i) frame[i / 8] = static_cast<RzUInt8>(frame[i / 8] | bits[i] << (7 - i % 8));
    Bytes out;
    out.reserve(static_cast<size_t>(frames) * kMp3FrameBytes);
    for (RzUInt32 f = 0; f < frames; ++f) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// The frames must already be 48 kHz mono at 128 kbit/s, since the format is stated here and not
// read from them. A partial frame at the end is dropped. Empty input gives a stream with no data,
// which WriteSampleStreams checks for.
Stream Mp3FramesStream(const Bytes &frames, RzUInt32 framesPerPacket) {
    Stream stream;
    stream.packetSize = framesPerPacket * kMp3FrameBytes;
    SubStream sub;
    sub.format.rate = 48000;
    sub.format.dataType = &rzaDATATYPE_MP3;
    sub.format.bits = 16;
    sub.format.channels = 1;
    rzfix::PutLE32(sub.extra, 128000);  // bit/s
    sub.samplesPerBlock = kMp3FrameSamples;
    sub.interleaveWidth = static_cast<RzUInt16>(kMp3FrameBytes);
    sub.blockSize = static_cast<RzUInt16>(kMp3FrameBytes);
    sub.interleaveUnits = static_cast<RzUInt16>(framesPerPacket);
    sub.bytesPerPacket = stream.packetSize;
    stream.subStreams.push_back(sub);
    const RzUInt32 count = static_cast<RzUInt32>(frames.size() / kMp3FrameBytes);
    // With 43 frames a packet, 125 frames need 3 packets, so 4 frames' worth of zeros fill the
    // last one and the length still counts 125.
    const RzUInt32 packets = (count + framesPerPacket - 1) / framesPerPacket;
    Segment segment;
    segment.lengths.push_back(count * kMp3FrameBytes);
    segment.dataSize = packets * stream.packetSize;
    stream.segments.push_back(segment);
    stream.data.assign(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(count * kMp3FrameBytes));
    stream.data.resize(segment.dataSize, 0);
    return stream;
}

Stream Mp3Stream(RzUInt32 frames, RzUInt32 line, RzUInt8 globalGain, RzUInt32 framesPerPacket) {
    return Mp3FramesStream(Mp3ToneFrames(frames, line, globalGain), framesPerPacket);
}

// Stays within -32760 to 32760. Frame 0 gives -32760 on channel 0 and -16376 on channel 1, so
// swapped channels show up at once.
RzInt16 RampSample(RzUInt32 frame, RzUInt32 channel) {
    return static_cast<RzInt16>(static_cast<RzInt32>((frame * 7u + channel * 16384u) % 65521u) - 32760);
}

std::vector<RzInt16> RampSamples(RzUInt32 frames, RzUInt32 channels) {
    std::vector<RzInt16> out;
    out.reserve(static_cast<size_t>(frames) * channels);
    for (RzUInt32 f = 0; f < frames; ++f) {
        for (RzUInt32 c = 0; c < channels; ++c) out.push_back(RampSample(f, c));
    }
    return out;
}

namespace {

// A triangle tone of the period (in frames) and peak, integers only so the
// bytes are the same on every platform.
std::vector<RzInt16> Tone(RzUInt32 frames, RzUInt32 period, RzInt32 peak) {
    std::vector<RzInt16> out(frames);
    for (RzUInt32 i = 0; i < frames; ++i) {
        const RzInt32 phase = static_cast<RzInt32>(i % period);
        const RzInt32 half = static_cast<RzInt32>(period / 2);
        const RzInt32 rise = phase < half ? phase : static_cast<RzInt32>(period) - phase;
        // Runs from -peak up to peak and back: with period 218 and peak 6000, frame 0 gives -6000
        // and frame 109 gives 6000. The period must be even and at least 2 for the peak to hold.
        out[i] = static_cast<RzInt16>(rise * 2 * peak / half - peak);
    }
    return out;
}

}  // namespace

std::vector<NamedStream> SampleStreams() {
    // Two music tracks of 3 s and the game level's briefing, spoken (its
    // opening shows the cinema bars while it plays). The briefing is MP3 in
    // 43 frames a packet: no output takes it as it is, so the game decodes
    // it through the system's decoder. Its frames are empty when the build's
    // speech cannot be read, which WriteSampleStreams refuses.
    Bytes briefing;
    samplevoices::StreamFrames(samplevoices::VoiceFolder(), kBriefingLine, &briefing);
    return {
        {"MUSIC\\TITLE.RZS", PcmStream(Tone(3 * 48000, 218, 6000), 48000, 1, kSampleStreamPacket)},
        {"MUSIC\\DESERT.RZS", PcmStream(Tone(3 * 48000, 160, 5000), 48000, 1, kSampleStreamPacket)},
        {kBriefingPath, Mp3FramesStream(briefing, 43)},
    };
}

// One stream's failure makes the result false but does not stop the others from being written.
bool WriteSampleStreams(const std::string &folder) {
    bool ok = true;
    for (const NamedStream &named : SampleStreams()) {
        if (named.stream.data.empty()) {
            std::fprintf(stderr, "sample streams: %s has nothing to play\n", named.path.c_str());
            ok = false;
            continue;
        }
        std::string path = named.path;
        // Stream names use a backslash; splitting there and joining with a slash gives a real
        // folder on any platform.
        const size_t slash = path.find('\\');
        const std::string directory = folder + "/" + path.substr(0, slash);
        std::error_code error;
        // The error is not looked at here: if the folder is missing, opening the file fails and is
        // counted below.
        std::filesystem::create_directories(directory, error);
        path = directory + "/" + path.substr(slash + 1);
        const Bytes bytes = StreamChunk(named.stream);
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            ok = false;
            continue;
        }
        // The call stands before ok in both lines, so an earlier failure cannot skip the write or
        // leave the file open. Closing is checked too, as buffered bytes may fail only then.
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && ok;
        ok = std::fclose(file) == 0 && ok;
    }
    return ok;
}

}  // namespace samplestreams
