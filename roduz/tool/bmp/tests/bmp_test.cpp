// Bitmap files: round trips through the writer, files built byte by byte
// for what the writer never makes (core headers, 1- and 16-bit pixels,
// run-length rows), and truncated or corrupt files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "badevice.h"
#include "baimage.h"
#include "imagefiletest.h"
#include "plcore/bastream.h"
#include "rztbmp.h"
#include "rztestsupport.h"

namespace {

using imagefiletest::Bytes;
using imagefiletest::ReadFailure;
using imagefiletest::Rgba;
using rztest::Files;
using rztest::TakeError;

using BmpTest = imagefiletest::ImageFileTest;

// Appends the low 16 bits of v, low byte first, the byte order of bitmap fields. The casts drop
// higher bits without complaint, so a value over 0xFFFF is cut.
void Put16(Bytes &b, RzUInt32 v) {
    b.push_back(static_cast<RzUInt8>(v));
    b.push_back(static_cast<RzUInt8>(v >> 8));
}
// Low half first, so 0x12345678 goes out as 78 56 34 12.
void Put32(Bytes &b, RzUInt32 v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A bitmap with a 40-byte info header; the data offset points right after
// the palette unless given.
struct InfoBmp {
    // Signed so that a test can ask for a negative height; Build stores the two's complement bits,
    // so -2 is written as 0xFFFFFFFE.
    RzInt32 width = 1;
    RzInt32 height = 1;
    RzUInt32 bits = 8;
    RzUInt32 compression = 0;
    // 0 stands for a full palette, 256 entries at 8 bits. Build does not check it against the size
    // of palette, so a test has to keep the two in step itself.
    RzUInt32 coloursUsed = 0;
    // Both the value written in the header and the length Build gives that header, so changing it
    // also moves the palette and the pixels.
    RzUInt32 infoSize = 40;
    Bytes palette;  // 4 bytes per entry
    // Stored rows exactly as they go into the file: the test supplies the padding to 4 bytes and
    // the bottom-up order, or the run-length codes.
    Bytes pixels;
    // Negative means derived: 14 + infoSize + palette bytes, for example 14 + 40 + 1024 = 1078
    // with a full 8-bit palette.
    RzInt64 dataOffset = -1;

    // Writes the 14-byte file header and the 40 bytes of info fields, then fits the header to
    // infoSize and appends palette and pixels. Nothing is validated, which is what lets the
    // failure tests describe broken files.
    Bytes Build() const {
        Bytes b = {'B', 'M'};
        const RzUInt32 offset = dataOffset >= 0 ? static_cast<RzUInt32>(dataOffset)
                                                : static_cast<RzUInt32>(14 + infoSize + palette.size());
        Put32(b, static_cast<RzUInt32>(offset + pixels.size()));
        Put32(b, 0);
        Put32(b, offset);
        Put32(b, infoSize);
        Put32(b, static_cast<RzUInt32>(width));
        Put32(b, static_cast<RzUInt32>(height));
        Put16(b, 1);
        Put16(b, bits);
        Put32(b, compression);
        for (int i = 0; i < 3; ++i) Put32(b, 0);
        Put32(b, coloursUsed);
        Put32(b, 0);
        // The fields above come to 54 bytes, so an infoSize of 40 changes nothing here. A size of
        // 20 cuts the header off after 34 bytes, and 64 extends it with zeros to 78.
        b.resize(14 + infoSize, 0);
        b.insert(b.end(), palette.begin(), palette.end());
        // Fills a gap up to a data offset that lies further on. An offset smaller than what is
        // already written cuts nothing; the pixels then simply follow the palette.
        if (b.size() < offset) b.resize(offset, 0);
        b.insert(b.end(), pixels.begin(), pixels.end());
        return b;
    }
};

// Stores the bytes under a fixed name, replacing what an earlier call put there, and reads them
// through the public reader. The caller deletes the image; null means the read failed and left its
// error to be taken.
RzPixelImage *ReadBytes(const Bytes &bytes) {
    Files().files["t.bmp"] = bytes;
    return RztBmpImageRead("t.bmp");
}

// Address of a pixel, with y counted from the top row. Images of depth 4 hold one index per byte
// just as depth 8 does, so only depth 32 scales x: pixel (2, 1) is at stride + 8 there and at
// stride + 2 otherwise. The coordinates are not checked.
const RzUInt8 *Pixel(const RzPixelImage *image, RzInt32 x, RzInt32 y) {
    return image->pixels + image->stride * y + (image->depth == 32 ? 4 * x : x);
}

// Makes an image whose neighbouring pixels and palette entries differ, so that swapped channels,
// shifted columns or flipped rows show up in a comparison. The caller deletes it.
RzPixelImage *PatternImage(RzInt32 width, RzInt32 height, RzInt32 depth) {
    RzPixelImage *image = RzPixelImageNew(width, height, depth);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_EQ(RzPixelImageAllocPixels(image), image);
    const RzInt32 entries = RzPixelImagePaletteEntries(depth);
    for (RzInt32 i = 0; i < entries; ++i) {
        // The bytes are red, green, blue, alpha; entry 1 is {7, 254, 0x54, 255}. The first product
        // wraps past 255, but 255 - i is different for each of up to 256 entries. Alpha must be
        // 255, since that is what the reader gives each palette entry it loads.
        const RzUInt8 entry[4] = {static_cast<RzUInt8>(i * 7), static_cast<RzUInt8>(255 - i), static_cast<RzUInt8>(i ^ 0x55),
                                  255};
        std::memcpy(image->palette + 4 * i, entry, 4);
    }
    for (RzInt32 y = 0; y < height; ++y) {
        for (RzInt32 x = 0; x < width; ++x) {
            RzUInt8 *p = const_cast<RzUInt8 *>(Pixel(image, x, y));
            if (depth == 32) {
                // Pixel (2, 1) becomes {81, 30, 198, 255}. A 24-bit file has no alpha and reads
                // back as 255, so another alpha here would break the round trips.
                const RzUInt8 rgba[4] = {static_cast<RzUInt8>(x * 40 + y), static_cast<RzUInt8>(y * 30),
                                         static_cast<RzUInt8>(200 - x), 255};
                std::memcpy(p, rgba, 4);
            } else {
                *p = static_cast<RzUInt8>((x * 3 + y * 5) % entries);
            }
        }
    }
    // For palette depths the modulo has kept each index within the palette: at 16 entries, pixel
    // (4, 2) gives 22 % 16 = 6. The 4-bit writer stores just the low nibble, so larger indices
    // would not come back equal.
    return image;
}

// The size and depth checks are fatal because the loops below walk both images by the measures of
// a. A fatal failure leaves only this function; the calling test goes on.
void ExpectSamePixels(const RzPixelImage *a, const RzPixelImage *b) {
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    ASSERT_EQ(a->depth, b->depth);
    // Counts the pixel bytes and not the stride, so bytes between the end of a row and the next
    // one are not compared.
    const RzInt32 rowBytes = a->depth == 32 ? 4 * a->width : a->width;
    for (RzInt32 y = 0; y < a->height; ++y) {
        EXPECT_EQ(0, std::memcmp(Pixel(a, 0, y), Pixel(b, 0, y), static_cast<std::size_t>(rowBytes))) << "row " << y;
    }
    if (a->depth != 32) {
        EXPECT_EQ(0, std::memcmp(a->palette, b->palette, 4 * static_cast<std::size_t>(RzPixelImagePaletteEntries(a->depth))));
    }
}

// ---------------------------------------------------------------------------

TEST_F(BmpTest, WriteThenReadKeepsPixelsAndPalette) {
    // The sizes start from 54 bytes, 14 of file header and 40 of info header. The four files come
    // to 130, 1086, 78 and 58 bytes; in the last one a single 3-byte pixel is padded to 4.
    struct Case {
        RzInt32 width, height, depth;
        RzUInt32 bits, fileSize;
    } cases[] = {
        // 4-bit rows of width 5: 3 bytes padded to 4; palette 16 x 4.
        {5, 3, 4, 4, 54 + 64 + 4 * 3},
        {3, 2, 8, 8, 54 + 1024 + 4 * 2},
        // 24-bit rows of width 3: 9 data bytes and 3 padding bytes.
        {3, 2, 32, 24, 54 + 12 * 2},
        {1, 1, 32, 24, 54 + 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        RzPixelImage *image = PatternImage(c.width, c.height, c.depth);
        ASSERT_EQ(RztBmpImageWrite(image, "out.bmp"), image);
        const Bytes &file = Files().written["out.bmp"];
        ASSERT_EQ(file.size(), c.fileSize);
        // The file size field follows the two magic bytes; the bit count is at 28, 14 bytes into
        // the info header.
        EXPECT_EQ(RzLoadLE32(file.data() + 2), c.fileSize);
        EXPECT_EQ(RzLoadLE16(file.data() + 28), c.bits);
        RzPixelImage *back = RztBmpImageRead("out.bmp");
        ASSERT_NE(back, nullptr);
        ExpectSamePixels(image, back);
        RzPixelImageDelete(back);
        RzPixelImageDelete(image);
    }
    EXPECT_EQ(Files().openFiles, 0);
}

// The first pixel byte is at 118, after the headers and 16 palette entries of 4 bytes. The first
// index goes into the high nibble: 0xF3 leaves 3, and 5 follows it, giving 0x35.
TEST_F(BmpTest, FourBitWriterKeepsOnlyTheLowNibble) {
    RzPixelImage *image = PatternImage(2, 1, 4);
    image->pixels[0] = 0xF3;  // out of range for 16 entries
    image->pixels[1] = 0x05;
    ASSERT_EQ(RztBmpImageWrite(image, "out.bmp"), image);
    EXPECT_EQ(Files().written["out.bmp"][54 + 64], 0x35);
    RzPixelImageDelete(image);
}

// A golden 24-bit file of 3 x 2 pixels, every byte written out: rows of 9
// bytes padded to 12, bottom row first. The reader must give these pixels,
// and the writer must give these bytes for them.
TEST_F(BmpTest, GoldenTwentyFourBitFileReadsAndIsWhatTheWriterWrites) {
    const Bytes golden = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,   // file size 78, data at 54
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,  // info size, width, height, planes, bits
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // compression, image size, resolutions
        0, 0, 0, 0, 0, 0, 0, 0,                            // colours used, important
        1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,                // bottom row: blue, green, red each
        10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0,       // top row
    };
    RzPixelImage *image = ReadBytes(golden);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->depth, 32);
    // The top image row comes from the second stored row, with 10, 20, 30 turned from blue, green,
    // red into red, green, blue.
    EXPECT_EQ(Rgba(Pixel(image, 0, 0)), (Bytes{30, 20, 10, 255}));
    EXPECT_EQ(Rgba(Pixel(image, 2, 0)), (Bytes{90, 80, 70, 255}));
    EXPECT_EQ(Rgba(Pixel(image, 0, 1)), (Bytes{3, 2, 1, 255}));
    EXPECT_EQ(Rgba(Pixel(image, 1, 1)), (Bytes{6, 5, 4, 255}));
    ASSERT_EQ(RztBmpImageWrite(image, "w.bmp"), image);
    // Comparing whole files also pins what the reader test cannot see: zero padding, and zeros in
    // the reserved, image size, resolution and colour count fields.
    EXPECT_EQ(Files().written["w.bmp"], golden);
    RzPixelImageDelete(image);
}

// A golden 8-bit file of 2 x 1 pixels with a two-entry palette (colours used 2).
TEST_F(BmpTest, GoldenEightBitFileWithItsPalette) {
    const Bytes golden = {
        'B', 'M', 68, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,   // file size, data after 8 palette bytes
        40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        2, 0, 0, 0, 0, 0, 0, 0,                            // colours used 2
        0x30, 0x20, 0x10, 0, 0xC0, 0xB0, 0xA0, 0,          // {blue, green, red, reserved}
        1, 0, 0, 0,                                        // indices 1, 0, padded to 4
    };
    RzPixelImage *image = ReadBytes(golden);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 8);
    EXPECT_EQ(image->pixels[0], 1);
    EXPECT_EQ(image->pixels[1], 0);
    // The stored reserved byte is 0, yet alpha is 255: the reader sets alpha itself and does not
    // copy the fourth byte.
    EXPECT_EQ(Rgba(image->palette), (Bytes{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(Rgba(image->palette + 4), (Bytes{0xA0, 0xB0, 0xC0, 255}));
    RzPixelImageDelete(image);
}

// The short header has 16-bit width and height and no compression or colour count, so the palette
// length follows from the bit count alone: two entries at 1 bit. The size field in the file header
// is left 0, and the reader accepts that.
TEST_F(BmpTest, CoreHeaderOneBitFile) {
    // 12-byte header, 3-byte palette entries, width 10: 2 bytes of bits per row
    // padded to 4; bottom row first.
    Bytes b = {'B', 'M'};
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 14 + 12 + 6);
    Put32(b, 12);
    Put16(b, 10);
    Put16(b, 2);
    Put16(b, 1);
    Put16(b, 1);
    const Bytes palette = {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0};
    b.insert(b.end(), palette.begin(), palette.end());
    // The highest bit is the leftmost pixel. 0x80 0x40 sets pixels 0 and 9, and 0x01 0xC0 sets
    // pixels 7, 8 and 9; the low six bits of the second byte lie beyond width 10.
    const Bytes rows = {0x80, 0x40, 0, 0,  /* bottom */ 0x01, 0xC0, 0, 0 /* top */};
    b.insert(b.end(), rows.begin(), rows.end());
    RzPixelImage *image = ReadBytes(b);
    ASSERT_NE(image, nullptr);
    // One-bit files are widened to depth 4, one index per byte.
    EXPECT_EQ(image->depth, 4);
    EXPECT_EQ(Rgba(image->palette), (Bytes{0x30, 0x20, 0x10, 255}));
    EXPECT_EQ(Rgba(image->palette + 4), (Bytes{0xC0, 0xB0, 0xA0, 255}));
    const Bytes top = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
    const Bytes bottom = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(Bytes(image->pixels, image->pixels + 10), top);
    EXPECT_EQ(Bytes(image->pixels + image->stride, image->pixels + image->stride + 10), bottom);
    RzPixelImageDelete(image);
}

TEST_F(BmpTest, SixteenBitPixelsAre565) {
    InfoBmp f;
    f.width = 2;
    f.bits = 16;
    f.pixels = {0x00, 0xF8, 0x1F, 0x07};  // 0xF800 red, 0x071F green and blue
    RzPixelImage *image = ReadBytes(f.Build());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 32);
    // Five bits of red, 31, become 31 << 3 = 0xF8: the low bits stay zero and full intensity is
    // not stretched to 255. In the next pixel the green field of 0x071F is 56, and 56 << 2 = 0xE0.
    EXPECT_EQ(Rgba(image->pixels), (Bytes{0xF8, 0, 0, 255}));
    EXPECT_EQ(Rgba(image->pixels + 4), (Bytes{0, 0xE0, 0xF8, 255}));
    RzPixelImageDelete(image);
}

TEST_F(BmpTest, ColoursUsedOutsideItsRangeReadsTheWholePalette) {
    for (RzUInt32 used : {0u, 300u, 2u}) {
        SCOPED_TRACE(used);
        InfoBmp f;
        // Counts of 0 and 300 both mean 256 entries, which puts the pixels at 1078; a count of 2
        // is taken as it is and puts them at 62.
        const RzUInt32 entries = used == 2 ? 2 : 256;
        for (RzUInt32 i = 0; i < entries; ++i) {
            f.palette.insert(f.palette.end(), {static_cast<RzUInt8>(i), 1, 2, 0});
        }
        f.coloursUsed = used;
        f.dataOffset = 14 + 40 + 4 * entries;
        // The one pixel uses the last stored entry, 255 or 1, so a palette read too short or a
        // wrong data position changes the results below.
        f.pixels = {static_cast<RzUInt8>(entries - 1), 0, 0, 0};
        RzPixelImage *image = ReadBytes(f.Build());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(Rgba(image->palette + 4 * (entries - 1)), (Bytes{2, 1, static_cast<RzUInt8>(entries - 1), 255}));
        if (entries == 2) {
            // Entries past the stored ones stay zero in all four bytes, alpha included.
            EXPECT_EQ(Rgba(image->palette + 8), (Bytes{0, 0, 0, 0}));
        }
        EXPECT_EQ(image->pixels[0], entries - 1);
        RzPixelImageDelete(image);
    }
}

TEST_F(BmpTest, RunLengthRowsAndEndOfBitmap) {
    // Width 5, height 3, bottom row first. Bottom row: a run of 3 x 7, end of
    // row. Middle row: the literal {4, 5, 6} (odd: one padding byte), 2 x 9,
    // end of row. Top row: 5 x 1, then the end-of-bitmap code.
    InfoBmp f;
    f.width = 5;
    f.height = 3;
    f.compression = 1;
    f.palette.assign(4 * 256, 0);
    // The literal's padding byte is 0xEE and not 0, so a reader that failed to skip it would take
    // it for a run count and spoil the row.
    f.pixels = {3, 7, 0, 0, 0, 3, 4, 5, 6, 0xEE, 2, 9, 0, 0, 5, 1, 0, 1};
    RzPixelImage *image = ReadBytes(f.Build());
    ASSERT_NE(image, nullptr);
    // The end-of-row code came after three pixels, so the last two keep their zeros.
    EXPECT_EQ(Bytes(Pixel(image, 0, 2), Pixel(image, 0, 2) + 5), (Bytes{7, 7, 7, 0, 0}));
    EXPECT_EQ(Bytes(Pixel(image, 0, 1), Pixel(image, 0, 1) + 5), (Bytes{4, 5, 6, 9, 9}));
    EXPECT_EQ(Bytes(Pixel(image, 0, 0), Pixel(image, 0, 0) + 5), (Bytes{1, 1, 1, 1, 1}));
    RzPixelImageDelete(image);

    // End of bitmap in the bottom row: the rows above stay zero.
    f.pixels = {2, 3, 0, 1};
    image = ReadBytes(f.Build());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Bytes(Pixel(image, 0, 2), Pixel(image, 0, 2) + 5), (Bytes{3, 3, 0, 0, 0}));
    EXPECT_EQ(Bytes(Pixel(image, 0, 0), Pixel(image, 0, 0) + 5), (Bytes{0, 0, 0, 0, 0}));
    RzPixelImageDelete(image);
}

