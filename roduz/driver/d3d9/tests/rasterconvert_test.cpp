// Pixel conversion between images and rasters: the colour and pixel rules
// of each format, image to raster to image round trips on the real device
// under Wine, locked levels, palettised rasters and the refusals.
#include <gtest/gtest.h>

#include "baimras.h"
#include "d3d9hooks.h"
#include "rasterfixture.h"

namespace rzd3d9test {
namespace {

// The value is the raster format as it stands before the shift by 8 that puts it into a creation
// word.
struct NibbleCase {
    RzInt32 nibble;
    RzUInt32 pixel;  // of the colour (255, 128, 0, 255)
};

TEST(PixelRules, ColourToPixelByRasterFormat) {
    // Red is full, green half and blue zero, so exchanged channels give a different word. In 565
    // that is 31 << 11 | 32 << 5 = 0xFC00; in 1555 it is the alpha bit with 31 << 10 | 16 << 5 =
    // 0xFE00, and 555 leaves that top bit clear.
    const RzUInt8 orange[4] = {255, 128, 0, 255};
    const NibbleCase cases[] = {
        {0, 0xFFFF8000u},  {RZ_RASTER_FORMAT_1555, 0xFE00u}, {RZ_RASTER_FORMAT_565, 0xFC00u},
        {RZ_RASTER_FORMAT_4444, 0xFF80u}, {RZ_RASTER_FORMAT_LUM8, 152u},   {RZ_RASTER_FORMAT_8888, 0xFFFF8000u},
        {RZ_RASTER_FORMAT_888, 0xFFFF8000u}, {RZ_RASTER_FORMAT_555, 0x7E00u},
    };
    for (const NibbleCase &c : cases) {
        RzUInt32 pixel = 0;
        ASSERT_TRUE(RzD3D9PixelFromColour(&pixel, const_cast<RzUInt8 *>(orange), c.nibble << 8)) << c.nibble;
        EXPECT_EQ(pixel, c.pixel) << "nibble " << c.nibble;
    }
    RzUInt32 pixel = 0;
    // A 16-bit depth format has no colour rule, and the function reports that by returning false.
    EXPECT_FALSE(RzD3D9PixelFromColour(&pixel, const_cast<RzUInt8 *>(orange), RZ_RASTER_FORMAT_16 << 8));
}

// Here the word is a whole creation word, format already shifted, because the palette flag below
// also changes how a pixel is read.
struct UnpackCase {
    RzInt32 word;
    RzUInt32 pixel;
    RzUInt8 colour[4];
};

TEST(PixelRules, PixelToColourByRasterFormat) {
    // Narrow channels are shifted up and not stretched, so 31 in five bits gives 248. Alpha in
    // 4444 is the exception: 15 becomes 255, so opaque stays opaque, while 14 gives 224. In the
    // palette case the lowest byte is red and the top byte is kept as alpha, even though the
    // format is 888.
    const UnpackCase cases[] = {
        {RZ_RASTER_FORMAT_565 << 8, 0xFC00u, {248, 128, 0, 255}},
        {RZ_RASTER_FORMAT_4444 << 8, 0xF123u, {0x10, 0x20, 0x30, 255}},
        {RZ_RASTER_FORMAT_4444 << 8, 0xE123u, {0x10, 0x20, 0x30, 224}},
        {RZ_RASTER_FORMAT_1555 << 8, 0x7FFFu, {248, 248, 248, 0}},
        {RZ_RASTER_FORMAT_555 << 8, 0xFFFFu, {248, 248, 248, 255}},
        {RZ_RASTER_FORMAT_LUM8 << 8, 0x80u, {128, 128, 128, 255}},
        {RZ_RASTER_FORMAT_8888 << 8, 0x40112233u, {0x11, 0x22, 0x33, 0x40}},
        {RZ_RASTER_FORMAT_888 << 8, 0x40112233u, {0x11, 0x22, 0x33, 255}},
        {RZ_RASTER_CREATE_PAL8 | RZ_RASTER_FORMAT_888 << 8, 0x44332211u, {0x11, 0x22, 0x33, 0x44}},
    };
    for (const UnpackCase &c : cases) {
        RzUInt8 colour[4] = {};
        RzUInt32 pixel = c.pixel;
        ASSERT_TRUE(RzD3D9ColourFromPixel(colour, &pixel, c.word));
        EXPECT_EQ(0, std::memcmp(colour, c.colour, 4)) << std::hex << "word " << c.word << " pixel " << c.pixel;
    }
}

// One word serves both directions: it is what the packer must produce and what the unpacker is
// given. Formats without a packer use it just as unpacker input.
struct ConvertCase {
    D3DFORMAT format;
    bool packs;
    RzUInt32 packed;      // of (200, 100, 50, 150); else the pixel unpacked
    RzUInt8 unpacked[4];  // of that pixel
};

TEST(PixelRules, PackersAndUnpackersByDirect3DFormat) {
    const RzUInt8 colour[4] = {200, 100, 50, 150};
    // In R5G6B5 the colour packs to 25 << 11 | 25 << 5 | 6 = 0xCB26, and comes back with blue 48
    // because its low three bits are lost. L6V5U5 keeps red in the lowest five bits, then green,
    // then blue in the top six: 12 << 10 | 12 << 5 | 25 = 0x3199.
    const ConvertCase cases[] = {
        {D3DFMT_A8R8G8B8, true, 0x96C86432u, {200, 100, 50, 150}},
        {D3DFMT_X8R8G8B8, true, 0xFFC86432u, {200, 100, 50, 255}},
        {D3DFMT_R5G6B5, true, 0xCB26u, {200, 100, 48, 255}},
        {D3DFMT_X1R5G5B5, true, 0x6586u, {200, 96, 48, 255}},
        {D3DFMT_A1R5G5B5, true, 0xE586u, {200, 96, 48, 255}},
        {D3DFMT_A4R4G4B4, true, 0x9C63u, {192, 96, 48, 144}},
        {D3DFMT_A8R3G3B2, true, 0x96CCu, {192, 96, 0, 150}},
        {D3DFMT_X4R4G4B4, true, 0xFC63u, {192, 96, 48, 255}},
        {D3DFMT_A8B8G8R8, true, 0x963264C8u, {200, 100, 50, 150}},
        {D3DFMT_Q8W8V8U8, true, 0x963264C8u, {200, 100, 50, 150}},
        {D3DFMT_X8B8G8R8, true, 0xFF3264C8u, {200, 100, 50, 255}},
        {D3DFMT_L8, true, 72u, {72, 72, 72, 255}},
        {D3DFMT_A8L8, true, 0x967Cu, {124, 124, 124, 150}},
        {D3DFMT_V8U8, true, 0x64C8u, {200, 100, 0, 255}},
        {D3DFMT_L6V5U5, true, 0x3199u, {200, 96, 48, 255}},
        {D3DFMT_L16, true, 0x48B7u, {72, 72, 72, 255}},
        {D3DFMT_R3G3B2, false, 0xE6u, {224, 32, 128, 255}},
        {D3DFMT_A8, false, 0x80u, {255, 255, 255, 128}},
        {D3DFMT_A4L4, false, 0x73u, {48, 48, 48, 112}},
    };
    for (const ConvertCase &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        RzD3D9PixelPacker pack = RzD3D9PixelPackerFor(c.format);
        RzD3D9PixelUnpacker unpack = RzD3D9PixelUnpackerFor(c.format);
        ASSERT_NE(unpack, nullptr);
        // Checked in both directions: a format marked as unpack-only must have no packer, not just
        // an untested one.
        ASSERT_EQ(pack != nullptr, c.packs);
        if (pack != nullptr) {
            EXPECT_EQ(pack(colour), c.packed);
        }
        RzUInt8 out[4] = {};
        // The unpacker starts from the table's word and not from the packer's result, so a mistake
        // in one does not hide or cause a failure in the other.
        unpack(out, c.packed);
        EXPECT_EQ(0, std::memcmp(out, c.unpacked, 4))
            << int(out[0]) << "," << int(out[1]) << "," << int(out[2]) << "," << int(out[3]);
    }
    // Missing rules are reported as null, so a caller has to test the pointer before using it.
    EXPECT_EQ(RzD3D9PixelPackerFor(D3DFMT_A2R10G10B10), nullptr);
    EXPECT_EQ(RzD3D9PixelUnpackerFor(D3DFMT_DXT1), nullptr);
}

// Image -> raster -> image at each format the device holds: the image comes
// back as the format keeps it.
struct RoundTrip {
    // A case with a creation word makes its raster through the ordinary call, and one with word 0
    // through the call that takes a Direct3D format. The function turns a source pixel into the
    // pixel expected back, so the loss of each format is written down in one place.
    const char *name;
    RzInt32 word;        // creation word, or 0 with a Direct3D format
    D3DFORMAT format;
    RzUInt32 alpha;      // of the source pixels
    std::function<RzUInt32(RzUInt32)> kept;  // 0xRRGGBBAA in -> out
};

// Takes the red byte of an 0xRRGGBBAA pixel. That is enough for a grey value because the luminance
// cases use images whose three channels are equal.
RzUInt32 Grey(RzUInt32 c) { return c >> 24; }

TEST_F(RasterTest, ImagesComeBackFromEveryFormat) {
    // The two 1555 cases stand on either side of the alpha limit: 0x80 comes back as 255 and 0x7F
    // as 0. The 4444 case uses alpha 0x70, whose low four bits are zero, so nothing is lost. A8
    // keeps no colour and returns white.
    const RoundTrip cases[] = {
        {"8888", 0x0504, D3DFMT_UNKNOWN, 0x37, [](RzUInt32 c) { return c; }},
        {"888", 0x0604, D3DFMT_UNKNOWN, 0x37, [](RzUInt32 c) { return c | 0xFF; }},
        {"565", 0x0204, D3DFMT_UNKNOWN, 0x37, [](RzUInt32 c) { return c | 0xFF; }},
        {"1555", 0x0104, D3DFMT_UNKNOWN, 0x80, [](RzUInt32 c) { return c | 0xFF; }},
        {"1555 cut out", 0x0104, D3DFMT_UNKNOWN, 0x7F, [](RzUInt32 c) { return c & ~0xFFu; }},
        {"4444", 0x0304, D3DFMT_UNKNOWN, 0x70, [](RzUInt32 c) { return c; }},
        {"luminance", 0x0404, D3DFMT_UNKNOWN, 0xFF,
         [](RzUInt32 c) { return Grey(c) * 0x01010100u | 0xFF; }},
        {"A8", 0, D3DFMT_A8, 0x37, [](RzUInt32) { return 0xFFFFFF37u; }},
        {"A8L8", 0, D3DFMT_A8L8, 0x37, [](RzUInt32 c) { return Grey(c) * 0x01010100u | 0x37; }},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        // Channels in steps every format keeps; grey images for luminance.
        const bool grey = c.word == 0x0404 || c.format == D3DFMT_A8L8;
        RzPixelImage *image = Image32(8, 4, [&c, grey](int x, int y) -> RzUInt32 {
            // All channels are multiples of 16, so their low four bits are zero and even a 4-bit
            // channel keeps them exactly. Pixel (3, 2) is red 96, green 96 and blue 80; at x = 7
            // blue is still 16, so it does not go below zero.
            const RzUInt32 red = 32u * x;
            const RzUInt32 green = grey ? red : 64u + 16u * y;
            const RzUInt32 blue = grey ? red : 128u - 16u * x;
            return red << 24 | green << 16 | blue << 8 | c.alpha;
        });
        RzDeviceRaster *raster = c.word != 0 ? RzDeviceRasterNew(8, 4, 0, c.word)
                                             : RzD3D9RasterCreateWithFormat(8, 4, c.format, RZ_RASTER_TEXTURE);
        ASSERT_NE(raster, nullptr);
        ASSERT_EQ(RzDeviceRasterFromImage(raster, image), raster);
        // The target starts as all zeros, and no case expects a zero pixel, so one the conversion
        // skipped would be noticed.
        RzPixelImage *back = Image32(8, 4, [](int, int) { return 0u; });
        ASSERT_EQ(RzPixelImageFromRaster(back, raster), back);
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 8; x++) {
                EXPECT_EQ(ImagePixel(back, x, y), c.kept(ImagePixel(image, x, y))) << x << "," << y;
            }
        }
        // The raster's alpha flag must follow its format, whatever alpha values the image had.
        EXPECT_EQ(RzD3D9RasterExt(raster)->alpha, RzD3D9FormatInfoOf(RzD3D9RasterExt(raster)->format).alpha);
        RzPixelImageDelete(back);
        RzPixelImageDelete(image);
        RzDeviceRasterDelete(raster);
    }
}

