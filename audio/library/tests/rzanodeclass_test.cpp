// The source nodes as object-model classes: registration, creation through
// the class with its parameters, and the node rows reached by attribute
// index through a binding of the node or stream-source interface.
#include <atomic>
#include <cstring>
#include <vector>

#include "rzanodeclass.h"
#include "rzaoomsweep.h"
#include "rzatestfixture.h"
#include "samplestreams.h"

namespace {

using samplestreams::Bytes;

// Starts each test with the file store held in memory and the node interfaces registered, but with
// no node class: a test registers the demultiplexer or stream class itself. TearDown unregisters
// both classes whatever the test did, so those calls also run when a class is already gone or was
// never made.
class NodeClassTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        // Set before the base SetUp runs, so the option is in place when the library is brought
        // up.
        options.memoryFiles = true;
        rzatest::LibraryTest::SetUp();
        ASSERT_TRUE(RzaNodeInterfacesRegister());
    }
    void TearDown() override {
        // Classes go before the interfaces they are built on, and both before the library itself.
        RzaStreamUnregister();
        RzaDemuxUnregister();
        RzaNodeInterfacesUnregister();
        // The table outlives a single test; clearing it keeps an entry such as "class.rzs" from
        // reaching the next one.
        rztest::Files().files.clear();
        rzatest::LibraryTest::TearDown();
    }
};

TEST_F(NodeClassTest, InterfacesAndClassesRegisterOnceAndGoAway) {
    const RzaGuid *iids[] = {&rzaIID_NODE, &rzaIID_OUTPUT, &rzaIID_DECODER};
    // Parallel to iids: entry 1, the output interface, expects 5 settable and 4 readable rows.
    const int settable[] = {3, 5, 3}, readable[] = {2, 4, 4};
    for (int i = 0; i < 3; ++i) {
        RzaInterface *iface = RzaInterfaceFind(iids[i]);
        ASSERT_NE(iface, nullptr) << i;
        EXPECT_EQ(iface->settableCount, settable[i]) << i;
        EXPECT_EQ(iface->readableCount, readable[i]) << i;
    }
    RzaClass *demux = RzaDemuxRegister();
    ASSERT_NE(demux, nullptr);
    // A second registration has to hand back the existing class, not make a duplicate, so the
    // pointers are compared.
    EXPECT_EQ(RzaDemuxRegister(), demux);
    EXPECT_EQ(RzaClassFind(nullptr, &rzaCLASS_DEMUX, nullptr), demux);
    EXPECT_EQ(RZA_CLASS_ALIGNMENT(demux), 8u);
    RzaClass *stream = RzaStreamRegister();
    ASSERT_NE(stream, nullptr);
    RzaInterface *source = RzaInterfaceFind(&rzaIID_STREAM_SOURCE);
    ASSERT_NE(source, nullptr);
    // Support is reported by returning the interface itself, hence the comparison with source.
    EXPECT_EQ(RzaClassSupports(source, stream), source);
    // The graph drives every node through the node interface, the stream too.
    RzaInterface *node = RzaInterfaceFind(&rzaIID_NODE);
    EXPECT_EQ(RzaClassSupports(node, stream), node);
    // The graph finds the stream class by its file extension.
    const RzaNodeClassInfo *info = static_cast<const RzaNodeClassInfo *>(stream->info);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->role, RZA_ROLE_SOURCE);
    ASSERT_EQ(info->count, 1u);
    EXPECT_STREQ(static_cast<const RzChar *>(info->list[0]), "rzs");

    RzaStreamUnregister();
    RzaDemuxUnregister();
    EXPECT_EQ(RzaInterfaceFind(&rzaIID_STREAM_SOURCE), nullptr);
    EXPECT_EQ(RzaClassFind(nullptr, &rzaCLASS_DEMUX, nullptr), nullptr);
    // Without the node interface the demultiplexer has no primary interface.
    RzaNodeInterfacesUnregister();
    // The refused registration must not leave a half-made class behind, which the search on the
    // next line checks.
    EXPECT_EQ(RzaDemuxRegister(), nullptr);
    EXPECT_EQ(RzaClassFind(nullptr, &rzaCLASS_DEMUX, nullptr), nullptr);
}

