// Stream headers written by the project's stream writer, read into native
// records; a hand-built least stream pins the file layout.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fxrawchunk.h"
#include "rzaoomsweep.h"
#include "rzastreamheader.h"
#include "rzatestfixture.h"
#include "samplestreams.h"

namespace {

using samplestreams::Bytes;
using samplestreams::Stream;

// Writes the least significant byte first, whatever the host's byte order: 0x11223344 becomes 44
// 33 22 11.
void PutWord(Bytes &out, RzUInt32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<RzUInt8>(v >> (8 * i)));
}

class StreamHeaderTest : public rzatest::LibraryTest {
protected:
    void TearDown() override {
        RzaStreamFreeDefault(header, nullptr);
        rzatest::LibraryTest::TearDown();
    }
    // Frees the result of the call before, so a test may parse repeatedly. The returned records
    // belong to the fixture and last until the next call or TearDown.
    RzaStreamHeader *Parse(const Bytes &bytes) {
        RzaStreamFreeDefault(header, nullptr);
        header = RzaStreamHeaderParse(bytes.data(), static_cast<RzUInt32>(bytes.size()), RzaStreamAllocDefault,
                                      nullptr);
        return header;
    }
    RzaStreamHeader *header = nullptr;
};

// Two segments (one named with a GUID and two markers, one without lengths),
// two sub-streams (stereo PCM16 and mono 8-bit with extra data), named.
Stream RichStream() {
    Stream s;
    s.id.hasGuid = true;
    s.id.guid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    s.id.hasName = true;
    s.id.name = "sixteen letters!";  // a whole unit long: a unit of NULs follows
    s.packetSize = 96;
    samplestreams::SubStream a;
    a.format = {44100, &rzaDATATYPE_PCM, 0, 16, 2, 0, nullptr, 0, 0, 0, 0};
    a.interleaveWidth = 4;
    // The slices fill the 96-byte packet: 64 bytes for this sub-stream, then 32 for the other at
    // offset 64. Here 8 units of 4 bytes for each of 2 channels make up the 64.
    a.bytesPerPacket = 64;
    a.interleaveUnits = 8;
    a.id.hasName = true;
    a.id.name = "music";
    samplestreams::SubStream b;
    // Static because the format keeps a pointer to these bytes after the function has returned.
    static RzUInt8 extra[5] = {9, 8, 7, 6, 5};
    b.format = {22050, &rzaDATATYPE_PCM, 0, 8, 1, 0, extra, 5, RZA_FORMAT_UNSIGNED, 0, 0};
    b.blockSize = 1;
    b.interleaveWidth = 1;
    b.bytesPerPacket = 32;
    b.sliceOffset = 64;
    b.id.hasGuid = true;
    b.id.guid = {7, 7, 7, {7}};
    s.subStreams = {a, b};
    samplestreams::Segment one;
    one.id.hasName = true;
    one.id.name = "intro";
    one.id.hasGuid = true;
    one.id.guid = {1, 2, 3, {4}};
    // 192 bytes are two packets, which hold up to 2 * 64 = 128 bytes of the first sub-stream and 2
    // * 32 = 64 of the second. So 128 is a full length and 40 a partial one.
    one.lengths = {128, 40};
    one.dataSize = 192;
    samplestreams::Marker m;
    m.id.hasName = true;
    m.id.name = "drop";
    m.values[0] = 17;
    samplestreams::Marker n;
    n.id.hasGuid = true;
    n.id.guid = {5, 5, 5, {5}};
    one.markers = {m, n};
    samplestreams::Segment two;
    two.hasLengths = false;
    two.dataSize = 96;
    two.dataOffset = 192;
    s.segments = {one, two};
    return s;
}