TEST_F(RasterTest, EightBitImagesFromEightBitRasters) {
    RzDeviceRaster *luminance = RzDeviceRasterNew(4, 4, 0, RZ_RASTER_TEXTURE | 0x0400);
    ASSERT_TRUE(WriteLevel(luminance, 0, 1, [](int x, int y) { return static_cast<RzUInt32>(16 * y + x); }));
    RzPixelImage *image = RzPixelImageNew(4, 4, 8);
    RzPixelImageAllocPixels(image);
    ASSERT_EQ(RzPixelImageFromRaster(image, luminance), image);
    // The pixel at column 3, row 2 was written as 16 * 2 + 3 = 35. In an 8-bit image the luminance
    // itself becomes the index.
    EXPECT_EQ(image->pixels[2 * image->stride + 3], 35);
    EXPECT_EQ(0, std::memcmp(image->palette + 4 * 35, "\x23\x23\x23\xFF", 4)) << "a grey ramp";

    // Indices and palette go into a palettised raster and come back.
    RzDeviceRaster *palettised = FakePalettised(4, 4, RZ_RASTER_FORMAT_888);
    // Changing one palette entry makes it differ from the grey ramp, so the read below shows that
    // the image's own palette went into the raster.
    image->palette[4 * 35 + 0] = 200;
    ASSERT_EQ(RzDeviceRasterFromImage(palettised, image), palettised);
    RzPixelImage *wide = Image32(4, 4, [](int, int) { return 0u; });
    ASSERT_EQ(RzPixelImageFromRaster(wide, palettised), wide);
    // Index 35 now has red 200 and keeps green and blue at 35, which gives 0xC82323FF. Index 0 was
    // not changed and stays opaque black.
    EXPECT_EQ(ImagePixel(wide, 3, 2), 0xC82323FFu);
    EXPECT_EQ(ImagePixel(wide, 0, 0), 0x000000FFu);

    // A 32-bit raster has no indices to give.
    RzDeviceRaster *colour = RzDeviceRasterNew(4, 4, 0, RZ_RASTER_TEXTURE);
    EXPECT_EQ(RzPixelImageFromRaster(image, colour), nullptr);
    ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_D3D9_RASTER);
    for (RzDeviceRaster *raster : {colour, palettised, luminance}) {
        RzDeviceRasterDelete(raster);
    }
    RzPixelImageDelete(wide);
    RzPixelImageDelete(image);
}

