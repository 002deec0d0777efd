// Source nodes: the node states, the demultiplexer over a fake producer,
// and the stream node over files written by the project's stream writer.
#include <atomic>
#include <string>
#include <vector>

#include "rzademux.h"
#include "rzastreamnode.h"
#include "rzatestfixture.h"
#include "samplestreams.h"

namespace {

using samplestreams::Bytes;

// Checks nodes that hand packets on by pulling: first the state rules alone, then the
// demultiplexer, then a stream read from a memory file. A consumer calls RzaNodePull to get a
// descriptor from the node connected ahead of it and gives it back with RzaPacketDescRelease. The
// demultiplexer returns its producer's packet once all three outputs have released their slices,
// or at a flush. A node's state and its requested state are stored separately, and the update
// calls move the first toward the second.
struct NodeStateCase {
    RzUInt32 state, requested;
    RzUInt32 committed;  // after RzaNodeCommitState
    RzUInt32 applied;    // after RzaNodeApplyRequest
    RzUInt32 set;        // after RzaNodeSetRequestedState(requested)
};

TEST(SourceNodeTest, StatesFollowTheRequests) {
    // The three calls differ in how far they go. From STOPPED with a play request, commit and
    // apply reach PLAYING at once, while setting the request leaves the state STOPPED. A FAILED
    // node is moved by apply alone.
    const NodeStateCase cases[] = {
        {RZA_NODE_CREATED, RZA_REQUEST_STOP, RZA_NODE_STOPPED, RZA_NODE_STOPPED, RZA_NODE_STOPPING},
        {RZA_NODE_STOPPED, RZA_REQUEST_STOP, RZA_NODE_STOPPED, RZA_NODE_STOPPED, RZA_NODE_STOPPED},
        {RZA_NODE_STOPPED, RZA_REQUEST_PLAY, RZA_NODE_PLAYING, RZA_NODE_PLAYING, RZA_NODE_STOPPED},
        {RZA_NODE_STOPPED, RZA_REQUEST_PRIME, RZA_NODE_PRIMING, RZA_NODE_PRIMED, RZA_NODE_PRIMING},
        {RZA_NODE_PRIMED, RZA_REQUEST_PRIME, RZA_NODE_PRIMING, RZA_NODE_PRIMED, RZA_NODE_PRIMED},
        {RZA_NODE_FAILED, RZA_REQUEST_PLAY, RZA_NODE_FAILED, RZA_NODE_PLAYING, RZA_NODE_FAILED},
    };
    int notified = 0;
    const RzaNodeNotify notify = {[](RzaSourceNode *, void *user) { ++*static_cast<int *>(user); }, &notified};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const NodeStateCase &c = cases[i];
        RzaSourceNode node;
        // The counts asked for are -5 and 2: the first is raised to 1, the second is kept.
        RzaNodeConstruct(&node, -5, 2, &notify);
        EXPECT_EQ(node.counts[0], 1);
        EXPECT_EQ(node.counts[1], 2);
        RzaNodeStoreState(&node, c.state);
        RzaNodeStoreRequest(&node, c.requested);
        notified = 0;
        RzaNodeCommitState(&node);
        EXPECT_EQ(RzaNodeGetState(&node), c.committed) << "row " << i;
        // A commit notifies even if the state stays the same, as in the STOPPED row with a stop
        // request; a FAILED node stays silent.
        EXPECT_EQ(notified, c.state == RZA_NODE_FAILED ? 0 : 1) << "row " << i;
        // Each of the three calls may change the state, so the row's starting state is stored
        // again before the next one.
        RzaNodeStoreState(&node, c.state);
        RzaNodeApplyRequest(&node);
        EXPECT_EQ(RzaNodeGetState(&node), c.applied) << "row " << i;
        RzaNodeStoreState(&node, c.state);
        RzaNodeSetRequestedState(&node, c.requested);
        EXPECT_EQ(RzaNodeGetState(&node), c.set) << "row " << i;
        RzaNodeDestruct(&node);
    }
}

