// The playback graph over the stream and demultiplexer classes and a fake
// output class: how chains are planned, the status bits of mixed rates, the
// requests reaching the nodes, and the three report words.
#include <atomic>
#include <cstring>
#include <vector>

#include "plcore/bamemory.h"
#include "rzademux.h"
#include "rzagraph.h"
#include "rzamemory.h"
#include "rzaobject.h"
#include "rzatestfixture.h"
#include "samplestreams.h"

namespace {

using samplestreams::Bytes;

const RzaGuid kFakeOutputClass = {0x6F1D2E3C, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}};

// An output that records what the graph sets and follows its requests in
// its update.
struct FakeOutput {
    RzaSourceNode node;
    RzaStreamOutputParams params;
    RzUInt32 frequency;
    std::vector<RzaChannelGain> gains;
    RzaStreamPosition position;
    int flushes;
};

FakeOutput *FakeOf(RzaObject *object) { return static_cast<FakeOutput *>(object->data); }

void *FakeConstruct(RzaObject *object, RzaObject *, void *params, RzaAllocFunc, void *) {
    FakeOutput *o = new (object->data) FakeOutput();
    o->params = *static_cast<const RzaStreamOutputParams *>(params);
    o->position = RzaStreamPosition{nullptr, RZA_SEGMENT_BY_INDEX, 7, 0.0f, RZA_POSITION_FRAMES, 0};
    RzaNodeConstruct(&o->node, o->params.base.firstCount, o->params.base.secondCount, &o->params.base.notify);
    RzaNodeCommitState(&o->node);
    return object;
}

void FakeDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaNodeDestruct(&FakeOf(object)->node);
    FakeOf(object)->~FakeOutput();
}

RzBool FakeSet(RzaObject *object, RzInt32 row, void *value) {
    FakeOutput *o = FakeOf(object);
    switch (row) {
    case 0: o->frequency = *static_cast<const RzUInt32 *>(value); return 1;
    case 1: o->gains.push_back(*static_cast<const RzaChannelGain *>(value)); return 1;
    case 2: RzaNodeSetRequestedState(&o->node, *static_cast<const RzUInt32 *>(value)); return 1;
    case 3: return 1;
    case 4: o->flushes += *static_cast<const RzBool *>(value) ? 1 : 0; return 1;
    default: return 0;
    }
}

RzBool FakeGet(RzaObject *object, RzInt32 row, void *value) {
    FakeOutput *o = FakeOf(object);
    switch (row) {
    case 0: *static_cast<RzUInt32 *>(value) = o->frequency; return 1;
    case 1: *static_cast<const RzaStreamPosition **>(value) = &o->position; return 1;
    case 2: *static_cast<RzUInt32 *>(value) = RzaNodeGetState(&o->node); return 1;
    case 3: static_cast<RzaNodeConnection *>(value)->record = &o->node.input; return 1;
    default: return 0;
    }
}

// A node class of the test under the root class: its identity, its
// attribute rows (entries filled with set and get), the interface it
// implements, its instance and parameter sizes, its construct and destruct
// callbacks and its placement block. Null when it cannot be made.
struct TestClass {
    const RzaGuid *guid;
    RzaAttributeEntry *settable;
    const RzaAttributeDesc *settableRows;
    RzInt32 settableCount;
    RzBool (*set)(RzaObject *, RzInt32, void *);
    RzaAttributeEntry *readable;
    const RzaAttributeDesc *readableRows;
    RzInt32 readableCount;
    RzBool (*get)(RzaObject *, RzInt32, void *);
    const RzaGuid *iid;
    std::size_t instanceSize;
    std::size_t paramSize;
    void *(*construct)(RzaObject *, RzaObject *, void *, RzaAllocFunc, void *);
    void (*destruct)(RzaObject *, RzaReleaseFunc, void *);
    const RzaNodeClassInfo *info;
};

RzaClass *MakeTestClass(const TestClass &c) {
    RzaClass *klass = RzaClassCreate(nullptr, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, 0);
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, c.guid, nullptr);
    RzaClassEntriesFill(c.settable, c.settableRows, c.settableCount, c.set);
    RzaClassEntriesFill(c.readable, c.readableRows, c.readableCount, c.get);
    if (RzaClassSetAttributes(klass, c.settable, c.settableCount, c.readable, c.readableCount) == nullptr ||
        (c.iid != nullptr && RzaClassSetInterface(klass, RzaInterfaceFind(c.iid)) == nullptr)) {
        RzaClassDestroy(klass);
        return nullptr;
    }
    klass->sizeWord = static_cast<RzUInt32>(c.instanceSize) | (3u << 28);
    klass->paramSize = static_cast<RzUInt32>(c.paramSize);
    klass->instancesPerBlock = 1;
    klass->construct = c.construct;
    klass->destruct = c.destruct;
    klass->info = c.info;
    return klass;
}

