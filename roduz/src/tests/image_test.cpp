// Images: pixel blocks and strides, depth conversions, alpha from masks,
// gamma, the file-format registry and the search path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "badevice.h"
#include "baimage.h"
#include "rztestsupport.h"

namespace {

using rztest::TakeError;

// Every fixture runs with plain entry allocation, so an image left alive
// shows up as a live block at shut-down.
class ImageTest : public rztest::EngineTest {
protected:
    // Files live in memory: tests put contents into rztest::Files() by name, and ReadTest opens
    // those names through the engine's file table.
    ImageTest() {
        options.bootFlags = 1;
        options.memoryFiles = true;
    }
};


// The header and its pixels are allocated in two steps. EXPECT is used because gtest's ASSERT
// macros cannot stand in a function that returns a value. Pixel contents are not set here, so a
// test must fill whatever it later compares. The caller releases the image with
// RzPixelImageDelete.
RzPixelImage *MakeImage(RzInt32 width, RzInt32 height, RzInt32 depth) {
    RzPixelImage *image = RzPixelImageNew(width, height, depth);
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(RzPixelImageAllocPixels(image), image);
    return image;
}

// Depths 4 and 8 both use one byte per pixel, depth 32 uses four. With stride 8, pixel (2, 1) of
// an 8-bit image is at byte 8 + 2 = 10; with stride 16, pixel (1, 1) of a 32-bit image is at byte
// 16 + 4 = 20.
RzUInt8 *PixelAt(RzPixelImage *image, RzInt32 x, RzInt32 y) {
    return image->pixels + image->stride * y + (image->depth == 32 ? 4 * x : x);
}

// Entries are four bytes in the order r, g, b, a, so entry 200 starts at byte 800. The index is
// not checked: keep it below 16 for 4-bit images and below 256 for 8-bit ones.
void SetEntry(RzPixelImage *image, RzInt32 index, RzUInt8 r, RzUInt8 g, RzUInt8 b, RzUInt8 a) {
    RzUInt8 *entry = image->palette + 4 * index;
    entry[0] = r;
    entry[1] = g;
    entry[2] = b;
    entry[3] = a;
}

// Gathers the four channels into one value, so that a failed comparison prints the whole colour.
std::vector<RzUInt8> Rgba(const RzUInt8 *p) { return {p[0], p[1], p[2], p[3]}; }

// ---------------------------------------------------------------------------
// Pixel blocks

TEST_F(ImageTest, StrideAndPalettePlacementByDepth) {
    // Strides are rounded up to a multiple of 4: 5 bytes become 8 and 1 becomes 4, while 5 × 4 =
    // 20 and 4 × 4 = 16 already fit. The 4-bit case also gives 8, since its pixels take a byte
    // each; packed in pairs, five of them would fit in 4.
    struct Case {
        RzInt32 width, height, depth, stride;
        bool palette;
    } cases[] = {
        {5, 3, 4, 8, true}, {5, 3, 8, 8, true}, {5, 3, 32, 20, false}, {1, 1, 8, 4, true}, {4, 2, 32, 16, false},
    };
    for (const Case &c : cases) {
        RzPixelImage *image = MakeImage(c.width, c.height, c.depth);
        EXPECT_EQ(image->stride, c.stride) << c.width << "x" << c.height << "x" << c.depth;
        EXPECT_TRUE(image->flags & RZ_IMAGE_OWNS_PIXELS);
        if (c.palette) {
            // The palette shares the pixel block and starts right behind the last row, at byte 8 ×
            // 3 = 24 for the 5x3 image.
            EXPECT_EQ(image->palette, image->pixels + c.stride * c.height);
        } else {
            EXPECT_EQ(image->palette, nullptr);
        }
        // Freeing the pixels leaves the header alive. The palette pointed into the released block,
        // so it has to be cleared together with the pixel pointer, and the ownership flag must go
        // before the header is deleted.
        RzPixelImageFreePixels(image);
        EXPECT_EQ(image->pixels, nullptr);
        EXPECT_EQ(image->palette, nullptr);
        EXPECT_FALSE(image->flags & RZ_IMAGE_OWNS_PIXELS);
        RzPixelImageDelete(image);
    }
}

// A bad depth has its own code; zero, negative and oversized dimensions share the out-of-memory
// code. Width 0x7FFFFFFF at depth 8 rounds up to a stride of 0x80000000, one more than a signed
// 32-bit number can hold.
TEST_F(ImageTest, BadSizesAreRefusedBeforeAllocating) {
    struct Case {
        RzInt32 width, height, depth;
        RzUInt32 code;
    } cases[] = {
        {4, 4, 16, RZ_ERR_BAD_IMAGE_DEPTH},
        {0, 4, 32, RZ_ERR_NO_MEMORY},
        {4, -1, 8, RZ_ERR_NO_MEMORY},
        // 0x40000000 pixels of 4 bytes: the stride alone overflows 32 bits.
        {0x40000000, 1, 32, RZ_ERR_NO_MEMORY},
        // Each size fits, the product (16 GB) does not.
        {0x10000, 0x10000, 32, RZ_ERR_NO_MEMORY},
        {0x7FFFFFFF, 0x7FFFFFFF, 8, RZ_ERR_NO_MEMORY},
        // Stride × height would overflow 64 bits: the stride is refused first.
        {0x7FFFFFFF, 0x7FFFFFFF, 32, RZ_ERR_NO_MEMORY},
    };
    for (const Case &c : cases) {
        RzPixelImage *image = RzPixelImageNew(c.width, c.height, c.depth);
        ASSERT_NE(image, nullptr);
        // Counted after the header has been allocated, so that the comparison below covers the
        // pixel allocation alone.
        const long callsBefore = rztest::Allocator().totalCalls;
        EXPECT_EQ(RzPixelImageAllocPixels(image), nullptr) << c.width << "x" << c.height;
        // The first argument is the plugin id, the second the code within it.
        rztest::ExpectError(0, c.code);
        EXPECT_EQ(rztest::Allocator().totalCalls, callsBefore);
        EXPECT_EQ(image->pixels, nullptr);
        RzPixelImageDelete(image);
    }
}

// ---------------------------------------------------------------------------
// Conversions

TEST_F(ImageTest, FourToEightCopiesIndicesAndSixteenPaletteEntries) {
    RzPixelImage *source = MakeImage(3, 2, 4);
    RzPixelImage *destination = MakeImage(3, 2, 8);
    for (RzInt32 i = 0; i < 16; ++i) {
        SetEntry(source, i, static_cast<RzUInt8>(i), static_cast<RzUInt8>(2 * i), static_cast<RzUInt8>(3 * i), 255);
    }
    // Fills all 256 entries with a marker, so that zeros found later in entries 16 to 255 must
    // have been written by the copy.
    std::memset(destination->palette, 0xCC, 1024);
    for (RzInt32 y = 0; y < 2; ++y) {
        for (RzInt32 x = 0; x < 3; ++x) {
            *PixelAt(source, x, y) = static_cast<RzUInt8>(5 * y + x);
        }
    }
    // The flag describes the pixel values, so it has to travel with them to the destination.
    source->flags |= RZ_IMAGE_GAMMA_CORRECTED;

    ASSERT_EQ(RzPixelImageCopy(destination, source), destination);
    // Pixel (2, 1) was set to 5 × 1 + 2 = 7.
    EXPECT_EQ(*PixelAt(destination, 2, 1), 7);
    // Sixteen entries of four bytes make 64 bytes; the other 240 entries are the remaining 960.
    EXPECT_EQ(0, std::memcmp(destination->palette, source->palette, 64));
    const std::vector<RzUInt8> rest(destination->palette + 64, destination->palette + 1024);
    EXPECT_EQ(rest, std::vector<RzUInt8>(960, 0));
    EXPECT_TRUE(destination->flags & RZ_IMAGE_GAMMA_CORRECTED);
    RzPixelImageDelete(source);
    RzPixelImageDelete(destination);
}

TEST_F(ImageTest, PalettisedToTrueColourTakesPaletteColours) {
    // Both depths share one set of expected colours. At depth 4 the index 0xF9 must be cut to its
    // low nibble, 9; taken whole it would be entry 249 at byte 996, far beyond the 64 bytes of
    // sixteen entries.
    for (RzInt32 depth : {4, 8}) {
        RzPixelImage *source = MakeImage(2, 1, depth);
        SetEntry(source, 3, 10, 20, 30, 40);
        SetEntry(source, 9, 50, 60, 70, 80);
        *PixelAt(source, 0, 0) = 3;
        // A 4-bit image keeps an index per byte: a stray high nibble must
        // still name one of its 16 entries.
        *PixelAt(source, 1, 0) = depth == 4 ? 0xF9 : 9;
        RzPixelImage *destination = MakeImage(2, 1, 32);
        ASSERT_EQ(RzPixelImageCopy(destination, source), destination) << depth;
        EXPECT_EQ(Rgba(PixelAt(destination, 0, 0)), (std::vector<RzUInt8>{10, 20, 30, 40}));
        EXPECT_EQ(Rgba(PixelAt(destination, 1, 0)), (std::vector<RzUInt8>{50, 60, 70, 80}));
        RzPixelImageDelete(source);
        RzPixelImageDelete(destination);
    }
}

TEST_F(ImageTest, SameDepthCopyKeepsPaletteAndRows) {
    RzPixelImage *source = MakeImage(3, 3, 8);
    RzPixelImage *destination = MakeImage(3, 3, 8);
    for (RzInt32 i = 0; i < 256; ++i) {
        SetEntry(source, i, static_cast<RzUInt8>(i), 1, 2, 3);
    }
    // Goes by x and y instead of straight through memory because each 3-byte row is padded to 4.
    // The last step, i = 8, stores 208 at (2, 2).
    for (RzInt32 i = 0; i < 9; ++i) {
        *PixelAt(source, i % 3, i / 3) = static_cast<RzUInt8>(200 + i);
    }
    ASSERT_EQ(RzPixelImageCopy(destination, source), destination);
    EXPECT_EQ(0, std::memcmp(destination->palette, source->palette, 1024));
    EXPECT_EQ(*PixelAt(destination, 2, 2), 208);
    RzPixelImageDelete(source);
    RzPixelImageDelete(destination);
}

TEST_F(ImageTest, RefusedCopiesChangeNothing) {
    RzPixelImage *wide = MakeImage(2, 2, 32);
    RzPixelImage *indexed = MakeImage(2, 2, 8);
    RzPixelImage *small = MakeImage(1, 2, 32);
    RzPixelImage *bare = RzPixelImageNew(2, 2, 32);
    // Pixels the image does not own, described with a stride shorter than a row.
    RzUInt8 foreignPixels[16] = {};
    // Only the pointer and stride are set, not RZ_IMAGE_OWNS_PIXELS, so deleting this image must
    // leave the stack array alone. A row of two 32-bit pixels needs 8 bytes, and the stride of 4
    // cannot hold it.
    RzPixelImage *foreign = RzPixelImageNew(2, 2, 32);
    foreign->pixels = foreignPixels;
    foreign->stride = 4;
    // Source and destination get different patterns, so a copy that started before it was refused
    // would leave 0x11 where 0x22 or 0 is expected.
    std::memset(wide->pixels, 0x11, 16);
    std::memset(indexed->pixels, 0x22, indexed->stride * 2);

    struct Case {
        RzPixelImage *destination;
        RzPixelImage *source;
        RzUInt32 code;
    } cases[] = {
        {indexed, wide, RZ_ERR_BAD_IMAGE_DEPTH},      // 32 to 8
        {small, wide, RZ_ERR_IMAGE_SIZE_MISMATCH},    // sizes differ
        {bare, wide, RZ_ERR_NULL_ARGUMENT},           // destination without pixels
        {wide, bare, RZ_ERR_NULL_ARGUMENT},           // source without pixels
        {foreign, wide, RZ_ERR_IMAGE_SIZE_MISMATCH},  // rows longer than the stride
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RzPixelImageCopy(c.destination, c.source), nullptr);
        rztest::ExpectError(0, c.code);
    }
    EXPECT_EQ(*PixelAt(indexed, 1, 1), 0x22);
    // Byte 4 is the second pixel of the first row and, with a stride of 4, also the start of the
    // second row. A single copied row would already change it.
    EXPECT_EQ(foreignPixels[4], 0);
    for (RzPixelImage *image : {wide, indexed, small, bare, foreign}) {
        RzPixelImageDelete(image);
    }
}

