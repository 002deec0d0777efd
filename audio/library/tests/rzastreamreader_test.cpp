// The stream reader over stream files written by the project's stream
// writer into the in-memory file table, read through the file thread.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "rzaoomsweep.h"
#include "rzastreamreader.h"
#include "rzatestfixture.h"
#include "samplestreams.h"

namespace {

using samplestreams::Bytes;

// Waits up to about five seconds for done() to hold; done() is not asked
// again once it held (it may take a packet).
template <typename Done>
bool SoonEnough(Done done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        RzaSleep(i < 1000 ? 0 : 1);
    }
    return false;
}

struct StartResult {
    std::atomic<int> calls{0};
    std::atomic<RzUInt32> status{0xFFu};
};

void OnStart(RzaStreamReader *, RzUInt32 status, void *user) {
    StartResult *result = static_cast<StartResult *>(user);
    result->status = status;
    ++result->calls;
}

// The bytes of frames mono PCM16 ramp samples.
Bytes RampBytes(RzUInt32 frames) {
    Bytes out;
    for (RzInt16 s : samplestreams::RampSamples(frames, 1)) {
        out.push_back(static_cast<RzUInt8>(s));
        out.push_back(static_cast<RzUInt8>(static_cast<RzUInt16>(s) >> 8));
    }
    return out;
}

class StreamReaderTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        options.memoryFiles = true;
        rzatest::LibraryTest::SetUp();
        ASSERT_TRUE(RzaFileThreadStart());
    }
    void TearDown() override {
        Close();
        RzaFileThreadStop();
        EXPECT_EQ(rztest::Files().openFiles, 0);
        rztest::Files().files.clear();
        rzatest::LibraryTest::TearDown();
    }
    void Close() {
        if (open) RzaStreamReaderClose(&reader);
        open = false;
    }
    // Writes a mono PCM16 stream of frames ramp samples in packets of
    // packetSize bytes under the name.
    static void WriteStream(const std::string &name, RzUInt32 frames, RzUInt32 packetSize) {
        rztest::Files().files[name] = samplestreams::StreamChunk(
            samplestreams::PcmStream(samplestreams::RampSamples(frames, 1), 48000, 1, packetSize));
    }
    // Opens the name and waits for the start-up's end; the status.
    RzUInt32 Start(const char *name, RzaStreamReaderParams *given = nullptr) {
        RzaStreamReaderParams params;
        if (given != nullptr) {
            params = *given;
        } else {
            RzaStreamReaderParamsInit(&params);
        }
        params.source = name;
        params.sourceKind = RZA_STREAM_SOURCE_NAME;
        params.callback = OnStart;
        params.callbackUser = &started;
        started.calls = 0;
        if (!RzaStreamReaderOpen(&reader, &params)) return 0xDEADu;
        open = true;
        EXPECT_TRUE(SoonEnough([&] { return started.calls > 0; }));
        EXPECT_EQ(started.calls, 1);
        return started.status;
    }
    // The next packet, filling and pumping until it is read; null when none
    // comes within the wait.
    RzUInt8 *Next(RzaStreamSlot **slot = nullptr) {
        RzUInt8 *data = nullptr;
        SoonEnough([&] {
            RzaStreamReaderFill(&reader);
            RzaStreamReaderPump(&reader);
            data = RzaStreamReaderTakePacket(&reader, slot, nullptr);
            return data != nullptr;
        });
        return data;
    }
    // Takes and returns every packet until the worker reports the end;
    // the bytes in order.
    Bytes Drain(RzUInt32 packetSize) {
        Bytes out;
        bool ended = false;
        while (!ended) {
            RzUInt8 *data = nullptr;
            const bool got = SoonEnough([&] {
                data = RzaStreamReaderTakePacket(&reader, nullptr, nullptr);
                if (data != nullptr) return true;
                RzaStreamReaderPump(&reader);
                ended = RzaStreamReaderFill(&reader) == RZA_FILL_END && reader.packetsToTake == 0;
                return ended;
            });
            if (!got) break;
            if (data == nullptr) continue;
            out.insert(out.end(), data, data + packetSize);
            RzaStreamReaderReturnPacket(&reader, data);
        }
        return out;
    }

    RzaStreamReader reader;
    bool open = false;
    StartResult started;
};