const RzaFormatRange kMono16 = {&rzaDATATYPE_PCM, 16, 1, 1, 0xFFFFFFFFu, 0};
const void *const kRanges[] = {&kMono16};
RzaNodeClassInfo fakeInfo = {RZA_ROLE_OUTPUT, kRanges, 1, nullptr, 0, 32, 0};
RzaAttributeEntry fakeSettable[5], fakeReadable[4];

template <typename Done>
bool GraphWithinSeconds(Done done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        RzaSleep(i < 1000 ? 0 : 1);
    }
    return false;
}

class GraphTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        options.memoryFiles = true;
        rzatest::LibraryTest::SetUp();
        ASSERT_TRUE(RzaFileThreadStart());
        ASSERT_TRUE(RzaNodeInterfacesRegister());
        ASSERT_NE(RzaDemuxRegister(), nullptr);
        ASSERT_NE(RzaStreamRegister(), nullptr);
        fakeInfo.resolution = 32;
        output = MakeTestClass({&kFakeOutputClass, fakeSettable, rzaOUTPUT_SETTABLE, 5, FakeSet, fakeReadable,
                                rzaOUTPUT_READABLE, 4, FakeGet, nullptr, sizeof(FakeOutput),
                                sizeof(RzaStreamOutputParams), FakeConstruct, FakeDestruct, &fakeInfo});
        ASSERT_NE(output, nullptr);
        RzaGraphInit(&graph, &status, &request, nullptr, 0, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        RzaGraphTeardown(&graph);
        RzaGraphDropKeptDecoders();
        if (output != nullptr) RzaClassDestroy(output);
        RzaStreamUnregister();
        RzaDemuxUnregister();
        RzaNodeInterfacesUnregister();
        RzaFileThreadStop();
        rztest::Files().files.clear();
        rzatest::LibraryTest::TearDown();
    }
    // A stream of one packet with one 16-byte slice per rate.
    void Write(const char *name, const std::vector<RzUInt32> &rates) {
        const RzUInt32 n = static_cast<RzUInt32>(rates.size());
        samplestreams::Stream s = samplestreams::PcmStream(samplestreams::RampSamples(8 * n, 1), rates[0], 1, 16 * n);
        s.subStreams[0].bytesPerPacket = 16;
        s.segments[0].lengths = {16};
        for (RzUInt32 i = 1; i < n; ++i) {
            samplestreams::SubStream sub = s.subStreams[0];
            sub.sliceOffset = 16 * i;
            sub.format.rate = rates[i];
            s.subStreams.push_back(sub);
            s.segments[0].lengths.push_back(16);
        }
        rztest::Files().files[name] = samplestreams::StreamChunk(s);
    }
    void Source(const char *name) {
        desc = RzaSourceDesc{name, RZA_SOURCE_FILE, nullptr, nullptr, nullptr, 0, 0, 2, 0};
        RzaGraphRequestSource(&request, &desc);
    }
    bool Run() {
        return GraphWithinSeconds([&] {
            RzaGraphProcess(&graph);
            return graph.state == RZA_GRAPH_RUNNING || graph.state == RZA_GRAPH_IDLE;
        });
    }
    RzaClass *output = nullptr;
    RzaGraph graph;
    RzaGraphStatus status;
    RzaGraphRequest request;
    RzaSourceDesc desc;
};

struct PlanCase {
    std::vector<RzUInt32> rates;
    RzUInt32 resolution;
    bool demux;
    RzUInt32 flags;
    bool speed;  // a speed request is taken
};