// ---------------------------------------------------------------------------
// Alpha and gamma

TEST_F(ImageTest, MaskAlphaFromPaletteEntry) {
    RzPixelImage *image = MakeImage(2, 2, 8);
    SetEntry(image, 0, 1, 2, 3, 255);
    SetEntry(image, 1, 4, 5, 6, 255);
    // Covers the padding at the row ends as well; then two pixels on the diagonal are switched to
    // entry 1.
    std::memset(image->pixels, 0, image->stride * 2);
    *PixelAt(image, 1, 0) = 1;
    *PixelAt(image, 0, 1) = 1;

    RzPixelImage *mask = MakeImage(2, 2, 8);
    SetEntry(mask, 3, 0, 0, 0, 200);
    SetEntry(mask, 7, 0, 0, 0, 50);
    std::memset(mask->pixels, 3, mask->stride * 2);
    *PixelAt(mask, 1, 1) = 7;

    // The image is turned into a 32-bit one in place and the same pointer comes back. A palette
    // could not hold the result: pixels (0, 0) and (1, 1) both use entry 0 but need alpha 200 and
    // 50.
    ASSERT_EQ(RzPixelImageTakeAlphaFrom(image, mask), image);
    ASSERT_EQ(image->depth, 32);
    EXPECT_EQ(image->palette, nullptr);
    EXPECT_EQ(Rgba(PixelAt(image, 0, 0)), (std::vector<RzUInt8>{1, 2, 3, 200}));
    EXPECT_EQ(Rgba(PixelAt(image, 1, 0)), (std::vector<RzUInt8>{4, 5, 6, 200}));
    EXPECT_EQ(Rgba(PixelAt(image, 0, 1)), (std::vector<RzUInt8>{4, 5, 6, 200}));
    // Colour comes from image entry 0, alpha from mask entry 7.
    EXPECT_EQ(Rgba(PixelAt(image, 1, 1)), (std::vector<RzUInt8>{1, 2, 3, 50}));

    RzPixelImage *other = MakeImage(3, 2, 32);
    // 3x2 against 2x2 is refused. The image still belongs to the caller after the failure and is
    // deleted below.
    EXPECT_EQ(RzPixelImageTakeAlphaFrom(image, other), nullptr);
    rztest::ExpectError(0, RZ_ERR_IMAGE_SIZE_MISMATCH);
    for (RzPixelImage *i : {image, mask, other}) {
        RzPixelImageDelete(i);
    }
}