TEST(SourceNodeTest, TheDescriptorRingHandsOutInOrder) {
    RzaPacketDesc descs[3];
    RzaPacketRing ring;
    RzaPacketRingInit(&ring, descs, 3);
    EXPECT_EQ(RzaPacketRingTake(&ring), &descs[0]);
    EXPECT_EQ(RzaPacketRingTake(&ring), &descs[1]);
    EXPECT_EQ(RzaPacketRingTake(&ring), &descs[2]);
    EXPECT_EQ(RzaPacketRingTake(&ring), nullptr);
    // The release names no descriptor: places come free in the order they were handed out, so the
    // next take gives descs[0] again.
    RzaPacketRingRelease(&ring);
    EXPECT_EQ(RzaPacketRingTake(&ring), &descs[0]);
}

// A producer handing out numbered packets of 48 bytes and counting releases.
struct FakeProducer {
    RzaSourceNode node;
    std::vector<Bytes> packets;
    size_t next = 0;
    int released = 0;
    // One descriptor serves for every packet, so a pull overwrites the previous one. That is
    // enough here because the demultiplexer finishes with a packet before it pulls another.
    RzaPacketDesc desc = {};
    RzaStreamPosition position = {};
    // The context is this object's own address, so a copied producer would count its releases in
    // the original.
    RzaPacketRelease release = {[](RzaPacketDesc *, void *c) { ++static_cast<FakeProducer *>(c)->released; }, this};

    static RzaPacketDesc *Pull(RzaSourceNode *, void *context) {
        FakeProducer *p = static_cast<FakeProducer *>(context);
        if (p->next >= p->packets.size()) return nullptr;
        // The last of two packets has index 1, and 1 + 1 == 2 sets the flag. The size is fixed, so
        // each packet needs at least 48 bytes.
        p->desc = RzaPacketDesc{p->next + 1 == p->packets.size() ? RZA_PACKET_LAST : 0u, p->packets[p->next].data(),
                                48, &p->position, &p->release};
        ++p->next;
        return &p->desc;
    }
};

class DemuxTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        rzatest::LibraryTest::SetUp();
        // 24 mono 16-bit samples make one 48-byte packet, which the three substreams divide at
        // offsets 0, 16 and 32.
        samplestreams::Stream s = samplestreams::PcmStream(std::vector<RzInt16>(24), 48000, 1, 48);
        s.subStreams[0].bytesPerPacket = 16;
        // Copied after bytesPerPacket is set, so all three slices are 16 bytes wide and only their
        // offsets differ.
        samplestreams::SubStream b = s.subStreams[0], c = s.subStreams[0];
        b.sliceOffset = 16;
        c.sliceOffset = 32;
        s.subStreams.push_back(b);
        s.subStreams.push_back(c);
        s.segments[0].lengths = {16, 16, 16};
        const Bytes bytes = samplestreams::StreamHeaderBytes(s, 0);
        header = RzaStreamHeaderParse(bytes.data(), static_cast<RzUInt32>(bytes.size()), RzaStreamAllocDefault,
                                      nullptr);
        ASSERT_NE(header, nullptr);
        for (int p = 0; p < 2; ++p) {
            Bytes packet(48);
            // A byte's value tells its packet and its place: byte 32 of packet 1 is 132.
            for (int i = 0; i < 48; ++i) packet[i] = static_cast<RzUInt8>(p * 100 + i);
            producer.packets.push_back(packet);
        }
        RzaNodeConstruct(&producer.node, 0, 0, nullptr);
        ASSERT_TRUE(RzaDemuxConstruct(&demux, header, 0, 0, nullptr, nullptr, nullptr, nullptr));
        RzaNodeConnect(&producer.node, FakeProducer::Pull, &producer, &demux.node);
        for (int i = 0; i < 3; ++i) {
            RzaNodeConstruct(&outputs[i], 0, 0, nullptr);
            RzaDemuxConnect(&demux, i, &outputs[i]);
        }
        // The state is stored directly, without a request or an update, because a stopped
        // demultiplexer hands out nothing.
        RzaNodeStoreState(&demux.node, RZA_NODE_PLAYING);
    }
    void TearDown() override {
        // The demultiplexer was built on the header, so it goes first.
        RzaDemuxDestruct(&demux);
        RzaStreamFreeDefault(header, nullptr);
        rzatest::LibraryTest::TearDown();
    }
    RzaStreamHeader *header = nullptr;
    FakeProducer producer;
    RzaDemux demux;
    RzaSourceNode outputs[3];
};

