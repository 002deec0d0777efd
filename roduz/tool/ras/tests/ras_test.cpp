// Sun raster files: round trips through the writer, files built byte by byte
// for the depths, types and colour maps the writer never makes, and
// truncated or corrupt files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "badevice.h"
#include "baimage.h"
#include "imagefiletest.h"
#include "rztestsupport.h"
#include "rztras.h"

namespace {

using imagefiletest::Bytes;
using imagefiletest::ReadFailure;
using imagefiletest::Rgba;
using rztest::Files;
using rztest::TakeError;

using RasTest = imagefiletest::ImageFileTest;

// Drives the raster reader and writer through the file table of the test support. Files are either
// written from a computed pattern image and read back, or assembled word by word with RasFile,
// whose defaults describe a 1 x 1 image and which a test changes only where it matters. The
// failure tests start from one sound file and spoil one aspect at a time, so the expected code can
// be traced to one check.
void PutBE32(Bytes &b, RzUInt32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<RzUInt8>(v >> shift));
}

// The map and data lengths in the header come from the vectors, so they always match the contents;
// the other words are free to be wrong.
struct RasFile {
    RzUInt32 magic = RZT_RAS_MAGIC;
    RzUInt32 width = 1, height = 1, depth = 8, type = 1, mapType = 0;
    Bytes map;
    Bytes data;
    Bytes Build() const {
        Bytes b;
        // Same order as the words ReadHeader expects; eight words make the 32-byte header.
        for (RzUInt32 w : {magic, width, height, depth, static_cast<RzUInt32>(data.size()), type, mapType,
                           static_cast<RzUInt32>(map.size())}) {
            PutBE32(b, w);
        }
        b.insert(b.end(), map.begin(), map.end());
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
};

RzPixelImage *ReadBytes(const Bytes &bytes) {
    Files().files["t.ras"] = bytes;
    return RztRasImageRead("t.ras");
}

// Takes n bytes rather than the whole stride, so what lies past a row's pixels stays out of the
// comparison.
Bytes Row(const RzPixelImage *image, RzInt32 y, RzInt32 n) {
    const RzUInt8 *p = image->pixels + image->stride * y;
    return Bytes(p, p + n);
}

RzPixelImage *PatternImage(RzInt32 width, RzInt32 height, RzInt32 depth) {
    RzPixelImage *image = RzPixelImageNew(width, height, depth);
    EXPECT_EQ(RzPixelImageAllocPixels(image), image);
    const RzInt32 entries = RzPixelImagePaletteEntries(depth);
    for (RzInt32 i = 0; i < entries; ++i) {
        // The three colours follow different rules, so a swapped or shifted channel shows: entry 9
        // is 27, 163, 246.
        const RzUInt8 entry[4] = {static_cast<RzUInt8>(i * 3), static_cast<RzUInt8>(i ^ 0xAA),
                                  static_cast<RzUInt8>(255 - i), 255};
        std::memcpy(image->palette + 4 * i, entry, 4);
    }
    const RzInt32 rowBytes = depth == 32 ? 4 * width : width;
    for (RzInt32 y = 0; y < height; ++y) {
        for (RzInt32 i = 0; i < rowBytes; ++i) {
            RzUInt8 v = static_cast<RzUInt8>(i * 13 + y * 7);
            // A 24-bit file has no room for alpha and the reader fills in 255, so any other value
            // would not survive the round trip.
            if (depth == 32 && i % 4 == 3) v = 255;
            // Indices must lie inside the palette: below 16 at depth 4.
            if (depth != 32) v = static_cast<RzUInt8>(v % entries);
            image->pixels[image->stride * y + i] = v;
        }
    }
    return image;
}

TEST_F(RasTest, WriteThenReadKeepsPixelsAndPalette) {
    struct Case {
        RzInt32 width, height, depth;
        RzUInt32 fileDepth, fileSize;
    } cases[] = {
        {3, 2, 4, 4, 32 + 48 + 2 * 2},   // 2 bytes per row of 3 nibbles
        {3, 2, 8, 8, 32 + 768 + 4 * 2},  // 3 bytes padded to 4
        {3, 2, 32, 24, 32 + 10 * 2},     // 9 bytes padded to 10
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        RzPixelImage *image = PatternImage(c.width, c.height, c.depth);
        ASSERT_EQ(RztRasImageWrite(image, "out.ras"), image);
        const Bytes &file = Files().written["out.ras"];
        ASSERT_EQ(file.size(), c.fileSize);
        // Lowest byte of the big-endian depth word at bytes 12 to 15.
        EXPECT_EQ(file[15], c.fileDepth);
        RzPixelImage *back = RztRasImageRead("out.ras");
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->depth, c.depth);
        const RzInt32 rowBytes = c.depth == 32 ? 4 * c.width : c.width;
        for (RzInt32 y = 0; y < c.height; ++y) {
            EXPECT_EQ(Row(back, y, rowBytes), Row(image, y, rowBytes));
        }
        if (c.depth != 32) {
            EXPECT_EQ(0, std::memcmp(back->palette, image->palette, 4 * static_cast<std::size_t>(1 << c.depth)));
        }
        RzPixelImageDelete(back);
        RzPixelImageDelete(image);
    }
    EXPECT_EQ(Files().openFiles, 0);
}