TEST_F(ImageTest, AlphaFromBrightnessTakesBrightestChannel) {
    RzPixelImage *wide = MakeImage(2, 1, 32);
    // The old alpha takes no part in the maximum: the second pixel has alpha 255 but its brightest
    // colour channel is 200, and 200 is the result.
    const RzUInt8 pixels[8] = {10, 90, 30, 0, 200, 5, 7, 255};
    std::memcpy(wide->pixels, pixels, 8);
    ASSERT_EQ(RzPixelImageAlphaFromBrightness(wide), wide);
    EXPECT_EQ(wide->pixels[3], 90);
    EXPECT_EQ(wide->pixels[7], 200);

    RzPixelImage *indexed = MakeImage(1, 1, 4);
    // For a palettised image the alpha goes into the palette entries, so the pixel itself needs no
    // value. Entry 15 has its alpha at byte 63, which becomes the largest of 1, 2 and 99.
    SetEntry(indexed, 15, 1, 2, 99, 0);
    ASSERT_EQ(RzPixelImageAlphaFromBrightness(indexed), indexed);
    EXPECT_EQ(indexed->palette[4 * 15 + 3], 99);
    RzPixelImageDelete(wide);
    RzPixelImageDelete(indexed);
}

TEST_F(ImageTest, GammaTablesAndApplication) {
    ASSERT_TRUE(RzPixelImageSetGammaValue(2.0f));
    EXPECT_EQ(RzPixelImageGammaValue(), 2.0f);
    RzPixelImage *image = MakeImage(4, 1, 32);
    // With gamma 2 a channel v becomes 255 × sqrt(v / 255), rounded: 128 gives 180.7, so 181; 64
    // gives 127.7, so 128; 1 gives 16. The ends 0 and 255 stay, and so does the fourth byte of
    // each pixel.
    const RzUInt8 pixels[16] = {128, 64, 1, 77, 0, 255, 128, 3, 64, 64, 64, 64, 1, 1, 1, 1};
    std::memcpy(image->pixels, pixels, 16);
    ASSERT_EQ(RzPixelImageApplyGamma(image), image);
    const std::vector<RzUInt8> corrected(image->pixels, image->pixels + 16);
    EXPECT_EQ(corrected, (std::vector<RzUInt8>{181, 128, 16, 77, 0, 255, 181, 3, 128, 128, 128, 64, 16, 16, 16, 1}));
    EXPECT_TRUE(image->flags & RZ_IMAGE_GAMMA_CORRECTED);

    RzUInt8 row[8] = {128, 255, 0, 9, 1, 2, 3, 4};
    // The reverse table squares instead: 255 × (128 / 255)² is 64.3, so 64. Source and destination
    // may be the same row, and the count is in pixels, here two.
    RzPixelRowApplyReverseGamma(row, row, 2);
    EXPECT_EQ(std::vector<RzUInt8>(row, row + 4), (std::vector<RzUInt8>{64, 255, 0, 9}));

    RzPixelImage *indexed = MakeImage(1, 1, 8);
    // Palettised images are corrected through their palette, again without touching alpha.
    SetEntry(indexed, 200, 128, 64, 1, 5);
    ASSERT_EQ(RzPixelImageApplyGamma(indexed), indexed);
    EXPECT_EQ(Rgba(indexed->palette + 800), (std::vector<RzUInt8>{181, 128, 16, 5}));

    // A header can be made with depth 16; the depth is judged by the functions that work on
    // pixels, here with a gamma-specific code.
    RzPixelImage *odd = RzPixelImageNew(1, 1, 16);
    EXPECT_EQ(RzPixelImageApplyGamma(odd), nullptr);
    rztest::ExpectError(0, RZ_ERR_BAD_GAMMA_DEPTH);
    for (RzPixelImage *i : {image, indexed, odd}) {
        RzPixelImageDelete(i);
    }
}

