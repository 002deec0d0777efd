// The software wave handler: guard frame, ring waves and bounds.
#include <cstring>
#include <vector>

#include "rzaadpcm.h"

#include "rzasoftwave.h"
#include "rzatestfixture.h"

namespace {

// Checks the software wave handler through the wave calls: which formats it accepts, what it keeps
// behind the last frame, and where packets land in a ring. Samples go in through RzaWaveWrite and
// are then checked directly in wave->data or through RzaWaveRead. The fixture registers the
// handler once the library is open and unregisters it before closing. That unregistration has to
// succeed and is refused while a wave is alive, so a test must release its waves before it ends.
class SoftWaveTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        rzatest::LibraryTest::SetUp();
        ASSERT_TRUE(RzaSoftWaveHandlerRegister(nullptr));
    }
    void TearDown() override {
        EXPECT_TRUE(RzaSoftWaveHandlerUnregister());
        rzatest::LibraryTest::TearDown();
    }
    // dataSize counts the playable frames only: two channels and 4 frames give 4 * 2 * 2 = 16
    // bytes, with no guard frame included.
    static RzaSampleFormat Pcm16(RzUInt8 channels, RzUInt32 frames) {
        RzaSampleFormat f{};
        f.rate = 22050;
        f.dataType = &rzaDATATYPE_PCM;
        f.bits = 16;
        f.channels = channels;
        f.dataSize = frames * 2u * channels;
        return f;
    }
};

TEST_F(SoftWaveTest, TakesOnlySixteenBitPcm) {
    RzaSampleFormat f = Pcm16(1, 4);
    EXPECT_TRUE(RzaDataHandlerSupports(RzaSoftWaveHandler(), &f));
    f.channels = 2;
    EXPECT_TRUE(RzaDataHandlerSupports(RzaSoftWaveHandler(), &f));
    // Only the width differs from the stereo format just accepted, so the refusal can come from
    // nothing else.
    f.bits = 8;
    EXPECT_FALSE(RzaDataHandlerSupports(RzaSoftWaveHandler(), &f));
}

// Closing the library destroys the handler with its class: after the next
// open it is not there until registered again, and then holds its ranges.
TEST_F(SoftWaveTest, AReopenedLibraryNeedsTheHandlerRegisteredAgain) {
    RzaClose();
    ASSERT_TRUE(RzaOpen(nullptr, 1));
    ASSERT_TRUE(RzaRegisterCoreInterfaces());
    EXPECT_EQ(RzaSoftWaveHandler(), nullptr);
    RzaSampleFormat f = Pcm16(1, 4);
    EXPECT_EQ(RzaSoftWaveCreate(nullptr, &f, &f, 0, nullptr), nullptr);
    // TearDown expects its unregistration to succeed, so this also restores the state it needs.
    ASSERT_TRUE(RzaSoftWaveHandlerRegister(nullptr));
    f.bits = 8;
    EXPECT_FALSE(RzaDataHandlerSupports(RzaSoftWaveHandler(), &f));
}

TEST_F(SoftWaveTest, TheFirstFrameIsCopiedBehindTheLast) {
    for (RzUInt8 channels = 1; channels <= 2; ++channels) {
        SCOPED_TRACE(channels);
        RzaSampleFormat f = Pcm16(channels, 4);
        RzaWave *wave = RzaSoftWaveCreate(nullptr, &f, &f, 0, nullptr);
        ASSERT_NE(wave, nullptr);
        const RzInt16 *block = static_cast<const RzInt16 *>(wave->data);
        // Five frames are read although the format has four: the fifth is the guard, so the block
        // is longer than dataSize.
        for (RzUInt32 i = 0; i < 5u * channels; ++i) EXPECT_EQ(block[i], 0);  // silence until written
        std::vector<RzInt16> samples(4u * channels);
        for (RzUInt32 i = 0; i < samples.size(); ++i) samples[i] = static_cast<RzInt16>(100 + i);
        ASSERT_EQ(RzaWaveWrite(wave, 0, samples.data(), f.dataSize), wave);
        // In stereo the guard is block[8] and block[9], holding 100 and 101.
        for (RzUInt32 c = 0; c < channels; ++c) EXPECT_EQ(block[4u * channels + c], 100 + static_cast<RzInt32>(c));
        // A later partial write refreshes the guard from the first frame.
        RzInt16 first[2] = {-5, -6};
        ASSERT_EQ(RzaWaveWrite(wave, 0, first, 2u * channels), wave);
        EXPECT_EQ(block[4u * channels], -5);
        std::vector<RzInt16> back(4u * channels);
        // back has room for four frames, so the read must leave the guard out.
        EXPECT_EQ(RzaWaveRead(wave, nullptr, 0, back.data()), wave);
        EXPECT_EQ(back[0], -5);
        EXPECT_EQ(back.back(), samples.back());
        RzaWaveRelease(wave);
    }
}

