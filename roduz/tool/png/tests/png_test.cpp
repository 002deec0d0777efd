// PNG files: round trips through the writer, files that only libpng's own
// writer makes here (2-bit palettes, 16-bit channels, grey with alpha), and
// truncated or corrupt files.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "badevice.h"
#include "baimage.h"
#include "imagefiletest.h"
#include "rztestsupport.h"
#include "rztpng.h"

namespace {

using imagefiletest::Bytes;
using imagefiletest::Rgba;
using rztest::Files;
using rztest::TakeError;

using PngTest = imagefiletest::ImageFileTest;

// A growing byte buffer in plain data, filled by libpng's write callback.
struct RawBuffer {
    // Grown with std::realloc by AppendBytes. Whoever passed the buffer to WriteWithLibpng
    // releases it with std::free once the bytes are copied out.
    RzUInt8 *bytes;
    // Bytes in use, which is also the offset where the next write lands.
    std::size_t size;
};

// libpng calls this once per piece of output, so a file arrives in many small appends. The target
// is the pointer registered with png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t n) {
    RawBuffer *out = static_cast<RawBuffer *>(png_get_io_ptr(png));
    // realloc on a null pointer allocates, so a buffer that starts as {nullptr, 0} needs no
    // special case for the first append.
    out->bytes = static_cast<RzUInt8 *>(std::realloc(out->bytes, out->size + n));
    std::memcpy(out->bytes + out->size, data, n);
    out->size += n;
}

// Writes a one-row-per-pointer image with libpng's defaults; rows hold the
// file's own packed layout. Holds only plain data across libpng's jumps.
bool WriteWithLibpng(RawBuffer *out, png_uint_32 width, png_uint_32 height, int bitDepth, int colourType,
                     const png_color *palette, int entries, png_bytep *rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first called. An error inside libpng later jumps back here with a
    // non-zero value, so this branch frees both structs and reports failure. png and info are set
    // before this point and not changed after it, so they still hold good values after a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Grey and RGB files pass a null palette and get no PLTE chunk.
    if (palette != nullptr) {
        png_set_PLTE(png, info, palette, entries);
    }
    png_write_info(png, info);
    // Needs one pointer per row, as many as the height in the header. No transformation is set, so
    // 16-bit samples must already lie high byte first.
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Makes a file one row high. rowBytes is taken by value because libpng wants non-const row
// pointers. The vectors stay in this function, outside the one that calls setjmp, and the malloc'd
// output is copied into Bytes before it is freed.
Bytes LibpngFile(png_uint_32 width, int bitDepth, int colourType, const std::vector<png_color> &palette,
                 Bytes rowBytes) {
    RawBuffer out = {nullptr, 0};
    png_bytep rows[1] = {rowBytes.data()};
    // An empty palette vector becomes a null pointer, which is how WriteWithLibpng knows to leave
    // out PLTE.
    const bool ok = WriteWithLibpng(&out, width, 1, bitDepth, colourType, palette.empty() ? nullptr : palette.data(),
                                    static_cast<int>(palette.size()), rows);
    EXPECT_TRUE(ok);
    Bytes file(out.bytes, out.bytes + out.size);
    std::free(out.bytes);
    return file;
}

// Replaces the contents of "t.png" in the test file store and reads them back by name. The caller
// deletes the image and, on null, takes the pending error.
RzPixelImage *ReadBytes(const Bytes &bytes) {
    Files().files["t.png"] = bytes;
    return RztPngImageRead("t.png");
}


// Builds an image whose pixels and palette entries vary with position, so shifted rows, swapped
// channels or a lost alpha show up in a comparison. The caller deletes it.
RzPixelImage *PatternImage(RzInt32 width, RzInt32 height, RzInt32 depth) {
    RzPixelImage *image = RzPixelImageNew(width, height, depth);
    EXPECT_EQ(RzPixelImageAllocPixels(image), image);
    const RzInt32 entries = RzPixelImagePaletteEntries(depth);
    for (RzInt32 i = 0; i < entries; ++i) {
        // Values wrap at 256: entry 60 has red 300, stored as 44. Entry 0 is {0, 60, 255, 0},
        // unlike an opaque grey ramp, so a reader that ignored the file's palette would be
        // noticed.
        const RzUInt8 entry[4] = {static_cast<RzUInt8>(i * 5), static_cast<RzUInt8>(i ^ 0x3C),
                                  static_cast<RzUInt8>(255 - i), static_cast<RzUInt8>(i * 11)};
        std::memcpy(image->palette + 4 * i, entry, 4);
    }
    // A 4-bit image still uses one byte per pixel in memory, so its row is width bytes long, just
    // as at 8 bits.
    const RzInt32 rowBytes = depth == 32 ? 4 * width : width;
    for (RzInt32 y = 0; y < height; ++y) {
        for (RzInt32 i = 0; i < rowBytes; ++i) {
            const RzUInt8 v = static_cast<RzUInt8>(i * 29 + y * 3);
            // Indices are reduced to the palette's range: at depth 4, i = 1 and y = 0 give 29 % 16
            // = 13. At depth 32 the modulo is not evaluated. Rows are found through the stride,
            // which need not equal rowBytes.
            image->pixels[image->stride * y + i] = depth == 32 ? v : static_cast<RzUInt8>(v % entries);
        }
    }
    return image;
}

// The odd width matters at depth 4: seven pixels pack into 28 bits, so each file row ends in a
// half-used byte that must not turn into an eighth pixel.
TEST_F(PngTest, WriteThenReadKeepsPixelsPaletteAndAlpha) {
    for (RzInt32 depth : {4, 8, 32}) {
        SCOPED_TRACE(depth);
        RzPixelImage *image = PatternImage(7, 3, depth);
        ASSERT_EQ(RztPngImageWrite(image, "out.png"), image);
        RzPixelImage *back = RztPngImageRead("out.png");
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->depth, depth);
        ASSERT_EQ(back->width, 7);
        ASSERT_EQ(back->height, 3);
        const RzInt32 rowBytes = depth == 32 ? 28 : 7;
        // Compared row by row over rowBytes only, since bytes between the end of a row and the
        // stride are not image data.
        for (RzInt32 y = 0; y < 3; ++y) {
            EXPECT_EQ(0, std::memcmp(back->pixels + back->stride * y, image->pixels + image->stride * y,
                                     static_cast<std::size_t>(rowBytes)));
        }
        if (depth != 32) {
            EXPECT_EQ(0, std::memcmp(back->palette, image->palette,
                                     4 * static_cast<std::size_t>(RzPixelImagePaletteEntries(depth))));
        }
        RzPixelImageDelete(back);
        RzPixelImageDelete(image);
    }
    EXPECT_EQ(Files().openFiles, 0);
}

