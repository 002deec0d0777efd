// The stream player over a stand-in device and output: a generated stream
// played to its end on the player thread after its chain was built on the
// test (game) thread, and the player's requests and queries.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "rzadsoundmode.h"
#include "rzaplayer.h"
#include "rzatestfixture.h"
#include "samplestreams.h"

namespace {

// The device: its class GUID and the head fields the player reads its rate from.
void *DeviceConstruct(RzaObject *object, RzaObject *, void *, RzaAllocFunc, void *) {
    *static_cast<RzaDeviceHead *>(object->data) = RzaDeviceHead{8, 16, 48000};
    return object;
}

const RzaGuid kCaptureClass = {0x0C1E2D3F, 0x5555, 0x4666, {0x97, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD}};

// An output that plays by taking every packet it can in its commit, keeping
// the samples, and stops itself after the stream's last packet.
struct Capture {
    RzaSourceNode node;
    RzaStreamOutputParams params;
    std::vector<RzInt16> samples;
    std::atomic<int> ends{0};
    bool ended = false;
    RzUInt32 frequency = 0;
    RzaStreamPosition position;
};

Capture *CaptureOf(RzaObject *object) { return static_cast<Capture *>(object->data); }

void *CaptureConstruct(RzaObject *object, RzaObject *, void *params, RzaAllocFunc, void *) {
    Capture *c = new (object->data) Capture();
    c->params = *static_cast<const RzaStreamOutputParams *>(params);
    c->position = RzaStreamPosition{nullptr, RZA_SEGMENT_BY_INDEX, 0, 0.0f, RZA_POSITION_FRAMES, 0};
    RzaNodeConstruct(&c->node, c->params.base.firstCount, c->params.base.secondCount, &c->params.base.notify);
    RzaNodeCommitState(&c->node);
    return object;
}

void CaptureDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaNodeDestruct(&CaptureOf(object)->node);
    CaptureOf(object)->~Capture();
}

void *CaptureCommit(RzaObject *object) {
    Capture *c = CaptureOf(object);
    RzaSourceNode &n = c->node;
    const RzUInt32 request = RzaNodeGetRequest(&n);
    if (request != RZA_REQUEST_PLAY || c->ended) {
        if (RzaNodeGetState(&n) != RZA_NODE_STOPPED || request != RZA_REQUEST_STOP) RzaNodeApplyRequest(&n);
        return object;
    }
    if (RzaNodeGetState(&n) != RZA_NODE_PLAYING) RzaNodeApplyRequest(&n);
    while (RzaPacketDesc *d = RzaNodePull(&n)) {
        const RzInt16 *s = reinterpret_cast<const RzInt16 *>(d->data);
        c->samples.insert(c->samples.end(), s, s + d->size / 2);
        c->position.frames = d->position->frames;
        const bool last = (d->flags & RZA_PACKET_LAST) != 0;
        RzaPacketDescRelease(d);
        if (last) {
            c->ended = true;
            ++c->ends;
            RzaNodeStoreRequest(&n, RZA_REQUEST_STOP);
            RzaNodeApplyRequest(&n);
            c->params.onEnd(c, c->params.endUser);
            break;
        }
    }
    return object;
}

RzBool CaptureSet(RzaObject *object, RzInt32 row, void *value) {
    Capture *c = CaptureOf(object);
    switch (row) {
    case 0: c->frequency = *static_cast<const RzUInt32 *>(value); return 1;
    case 2: RzaNodeSetRequestedState(&c->node, *static_cast<const RzUInt32 *>(value)); return 1;
    default: return 1;
    }
}

RzBool CaptureGet(RzaObject *object, RzInt32 row, void *value) {
    Capture *c = CaptureOf(object);
    switch (row) {
    case 1: *static_cast<const RzaStreamPosition **>(value) = &c->position; return 1;
    case 2: *static_cast<RzUInt32 *>(value) = RzaNodeGetState(&c->node); return 1;
    case 3: static_cast<RzaNodeConnection *>(value)->record = &c->node.input; return 1;
    default: return 0;
    }
}

const RzaFormatRange kCaptureMono16 = {&rzaDATATYPE_PCM, 16, 1, 1, 0xFFFFFFFFu, 0};
const void *const kCaptureRanges[] = {&kCaptureMono16};
RzaNodeClassInfo captureInfo = {RZA_ROLE_OUTPUT, kCaptureRanges, 1, nullptr, 0, 32, 0};
RzaAttributeEntry captureSettable[5], captureReadable[4];