TEST_F(DemuxTest, EachOutputGetsItsSliceAndThePacketGoesBackAfterTheLast) {
    RzaPacketDesc *got[3];
    for (int i = 0; i < 3; ++i) {
        got[i] = RzaNodePull(&outputs[i]);
        ASSERT_NE(got[i], nullptr);
        // The slices point into the producer's own buffer, which is why the packet cannot go back
        // while one is still in use.
        EXPECT_EQ(got[i]->data, producer.packets[0].data() + 16 * i);
        EXPECT_EQ(got[i]->size, 16u);
        EXPECT_EQ(got[i]->position, &producer.position);
    }
    // Pulled again before releasing: the same slice.
    EXPECT_EQ(RzaNodePull(&outputs[1]), got[1]);
    RzaPacketDescRelease(got[0]);
    RzaPacketDescRelease(got[2]);
    EXPECT_EQ(producer.released, 0);
    EXPECT_EQ(RzaNodePull(&outputs[0]), nullptr);  // its slice of this packet is done
    RzaPacketDescRelease(got[1]);
    EXPECT_EQ(producer.released, 1);
    // Any output may be the one that fetches the next packet; here the third does so, and the
    // others find their slices of it below.
    RzaPacketDesc *second = RzaNodePull(&outputs[2]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->data[0], 100 + 32);
    EXPECT_EQ(second->flags & RZA_PACKET_LAST, RZA_PACKET_LAST);
    // Output 2 still holds its slice from above, so its pull returns the same one and it is
    // released just once. demux.descs[i] is the descriptor output i was given.
    for (int i = 0; i < 3; ++i) RzaPacketDescRelease(RzaNodePull(&outputs[i]) != nullptr ? &demux.descs[i] : nullptr);
    EXPECT_EQ(producer.released, 2);
    // Nothing more upstream: the end is recorded and shows in the update.
    EXPECT_EQ(RzaNodePull(&outputs[0]), nullptr);
    EXPECT_TRUE(demux.ended);
    RzaNodeStoreRequest(&demux.node, RZA_REQUEST_PLAY);
    RzaDemuxUpdate(&demux);
    EXPECT_EQ(RzaNodeGetState(&demux.node), RZA_NODE_STARVED);
    // Stopped: nothing is handed out.
    RzaNodeStoreState(&demux.node, RZA_NODE_STOPPED);
    // Rewinds the producer so that the null below does not come from having run out of packets.
    producer.next = 0;
    EXPECT_EQ(RzaNodePull(&outputs[0]), nullptr);
}

// A flush (a seek) while some output has not taken its slice yet gives the
// packet back upstream: each seek would otherwise keep one of the stream's
// descriptors until the stream has none left.
TEST_F(DemuxTest, AFlushGivesBackThePacketNotEveryOutputTook) {
    for (int i = 0; i < 2; ++i) {
        RzaPacketDesc *slice = RzaNodePull(&outputs[i]);
        ASSERT_NE(slice, nullptr);
        RzaPacketDescRelease(slice);
    }
    EXPECT_EQ(producer.released, 0);
    RzaDemuxFlush(&demux);
    EXPECT_EQ(producer.released, 1);
    // Output 2 never took its slice of the first packet. After the flush it gets byte 132 of the
    // second, not byte 32 of the first.
    RzaPacketDesc *next = RzaNodePull(&outputs[2]);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->data[0], 100 + 32);
    // Output 2 has not released its slice, yet the packet goes back, so next must not be used
    // after this.
    RzaDemuxFlush(&demux);
    EXPECT_EQ(producer.released, 2);
    RzaDemuxFlush(&demux);  // nothing held: nothing given back
    EXPECT_EQ(producer.released, 2);
}

struct DemuxUpdateCase {
    RzUInt32 state, requested;
    bool ended;
    RzUInt32 after;
};