TEST_F(PngTest, ColourTypesAndBitDepthsOfOtherWriters) {
    // A 2-bit palette file: a 4-bit image with the file's 4 entries followed
    // by the grey ramp.
    const std::vector<png_color> four = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    // 0x1B is 00 01 10 11 in binary, so with the leftmost pixel in the high bits the single byte
    // holds indices 0, 1, 2 and 3.
    RzPixelImage *image = ReadBytes(LibpngFile(4, 2, PNG_COLOR_TYPE_PALETTE, four, {0x1B}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 4);
    EXPECT_EQ(Bytes(image->pixels, image->pixels + 4), (Bytes{0, 1, 2, 3}));
    EXPECT_EQ(Rgba(image->palette + 4 * 3), (Bytes{100, 110, 120, 255}));
    // Entry 4 is the first one the file does not supply. The ramp uses the entry's own index as
    // its grey level and does not restart at 0.
    EXPECT_EQ(Rgba(image->palette + 4 * 4), (Bytes{4, 4, 4, 255}));
    EXPECT_EQ(Rgba(image->palette + 4 * 15), (Bytes{15, 15, 15, 255}));
    RzPixelImageDelete(image);

    // One-pixel files. Where samples are 16 bits, the expected channel equals the high byte: 0x12
    // 0x34 gives 0x12. In the 4-bit grey row the pixel is the high nibble, 15, which must be
    // scaled to 255 and not kept as 15.
    struct Case {
        const char *what;
        int bitDepth, colourType;
        Bytes row;
        RzInt32 depth;
        Bytes firstPixel;  // RGBA for depth 32, else {index}
    } cases[] = {
        {"16-bit RGB", 16, PNG_COLOR_TYPE_RGB, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 32, {0x12, 0x56, 0x9A, 255}},
        {"16-bit RGBA", 16, PNG_COLOR_TYPE_RGB_ALPHA, {1, 0, 2, 0, 3, 0, 4, 0}, 32, {1, 2, 3, 4}},
        {"8-bit grey with alpha", 8, PNG_COLOR_TYPE_GRAY_ALPHA, {77, 33}, 32, {77, 77, 77, 33}},
        {"4-bit grey", 4, PNG_COLOR_TYPE_GRAY, {0xF0}, 8, {255}},
        {"16-bit grey", 16, PNG_COLOR_TYPE_GRAY, {0xAB, 0xCD}, 8, {0xAB}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        image = ReadBytes(LibpngFile(1, c.bitDepth, c.colourType, {}, c.row));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->depth, c.depth);
        if (c.depth == 32) {
            EXPECT_EQ(Rgba(image->pixels), c.firstPixel);
        } else {
            // The palette of a grey file is a grey ramp, so the index is the grey level itself.
            EXPECT_EQ(image->pixels[0], c.firstPixel[0]);
        }
        RzPixelImageDelete(image);
    }
}

// Golden files, written here byte by byte from the PNG layout: chunks of
// {length (big-endian), type, data, CRC-32 of type and data}; the image data
// is a zlib stream of one stored deflate block holding each row behind its
// filter byte 0.
struct PngFile {
    // Starts with the eight-byte PNG signature. Each call appends at once, so the order of the
    // calls is the order of the chunks: Header comes first and End last.
    Bytes bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

    // Bit-by-bit CRC-32 that returns the register without the final inversion; Chunk applies that
    // itself.
    static RzUInt32 Crc(const RzUInt8 *p, std::size_t n, RzUInt32 crc = 0xFFFFFFFFu) {
        for (std::size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            // Subtracting the low bit from 0 gives an all-ones mask when it is set and 0
            // otherwise, so the polynomial is applied without a branch.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        return crc;
    }
    static void Be32(Bytes &b, RzUInt32 v) {
        // Most significant byte first: 13 becomes 0, 0, 0, 13.
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<RzUInt8>(v >> shift));
    }
    // The length counts only the data, while the CRC covers type and data, so type and data are
    // joined first. A chunk takes 12 bytes more than its data: the 13-byte IHDR adds 25. type must
    // have at least four characters.
    PngFile &Chunk(const char *type, const Bytes &data) {
        Be32(bytes, static_cast<RzUInt32>(data.size()));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        bytes.insert(bytes.end(), typed.begin(), typed.end());
        Be32(bytes, Crc(typed.data(), typed.size()) ^ 0xFFFFFFFFu);
        return *this;
    }
    PngFile &Header(RzUInt32 width, RzUInt32 height, RzUInt8 bitDepth, RzUInt8 colourType) {
        Bytes d;
        Be32(d, width);
        Be32(d, height);
        d.insert(d.end(), {bitDepth, colourType, 0, 0, 0});  // deflate, adaptive filters, no interlace
        return Chunk("IHDR", d);
    }
    // raw must already hold a filter byte before each row. All of it goes into one stored block,
    // whose length field has 16 bits, so raw may not exceed 65535 bytes.
    PngFile &Data(const Bytes &raw) {
        Bytes z = {0x78, 0x01, 0x01};  // zlib header; final stored block
        const RzUInt32 n = static_cast<RzUInt32>(raw.size());
        // The block length and its complement, low byte first: eight raw bytes give 08 00 F7 FF.
        z.insert(z.end(), {static_cast<RzUInt8>(n), static_cast<RzUInt8>(n >> 8), static_cast<RzUInt8>(~n),
                           static_cast<RzUInt8>(~n >> 8)});
        z.insert(z.end(), raw.begin(), raw.end());
        // Adler-32 over the uncompressed bytes, stored high byte first unlike the block length.
        // For the single byte 0, a and b both end at 1, giving 0x00010001.
        RzUInt32 a = 1, b = 0;
        for (RzUInt8 v : raw) {
            a = (a + v) % 65521;
            b = (b + a) % 65521;
        }
        Be32(z, (b << 16) | a);
        return Chunk("IDAT", z);
    }
    Bytes End() { return Chunk("IEND", {}).bytes; }
};

// The raw data is two rows of filter byte 0 and three indices. tRNS is shorter than PLTE, so the
// third entry has no alpha in the file and must come out opaque.
TEST_F(PngTest, GoldenPaletteFileWithTransparency) {
    // 3 x 2, 8-bit palette of three entries, the first two with alphas.
    const Bytes file = PngFile()
                           .Header(3, 2, 8, 3)
                           .Chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255})
                           .Chunk("tRNS", {128, 64})
                           .Data({0, 0, 1, 2, 0, 2, 1, 0})
                           .End();
    RzPixelImage *image = ReadBytes(file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->depth, 8);
    EXPECT_EQ(Bytes(image->pixels, image->pixels + 3), (Bytes{0, 1, 2}));
    // The second row starts at stride, which may lie beyond the three pixels of the first.
    EXPECT_EQ(Bytes(image->pixels + image->stride, image->pixels + image->stride + 3), (Bytes{2, 1, 0}));
    EXPECT_EQ(Rgba(image->palette), (Bytes{255, 0, 0, 128}));
    EXPECT_EQ(Rgba(image->palette + 4), (Bytes{0, 255, 0, 64}));
    EXPECT_EQ(Rgba(image->palette + 8), (Bytes{0, 0, 255, 255}));
    EXPECT_EQ(Rgba(image->palette + 4 * 3), (Bytes{3, 3, 3, 255}));  // the grey ramp goes on
    EXPECT_EQ(Rgba(image->palette + 4 * 255), (Bytes{255, 255, 255, 255}));
    RzPixelImageDelete(image);
}

