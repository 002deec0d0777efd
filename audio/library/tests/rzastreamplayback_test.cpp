// A generated stream played to its end by the player thread: the stream
// node feeds a stream output whose fake voice moves its cursor on each pass
// and keeps what it played. The samples come out in order, the end callback
// runs once, and the stop leaves no thread behind.
#include <atomic>
#include <cstring>
#include <vector>

#include "rzaplayerthread.h"
#include "rzastreamnode.h"
#include "rzastreamoutput.h"
#include "rzatestfixture.h"
#include "samplestreams.h"

namespace {

const RzUInt32 kPlaybackPacket = 64;  // 32 frames of mono PCM16

// A looping voice over a ring of two packets: playing moves the cursor by
// half a packet a pass and keeps the samples it passed.
struct PlayingVoice {
    bool playing = false;
    RzUInt32 cursor = 0;
    std::vector<RzInt16> ring = std::vector<RzInt16>(kPlaybackPacket);  // 2 slots of 32 frames
    std::vector<RzInt16> heard;

    void Advance() {
        if (!playing) return;
        for (RzUInt32 i = 0; i < 16; ++i) heard.push_back(ring[(cursor + i) % ring.size()]);
        cursor = (cursor + 16) % static_cast<RzUInt32>(ring.size());
    }
    RzaStreamOutputVoice Seam() {
        RzaStreamOutputVoice v;
        v.context = this;
        v.playing = [](void *c) -> RzBool { return static_cast<PlayingVoice *>(c)->playing; };
        v.cursor = [](void *c) { return static_cast<PlayingVoice *>(c)->cursor; };
        v.setCursor = [](void *c, RzUInt32 f) { static_cast<PlayingVoice *>(c)->cursor = f; };
        v.play = [](void *c, RzBool play) { static_cast<PlayingVoice *>(c)->playing = play != 0; };
        v.reset = [](void *c) {
            static_cast<PlayingVoice *>(c)->playing = false;
            static_cast<PlayingVoice *>(c)->cursor = 0;
        };
        v.write = [](void *c, RzUInt32 offset, const void *data, RzUInt32 bytes) -> RzBool {
            std::memcpy(reinterpret_cast<RzUInt8 *>(static_cast<PlayingVoice *>(c)->ring.data()) + offset, data,
                        bytes);
            return 1;
        };
        v.flush = [](void *) -> RzBool { return 1; };
        v.commit = [](void *) {};
        return v;
    }
};

struct Playback {
    RzaPlayerEntry entry;  // first: the thread hands the entry back
    RzaStream stream;
    RzaDSoundStreamOutput output;
    PlayingVoice voice;
    std::atomic<int> ends{0};
    std::atomic<int> ready{0};

    static void Pass(RzaPlayerEntry *e) {
        Playback *p = reinterpret_cast<Playback *>(e);
        RzaStreamUpdate(&p->stream);
        RzaStreamOutputCommit(&p->output);
        p->voice.Advance();
    }
    static void OnEnd(RzaDSoundStreamOutput *, void *user) { ++static_cast<Playback *>(user)->ends; }
    static void OnReady(RzaSourceNode *, void *user) { ++static_cast<Playback *>(user)->ready; }
};

class StreamPlaybackTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        options.memoryFiles = true;
        rzatest::LibraryTest::SetUp();
        ASSERT_TRUE(RzaFileThreadStart());
        ASSERT_TRUE(RzaPlayerThreadStart());
    }
    void TearDown() override {
        RzaPlayerThreadStop();
        RzaFileThreadStop();
        rztest::Files().files.clear();
        rzatest::LibraryTest::TearDown();
    }
};

TEST_F(StreamPlaybackTest, AGeneratedStreamPlaysToItsEndInOrder) {
    const std::vector<RzInt16> samples = samplestreams::RampSamples(7 * 32, 1);
    rztest::Files().files["MUSIC\\RAMP.RZS"] =
        samplestreams::StreamChunk(samplestreams::PcmStream(samples, 48000, 1, kPlaybackPacket));
    Playback *p = new Playback();
    RzListInit(&p->entry.link);
    p->entry.pass = Playback::Pass;
    RzaStreamReaderParams params;
    RzaStreamReaderParamsInit(&params);
    params.source = "MUSIC/RAMP.RZS";
    params.sourceKind = RZA_STREAM_SOURCE_NAME;
    params.packetsPerRead = 4;
    const RzaNodeNotify ready = {Playback::OnReady, p};
    ASSERT_TRUE(RzaStreamConstruct(&p->stream, &params, 0, 0, &ready));
    for (int i = 0; i < 5000 && p->ready == 0; ++i) RzaSleep(1);
    ASSERT_EQ(RzaNodeGetState(&p->stream.node), RZA_NODE_STOPPED);
    const RzaStreamOutputVoice seam = p->voice.Seam();
    ASSERT_TRUE(RzaStreamOutputConstruct(&p->output, p->stream.reader.header->subStreams[0].format, kPlaybackPacket,
                                         2, &seam, Playback::OnEnd, p, nullptr));
    RzaStreamConnect(&p->stream, &p->output.node);
    RzaPlayerLock();
    RzaNodeSetRequestedState(&p->stream.node, RZA_REQUEST_PLAY);
    RzaNodeSetRequestedState(&p->output.node, RZA_REQUEST_PLAY);
    RzaPlayerActivate(&p->entry);
    RzaPlayerUnlock();
    for (int i = 0; i < 5000 && p->ends == 0; ++i) RzaSleep(1);
    RzaSleep(60);  // a few more passes: the end callback must not come again
    RzaPlayerThreadStop();
    EXPECT_FALSE(RzaPlayerThreadRunning());
    EXPECT_EQ(p->ends, 1);
    EXPECT_EQ(RzaNodeGetState(&p->output.node), RZA_NODE_STOPPED);
    // What was played: the stream's samples in order, then at most the
    // silence of the slot after the last.
    ASSERT_GE(p->voice.heard.size(), samples.size());
    EXPECT_EQ(std::vector<RzInt16>(p->voice.heard.begin(), p->voice.heard.begin() + samples.size()), samples);
    for (size_t i = samples.size(); i < p->voice.heard.size(); ++i) EXPECT_EQ(p->voice.heard[i], 0) << i;
    RzaStreamOutputDestruct(&p->output);
    RzaStreamDestruct(&p->stream);
    delete p;
}

}  // namespace
