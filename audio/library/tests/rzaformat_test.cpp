// Sample formats, data handlers, the converter search and the PCM converters.
#include <algorithm>
#include <cstring>
#include <vector>

#include "rzaconvert.h"
#include "rzaconvertref.h"
#include "rzaoomsweep.h"
#include "rzatestfixture.h"

namespace {

using rzatest::LibraryTest;

// Checks how sample data is described and turned from one format into another. Format builds the
// descriptions; the first tests measure, serialise, compare and match them, and the later ones
// look up chains of converters and run them on real samples. Conversions are held to fixed values,
// to a run from another offset, or to ReferenceConvert, which works on whole buffers. Two things
// outlive a single call and need care: the chain cache, and the extra data that encoding to DSP
// ADPCM hangs on the target and that must be freed.
RzaSampleFormat Format(const RzaGuid *type, RzUInt32 rate, RzUInt8 bits, RzUInt8 channels, RzUInt8 flags = 0,
                       RzUInt32 size = 0) {
    RzaSampleFormat f = {};
    f.dataType = type;
    f.rate = rate;
    f.bits = bits;
    f.channels = channels;
    f.flags = flags;
    f.dataSize = size;
    return f;
}

const RzUInt8 U = RZA_FORMAT_UNSIGNED;

class FormatTest : public LibraryTest {};

TEST_F(FormatTest, BlockSizesAndFrameCounts) {
    RzUInt32 bitRate = 128000;
    RzaSampleFormat mp3 = Format(&rzaDATATYPE_MP3, 44100, 0, 2);
    // The MP3 size rule reads the bit rate from the extra data: 144 * 128000 / 44100 = 417.9, cut
    // to 417 bytes. The extra data is a local variable, so this format must not be passed to the
    // function that frees it.
    mp3.extra = &bitRate;
    mp3.extraSize = 4;
    EXPECT_EQ(RzaSampleFormatBlockBytes(&mp3), 417u);
    EXPECT_EQ(RzaSampleFormatBlockSamples(&mp3), 1152u);

    // Frames come from whole blocks: 160 bytes of PSX data are 10 blocks of 16 bytes with 28
    // samples each, so 280. Stereo IMA needs 36 bytes for each channel per 64 frames, so 72 bytes
    // hold 64 frames and not the 128 of mono. Data flagged as per channel is not divided by the
    // channel count, which doubles the stereo PCM figure. A block size of 0 must give 0 frames
    // without dividing by it.
    struct Case {
        RzaSampleFormat format;
        RzUInt32 bytes, blockBytes, blockSamples, frames;
    } const cases[] = {
        {Format(&rzaDATATYPE_IMAADPCM, 22050, 4, 2), 72, 4, 7, 64},
        {Format(&rzaDATATYPE_IMAADPCM2, 22050, 4, 2), 72, 4, 7, 64},
        {Format(&rzaDATATYPE_IMAADPCM, 22050, 4, 1), 72, 36, 64, 128},
        {Format(&rzaDATATYPE_PCM, 44100, 16, 2), 400, 2, 1, 100},
        {Format(&rzaDATATYPE_PCM, 44100, 16, 2, RZA_FORMAT_PER_CHANNEL), 400, 2, 1, 200},
        {Format(&rzaDATATYPE_PSXADPCM, 22050, 4, 1), 160, 16, 28, 280},
        {Format(&rzaDATATYPE_DSPADPCM, 22050, 4, 1), 80, 8, 14, 140},
        {Format(&rzaDATATYPE_FRAME384, 48000, 0, 2), 100, 0, 384, 0},
        {Format(&rzaDATATYPE_DSHOW, 48000, 0, 2), 100, 0, 0, 0},
        {Format(&rzaCLASS_ROOT, 48000, 16, 2), 100, 0, 0, 0},  // no size rule
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        EXPECT_EQ(RzaSampleFormatBlockBytes(&c.format), c.blockBytes);
        EXPECT_EQ(RzaSampleFormatBlockSamples(&c.format), c.blockSamples);
        EXPECT_EQ(RzaSampleFormatBytesToFrames(&c.format, c.bytes), c.frames);
    }
}

TEST_F(FormatTest, SerialisedFormatsRoundTripAndBadOnesAreRefused) {
    RzUInt8 extra[5] = {1, 2, 3, 4, 5};
    RzaSampleFormat plain = Format(&rzaDATATYPE_PCM, 22050, 16, 1, 0, 1000);
    // Without a data type only the fixed 28 bytes are written. A GUID adds 16, which makes 44, and
    // the extra bytes follow it, so five of them make 49.
    plain.dataType = nullptr;
    EXPECT_EQ(RzaSampleFormatStreamSize(&plain), 28u);
    RzaSampleFormat full = Format(&rzaDATATYPE_DSPADPCM, 32000, 4, 2, RZA_FORMAT_PER_CHANNEL, 4096);
    full.extra = extra;
    full.extraSize = 5;
    full.ring = 1;
    ASSERT_EQ(RzaSampleFormatStreamSize(&full), 49u);

    for (RzBool swap = 0; swap <= 1; ++swap) {
        SCOPED_TRACE(swap);
        RzUInt8 bytes[64];
        ASSERT_NE(RzaSampleFormatSerialise(&full, bytes, sizeof(bytes), 1, swap), nullptr);
        // The rate comes first in the stream. Unswapped, 32000 is stored as 00 7D 00 00, and
        // swapped as 00 00 7D 00, so the two bytes that matter move from offsets 0 and 1 to
        // offsets 3 and 2.
        EXPECT_EQ(bytes[swap ? 3 : 0], 0x00);  // 32000 = 0x7D00
        EXPECT_EQ(bytes[swap ? 2 : 1], 0x7D);
        RzaSampleFormat read;
        ASSERT_NE(RzaSampleFormatSerialise(&read, bytes, 49, 0, swap), nullptr);
        EXPECT_EQ(read.dataType, &rzaDATATYPE_DSPADPCM);  // the library's own constant
        EXPECT_EQ(read.rate, 32000u);
        EXPECT_EQ(read.dataSize, 4096u);
        EXPECT_EQ(read.extraSize, 5u);
        // Reading does not copy the extra data but points into the payload just after the GUID.
        // The payload must therefore stay alive as long as the format does, and the not-owned flag
        // keeps the payload's memory from being freed through it.
        EXPECT_EQ(read.extra, bytes + 44);
        EXPECT_EQ(read.flags, RZA_FORMAT_PER_CHANNEL | RZA_FORMAT_EXTRA_NOT_OWNED);
        EXPECT_TRUE(RzaSampleFormatEqual(&read, &full));
        RzaSampleFormatFreeExtra(&read);  // not owned: only cleared
        EXPECT_EQ(read.extra, nullptr);
    }

    struct Bad {
        const char *what;
        RzaSampleFormat format;
        // How many bytes the reader is told it has. 48, 27 and 43 are each one short of what the
        // row needs: 49 with extra data, 28 for the fixed part and 44 with a GUID.
        RzUInt32 length;
    } const bad[] = {
        {"PCM of 4 bits", Format(&rzaDATATYPE_PCM, 22050, 4, 1), 44},
        {"no channels", Format(&rzaDATATYPE_PCM, 22050, 16, 0), 44},
        {"extra data past the payload", full, 48},
        {"shorter than a format", plain, 27},
        {"GUID past the payload", Format(&rzaDATATYPE_PCM, 22050, 16, 1), 43},
        {"a rate above any device's", Format(&rzaDATATYPE_PCM, 200001, 16, 1), 44},
        {"a rate of four gigahertz", Format(&rzaDATATYPE_PCM, 4285512576u, 16, 1), 44},
        {"a rate below any device's", Format(&rzaDATATYPE_PCM, 99, 16, 1), 44},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        RzUInt8 bytes[64] = {};
        RzaSampleFormat f = b.format;
        // Writing accepts these formats without complaint; the checks are made when reading, where
        // the data may come from elsewhere.
        ASSERT_NE(RzaSampleFormatSerialise(&f, bytes, sizeof(bytes), 1, 0), nullptr);
        RzaSampleFormat read;
        EXPECT_EQ(RzaSampleFormatSerialise(&read, bytes, b.length, 0, 0), nullptr);
    }
    // The ends of the rates devices play, and 0 (no rate given), are read.
    for (RzUInt32 rate : {0u, 100u, 200000u}) {
        SCOPED_TRACE(rate);
        RzUInt8 bytes[44] = {};
        RzaSampleFormat f = Format(&rzaDATATYPE_PCM, rate, 16, 1);
        ASSERT_NE(RzaSampleFormatSerialise(&f, bytes, sizeof(bytes), 1, 0), nullptr);
        RzaSampleFormat read;
        ASSERT_NE(RzaSampleFormatSerialise(&read, bytes, sizeof(bytes), 0, 0), nullptr);
        EXPECT_EQ(read.rate, rate);
    }
    RzUInt8 unknown[44] = {};
    RzaSampleFormat other = Format(&rzaCLASS_ROOT, 1, 16, 1);
    ASSERT_NE(RzaSampleFormatSerialise(&other, unknown, 44, 1, 0), nullptr);
    RzaSampleFormat read;
    EXPECT_EQ(RzaSampleFormatSerialise(&read, unknown, 44, 0, 0), nullptr);
}

TEST_F(FormatTest, EqualityIgnoresSizeExtraOwnershipAndRing) {
    RzUInt8 extra[4] = {};
    RzaSampleFormat a = Format(&rzaDATATYPE_PCM, 22050, 16, 2, U, 10);
    RzaSampleFormat b = a;
    b.dataSize = 99;
    b.extra = extra;
    b.extraSize = 4;
    b.flags |= RZA_FORMAT_EXTRA_NOT_OWNED;
    b.ring = 1;
    EXPECT_TRUE(RzaSampleFormatEqual(&a, &b));
    // This drops the unsigned flag as well as the ownership flag. Ownership has just been shown
    // not to count, so the unsigned flag alone makes the two differ.
    b.flags = 0;
    EXPECT_FALSE(RzaSampleFormatEqual(&a, &b));
    RzaGuid copy = rzaDATATYPE_PCM;
    b = a;
    b.dataType = &copy;  // compared by value
    EXPECT_TRUE(RzaSampleFormatEqual(&a, &b));
}

TEST_F(FormatTest, RangesAndHandlers) {
    // The upper rate limit is the largest 32-bit value and still matches, while one below the
    // lower limit of 8000 is refused. The rate is put back to 8000 before the flag is set, so that
    // the last refusal tests the flag.
    const RzaFormatRange any = {&rzaDATATYPE_PCM, 16, 2, 8000, 0xFFFFFFFFu, 0x2};
    RzaSampleFormat f = Format(&rzaDATATYPE_PCM, 0xFFFFFFFFu, 16, 2);
    EXPECT_TRUE(RzaFormatRangeMatch(&any, &f));
    f.rate = 7999;
    EXPECT_FALSE(RzaFormatRangeMatch(&any, &f));
    f.rate = 8000;
    f.flags = U;
    EXPECT_FALSE(RzaFormatRangeMatch(&any, &f));

    RzaSampleFormat built = Format(&rzaDATATYPE_IMAADPCM, 44100, 4, 1, 0, 77);
    // With a last argument of 0 the type, bits, channels and flags come from the range while the
    // rate and data size stay as they were; with 1 the rate is cleared too, and the caller has to
    // set it.
    RzaFormatFromRange(&any, &built, 0);
    EXPECT_EQ(built.rate, 44100u);
    EXPECT_EQ(built.dataSize, 77u);
    EXPECT_EQ(built.flags, 0);
    RzaFormatFromRange(&any, &built, 1);
    EXPECT_EQ(built.rate, 0u);

    RzaDataHandler *handler = RzaDataHandlerCreate(nullptr, nullptr);
    ASSERT_NE(handler, nullptr);
    const RzaGuid id = {0x1234, 1, 2, {3}};
    RzaIdentifierSet(&handler->id, &id, "test");
    EXPECT_TRUE(RzaDataHandlerSupports(handler, &built));  // no ranges: everything
    const RzaFormatRange *ranges[] = {&any};
    RzaDataHandlerSetRanges(handler, ranges, 1);
    // The type, bits and channels fit the range, but the last call above left the rate at 0, below
    // the lower limit of 8000.
    EXPECT_FALSE(RzaDataHandlerSupports(handler, &built));
    EXPECT_EQ(RzaDataHandlerFind(&id), handler);
    EXPECT_EQ(RzaDataHandlerFind(&rzaHANDLER_MEMORY), RzaMemoryDataHandler());
    EXPECT_TRUE(RzaDataHandlerDestroy(handler));
    EXPECT_EQ(RzaDataHandlerFind(&id), nullptr);
}

// ---------------------------------------------------------------------------
// Conversion

class ConvertTest : public LibraryTest {
protected:
    // Searches a chain the way a conversion does and returns it as row numbers of the converter
    // table, which are easier to compare than pointers. The result is empty when either format
    // fits no range or no path is found. A search also has a side effect: a chain of more than one
    // step goes into the cache.
    std::vector<RzInt32> Chain(const RzaSampleFormat &source, const RzaSampleFormat &target) {
        const RzaConverter *chain[RZA_CONVERT_MAX_CHAIN] = {};
        const RzaConverter *work[RZA_CONVERT_MAX_CHAIN] = {};
        const RzaFormatRange *from = RzaConverterFindRange(&source, RZA_RANGE_SOURCE);
        const RzaFormatRange *to = RzaConverterFindRange(&target, RZA_RANGE_TARGET);
        std::vector<RzInt32> rows;
        if (from == nullptr || to == nullptr) return rows;
        RzInt32 n = RzaConvertPathFind(from, source.rate, to, target.rate, chain, work, 4, 0, -1);
        for (RzInt32 i = 0; i < n; ++i) rows.push_back(RzaConverterRow(chain[i]));
        return rows;
    }
    // Reads one cache entry as row numbers without searching for a chain, so a test can tell which
    // entry a search has filled.
    std::vector<RzInt32> Cached(RzInt32 entry) {
        const RzaConverter *chain[RZA_CONVERT_MAX_CHAIN] = {};
        std::vector<RzInt32> rows;
        for (RzInt32 i = 0, n = RzaConvertCacheEntry(entry, chain); i < n; ++i) rows.push_back(RzaConverterRow(chain[i]));
        return rows;
    }
    // Converts samples (of the source's sample size) and returns the target samples.
    template <typename Out, typename In>
    std::vector<Out> Convert(RzaSampleFormat source, const std::vector<In> &samples, RzaSampleFormat target) {
        // The size is set in bytes from the samples given, so callers leave it out of the format.
        // The source is a copy, and the caller's format does not change.
        source.dataSize = static_cast<RzUInt32>(samples.size() * sizeof(In));
        // The size is asked first and the buffer made to fit it. The conversion must then report
        // the same size, which ties the two calls together in each test that goes through here.
        const RzUInt32 size = RzaConvertedSize(&source, samples.data(), &target);
        std::vector<Out> out(size / sizeof(Out));
        EXPECT_EQ(RzaConvert(&source, samples.data(), 0, &target, out.data()), size);
        return out;
    }
};

TEST_F(ConvertTest, ShortestChainsAndTheirCache) {
    // The cache is shared between searches, and entries left by an earlier one would shift the
    // numbering that the checks below count on.
    RzaConvertCacheReset();
    const RzaGuid *pcm = &rzaDATATYPE_PCM;
    struct Case {
        RzaSampleFormat source, target;
        std::vector<RzInt32> rows;
    } const cases[] = {
        {Format(pcm, 22050, 16, 1), Format(pcm, 44100, 16, 1), {22}},
        {Format(pcm, 22050, 16, 1), Format(pcm, 44100, 8, 1, U), {25, 1}},
        {Format(pcm, 22050, 8, 2, U), Format(pcm, 44100, 16, 1), {6, 4, 22}},
        {Format(pcm, 44100, 16, 2), Format(pcm, 22050, 16, 1), {33, 32}},
        {Format(pcm, 11025, 8, 1, U), Format(pcm, 22050, 16, 2), {1, 4, 31}},
        {Format(&rzaDATATYPE_PSXADPCM, 22050, 4, 1), Format(&rzaDATATYPE_PSXADPCM, 11025, 4, 1), {29, 22, 28}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Chain(cases[i].source, cases[i].target), cases[i].rows);
    }
    // The direct row was not cached: five chains fill the cache in order.
    EXPECT_EQ(Cached(0), (std::vector<RzInt32>{25, 1}));
    EXPECT_EQ(Cached(4), (std::vector<RzInt32>{29, 22, 28}));
    // A sixth replaces the first, which is then searched anew.
    EXPECT_EQ(Chain(Format(pcm, 44100, 16, 1), Format(pcm, 22050, 8, 1, U)), (std::vector<RzInt32>{25, 1}));
    EXPECT_EQ(Cached(0), (std::vector<RzInt32>{25, 1}));
    EXPECT_EQ(Cached(1), (std::vector<RzInt32>{6, 4, 22}));
    EXPECT_EQ(Chain(cases[1].source, cases[1].target), (std::vector<RzInt32>{25, 1}));
    // Entry 1 is what proves the eviction. It held {6, 4, 22} and now holds {25, 1}, because the
    // chain of cases[1] had lost its place and took the next entry in turn. Entry 0 looks the same
    // before and after, as the old and the new chain both use rows 25 and 1.
    EXPECT_EQ(Cached(1), (std::vector<RzInt32>{25, 1}));
}

TEST_F(ConvertTest, SampleValues) {
    const RzaGuid *pcm = &rzaDATATYPE_PCM;
    // The results fit (v - 128) * 32767 / 128: 255 is 127 steps above the middle and gives 32511,
    // and 0 gives -32767, so -32768 is not reached.
    EXPECT_EQ((Convert<RzInt16, RzUInt8>(Format(pcm, 8000, 8, 1, U), {128, 255, 0}, Format(pcm, 8000, 16, 1))),
              (std::vector<RzInt16>{0, 32511, -32767}));
    // The way back fits v * 127 / 32768 + 127 with the fraction cut: 32767 gives 253.99, so 253.
    // Silence becomes 127 and not 128, so going to 16 bits and back does not restore the original
    // byte.
    EXPECT_EQ((Convert<RzUInt8, RzInt16>(Format(pcm, 8000, 16, 1), {0, 32767, -32768}, Format(pcm, 8000, 8, 1, U))),
              (std::vector<RzUInt8>{127, 253, 0}));
    // The two channels are averaged and the half is cut: 255 and 0 give 127.5, so 127.
    EXPECT_EQ((Convert<RzUInt8, RzUInt8>(Format(pcm, 8000, 8, 2, U), {255, 0, 10, 20}, Format(pcm, 8000, 8, 1, U))),
              (std::vector<RzUInt8>{127, 15}));
    // Signed averages are cut towards zero: -3 and 0 give -1.5, so -1. A plain right shift would
    // give -2 here.
    EXPECT_EQ((Convert<RzInt16, RzInt16>(Format(pcm, 8000, 16, 2), {-3, 0, 5, 6}, Format(pcm, 8000, 16, 1))),
              (std::vector<RzInt16>{-1, 5}));
    EXPECT_EQ((Convert<RzInt16, RzInt16>(Format(pcm, 8000, 16, 1), {7, -8}, Format(pcm, 8000, 16, 2))),
              (std::vector<RzInt16>{7, 7, -8, -8}));
    // The resampler runs from the previous frame to the current one, and before the first frame it
    // holds that frame. The output therefore lags by one source frame: 0, 0 for the first, then 0,
    // 500 on the way to 1000, which is never reached.
    EXPECT_EQ((Convert<RzInt16, RzInt16>(Format(pcm, 1, 16, 1), {0, 1000}, Format(pcm, 2, 16, 1))),
              (std::vector<RzInt16>{0, 0, 0, 500}));
    // Floats are scaled by 32768 and not limited to the 16-bit range. 0.5 gives 16384, while 1.0
    // gives 32768, one too many, and wraps to -32768. The value 1e20 is pinned at 0.
    EXPECT_EQ((Convert<RzInt16, RzReal>(Format(&rzaDATATYPE_WORD32, 8000, 32, 1, 0x2), {1.0f, 0.5f, -1.0f, 1e20f},
                                        Format(pcm, 8000, 16, 1))),
              (std::vector<RzInt16>{-32768, 16384, -32768, 0}));
    EXPECT_EQ((Convert<RzReal, RzInt16>(Format(pcm, 8000, 16, 1), {-32768, 16384}, Format(&rzaDATATYPE_WORD32, 8000, 32, 1, 0x2))),
              (std::vector<RzReal>{-1.0f, 0.5f}));

    // Only the sample width changes, so an odd size simply doubles. The second pair halves the
    // rate, and 500.5 bytes are cut to 500.
    RzaSampleFormat a = Format(pcm, 44100, 8, 1, 0, 1001), b = Format(pcm, 44100, 16, 1);
    EXPECT_EQ(RzaPcmConvertedSize(&a, &b), 2002u);
    a = Format(pcm, 44100, 16, 2, 0, 1001);
    b = Format(pcm, 22050, 16, 2);
    EXPECT_EQ(RzaPcmConvertedSize(&a, &b), 500u);
    a.rate = 0;  // no rate to scale from: nothing, not a division by zero
    EXPECT_EQ(RzaPcmConvertedSize(&a, &b), 0u);
}

TEST_F(ConvertTest, EqualFormatsCopyFromTheStartWhateverTheOffset) {
    std::vector<RzInt16> samples = {1, 2, 3, 4};
    RzaSampleFormat f = Format(&rzaDATATYPE_PCM, 8000, 16, 1, 0, 8);
    std::vector<RzInt16> out(4);
    // The source is 8 bytes long, so copying the full size from offset 4 would read past its end.
    // Equal formats are copied whole instead, and the return value is the whole size.
    EXPECT_EQ(RzaConvert(&f, samples.data(), 4, &f, out.data()), 8u);
    EXPECT_EQ(out, samples);
}

TEST_F(ConvertTest, ConversionsFromAnOffsetStayInsideTheirBuffers) {
    // A resample and an IMA decode from offset 40: the output is the whole
    // conversion, in a buffer of exactly its size.
    std::vector<RzInt16> ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<RzInt16>(i * 50);
    RzaSampleFormat source = Format(&rzaDATATYPE_PCM, 22050, 16, 1, 0, 400);
    RzaSampleFormat target = Format(&rzaDATATYPE_PCM, 44100, 16, 1);
    const RzUInt32 size = RzaConvertedSize(&source, ramp.data(), &target);
    ASSERT_EQ(size, 800u);
    std::vector<RzUInt8> fromZero(size), fromForty(size);
    EXPECT_EQ(RzaConvert(&source, ramp.data(), 0, &target, fromZero.data()), size);
    // Offset 40 must change neither the size nor the bytes, since the buffer has room for one
    // whole conversion and no more.
    EXPECT_EQ(RzaConvert(&source, ramp.data(), 40, &target, fromForty.data()), size);
    EXPECT_EQ(fromZero, fromForty);

    RzaSampleFormat ima = Format(&rzaDATATYPE_IMAADPCM, 22050, 4, 1);
    std::vector<RzUInt8> blocks(RzaConvertedSize(&source, ramp.data(), &ima));
    ASSERT_EQ(blocks.size(), 144u);  // 200 samples: 4 blocks
    ASSERT_EQ(RzaConvert(&source, ramp.data(), 0, &ima, blocks.data()), 144u);
    // The encoded format was a target until now. As a source it must state how many bytes it has,
    // because the decoded size is worked out from that: 4 blocks of 64 samples at 2 bytes are 512.
    ima.dataSize = 144;
    RzaSampleFormat pcm = Format(&rzaDATATYPE_PCM, 22050, 16, 1);
    std::vector<RzUInt8> decoded(RzaConvertedSize(&ima, blocks.data(), &pcm));
    ASSERT_EQ(decoded.size(), 512u);
    EXPECT_EQ(RzaConvert(&ima, blocks.data(), 72, &pcm, decoded.data()), 512u);
    // Here the offset does count. Byte 72 is the start of the third block, so 2 * 64 samples lie
    // before it, which are 256 bytes of 16-bit mono.
    EXPECT_EQ(RzaConvertOffset(&ima, blocks.data(), 72, &pcm), 256u);
}

TEST_F(ConvertTest, SixChannelResampleWritesWholeFramesInsideItsSize) {
    std::vector<RzInt16> frames(6 * 10);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<RzInt16>(i);
    RzaSampleFormat source = Format(&rzaDATATYPE_PCM, 30000, 16, 6, 0, 120);
    RzaSampleFormat target = Format(&rzaDATATYPE_PCM, 31000, 16, 6);
    const RzUInt32 total = RzaPcmConvertedSize(&source, &target);
    // 120 bytes at 31/30 of the rate are 124: ten frames of 12 bytes and 4 bytes over. The
    // resampler still reports all 124, although the last 4 cannot hold a frame.
    ASSERT_EQ(total % 12, 4u);  // not whole frames
    std::vector<RzUInt8> out(total);
    EXPECT_EQ(RzaPcmResample(&source, frames.data(), 0, &target, out.data(), nullptr), total);
    RzInt16 first[6];
    std::memcpy(first, out.data(), sizeof(first));
    // The first output frame equals the first source frame channel by channel, which would fail if
    // the channels were mixed up while stepping through the data.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(first[c], c);
}

// Source data for the streamed conversions: noisy ramps as PCM, and blocks
// of each codec whose headers hold valid filters, step indexes and
// coefficient pairs, but for one corrupt block in the middle when asked.
enum TestData { kPcm, kPsx, kPsxCorrupt, kIma, kImaCorrupt, kDsp };

// Makes the same bytes on each run, because the noise starts from a fixed seed. The ramp rises
// from -30000 in steps of 300, and with the noise it peaks below 31700, so the sum never leaves
// the 16-bit range. Samples are stored low byte first, and the last byte of an odd size stays 0.
// For the block codecs the ramp serves as the payload, and only header bytes are overwritten.
std::vector<RzUInt8> TestBytes(TestData kind, RzUInt32 size) {
    std::vector<RzUInt8> bytes(size);
    RzUInt32 noise = 12345;
    for (RzUInt32 i = 0; i + 1 < size; i += 2) {
        noise = noise * 1103515245u + 12345u;
        const RzInt32 v = static_cast<RzInt32>((i / 2) % 200) * 300 - 30000 + static_cast<RzInt32>((noise >> 16) % 2000);
        bytes[i] = static_cast<RzUInt8>(v);
        bytes[i + 1] = static_cast<RzUInt8>(v >> 8);
    }
    if (kind == kPsx || kind == kPsxCorrupt) {
        // The filter runs through 0 to 4 in the high half of the byte and the shift through 0 to
        // 12 in the low half. As 5 and 13 share no factor, all 65 pairs appear within 65 blocks.
        for (RzUInt32 at = 0; at < size; at += 16) bytes[at] = static_cast<RzUInt8>((at / 16 % 5) << 4 | (at / 16 % 13));
        // Rounds the middle down to the start of a block: 4000 bytes give 125 * 16 = 2000.
        // Anywhere else the byte would be payload and not a header.
        if (kind == kPsxCorrupt && size > 64) bytes[size / 32 * 16] = 0x53;  // filter 5
    } else if (kind == kIma || kind == kImaCorrupt) {
        for (RzUInt32 at = 0; at + 4 <= size; at += 36) {
            // The third byte of a 36-byte block is its step index, which runs through the valid
            // values 0 to 88.
            bytes[at + 2] = static_cast<RzUInt8>(at / 36 % 89);
            bytes[at + 3] = 0;
        }
        if (kind == kImaCorrupt && size > 200) bytes[size / 72 * 36 + 2] = 90;  // step index past the table
    }
    return bytes;
}

// The bytes a streamed conversion hands on, checked to arrive in order.
struct Collected {
    std::vector<RzUInt8> bytes;
    bool inOrder = true;
};
// Receives the output of a stream and appends it. A piece must start exactly where the last one
// ended and be no larger than the stream's piece limit. Once a piece breaks this, inOrder stays
// false, so later good pieces cannot hide it. It accepts whatever it gets and returns 1.
RzBool Collect(void *context, RzUInt32 offset, const void *data, RzUInt32 bytes) {
    Collected *out = static_cast<Collected *>(context);
    out->inOrder = out->inOrder && offset == out->bytes.size() && bytes <= RZA_CONVERT_PIECE;
    const RzUInt8 *p = static_cast<const RzUInt8 *>(data);
    out->bytes.insert(out->bytes.end(), p, p + bytes);
    return 1;
}

// Whatever pieces the data arrives in, a streamed conversion gives the
// bytes, and the DSP ADPCM header, of converting the whole data at once one
// converter at a time. Rows: each kind of converter, alone and in chains,
// at whole and cut-short sizes; the resampler also at 2000 times the rate
// (one source frame makes more output than a step's buffer holds).
TEST_F(ConvertTest, StreamedConversionsGiveTheWholeConversionInAnyPieces) {
    const RzaGuid *pcm = &rzaDATATYPE_PCM, *psx = &rzaDATATYPE_PSXADPCM, *dsp = &rzaDATATYPE_DSPADPCM;
    const RzaGuid *ima = &rzaDATATYPE_IMAADPCM, *w32 = &rzaDATATYPE_WORD32;
    const struct {
        const char *what;
        RzaSampleFormat source, target;
        TestData data;
        RzUInt32 bytes;
    } cases[] = {
        {"resampled up", Format(pcm, 22050, 16, 1), Format(pcm, 44100, 16, 1), kPcm, 10000},
        {"resampled down", Format(pcm, 44100, 16, 1), Format(pcm, 8000, 16, 1), kPcm, 10000},
        {"resampled 2000 times up", Format(pcm, 100, 16, 1), Format(pcm, 200000, 16, 1), kPcm, 20},
        {"sample form, then resampled", Format(pcm, 22050, 16, 1), Format(pcm, 44100, 8, 1, U), kPcm, 10000},
        {"stereo to mono, widened, resampled", Format(pcm, 22050, 8, 2, U), Format(pcm, 44100, 16, 1), kPcm, 10000},
        {"resampled, widened, mono to stereo", Format(pcm, 11025, 8, 1, U), Format(pcm, 22050, 16, 2), kPcm, 10000},
        {"six channels resampled", Format(pcm, 30000, 16, 6), Format(pcm, 31000, 16, 6), kPcm, 12000},
        {"to floats", Format(pcm, 8000, 16, 1), Format(w32, 8000, 32, 1, 0x2), kPcm, 10000},
        {"from floats", Format(w32, 8000, 32, 1, 0x2), Format(pcm, 8000, 16, 1), kPcm, 10000},
        {"PSX stereo encoded", Format(pcm, 8000, 16, 2), Format(psx, 8000, 4, 2), kPcm, 10000},
        {"PSX decoded, resampled, encoded", Format(psx, 22050, 4, 1), Format(psx, 11025, 4, 1), kPsx, 4000},
        {"PSX with a corrupt block decoded", Format(psx, 8000, 4, 1), Format(pcm, 8000, 16, 1), kPsxCorrupt, 4000},
        {"PSX rewritten as DSP", Format(psx, 6000, 4, 1), Format(dsp, 6000, 4, 1), kPsx, 4000},
        {"PSX as DSP stereo at 16 times the rate", Format(psx, 6000, 4, 1), Format(dsp, 96000, 4, 2), kPsx, 2000},
        {"DSP stereo encoded", Format(pcm, 8000, 16, 2), Format(dsp, 8000, 4, 2), kPcm, 10000},
        {"DSP decoded", Format(dsp, 8000, 4, 1), Format(pcm, 8000, 16, 1), kDsp, 2000},
        {"IMA of four channels encoded", Format(pcm, 8000, 16, 4), Format(ima, 8000, 4, 4), kPcm, 10000},
        {"IMA of six channels encoded", Format(pcm, 8000, 16, 6), Format(ima, 8000, 4, 6), kPcm, 12000},
        {"IMA2 stereo encoded", Format(pcm, 8000, 16, 2), Format(&rzaDATATYPE_IMAADPCM2, 8000, 4, 2), kPcm, 10000},
        {"IMA stereo decoded", Format(ima, 8000, 4, 2), Format(pcm, 8000, 16, 2), kIma, 7200},
        {"IMA with a corrupt block decoded", Format(ima, 8000, 4, 1), Format(pcm, 8000, 16, 1), kImaCorrupt, 7200},
        {"IMA at 32 times the rate", Format(ima, 6000, 4, 1), Format(ima, 192000, 4, 1), kIma, 3600},
    };
    for (const auto &c : cases) {
        for (RzUInt32 size : {c.bytes, c.bytes + 7}) {
            RzaSampleFormat source = c.source;
            std::vector<RzUInt8> data = TestBytes(c.data, size);
            // Used by the DSP row alone. It owns the coefficient header that source.extra borrows
            // below, so it must stay alive until the last stream of this size has ended.
            RzaSampleFormat header = Format(dsp, 8000, 4, 1);
            if (c.data == kDsp) {
                // Frames and header of an encoded ramp, cut to the size.
                RzaSampleFormat ramp = Format(pcm, 8000, 16, 1, 0, 4 * size);
                // Four times the size in PCM gives enough frames to cut from: 8000 bytes are 4000
                // samples, which take 286 blocks of 8 bytes, or 2288 bytes, where 2000 are needed.
                const std::vector<RzUInt8> frames = rzatest::ReferenceConvert(ramp, TestBytes(kPcm, 4 * size).data(), &header);
                data.assign(frames.begin(), frames.begin() + size);
                source.extra = header.extra;
                source.extraSize = header.extraSize;
            }
            source.dataSize = size;
            // The reference run writes its header into its own copy of the target, so the streamed
            // run cannot pick up the finished one.
            RzaSampleFormat whole = c.target;
            const std::vector<RzUInt8> expected = rzatest::ReferenceConvert(source, data.data(), &whole);
            ASSERT_FALSE(expected.empty()) << c.what;
            // Pieces of 1 and 7 bytes split samples, frames and blocks at awkward places, so a
            // converter has to keep unfinished input between pushes. The third size exceeds one
            // output piece, and the last hands over everything at once.
            for (RzUInt32 piece : {1u, 7u, RZA_CONVERT_PIECE + 5, size}) {
                SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(size) + " bytes in pieces of " +
                             std::to_string(piece));
                // A fresh target for each run: an encoder may attach a header to it, which is
                // compared with the reference and then freed at the end of the loop.
                RzaSampleFormat target = c.target;
                Collected out;
                RzaConvertStream stream;
                ASSERT_EQ(RzaConvertStreamBegin(&stream, &source, &target, Collect, &out), &stream);
                // The total is known from the formats and source.dataSize alone, before any data
                // has been pushed.
                EXPECT_EQ(stream.total, expected.size());
                for (RzUInt32 at = 0; at < size; at += piece) {
                    ASSERT_EQ(RzaConvertStreamPush(&stream, data.data() + at, std::min(piece, size - at)), &stream);
                }
                EXPECT_EQ(RzaConvertStreamEnd(&stream), expected.size());
                EXPECT_TRUE(out.inOrder);
                EXPECT_TRUE(out.bytes == expected);
                // The sizes must agree before the bytes are compared, or the comparison could read
                // past the shorter header. This stops the test if they do not.
                ASSERT_EQ(target.extraSize, whole.extraSize);
                if (whole.extra != nullptr) {
                    EXPECT_EQ(std::memcmp(target.extra, whole.extra, whole.extraSize), 0);
                }
                RzaSampleFormatFreeExtra(&target);
            }
            // Data that stops short still ends in the whole output size,
            // padded as the converters finish.
            RzaSampleFormat target = c.target;
            Collected out;
            RzaConvertStream stream;
            ASSERT_EQ(RzaConvertStreamBegin(&stream, &source, &target, Collect, &out), &stream);
            // The source still announces its full size but only a third of it arrives. The count
            // and the order of the output are checked and not its bytes, since the rest is padding
            // that the reference does not have.
            RzaConvertStreamPush(&stream, data.data(), size / 3);
            EXPECT_EQ(RzaConvertStreamEnd(&stream), expected.size());
            EXPECT_EQ(out.bytes.size(), expected.size());
            EXPECT_TRUE(out.inOrder);
            RzaSampleFormatFreeExtra(&target);
            RzaSampleFormatFreeExtra(&whole);
            RzaSampleFormatFreeExtra(&header);
        }
    }
}