TEST_F(ImageTest, EngineStartTakesGammaFromDevice) {
    // The running engine is stopped first because the gamma has to be in the device before the
    // device is started.
    rztest::StopEngine();
    // Leaves the engine opened but not started, which gives the test a point at which to set
    // device.gamma before RzEngineStartDevice takes it over.
    options.start = false;
    ASSERT_TRUE(rztest::StartEngine(options));
    RzEngineInstance->device.gamma = 2.0f;
    ASSERT_TRUE(RzEngineStartDevice());
    EXPECT_EQ(RzPixelImageGammaValue(), 2.0f);
    RzPixelImage *image = MakeImage(1, 1, 32);
    std::memset(image->pixels, 128, 4);
    RzPixelImageApplyGamma(image);
    EXPECT_EQ(image->pixels[0], 181);
    RzPixelImageDelete(image);
    // The fixture closes and shuts down what StartEngine reached (opened).
    RzEngineStopDevice();
}

// ---------------------------------------------------------------------------
// File formats and the search path

// A test format: the file holds {width, height, index}; the image is 8-bit,
// palette entry i = {i, 255 - i, 7, 255}, every pixel the index. A shorter
// file fails to read.
std::vector<std::string> readNames;
// Both lists are globals because the format registry takes plain functions, with no place for a
// test's own data.
std::vector<std::string> writeNames;