TEST_F(StreamHeaderTest, TheLeastStreamHasTheHandBuiltLayout) {
    // P is the packet size and K the packet count: 192 bytes of data, of which the last 10 are
    // padding.
    const RzUInt32 P = 64, K = 3;
    Bytes expected;
    // Stream chunk: header chunk (prefix + 168-byte header), data chunk.
    PutWord(expected, RZA_CHUNK_STREAM);
    // A chunk's size leaves out its own 12-byte prefix of type, size and stamp: 404 here, in a
    // chunk of 416 bytes. The header chunk's 188 are five leading words and the 168-byte header.
    PutWord(expected, 12 + 20 + 168 + 12 + K * P);
    PutWord(expected, rzfix::CurrentChunkStamp());
    PutWord(expected, RZA_CHUNK_STREAM_HEADER);
    PutWord(expected, 20 + 168);
    PutWord(expected, rzfix::CurrentChunkStamp());
    for (RzUInt32 v : {168u, 0u, 0u, 0u, 0u}) PutWord(expected, v);
    // The 168 bytes add up from 44 here, 32 for the segment, 4 for its length, 40 for the
    // sub-stream and 48 for the format. 224 is where the samples start, counted from the start of
    // the stream chunk.
    for (RzUInt32 v : {0u, 0u, 0u, 1u, 0u, 1u, 0u, 0u, P, 224u, 0u}) PutWord(expected, v);
    for (RzUInt32 v : {0u, 0u, 0u, 1u, 0u, 0u, K * P, 0u}) PutWord(expected, v);  // segment
    PutWord(expected, K * P - 10);                                                 // its one length
    for (RzUInt32 v : {0u, 0u, 0u, 1u, 0u, 1u}) PutWord(expected, v);             // sub-stream
    // Block size and interleave width, both 2, share one word as 16-bit halves.
    PutWord(expected, 2u | 2u << 16);
    PutWord(expected, P / 2);
    PutWord(expected, P);
    PutWord(expected, 0);
    // Format: rate, type present, size, bits, channels, extra present and
    // size, flags; the PCM GUID; 4 bytes of padding to 48.
    for (RzUInt32 v : {48000u, 1u, 0u, 16u | 1u << 8, 0u, 0u, 0u}) PutWord(expected, v);
    const RzaGuid &pcm = rzaDATATYPE_PCM;
    PutWord(expected, pcm.data1);
    PutWord(expected, pcm.data2 | static_cast<RzUInt32>(pcm.data3) << 16);
    expected.insert(expected.end(), pcm.data4, pcm.data4 + 8);
    PutWord(expected, 0);
    PutWord(expected, RZA_CHUNK_STREAM_DATA);
    PutWord(expected, K * P);
    PutWord(expected, rzfix::CurrentChunkStamp());
    ASSERT_EQ(expected.size(), 224u);
    // i is both the byte position and the sample value: 91 samples from 0 to 180 fill 182 bytes,
    // and the resize below pads the third packet with zeros.
    for (RzUInt32 i = 0; i < K * P - 10; i += 2) {
        expected.push_back(static_cast<RzUInt8>(i));
        expected.push_back(static_cast<RzUInt8>(i >> 8));
    }
    expected.resize(224 + K * P, 0);

    std::vector<RzInt16> samples;
    for (RzUInt32 i = 0; i < K * P - 10; i += 2) samples.push_back(static_cast<RzInt16>(i));
    const Bytes written = samplestreams::StreamChunk(samplestreams::PcmStream(samples, 48000, 1, P));
    EXPECT_EQ(written, expected);

    // The parser takes the header alone, which starts at 12 + 12 + 20 = 44; the chunk prefixes
    // stay outside.
    ASSERT_NE(Parse(Bytes(expected.begin() + 44, expected.begin() + 44 + 168)), nullptr);
    EXPECT_EQ(header->segmentCount, 1u);
    EXPECT_EQ(header->subStreamCount, 1u);
    EXPECT_EQ(header->packetSize, P);
    EXPECT_EQ(header->dataOffset, 224u);
    EXPECT_EQ(header->segments[0].dataSize, K * P);
    EXPECT_EQ(RzaStreamSegmentLength(header, &header->segments[0], 0), K * P - 10);
    const RzaSubStream &sub = header->subStreams[0];
    EXPECT_EQ(sub.samplesPerBlock, 1u);
    EXPECT_EQ(sub.interleaveWidth, 2);
    EXPECT_EQ(sub.blockSize, 2);
    EXPECT_EQ(sub.interleaveUnits, P / 2);
    EXPECT_EQ(sub.bytesPerPacket, P);
    EXPECT_EQ(sub.format->rate, 48000u);
    // Comparing addresses checks that the GUID in the bytes was resolved to the library's own type
    // object.
    EXPECT_EQ(sub.format->dataType, &rzaDATATYPE_PCM);
    EXPECT_EQ(sub.format->channels, 1);
    EXPECT_EQ(header->id.name, nullptr);
}

