// Raster formats on the real device under Wine, with formats refused or
// granted and device facts changed where Wine shows only one branch: the
// format chosen for each raster type and request, sizes fitted to the
// device's texture limits, the best format for an image, and the device's
// answer for an image (standard function 9).
#include <gtest/gtest.h>

#include "baimras.h"
#include "rasterfixture.h"

namespace rzd3d9test {
namespace {

// One row of the format table: a request, the device facts it meets, and the format word and error
// that must come out.
struct FormatCase {
    const char *name;
    RzInt32 type;
    // The requested word with the type repeated in its low bits: 0x2604 is an 8-bit palette
    // (0x2000) with 888 colours (0x600) for type 4.
    RzInt32 word;
    // Decides between 16-bit and 32-bit results for camera textures and depth buffers, since a
    // render target has to match the depth buffer.
    RzInt32 zDepth;
    RzInt32 displayDepth;
    bool alphaPalettes;
    // A format in both lists counts as refused, because the fixture's hooks look at this list
    // first.
    std::vector<D3DFORMAT> refused;
    std::vector<D3DFORMAT> granted;
    // The whole word, type bits included. In the rows that expect an error it is the request
    // handed back unchanged.
    RzInt32 expected;
    bool error;
};

// The rows follow the fallback chains. With nothing asked, 8888 is tried first, then 4444, then
// 1555. A palette the device lacks is dropped, and the colours then follow the display depth:
// 0x2604 without P8 on 16 bits ends as 0x204, which is 565.
const FormatCase kFormatCases[] = {
    {"luminance without L8 becomes 888", 4, 0x404, 32, 32, false, {D3DFMT_L8}, {}, 0x604, false},
    {"luminance without L8 or 888 becomes 565", 4, 0x404, 32, 32, false, {D3DFMT_L8, D3DFMT_X8R8G8B8}, {}, 0x204, false},
    {"nothing asked takes 8888", 4, 0x004, 32, 32, false, {}, {}, 0x504, false},
    {"nothing asked without 8888 takes 4444", 0, 0x000, 32, 32, false, {D3DFMT_A8R8G8B8}, {}, 0x300, false},
    {"nothing asked without 8888 or 4444 takes 1555", 4, 0x004, 32, 32, false,
     {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, {}, 0x104, false},
    {"palette without P8 is dropped", 4, 0x2004, 32, 32, false, {D3DFMT_P8}, {}, 0x504, false},
    {"palette with P8 keeps 888", 4, 0x2004, 32, 32, false, {}, {D3DFMT_P8}, 0x2604, false},
    {"palette with alpha palettes keeps 8888", 4, 0x2004, 32, 32, true, {}, {D3DFMT_P8}, 0x2504, false},
    {"4-bit palette becomes 8-bit", 4, 0x4604, 32, 32, false, {}, {D3DFMT_P8}, 0x2604, false},
    {"palettised 8888 without alpha palettes on a 16-bit display", 4, 0x2504, 32, 16, false, {}, {D3DFMT_P8},
     0x304, false},
    {"palettised 888 without P8 on a 16-bit display", 4, 0x2604, 32, 16, false, {D3DFMT_P8}, {}, 0x204, false},
    {"mip bits stay", 4, 0x9504, 32, 32, false, {}, {}, 0x9504, false},
    {"camera texture 8888 on a 16-bit depth buffer", 5, 0x505, 16, 32, false, {}, {D3DFMT_A4R4G4B4}, 0x305, false},
    {"camera texture 8888 on 16 bits without 4444 targets", 5, 0x505, 16, 32, false, {D3DFMT_A4R4G4B4},
     {D3DFMT_A1R5G5B5}, 0x105, false},
    {"camera texture 8888 on 16 bits without 4444 or 1555 targets", 5, 0x505, 16, 32, false,
     {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5}, {}, 0x205, false},
    {"camera texture 888 on 16 bits", 5, 0x605, 16, 32, false, {}, {}, 0x205, false},
    {"camera texture 565 on a 32-bit depth buffer", 5, 0x205, 32, 32, false, {}, {}, 0x605, false},
    {"camera texture 1555 on 32 bits without 8888 targets", 5, 0x105, 32, 32, false, {D3DFMT_A8R8G8B8}, {}, 0x605,
     false},
    {"camera texture default on 16 bits", 5, 0x005, 16, 32, false, {}, {}, 0x205, false},
    {"camera texture default on 32 bits", 5, 0x005, 32, 32, false, {}, {}, 0x605, false},
    {"depth buffer on 16 bits", 1, 0x001, 16, 32, false, {}, {}, 0x701, false},
    {"depth buffer on 32 bits", 1, 0x001, 32, 32, false, {}, {}, 0x901, false},
    {"depth buffer with a colour format", 1, 0x501, 32, 32, false, {}, {}, 0x501, true},
    {"camera with a format", 2, 0x602, 32, 32, false, {}, {}, 0x602, true},
    {"unknown type", 3, 0x503, 32, 32, false, {}, {}, 0x503, true},
};

TEST_F(RasterTest, FormatChoiceByTypeAndRequest) {
    for (const FormatCase &c : kFormatCases) {
        SCOPED_TRACE(c.name);
        // Both sets are replaced whole for each row, so nothing refused or granted by one row
        // reaches the next.
        RefusedFormats() = std::set<D3DFORMAT>(c.refused.begin(), c.refused.end());
        GrantedFormats() = std::set<D3DFORMAT>(c.granted.begin(), c.granted.end());
        // Changes the depth and the automatic depth-stencil format together, so that the two agree
        // when the driver matches a target against them.
        SetDepthBufferDepth(c.zDepth);
        RzD3D9State.currentMode.depth = c.displayDepth;
        // Only the alpha-palette bit is switched. The other texture caps stay as the device
        // reported them.
        RzD3D9State.caps.TextureCaps = c.alphaPalettes ? (savedCaps.TextureCaps | D3DPTEXTURECAPS_ALPHAPALETTE)
                                                       : (savedCaps.TextureCaps & ~D3DPTEXTURECAPS_ALPHAPALETTE);
        EXPECT_EQ(RzD3D9RasterFormatFor(c.type, c.word), c.expected);
        const RzErrorInfo error = rztest::TakeError();
        // Checked on the good rows as well, so a fallback that finds the right format but still
        // raises an error fails.
        EXPECT_EQ(error.code, c.error ? static_cast<RzInt32>(RZ_ERR_RASTER_CREATE) : static_cast<RzInt32>(RZ_ERR_NONE));
    }
}

TEST_F(RasterTest, CameraTakesTheDisplayFormat) {
    const RzInt32 display = RzD3D9FormatInfoOf(RzD3D9DisplayFormat()).formatWord;
    ASSERT_NE(display, 0) << "the desktop is drawn to in a raster format";
    // A camera request with no format gets the display's word with the type added, since camera
    // rasters are drawn in the display format.
    EXPECT_EQ(RzD3D9RasterFormatFor(RZ_RASTER_CAMERA, RZ_RASTER_CAMERA), display | RZ_RASTER_CAMERA);
}

struct SizeCase {
    const char *name;
    DWORD textureCaps;
    DWORD maxSide;
    RzInt32 word;
    // The size expected after fitting 300 by 200.
    RzInt32 width, height;
};

TEST_F(RasterTest, SizesFitTheDevice) {
    // Sides are rounded down, never up: 300 becomes 256 and 200 becomes 128. A square takes the
    // smaller side, after the rounding where both limits apply. The conditional cap lifts the
    // power-of-two rule only for a word without the mip bit 0x8000.
    const SizeCase cases[] = {
        {"no limits", 0, 4096, 0x8004, 300, 200},
        {"powers of two", D3DPTEXTURECAPS_POW2, 4096, 0x8004, 256, 128},
        {"powers of two and square", D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 4096, 0x8004, 128, 128},
        {"square only", D3DPTEXTURECAPS_SQUAREONLY, 4096, 0x8004, 200, 200},
        {"conditional without mips", D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 4096, 0x0004, 300, 200},
        {"conditional with mips", D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 4096, 0x8004, 256, 128},
        {"largest side", 0, 256, 0x0004, 256, 200},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        RzD3D9State.caps.TextureCaps = c.textureCaps;
        RzD3D9State.caps.MaxTextureWidth = c.maxSide;
        RzD3D9State.caps.MaxTextureHeight = c.maxSide;
        // Set again for each row because the fit writes its result over the input.
        RzInt32 width = 300;
        RzInt32 height = 200;
        RzD3D9TextureSizeFit(&width, &height, c.word);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

// An image with every pixel opaque except, where asked, one pixel of the
// given alpha.
RzPixelImage *ImageWithAlpha(int alpha) {
    // The colour is the same everywhere and the low byte is the alpha. A negative argument fails
    // the test for the special pixel, so the whole image is opaque, while 200 makes pixel (3, 5)
    // 0x804020C8.
    return RasterTest::Image32(8, 8, [alpha](int x, int y) -> RzUInt32 {
        return 0x80402000u | static_cast<RzUInt32>(x == 3 && y == 5 && alpha >= 0 ? alpha : 255);
    });
}

// A palettised image whose pixels use entries 0 and `used`; entry 1 is
// translucent.
RzPixelImage *PaletteImage(int depth, int used) {
    RzPixelImage *image = RzPixelImageNew(4, 4, depth);
    RzPixelImageAllocPixels(image);
    const int entries = depth == 4 ? 16 : 256;
    for (int i = 0; i < entries; i++) {
        // The fourth byte of an entry is its alpha. Entry 1 is the one translucent colour, whether
        // or not a pixel uses it.
        image->palette[4 * i + 3] = i == 1 ? 100 : 255;
    }
    std::memset(image->pixels, 0, static_cast<std::size_t>(image->stride) * image->height);
    // One pixel in the second row points at the chosen entry and the rest at entry 0, so `used`
    // alone decides whether the translucent colour is seen.
    image->pixels[image->stride + 2] = static_cast<RzUInt8>(used);
    return image;
}

TEST_F(RasterTest, BestFormatForImages) {
    struct Case {
        const char *name;
        RzPixelImage *image;
        RzInt32 displayDepth;
        RzInt32 expected;
    };
    // The images are built with the table, before a display depth is set, and each is deleted by
    // the loop after its check. On 16 bits alpha 0 fits the single alpha bit of 1555, while 200
    // needs 4444. On 32 bits both go to 8888.
    const Case cases[] = {
        {"translucent on 32 bits", ImageWithAlpha(200), 32, 0x500},
        {"translucent on 16 bits", ImageWithAlpha(200), 16, 0x300},
        {"cut-out alpha on 16 bits", ImageWithAlpha(0), 16, 0x100},
        {"cut-out alpha on 32 bits", ImageWithAlpha(15), 32, 0x500},
        {"opaque on 32 bits", ImageWithAlpha(-1), 32, 0x600},
        {"opaque on 16 bits", ImageWithAlpha(-1), 16, 0x200},
        {"8-bit using a translucent entry", PaletteImage(8, 1), 32, 0x2500},
        {"8-bit with an unused translucent entry", PaletteImage(8, 2), 32, 0x2600},
        {"4-bit using a translucent entry", PaletteImage(4, 1), 32, 0x4500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RzD3D9State.currentMode.depth = c.displayDepth;
        // For palettised images the answer depends on the entries the pixels use: with `used` at 2
        // the translucent entry 1 is ignored and the result is 888.
        EXPECT_EQ(RzD3D9ImageBestFormat(c.image), c.expected);
        RzPixelImageDelete(c.image);
    }
}

// The request's pixel format is used as it is, never merged with the
// image's: 8888 asked for an opaque image stays 8888 (not 8888 | 888 = 7, a
// depth format).
TEST_F(RasterTest, ImageRasterFormatKeepsTheRequestedPixelFormat) {
    RzPixelImage *image = ImageWithAlpha(-1);
    RzInt32 width = 0, height = 0, depth = 0, format = 0;
    // A normal raster has type 0, so the format that comes back holds the pixel format alone.
    ASSERT_NE(RzPixelImageBestRasterFormat(image, RZ_RASTER_NORMAL | 0x500, &width, &height, &depth, &format), nullptr);
    EXPECT_EQ(format, 0x500);
    EXPECT_EQ(depth, 32);
    ASSERT_NE(RzPixelImageBestRasterFormat(image, RZ_RASTER_NORMAL, &width, &height, &depth, &format), nullptr);
    EXPECT_EQ(format, 0x600) << "nothing asked: the image's choice";
    EXPECT_EQ(width, 8);
    RzPixelImageDelete(image);

    // Textures take the image's format with the request's mip bits, in a
    // size the device holds.
    RzD3D9State.caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    image = Image32(300, 200, [](int, int) { return 0x102030FFu; });
    ASSERT_NE(RzPixelImageBestRasterFormat(image, RZ_RASTER_TEXTURE | 0x8000, &width, &height, &depth, &format),
              nullptr);
    // With the power-of-two cap set, 300 by 200 shrinks to 256 by 128. The normal raster above
    // kept its image's 8 pixels of width.
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 128);
    // Built from three parts: 0x8000 from the request, 0x600 because the image is opaque, and the
    // texture type 4.
    EXPECT_EQ(format, 0x8604);
    // Type 3 is not one the driver knows, so the call returns null and leaves the raster-create
    // error.
    EXPECT_EQ(RzPixelImageBestRasterFormat(image, 3, &width, &height, &depth, &format), nullptr);
    ExpectError(0, RZ_ERR_RASTER_CREATE);
    RzPixelImageDelete(image);
}

}  // namespace
}  // namespace rzd3d9test
