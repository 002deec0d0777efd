// The PSX, DSP and IMA ADPCM codecs, checked against values worked out by hand.
#include <cstring>
#include <vector>

#include "plcore/bastream.h"
#include "rzaadpcm.h"
#include "rzaconvert.h"
#include "rzatestfixture.h"

namespace {

using rzatest::LibraryTest;

// Checks the PSX, DSP and IMA ADPCM decoders, encoders and converters on small blocks whose
// results can be traced by hand. Formats are described by a sample format with the data size in
// bytes, and a converter called without an output buffer returns only the size it needs, so a call
// for the size comes before the one that writes. DSP data also needs a header, which the
// conversion attaches to the target format and the test frees. Damaged blocks must stop a decoder
// without touching the output that follows.
RzaSampleFormat AdpcmFormat(const RzaGuid *type, RzUInt8 bits, RzUInt8 channels, RzUInt32 size = 0) {
    RzaSampleFormat f = {};
    f.dataType = type;
    f.rate = 22050;
    f.bits = bits;
    f.channels = channels;
    f.dataSize = size;
    return f;
}

class AdpcmTest : public LibraryTest {};

TEST_F(AdpcmTest, PsxBlocksDecodeWithAWrappingSum) {
    RzUInt8 block[16] = {0x40, 0x02, 0x77, 0x77};
    RzInt16 out[28];
    EXPECT_TRUE(RzaPsxAdpcmDecode(block, out, 1));
    // Header 0x40 is filter 4, shift 0, so code 7 gives 7 << 12 = 28672. The second sample adds
    // 28672 * 122 / 64 = 54656, and the sum 83328 wraps to 17792; clamping would give 32767.
    EXPECT_EQ(std::vector<RzInt16>(out, out + 4), (std::vector<RzInt16>{28672, 17792, -29828, 20668}));

    RzUInt8 other[16] = {0x13, 0x00, 0x21};
    EXPECT_TRUE(RzaPsxAdpcmDecode(other, out, 1));
    // The low nibble comes first: code 1 at shift 3 is 4096 >> 3 = 512. Code 2 gives 1024 plus 512
    // * 60 / 64 = 480 from filter 1, so 1504.
    EXPECT_EQ(out[0], 512);
    EXPECT_EQ(out[1], 1504);
}

TEST_F(AdpcmTest, PsxBlockWithAnUnknownFilterEndsTheDecode) {
    RzUInt8 blocks[48] = {0x13, 0x00, 0x21};
    blocks[16] = 0x50;  // filter 5 of five (0 to 4)
    blocks[18] = 0x77;
    // A valid third block, to show that decoding ends at the bad one and does not skip it.
    blocks[32] = 0x10;
    blocks[34] = 0x11;
    std::vector<RzInt16> out(84, 0);
    EXPECT_FALSE(RzaPsxAdpcmDecode(blocks, out.data(), 3));
    EXPECT_EQ(out[0], 512);
    for (int i = 28; i < 84; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST_F(AdpcmTest, PsxEncodingOfSilenceAndRewritingAsDsp) {
    std::vector<RzInt16> silence(28, 0);
    RzUInt8 block[16];
    // Filled with 0xFF so that a byte the encoder fails to write shows up.
    std::memset(block, 0xFF, sizeof(block));
    EXPECT_EQ(RzaPsxAdpcmEncode(silence.data(), 56, block, 1, 0, 16), 16u);
    EXPECT_EQ(block[0], 0x0C);  // filter 0, shift 12
    EXPECT_EQ(block[1], 2);
    for (int i = 2; i < 16; ++i) EXPECT_EQ(block[i], 0);

    // 20 bytes hold one whole block, two DSP frames, and the start of a
    // second block, converted as far as its bytes go (the missing code byte
    // reads as 0).
    RzUInt8 psx[20] = {0x13, 0x02, 0x21, 0x43};
    psx[16] = 0x24;
    psx[18] = 0x65;
    psx[19] = 0x87;
    RzaSampleFormat source = AdpcmFormat(&rzaDATATYPE_PSXADPCM, 4, 1, sizeof(psx));
    RzaSampleFormat target = AdpcmFormat(&rzaDATATYPE_DSPADPCM, 4, 1);
    RzUInt8 frames[20];
    // The first call only asks for the size. One block of 16 bytes makes 16 and the 4 bytes left
    // over make 4.
    ASSERT_EQ(RzaPsxToDspConvert(&source, psx, 0, &target, nullptr, nullptr), 20u);
    ASSERT_EQ(RzaPsxToDspConvert(&source, psx, 0, &target, frames, nullptr), 20u);
    EXPECT_EQ(frames[0], 0x19);  // (12 - 3) | 1 << 4
    // Both frames come from one PSX block of 28 samples, 14 each, and so share its filter and
    // shift.
    EXPECT_EQ(frames[8], 0x19);
    EXPECT_EQ(frames[1], 0x12);  // nibbles swapped
    EXPECT_EQ(frames[2], 0x34);
    EXPECT_EQ(frames[16], 0x28);  // (12 - 4) | 2 << 4
    EXPECT_EQ(frames[17], 0x56);
    EXPECT_EQ(frames[18], 0x78);
    EXPECT_EQ(frames[19], 0x00);
    ASSERT_EQ(target.extraSize, RZA_DSP_HEADER_SIZE);
    RzaSampleFormatFreeExtra(&target);
}

TEST_F(AdpcmTest, PsxShiftsPast12BecomeDspScale0) {
    // A DSP frame's scale is 12 - shift and has nothing below 0: the
    // coefficient pair in the high nibble stays the filter.
    const struct {
        // For 0x2D the shift is 13, and 12 - 13 = -1 would overwrite the filter bits when combined
        // with them; held at 0 the result is 0x20. At the other end 0x10, shift 0, gives scale 12:
        // 0x1C.
        RzUInt8 psx, dsp;
    } cases[] = {{0x0C, 0x00}, {0x2D, 0x20}, {0x3E, 0x30}, {0x4F, 0x40}, {0x10, 0x1C}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        const RzUInt8 block[16] = {cases[i].psx};
        RzUInt8 frames[16];
        EXPECT_EQ(RzaPsxToDspFrames(block, 16, frames), 16u);
        EXPECT_EQ(frames[0], cases[i].dsp);
        EXPECT_EQ(frames[8], cases[i].dsp);
    }
}

TEST_F(AdpcmTest, ImaDecodesAndEncodesByTheTables) {
    RzUInt8 block[36] = {};
    for (int i = 4; i < 8; ++i) block[i] = 0x77;
    RzInt16 out[64];
    EXPECT_TRUE(RzaImaAdpcmDecodeMono(block, out, 1));
    // The first output is the header's sample. Each code 7 then adds 15/8 of the step: 7 gives 13,
    // and with the index up by 8 the step 16 gives 30, so 43.
    EXPECT_EQ(std::vector<RzInt16>(out, out + 8), (std::vector<RzInt16>{0, 13, 43, 106, 242, 536, 1167, 2524}));

    std::vector<RzInt16> ramp(64);
    for (int i = 0; i < 64; ++i) ramp[i] = static_cast<RzInt16>(100 * i);
    RzUInt8 encoded[36];
    EXPECT_EQ(RzaImaAdpcmEncodeMono(ramp.data(), encoded, 64), 36u);
    EXPECT_EQ(RzLoadLE32(encoded), 0u);
    // Read from the low nibble up, the codes are 7, 7, 7, 7, 6, 1, 1, 1: the step starts small and
    // needs a few full codes to catch up with a ramp of 100 a sample.
    EXPECT_EQ(RzLoadLE32(encoded + 4), 0x11167777u);

    ramp[0] = 1000;
    EXPECT_EQ(RzaImaAdpcmEncodeMono(ramp.data(), encoded, 64), 36u);
    // The first sample goes into the low 16 bits of the header and the step index, 0 here, above
    // it.
    EXPECT_EQ(RzLoadLE32(encoded), 1000u);

    block[2] = 89;  // a step index past the table ends the decode
    std::vector<RzInt16> cleared(64, 0);
    EXPECT_FALSE(RzaImaAdpcmDecodeMono(block, cleared.data(), 1));
    for (RzInt16 s : cleared) EXPECT_EQ(s, 0);
}

TEST_F(AdpcmTest, ImaConverterSizes) {
    // 256 bytes, enough for the largest source. The same data also serves as ADPCM input: 300 is
    // stored as 2C 01, so the step index byte reads 0x2C = 44, inside the table.
    std::vector<RzInt16> samples(128, 300);
    struct Case {
        RzaSampleFormat source, target;
        RzUInt32 result;
    } const cases[] = {
        {AdpcmFormat(&rzaDATATYPE_PCM, 16, 1, 128), AdpcmFormat(&rzaDATATYPE_IMAADPCM, 4, 1), 36},
        {AdpcmFormat(&rzaDATATYPE_IMAADPCM, 4, 1, 36), AdpcmFormat(&rzaDATATYPE_PCM, 16, 1), 128},
        {AdpcmFormat(&rzaDATATYPE_IMAADPCM, 4, 2, 72), AdpcmFormat(&rzaDATATYPE_PCM, 16, 2), 256},
        {AdpcmFormat(&rzaDATATYPE_PCM, 16, 2, 256), AdpcmFormat(&rzaDATATYPE_IMAADPCM2, 4, 2), 72},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        RzaSampleFormat target = cases[i].target;
        // Exactly the announced size, so the second call has no room to write more than the first
        // one promised.
        std::vector<RzUInt8> out(cases[i].result);
        EXPECT_EQ(RzaImaAdpcmConvert(&cases[i].source, samples.data(), 0, &target, nullptr, nullptr), cases[i].result);
        EXPECT_EQ(RzaImaAdpcmConvert(&cases[i].source, samples.data(), 0, &target, out.data(), nullptr), cases[i].result);
    }
}

TEST_F(AdpcmTest, DspDecodesFromTheHeaderAndTheData) {
    RzaSampleFormat pcm = AdpcmFormat(&rzaDATATYPE_PCM, 16, 1);
    RzaSampleFormat dsp = AdpcmFormat(&rzaDATATYPE_DSPADPCM, 4, 1, 8);
    // The 12 is a length in bytes, so the header counts 6 samples; 100 and 200 are the first two.
    ASSERT_EQ(RzaDspAdpcmHeaderBuild(100, 200, 12, &pcm, &dsp), RZA_DSP_HEADER_SIZE);
    const RzUInt8 *header = static_cast<const RzUInt8 *>(dsp.extra);
    EXPECT_EQ(header[3], 6);
    // Coefficients start at byte 28, big-endian, 4 bytes a pair. Pair 1 begins with 1920 / 2048,
    // the same ratio as 60 / 64.
    EXPECT_EQ(header[28 + 4 + 0] << 8 | header[28 + 4 + 1], 1920);
    RzUInt8 frame[8] = {0x12, 0x1F, 0x20};
    RzInt16 out[6];
    EXPECT_EQ(RzaDspAdpcmDecode(&dsp, frame, sizeof(frame), out), 6u);
    // Header 0x12 is pair 1, scale 2, so codes count in fours: 1 * 4 + 200 * 1920 / 2048 = 191.5,
    // cut to 191. Code F is -1: 179 - 4 = 175.
    EXPECT_EQ(std::vector<RzInt16>(out, out + 6), (std::vector<RzInt16>{100, 200, 191, 175, 172, 161}));

    // A header that claims more samples than its frames hold decodes only those.
    RzaSampleFormat longer = AdpcmFormat(&rzaDATATYPE_PCM, 16, 1);
    ASSERT_EQ(RzaDspAdpcmHeaderBuild(1, 2, 2000, &longer, &dsp), RZA_DSP_HEADER_SIZE);
    // 14 codes in the 8-byte frame plus the 2 samples in the header make 16 samples, or 32 bytes.
    EXPECT_EQ(RzaDspAdpcmConvert(&dsp, frame, 0, &pcm, nullptr, nullptr), 32u);
    std::vector<RzInt16> decoded(16);
    EXPECT_EQ(RzaDspAdpcmConvert(&dsp, frame, 0, &pcm, decoded.data(), nullptr), 32u);
    EXPECT_EQ(decoded[0], 1);
    RzaSampleFormatFreeExtra(&dsp);
    EXPECT_EQ(RzaDspAdpcmConvert(&dsp, frame, 0, &pcm, decoded.data(), nullptr), 0u);  // no header
}

TEST_F(AdpcmTest, DspRoundTripOf28Samples) {
    std::vector<RzInt16> samples(28);
    for (int i = 0; i < 28; ++i) samples[i] = static_cast<RzInt16>(1000 * (i % 7) - 3000);
    RzaSampleFormat pcm = AdpcmFormat(&rzaDATATYPE_PCM, 16, 1, 56);
    RzaSampleFormat dsp = AdpcmFormat(&rzaDATATYPE_DSPADPCM, 4, 1);
    // Two samples go into the header and the other 26 need two frames of 14 codes, 8 bytes each.
    ASSERT_EQ(RzaConvertedSize(&pcm, samples.data(), &dsp), 16u);
    RzUInt8 frames[16];
    ASSERT_EQ(RzaConvert(&pcm, samples.data(), 0, &dsp, frames), 16u);
    ASSERT_NE(dsp.extra, nullptr);
    const RzUInt8 *header = static_cast<const RzUInt8 *>(dsp.extra);
    EXPECT_EQ(header[3], 28);
    // Counts all nibbles of the 16 bytes, frame headers included.
    EXPECT_EQ(header[7], 32);  // nibble count
    // The way back takes its source length from here. The frames could hold 30 samples; the
    // header's count limits the result to 28.
    dsp.dataSize = 16;
    RzaSampleFormat back = AdpcmFormat(&rzaDATATYPE_PCM, 16, 1);
    ASSERT_EQ(RzaConvertedSize(&dsp, frames, &back), 56u);
    std::vector<RzInt16> decoded(28);
    ASSERT_EQ(RzaConvert(&dsp, frames, 0, &back, decoded.data()), 56u);
    EXPECT_EQ(decoded[0], samples[0]);
    EXPECT_EQ(decoded[1], samples[1]);
    // Only the two samples kept in the header are exact; the rest carry the coding error of a
    // sawtooth that drops by 6000 every seventh sample.
    for (int i = 2; i < 28; ++i) EXPECT_NEAR(decoded[i], samples[i], 400) << i;
    RzaSampleFormatFreeExtra(&dsp);
}

}  // namespace
