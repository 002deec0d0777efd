// The software mixer's signal path: pan law, ramps, resampling, loops and the
// conversion to 16-bit blocks, with hand-worked values.
#include <vector>

#include "rzasoftmix.h"
#include "rzatestfixture.h"

namespace {

// Runs a voice through the software mixer on buffers the rig owns and compares gains, cursors and
// samples with known values. A test sets a wave, starts the voice, and then either produces whole
// blocks or calls a single stage such as the resampler. The voice's scratch buffer is the wet
// block, so after a lone resample it holds the plain resampled frames, and after a whole block the
// finished wet output. The step is derived from frequency and Doppler ratio and has to be computed
// again when either changes. Mixer and voice hold raw pointers into the rig, so a rig must stay
// where it was built.
struct MixRig {
    explicit MixRig(RzUInt32 frames)
        : dryBlock(frames * 2), wetBlock(frames * 2), dryAcc(frames * 2), wetAcc(frames * 2) {
        mixer.semaphore = nullptr;
        RzaSemaphoreCreate(&mixer.semaphore, 1, 1);
        mixer.masterVolume = 1.0f;
        mixer.rate = 48000;
        RzListInit(&mixer.voices);
        mixer.framesPerBlock = frames;
        mixer.blocks[0] = dryBlock.data();
        mixer.blocks[1] = wetBlock.data();
        // Eight bytes for each frame: a left and a right sum of 32 bits.
        mixer.accumulatorBytes = frames * 8;
        mixer.dryAccumulator = dryAcc.data();
        mixer.wetAccumulator = wetAcc.data();
        wave.stored.channels = 1;
        wave.stored.bits = 16;
        voice.state = RZA_SOFTVOICE_STOPPED;
        voice.frequency = 48000.0f;
        // With every factor at 1, only the pan law and the ramp shape the level.
        voice.dopplerRatio = voice.volume = voice.reverbSend = voice.distanceGain = 1.0f;
        voice.scratch = wetBlock.data();
        voice.mixer = &mixer;
        RzListAddHead(&mixer.voices, &voice.link);
    }
    ~MixRig() { RzaSemaphoreClose(mixer.semaphore); }
    // A wave of frames mono frames plus the guard frame, each made by make.
    template <typename F> void SetWave(RzUInt32 frames, RzUInt32 channels, F make) {
        wave.stored.channels = static_cast<RzUInt8>(channels);
        data.assign((frames + 1) * channels, 0);
        // make receives the sample index, not the frame index: in a stereo wave even indexes are
        // left and odd ones right.
        for (RzUInt32 i = 0; i < data.size(); ++i) data[i] = make(i);
        // The guard frame repeats the first frame, whatever make returned for it, so that
        // interpolation at the last frame has a neighbour to read.
        for (RzUInt32 c = 0; c < channels; ++c) data[frames * channels + c] = data[c];
        voice.wave = &wave;
        voice.samples = data.data();
        voice.channels = channels;
        voice.end = frames;
        RzaSoftVoiceStep(&voice);
    }
    // A start request taken up by the mixer's update: a fade-in from 0.
    void Start() {
        RzaSoftVoiceSetPlay(&voice, 1);
        // Makes the update work out the gains as well, which sets the target of the fade-in.
        voice.flags |= RZA_SOFTVOICE_GAINS_CHANGED;
        RzaSoftVoiceUpdate(&voice);
        // A fatal assertion here returns only from Start; the calling test goes on.
        ASSERT_EQ(voice.state, RZA_SOFTVOICE_PLAYING);
    }
    // The braces zero the fields that the constructor does not set.
    RzaSoftMixer mixer{};
    RzaSoftVoice voice{};
    RzaWave wave{};
    std::vector<RzInt16> data, dryBlock, wetBlock;
    std::vector<RzInt32> dryAcc, wetAcc;
};

class SoftMixTest : public rzatest::AudioTest {};

TEST_F(SoftMixTest, ConstantPowerPanGivesTableRootGains) {
    struct Case { RzReal pan; RzInt32 left, right; };
    // In the centre each side gets 255 × sqrt(0.5), about 180.3, kept as 180; at full pan one side
    // gets 255 and the other 0. The reverb gain does not follow the pan.
    const Case cases[] = {{0.0f, 180, 180}, {-1.0f, 255, 0}, {1.0f, 0, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pan);
        MixRig rig(4);
        rig.voice.pan = c.pan;
        RzaSoftVoiceGains(&rig.voice);
        EXPECT_EQ(rig.voice.gainLeft, c.left);
        EXPECT_EQ(rig.voice.gainRight, c.right);
        EXPECT_EQ(rig.voice.reverbGain, 255);
    }
}

TEST_F(SoftMixTest, ADcWaveFadesInOverSixtyFourFramesThenHoldsItsLevel) {
    MixRig rig(100);
    rig.SetWave(1000, 1, [](RzUInt32) { return RzInt16(1000); });
    EXPECT_EQ(rig.voice.step, 1ull << 32);
    rig.Start();
    // The ramp keeps 8 extra fraction bits: 180 × 256 / 64 frames = 720 for each frame.
    EXPECT_EQ(rig.voice.dryRamp.stepLeft, 720);
    // Other tests pass 0 as the first argument and still get a full block, so the length comes
    // from framesPerBlock.
    const RzaProducerResult *result = RzaSoftMixerProduce(400, &rig.mixer);
    EXPECT_EQ(result->count, 2u);
    EXPECT_EQ(result->blocks, rig.mixer.blocks);
    const RzInt16 *dry = rig.dryBlock.data();
    const RzInt16 *wet = rig.wetBlock.data();
    // Frame f is 1000 × 720 × f >> 16: frame 1 gives 10, frame 2 gives 21 and frame 63 gives 692.
    // Frame 0 is silent.
    const RzInt32 ramp[] = {0, 10, 21, 32, 43};
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(dry[2 * f], ramp[f]);
        EXPECT_EQ(dry[2 * f + 1], ramp[f]);
    }
    EXPECT_EQ(dry[2 * 63], 692);
    for (int f = 64; f < 100; ++f) {
        // The full level is 1000 × 180 >> 8 = 703. The wet side also passes the reverb gain: 1000
        // × 180 × 255 >> 16 = 700.
        ASSERT_EQ(dry[2 * f], 703) << f;
        ASSERT_EQ(dry[2 * f + 1], 703) << f;
        ASSERT_EQ(wet[2 * f], 700) << f;
        ASSERT_EQ(wet[2 * f + 1], 700) << f;
    }
    // The upper 32 bits of the cursor count whole frames, the lower ones the fraction.
    EXPECT_EQ(rig.voice.cursor >> 32, 100u);
}