TEST_F(BmpTest, TruncatedOrCorruptFilesFailCleanly) {
    // A plain 4 x 2 file at 8 bits, 1078 bytes before the pixels and 1086 in all. Rows of 4 bytes
    // need no padding. Each case below changes one thing or a few in a fresh copy.
    auto valid = [] {
        InfoBmp f;
        f.width = 4;
        f.height = 2;
        f.palette.assign(4 * 256, 0);
        f.pixels.assign(8, 1);
        return f;
    };
    std::vector<ReadFailure> cases;
    Bytes magic = valid().Build();
    magic[1] = 'A';
    cases.push_back({"bad magic", magic, 0x80000009u});
    Bytes full = valid().Build();
    // The cuts fall in the file header, in the info header's size field, right after the bit
    // count, in the palette, and one byte before the end of the pixels. Each must give the
    // end-of-stream error.
    for (std::size_t cut : {std::size_t{3}, std::size_t{17}, std::size_t{30}, std::size_t{54 + 100}, full.size() - 1}) {
        cases.push_back({"truncated", Bytes(full.begin(), full.begin() + static_cast<long>(cut)), 5u});
    }
    InfoBmp f = valid();
    f.compression = 2;
    cases.push_back({"4-bit run length", f.Build(), 0x80000009u});
    f = valid();
    f.compression = 3;
    cases.push_back({"bit fields at 8 bits", f.Build(), 0x80000009u});
    f = valid();
    f.bits = 2;
    cases.push_back({"2 bits", f.Build(), 0x80000008u});
    f = valid();
    f.height = -2;
    cases.push_back({"top-down rows", f.Build(), 0x80000009u});
    f = valid();
    f.width = 0;
    cases.push_back({"zero width", f.Build(), 0x80000009u});
    f = valid();
    f.infoSize = 20;
    cases.push_back({"unknown header size", f.Build(), 0x80000009u});
    f = valid();
    f.infoSize = 64;
    cases.push_back({"longer header with a palette", f.Build(), 0x80000009u});
    f = valid();
    // 24 bits and no palette, because a longer header combined with a palette is refused with
    // another code, as the case above shows. Here the reader has to run into the end of the file
    // instead.
    f.bits = 24;
    f.palette.clear();
    f.pixels.assign(24, 0);
    Bytes huge = f.Build();
    // Patched into the finished bytes: through infoSize, Build would grow the file to about 4 GB.
    RzStoreLE32(huge.data() + 14, 0xFFFFFFF0u);
    cases.push_back({"header size past the file", huge, 5u});
    f = valid();
    // 65536 x 65536 x 4 bytes is 2^34, more than 32 bits hold. The code is the allocation's and
    // not end of stream, since RztBmpStreamHoldsRows lets rows beyond the largest image through
    // for the allocation to refuse.
    f.width = 0x10000;
    f.height = 0x10000;
    f.bits = 32;
    f.palette.clear();
    cases.push_back({"dimensions too large", f.Build(), 0x80000013u});
    f = valid();
    // One row alone is too large here: 0x7FFFFFFF x 4 bytes does not fit 32 bits, though the pixel
    // count does.
    f.width = 0x7FFFFFFF;
    f.height = 1;
    f.bits = 32;
    f.palette.clear();
    cases.push_back({"row too large", f.Build(), 0x80000013u});
    f = valid();
    f.compression = 1;
    f.pixels = {9, 1, 0, 0};  // a run past the row buffer of 8 bytes
    cases.push_back({"run past the row", f.Build(), 0x8000001au});
    // Announces 200 literal bytes but supplies 3. The expected code is that of a bad row and not
    // of a short file, so the length has to be checked against the row before the bytes are read.
    f.pixels = {0, 200, 1, 2, 3};
    cases.push_back({"literal past the row", f.Build(), 0x8000001au});
    // Code 0, 2 moves the position within the bitmap, which the reader does not support; it is
    // refused as an unsupported file, not as a corrupt one.
    f.pixels = {0, 2, 1, 1};
    cases.push_back({"delta", f.Build(), 0x80000009u});
    // A run fills two of the four pixels, and then neither an end-of-row nor an end-of-bitmap code
    // follows.
    f.pixels = {2, 1};
    cases.push_back({"run-length data ends", f.Build(), 5u});

    imagefiletest::ExpectReadFailures(cases, RztBmpImageRead, "t.bmp");
}