// Six colour bytes after the filter byte become two four-byte pixels, so the second pixel starts
// at offset 4 and not 3.
TEST_F(PngTest, GoldenRgbFileGetsOpaqueAlpha) {
    const Bytes file = PngFile().Header(2, 1, 8, 2).Data({0, 10, 20, 30, 40, 50, 60}).End();
    RzPixelImage *image = ReadBytes(file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 32);
    EXPECT_EQ(Rgba(image->pixels), (Bytes{10, 20, 30, 255}));
    EXPECT_EQ(Rgba(image->pixels + 4), (Bytes{40, 50, 60, 255}));
    RzPixelImageDelete(image);
}

TEST_F(PngTest, ChunksTheImageDoesNotUseAreSkippedUnread) {
    // Text, a private chunk and gamma around the data: the pixels are the
    // same as without them.
    const Bytes skipped = PngFile()
                              .Header(2, 1, 8, 2)
                              .Chunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'q', 'g'})
                              .Chunk("prVt", Bytes(3000, 7))
                              .Data({0, 10, 20, 30, 40, 50, 60})
                              .Chunk("gAMA", {0, 0, 0xB1, 0x8F})
                              .End();
    RzPixelImage *image = ReadBytes(skipped);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Rgba(image->pixels + 4), (Bytes{40, 50, 60, 255}));
    RzPixelImageDelete(image);
    // A chunk claiming 1 GB that the file does not hold ends at the end of
    // the file (the stream's end-of-file error), not for want of memory.
    Bytes longer = PngFile().Header(1, 1, 8, 0).bytes;
    // The length 0x40000000 is followed by a type and only three data bytes.
    longer.insert(longer.end(), {0x40, 0, 0, 0, 's', 'P', 'L', 'T', 1, 2, 3});
    EXPECT_EQ(ReadBytes(longer), nullptr);
    const RzErrorInfo e = TakeError();
    // The pending error must be the core stream's own, not one under the PNG plugin's id.
    EXPECT_EQ(e.pluginId, RZ_PLUGIN_CORE);
    EXPECT_EQ(e.code, RZ_CORE_ERR_END_OF_STREAM);
    EXPECT_EQ(Files().openFiles, 0);
}