TEST_F(SoftMixTest, AccumulatorsSaturateIntoSixteenBits) {
    // The sums carry 8 fraction bits, so 0x100 is 1. The shift rounds down, which keeps -1 at -1,
    // and -0x800001 would be -32769 and is held at -32768.
    const RzInt32 in[] = {0x7FFF00, 0x7FFF01, -0x800000, -0x800001, 0x100, -1, 0x12345, 0x7FFFFFFF};
    const RzInt16 want[] = {32767, 32767, -32768, -32768, 1, -1, 0x123, 32767};
    RzInt16 out[8] = {};
    RzaMixToPcm16(in, out, 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

TEST_F(SoftMixTest, StepIsTheRateRatioInThirtyTwoDotThirtyTwoWithLowBitsCleared) {
    struct Case { RzReal frequency, doppler; RzUInt64 step; };
    // 22050 / 48000 × 2^32 is 0x75999999 without its fraction; with the low 16 bits cleared it is
    // 0x75990000.
    const Case cases[] = {
        {22050.0f, 1.0f, 0x75990000ull},
        {48000.0f, 1.0f, 1ull << 32},
        {24000.0f, 1.0f, 1ull << 31},
        {48000.0f, 0.5f, 1ull << 31},
        {0.0f, 1.0f, 0},
    };
    for (const Case &c : cases) {
        MixRig rig(4);
        rig.voice.frequency = c.frequency;
        rig.voice.dopplerRatio = c.doppler;
        RzaSoftVoiceStep(&rig.voice);
        EXPECT_EQ(rig.voice.step, c.step) << c.frequency;
    }
}

TEST_F(SoftMixTest, HalfStepInterpolatesBetweenFrames) {
    MixRig rig(6);
    rig.SetWave(8, 1, [](RzUInt32 i) { return RzInt16(i * 1000); });
    rig.voice.frequency = 24000.0f;
    // SetWave computed the step for 48000, so the new frequency takes effect only after this call.
    RzaSoftVoiceStep(&rig.voice);
    rig.Start();
    RzaSoftVoiceResample(&rig.voice);
    const RzInt16 want[] = {0, 500, 1000, 1500, 2000, 2500};
    // The scratch holds one value for each mono frame, before gain and ramp. Frame 1 lies at
    // position 0.5, halfway between 0 and 1000.
    for (int f = 0; f < 6; ++f) EXPECT_EQ(rig.wetBlock[f], want[f]) << f;
}

TEST_F(SoftMixTest, StereoWavesCarryEachChannelToItsSide) {
    // 70 frames reach past the 64-frame fade, so frame 69 has the full gain.
    MixRig rig(70);
    rig.SetWave(100, 2, [](RzUInt32 i) { return RzInt16(i % 2 == 0 ? 1000 : -2000); });
    rig.Start();
    RzaSoftMixerProduce(0, &rig.mixer);
    EXPECT_EQ(rig.dryBlock[2 * 69], 703);
    EXPECT_EQ(rig.dryBlock[2 * 69 + 1], -1407);  // 180 × -2000 >> 8
}

TEST_F(SoftMixTest, ALoopContinuesAtTheLoopStartPlusTheOvershoot) {
    MixRig rig(20);
    rig.SetWave(5000, 1, [](RzUInt32 i) { return RzInt16(i); });
    rig.voice.flags |= RZA_SOFTVOICE_LOOP;
    rig.voice.loopStart = 1000;
    // Starting keeps the cursor, so ten frames remain before the end at 5000.
    rig.voice.cursor = 4990ull << 32;
    rig.Start();
    RzaSoftVoiceResample(&rig.voice);
    for (int f = 0; f < 10; ++f) EXPECT_EQ(rig.wetBlock[f], 4990 + f);
    for (int f = 10; f < 20; ++f) EXPECT_EQ(rig.wetBlock[f], 1000 + f - 10);
    EXPECT_EQ(rig.voice.cursor >> 32, 1010u);
    EXPECT_EQ(rig.voice.state, RZA_SOFTVOICE_PLAYING);

    // A cursor set past the end comes back into the loop before any read.
    rig.voice.cursor = 6000ull << 32;
    RzaSoftVoiceResample(&rig.voice);
    // 6000 is 1000 past the end, and that overshoot is added to the loop start of 1000.
    EXPECT_EQ(rig.wetBlock[0], 2000);
}

TEST_F(SoftMixTest, AWaveWithoutLoopStopsAtItsEndAfterItsLastFramesAreMixed) {
    MixRig rig(20);
    rig.SetWave(30, 1, [](RzUInt32) { return RzInt16(1000); });
    rig.Start();
    RzaSoftMixerProduce(0, &rig.mixer);
    EXPECT_EQ(rig.voice.state, RZA_SOFTVOICE_PLAYING);
    // Looks at frame 1, since the fade-in starts from gain 0 and frame 0 is silent.
    EXPECT_NE(rig.dryBlock[2], 0);
    // The block where the wave ends carries its last ten frames, then silence.
    RzaSoftMixerProduce(0, &rig.mixer);
    EXPECT_EQ(rig.voice.state, RZA_SOFTVOICE_STOPPED);
    EXPECT_EQ(rig.voice.cursor, 0u);
    for (int f = 0; f < 10; ++f) EXPECT_NE(rig.dryBlock[2 * f], 0) << f;
    for (int f = 10; f < 20; ++f) EXPECT_EQ(rig.dryBlock[2 * f], 0) << f;
    RzaSoftMixerProduce(0, &rig.mixer);
    // A stopped voice adds nothing, and the block is still written, so no samples of the previous
    // block remain.
    for (RzInt16 v : rig.dryBlock) ASSERT_EQ(v, 0);

    // A one-shot shorter than a block is heard in the block it starts in.
    MixRig shortRig(20);
    shortRig.SetWave(5, 1, [](RzUInt32) { return RzInt16(1000); });
    shortRig.Start();
    RzaSoftMixerProduce(0, &shortRig.mixer);
    EXPECT_EQ(shortRig.voice.state, RZA_SOFTVOICE_STOPPED);
    for (int f = 1; f < 5; ++f) EXPECT_NE(shortRig.dryBlock[2 * f], 0) << f;
    for (int f = 5; f < 20; ++f) EXPECT_EQ(shortRig.dryBlock[2 * f], 0) << f;

    // A cursor past the end of a wave without loop reads nothing and stops.
    rig.voice.state = RZA_SOFTVOICE_PLAYING;
    rig.voice.cursor = 31ull << 32;
    RzaSoftMixerProduce(0, &rig.mixer);
    EXPECT_EQ(rig.voice.state, RZA_SOFTVOICE_STOPPED);
}

TEST_F(SoftMixTest, AStopRequestedDuringABlockEndsTheVoiceAfterIt) {
    MixRig rig(8);
    rig.SetWave(100, 1, [](RzUInt32) { return RzInt16(1000); });
    rig.Start();
    RzaSoftMixerProduce(0, &rig.mixer);
    rig.voice.state = RZA_SOFTVOICE_STOPPING;
    RzaSoftMixerProduce(0, &rig.mixer);
    EXPECT_EQ(rig.voice.state, RZA_SOFTVOICE_STOPPED);
    EXPECT_EQ(rig.voice.cursor, 0u);
    // The block produced after the request is already silent, although most of the wave is still
    // unplayed.
    for (RzInt16 v : rig.dryBlock) ASSERT_EQ(v, 0);
}

TEST_F(SoftMixTest, ANewWaveRestartsFromItsFirstFrameAtTheNextUpdate) {
    MixRig rig(8);
    rig.SetWave(100, 1, [](RzUInt32) { return RzInt16(1); });
    rig.voice.cursor = 50ull << 32;
    rig.voice.loopStart = 7;
    RzaWave other{};
    other.stored.bits = 16;
    other.stored.channels = 2;
    other.stored.dataSize = 40;
    // 40 bytes of 16-bit stereo are 10 frames; with the guard frame that makes 22 samples.
    RzInt16 data[22] = {};
    other.data = data;
    RzaSoftVoiceSetWave(&rig.voice, &other);
    EXPECT_EQ(RzaSoftVoicePosition(&rig.voice), 50u);  // until the update
    RzaSoftVoiceUpdate(&rig.voice);
    EXPECT_EQ(RzaSoftVoicePosition(&rig.voice), 0u);
    EXPECT_EQ(rig.voice.loopStart, 0u);
    EXPECT_EQ(rig.voice.end, 10u);
    EXPECT_EQ(rig.voice.samples, data);
    RzaSoftVoiceSetCursor(&rig.voice, 4);
    EXPECT_EQ(rig.voice.cursor, 4ull << 32);
}

TEST_F(SoftMixTest, AStartWrittenWhileTheVoiceEndsIsKept) {
    MixRig rig(20);
    rig.SetWave(10, 1, [](RzUInt32) { return RzInt16(1000); });
    rig.Start();
    RzaSoftVoiceSetPlay(&rig.voice, 1);  // as if written during the block
    RzaSoftMixerProduce(0, &rig.mixer);  // reaches the end
    // Reaching the end must not overwrite the pending start with the stopped state, or the request
    // would be lost.
    EXPECT_EQ(rig.voice.state, RZA_SOFTVOICE_STARTING);
    RzaSoftVoiceUpdate(&rig.voice);
    EXPECT_EQ(rig.voice.state, RZA_SOFTVOICE_PLAYING);
    RzaSoftVoiceSetPlay(&rig.voice, 0);
    RzaSoftVoiceUpdate(&rig.voice);
    EXPECT_EQ(rig.voice.state, RZA_SOFTVOICE_STOPPED);
    EXPECT_EQ(rig.voice.cursor, 0u);
}

TEST_F(SoftMixTest, BlockBytesAreLatencyOfStereoSixteenBitInWholeFrames) {
    EXPECT_EQ(RzaSoftMixerBlockBytes(80, 48000), 15360u);
    EXPECT_EQ(RzaSoftMixerBlockBytes(20, 48000), 3840u);
    // 10 ms at 22050 is 220.5 frames, rounded up to 221, and 221 × 4 bytes = 884.
    EXPECT_EQ(RzaSoftMixerBlockBytes(10, 22050), 884u);
}

}  // namespace