TEST_F(NodeClassTest, RegistrationLeavesNothingWhenMemoryRunsOut) {
    // SetUp has already registered the interfaces. They are withdrawn so that making them is part
    // of the sweep.
    RzaNodeInterfacesUnregister();
    rzatest::SweepAllocationFailures(
        [] {
            // The chain stops at the first failure, so the attempt counts as a success only when
            // all three registrations went through.
            return RzaNodeInterfacesRegister() && RzaDemuxRegister() != nullptr && RzaStreamRegister() != nullptr;
        },
        [] {
            RzaStreamUnregister();
            RzaDemuxUnregister();
            RzaNodeInterfacesUnregister();
        });
    // The cleanup of the sweep removed the interfaces. Registering once more shows that the
    // failures did no lasting harm and restores the state SetUp gave.
    ASSERT_TRUE(RzaNodeInterfacesRegister());
}

// A producer of one 48-byte packet for the demultiplexer.
struct OnePacket {
    RzaSourceNode node;
    Bytes data = Bytes(48, 9);
    RzaStreamPosition position = {};
    int released = 0;
    // The callback captures nothing and finds its producer through the context pointer. Since
    // release and desc hold addresses inside this object, a OnePacket must stay where it was
    // built.
    RzaPacketRelease release = {[](RzaPacketDesc *, void *c) { ++static_cast<OnePacket *>(c)->released; }, this};
    RzaPacketDesc desc = {0, nullptr, 48, &position, &release};
    bool given = false;
    // Gives the packet on the first call and null from then on, so anything pulled later can only
    // come from what the demultiplexer still holds.
    static RzaPacketDesc *Pull(RzaSourceNode *, void *context) {
        OnePacket *p = static_cast<OnePacket *>(context);
        if (p->given) return nullptr;
        p->given = true;
        p->desc.data = p->data.data();
        return &p->desc;
    }
};