TEST_F(PngTest, TruncatedOrCorruptFilesFailCleanly) {
    RzPixelImage *image = PatternImage(16, 16, 32);
    ASSERT_EQ(RztPngImageWrite(image, "out.png"), image);
    RzPixelImageDelete(image);
    const Bytes full = Files().written["out.png"];
    struct Case {
        const char *what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // The cuts fall inside the signature (4), inside the IHDR data just after the width (20), and
    // inside the type of the next chunk (40). The last one removes the 12-byte IEND and one byte
    // of the CRC before it.
    for (std::size_t cut : {std::size_t{4}, std::size_t{20}, std::size_t{40}, full.size() / 2, full.size() - 13}) {
        cases.push_back({"truncated", Bytes(full.begin(), full.begin() + static_cast<long>(cut))});
    }
    Bytes signature = full;
    signature[1] = 'Q';
    cases.push_back({"bad signature", signature});
    Bytes crc = full;
    // IHDR ends at offset 33 and the next chunk's length at 37, so byte 40 is the fourth letter of
    // that chunk's type, which its CRC also covers.
    crc[40] ^= 0xFF;  // inside the first data chunk
    cases.push_back({"corrupt data", crc});
    Bytes huge = full;
    // The width is at offsets 16 to 19, high byte first. The header's CRC is not recomputed, so
    // more than one check can refuse this file.
    huge[16] = 0x7F;  // width 0x7F000010
    cases.push_back({"huge width", huge});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadBytes(c.bytes), nullptr);
        const RzErrorInfo e = TakeError();
        // The cases fail at different stages, so no single code is expected here.
        EXPECT_NE(static_cast<RzUInt32>(e.code), 0x80000000u);
        EXPECT_EQ(Files().openFiles, 0);
    }
    EXPECT_EQ(RztPngImageRead(nullptr), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), 0x80000016u);
}

