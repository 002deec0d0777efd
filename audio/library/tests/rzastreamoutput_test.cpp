// The stream output over a fake voice (a cursor the test moves, a ring of
// written bytes) and a fake producer of numbered packets.
#include <cstring>
#include <vector>

#include "rzastreamoutput.h"
#include "rzatestfixture.h"

namespace {

const RzUInt32 kPacketBytes = 32;  // 16 frames of mono PCM16
const RzUInt32 kFrames = 16;

// The cursor does not move by itself: a test places it, and otherwise only setCursor and reset
// change it. The ring has two slots of 16 frames, so frames 0 to 15 are slot 0 and 16 to 31 are
// slot 1.
struct RingVoice {
    bool playing = false;
    RzUInt32 cursor = 0;
    int starts = 0, resets = 0;
    std::vector<RzUInt8> ring = std::vector<RzUInt8>(2 * kPacketBytes);
    bool failWrite = false;

    // The lambdas capture nothing and reach the voice through context, so the voice must stay in
    // place and outlive the outputs built on it.
    RzaStreamOutputVoice Seam() {
        RzaStreamOutputVoice v;
        v.context = this;
        v.playing = [](void *c) -> RzBool { return static_cast<RingVoice *>(c)->playing; };
        v.cursor = [](void *c) { return static_cast<RingVoice *>(c)->cursor; };
        v.setCursor = [](void *c, RzUInt32 f) { static_cast<RingVoice *>(c)->cursor = f; };
        v.play = [](void *c, RzBool play) {
            RingVoice *f = static_cast<RingVoice *>(c);
            if (play && !f->playing) ++f->starts;
            f->playing = play != 0;
        };
        v.reset = [](void *c) {
            RingVoice *f = static_cast<RingVoice *>(c);
            f->playing = false;
            f->cursor = 0;
            ++f->resets;
        };
        v.write = [](void *c, RzUInt32 offset, const void *data, RzUInt32 bytes) -> RzBool {
            RingVoice *f = static_cast<RingVoice *>(c);
            if (f->failWrite) return 0;
            std::memcpy(f->ring.data() + offset, data, bytes);
            return 1;
        };
        v.flush = [](void *) -> RzBool { return 1; };
        v.commit = [](void *) {};
        return v;
    }
};

// Packets whose bytes all hold their number; null while stalled.
struct PacketSource {
    RzaSourceNode node;
    int next = 0, total = 0, released = 0;
    bool stalled = false;
    std::vector<RzUInt8> data = std::vector<RzUInt8>(8 * kPacketBytes);
    RzaPacketDesc descs[8];
    RzaStreamPosition positions[8];
    RzaPacketRelease release = {[](RzaPacketDesc *, void *c) { ++static_cast<PacketSource *>(c)->released; }, this};

    // Null means either a stall or the end. A stall uses up no number, so the packets go on where
    // they stopped. Packets eight apart share storage, so a total of up to 8 never overwrites an
    // earlier one.
    static RzaPacketDesc *Pull(RzaSourceNode *, void *context) {
        PacketSource *p = static_cast<PacketSource *>(context);
        if (p->stalled || p->next >= p->total) return nullptr;
        const int n = p->next++;
        RzUInt8 *bytes = p->data.data() + (n % 8) * kPacketBytes;
        // Packet n is filled with n + 1, which keeps 0 free to stand for silence in Ring.
        std::memset(bytes, n + 1, kPacketBytes);
        // The position is the packet's first frame: packet 2, counted from 0, starts at 2 * 16 =
        // 32.
        p->positions[n % 8] = {nullptr, RZA_SEGMENT_BY_INDEX, static_cast<RzUInt32>(n) * kFrames, 0.0f,
                               RZA_POSITION_FRAMES, 0};
        p->descs[n % 8] = {n + 1 == p->total ? RZA_PACKET_LAST : 0u, bytes, kPacketBytes, &p->positions[n % 8],
                           &p->release};
        return &p->descs[n % 8];
    }
};

class StreamOutputTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        rzatest::LibraryTest::SetUp();
        const RzaSampleFormat format = {48000, &rzaDATATYPE_PCM, 0, 16, 1, 0, nullptr, 0, 0, 0, 0};
        const RzaStreamOutputVoice seam = voice.Seam();
        ASSERT_TRUE(RzaStreamOutputConstruct(&output, &format, kPacketBytes, 2, &seam, OnEnd, &ends, nullptr));
        RzaNodeConstruct(&producer.node, 0, 0, nullptr);
        // The output gets its packets through this link, so its commits end up in Pull with
        // producer as the context.
        RzaNodeConnect(&producer.node, PacketSource::Pull, &producer, &output.node);
    }
    void TearDown() override {
        RzaStreamOutputDestruct(&output);
        rzatest::LibraryTest::TearDown();
    }
    static void OnEnd(RzaDSoundStreamOutput *, void *user) { ++*static_cast<int *>(user); }
    // The byte each slot of the ring holds.
    std::vector<int> Ring() { return {voice.ring[0], voice.ring[kPacketBytes]}; }

    RingVoice voice;
    PacketSource producer;
    RzaDSoundStreamOutput output;
    int ends = 0;
};