TEST_F(DemuxTest, UpdateMovesTowardTheRequest) {
    // Each row is a single update. A STOPPING node asked to play only reaches STOPPED and needs
    // another update to start PRIMING. STARVED returns to PLAYING only while the end has not been
    // recorded.
    const DemuxUpdateCase cases[] = {
        {RZA_NODE_STOPPED, RZA_REQUEST_PLAY, false, RZA_NODE_PRIMING},
        {RZA_NODE_STOPPED, RZA_REQUEST_STOP, false, RZA_NODE_STOPPED},
        {RZA_NODE_STARVED, RZA_REQUEST_PLAY, false, RZA_NODE_PLAYING},
        {RZA_NODE_STARVED, RZA_REQUEST_PLAY, true, RZA_NODE_STARVED},
        {RZA_NODE_STARVED, RZA_REQUEST_PRIME, false, RZA_NODE_PRIMING},
        {RZA_NODE_STOPPING, RZA_REQUEST_PLAY, false, RZA_NODE_STOPPED},
        {RZA_NODE_PLAYING, RZA_REQUEST_PLAY, true, RZA_NODE_STARVED},
        {RZA_NODE_PLAYING, RZA_REQUEST_PRIME, false, RZA_NODE_PRIMING},
        {RZA_NODE_PRIMED, RZA_REQUEST_PLAY, false, RZA_NODE_PRIMED},
        {RZA_NODE_PLAYING, RZA_REQUEST_STOP, false, RZA_NODE_STOPPED},
        {RZA_NODE_FAILED, RZA_REQUEST_PLAY, false, RZA_NODE_FAILED},
    };
    // The rows share one demultiplexer, so state, request and end flag are all set anew each time.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        RzaNodeStoreState(&demux.node, cases[i].state);
        RzaNodeStoreRequest(&demux.node, cases[i].requested);
        demux.ended = cases[i].ended;
        RzaDemuxUpdate(&demux);
        EXPECT_EQ(RzaNodeGetState(&demux.node), cases[i].after) << "row " << i;
    }
}

// Calls done until it returns true and not again after that, so done may do work of its own on
// each call. The number of tries is bounded, so a thread that never delivers fails the test
// instead of hanging it.
template <typename Done>
bool WithinSeconds(Done done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        RzaSleep(i < 1000 ? 0 : 1);
    }
    return false;
}

class StreamNodeTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        options.memoryFiles = true;
        rzatest::LibraryTest::SetUp();
        ASSERT_TRUE(RzaFileThreadStart());
    }
    void TearDown() override {
        // The stream is destroyed while the file thread still runs, and the files are cleared only
        // after that thread has stopped. The flag keeps a stream that was never constructed from
        // being destructed.
        if (constructed) RzaStreamDestruct(&stream);
        RzaFileThreadStop();
        rztest::Files().files.clear();
        rzatest::LibraryTest::TearDown();
    }
    // Runs on the file thread while the test polls the counter, hence the atomic.
    static void Notified(RzaSourceNode *, void *user) { ++*static_cast<std::atomic<int> *>(user); }
    void Construct(const char *name) {
        const RzaNodeNotify notify = {Notified, &notified};
        RzaStreamReaderParams params;
        RzaStreamReaderParamsInit(&params);
        params.source = name;
        params.sourceKind = RZA_STREAM_SOURCE_NAME;
        ASSERT_TRUE(RzaStreamConstruct(&stream, &params, 0, 0, &notify));
        constructed = true;
        // The first notification comes from the file thread once the
        // reader's start-up ended.
        ASSERT_TRUE(WithinSeconds([&] { return notified > 0; }));
    }
    std::atomic<int> notified{0};
    RzaStream stream;
    bool constructed = false;
};