TEST_F(StreamReaderTest, TheLeastStreamReadsItsPacketsInOrder) {
    WriteStream("music\\intro.RZS", 3 * 32 - 5, 64);
    // A name with forward slashes finds the file under backslashes.
    ASSERT_EQ(Start("music/intro.RZS"), 0u);
    EXPECT_STREQ(reader.name, "music\\intro.RZS");
    // Defaults: two slots, a low-water mark of one, one packet a read.
    EXPECT_EQ(reader.slotCount, 2u);
    EXPECT_EQ(reader.lowWaterMark, 1u);
    EXPECT_EQ(reader.packetsPerRead, 1u);
    // One sub-stream whose length is not whole packets loops inside the last.
    EXPECT_NE(reader.loopFraction, 0xFFFFFFFFu);
    Bytes expected = RampBytes(3 * 32 - 5);
    expected.resize(3 * 64, 0);
    EXPECT_EQ(Drain(64), expected);
}

struct OpenCase {
    const char *stored;  // null: no file
    const char *opened;
    RzUInt32 status;
};

TEST_F(StreamReaderTest, OpeningFindsOnlyStreamFiles) {
    const OpenCase cases[] = {
        {"a\\b.rzs", "a/b.rzs", 0},
        {"track.RZS;1", "track.RZS;1", 0},
        {nullptr, "missing.rzs", RZA_STREAM_FAILED | RZA_STREAM_OPEN_FAILED},
        {"notes.txt", "notes.txt", RZA_STREAM_FAILED},
        {"noext", "noext", RZA_STREAM_FAILED},
    };
    for (const OpenCase &c : cases) {
        rztest::Files().files.clear();
        if (c.stored != nullptr) WriteStream(c.stored, 40, 32);
        EXPECT_EQ(Start(c.opened), c.status) << c.opened;
        Close();
    }
}

TEST_F(StreamReaderTest, EveryTruncationOrBadChunkFailsCleanly) {
    const Bytes whole = samplestreams::StreamChunk(
        samplestreams::PcmStream(samplestreams::RampSamples(40, 1), 48000, 1, 32));
    // Every cut before the packets ends the start-up.
    for (size_t n = 0; n < 224; ++n) {
        rztest::Files().files["cut.rzs"] = Bytes(whole.begin(), whole.begin() + n);
        EXPECT_EQ(Start("cut.rzs"), RZA_STREAM_FAILED) << n;
        Close();
    }
    struct Change {
        const char *what;
        size_t at;
        RzUInt32 value;
    };
    const Change changes[] = {
        {"stream chunk shorter than its header chunk", 4, 100},
        {"header chunk shorter than its prefix", 16, 19},
        {"header larger than its chunk", 24, 169},
        {"header size 0", 24, 0},
        {"no data chunk after the header", 212, 0x80E},
        {"data chunk past the stream chunk", 216, 81},
        {"data offset before the data", 44 + 36, 223},
        {"segment past the data", 44 + 36, 225},
        {"packet size 0", 44 + 32, 0},
    };
    for (const Change &c : changes) {
        Bytes bad = whole;
        for (int i = 0; i < 4; ++i) bad[c.at + i] = static_cast<RzUInt8>(c.value >> (8 * i));
        rztest::Files().files["bad.rzs"] = bad;
        EXPECT_EQ(Start("bad.rzs"), RZA_STREAM_FAILED) << c.what;
        Close();
    }
}

// A file cut inside its packets starts well; the read that comes back short
// ends the data there, looping or not: the whole packet, the partial one
// padded with silence, then the end with nothing left to take.
TEST_F(StreamReaderTest, AFileCutInsideItsPacketsEndsWhereTheDataEnds) {
    const Bytes whole = samplestreams::StreamChunk(
        samplestreams::PcmStream(samplestreams::RampSamples(40, 1), 48000, 1, 32));
    rztest::Files().files["short.rzs"] = Bytes(whole.begin(), whole.end() - 40);
    Bytes expected = RampBytes(40);
    expected.resize(56);
    expected.resize(64, 0);
    for (RzBool looping : {0, 1}) {
        SCOPED_TRACE(looping);
        ASSERT_EQ(Start("short.rzs"), 0u);
        RzaStreamReaderSetLooping(&reader, looping);
        EXPECT_EQ(Drain(32), expected);
        EXPECT_EQ(RzaStreamReaderFill(&reader), RZA_FILL_END);
        EXPECT_EQ(reader.packetsToTake, 0u);
        Close();
    }
}