TEST_F(GraphTest, ChainsArePlannedPerSubStream) {
    const PlanCase cases[] = {
        {{48000}, 32, false, 0, true},
        {{44100, 22050}, 32, true, 0, true},
        {{22050, 44100, 11025}, 0, true, RZA_GRAPH_FIXED_SPEED | RZA_GRAPH_RATES_RISE, false},
        {{22050}, 0, false, RZA_GRAPH_FIXED_SPEED, false},
    };
    int row = 0;
    for (const PlanCase &c : cases) {
        const std::string name = "plan" + std::to_string(row) + ".RZS";
        Write(name.c_str(), c.rates);
        fakeInfo.resolution = c.resolution;
        Source(name.c_str());
        ASSERT_TRUE(Run()) << row;
        ASSERT_EQ(graph.state, RZA_GRAPH_RUNNING) << row;
        EXPECT_EQ(graph.report.overall, RZA_NODE_STOPPED) << row;
        EXPECT_EQ(graph.demux != nullptr, c.demux) << row;
        ASSERT_EQ(graph.outputCount, c.rates.size()) << row;
        EXPECT_EQ(status.flags, c.flags) << row;
        EXPECT_EQ(status.subStreamCount, c.rates.size()) << row;
        EXPECT_EQ(status.gainCount, 4 * c.rates.size()) << row;
        for (RzUInt32 i = 0; i < graph.outputCount; ++i) {
            FakeOutput *o = FakeOf(graph.outputs[i]);
            EXPECT_EQ(o->frequency, c.rates[i]) << row;
            EXPECT_EQ(o->params.count, 2u) << row;
            EXPECT_EQ(o->params.subStream, &graph.header->subStreams[i]) << row;
            // One sub-stream: the output pulls from the source, output 0.
            RzaSourceNode *producer = c.demux ? RzaNodeOf(graph.demux) : RzaNodeOf(graph.source);
            EXPECT_EQ(o->node.input.producer, producer) << row;
        }
        EXPECT_EQ(RzaGraphRequestSpeed(&request, &status, 2.0f) != 0, c.speed) << row;
        ++row;
    }
}

TEST_F(GraphTest, RequestsReachTheNodesAndTheEndStopsTheChain) {
    Write("play.rzs", {48000, 24000});
    Source("play.rzs");
    ASSERT_TRUE(Run());
    ASSERT_EQ(graph.state, RZA_GRAPH_RUNNING);
    ASSERT_NE(RzaGraphGetPosition(&graph), nullptr);
    EXPECT_EQ(RzaGraphGetPosition(&graph)->frames, 7u);

    const RzaGainSelector left = {1, 0, 0, 0.5f};
    RzaGraphRequestGains(&request, &status, &left);
    RzaGraphRequestSpeed(&request, &status, 0.5f);
    RzaGraphRequestMode(&request, 1);
    RzaGraphRequestState(&request, RZA_REQUEST_PLAY);
    RzaGraphProcess(&graph);
    FakeOutput *first = FakeOf(graph.outputs[0]), *second = FakeOf(graph.outputs[1]);
    EXPECT_TRUE(first->gains.empty());
    ASSERT_EQ(second->gains.size(), 1u);
    EXPECT_EQ(second->gains[0].gain, 0.5f);
    EXPECT_EQ(first->frequency, 24000u);
    EXPECT_EQ(second->frequency, 12000u);
    EXPECT_NE(graph.source, nullptr);
    EXPECT_TRUE(RzaStreamClass() != nullptr && (static_cast<RzaStream *>(graph.source->data)->reader.flags.load() &
                                                RZA_READER_LOOPING) != 0);
    EXPECT_EQ(graph.playing.load(), 2);
    for (FakeOutput *o : {first, second}) EXPECT_EQ(RzaNodeGetRequest(&o->node), RZA_REQUEST_PLAY);
    RzaNodeStoreState(&first->node, RZA_NODE_PLAYING);
    RzaNodeStoreState(&second->node, RZA_NODE_PLAYING);
    RzaGraphProcess(&graph);
    EXPECT_EQ(graph.report.overall, RZA_NODE_PLAYING);
    RzaNodeStoreState(&second->node, RZA_NODE_STARVED);
    RzaGraphProcess(&graph);
    EXPECT_EQ(graph.report.overall, RZA_NODE_STARVED);

    // Both outputs end: the chain's request turns to stop and, once every
    // node stopped, the report says stopped.
    RzaGraphOnOutputEnd(first, &graph);
    EXPECT_EQ(graph.chainState, RZA_REQUEST_PLAY);
    RzaGraphOnOutputEnd(second, &graph);
    EXPECT_EQ(graph.chainState, RZA_REQUEST_STOP);
    RzaNodeStoreState(&first->node, RZA_NODE_STOPPED);
    RzaNodeStoreState(&second->node, RZA_NODE_STOPPED);
    RzaNodeStoreState(RzaNodeOf(graph.source), RZA_NODE_STOPPED);
    RzaGraphProcess(&graph);
    EXPECT_EQ(graph.report.overall, RZA_NODE_STOPPED);

    // A position with a flush reaches every node, then the source.
    const RzaStreamPosition start = {nullptr, RZA_SEGMENT_BY_INDEX, 0, 0.0f, RZA_POSITION_FRAMES, 0};
    RzaGraphRequestPosition(&request, &start, 1);
    RzaGraphProcess(&graph);
    EXPECT_EQ(first->flushes, 1);
    EXPECT_EQ(second->flushes, 1);

    // No source: the chain goes and the graph is idle.
    RzaGraphRequestSource(&request, nullptr);
    RzaGraphProcess(&graph);
    EXPECT_EQ(graph.report.overall, RZA_PLAYER_IDLE);
    EXPECT_EQ(graph.source, nullptr);
    EXPECT_EQ(RzaGraphGetPosition(&graph), nullptr);
}