// Headers of 16384 × 16384 pixels (256 MB as an image) followed by a few
// bytes: each is refused before anything of the image's size is asked for.
TEST_F(BmpTest, RowsTheFileCannotHoldAreRefusedBeforeTheImageIsMade) {
    struct Case {
        const char *what;
        RzUInt32 bits;
        RzUInt32 compression;
        Bytes pixels;
        RzUInt32 code;
    } cases[] = {
        {"1 bit, bit fields", 1, 3, {}, 0x80000009u},
        {"4 bits, an unknown compression", 4, 7, {}, 0x80000009u},
        {"16 bits, a JPEG", 16, 4, {}, 0x80000009u},
        {"run length ending the bitmap at once", 8, 1, {0, 1}, 5u},
        {"run length of two full runs", 8, 1, {255, 7, 255, 7, 0, 0, 0, 1}, 5u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InfoBmp f;
        f.width = 16384;
        f.height = 16384;
        f.bits = c.bits;
        f.compression = c.compression;
        f.coloursUsed = 1;
        // One 4-byte entry, matching coloursUsed, for the palette depths; a 16-bit file has none.
        f.palette.assign(c.bits <= 8 ? 4 : 0, 0);
        f.pixels = c.pixels;
        // Reset for each case, so the check below sees just the requests made by this read.
        rztest::Allocator().largestRequest = 0;
        EXPECT_EQ(ReadBytes(f.Build()), nullptr);
        EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), c.code);
        // At 8 bits the image would take 268435456 bytes, so a request for it cannot pass this
        // bound, while one row of 16384 bytes still can.
        EXPECT_LT(rztest::Allocator().largestRequest, 65536u);
        EXPECT_EQ(Files().openFiles, 0);
    }
    // Run-length rows within what the file's bytes can give still read: 64
    // rows of 256 pixels from 129 two-byte codes.
    InfoBmp f;
    f.width = 256;
    f.height = 64;
    f.compression = 1;
    f.coloursUsed = 1;
    f.palette.assign(4, 0);
    // A run count is one byte, so 256 pixels take two runs, 255 + 1. With the end-of-row codes
    // added below, the stream is 132 bytes for 16384 pixels, about 124 per byte; a full run gives
    // 255 from two bytes, or 127.5, so the data stays just within what run-length coding can
    // yield.
    f.pixels = {255, 3, 1, 3, 0, 0};
    for (int row = 1; row < 64; ++row) {
        f.pixels.insert(f.pixels.end(), {0, 0});
    }
    RzPixelImage *image = ReadBytes(f.Build());
    ASSERT_NE(image, nullptr);
    // Pixels 254 and 255 of the bottom row lie on either side of the seam between the two runs.
    EXPECT_EQ(Bytes(Pixel(image, 254, 63), Pixel(image, 254, 63) + 2), (Bytes{3, 3}));
    EXPECT_EQ(*Pixel(image, 0, 0), 0);
    RzPixelImageDelete(image);
}