TEST_F(StreamHeaderTest, EveryRecordReadsBackAsWritten) {
    const Stream s = RichStream();
    Bytes bytes = samplestreams::StreamHeaderBytes(s, 1234);
    ASSERT_NE(Parse(bytes), nullptr);
    // The file's bytes may go: the records hold copies.
    std::memset(bytes.data(), 0xEE, bytes.size());
    EXPECT_TRUE(header->id.hasGuid);
    EXPECT_EQ(RzaGuidCompare(&header->id.guid, &s.id.guid), 0);
    EXPECT_STREQ(header->id.name, "sixteen letters!");
    EXPECT_EQ(header->dataOffset, 1234u);
    ASSERT_EQ(header->segmentCount, 2u);
    const RzaStreamSegment &one = header->segments[0];
    EXPECT_STREQ(one.id.name, "intro");
    EXPECT_EQ(RzaGuidCompare(&one.id.guid, &s.segments[0].id.guid), 0);
    EXPECT_EQ(RzaStreamSegmentLength(header, &one, 0), 128u);
    EXPECT_EQ(RzaStreamSegmentLength(header, &one, 1), 40u);
    ASSERT_EQ(one.markerCount, 2u);
    EXPECT_STREQ(one.markers[0].id.name, "drop");
    EXPECT_EQ(one.markers[0].values[0], 17u);
    EXPECT_FALSE(one.markers[0].id.hasGuid);
    EXPECT_TRUE(one.markers[1].id.hasGuid);
    EXPECT_EQ(one.markers[1].id.guid.data1, 5u);
    EXPECT_EQ(one.markers[1].id.name, nullptr);
    const RzaStreamSegment &two = header->segments[1];
    EXPECT_EQ(two.subStreamLengths, nullptr);
    // Without stored lengths the length follows from the slices: one packet of 96 bytes gives 64
    // and 32.
    EXPECT_EQ(RzaStreamSegmentLength(header, &two, 0), 64u);
    EXPECT_EQ(RzaStreamSegmentLength(header, &two, 1), 32u);
    EXPECT_EQ(two.dataOffset, 192u);
    ASSERT_EQ(header->subStreamCount, 2u);
    EXPECT_STREQ(header->subStreams[0].id.name, "music");
    EXPECT_EQ(RzaSubStreamChannels(&header->subStreams[0]), 2u);
    const RzaSubStream &b = header->subStreams[1];
    EXPECT_EQ(b.sliceOffset, 64u);
    EXPECT_EQ(b.id.guid.data1, 7u);
    ASSERT_EQ(b.format->extraSize, 5u);
    EXPECT_EQ(static_cast<RzUInt8 *>(b.format->extra)[4], 5);
    EXPECT_EQ(b.format->flags & RZA_FORMAT_UNSIGNED, RZA_FORMAT_UNSIGNED);
}

TEST_F(StreamHeaderTest, StereoImaAdpcmGetsItsDecoderBlocks) {
    Stream s = samplestreams::PcmStream(std::vector<RzInt16>(64), 48000, 2, 144);
    // Only the type and the bit depth of a PCM stream are changed, so the block values below are
    // worked out by the parser. Per channel, 4 bytes of state and 32 bytes of 4-bit samples make
    // 36 bytes for 64 samples.
    s.subStreams[0].format.dataType = &rzaDATATYPE_IMAADPCM;
    s.subStreams[0].format.bits = 4;
    ASSERT_NE(Parse(samplestreams::StreamHeaderBytes(s, 0)), nullptr);
    EXPECT_EQ(header->subStreams[0].samplesPerBlock, 64u);
    EXPECT_EQ(header->subStreams[0].blockSize, 36);
    EXPECT_EQ(header->subStreams[0].interleaveWidth, 4);
    // A slice shorter than one such block of each channel is refused.
    s.packetSize = s.subStreams[0].bytesPerPacket = 64;
    // The segment stays one whole packet long, so that only the slice can cause the refusal: two
    // channels need 2 * 36 = 72 bytes and it has 64.
    s.segments[0].dataSize = 64;
    s.segments[0].lengths[0] = 64;
    EXPECT_EQ(Parse(samplestreams::StreamHeaderBytes(s, 0)), nullptr);
}

TEST_F(StreamHeaderTest, EveryTruncationFails) {
    const Bytes bytes = samplestreams::StreamHeaderBytes(RichStream(), 0);
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_EQ(Parse(Bytes(bytes.begin(), bytes.begin() + n)), nullptr) << n << " bytes";
    }
}