TEST_F(GraphTest, WhatCannotBeBuiltLeavesTheGraphIdle) {
    rztest::Files().files["bad.rzs"] = Bytes(30, 7);
    const char *names[] = {"noextension", "song.wav", "bad.rzs", "missing.rzs"};
    for (const char *name : names) {
        Source(name);
        ASSERT_TRUE(Run()) << name;
        EXPECT_EQ(graph.state, RZA_GRAPH_IDLE) << name;
        EXPECT_EQ(graph.report.overall, RZA_PLAYER_IDLE) << name;
        EXPECT_EQ(graph.source, nullptr) << name;
    }
    // No output class takes stereo 16-bit.
    samplestreams::Stream s = samplestreams::PcmStream(samplestreams::RampSamples(16, 2), 48000, 2, 64);
    rztest::Files().files["stereo.rzs"] = samplestreams::StreamChunk(s);
    Source("stereo.rzs");
    ASSERT_TRUE(Run());
    EXPECT_EQ(graph.state, RZA_GRAPH_IDLE);
}

// A decoder without range pairs that can only turn stereo 16-bit PCM into
// mono 16-bit PCM: the graph finds that out by making a node, which the
// class refuses for any other pair of formats.
const RzaGuid kFakeDecoderClass = {0x6F1D2E3C, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x9A}};
struct FakeDecoder {
    RzaSourceNode node;
    RzaDecoderParams params;
    int flushes;
};
int decoderConstructions = 0;
bool decoderRefuses = false;
FakeDecoder *DecoderOf(RzaObject *object) { return static_cast<FakeDecoder *>(object->data); }
RzaPacketDesc *DecoderPull(RzaSourceNode *, void *) { return nullptr; }
void *DecoderConstruct(RzaObject *object, RzaObject *, void *params, RzaAllocFunc, void *) {
    const RzaDecoderParams *p = static_cast<const RzaDecoderParams *>(params);
    if (decoderRefuses || p->input.channels != 2 || p->input.bits != 16 || p->output.channels != 1 ||
        p->output.bits != 16) {
        return nullptr;
    }
    ++decoderConstructions;
    FakeDecoder *d = new (object->data) FakeDecoder();
    d->params = *p;
    RzaNodeConstruct(&d->node, 1, 1, nullptr);
    return object;
}
void DecoderDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaNodeDestruct(&DecoderOf(object)->node);
    DecoderOf(object)->~FakeDecoder();
}
RzBool DecoderSet(RzaObject *object, RzInt32 row, void *value) {
    FakeDecoder *d = DecoderOf(object);
    if (row == RZA_NODE_SET_STATE) RzaNodeSetRequestedState(&d->node, *static_cast<const RzUInt32 *>(value));
    if (row == RZA_NODE_SET_FLUSH) d->flushes += *static_cast<const RzBool *>(value) ? 1 : 0;
    if (row == RZA_NODE_SET_CONNECT) *static_cast<const RzaNodeConnection *>(value)->record = RzaPullRecord{&d->node, DecoderPull, d};
    return 1;
}
RzBool DecoderGet(RzaObject *object, RzInt32 row, void *value) {
    if (row != 3) return 0;
    static_cast<RzaNodeConnection *>(value)->record = &DecoderOf(object)->node.input;
    return 1;
}
const RzaNodeClassInfo kFakeDecoderInfo = {RZA_ROLE_DECODER, nullptr, 0, nullptr, 0, 0, 0};
RzaAttributeEntry decoderSettable[3], decoderReadable[4];