// An 8-bit file makes the reader fill a palette as well as pixel rows. The source image is deleted
// before the check, so it is not among what remains afterwards.
TEST_F(BmpTest, OutOfMemoryWhileReadingLeavesNothing) {
    RzPixelImage *image = PatternImage(5, 3, 8);
    ASSERT_EQ(RztBmpImageWrite(image, "out.bmp"), image);
    RzPixelImageDelete(image);
    imagefiletest::ExpectReadSurvivesOutOfMemory(RztBmpImageRead, "out.bmp");
}

// Here the reader and writer are reached only through the registry, picked by the extension of the
// name. The 32-bit image passes through a 24-bit file and still compares equal because the
// pattern's alpha is 255.
TEST_F(BmpTest, RegisteredFormatReadsAndWritesByExtension) {
    ASSERT_TRUE(RzPixelImageAddFileFormat("bmp", RztBmpImageRead, RztBmpImageWrite));
    RzPixelImage *image = PatternImage(4, 4, 32);
    ASSERT_EQ(RzPixelImageSaveFile(image, "pic.bmp"), image);
    RzPixelImage *back = RzPixelImageRead("pic.bmp");
    ASSERT_NE(back, nullptr);
    ExpectSamePixels(image, back);
    RzPixelImageDelete(back);
    RzPixelImageDelete(image);
}

TEST_F(BmpTest, WriterRefusesImagesItCannotWrite) {
    // RzPixelImageNew alone allocates no pixels; that takes RzPixelImageAllocPixels. A refused
    // write leaves the image with the caller, which is why it is still deleted at the end.
    RzPixelImage *image = RzPixelImageNew(2, 2, 8);  // no pixels
    EXPECT_EQ(RztBmpImageWrite(image, "x.bmp"), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), 0x80000016u);
    EXPECT_EQ(RztBmpImageWrite(nullptr, "x.bmp"), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), 0x80000016u);
    RzPixelImageDelete(image);
}

}  // namespace