TEST_F(RasTest, GammaCorrectedImagesAreWrittenUncorrected) {
    RzPixelImageSetGammaValue(2.0f);
    RzPixelImage *image = PatternImage(2, 1, 8);
    image->flags |= RZ_IMAGE_GAMMA_CORRECTED;
    ASSERT_EQ(RztRasImageWrite(image, "out.ras"), image);
    RzUInt8 entry[4];
    // Entry 9 stands for the palette. Its colours lie in three planes of 256 bytes behind the
    // header, at offsets 41, 297 and 553.
    RzPixelRowApplyReverseGamma(entry, image->palette + 4 * 9, 1);
    const Bytes &file = Files().written["out.ras"];
    EXPECT_EQ(file[32 + 9], entry[0]);
    EXPECT_EQ(file[32 + 256 + 9], entry[1]);
    EXPECT_EQ(file[32 + 512 + 9], entry[2]);
    // Without this the test would also pass if reversing the gamma changed nothing.
    EXPECT_NE(entry[0], image->palette[4 * 9]);
    RzPixelImageDelete(image);
}

TEST_F(RasTest, DepthsTypesAndColourMaps) {
    // 1-bit without a colour map: black and white; rows of 10 pixels are 2
    // bytes, even already.
    RasFile f;
    f.width = 10;
    f.height = 1;
    f.depth = 1;
    // 0x81 is 10000001 and 0x40 starts with 01, which makes the ten pixels 1 0 0 0 0 0 0 1 0 1;
    // the last six bits are padding.
    f.data = {0x81, 0x40};
    RzPixelImage *image = ReadBytes(f.Build());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 4);
    EXPECT_EQ(Row(image, 0, 10), (Bytes{1, 0, 0, 0, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(Rgba(image->palette), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(Rgba(image->palette + 4), (Bytes{255, 255, 255, 255}));
    RzPixelImageDelete(image);

    // 24 bits: blue, green, red for type 1, red, green, blue for type 3; 32
    // bits start with a pad byte, then the same three colour bytes. Two
    // pixels a row, two rows, so a misplaced pixel or row shows.
    struct Direct {
        RzUInt32 depth, type;
        Bytes data, pixels;
    } directs[] = {
        {24, 1, {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16},
         {3, 2, 1, 255, 6, 5, 4, 255, 13, 12, 11, 255, 16, 15, 14, 255}},
        {24, 3, {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 255, 4, 5, 6, 255, 11, 12, 13, 255, 14, 15, 16, 255}},
        {32, 1, {0, 1, 2, 3, 0, 4, 5, 6, 0, 11, 12, 13, 0, 14, 15, 16},
         {3, 2, 1, 255, 6, 5, 4, 255, 13, 12, 11, 255, 16, 15, 14, 255}},
        {32, 3, {0, 1, 2, 3, 0, 4, 5, 6, 0, 11, 12, 13, 0, 14, 15, 16},
         {1, 2, 3, 255, 4, 5, 6, 255, 11, 12, 13, 255, 14, 15, 16, 255}},
        // The pad byte is never taken for colour, whatever it holds.
        {32, 1, {0xEE, 1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 11, 12, 13, 0xEE, 14, 15, 16},
         {3, 2, 1, 255, 6, 5, 4, 255, 13, 12, 11, 255, 16, 15, 14, 255}},
    };
    for (const Direct &d : directs) {
        SCOPED_TRACE(testing::Message() << d.depth << " bits, type " << d.type);
        RasFile g;
        g.width = 2;
        g.height = 2;
        g.depth = d.depth;
        g.type = d.type;
        g.map = {9, 9, 9};  // a colour map of a direct-colour file is skipped
        g.mapType = 1;
        g.data = d.data;
        image = ReadBytes(g.Build());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(Row(image, 0, 8), Bytes(d.pixels.begin(), d.pixels.begin() + 8));
        EXPECT_EQ(Row(image, 1, 8), Bytes(d.pixels.begin() + 8, d.pixels.end()));
        RzPixelImageDelete(image);
    }

    // Raw colour map: one grey entry per byte; entries past 16 are dropped.
    RasFile raw;
    raw.depth = 4;
    raw.mapType = 2;
    // Entry i is 100 + i, so the last one kept, 15, is 115. The four entries beyond it must still
    // be consumed or the pixel would be read from the map.
    for (int i = 0; i < 20; ++i) raw.map.push_back(static_cast<RzUInt8>(100 + i));
    // The high nibble 15 is the single pixel; the second byte pads the row to 2.
    raw.data = {0xF0, 0};
    image = ReadBytes(raw.Build());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels[0], 15);
    EXPECT_EQ(Rgba(image->palette + 4 * 15), (Bytes{115, 115, 115, 255}));
    RzPixelImageDelete(image);
}

TEST_F(RasTest, ByteEncodedRowsRunAcrossRowBoundaries) {
    // Width 3, 8 bits: rows of 4 bytes. A run of 6 x 5 fills row 0 and half of
    // row 1; 0x80 0 is one 0x80 byte.
    RasFile f;
    f.width = 3;
    f.height = 2;
    f.type = 2;
    // Six 7s cover the 4 bytes of row 0, padding included, and 2 bytes of row 1; the escaped 0x80
    // is its third pixel and 9 its padding byte.
    f.data = {0x80, 5, 7, 0x80, 0, 9};
    RzPixelImage *image = ReadBytes(f.Build());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Row(image, 0, 3), (Bytes{7, 7, 7}));
    EXPECT_EQ(Row(image, 1, 3), (Bytes{7, 7, 0x80}));
    // No colour map: an 8-bit image gets the grey ramp.
    EXPECT_EQ(Rgba(image->palette + 4 * 200), (Bytes{200, 200, 200, 255}));
    RzPixelImageDelete(image);
}

TEST_F(RasTest, TruncatedOrCorruptFilesFailCleanly) {
    RasFile ok;
    ok.width = 3;
    ok.height = 2;
    ok.mapType = 1;
    ok.map.assign(768, 1);
    ok.data.assign(8, 1);
    const Bytes full = ok.Build();
    std::vector<ReadFailure> cases;
    // Two cuts fall inside the header, one inside the 768-byte colour map and one just before the
    // last byte of the rows.
    for (std::size_t cut : {std::size_t{10}, std::size_t{31}, std::size_t{32 + 300}, full.size() - 1}) {
        cases.push_back({"truncated", Bytes(full.begin(), full.begin() + static_cast<long>(cut)), 5u});
    }
    RasFile f = ok;
    f.magic = 0x956AA659u;
    cases.push_back({"byte-swapped magic", f.Build(), 0x80000009u});
    f = ok;
    f.depth = 2;
    cases.push_back({"depth 2", f.Build(), 0x80000009u});
    f = ok;
    f.type = 5;
    cases.push_back({"type 5", f.Build(), 0x80000009u});
    f = ok;
    f.mapType = 3;
    cases.push_back({"colour-map type 3", f.Build(), 0x80000009u});
    f = ok;
    // One above the largest width ReadHeader accepts.
    f.width = 0x80000000u;
    cases.push_back({"width past 31 bits", f.Build(), 0x80000009u});
    f = ok;
    f.height = 0;
    cases.push_back({"height 0", f.Build(), 0x80000009u});
    f = ok;
    // Passes ReadHeader, each value being legal alone, but 65536 rows of 262144 bytes come to 16
    // GiB, and the expected code is the one for memory.
    f.width = 0x10000;
    f.height = 0x10000;
    f.depth = 32;
    cases.push_back({"dimensions too large", f.Build(), 0x80000013u});
    f = ok;
    f.type = 2;
    // 0x80 3 1 gives four 1s, exactly row 0; row 1 then meets an escape byte with no count behind
    // it.
    f.data = {0x80, 3, 1, 0x80};
    cases.push_back({"encoded data ends in a run", f.Build(), 5u});
    imagefiletest::ExpectReadFailures(cases, RztRasImageRead, "t.ras");
}

TEST_F(RasTest, OutOfMemoryWhileReadingLeavesNothing) {
    RzPixelImage *image = PatternImage(5, 3, 8);
    ASSERT_EQ(RztRasImageWrite(image, "out.ras"), image);
    RzPixelImageDelete(image);
    imagefiletest::ExpectReadSurvivesOutOfMemory(RztRasImageRead, "out.ras");
}

TEST_F(RasTest, WriterRefusesOtherDepths) {
    RzPixelImage *image = PatternImage(2, 2, 8);
    // Only the depth field changes; pixels and palette stay those of an 8-bit image, so the
    // refusal is due to the depth alone.
    image->depth = 16;
    EXPECT_EQ(RztRasImageWrite(image, "x.ras"), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), 0x80000008u);
    // The refusal comes before the stream is opened, so no file appears.
    EXPECT_EQ(Files().written.count("x.ras"), 0u);
    // Put back so that the image is deleted at the depth it was made with.
    image->depth = 8;
    RzPixelImageDelete(image);
}

}  // namespace