RzPixelImage *ReadTest(const RzChar *name) {
    // Recorded before the open, so attempts that fail later are listed too.
    readNames.push_back(name);
    RzFileIoTable *files = RzEngineFileIoTable();
    void *file = files->open(name, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    RzUInt8 head[3] = {};
    // With an element size of 1 the result counts bytes, so a one-byte file gives 1 and is
    // rejected below. The file is closed before that check, so neither outcome leaves it open.
    const std::size_t got = files->read(head, 1, 3, file);
    files->close(file);
    if (got != 3) {
        return nullptr;
    }
    RzPixelImage *image = RzPixelImageNew(head[0], head[1], 8);
    // A header without pixels is deleted here, because the caller receives only null and could not
    // free it.
    if (image == nullptr || RzPixelImageAllocPixels(image) == nullptr) {
        RzPixelImageDelete(image);
        return nullptr;
    }
    for (RzInt32 i = 0; i < 256; ++i) {
        SetEntry(image, i, static_cast<RzUInt8>(i), static_cast<RzUInt8>(255 - i), 7, 255);
    }
    // Fills whole rows, padding included. The cast makes the product a size_t calculation.
    std::memset(image->pixels, head[2], static_cast<std::size_t>(image->stride) * image->height);
    return image;
}

// Writes no data: recording the name shows that the registry picked this writer, and returning the
// image reports success.
RzPixelImage *WriteTest(RzPixelImage *image, const RzChar *name) {
    writeNames.push_back(name);
    return image;
}

class ImageFileTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        // The lists outlive a single test and would otherwise still hold the names of the one
        // before.
        readNames.clear();
        writeNames.clear();
        ASSERT_TRUE(RzPixelImageAddFileFormat("tst", ReadTest, WriteTest));
    }
    // The default contents describe a 2x2 image of index 9. Names are matched with their case,
    // which lets the tests tell a probe for .bmp from one for .BMP.
    void AddFile(const std::string &name, std::vector<RzUInt8> data = {2, 2, 9}) {
        rztest::Files().files[name] = data;
    }
    std::vector<std::string> &Probed() { return rztest::Files().probed; }
};