// The fake decoder's class (null when it cannot be made).
RzaClass *FakeDecoderClass() {
    return MakeTestClass({&kFakeDecoderClass, decoderSettable, rzaNODE_SETTABLE, 3, DecoderSet, decoderReadable,
                          rzaDECODER_READABLE, 4, DecoderGet, &rzaIID_DECODER, sizeof(FakeDecoder),
                          sizeof(RzaDecoderParams), DecoderConstruct, DecoderDestruct, &kFakeDecoderInfo});
}

// Sub-stream 0 mono (taken as it is), sub-stream 1 stereo at the rate
// (decoded).
samplestreams::Bytes MixedStream(RzUInt32 stereoRate) {
    samplestreams::Stream s = samplestreams::PcmStream(samplestreams::RampSamples(24, 1), 48000, 1, 64);
    s.subStreams[0].bytesPerPacket = 16;
    s.segments[0].lengths = {16, 48};
    samplestreams::SubStream stereo = s.subStreams[0];
    stereo.format.channels = 2;
    stereo.format.rate = stereoRate;
    stereo.sliceOffset = 16;
    stereo.bytesPerPacket = 48;
    stereo.interleaveUnits = 12;
    s.subStreams.push_back(stereo);
    return samplestreams::StreamChunk(s);
}

TEST_F(GraphTest, ASubStreamNoOutputTakesGetsADecoderThatCanMakeWhatOneTakes) {
    RzaClass *decoder = FakeDecoderClass();
    ASSERT_NE(decoder, nullptr);
    rztest::Files().files["mixed.rzs"] = MixedStream(32000);
    decoderConstructions = 0;
    Source("mixed.rzs");
    ASSERT_TRUE(Run());
    ASSERT_EQ(graph.state, RZA_GRAPH_RUNNING);
    EXPECT_EQ(graph.decoders[0], nullptr);
    ASSERT_NE(graph.decoders[1], nullptr);
    EXPECT_EQ(decoderConstructions, 2);  // the test node, then the chain's
    const FakeDecoder *d = DecoderOf(graph.decoders[1]);
    EXPECT_EQ(d->params.input.channels, 2);
    EXPECT_EQ(d->params.output.channels, 1);
    EXPECT_EQ(d->params.output.rate, 32000u);  // the sub-stream's rate
    EXPECT_EQ(d->params.bufferSize, 48u);
    EXPECT_EQ(d->params.bufferCount, 2u);
    // Demultiplexer output 1 feeds the decoder, the decoder the output,
    // whose sub-stream record carries the decoded format.
    EXPECT_EQ(d->node.input.producer, RzaNodeOf(graph.demux));
    EXPECT_EQ(d->node.input.context, &static_cast<RzaDemux *>(graph.demux->data)->outputs[1]);
    const FakeOutput *out = FakeOf(graph.outputs[1]);
    EXPECT_EQ(out->node.input.pull, DecoderPull);
    EXPECT_EQ(out->params.subStream->format->channels, 1);
    EXPECT_EQ(out->params.subStream->format->rate, 32000u);
    EXPECT_EQ(out->params.subStream->blockSize, 2u);  // one channel's sample
    EXPECT_EQ(out->params.subStream->samplesPerBlock, 1u);
    EXPECT_EQ(FakeOf(graph.outputs[0])->params.subStream, &graph.header->subStreams[0]);
    // Requests reach the decoder with the rest of the chain.
    RzaGraphRequestState(&request, RZA_REQUEST_PLAY);
    RzaGraphProcess(&graph);
    EXPECT_EQ(RzaNodeGetRequest(&d->node), RZA_REQUEST_PLAY);
    // Torn down, the decoder is flushed and waits outside every pass until
    // the kept decoders are dropped.
    RzaObject *made = graph.decoders[1];
    RzaGraphTeardown(&graph);
    EXPECT_EQ(graph.decoders[1], nullptr);
    EXPECT_EQ(RzaGraphRetiredDecoders(), 1u);
    EXPECT_EQ(RzaClassInstanceCount(decoder), 1u);
    EXPECT_EQ(made->parent, nullptr);
    EXPECT_EQ(DecoderOf(made)->flushes, 1);
    RzaGraphDropKeptDecoders();
    EXPECT_EQ(RzaGraphRetiredDecoders(), 0u);
    EXPECT_EQ(RzaClassInstanceCount(decoder), 0u);

    // A decoder that cannot open leaves the stereo sub-stream without a chain.
    decoderRefuses = true;
    Source("mixed.rzs");
    ASSERT_TRUE(Run());
    EXPECT_EQ(graph.state, RZA_GRAPH_IDLE);
    decoderRefuses = false;
    RzaClassDestroy(decoder);
}