TEST_F(NodeClassTest, ADemultiplexerObjectIsDrivenThroughItsAttributes) {
    // 24 samples of 2 bytes make 48 bytes, the size of the packet OnePacket supplies.
    samplestreams::Stream s = samplestreams::PcmStream(std::vector<RzInt16>(24), 48000, 1, 48);
    // Halved before the copy is taken, so both sub-streams get 24 bytes per packet: the first
    // covers bytes 0 to 23, the second starts at offset 24.
    s.subStreams[0].bytesPerPacket = 24;
    samplestreams::SubStream second = s.subStreams[0];
    second.sliceOffset = 24;
    s.subStreams.push_back(second);
    s.segments[0].lengths = {24, 24};
    const Bytes bytes = samplestreams::StreamHeaderBytes(s, 0);
    RzaStreamHeader *header =
        RzaStreamHeaderParse(bytes.data(), static_cast<RzUInt32>(bytes.size()), RzaStreamAllocDefault, nullptr);
    ASSERT_NE(header, nullptr);
    RzaClass *klass = RzaDemuxRegister();
    ASSERT_NE(klass, nullptr);

    // No header: refused.
    RzaDemuxParams params;
    ASSERT_EQ(RzaClassDefaultParams(klass, &params), klass);
    EXPECT_EQ(params.base.firstCount, -1);
    EXPECT_EQ(RzaObjectCreate(klass, nullptr, 0, &params, nullptr, nullptr), nullptr);

    std::atomic<int> commits{0};
    params.base.header = header;
    params.base.notify = RzaNodeNotify{[](RzaSourceNode *, void *u) { ++*static_cast<std::atomic<int> *>(u); },
                                       &commits};
    RzaObject *object = RzaObjectCreate(klass, nullptr, 0, &params, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    // The notification has already come when creation returns; the stream class below needs a wait
    // instead.
    EXPECT_EQ(commits, 1);
    // Made from the interface and the class, not the object, so the attribute calls below pass the
    // object along with it.
    RzaBinding *binding = RzaInterfaceBind(RzaInterfaceFind(&rzaIID_NODE), klass, nullptr, nullptr);
    ASSERT_NE(binding, nullptr);

    RzUInt32 state = 0;
    ASSERT_TRUE(RzaNodeGetAttribute(object, binding, RZA_NODE_GET_STATE, &state));
    EXPECT_EQ(state, RZA_NODE_STOPPED);

    // The producer feeds the demultiplexer's input, read back as its pull record.
    OnePacket producer;
    RzaNodeConstruct(&producer.node, 0, 0, nullptr);
    RzaNodeConnection input = {0, nullptr};
    ASSERT_TRUE(RzaNodeGetAttribute(object, binding, RZA_NODE_GET_PULL_RECORD, &input));
    // The attribute must give the address of the node's own input record, because the producer is
    // hooked up by writing through it.
    ASSERT_EQ(input.record, &RzaNodeOf(object)->input);
    *input.record = RzaPullRecord{&producer.node, OnePacket::Pull, &producer};

    // Two consumers connect to outputs 0 and 1; output 2 does not exist.
    RzaSourceNode consumers[2];
    for (RzUInt32 i = 0; i < 2; ++i) {
        RzaNodeConstruct(&consumers[i], 0, 0, nullptr);
        RzaNodeConnection to = {i, &consumers[i].input};
        ASSERT_TRUE(RzaNodeSetAttribute(object, binding, RZA_NODE_SET_CONNECT, &to));
    }
    RzaSourceNode spare;
    RzaNodeConstruct(&spare, 0, 0, nullptr);
    RzaNodeConnection third = {2, &spare.input};
    // With two sub-streams the valid outputs are 0 and 1.
    EXPECT_FALSE(RzaNodeSetAttribute(object, binding, RZA_NODE_SET_CONNECT, &third));

    // Requests go through the attribute; the update applies them.
    struct Row {
        RzUInt32 request, after;
    };
    // The rows run in order on one object: play takes it from stopped to priming, stop takes it
    // back.
    const Row rows[] = {{RZA_REQUEST_PLAY, RZA_NODE_PRIMING}, {RZA_REQUEST_STOP, RZA_NODE_STOPPED}};
    for (const Row &row : rows) {
        RzUInt32 request = row.request;
        ASSERT_TRUE(RzaNodeSetAttribute(object, binding, RZA_NODE_SET_STATE, &request));
        ASSERT_EQ(RzaObjectUpdate(object, 0), object);
        ASSERT_TRUE(RzaNodeGetAttribute(object, binding, RZA_NODE_GET_STATE, &state));
        EXPECT_EQ(state, row.after) << row.request;
    }
    RzUInt32 bad = 9;
    // An unknown request is refused by the set call itself, without waiting for an update.
    EXPECT_FALSE(RzaNodeSetAttribute(object, binding, RZA_NODE_SET_STATE, &bad));

    RzUInt32 play = RZA_REQUEST_PLAY;
    ASSERT_TRUE(RzaNodeSetAttribute(object, binding, RZA_NODE_SET_STATE, &play));
    RzaObjectUpdate(object, 0);
    RzaPacketDesc *slice = RzaNodePull(&consumers[1]);
    ASSERT_NE(slice, nullptr);
    // Output 1 sees the second half of the producer's own buffer, so the slice is a view into the
    // packet and not a copy.
    EXPECT_EQ(slice->data, producer.data.data() + 24);
    // A flush drops the packet and gives it back upstream.
    RzBool flush = 1;
    ASSERT_TRUE(RzaNodeSetAttribute(object, binding, RZA_NODE_SET_FLUSH, &flush));
    // Output 0 has not taken its slice yet; the flush gives the whole packet back all the same,
    // and exactly once.
    EXPECT_EQ(producer.released, 1);
    EXPECT_EQ(RzaNodePull(&consumers[0]), nullptr);

    // The header goes last because the object was created with a pointer to it.
    RzaBindingRelease(binding);
    RzaObjectDestroy(object, nullptr, nullptr);
    RzaStreamFreeDefault(header, nullptr);
}

// Polls done up to 6000 times, the first 1000 with RzaSleep(0) and the rest with RzaSleep(1). As
// done runs on every round it may also do work, as the playback loop below does.
template <typename Done>
bool NodeClassWithinSeconds(Done done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        RzaSleep(i < 1000 ? 0 : 1);
    }
    return false;
}