template <typename Done>
bool PlayerWithinSeconds(Done done) {
    for (int i = 0; i < 8000; ++i) {
        if (done()) return true;
        RzaSleep(i < 1000 ? 0 : 1);
    }
    return false;
}

bool PlayerInRing(RzaObject *player) { return !RzListEmpty(&RzaPlayerOf(player)->entry.link); }

// What the output took so far (the player thread's writes are seen after
// its semaphore).
std::vector<RzInt16> Played(const Capture *capture) {
    RzaPlayerLock();
    std::vector<RzInt16> played = capture->samples;
    RzaPlayerUnlock();
    return played;
}

class PlayerTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        options.memoryFiles = memoryFiles;
        rzatest::LibraryTest::SetUp();
        ASSERT_TRUE(RzaNodeInterfacesRegister());
        ASSERT_NE(RzaDemuxRegister(), nullptr);
        ASSERT_NE(RzaStreamRegister(), nullptr);
        ASSERT_TRUE(RzaPlayerInterfaceRegister());
        // No device class yet: no player class.
        EXPECT_EQ(RzaPlayerRegister(), nullptr);
        deviceClass = RzaClassCreate(nullptr, 0, nullptr, nullptr, nullptr, 0);
        ASSERT_NE(deviceClass, nullptr);
        RzaClassSetIdentity(deviceClass, &rzaCLASS_DSOUND_DEVICE, nullptr);
        deviceClass->sizeWord = sizeof(RzaDeviceHead);
        deviceClass->instancesPerBlock = 1;
        deviceClass->construct = DeviceConstruct;
        output = RzaClassCreate(deviceClass, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, 0);
        ASSERT_NE(output, nullptr);
        RzaClassSetIdentity(output, &kCaptureClass, nullptr);
        RzaClassEntriesFill(captureSettable, rzaOUTPUT_SETTABLE, 5, CaptureSet);
        RzaClassEntriesFill(captureReadable, rzaOUTPUT_READABLE, 4, CaptureGet);
        ASSERT_NE(RzaClassSetAttributes(output, captureSettable, 5, captureReadable, 4), nullptr);
        output->sizeWord = static_cast<RzUInt32>(sizeof(Capture)) | (3u << 28);
        output->paramSize = sizeof(RzaStreamOutputParams);
        output->instancesPerBlock = 1;
        output->construct = CaptureConstruct;
        output->destruct = CaptureDestruct;
        output->commit = CaptureCommit;
        captureInfo.resolution = 32;
        output->info = &captureInfo;
        ASSERT_NE(RzaPlayerRegister(), nullptr);
        ASSERT_TRUE(RzaPlayerThreadRunning());
        device = RzaObjectCreate(deviceClass, nullptr, 0, nullptr, nullptr, nullptr);
        ASSERT_NE(device, nullptr);
        player = RzaPlayerCreate(device, nullptr, 0, nullptr, nullptr);
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        if (!RzaIsOpen()) {  // the test closed the library itself
            rztest::Files().files.clear();
            rzatest::LibraryTest::TearDown();
            return;
        }
        if (player != nullptr) RzaObjectDestroy(player, nullptr, nullptr);
        EXPECT_EQ(RzaPlayerCount(), 0u);
        if (device != nullptr) RzaObjectDestroy(device, nullptr, nullptr);
        RzaPlayerUnregister();
        EXPECT_FALSE(RzaPlayerThreadRunning());
        RzaPlayerInterfaceUnregister();
        if (output != nullptr) RzaClassDestroy(output);
        if (deviceClass != nullptr) RzaClassDestroy(deviceClass);
        RzaStreamUnregister();
        RzaDemuxUnregister();
        RzaNodeInterfacesUnregister();
        rztest::Files().files.clear();
        rzatest::LibraryTest::TearDown();
    }
    // One segment named "intro" of ramp samples in 256-byte packets.
    void Write(const char *name, RzUInt32 frames) {
        samplestreams::Stream s = samplestreams::PcmStream(samplestreams::RampSamples(frames, 1), 48000, 1, 256);
        s.segments[0].id.hasName = true;
        s.segments[0].id.name = "intro";
        rztest::Files().files[name] = samplestreams::StreamChunk(s);
    }
    void Source(const char *name) {
        desc = RzaSourceDesc{name, RZA_SOURCE_FILE, nullptr, nullptr, nullptr, 0, 0, 2, 0};
        RzaPlayerSetSource(player, &desc);
    }
    // The game thread's passes until the player went back to the player thread.
    bool Build() {
        return PlayerWithinSeconds([&] {
            RzaObjectUpdate(RzaRootObject(), 1);
            RzaObjectCommit(RzaRootObject(), 1);
            return (RzaPlayerOf(player)->flags & RZA_PLAYER_REBUILDING) == 0;
        });
    }
    // The files the player opens: the in-memory table, or (false) the
    // engine's own file layer on the disk.
    bool memoryFiles = true;
    RzaClass *deviceClass = nullptr, *output = nullptr;
    RzaObject *device = nullptr, *player = nullptr;
    RzaSourceDesc desc;
};