// The partial packet is padded with each sub-stream's own silence: the
// middle value of 8-bit unsigned samples, zero for signed ones, so a cut
// does not end in a click.
TEST_F(StreamReaderTest, ACutPacketEndsInEachSubStreamsSilence) {
    samplestreams::Stream s = samplestreams::TwoPatternSubStreams();
    samplestreams::SubStream &unsignedBytes = s.subStreams[0];
    unsignedBytes.format.bits = 8;
    unsignedBytes.format.flags = RZA_FORMAT_UNSIGNED;
    unsignedBytes.blockSize = 1;
    unsignedBytes.interleaveWidth = 1;
    unsignedBytes.interleaveUnits = 32;
    const Bytes whole = samplestreams::StreamChunk(s);
    // Two whole packets of 64 bytes, then 20 bytes of the third: inside
    // the first sub-stream's slice.
    rztest::Files().files["cut.rzs"] = Bytes(whole.begin(), whole.end() - (256 - 148));
    Bytes expected(s.data.begin(), s.data.begin() + 148);
    expected.resize(160, 0x80);
    expected.resize(192, 0);
    ASSERT_EQ(Start("cut.rzs"), 0u);
    EXPECT_EQ(Drain(64), expected);
}

TEST_F(StreamReaderTest, ReadsInBatchesUpToThePacketsPerRead) {
    WriteStream("ten.rzs", 10 * 16, 32);
    RzaStreamReaderParams params;
    RzaStreamReaderParamsInit(&params);
    params.packetsPerRead = 8;
    ASSERT_EQ(Start("ten.rzs", &params), 0u);
    EXPECT_EQ(reader.slotCount, 8u);
    EXPECT_EQ(reader.lowWaterMark, 4u);
    EXPECT_EQ(RzaStreamReaderFill(&reader), RZA_FILL_QUEUED);
    EXPECT_EQ(reader.packetsLeft, 2u);
    EXPECT_EQ(RzaStreamReaderFill(&reader), RZA_FILL_NOTHING);
    std::vector<RzUInt8 *> taken;
    for (int i = 0; i < 4; ++i) taken.push_back(Next());
    for (RzUInt8 *data : taken) RzaStreamReaderReturnPacket(&reader, data);
    EXPECT_EQ(RzaStreamReaderFill(&reader), RZA_FILL_QUEUED);
    EXPECT_EQ(reader.packetsLeft, 0u);
    // The second batch wraps: two reads, the ring's end and its start.
    EXPECT_EQ(RzaStreamReaderFill(&reader), RZA_FILL_NOTHING);
    Bytes rest = Drain(32);
    EXPECT_EQ(rest.size(), 6u * 32);
    EXPECT_EQ(RzaStreamReaderFill(&reader), RZA_FILL_END);
    const Bytes ramp = RampBytes(160);
    EXPECT_EQ(rest, Bytes(ramp.begin() + 4 * 32, ramp.end()));
}

// A packet the consumer still holds at a flush stays its own: the reads
// after the seek do not land in it, and it is given back as usual.
TEST_F(StreamReaderTest, AFlushLeavesAHeldPacketAlone) {
    WriteStream("ten.rzs", 10 * 16, 32);
    RzaStreamReaderParams params;
    RzaStreamReaderParamsInit(&params);
    params.packetsPerRead = 8;
    ASSERT_EQ(Start("ten.rzs", &params), 0u);
    RzUInt8 *held = Next();
    ASSERT_NE(held, nullptr);
    const Bytes ramp = RampBytes(160);
    const Bytes first(ramp.begin(), ramp.begin() + 32);
    RzaStreamReaderFlush(&reader);
    ASSERT_TRUE(RzaStreamReaderSeek(&reader, 0, 4 * 32));
    for (int i = 0; i < 3; ++i) {
        RzaStreamReaderFill(&reader);
        RzaStreamReaderPump(&reader);
        RzaFileWaitIdle(reader.file);
    }
    EXPECT_EQ(Bytes(held, held + 32), first);
    RzaStreamReaderReturnPacket(&reader, held);
    RzUInt8 *next = Next();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Bytes(next, next + 32), Bytes(ramp.begin() + 4 * 32, ramp.begin() + 5 * 32));
    RzaStreamReaderReturnPacket(&reader, next);
}