// A chain built ahead of its play keeps its decoder out of every pass; the
// next chain of that stream takes the node and makes none (not even the
// test node), a stream of other formats makes its own, and dropping the
// kept nodes destroys them.
TEST_F(GraphTest, ADecoderKeptFromAPreparedChainServesTheNextChainOfItsStream) {
    RzaClass *decoder = FakeDecoderClass();
    ASSERT_NE(decoder, nullptr);
    rztest::Files().files["mixed.rzs"] = MixedStream(32000);
    rztest::Files().files["other.rzs"] = MixedStream(22050);
    Source("mixed.rzs");
    ASSERT_TRUE(Run());
    ASSERT_EQ(graph.state, RZA_GRAPH_RUNNING);
    RzaObject *kept = graph.decoders[1];
    ASSERT_NE(kept, nullptr);
    RzaGraphKeepDecoders(&graph);
    EXPECT_EQ(graph.state, RZA_GRAPH_IDLE);
    EXPECT_EQ(graph.report.overall, RZA_PLAYER_IDLE);
    EXPECT_EQ(graph.source, nullptr);
    EXPECT_EQ(graph.outputCount, 0u);
    EXPECT_EQ(graph.decoders[1], nullptr);
    EXPECT_EQ(RzaGraphSpareDecoders(), 1u);
    EXPECT_EQ(RzaClassInstanceCount(decoder), 1u);
    EXPECT_EQ(kept->parent, nullptr);

    decoderConstructions = 0;
    Source("mixed.rzs");
    ASSERT_TRUE(Run());
    ASSERT_EQ(graph.state, RZA_GRAPH_RUNNING);
    EXPECT_EQ(decoderConstructions, 0);
    EXPECT_EQ(graph.decoders[1], kept);
    EXPECT_EQ(kept->parent, RzaRootObject());
    // Back where a node made for the chain goes: ahead of the nodes made
    // before it, the source among them.
    RzListNode *const ring = &RzaRootObject()->children;
    RzListNode *link = ring->next;
    while (link != ring && link != &kept->siblingLink && link != &graph.source->siblingLink) link = link->next;
    EXPECT_EQ(link, &kept->siblingLink);
    EXPECT_EQ(DecoderOf(kept)->node.input.producer, RzaNodeOf(graph.demux));
    EXPECT_EQ(FakeOf(graph.outputs[1])->node.input.pull, DecoderPull);
    EXPECT_EQ(RzaGraphSpareDecoders(), 0u);

    RzaGraphKeepDecoders(&graph);
    Source("other.rzs");
    ASSERT_TRUE(Run());
    ASSERT_EQ(graph.state, RZA_GRAPH_RUNNING);
    EXPECT_EQ(decoderConstructions, 2);  // the test node, then the chain's
    EXPECT_NE(graph.decoders[1], kept);
    EXPECT_EQ(RzaGraphSpareDecoders(), 1u);
    RzaGraphTeardown(&graph);
    EXPECT_EQ(RzaGraphRetiredDecoders(), 1u);
    RzaGraphDropKeptDecoders();
    EXPECT_EQ(RzaGraphSpareDecoders(), 0u);
    EXPECT_EQ(RzaGraphRetiredDecoders(), 0u);
    EXPECT_EQ(RzaClassInstanceCount(decoder), 0u);
    RzaClassDestroy(decoder);
}

// A decoder class with range pairs: the graph takes it on its pairs alone,
// making no test node; the node it makes accepts any formats.
const RzaGuid kPairDecoderClass = {0x6F1D2E3C, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x9B}};
int pairConstructions = 0;
void *PairDecoderConstruct(RzaObject *object, RzaObject *, void *params, RzaAllocFunc, void *) {
    ++pairConstructions;
    FakeDecoder *d = new (object->data) FakeDecoder();
    d->params = *static_cast<const RzaDecoderParams *>(params);
    RzaNodeConstruct(&d->node, 1, 1, nullptr);
    return object;
}
const RzaFormatRange kStereo16 = {&rzaDATATYPE_PCM, 16, 2, 1, 0xFFFFFFFFu, 0};
const RzaFormatRange kMono8U = {&rzaDATATYPE_PCM, 8, 1, 1, 0xFFFFFFFFu, RZA_FORMAT_UNSIGNED};
RzaAttributeEntry pairSettable[3], pairReadable[4];