TEST_F(PlayerTest, AGeneratedStreamPlaysToItsEndOnThePlayerThread) {
    EXPECT_EQ(RzaPlayerCount(), 1u);
    EXPECT_TRUE(PlayerInRing(player));
    EXPECT_EQ(RzaPlayerOf(player)->graph.rateStep, 48000u);
    const RzUInt32 frames = 1000;  // 2000 bytes: 8 packets, the last one padded
    Write("MUSIC\\RAMP.RZS", frames);
    Source("MUSIC\\RAMP.RZS");
    // Taken off the player thread at once, driven by the root's passes.
    EXPECT_FALSE(PlayerInRing(player));
    EXPECT_EQ(player->parent, RzaRootObject());
    ASSERT_TRUE(Build());
    EXPECT_TRUE(PlayerInRing(player));
    EXPECT_EQ(player->parent, nullptr);
    RzaGraph &g = RzaPlayerOf(player)->graph;
    ASSERT_EQ(g.state, RZA_GRAPH_RUNNING);
    ASSERT_EQ(g.outputCount, 1u);
    EXPECT_EQ(g.outputs[0]->parent, player);
    EXPECT_EQ(g.source->parent, player);
    EXPECT_EQ(RzaPlayerGetState(player), RZA_NODE_STOPPED);

    RzaPlayerRequestState(player, RZA_REQUEST_PLAY);
    Capture *capture = CaptureOf(g.outputs[0]);
    ASSERT_TRUE(PlayerWithinSeconds([&] { return capture->ends.load() > 0 && RzaPlayerGetState(player) == RZA_NODE_STOPPED; }));
    const std::vector<RzInt16> played = Played(capture);
    ASSERT_GE(played.size(), frames);
    const std::vector<RzInt16> ramp = samplestreams::RampSamples(frames, 1);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), played.begin()));
    RzaSleep(60);  // a few more passes: the end is not reported again
    EXPECT_EQ(capture->ends.load(), 1);

    RzaStreamPosition at = {nullptr, RZA_SEGMENT_BY_NAME, 0, 0.0f, RZA_POSITION_FRAMES, 0};
    RzaPlayerGetPosition(player, &at);
    EXPECT_EQ(at.frames, 7u * 128u);  // the last packet's first frame
    ASSERT_NE(at.segment, nullptr);
    EXPECT_STREQ(static_cast<const RzChar *>(at.segment), "intro");
}

// A file cut inside its packets plays what it has and stops: the end is
// reported once, as for a whole file.
TEST_F(PlayerTest, AStreamCutShortPlaysWhatItHasAndStops) {
    const RzUInt32 frames = 1000;
    Write("MUSIC\\CUT.RZS", frames);
    samplestreams::Bytes &file = rztest::Files().files["MUSIC\\CUT.RZS"];
    file.resize(file.size() - 8 * 256 + 3 * 256 + 100);  // three packets and a part
    Source("MUSIC\\CUT.RZS");
    ASSERT_TRUE(Build());
    RzaGraph &g = RzaPlayerOf(player)->graph;
    ASSERT_EQ(g.state, RZA_GRAPH_RUNNING);
    RzaPlayerRequestState(player, RZA_REQUEST_PLAY);
    Capture *capture = CaptureOf(g.outputs[0]);
    ASSERT_TRUE(PlayerWithinSeconds([&] { return capture->ends.load() > 0 && RzaPlayerGetState(player) == RZA_NODE_STOPPED; }));
    const std::vector<RzInt16> played = Played(capture);
    const RzUInt32 kept = (3 * 256 + 100) / 2;
    ASSERT_GE(played.size(), kept);
    const std::vector<RzInt16> ramp = samplestreams::RampSamples(frames, 1);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + kept, played.begin()));
    EXPECT_EQ(capture->ends.load(), 1);
}