TEST_F(StreamReaderTest, LoopingStartsTheSegmentAgain) {
    WriteStream("loop.rzs", 3 * 16, 32);  // whole packets
    ASSERT_EQ(Start("loop.rzs"), 0u);
    EXPECT_EQ(reader.loopFraction, 0xFFFFFFFFu);
    RzaStreamReaderSetLooping(&reader, 1);
    std::vector<RzUInt32> indices;
    for (int i = 0; i < 7; ++i) {
        RzaStreamSlot *slot = nullptr;
        RzUInt8 *data = Next(&slot);
        ASSERT_NE(data, nullptr);
        indices.push_back(slot->packetIndex);
        EXPECT_EQ(RzaStreamReaderPacketPosition(&reader, slot, 0), slot->packetIndex * 16);
        RzaStreamReaderReturnPacket(&reader, data);
    }
    EXPECT_EQ(indices, (std::vector<RzUInt32>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(reader.flags.load() & RZA_READER_SPLICING, 0u);
}

TEST_F(StreamReaderTest, SeekingIntoAPacketMarksItsStart) {
    WriteStream("seek.rzs", 4 * 16, 32);
    ASSERT_EQ(Start("seek.rzs"), 0u);
    RzaStreamReaderFlush(&reader);
    ASSERT_TRUE(RzaStreamReaderSeek(&reader, 0, 32 + 10));
    RzaStreamReaderFlush(&reader);
    RzaStreamSlot *slot = nullptr;
    ASSERT_NE(Next(&slot), nullptr);
    EXPECT_EQ(slot->packetIndex, 1u);
    EXPECT_NE(slot->newFraction, 0u);
    EXPECT_EQ(RzaStreamFractionBytes(slot->newFraction, 16) * 2, 10u);
    EXPECT_EQ(RzaStreamReaderPacketPosition(&reader, slot, 0), 16u + 5u);
}

struct SpliceCase {
    RzUInt32 channels;
    RzUInt32 offset;  // bytes
    bool splices;
};

TEST_F(StreamReaderTest, WithASpliceRingPacketsStartAtTheSeekPosition) {
    const SpliceCase cases[] = {
        {1, 0, false}, {1, 10, true}, {1, 32 + 6, true}, {1, 64, false}, {2, 12, true}, {2, 32 + 28, true},
    };
    for (const SpliceCase &c : cases) {
        const RzUInt32 frames = 4 * 16 / c.channels;
        const std::vector<RzInt16> samples = samplestreams::RampSamples(frames, c.channels);
        rztest::Files().files["splice.rzs"] =
            samplestreams::StreamChunk(samplestreams::PcmStream(samples, 48000, c.channels, 32));
        RzaStreamReaderParams params;
        RzaStreamReaderParamsInit(&params);
        params.packetsPerRead = 2;
        params.spliceSlots = 2;
        ASSERT_EQ(Start("splice.rzs", &params), 0u);
        EXPECT_EQ(reader.spliceCount, 2u);
        RzaStreamReaderFlush(&reader);
        ASSERT_TRUE(RzaStreamReaderSeek(&reader, 0, c.offset));
        RzaStreamReaderFlush(&reader);
        RzaStreamSlot *slot = nullptr;
        RzUInt8 *first = Next(&slot);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ((reader.flags.load() & RZA_READER_SPLICING) != 0, c.splices) << c.offset;
        EXPECT_EQ(RzaStreamReaderPacketPosition(&reader, slot, 0), c.offset / (2 * c.channels)) << c.offset;
        Bytes got(first, first + 32);
        RzaStreamReaderReturnPacket(&reader, first);
        const Bytes rest = Drain(32);
        got.insert(got.end(), rest.begin(), rest.end());
        Bytes expected;
        for (RzInt16 v : samples) {
            expected.push_back(static_cast<RzUInt8>(v));
            expected.push_back(static_cast<RzUInt8>(static_cast<RzUInt16>(v) >> 8));
        }
        expected.erase(expected.begin(), expected.begin() + c.offset);
        expected.resize((expected.size() + 31) / 32 * 32, 0);  // the last packet padded with silence
        EXPECT_EQ(got, expected) << c.channels << " channels from " << c.offset;
        Close();
    }
}

TEST_F(StreamReaderTest, ALoopPointInsideAPacketIsSplicedToTheSegmentStart) {
    WriteStream("loop.rzs", 40, 32);  // 80 bytes: the loop point half way through the third packet
    RzaStreamReaderParams params;
    RzaStreamReaderParamsInit(&params);
    params.packetsPerRead = 2;
    params.spliceSlots = 2;
    ASSERT_EQ(Start("loop.rzs", &params), 0u);
    RzaStreamReaderSetLooping(&reader, 1);
    Bytes got;
    for (int i = 0; i < 8; ++i) {
        RzUInt8 *data = Next();
        ASSERT_NE(data, nullptr) << i;
        got.insert(got.end(), data, data + 32);
        RzaStreamReaderReturnPacket(&reader, data);
    }
    const Bytes once = RampBytes(40);
    Bytes expected;
    while (expected.size() < got.size()) expected.insert(expected.end(), once.begin(), once.end());
    expected.resize(got.size());
    EXPECT_EQ(got, expected);
}

TEST_F(StreamReaderTest, ASegmentNameNoSegmentHasSelectsTheFirst) {
    samplestreams::Stream s = samplestreams::PcmStream(samplestreams::RampSamples(64, 1), 48000, 1, 32);
    s.segments[0].id.hasName = true;
    s.segments[0].id.name = "first";
    samplestreams::Segment second = s.segments[0];
    second.id.name = "second";
    second.dataOffset = 64;
    second.dataSize = 64;
    second.lengths = {64};
    s.segments[0].dataSize = 64;
    s.segments[0].lengths = {64};
    s.segments.push_back(second);
    rztest::Files().files["two.rzs"] = samplestreams::StreamChunk(s);
    ASSERT_EQ(Start("two.rzs"), 0u);
    RzaStreamReaderSelectSegmentByName(&reader, "second");
    EXPECT_EQ(reader.requestedSegment, 1u);
    RzaStreamReaderSelectSegmentByName(&reader, "third");
    EXPECT_EQ(reader.requestedSegment, 0u);
    RzaStreamReaderSelectSegmentByName(&reader, "second");
    RzaStreamReaderFlush(&reader);
    ASSERT_TRUE(RzaStreamReaderSeek(&reader, 0, 0));
    RzaStreamReaderFlush(&reader);
    const Bytes ramp = RampBytes(64);
    EXPECT_EQ(Drain(32), Bytes(ramp.begin() + 64, ramp.end()));
}

// A file of three streams, each with its identity between the prefix and
// the header, in packets of 32, 64 and 128 bytes so the one opened shows.
Bytes ThreeStreamFile(const RzaGuid &firstGuid, const RzaGuid &thirdGuid) {
    Bytes file;
    const RzUInt32 sizes[3] = {32, 64, 128};
    for (int i = 0; i < 3; ++i) {
        samplestreams::Stream s =
            samplestreams::PcmStream(samplestreams::RampSamples(100 + 16 * i, 1), 48000, 1, sizes[i]);
        if (i == 0) {
            s.id.hasGuid = true;
            s.id.guid = firstGuid;
            s.id.hasName = true;
            s.id.name = "first";
        } else if (i == 1) {
            s.id.hasName = true;
            s.id.name = "second";
        } else {
            s.id.hasGuid = true;
            s.id.guid = thirdGuid;
        }
        const Bytes chunk = samplestreams::StreamChunk(s, static_cast<RzUInt32>(file.size()), true);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

TEST_F(StreamReaderTest, AStreamIsSelectedByTheGuidOrNameOfItsIdentity) {
    const RzaGuid first = {0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const RzaGuid third = {0xABCDEF01, 0x2345, 0x6789, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};
    const RzaGuid nobody = {0xABCDEF01, 0x2345, 0x6789, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFF}};
    rztest::Files().files["three.rzs"] = ThreeStreamFile(first, third);
    struct Case {
        const RzaGuid *guid;
        const char *name;
        RzUInt32 packetSize;  // 0: the start-up fails
        RzUInt32 frames;
    };
    const Case cases[] = {
        {nullptr, nullptr, 32, 100},   // 0: no selection: the first, its identity passed over
        {nullptr, "second", 64, 116},  // 1
        {&third, nullptr, 128, 132},   // 2: a stream with a GUID and no name
        {&first, nullptr, 32, 100},    // 3
        {nullptr, "Second", 0, 0},     // 4: names are matched exactly
        {nullptr, "secon", 0, 0},      // 5: not a prefix of a name either
        {&nobody, nullptr, 0, 0},      // 6
        {&nobody, "second", 64, 116},  // 7: either one matching will do
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case &c = cases[i];
        RzaStreamReaderParams params;
        RzaStreamReaderParamsInit(&params);
        params.selectGuid = c.guid;
        params.selectName = c.name;
        const RzUInt32 status = Start("three.rzs", &params);
        if (c.packetSize == 0) {
            EXPECT_EQ(status, RZA_STREAM_FAILED) << "case " << i;
        } else {
            ASSERT_EQ(status, 0u) << "case " << i;
            EXPECT_EQ(reader.header->packetSize, c.packetSize) << "case " << i;
            const Bytes ramp = RampBytes(c.frames);
            Bytes got = Drain(c.packetSize);
            got.resize(ramp.size());
            EXPECT_EQ(got, ramp) << "case " << i;
        }
        Close();
    }
}

// The identity block as a selecting reader expects it, byte by byte: the
// header chunk's prefix gives the sizes of a GUID and of a name padded to
// 16 bytes, which follow it before the header.
TEST_F(StreamReaderTest, TheIdentityBlockLiesBetweenThePrefixAndTheHeader) {
    samplestreams::Stream s = samplestreams::PcmStream(samplestreams::RampSamples(16, 1), 48000, 1, 32);
    s.id.hasGuid = true;
    s.id.guid = RzaGuid{0x04030201, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}};
    s.id.hasName = true;
    s.id.name = "intro";
    const Bytes file = samplestreams::StreamChunk(s, 0, true);
    const Bytes plain = samplestreams::StreamChunk(s);
    const RzUInt8 golden[] = {
        0x0E, 0x08, 0, 0,  // the header chunk's type (after the stream chunk's 12 bytes)
        0, 0, 0, 0, 0, 0, 0, 0,                    // its size and version (not compared)
        0, 0, 0, 0,                                // prefix: header size (not compared)
        0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0,  // -, GUID size, -, name size
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
        'i', 'n', 't', 'r', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    ASSERT_GE(file.size(), 12 + sizeof golden);
    Bytes got(file.begin() + 12, file.begin() + 12 + sizeof golden);
    for (int i = 4; i < 12; ++i) got[i] = 0;   // the chunk's size and version
    for (int i = 12; i < 16; ++i) got[i] = 0;  // the header's size
    EXPECT_EQ(got, Bytes(golden, golden + sizeof golden));
    // The header that follows is the one a file without identity holds
    // after its prefix, but for the data offset the 32 bytes move.
    EXPECT_EQ(file.size(), plain.size() + 32);
    rztest::Files().files["intro.rzs"] = file;
    RzaStreamReaderParams params;
    RzaStreamReaderParamsInit(&params);
    params.selectName = "intro";
    ASSERT_EQ(Start("intro.rzs", &params), 0u);
    Bytes data = Drain(32);
    data.resize(32);
    EXPECT_EQ(data, RampBytes(16));
}

void OnOpened(RzaAsyncFile *file, RzUInt32, RzUInt32 status, void *user) {
    static_cast<std::atomic<RzaAsyncFile *> *>(user)->store(status == RZA_ASYNC_OK ? file
                                                                                : reinterpret_cast<RzaAsyncFile *>(1));
}

TEST_F(StreamReaderTest, AnOpenFileIsReadFromItsStartAndClosedWithTheReader) {
    WriteStream("given.bin", 50, 32);  // no stream extension needed: the file is open
    std::atomic<RzaAsyncFile *> file{nullptr};
    RzaFileOpenAsync("given.bin", "rb", OnOpened, &file);
    ASSERT_TRUE(SoonEnough([&] { return file.load() != nullptr; }));
    ASSERT_NE(file.load(), reinterpret_cast<RzaAsyncFile *>(1));
    RzaFileSeekAsync(file.load(), 40, nullptr, nullptr);  // wherever it stands
    RzaStreamReaderParams params;
    RzaStreamReaderParamsInit(&params);
    params.source = file.load();
    params.sourceKind = RZA_STREAM_SOURCE_FILE;
    params.callback = OnStart;
    params.callbackUser = &started;
    ASSERT_TRUE(RzaStreamReaderOpen(&reader, &params));
    open = true;
    ASSERT_TRUE(SoonEnough([&] { return started.calls > 0; }));
    ASSERT_EQ(started.status, 0u);
    Bytes got = Drain(32);
    got.resize(100);
    EXPECT_EQ(got, RampBytes(50));
    // The teardown finds no file left open.
}

struct DirectResult {
    std::atomic<int> calls{0};
    RzUInt32 status = 0xFF, bytes = 0;
};

void OnDirect(RzaStreamDirectRead *request, RzUInt32 status, RzUInt32 bytes) {
    DirectResult *result = static_cast<DirectResult *>(request->user);
    result->status = status;
    result->bytes = bytes;
    ++result->calls;
}

TEST_F(StreamReaderTest, ADirectReadTakesARangeOfOneSubStreamAndTheRingReadsOnAfterIt) {
    const samplestreams::Stream stream = samplestreams::TwoPatternSubStreams();
    rztest::Files().files["two.rzs"] = samplestreams::StreamChunk(stream);
    ASSERT_EQ(Start("two.rzs"), 0u);
    RzUInt8 *firstPacket = Next();
    ASSERT_NE(firstPacket, nullptr);
    EXPECT_TRUE(std::equal(firstPacket, firstPacket + 64, stream.data.begin()));
    RzaStreamReaderReturnPacket(&reader, firstPacket);
    struct Case {
        RzUInt32 subStream, position, count;
        RzUInt32 status, bytes;
    };
    const Case cases[] = {
        {1, 20, 60, 0, 60},                     // 0: three slices: 12 + 32 + 16 bytes
        {0, 0, 128, 0, 128},                    // 1: all of it
        {1, 100, 40, RZA_ASYNC_SHORT_READ, 22},  // 2: past the end of its data
        {0, 200, 8, RZA_ASYNC_SHORT_READ, 0},    // 3: wholly past it
        {1, 31, 2, 0, 2},                       // 4: across one packet boundary
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case &c = cases[i];
        Bytes buffer(c.count, 0xEE);
        DirectResult result;
        RzaStreamDirectRead request = {};
        request.reader = &reader;
        request.subStream = c.subStream;
        request.position = c.position;
        request.count = c.count;
        request.buffer = buffer.data();
        request.callback = OnDirect;
        request.user = &result;
        ASSERT_TRUE(RzaStreamReaderDirectRead(&request)) << "case " << i;
        ASSERT_TRUE(SoonEnough([&] { return result.calls > 0; })) << "case " << i;
        EXPECT_EQ(result.calls, 1) << "case " << i;
        EXPECT_EQ(result.status, c.status) << "case " << i;
        ASSERT_EQ(result.bytes, c.bytes) << "case " << i;
        for (RzUInt32 k = 0; k < c.bytes; ++k) {
            const RzUInt32 at = c.position + k;
            ASSERT_EQ(buffer[k], static_cast<RzUInt8>(3 * at + 101 * c.subStream)) << "case " << i << " byte " << k;
        }
        for (RzUInt32 k = c.bytes; k < c.count; ++k) ASSERT_EQ(buffer[k], 0xEE) << "case " << i;
    }
    // The ring goes on where it stood, as if nothing had read in between.
    EXPECT_EQ(Drain(64), Bytes(stream.data.begin() + 64, stream.data.end()));
}

TEST_F(StreamReaderTest, ADirectReadIsRefusedWhereItCannotRun) {
    rztest::Files().files["two.rzs"] = samplestreams::StreamChunk(samplestreams::TwoPatternSubStreams());
    RzUInt8 byte = 0;
    DirectResult result;
    RzaStreamDirectRead request = {&reader, 0, 0, 0, 1, &byte, OnDirect, &result, 0, 0, 0, 0, 0};
    WriteStream("broken.rzs", 10, 32);
    rztest::Files().files["broken.rzs"].resize(30);
    Start("broken.rzs");  // never ready
    EXPECT_FALSE(RzaStreamReaderDirectRead(&request));
    Close();
    ASSERT_EQ(Start("two.rzs"), 0u);
    request.segment = 1;  // no such segment
    EXPECT_FALSE(RzaStreamReaderDirectRead(&request));
    request.segment = 0;
    request.subStream = 2;  // no such sub-stream
    EXPECT_FALSE(RzaStreamReaderDirectRead(&request));
    EXPECT_EQ(result.calls, 0);
}

// Aborting with a direct read in flight ends the read once (done or
// failed), leaves no file open and waits for nothing.
TEST_F(StreamReaderTest, AnAbortEndsADirectReadInFlightOnce) {
    rztest::Files().files["two.rzs"] = samplestreams::StreamChunk(samplestreams::TwoPatternSubStreams());
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(Start("two.rzs"), 0u);
        Bytes buffer(100);
        DirectResult result;
        RzaStreamDirectRead request = {};
        request.reader = &reader;
        request.count = 100;
        request.buffer = buffer.data();
        request.callback = OnDirect;
        request.user = &result;
        ASSERT_TRUE(RzaStreamReaderDirectRead(&request));
        if (round % 2 == 1) RzaSleep(0);
        RzaStreamReaderAbort(&reader);
        open = false;
        EXPECT_EQ(result.calls, 1) << "round " << round;
        EXPECT_TRUE(result.status == 0 || result.status == RZA_ASYNC_SEEK_FAILED) << "round " << round;
        EXPECT_EQ(rztest::Files().openFiles, 0) << "round " << round;
    }
}

// The generated MP3 tone: a frame's bytes as a layer III decoder was seen
// to read them (an 833 Hz tone), and a stream of them whose blocks are
// whole frames.
TEST_F(StreamReaderTest, TheMp3ToneIsWholeFramesInWholePackets) {
    const Bytes golden = {0xFF, 0xFB, 0x94, 0xC0,                                // header
                          0x00, 0x00, 0x00, 0x34, 0x17, 0x90, 0x00, 0x84, 0x20,  // side information
                          0x00, 0x06, 0x82, 0xF2, 0x00, 0x10, 0x84, 0x00,
                          0xFF, 0xD7, 0xFE, 0x80};  // both granules' Huffman bits
    const Bytes frames = samplestreams::Mp3ToneFrames(2, 20, 200);
    ASSERT_EQ(frames.size(), 2 * samplestreams::kMp3FrameBytes);
    Bytes frame(frames.begin(), frames.begin() + samplestreams::kMp3FrameBytes);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + golden.size()), golden);
    EXPECT_EQ(std::count(frame.begin() + golden.size(), frame.end(), 0), 384 - 25);
    EXPECT_EQ(Bytes(frames.begin() + 384, frames.end()), frame);

    rztest::Files().files["tone.rzs"] = samplestreams::StreamChunk(samplestreams::Mp3Stream(5, 20, 200, 2));
    ASSERT_EQ(Start("tone.rzs"), 0u);
    const RzaSubStream &sub = reader.header->subStreams[0];
    EXPECT_EQ(RzaSampleFormatBlockBytes(sub.format), 384u);  // from the bit rate in the extra data
    EXPECT_EQ(RzaSampleFormatBlockSamples(sub.format), 1152u);
    EXPECT_EQ(reader.header->packetSize, 768u);
    EXPECT_EQ(RzaStreamSegmentLength(reader.header, &reader.header->segments[0], 0), 5u * 384);
    Bytes got = Drain(768);
    ASSERT_EQ(got.size(), 3u * 768);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 384), frame);
}