TEST_F(RasterTest, QuantisedOpaqueImageDropsThePalettesAlpha) {
    // Three colours fit easily into a palette, so reducing them should cost little. The alpha byte
    // is zero here and is added per pixel below.
    const RzUInt32 colours[3] = {0xFF000000u, 0x00FF0000u, 0x2040C000u};
    for (RzUInt32 translucent : {0u, 1u}) {
        SCOPED_TRACE(translucent ? "translucent" : "opaque");
        RzDeviceRaster *raster = FakePalettised(8, 8, RZ_RASTER_FORMAT_8888);
        ASSERT_NE(raster, nullptr);
        RzPixelImage *image = Image32(8, 8, [&](int x, int y) -> RzUInt32 {
            // In the translucent round the pixel at (0, 0) alone gets alpha 0x80. One such pixel
            // must be enough to keep the alpha of the palette.
            return colours[(x + y) % 3] | (translucent && x == 0 && y == 0 ? 0x80u : 0xFFu);
        });
        ASSERT_EQ(RzDeviceRasterFromImage(raster, image), raster);
        // The raster was made as 8888, so in the opaque round the conversion itself has to change
        // the format to 888. Without a translucent pixel the alpha flag must be off too.
        EXPECT_EQ(raster->format & RZ_RASTER_FORMAT_PIXEL_MASK,
                  translucent ? RZ_RASTER_FORMAT_8888 : RZ_RASTER_FORMAT_888);
        EXPECT_EQ(RzD3D9RasterExt(raster)->alpha, translucent);
        RzPixelImage *back = Image32(8, 8, [](int, int) { return 0u; });
        ASSERT_EQ(RzPixelImageFromRaster(back, raster), back);
        for (int i = 0; i < 64; i++) {
            const RzUInt8 *want = image->pixels + (i / 8) * image->stride + 4 * (i % 8);
            const RzUInt8 *got = back->pixels + (i / 8) * back->stride + 4 * (i % 8);
            for (int k = 0; k < 4; k++) {
                // The colours pass through a quantiser, so a difference of up to 4 in a byte is
                // allowed.
                EXPECT_NEAR(got[k], want[k], 4) << "pixel " << i << " byte " << k;
            }
        }
        RzPixelImageDelete(back);
        RzPixelImageDelete(image);
        RzDeviceRasterDelete(raster);
    }
}