RzaClass *PairDecoderClass(const RzaNodeClassInfo *info) {
    return MakeTestClass({&kPairDecoderClass, pairSettable, rzaNODE_SETTABLE, 3, DecoderSet, pairReadable,
                          rzaDECODER_READABLE, 4, DecoderGet, &rzaIID_DECODER, sizeof(FakeDecoder),
                          sizeof(RzaDecoderParams), PairDecoderConstruct, DecoderDestruct, info});
}

// A second output class, made after the fixture's: it stands before it in
// list order, as classes are listed newest first.
const RzaGuid kSecondOutputClass = {0x6F1D2E3C, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x9C}};
RzaAttributeEntry secondSettable[5], secondReadable[4];

RzaClass *SecondOutputClass(const RzaNodeClassInfo *info) {
    return MakeTestClass({&kSecondOutputClass, secondSettable, rzaOUTPUT_SETTABLE, 5, FakeSet, secondReadable,
                          rzaOUTPUT_READABLE, 4, FakeGet, &rzaIID_OUTPUT, sizeof(FakeOutput),
                          sizeof(RzaStreamOutputParams), FakeConstruct, FakeDestruct, info});
}

// How the stereo sub-stream of the mixed stream (no output takes it as it
// is) gets its chain. The fixture's output (mono 16-bit, listed last) and a
// second output (mono 8-bit unsigned, listed before it) each with a
// precedence; the decoders: the test-node decoder (stereo to mono 16-bit)
// and a decoder whose one range pair is given. Outputs are tried from the
// last listed one whose precedence reaches a bar that starts at 0 and then
// goes past the precedence of the one tried.
struct DecoderPlanCase {
    const char *what;
    RzUInt32 firstPrecedence, secondPrecedence;
    bool testNodeDecoder;
    const RzaFormatRange *pairInput;  // null: no pair decoder
    const RzaFormatRange *pairOutput;
    int chosen;  // the output class taken: 1 the fixture's, 2 the second; 0 none (the graph idle)
    bool pairTaken;
};

TEST_F(GraphTest, DecoderChainsFollowOutputPrecedenceAndRangePairs) {
    const DecoderPlanCase cases[] = {
        {"the last listed output is tried first", 0, 0, true, &kStereo16, &kMono8U, 1, false},
        {"even with a lower precedence than one before it", 0, 7, true, &kStereo16, &kMono8U, 1, false},
        {"a decoder's pair reaches the output tried next", 0, 1, false, &kStereo16, &kMono8U, 2, true},
        {"the bar passes an output of no higher precedence", 3, 3, false, &kStereo16, &kMono8U, 0, false},
        {"the highest precedence is tried too", 0, 0xFFFFFFFFu, false, &kStereo16, &kMono8U, 2, true},
        {"a pair that does not take the input", 0, 1, false, &kMono8U, &kMono8U, 0, false},
        {"a pair whose output no output takes", 0, 1, false, &kStereo16, &kStereo16, 0, false},
    };
    rztest::Files().files["mixed.rzs"] = MixedStream(32000);
    for (const DecoderPlanCase &c : cases) {
        SCOPED_TRACE(c.what);
        fakeInfo.precedence = c.firstPrecedence;
        const RzaNodeClassInfo secondInfo = {RZA_ROLE_OUTPUT, nullptr, 0, nullptr, 0, 32, c.secondPrecedence};
        const void *const secondRanges[] = {&kMono8U};
        RzaNodeClassInfo second = secondInfo;
        second.list = secondRanges;
        second.count = 1;
        const void *const pair[] = {c.pairInput, c.pairOutput};
        const RzaNodeClassInfo pairInfo = {RZA_ROLE_DECODER, pair, 1, nullptr, 0, 0, 0};
        RzaClass *testNode = c.testNodeDecoder ? FakeDecoderClass() : nullptr;
        RzaClass *pairs = PairDecoderClass(&pairInfo);
        RzaClass *secondOutput = SecondOutputClass(&second);
        ASSERT_TRUE(pairs != nullptr && secondOutput != nullptr && (testNode != nullptr) == c.testNodeDecoder);
        pairConstructions = 0;
        Source("mixed.rzs");
        ASSERT_TRUE(Run());
        if (c.chosen == 0) {
            EXPECT_EQ(graph.state, RZA_GRAPH_IDLE);
        } else {
            ASSERT_EQ(graph.state, RZA_GRAPH_RUNNING);
            EXPECT_EQ(graph.outputs[1]->klass, c.chosen == 1 ? output : secondOutput);
            ASSERT_NE(graph.decoders[1], nullptr);
            EXPECT_EQ(graph.decoders[1]->klass, c.pairTaken ? pairs : testNode);
            // A class with pairs is asked no test node: the chain's node only.
            EXPECT_EQ(pairConstructions, c.pairTaken ? 1 : 0);
            EXPECT_EQ(FakeOf(graph.outputs[1])->params.subStream->format->bits, c.chosen == 1 ? 16 : 8);
        }
        RzaGraphTeardown(&graph);
        RzaGraphDropKeptDecoders();
        RzaClassDestroy(secondOutput);
        RzaClassDestroy(pairs);
        if (testNode != nullptr) RzaClassDestroy(testNode);
    }
    fakeInfo.precedence = 0;
}