// The next track of a playlist: a player given a new source while it plays
// leaves the player thread at once and returns with the new chain, which
// plays from its start; no source at all leaves it idle.
TEST_F(PlayerTest, ANewSourceReplacesAPlayingChainAndNoSourceLeavesThePlayerIdle) {
    Write("MUSIC\\LONG.RZS", 200000);
    Write("MUSIC\\NEXT.RZS", 1000);
    Source("MUSIC\\LONG.RZS");
    ASSERT_TRUE(Build());
    RzaPlayerRequestState(player, RZA_REQUEST_PLAY);
    Capture *first = CaptureOf(RzaPlayerOf(player)->graph.outputs[0]);
    ASSERT_TRUE(PlayerWithinSeconds([&] { return !Played(first).empty(); }));

    Source("MUSIC\\NEXT.RZS");
    EXPECT_FALSE(PlayerInRing(player));
    ASSERT_TRUE(Build());
    EXPECT_TRUE(PlayerInRing(player));
    RzaGraph &g = RzaPlayerOf(player)->graph;
    ASSERT_EQ(g.state, RZA_GRAPH_RUNNING);
    ASSERT_EQ(g.outputCount, 1u);
    RzaPlayerRequestState(player, RZA_REQUEST_PLAY);
    Capture *next = CaptureOf(g.outputs[0]);
    ASSERT_TRUE(PlayerWithinSeconds([&] { return next->ends.load() > 0 && RzaPlayerGetState(player) == RZA_NODE_STOPPED; }));
    const std::vector<RzInt16> played = Played(next);
    const std::vector<RzInt16> ramp = samplestreams::RampSamples(1000, 1);
    ASSERT_GE(played.size(), ramp.size());
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), played.begin()));

    RzaPlayerSetSource(player, nullptr);
    EXPECT_FALSE(PlayerInRing(player));
    ASSERT_TRUE(Build());
    EXPECT_TRUE(PlayerInRing(player));
    EXPECT_EQ(RzaPlayerGetState(player), RZA_PLAYER_IDLE);
    RzaStreamPosition at = {&at, RZA_SEGMENT_BY_INDEX, 5, 0.0f, RZA_POSITION_FRAMES, 0};
    RzaPlayerGetPosition(player, &at);
    EXPECT_EQ(at.frames, 0u);
    EXPECT_EQ(at.segment, nullptr);
}

// A source given only to be prepared is built and let go: the player is
// back on its thread, idle with no chain, and a later source builds anew.
TEST_F(PlayerTest, APreparedSourceLeavesThePlayerIdleWithNoChain) {
    Write("MUSIC\\RAMP.RZS", 1000);
    desc = RzaSourceDesc{"MUSIC\\RAMP.RZS", RZA_SOURCE_FILE, nullptr, nullptr, nullptr, 0, 0, 2, 0};
    RzaPlayerPrepare(player, &desc);
    EXPECT_FALSE(PlayerInRing(player));
    ASSERT_TRUE(Build());
    EXPECT_TRUE(PlayerInRing(player));
    EXPECT_EQ(player->parent, nullptr);
    EXPECT_EQ(RzaPlayerGetState(player), RZA_PLAYER_IDLE);
    RzaGraph &g = RzaPlayerOf(player)->graph;
    EXPECT_EQ(g.state, RZA_GRAPH_IDLE);
    EXPECT_EQ(g.source, nullptr);
    EXPECT_EQ(g.outputCount, 0u);
    EXPECT_EQ(RzaPlayerOf(player)->flags, 0u);

    Source("MUSIC\\RAMP.RZS");
    ASSERT_TRUE(Build());
    ASSERT_EQ(g.state, RZA_GRAPH_RUNNING);
    EXPECT_EQ(RzaPlayerGetState(player), RZA_NODE_STOPPED);
}