TEST_F(RasterTest, ImageIntoALockedLevelKeepsTheLock) {
    RzDeviceRaster *raster = RzDeviceRasterNew(64, 64, 0, RZ_RASTER_TEXTURE | 0x8500);
    ASSERT_NE(raster, nullptr);
    // Level 2 of a 64 x 64 raster is 16 x 16. While it is locked, the raster's pixels, width and
    // height describe that level, and the conversion writes there.
    ASSERT_NE(RzDeviceRasterLock(raster, 2, RZ_RASTER_LOCK_WRITE), nullptr);
    // An 8 x 8 image is stretched over the 16 x 16 level.
    RzPixelImage *image = Image32(8, 8, [](int, int) { return 0x11223344u; });
    ASSERT_EQ(RzDeviceRasterFromImage(raster, image), raster);
    // The conversion must leave the caller's lock alone, so the pixel pointer and the level's
    // width are still in place. The unlock below belongs to the lock taken above.
    EXPECT_NE(raster->pixels, nullptr) << "still locked";
    EXPECT_EQ(raster->width, 16);
    ASSERT_NE(RzDeviceRasterUnlock(raster), nullptr);
    const std::vector<RzUInt32> level = ReadLevel(raster, 2, 4);
    ASSERT_EQ(level.size(), 256u);
    // The image pixel 0x11223344 has alpha last and the raster word has it first, hence
    // 0x44112233. Checking the first and last of the 256 pixels shows that the small image reached
    // both ends of the level.
    EXPECT_EQ(level[0], 0x44112233u);
    EXPECT_EQ(level[255], 0x44112233u);
    RzPixelImageDelete(image);
    RzDeviceRasterDelete(raster);
}

