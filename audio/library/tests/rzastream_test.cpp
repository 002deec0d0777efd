// The streaming feeder: half-block refills, the reverb effect with and
// without its in-place form, effect failures, the delay line and the thread.
#include <atomic>
#include <vector>

#include "rzastream.h"
#include "rzatestfixture.h"

namespace {

// A looping buffer whose play cursor the test moves, a producer of constant
// dry and wet blocks and an effect that scales by a factor or fails.
struct StreamRig {
    // The blocks and seams hold pointers into this object, so a rig must stay where it was built.
    // buffer has halfBytes elements of two bytes, room for both half-blocks, while dry and wet
    // have halfBytes / 2 samples each.
    explicit StreamRig(RzUInt32 halfBytes, RzInt16 dryValue = 703, RzInt16 wetValue = 700)
        : h(halfBytes), buffer(halfBytes, 0x1234), dry(halfBytes / 2, dryValue), wet(halfBytes / 2, wetValue) {
        blocks[0] = dry.data();
        blocks[1] = wet.data();
        result.count = 2;
        result.blocks = blocks;
        producer = {&Produce, h, this};
        target = {this, &Cursor, &Lock, &Unlock};
        inPlace = {this, &InPlace, nullptr};
        notInPlace = {this, nullptr, &ProcessTo};
    }
    static const RzaProducerResult *Produce(RzUInt32, void *user) {
        StreamRig *rig = static_cast<StreamRig *>(user);
        ++rig->produced;
        // InPlace writes over the block it is given, so wet is filled anew before the result goes
        // out. Changing wetStart between rounds lets a test tell new samples from older ones still
        // in the delay line.
        for (RzInt16 &v : rig->wet) v = rig->wetValue();
        return &rig->result;
    }
    RzInt16 wetValue() const { return wet.empty() ? 0 : wetStart; }
    static RzBool Cursor(void *c, RzUInt32 *bytes) {
        StreamRig *rig = static_cast<StreamRig *>(c);
        *bytes = rig->cursor.load();
        // The position is reported before the move, so with h = 64 successive queries give 0, 64,
        // 0 and the feeder finds the cursor in the other half-block each time.
        if (rig->autoAdvance) rig->cursor = (rig->cursor + rig->h) % (2 * rig->h);
        return 1;
    }
    static RzBool Lock(void *c, RzUInt32 offset, RzUInt32 bytes, void **part, RzUInt32 *partBytes) {
        StreamRig *rig = static_cast<StreamRig *>(c);
        // Both half-blocks are handed out at the same address, so only this offset shows which one
        // the feeder asked for.
        rig->lockedOffset = offset;
        *part = rig->buffer.data() + 0 * offset;  // one half-block is enough to look at
        *partBytes = bytes;
        return 1;
    }
    static RzBool Unlock(void *, void *, RzUInt32) { return 1; }
    static RzBool InPlace(void *c, RzInt16 *block, RzUInt32 bytes) {
        StreamRig *rig = static_cast<StreamRig *>(c);
        // Counted before the failure check, so a test can see whether a failed effect is tried
        // again.
        ++rig->effectCalls;
        rig->effectBytes = bytes;
        if (rig->effectFails) return 0;  // as Wine's reverb: data unchanged
        for (RzUInt32 i = 0; i < bytes / 2; ++i) block[i] = static_cast<RzInt16>(block[i] / 2);
        return 1;
    }
    static RzBool ProcessTo(void *c, const RzInt16 *in, RzInt16 *out, RzUInt32 bytes) {
        StreamRig *rig = static_cast<StreamRig *>(c);
        ++rig->effectCalls;
        if (rig->effectFails) return 0;
        for (RzUInt32 i = 0; i < bytes / 2; ++i) out[i] = static_cast<RzInt16>(in[i] / 2);
        return 1;
    }
    // Moves the cursor into the other half-block and runs one round.
    void Round(RzaStreamFeeder *feeder) {
        // writePosition names the half-block to fill next, and the feeder fills it only while the
        // cursor is outside it. With h = 64 the cursor goes to 68 when the first is due and to 4
        // when the second is.
        cursor = feeder->writePosition == 0 ? h + 4 : 4;
        RzaStreamFeedOnce(feeder);
    }
    RzInt16 Sample(RzUInt32 i) const { return static_cast<RzInt16>(buffer[i]); }