TEST_F(StreamOutputTest, PlayingStartsOnceBothSlotsAreFilledAndRefillsPlayedSlots) {
    producer.total = 6;
    EXPECT_EQ(RzaNodeGetState(&output.node), RZA_NODE_STOPPED);
    RzaNodeSetRequestedState(&output.node, RZA_REQUEST_PLAY);
    RzaStreamOutputCommit(&output);  // priming: slot 0 written
    EXPECT_EQ(RzaNodeGetState(&output.node), RZA_NODE_PRIMING);
    EXPECT_FALSE(voice.playing);
    RzaStreamOutputCommit(&output);  // slot 1 written
    EXPECT_FALSE(voice.playing);
    RzaStreamOutputCommit(&output);  // both queued
    EXPECT_FALSE(voice.playing);
    // Two commits fill the slots one at a time and the third finds both queued; the voice starts
    // on the fourth. The loops of four commits in the later tests rest on this count.
    RzaStreamOutputCommit(&output);
    EXPECT_TRUE(voice.playing);
    EXPECT_EQ(RzaNodeGetState(&output.node), RZA_NODE_PLAYING);
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2}));
    // The cursor enters the second slot: the first is written again.
    voice.cursor = kFrames + 3;
    RzaStreamOutputCommit(&output);
    // Frame 19 lies in slot 1, so slot 0 has been played and takes packet 3.
    EXPECT_EQ(Ring(), (std::vector<int>{3, 2}));
    // The packet in slot 1 starts at frame 16 of the stream, and the cursor is 3 frames into it.
    EXPECT_EQ(output.playing.frames, kFrames + 3);
}

TEST_F(StreamOutputTest, AStallGivesOneSilenceSlotThenARestartFromTheStart) {
    producer.total = 8;
    RzaNodeSetRequestedState(&output.node, RZA_REQUEST_PLAY);
    for (int i = 0; i < 4; ++i) RzaStreamOutputCommit(&output);
    ASSERT_TRUE(voice.playing);
    producer.stalled = true;
    voice.cursor = kFrames;  // slot 0 played: silence goes there
    // With nothing to pull, slot 0 gets zeros while slot 1 still plays packet 2. The state stays
    // PLAYING until the silence has been played too.
    RzaStreamOutputCommit(&output);
    RzaStreamOutputCommit(&output);
    EXPECT_EQ(Ring(), (std::vector<int>{0, 2}));
    EXPECT_EQ(RzaNodeGetState(&output.node), RZA_NODE_PLAYING);
    voice.cursor = 0;  // slot 1 played; the cursor enters the silence slot
    RzaStreamOutputCommit(&output);
    EXPECT_EQ(RzaNodeGetState(&output.node), RZA_NODE_PLAYING);
    voice.cursor = kFrames;  // the silence slot played
    RzaStreamOutputCommit(&output);
    // After the silence nothing is queued, so the voice is reset instead of looping over old
    // slots.
    EXPECT_EQ(RzaNodeGetState(&output.node), RZA_NODE_STARVED);
    EXPECT_FALSE(voice.playing);
    EXPECT_EQ(voice.resets, 1);
    producer.stalled = false;
    // The restart primes both slots again, which takes up to four commits. The stall used up no
    // numbers, so packets 3 and 4 come next.
    for (int i = 0; i < 4 && !voice.playing; ++i) RzaStreamOutputCommit(&output);
    EXPECT_TRUE(voice.playing);
    EXPECT_EQ(RzaNodeGetState(&output.node), RZA_NODE_PLAYING);
    EXPECT_EQ(voice.cursor, 0u);
    // The packets after the stall are played in order from the ring's start.
    EXPECT_EQ(Ring(), (std::vector<int>{3, 4}));
}