// Opens of names beginning with "GATE" wait for one release of the gate;
// heldOpens counts those that began waiting.
RzaSemaphore heldOpenGate = nullptr;
RzFileIoTable filesBeforeGate;
std::atomic<int> heldOpens{0};
void *HeldGateOpen(const RzChar *name, const RzChar *mode) {
    if (std::strncmp(name, "GATE", 4) == 0) {
        ++heldOpens;
        RzaSemaphoreWait(heldOpenGate);
    }
    return filesBeforeGate.open(name, mode);
}

// Holds the opens of "GATE" names for the life of a test.
struct OpenGate {
    OpenGate() {
        ok = RzaSemaphoreCreate(&heldOpenGate, 0, 4) != nullptr;
        filesBeforeGate = *RzEngineFileIoTable();
        RzEngineFileIoTable()->open = HeldGateOpen;
        heldOpens = 0;
    }
    ~OpenGate() {
        *RzEngineFileIoTable() = filesBeforeGate;
        RzaSemaphoreClose(heldOpenGate);
        heldOpens = 0;
    }
    bool ok;
};

// Destroys a player on a thread of its own.
struct Destroyer {
    RzaObject *player = nullptr;
    std::atomic<bool> done{false};
    RzaThread thread;
    bool Start(RzaObject *which) {
        player = which;
        RzaThreadInit(&thread, Main, 0, 0);
        return RzaThreadStart(&thread, this) != nullptr;
    }
    static RzUInt32 Main(void *self) {
        Destroyer *d = static_cast<Destroyer *>(self);
        RzaObjectDestroy(d->player, nullptr, nullptr);
        d->done = true;
        return 0;
    }
};

// A player destroyed while its file is still opening waits for the open,
// however long the file system takes, before its graph goes: the file
// thread reports the open to that graph. (Held here for twelve seconds.)
TEST_F(PlayerTest, DestroyingAPlayerWaitsForItsOpenHoweverLong) {
    Write("GATE.RZS", 1000);
    OpenGate gate;
    ASSERT_TRUE(gate.ok);
    Source("GATE.RZS");
    RzaObjectUpdate(RzaRootObject(), 1);
    RzaObjectCommit(RzaRootObject(), 1);
    ASSERT_GT(RzaPlayerOf(player)->graph.awaited.load(), 0);
    // The file thread is performing the open.
    ASSERT_TRUE(PlayerWithinSeconds([] { return heldOpens.load() == 1; }));
    Destroyer destroyer;
    ASSERT_TRUE(destroyer.Start(player));
    player = nullptr;
    RzaSleep(12000);
    EXPECT_FALSE(destroyer.done.load()) << "the player went with its open in flight";
    RzaSemaphoreRelease(heldOpenGate);
    RzaThreadJoin(&destroyer.thread);
    EXPECT_TRUE(destroyer.done.load());
}

void HoldingOpenDone(RzaAsyncFile *, RzUInt32, RzUInt32, void *done) { *static_cast<std::atomic<bool> *>(done) = true; }

// A player destroyed while its open still waits in the file thread's queue
// (the thread is held by another file's open, as it would be by a thread
// that never runs) does not wait for the thread: the open is taken back.
TEST_F(PlayerTest, DestroyingAPlayerWhoseOpenIsStillQueuedDoesNotWaitForTheThread) {
    Write("A.RZS", 1000);
    OpenGate gate;
    ASSERT_TRUE(gate.ok);
    std::atomic<bool> holdingDone{false};
    RzaFileOpenAsync("GATE.HOLD", "rb", HoldingOpenDone, &holdingDone);
    ASSERT_TRUE(PlayerWithinSeconds([] { return heldOpens.load() == 1; }));
    Source("A.RZS");
    RzaObjectUpdate(RzaRootObject(), 1);
    RzaObjectCommit(RzaRootObject(), 1);
    ASSERT_GT(RzaPlayerOf(player)->graph.awaited.load(), 0);
    Destroyer destroyer;
    ASSERT_TRUE(destroyer.Start(player));
    player = nullptr;
    EXPECT_TRUE(PlayerWithinSeconds([&] { return destroyer.done.load(); }))
        << "the player waited for a file thread that had not taken its open";
    EXPECT_EQ(RzaFileQueueCount(), 0u);
    RzaSemaphoreRelease(heldOpenGate);
    RzaThreadJoin(&destroyer.thread);
    EXPECT_TRUE(PlayerWithinSeconds([&] { return holdingDone.load(); }));
}