    RzUInt32 h;
    std::vector<RzUInt16> buffer;
    std::vector<RzInt16> dry, wet;
    RzInt16 wetStart = 700;
    RzInt16 *blocks[2];
    RzaProducerResult result;
    RzaStreamProducer producer;
    RzaStreamTarget target;
    RzaReverbEffect inPlace, notInPlace;
    // The feeding thread counts produced up while the test polls it. The effect counters can be
    // plain because the test that starts the thread passes no effect.
    std::atomic<RzUInt32> cursor{0};
    std::atomic<int> produced{0};
    bool autoAdvance = false;
    RzUInt32 lockedOffset = 0;
    int effectCalls = 0;
    RzUInt32 effectBytes = 0;
    bool effectFails = false;
};

class StreamTest : public rzatest::AudioTest {};

TEST_F(StreamTest, SaturatedSumsStopAtPlusMinus32767) {
    const RzInt16 a[] = {30000, -30000, 100, -32768, 0};
    const RzInt16 b[] = {30000, -30000, -50, 0, 0};
    RzInt16 out[5];
    // The length is in bytes, 10 here. 30000 + 30000 = 60000 is cut to 32767. The lower limit is
    // -32767, so even -32768 + 0 comes out one higher.
    RzaMixSaturate16(out, a, b, sizeof(out));
    const RzInt16 want[] = {32767, -32767, 50, -32767, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

TEST_F(StreamTest, DelayLineOnlyForHalfBlocksShorterThan160Ms) {
    // 160 ms of 16-bit samples at 48000 Hz are 7680 samples or 15360 bytes, and that exact length
    // needs no line. 7680 bytes last 80 ms and get a line of three half-blocks: 3 * 7680 = 23040.
    EXPECT_EQ(RzaStreamDelayBytes(16, 48000, 15360), 0u);
    EXPECT_EQ(RzaStreamDelayBytes(16, 48000, 7680), 23040u);
    EXPECT_EQ(RzaStreamDelayBytes(16, 48000, 0), 0u);
}

TEST_F(StreamTest, AHalfBlockIsRefilledOnceTheCursorHasLeftIt) {
    StreamRig rig(64);
    RzaStreamFeeder feeder;
    ASSERT_TRUE(RzaStreamFeederInit(&feeder, &rig.producer, &rig.target, nullptr, 16, 48000));
    RzaStreamFeedOnce(&feeder);  // cursor in half-block 0: nothing to do
    EXPECT_EQ(rig.produced, 0);
    rig.cursor = 64 + 10;
    RzaStreamFeedOnce(&feeder);
    EXPECT_EQ(rig.produced, 1);
    EXPECT_EQ(rig.lockedOffset, 0u);
    EXPECT_EQ(feeder.writePosition, 64u);
    EXPECT_EQ(rig.Sample(0), 703);  // dry alone without an effect
    RzaStreamFeedOnce(&feeder);     // still in half-block 1
    EXPECT_EQ(rig.produced, 1);
    rig.cursor = 3;
    RzaStreamFeedOnce(&feeder);
    EXPECT_EQ(rig.lockedOffset, 64u);
    EXPECT_EQ(feeder.writePosition, 0u);
    RzaStreamFeederStop(&feeder);
}

TEST_F(StreamTest, EffectOutputJoinsTheDryBlock) {
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        StreamRig rig(15360);  // no delay line
        RzaStreamFeeder feeder;
        ASSERT_TRUE(RzaStreamFeederInit(&feeder, &rig.producer, &rig.target, form == 0 ? &rig.inPlace : &rig.notInPlace,
                                        16, 48000));
        rig.Round(&feeder);
        // 703 dry plus the halved 700 gives 1053. Sample 7679 is the last of the 15360-byte
        // half-block, so the sum is checked at both ends.
        EXPECT_EQ(rig.Sample(0), 703 + 350);
        EXPECT_EQ(rig.Sample(7679), 703 + 350);
        RzaStreamFeederStop(&feeder);
    }
}

TEST_F(StreamTest, AFailingEffectLeavesTheDryBlockAloneAndIsNotCalledAgain) {
    // Wine's reverb answers E_NOTIMPL: adding its untouched data would play
    // every sound twice, and the not-in-place form would add stale contents.
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        StreamRig rig(15360);  // no delay line
        rig.effectFails = true;
        RzaStreamFeeder feeder;
        ASSERT_TRUE(RzaStreamFeederInit(&feeder, &rig.producer, &rig.target, form == 0 ? &rig.inPlace : &rig.notInPlace,
                                        16, 48000));
        rig.Round(&feeder);
        rig.Round(&feeder);
        rig.Round(&feeder);
        // One call over three rounds shows that the feeder drops the effect after its first
        // failure.
        EXPECT_EQ(rig.effectCalls, 1);
        for (RzUInt32 i = 0; i < 7680; ++i) ASSERT_EQ(rig.Sample(i), 703) << i;
        RzaStreamFeederStop(&feeder);
    }
}

TEST_F(StreamTest, ShortHalfBlocksRunTheEffectOverTheDelayLineEveryThirdRefill) {
    StreamRig rig(7680);
    RzaStreamFeeder feeder;
    ASSERT_TRUE(RzaStreamFeederInit(&feeder, &rig.producer, &rig.target, &rig.inPlace, 16, 48000));
    ASSERT_EQ(feeder.delayBytes, 23040u);
    // Rounds 1 and 2 store their wet blocks and mix in the silent line. Round 3 completes the
    // three blocks, the effect halves all 23040 bytes in one call, and the first processed block
    // is mixed in.
    rig.Round(&feeder);
    rig.Round(&feeder);
    EXPECT_EQ(rig.effectCalls, 0);
    EXPECT_EQ(rig.Sample(0), 703);  // the line starts silent
    rig.Round(&feeder);
    EXPECT_EQ(rig.effectCalls, 1);
    EXPECT_EQ(rig.effectBytes, 23040u);
    EXPECT_EQ(rig.Sample(0), 703 + 350);
    // The next refills add the processed second and third blocks of the line.
    rig.wetStart = 100;
    rig.Round(&feeder);
    EXPECT_EQ(rig.Sample(0), 703 + 350);
    // Rounds 4 and 5 still play 350 while samples of 100 are stored. Round 6 fills the line again,
    // and the effect turns them into 50.
    rig.Round(&feeder);
    rig.Round(&feeder);
    EXPECT_EQ(rig.effectCalls, 2);
    EXPECT_EQ(rig.Sample(0), 703 + 50);
    RzaStreamFeederStop(&feeder);
}

TEST_F(StreamTest, StoppingEndsTheFeedingThread) {
    StreamRig rig(64);
    rig.autoAdvance = true;
    RzaStreamFeeder feeder;
    ASSERT_TRUE(RzaStreamFeederInit(&feeder, &rig.producer, &rig.target, nullptr, 16, 48000));
    ASSERT_TRUE(RzaStreamFeederStart(&feeder));
    for (int i = 0; i < 5000 && rig.produced < 3; ++i) RzaSleep(1);
    EXPECT_GE(rig.produced, 3);
    RzaStreamFeederStop(&feeder);
    EXPECT_FALSE(feeder.running);
    // The thread must have ended by the time Stop returns: a later refill would raise the count
    // during the sleep.
    int after = rig.produced;
    RzaSleep(30);
    EXPECT_EQ(rig.produced, after);
}

}  // namespace