TEST_F(StreamOutputTest, TheLastPacketPlayedStopsTheOutputAndTheEndCallbackRunsOnce) {
    producer.total = 3;
    RzaNodeSetRequestedState(&output.node, RZA_REQUEST_PLAY);
    for (int i = 0; i < 4; ++i) RzaStreamOutputCommit(&output);
    voice.cursor = kFrames;  // packet 3 (the last) goes to slot 0
    // Packet 3 carries the last flag, and endSlot records the slot it went to.
    RzaStreamOutputCommit(&output);
    RzaStreamOutputCommit(&output);
    EXPECT_EQ(output.endSlot, 0u);
    voice.cursor = 0;
    RzaStreamOutputCommit(&output);
    voice.cursor = kFrames - 1;  // the last frame of the end slot
    // Three commits leave room for the stop and show that the callback does not come again.
    for (int i = 0; i < 3; ++i) RzaStreamOutputCommit(&output);
    EXPECT_EQ(RzaNodeGetState(&output.node), RZA_NODE_STOPPED);
    EXPECT_FALSE(voice.playing);
    EXPECT_EQ(ends, 1);
    // By the time the output has stopped, all three packets have been given back, the last one
    // included.
    EXPECT_EQ(producer.released, 3);
}

TEST_F(StreamOutputTest, AFailedWriteIsTriedAgain) {
    producer.total = 2;
    RzaNodeSetRequestedState(&output.node, RZA_REQUEST_PLAY);
    voice.failWrite = true;
    RzaStreamOutputCommit(&output);
    // The pulled packet is held in pending and written by a later commit. next ending at 2 shows
    // that it was neither dropped nor pulled twice.
    EXPECT_NE(output.pending, nullptr);
    voice.failWrite = false;
    for (int i = 0; i < 3; ++i) RzaStreamOutputCommit(&output);
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2}));
    EXPECT_EQ(producer.next, 2);
}

// Silence is written in the stream's own samples: the middle value of
// unsigned ones, zero for signed ones.
TEST_F(StreamOutputTest, SilenceIsTheMiddleValueOfUnsignedSamples) {
    const RzaSampleFormat bytes = {22050, &rzaDATATYPE_PCM, 0, 8, 1, 0, nullptr, 0, RZA_FORMAT_UNSIGNED, 0, 0};
    const RzaStreamOutputVoice seam = voice.Seam();
    RzaDSoundStreamOutput unsignedOutput;
    ASSERT_TRUE(RzaStreamOutputConstruct(&unsignedOutput, &bytes, kPacketBytes, 2, &seam, OnEnd, &ends, nullptr));
    // 0x80 = 128 is the middle of 0 to 255. The fixture's own output has signed 16-bit samples and
    // therefore zeros.
    const std::vector<RzUInt8> middle(kPacketBytes, 0x80), zero(kPacketBytes, 0);
    EXPECT_EQ(std::vector<RzUInt8>(unsignedOutput.silence.data, unsignedOutput.silence.data + kPacketBytes), middle);
    EXPECT_EQ(std::vector<RzUInt8>(output.silence.data, output.silence.data + kPacketBytes), zero);
    RzaStreamOutputDestruct(&unsignedOutput);
}

TEST_F(StreamOutputTest, ChannelGainSetsVolumeAndPan) {
    // The fixture's format is mono, so two channels are set by hand to give the pan a meaning.
    output.channels = 2;
    // Halving the gain at index 0 alone leaves the volume at 1 and moves the pan by 0.5: the
    // louder side sets the volume, the difference goes into the pan.
    RzaStreamOutputSetChannelGain(&output, 0, 0, 0.5f);
    EXPECT_FLOAT_EQ(output.volume, 1.0f);
    EXPECT_FLOAT_EQ(output.pan, 0.5f);
    RzaStreamOutputSetChannelGain(&output, 1, 2, 0.0f);  // output index 2: not for this output
    EXPECT_FLOAT_EQ(output.pan, 0.5f);
}

}  // namespace