TEST_F(ImageFileTest, SearchPathProbesEachDirectoryInOrder) {
    // A directory of 301 characters must be joined to the name without being cut. Directories
    // carry their own trailing backslash; the search adds none.
    const std::string longDirectory = std::string(300, 'd') + "\\";
    const std::string path = "a\\;" + longDirectory + ";b\\";
    ASSERT_NE(RzPixelImageSetSearchPath(path.c_str()), nullptr);
    EXPECT_EQ(std::string(RzPixelImageSearchPath()), path);
    AddFile("b\\pic.tst");

    RzPixelImage *image = RzPixelImageRead("pic.tst");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Probed(), (std::vector<std::string>{"a\\pic.tst", longDirectory + "pic.tst", "b\\pic.tst",
                                                  "b\\pic.tst"}));  // exists, then the reader's own open
    EXPECT_EQ(readNames, (std::vector<std::string>{"b\\pic.tst"}));
    EXPECT_EQ(image->width, 2);
    RzPixelImageDelete(image);
}

TEST_F(ImageFileTest, FailedReadGoesOnToTheNextDirectory) {
    RzPixelImageSetSearchPath("a\\;b\\");
    AddFile("a\\pic.tst", {1});  // too short to read
    AddFile("b\\pic.tst", {1, 1, 4});
    RzPixelImage *image = RzPixelImageRead("pic.tst");
    ASSERT_NE(image, nullptr);
    // The file in the first directory exists, so its reader is called and fails; that moves the
    // search on instead of ending it.
    EXPECT_EQ(readNames, (std::vector<std::string>{"a\\pic.tst", "b\\pic.tst"}));
    EXPECT_EQ(image->pixels[0], 4);
    RzPixelImageDelete(image);
}

TEST_F(ImageFileTest, NamesThatSkipTheSearchPathOrHaveNoExtension) {
    RzPixelImageSetSearchPath("a\\;b\\");
    struct Case {
        const char *name;
        std::vector<std::string> probed;
    } cases[] = {
        {"c:\\maps\\pic.tst", {"c:\\maps\\pic.tst"}},
        {"\\maps\\pic.tst", {"\\maps\\pic.tst"}},
        // The only dot lies before the last backslash: no extension, no probe.
        {"maps.v2\\pic", {}},
        {"pic.unknown", {}},
    };
    for (const Case &c : cases) {
        // The probe list keeps growing, so it is emptied for each case. A name with a drive or a
        // leading backslash is tried once as given, and an extension without a format is not
        // tried.
        Probed().clear();
        EXPECT_EQ(RzPixelImageRead(c.name), nullptr) << c.name;
        EXPECT_EQ(Probed(), c.probed) << c.name;
    }
}

TEST_F(ImageFileTest, FindFileExtensionTriesNewestFormatFirstInEachDirectory) {
    ASSERT_TRUE(RzPixelImageAddFileFormat("bmp", ReadTest, nullptr));
    ASSERT_TRUE(RzPixelImageAddFileFormat("ras", ReadTest, nullptr));
    RzPixelImageSetSearchPath("a\\;b\\");
    AddFile("b\\pic.BMP");
    const RzChar *extension = RzPixelImageFindFileExtension("pic");
    ASSERT_NE(extension, nullptr);
    EXPECT_STREQ(extension, ".BMP");
    EXPECT_EQ(Probed(), (std::vector<std::string>{"a\\pic.ras", "a\\pic.RAS", "a\\pic.bmp", "a\\pic.BMP",
                                                  "a\\pic.tst", "a\\pic.TST", "b\\pic.ras", "b\\pic.RAS",
                                                  "b\\pic.bmp", "b\\pic.BMP"}));
    EXPECT_EQ(RzPixelImageFindFileExtension("nothing"), nullptr);
}