TEST_F(PngTest, ImageLargerThanTheFileCouldInflateToIsRefusedBeforeItIsMade) {
    // Headers of 1 GB and of more than the largest image, followed by one
    // filter byte of data: both fail as short files, neither as out of
    // memory (the image is never made).
    for (RzUInt32 side : {16384u, 30000u}) {
        SCOPED_TRACE(side);
        // Taken before the read, so the later comparison shows that a refused file leaves no block
        // allocated.
        const long live = rztest::Allocator().liveBlocks;
        EXPECT_EQ(ReadBytes(PngFile().Header(side, side, 8, 6).Data({0}).End()), nullptr);
        EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), 0x8000001au);
        EXPECT_EQ(rztest::Allocator().liveBlocks, live);
        EXPECT_EQ(Files().openFiles, 0);
    }
    // The bound counts the file's own bits per pixel: a blank 1-bit image
    // deflates to far less than its 8-bit image takes, and still reads.
    const png_uint_32 side = 2048;
    // Eight pixels share a byte, so a row is 256 bytes.
    std::vector<Bytes> rows(side, Bytes(side / 8, 0));
    std::vector<png_bytep> pointers;
    // The pointers stay valid because neither rows nor its inner vectors change size afterwards.
    for (Bytes &row : rows) pointers.push_back(row.data());
    RawBuffer out = {nullptr, 0};
    ASSERT_TRUE(WriteWithLibpng(&out, side, side, 1, PNG_COLOR_TYPE_GRAY, nullptr, 0, pointers.data()));
    const Bytes file(out.bytes, out.bytes + out.size);
    std::free(out.bytes);
    // Checks that the file really tests the bound. Deflate expands by at most about 1032 to 1, so
    // 4194304 one-byte pixels would need at least 4065 file bytes; this file must be smaller. At
    // one bit per pixel the inflated data is only 257 * 2048 = 526336 bytes.
    EXPECT_GT(std::size_t{side} * side, file.size() * 1032);
    RzPixelImage *image = ReadBytes(file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2048);
    EXPECT_EQ(image->height, 2048);
    EXPECT_EQ(image->pixels[image->stride * 2047 + 2047], 0);
    RzPixelImageDelete(image);
}

TEST_F(PngTest, WritingWithoutANameOrImageFails) {
    RzPixelImage *image = PatternImage(2, 2, 8);
    EXPECT_EQ(RztPngImageWrite(image, nullptr), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), 0x80000016u);
    EXPECT_EQ(RztPngImageWrite(nullptr, "x.png"), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), 0x80000016u);
    // A failed write leaves the image with the caller, who still has to delete it.
    RzPixelImageDelete(image);
}

TEST_F(PngTest, OutOfMemoryLeavesNothingBehind) {
    for (bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "read" : "write");
        RzPixelImage *image = PatternImage(5, 3, 8);
        if (reading) {
            // The input file is made before the sweep, so only the read itself runs under failing
            // allocations.
            ASSERT_EQ(RztPngImageWrite(image, "out.png"), image);
        }
        rztest::OutOfMemoryOptions oom;
        oom.limit = 200;
        oom.afterFailure = [](long n) { EXPECT_EQ(Files().openFiles, 0) << n; };
        rztest::OutOfMemorySweep(
            [&] {
                // The baseline is taken inside the body, so it is fresh for each run.
                const long live = rztest::Allocator().liveBlocks;
                RzPixelImage *result = reading ? RztPngImageRead("out.png") : RztPngImageWrite(image, "new.png");
                if (result == nullptr) return false;
                // Only a read creates a new image. A write returns the image it was given, which
                // later runs use again and which is deleted after the sweep.
                if (reading) RzPixelImageDelete(result);
                EXPECT_EQ(rztest::Allocator().liveBlocks, live);
                EXPECT_EQ(Files().openFiles, 0);
                return true;
            },
            oom);
        RzPixelImageDelete(image);
    }
}

}  // namespace