TEST_F(SoftWaveTest, RingWavesKeepNoGuardAndWritesStayInside) {
    RzaSampleFormat f = Pcm16(1, 4);
    f.ring = 1;
    RzaWave *wave = RzaSoftWaveCreate(nullptr, &f, &f, 0, nullptr);
    ASSERT_NE(wave, nullptr);
    const RzInt16 samples[4] = {1, 2, 3, 4};
    ASSERT_EQ(RzaWaveWrite(wave, 0, samples, 8), wave);
    // Index 4 is one past the last sample; a guard would have put 1 there.
    EXPECT_EQ(static_cast<const RzInt16 *>(wave->data)[4], 0);
    // Offset 2 plus 8 bytes ends at 10, beyond the 8 bytes of the wave, so the whole write is
    // refused.
    EXPECT_EQ(RzaWaveWrite(wave, 2, samples, 8), nullptr);
    EXPECT_FALSE(RzaSoftWaveHandlerUnregister());  // a wave is alive
    RzaWaveRelease(wave);
}

TEST_F(SoftWaveTest, ImaPacketsWrittenIntoRingSlotsDecodeInOrder) {
    // As the stream output fills its ring: two slots of two IMA blocks each,
    // the second slot written first; every slot reads back as the blocks'
    // own decoding, at its place.
    const RzUInt32 kBlockSamples = 64, kBlockBytes = 36, kBlocks = 4;
    std::vector<RzInt16> ramp(kBlockSamples * kBlocks);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<RzInt16>(i * 97 % 4000 - 2000);
    std::vector<RzUInt8> blocks(kBlockBytes * kBlocks);
    ASSERT_EQ(RzaImaAdpcmEncodeMono(ramp.data(), blocks.data(), static_cast<RzUInt32>(ramp.size())), blocks.size());
    std::vector<RzInt16> expected(ramp.size());
    // ADPCM is lossy, so the reference is the decoder's output and not the ramp itself.
    ASSERT_TRUE(RzaImaAdpcmDecodeMono(blocks.data(), expected.data(), kBlocks));

    RzaSampleFormat source{};
    source.rate = 48000;
    source.dataType = &rzaDATATYPE_IMAADPCM2;
    source.bits = 4;
    source.channels = 1;
    source.dataSize = static_cast<RzUInt32>(blocks.size());
    source.ring = 1;
    RzaSampleFormat stored = Pcm16(1, kBlockSamples * kBlocks);
    stored.rate = 48000;
    stored.ring = 1;
    RzaWave *wave = RzaWaveCreate(RzaSoftWaveHandler(), nullptr, &source, &stored, 0, nullptr);
    ASSERT_NE(wave, nullptr);
    const RzUInt32 slotBytes = 2 * kBlockBytes;
    // Offset and size count source bytes: 72 bytes are two blocks or 128 samples, so this slot has
    // to start at byte 256 of the stored PCM.
    ASSERT_EQ(RzaWaveWrite(wave, slotBytes, &blocks[slotBytes], slotBytes), wave);
    ASSERT_EQ(RzaWaveWrite(wave, 0, &blocks[0], slotBytes), wave);
    std::vector<RzInt16> got(ramp.size());
    ASSERT_EQ(RzaWaveRead(wave, nullptr, 0, got.data()), wave);
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * 2), 0);
    RzaWaveRelease(wave);
}

}  // namespace