TEST_F(GraphTest, ANewSourceWaitsForTheAwaitedChange) {
    Write("a.rzs", {48000});
    Source("a.rzs");
    RzaGraphProcess(&graph);  // the source is made; its reader reports later
    ASSERT_EQ(graph.state, RZA_GRAPH_SOURCE_CREATED);
    graph.awaited.fetch_add(1);  // hold the change back
    Source("a.rzs");
    RzaObject *first = graph.source;
    RzaGraphProcess(&graph);
    EXPECT_EQ(graph.source, first);
    EXPECT_NE(request.flags & RZA_GRAPH_NEW_SOURCE, 0u);
    ASSERT_TRUE(GraphWithinSeconds([&] { return graph.awaited.load() == 1; }));
    graph.awaited.fetch_sub(1);
    RzaGraphProcess(&graph);
    EXPECT_EQ(request.flags & RZA_GRAPH_NEW_SOURCE, 0u);
    ASSERT_TRUE(Run());
    EXPECT_EQ(graph.state, RZA_GRAPH_RUNNING);
}

// Opens of names beginning with "gate" wait for one release of the gate;
// while failBinds is set, interface records cannot be had.
RzaSemaphore openGate = nullptr;
RzFileIoTable plainFiles;
RzAllocatorTable plainMemory;
std::atomic<bool> failBinds{false};
void *GatedOpen(const RzChar *name, const RzChar *mode) {
    if (std::strncmp(name, "gate", 4) == 0) RzaSemaphoreWait(openGate);
    return plainFiles.open(name, mode);
}
void *NoInterfaceRecords(std::size_t size, RzMemoryHint hint) {
    if (failBinds.load() && hint == RZA_MEMHINT_EVENT(RZA_MODULE_INTERFACES)) return nullptr;
    return plainMemory.malloc(size, hint);
}

// A source whose interface cannot be bound while its file is still opening
// is kept until the open has reported, then the graph goes idle.
TEST_F(GraphTest, AFailedBindWaitsForTheOpenInFlight) {
    Write("gate.rzs", {48000});
    ASSERT_NE(RzaSemaphoreCreate(&openGate, 0, 4), nullptr);
    RzFileIoTable *files = RzEngineFileIoTable();
    plainFiles = *files;
    files->open = GatedOpen;
    RzAllocatorTable *memory = RzEngineAllocatorTable();
    plainMemory = *memory;
    memory->malloc = NoInterfaceRecords;
    failBinds = true;
    Source("gate.rzs");
    RzaGraphProcess(&graph);
    failBinds = false;
    EXPECT_NE(graph.source, nullptr);
    EXPECT_EQ(graph.sourceBinding, nullptr);
    EXPECT_EQ(graph.state, RZA_GRAPH_SOURCE_CREATED);
    RzaSemaphoreRelease(openGate);
    EXPECT_TRUE(Run());
    EXPECT_EQ(graph.state, RZA_GRAPH_IDLE);
    EXPECT_EQ(graph.source, nullptr);
    *memory = plainMemory;
    *files = plainFiles;
    RzaSemaphoreClose(openGate);
}

}  // namespace