TEST_F(StreamReaderTest, OpeningUnderMemoryFailures) {
    WriteStream("oom.rzs", 40, 32);
    const int failures = rzatest::SweepAllocationFailures(
        [&] {
            RzaStreamReaderParams params;
            RzaStreamReaderParamsInit(&params);
            params.spliceSlots = 2;
            const RzUInt32 status = Start("oom.rzs", &params);
            if (status != 0) {
                EXPECT_NE(status & RZA_STREAM_FAILED, 0u);
                Close();
                return false;
            }
            return true;
        },
        [&] { Close(); });
    EXPECT_GT(failures, 2);
}

}  // namespace

namespace {

TEST_F(StreamReaderTest, TheSampleStreamsAreMono48kHzPcmInPacketsOf16KiB) {
    for (const samplestreams::NamedStream &named : samplestreams::SampleStreams()) {
        const Bytes file = samplestreams::StreamChunk(named.stream);
        rztest::Files().files[named.path] = file;
        ASSERT_EQ(Start(named.path.c_str()), 0u) << named.path;
        const RzaSubStream &sub = reader.header->subStreams[0];
        EXPECT_EQ(sub.format->rate, 48000u);
        EXPECT_EQ(sub.format->channels, 1);
        EXPECT_EQ(sub.format->bits, 16);
        EXPECT_GE(reader.header->packetSize, 16384u);
        const Bytes data = Drain(reader.header->packetSize);
        EXPECT_EQ(data, named.stream.data) << named.path;
        Close();
    }
}

}  // namespace