TEST_F(NodeClassTest, AStreamObjectReadsItsFileAndAnswersItsRows) {
    ASSERT_TRUE(RzaFileThreadStart());
    // 48 samples of 2 bytes in packets of 32 bytes give three packets of 16 frames.
    rztest::Files().files["class.rzs"] = samplestreams::StreamChunk(
        samplestreams::PcmStream(samplestreams::RampSamples(3 * 16, 1), 48000, 1, 32));
    RzaClass *klass = RzaStreamRegister();
    ASSERT_NE(klass, nullptr);
    RzaStreamParams params;
    ASSERT_EQ(RzaClassDefaultParams(klass, &params), klass);
    EXPECT_EQ(params.base.firstCount, 0);
    std::atomic<int> commits{0};
    params.base.notify = RzaNodeNotify{[](RzaSourceNode *, void *u) { ++*static_cast<std::atomic<int> *>(u); },
                                       &commits};
    params.reader.source = "class.rzs";
    params.reader.sourceKind = RZA_STREAM_SOURCE_NAME;
    RzaObject *object = RzaObjectCreate(klass, nullptr, 0, &params, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    // The header can be asked for only once the stream has been read far enough to commit, and
    // creation may return before that.
    ASSERT_TRUE(NodeClassWithinSeconds([&] { return commits > 0; }));
    RzaBinding *binding = RzaInterfaceBind(RzaInterfaceFind(&rzaIID_STREAM_SOURCE), klass, nullptr, nullptr);
    ASSERT_NE(binding, nullptr);

    const RzaStreamHeader *header = nullptr;
    ASSERT_TRUE(RzaNodeGetAttribute(object, binding, RZA_STREAM_GET_HEADER, &header));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->subStreamCount, 1u);
    RzUInt32 state = 0;
    ASSERT_TRUE(RzaNodeGetAttribute(object, binding, RZA_STREAM_GET_STATE, &state));
    EXPECT_EQ(state, RZA_NODE_STOPPED);
    // got starts at 7 so that a read which writes nothing is noticed. Looping has to end up off,
    // or the playback below would not reach the stopped state.
    for (RzBool looping : {1, 0}) {
        RzBool value = looping, got = 7;
        ASSERT_TRUE(RzaNodeSetAttribute(object, binding, RZA_STREAM_SET_LOOPING, &value));
        ASSERT_TRUE(RzaNodeGetAttribute(object, binding, RZA_STREAM_GET_LOOPING, &got));
        EXPECT_EQ(got, looping);
    }

    // A consumer connected through the attribute takes the packets in order.
    RzaSourceNode consumer;
    RzaNodeConstruct(&consumer, 0, 0, nullptr);
    RzaNodeConnection to = {0, &consumer.input};
    ASSERT_TRUE(RzaNodeSetAttribute(object, binding, RZA_STREAM_SET_CONNECT, &to));
    RzUInt32 play = RZA_REQUEST_PLAY;
    ASSERT_TRUE(RzaNodeSetAttribute(object, binding, RZA_STREAM_SET_STATE, &play));
    std::vector<RzUInt32> positions;
    // Each round updates the object, then takes at most one packet; a null pull only means that
    // nothing is ready yet. The position is copied out before the packet is released.
    ASSERT_TRUE(NodeClassWithinSeconds([&] {
        RzaObjectUpdate(object, 0);
        RzaPacketDesc *desc = RzaNodePull(&consumer);
        if (desc != nullptr) {
            positions.push_back(desc->position->frames);
            RzaPacketDescRelease(desc);
        }
        return RzaNodeGetState(RzaNodeOf(object)) == RZA_NODE_STOPPED;
    }));
    EXPECT_EQ(positions, (std::vector<RzUInt32>{0, 16, 32}));

    // Back to the start by position.
    const RzaStreamPosition start = {nullptr, RZA_SEGMENT_BY_INDEX, 0, 0.0f, RZA_POSITION_FRAMES, 0};
    RzaStreamPositionRequest request = {&start, 1};
    EXPECT_TRUE(RzaNodeSetAttribute(object, binding, RZA_STREAM_SET_POSITION, &request));
    // A request without positions is refused.
    RzaStreamPositionRequest none = {nullptr, 0};
    EXPECT_FALSE(RzaNodeSetAttribute(object, binding, RZA_STREAM_SET_POSITION, &none));

    RzaBindingRelease(binding);
    // The object goes while the file thread still runs.
    RzaObjectDestroy(object, nullptr, nullptr);
    RzaFileThreadStop();
}

TEST_F(NodeClassTest, AStreamThatCannotOpenIsNotCreated) {
    RzaClass *klass = RzaStreamRegister();
    ASSERT_NE(klass, nullptr);
    RzaStreamParams params;
    RzaClassDefaultParams(klass, &params);
    params.reader.source = "music.rzs";
    params.reader.sourceKind = 99;  // no kind of source the reader knows
    // Started so that the refusal comes from the source kind and not from a missing thread.
    ASSERT_TRUE(RzaFileThreadStart());
    EXPECT_EQ(RzaObjectCreate(klass, nullptr, 0, &params, nullptr, nullptr), nullptr);
    // The instance taken for the failed creation must have been given back.
    EXPECT_EQ(RzaClassInstanceCount(klass), 0u);
    RzaFileThreadStop();
}

}  // namespace