TEST_F(PlayerTest, QueriesAnswerFromTheSourcesHeader) {
    // Without a chain: nothing to answer.
    RzaStreamPosition at = {&at, RZA_SEGMENT_BY_INDEX, 5, 1.0f, RZA_POSITION_FRAMES, 0};
    RzaPlayerGetPosition(player, &at);
    EXPECT_EQ(at.frames, 0u);
    EXPECT_EQ(at.segment, nullptr);
    RzaStreamPosition none = {nullptr, RZA_SEGMENT_BY_INDEX, 0, 0.0f, RZA_POSITION_FRAMES, 0};
    EXPECT_FALSE(RzaPlayerGetSegmentInfo(player, &none));

    Write("A.RZS", 1000);
    Source("A.RZS");
    ASSERT_TRUE(Build());
    struct InfoCase {
        const void *segment;
        RzInt32 kind, units;
        bool found;
        RzUInt32 frames;
        RzReal seconds;
    };
    const char *unknown = "verse";
    const InfoCase cases[] = {
        {"intro", RZA_SEGMENT_BY_NAME, RZA_POSITION_FRAMES, true, 1000, 0.0f},
        {unknown, RZA_SEGMENT_BY_NAME, RZA_POSITION_FRAMES, true, 1000, 0.0f},  // segment 0
        {nullptr, RZA_SEGMENT_BY_INDEX, RZA_POSITION_SECONDS, true, 0, 1000.0f / 48000.0f},
        {reinterpret_cast<const void *>(1), RZA_SEGMENT_BY_INDEX, RZA_POSITION_FRAMES, false, 0, 0.0f},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const InfoCase &c = cases[i];
        RzaStreamPosition info = {c.segment, c.kind, 0, 0.0f, c.units, 0};
        EXPECT_EQ(RzaPlayerGetSegmentInfo(player, &info) != 0, c.found) << "row " << i;
        if (!c.found) {
            EXPECT_EQ(info.kind, 0) << "row " << i;
            EXPECT_EQ(info.count, 0u) << "row " << i;
            continue;
        }
        EXPECT_EQ(info.segment, nullptr) << "row " << i;
        EXPECT_EQ(info.kind, RZA_SEGMENT_BY_INDEX) << "row " << i;
        EXPECT_EQ(info.count, 1u) << "row " << i;
        EXPECT_EQ(info.frames, c.frames) << "row " << i;
        EXPECT_FLOAT_EQ(info.seconds, c.seconds) << "row " << i;
    }
    RzaPlayerChannels channels = {0, 9};
    RzaPlayerGetChannels(player, &channels);
    EXPECT_EQ(channels.channels, 1u);
    channels = RzaPlayerChannels{1, 9};
    RzaPlayerGetChannels(player, &channels);
    EXPECT_EQ(channels.channels, 0u);
    RzUInt32 segments = 0;
    RzaAttributeEntry &count = RzaPlayerClass()->attributes->readable[RZA_PLAYER_GET_SEGMENT_COUNT];
    ASSERT_TRUE(count.accessor(player, RZA_PLAYER_GET_SEGMENT_COUNT, &segments));
    EXPECT_EQ(segments, 1u);
}