TEST_F(RasterTest, ConversionsWithoutARuleFail) {
    // Compressed rasters, both ways.
    RzDeviceRaster *dxt = RzD3D9RasterCreateWithFormat(16, 16, D3DFMT_DXT1, RZ_RASTER_TEXTURE);
    ASSERT_NE(dxt, nullptr);
    RzPixelImage *image = Image32(16, 16, [](int, int) { return 0xFFFFFFFFu; });
    // The image is an ordinary 32-bit one of the same size, so the compressed raster is the sole
    // reason for both refusals.
    EXPECT_EQ(RzPixelImageFromRaster(image, dxt), nullptr);
    ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_D3D9_RASTER);
    EXPECT_EQ(RzDeviceRasterFromImage(dxt, image), nullptr);
    ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_D3D9_RASTER);
    RzDeviceRasterDelete(dxt);

    // 64-bit pixels have no conversion: nothing is written and it says so.
    RzDeviceRaster *raster = RzDeviceRasterNew(16, 16, 0, RZ_RASTER_TEXTURE);
    // A known value goes in first, so that the check after the failed conversion can tell whether
    // anything was written.
    ASSERT_TRUE(WriteLevel(raster, 0, 4, [](int, int) { return 0x01020304u; }));
    // The depth field alone is changed; the texture itself stays 32-bit. It is set back before the
    // level is read again.
    raster->depth = 64;
    EXPECT_EQ(RzDeviceRasterFromImage(raster, image), nullptr);
    // This refusal has its own error, under plugin 0, unlike the others in this test.
    ExpectError(0, RZ_ERR_RASTER_CONVERT);
    raster->depth = 32;
    EXPECT_EQ(ReadLevel(raster, 0, 4)[0], 0x01020304u);

    // 4-bit images are never filled from rasters.
    RzPixelImage *small = RzPixelImageNew(16, 16, 4);
    RzPixelImageAllocPixels(small);
    // The raster is an ordinary 32-bit one again by now, so the refusal comes from the image's
    // depth.
    EXPECT_EQ(RzPixelImageFromRaster(small, raster), nullptr);
    ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_D3D9_RASTER);
    RzPixelImageDelete(small);
    RzPixelImageDelete(image);
    RzDeviceRasterDelete(raster);
}

}  // namespace
}  // namespace rzd3d9test