TEST_F(ImageFileTest, RegisteringAgainUpdatesTheEntry) {
    ASSERT_TRUE(RzPixelImageAddFileFormat("png", ReadTest, nullptr));
    // A null function leaves the earlier one in place: the read below still finds ReadTest, while
    // the writer is added. The name is matched without regard to case.
    ASSERT_TRUE(RzPixelImageAddFileFormat("PNG", nullptr, WriteTest));
    // One entry: the search meets .png and .PNG once each.
    RzPixelImageFindFileExtension("pic");
    EXPECT_EQ(Probed(), (std::vector<std::string>{"pic.png", "pic.PNG", "pic.tst", "pic.TST"}));

    AddFile("pic.PNG");
    RzPixelImage *image = RzPixelImageRead("pic.PNG");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(RzPixelImageSaveFile(image, "out.png"), image);
    EXPECT_EQ(writeNames, (std::vector<std::string>{"out.png"}));
    RzPixelImageDelete(image);
}

TEST_F(ImageFileTest, LongExtensionsAreCutAlikeInBothForms) {
    ASSERT_TRUE(RzPixelImageAddFileFormat("abcdefghijklmnopqrstuvwxyz", ReadTest, nullptr));
    AddFile("pic.ABCDEFGHIJKLMNOPQR");
    const RzChar *extension = RzPixelImageFindFileExtension("pic");
    ASSERT_NE(extension, nullptr);
    // The 26 letters are cut to 18, a to r. The upper-case form must be cut at the same place, or
    // this file would not be found.
    EXPECT_STREQ(extension, ".ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(Probed().front(), "pic.abcdefghijklmnopqr");
}

TEST_F(ImageFileTest, SaveNeedsAFormatThatWrites) {
    ASSERT_TRUE(RzPixelImageAddFileFormat("ras", ReadTest, nullptr));
    RzPixelImage *image = MakeImage(1, 1, 32);
    // The format is registered but has no writer; the next name has no format at all. Neither may
    // reach WriteTest, as the list below shows.
    EXPECT_EQ(RzPixelImageSaveFile(image, "out.ras"), nullptr);
    EXPECT_EQ(RzPixelImageSaveFile(image, "out.xyz"), nullptr);
    EXPECT_EQ(RzPixelImageSaveFile(image, "out.TST"), image);
    EXPECT_EQ(writeNames, (std::vector<std::string>{"out.TST"}));
    RzPixelImageDelete(image);
}

TEST_F(ImageFileTest, ReadMaskedTakesAlphaFromMaskBrightness) {
    AddFile("pic.tst", {2, 1, 10});
    AddFile("mask.tst", {2, 1, 200});  // entry 200 = {200, 55, 7}: brightness 200
    RzPixelImage *image = RzPixelImageReadMasked("pic.tst", "mask.tst");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 32);
    // The second pixel: colour from entry 10 = {10, 245, 7}, alpha from the mask's brightness. The
    // mask's own palette alpha is 255 and must not be used.
    EXPECT_EQ(Rgba(image->pixels + 4), (std::vector<RzUInt8>{10, 245, 7, 200}));
    RzPixelImageDelete(image);

    // A missing mask loses the image too; an empty mask name keeps it as read.
    EXPECT_EQ(RzPixelImageReadMasked("pic.tst", "nomask.tst"), nullptr);
    image = RzPixelImageReadMasked("pic.tst", "");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 8);
    RzPixelImageDelete(image);

    // A mask of another size: both images are freed.
    AddFile("small.tst", {1, 1, 3});
    EXPECT_EQ(RzPixelImageReadMasked("pic.tst", "small.tst"), nullptr);
    rztest::ExpectError(0, RZ_ERR_IMAGE_SIZE_MISMATCH);
}

TEST_F(ImageFileTest, ReadMaskedOutOfMemorySweep) {
    AddFile("pic.tst", {3, 2, 10});
    AddFile("mask.tst", {3, 2, 200});
    rztest::OutOfMemoryOptions oom;
    oom.limit = 100;
    // Runs after a failed attempt with its number n. Failure at any point must have closed the
    // files already opened.
    oom.afterFailure = [](long n) { EXPECT_EQ(rztest::Files().openFiles, 0) << n; };
    rztest::OutOfMemorySweep(
        [] {
            RzPixelImage *image = RzPixelImageReadMasked("pic.tst", "mask.tst");
            // False tells the sweep that this attempt failed; true means that it ran through with
            // enough memory.
            if (image == nullptr) return false;
            EXPECT_EQ(image->pixels[3], 200);
            RzPixelImageDelete(image);
            return true;
        },
        oom);
}

}  // namespace