// A conversion asks for no memory but the DSP ADPCM header it builds: when
// that fails, nothing is converted.
TEST_F(ConvertTest, MemoryFailuresLeaveTheTargetUntouched) {
    std::vector<RzInt16> samples(100, 1000);
    RzaSampleFormat source = Format(&rzaDATATYPE_PCM, 22050, 16, 2, 0, 200);
    RzaSampleFormat target = Format(&rzaDATATYPE_DSPADPCM, 44100, 4, 2);
    std::vector<RzUInt8> out(RzaConvertedSize(&source, samples.data(), &target), 0xEE);
    int failures = rzatest::SweepAllocationFailures(
        [&] {
            // The marker is written again before each run, so that output from an earlier run
            // cannot be taken for a write by this one.
            std::fill(out.begin(), out.end(), 0xEE);
            // A return of 0 means failure. In that case the output must still be all marker bytes,
            // and no half-built header may hang on the target.
            const bool ok = RzaConvert(&source, samples.data(), 0, &target, out.data()) != 0;
            if (!ok) {
                for (RzUInt8 b : out) EXPECT_EQ(b, 0xEE);
                EXPECT_EQ(target.extra, nullptr);
            }
            return ok;
        },
        [&] { RzaSampleFormatFreeExtra(&target); });
    // Exactly one run fails, which shows that the conversion makes a single allocation even though
    // this chain also changes the rate.
    EXPECT_EQ(failures, 1);
}

}  // namespace