struct BadHeader {
    const char *what;
    std::function<void(Stream &)> change;
};

TEST_F(StreamHeaderTest, BadCountsSizesAndOffsetsFail) {
    // Each case makes one change to RichStream. 100 bytes are no multiple of the 96-byte packet;
    // 0xFFFFFFF0 + 96 does not fit 32 bits; two slices of 32 hold 64 bytes, not 65; 65 + 32 = 97
    // passes the packet's end; 8 units of 24 bytes are 192, more than the slice's 64.
    const BadHeader cases[] = {
        {"no segment", [](Stream &s) { s.segments.clear(); }},
        {"no sub-stream", [](Stream &s) { s.subStreams.clear(); }},
        {"packet size 0", [](Stream &s) { s.packetSize = 0; }},
        {"block size 0", [](Stream &s) { s.subStreams[1].blockSize = 0; }},
        {"interleave width 0", [](Stream &s) { s.subStreams[0].interleaveWidth = 0; }},
        {"segment not whole packets", [](Stream &s) { s.segments[1].dataSize = 100; }},
        {"segment past 4 GiB", [](Stream &s) { s.segments[1].dataOffset = 0xFFFFFFF0u; }},
        {"length past its slices", [](Stream &s) { s.segments[0].lengths[1] = 65; }},
        {"slice past the packet", [](Stream &s) { s.subStreams[1].sliceOffset = 65; }},
        {"slice under a block of each channel", [](Stream &s) { s.subStreams[0].bytesPerPacket = 3; }},
        {"interleave units past the slice", [](Stream &s) { s.subStreams[0].interleaveWidth = 24; }},
        {"unknown data type", [](Stream &s) { s.subStreams[0].format.dataType = &rzaHANDLER_MEMORY; }},
        {"format without channels", [](Stream &s) { s.subStreams[1].format.channels = 0; }},
    };
    for (const BadHeader &c : cases) {
        Stream s = RichStream();
        c.change(s);
        EXPECT_EQ(Parse(samplestreams::StreamHeaderBytes(s, 0)), nullptr) << c.what;
    }
    // Counts far beyond the bytes: segments, sub-streams, markers.
    const Bytes good = samplestreams::StreamHeaderBytes(RichStream(), 0);
    for (size_t at : {size_t{12}, size_t{20}, size_t{44 + 16 + 32 + 16}}) {
        Bytes bad = good;
        // Setting the top byte adds 0x40000000 to a count. Two segments become 0x40000002, and at
        // 32 bytes a record that product wraps in 32 bits to 64, the size of the two real records,
        // so a 32-bit product alone would not reveal the bad count.
        bad[at + 3] = 0x40;
        EXPECT_EQ(Parse(bad), nullptr) << "count at " << at;
    }
    // A header name without its terminator before the records.
    Bytes unterminated;
    for (RzUInt32 v : {0u, 1u, 0u, 1u, 0u, 1u, 0u, 0u, 32u, 0u, 0u}) PutWord(unterminated, v);
    // The second word announces a name, but no NUL follows in the 64 bytes, so the search for its
    // end has to stop where the buffer does.
    unterminated.resize(unterminated.size() + 64, 'x');
    EXPECT_EQ(Parse(unterminated), nullptr);
    // An absent format.
    Bytes bad = good;
    // Before the end: a name of 16 bytes, a GUID, formats of 48 and 64 bytes.
    const size_t subRecords = good.size() - 16 - 16 - (48 + 64) - 2 * 40;
    // Makes sure the offset worked out from the end lands on the first sub-stream's format flag;
    // otherwise the refusal below could come from some other damage.
    ASSERT_EQ(good[subRecords + 20], 1);
    bad[subRecords + 20] = 0;
    EXPECT_EQ(Parse(bad), nullptr);
}

TEST_F(StreamHeaderTest, ParsingUnderMemoryFailures) {
    const Bytes bytes = samplestreams::StreamHeaderBytes(RichStream(), 0);
    const int failures = rzatest::SweepAllocationFailures([&] { return Parse(bytes) != nullptr; },
                                                          [&] {
                                                              RzaStreamFreeDefault(header, nullptr);
                                                              // Parse and TearDown free header again, so it must
                                                              // not keep the freed address.
                                                              header = nullptr;
                                                          });
    // One failing attempt is expected, which fits a parser that takes the memory for all its
    // records in a single allocation.
    EXPECT_EQ(failures, 1);
}

}  // namespace