TEST_F(StreamNodeTest, PlaysItsPacketsInOrderAndStopsAfterTheLast) {
    // Each 32-byte packet holds 16 samples, so the five packets start at frames 0, 16, 32, 48 and
    // 64.
    rztest::Files().files["play.rzs"] = samplestreams::StreamChunk(
        samplestreams::PcmStream(samplestreams::RampSamples(5 * 16, 1), 48000, 1, 32));
    Construct("play.rzs");
    EXPECT_EQ(RzaNodeGetState(&stream.node), RZA_NODE_STOPPED);
    RzaSourceNode consumer;
    RzaNodeConstruct(&consumer, 0, 0, nullptr);
    RzaStreamConnect(&stream, &consumer);
    RzaNodeSetRequestedState(&stream.node, RZA_REQUEST_PLAY);
    std::vector<RzUInt32> positions;
    int lastFlags = 0;
    Bytes got;
    // The update has to come first in each round: setting the request leaves the node STOPPED, and
    // the check at the end would otherwise finish the loop before a packet arrived.
    ASSERT_TRUE(WithinSeconds([&] {
        RzaStreamUpdate(&stream);
        RzaPacketDesc *desc = RzaNodePull(&consumer);
        if (desc != nullptr) {
            // Position and data are copied out before the release, after which the descriptor
            // belongs to the stream again.
            positions.push_back(desc->position->frames);
            got.insert(got.end(), desc->data, desc->data + desc->size);
            if ((desc->flags & RZA_PACKET_LAST) != 0) ++lastFlags;
            RzaPacketDescRelease(desc);
        }
        return RzaNodeGetState(&stream.node) == RZA_NODE_STOPPED;
    }));
    EXPECT_EQ(positions, (std::vector<RzUInt32>{0, 16, 32, 48, 64}));
    EXPECT_EQ(lastFlags, 1);
    Bytes expected;
    // The stream holds samples low byte first: -2 is 0xFFFE and gives 0xFE, then 0xFF.
    for (RzInt16 v : samplestreams::RampSamples(5 * 16, 1)) {
        expected.push_back(static_cast<RzUInt8>(v));
        expected.push_back(static_cast<RzUInt8>(static_cast<RzUInt16>(v) >> 8));
    }
    EXPECT_EQ(got, expected);
}

TEST_F(StreamNodeTest, ABadFileLeavesTheStreamFailed) {
    // Construction still succeeds with these bytes; the failure shows in the node's state once the
    // file thread has notified.
    rztest::Files().files["bad.rzs"] = Bytes(30, 7);
    Construct("bad.rzs");
    EXPECT_EQ(RzaNodeGetState(&stream.node), RZA_NODE_FAILED);
    RzaSourceNode consumer;
    RzaNodeConstruct(&consumer, 0, 0, nullptr);
    RzaStreamConnect(&stream, &consumer);
    RzaNodeSetRequestedState(&stream.node, RZA_REQUEST_PLAY);
    RzaStreamUpdate(&stream);
    EXPECT_EQ(RzaNodePull(&consumer), nullptr);
    EXPECT_EQ(RzaNodeGetState(&stream.node), RZA_NODE_FAILED);
}

TEST_F(StreamNodeTest, APositionInSecondsRoundsUpToWholeBlocks) {
    samplestreams::Stream s = samplestreams::PcmStream(std::vector<RzInt16>(16 * 2000), 22050, 1, 32);
    // The packets stay 32 bytes long but now count as two 16-byte blocks each, or 56 samples. The
    // sample values do not matter here.
    s.subStreams[0].format.dataType = &rzaDATATYPE_PSXADPCM;
    s.subStreams[0].format.bits = 4;
    s.subStreams[0].samplesPerBlock = 28;
    s.subStreams[0].blockSize = 16;
    s.subStreams[0].interleaveWidth = 16;
    rztest::Files().files["psx.rzs"] = samplestreams::StreamChunk(s);
    Construct("psx.rzs");
    ASSERT_EQ(RzaNodeGetState(&stream.node), RZA_NODE_STOPPED);
    // One second is 22050 frames, or 787.5 blocks of 28; rounded up, 788 * 28 = 22064.
    RzaStreamPosition one = {nullptr, RZA_SEGMENT_BY_INDEX, 0, 1.0f, RZA_POSITION_SECONDS, 0};
    EXPECT_EQ(RzaStreamPositionFrames(&stream, &one), 22064u);
    ASSERT_TRUE(RzaStreamSetPosition(&stream, &one, 1));
    // 788 blocks of 16 bytes: packet 394 of the 2000.
    EXPECT_EQ(stream.reader.packetsLeft, 2000u - 394u);
}

}  // namespace