TEST_F(PlayerTest, RequestsAreFiledAndKeepTheirOwnCopies) {
    Write("A.RZS", 1000);
    Source("A.RZS");
    ASSERT_TRUE(Build());
    RzaPlayer *p = RzaPlayerOf(player);

    // A position by name keeps its own copy of the text.
    std::string name = "intro";
    RzaStreamPosition position = {name.c_str(), RZA_SEGMENT_BY_NAME, 0, 0.0f, RZA_POSITION_FRAMES, 0};
    const RzaStreamPositionRequest request = {&position, 1};
    RzaAttributeEntry &set = RzaPlayerClass()->attributes->settable[RZA_PLAYER_SET_POSITION];
    ASSERT_TRUE(set.accessor(player, RZA_PLAYER_SET_POSITION, const_cast<RzaStreamPositionRequest *>(&request)));
    name.assign(name.size(), 'x');
    RzaPlayerLock();
    EXPECT_EQ(p->request.position.position, &p->position);
    EXPECT_STREQ(static_cast<const RzChar *>(p->position.segment), "intro");
    RzaPlayerUnlock();

    // Speed: taken at full resolution; a fixed-speed chain refuses it.
    EXPECT_TRUE(RzaPlayerSetSpeed(player, 0.5f));
    captureInfo.resolution = 0;
    Source("A.RZS");
    ASSERT_TRUE(Build());
    EXPECT_FALSE(RzaPlayerSetSpeed(player, 0.5f));
    RzUInt32 bad = 7;
    EXPECT_FALSE(RzaPlayerClass()->attributes->settable[RZA_PLAYER_SET_STATE].accessor(player, RZA_PLAYER_SET_STATE,
                                                                                        &bad));

    // No source: the chain goes, the player reports idle and is back on the
    // player thread after its next commit.
    RzaPlayerSetSource(player, nullptr);
    EXPECT_FALSE(PlayerInRing(player));
    ASSERT_TRUE(Build());
    EXPECT_TRUE(PlayerInRing(player));
    EXPECT_EQ(RzaPlayerGetState(player), RZA_PLAYER_IDLE);
    EXPECT_EQ(p->graph.source, nullptr);
    // A file that cannot be opened leaves it idle as well.
    Source("MISSING.RZS");
    ASSERT_TRUE(Build());
    EXPECT_EQ(RzaPlayerGetState(player), RZA_PLAYER_IDLE);
}

// The player on the engine's own file layer, with the stream files on the
// disk under the working directory.
class PlayerOnDiskTest : public PlayerTest {
protected:
    PlayerOnDiskTest() { memoryFiles = false; }
    void TearDown() override {
        PlayerTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(kFolder, ignored);
    }
    static constexpr const char *kFolder = "player-subfolder";
};

// The game names stream files with backslashes ("MUSIC\\DESERT.RZS"), and the
// stream reader makes every '/' of a name a backslash: a stream in a
// subfolder on the disk opens by such a name on every system and plays to
// its end.
TEST_F(PlayerOnDiskTest, AStreamInASubfolderOpensByItsBackslashedName) {
    const RzUInt32 frames = 1000;
    samplestreams::Stream s = samplestreams::PcmStream(samplestreams::RampSamples(frames, 1), 48000, 1, 256);
    const samplestreams::Bytes file = samplestreams::StreamChunk(s);
    std::filesystem::remove_all(kFolder);
    ASSERT_TRUE(std::filesystem::create_directory(kFolder));
    {
        std::ofstream out(std::filesystem::path(kFolder) / "intro.RZS", std::ios::binary);
        out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
        ASSERT_TRUE(out.good());
    }
    for (const char *name : {"player-subfolder\\intro.RZS", "player-subfolder/intro.RZS"}) {
        Source(name);
        ASSERT_TRUE(Build()) << name;
        RzaGraph &g = RzaPlayerOf(player)->graph;
        ASSERT_EQ(g.state, RZA_GRAPH_RUNNING) << name;
        ASSERT_EQ(g.outputCount, 1u) << name;
        RzaPlayerRequestState(player, RZA_REQUEST_PLAY);
        Capture *capture = CaptureOf(g.outputs[0]);
        ASSERT_TRUE(PlayerWithinSeconds([&] { return capture->ends.load() > 0 && RzaPlayerGetState(player) == RZA_NODE_STOPPED; }))
            << name;
        const std::vector<RzInt16> played = Played(capture);
        ASSERT_GE(played.size(), frames) << name;
        const std::vector<RzInt16> ramp = samplestreams::RampSamples(frames, 1);
        EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), played.begin())) << name;
    }
}

TEST_F(PlayerTest, ClosingTheLibraryLeavesNoPlayerThread) {
    Write("A.RZS", 1000);
    Source("A.RZS");
    ASSERT_TRUE(Build());
    RzaPlayerRequestState(player, RZA_REQUEST_PLAY);
    RzaObjectDestroy(player, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
    player = device = nullptr;
    ASSERT_TRUE(RzaPlayerThreadRunning());
    RzaClose();
    EXPECT_FALSE(RzaPlayerThreadRunning());
}

}  // namespace
