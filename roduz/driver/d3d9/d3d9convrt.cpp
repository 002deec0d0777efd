// Pixel conversion of the Direct3D 9 driver between the engine's images
// (4- and 8-bit palettised, 32-bit RGBA) and raster pixels in Direct3D
// formats: colour to pixel and back (standard functions 2, 3), raster to
// image (6) and image to raster (7).
//
// Fewer bits widen to 8 by shifting left (no bit replication); packing keeps
// the top bits.
#include <cstring>

#include "baimage.h"
#include "baresamp.h"
#include "d3d9hooks.h"
#include "d3d9rastpriv.h"
#include "palquant.h"
#include "rzmodules.h"

namespace {

const char kFromCompressed[] = "Conversion from compressed rasters is not supported.";
const char kToCompressed[] = "Conversion to compressed rasters is not supported.";
const char kToFourBit[] = "Conversion from rasters to 4bit images is not supported";
const char kToEightBit[] = "Conversion from non palettised rasters to 8bit images is not supported";

const RzMemoryHint kTemporaryHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZ_ID_D3D9_DRIVER);

typedef const RzUInt8 *Colour;

// Keeps the highest `bits` bits of a channel: Top(200, 5) is 200 >> 3 = 25. `bits` has to lie
// between 1 and 8, because the shift distance is 8 - bits.
inline RzUInt32 Top(RzUInt8 value, int bits) { return static_cast<RzUInt32>(value) >> (8 - bits); }
// Puts a field back at the top of a byte with zeros below it: Widen(25, 5) is 200 again, while 255
// packs to 31 in five bits and comes back as 248.
inline RzUInt8 Widen(RzUInt32 value, int bits) { return static_cast<RzUInt8>(value << (8 - bits)); }
// Takes the eight bits that start at `shift`; the cast drops whatever lies above them, so no mask
// is needed.
inline RzUInt8 Byte(RzUInt32 value, int shift) { return static_cast<RzUInt8>(value >> shift); }

// The byte order of a colour here is red, green, blue, alpha, the same order in which the packers
// index c[0] to c[3].
inline void Set(RzUInt8 *colour, RzUInt8 red, RzUInt8 green, RzUInt8 blue, RzUInt8 alpha) {
    colour[0] = red;
    colour[1] = green;
    colour[2] = blue;
    colour[3] = alpha;
}

// Multiplies before dividing so that the integer division loses as little as possible: luminance
// 200 with alpha 128 gives 25600 / 255 = 100.
inline RzUInt32 LuminanceTimesAlpha(Colour c) { return RzD3D9Luminance(c) * c[3] / 255u; }

// Packers (colour -> pixel).
RzUInt32 PackA8R8G8B8(Colour c) { return static_cast<RzUInt32>(c[3]) << 24 | c[0] << 16 | c[1] << 8 | c[2]; }
// The unused top byte is written as ones, so the pixel also reads as opaque where those bits are
// taken for alpha.
RzUInt32 PackX8R8G8B8(Colour c) { return 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2]; }
// Red takes bits 11-15, green 5-10 and blue 0-4: the colour (255, 128, 0) becomes 31 << 11 | 32 <<
// 5 | 0 = 0xFC00.
RzUInt32 PackR5G6B5(Colour c) { return Top(c[0], 5) << 11 | Top(c[1], 6) << 5 | Top(c[2], 5); }
RzUInt32 PackX1R5G5B5(Colour c) { return Top(c[0], 5) << 10 | Top(c[1], 5) << 5 | Top(c[2], 5); }
// PackX1R5G5B5 leaves bit 15 clear, which makes room for the alpha bit. One bit remains of the
// alpha, so 128 and more set it and 127 and less do not.
RzUInt32 PackA1R5G5B5(Colour c) { return Top(c[3], 1) << 15 | PackX1R5G5B5(c); }
RzUInt32 PackA4R4G4B4(Colour c) { return Top(c[3], 4) << 12 | Top(c[0], 4) << 8 | Top(c[1], 4) << 4 | Top(c[2], 4); }
RzUInt32 PackA8R3G3B2(Colour c) { return static_cast<RzUInt32>(c[3]) << 8 | Top(c[0], 3) << 5 | Top(c[1], 3) << 2 | Top(c[2], 2); }
RzUInt32 PackX4R4G4B4(Colour c) { return 0xF000u | Top(c[0], 4) << 8 | Top(c[1], 4) << 4 | Top(c[2], 4); }
// The alpha is made unsigned before the shift by 24; as a promoted int, a value of 128 or more
// would run into the sign bit.
RzUInt32 PackA8B8G8R8(Colour c) { return static_cast<RzUInt32>(c[3]) << 24 | c[2] << 16 | c[1] << 8 | c[0]; }
RzUInt32 PackX8B8G8R8(Colour c) { return 0xFF000000u | c[2] << 16 | c[1] << 8 | c[0]; }
// The format has no alpha channel, so the alpha darkens the luminance instead. PackA8L8 stores the
// two side by side and leaves the luminance as it is.
RzUInt32 PackL8(Colour c) { return LuminanceTimesAlpha(c); }
RzUInt32 PackA8L8(Colour c) { return static_cast<RzUInt32>(c[3]) << 8 | RzD3D9Luminance(c); }
// Red goes to the low byte and green to the high one. Blue and alpha are dropped, and UnpackV8U8
// fills them in as 0 and 255.
RzUInt32 PackV8U8(Colour c) { return static_cast<RzUInt32>(c[1]) << 8 | c[0]; }
RzUInt32 PackL6V5U5(Colour c) { return Top(c[2], 6) << 10 | Top(c[1], 5) << 5 | Top(c[0], 5); }
// The weights add up to 100, so dividing by 25500 (100 * 255) yields a luminance times alpha from
// 0 to 255, which the last factor spreads over 16 bits. Opaque white gives 255 * 255 = 65025, and
// an opaque grey of 100 gives 25500.
RzUInt32 PackL16(Colour c) {
    return (30u * c[0] + 59u * c[1] + 11u * c[2]) * c[3] / 25500u * 255u;
}

// Unpackers (pixel -> colour).
void UnpackA8R8G8B8(RzUInt8 *c, RzUInt32 p) { Set(c, Byte(p, 16), Byte(p, 8), Byte(p, 0), Byte(p, 24)); }
void UnpackX8R8G8B8(RzUInt8 *c, RzUInt32 p) { Set(c, Byte(p, 16), Byte(p, 8), Byte(p, 0), 255); }
void UnpackR5G6B5(RzUInt8 *c, RzUInt32 p) {
    Set(c, Widen((p >> 11) & 31, 5), Widen((p >> 5) & 63, 6), Widen(p & 31, 5), 255);
}
void UnpackX1R5G5B5(RzUInt8 *c, RzUInt32 p) {
    Set(c, Widen((p >> 10) & 31, 5), Widen((p >> 5) & 31, 5), Widen(p & 31, 5), 255);
}
void UnpackA1R5G5B5(RzUInt8 *c, RzUInt32 p) {
    UnpackX1R5G5B5(c, p);
    // The one alpha bit becomes fully opaque or fully transparent, replacing the 255 that
    // UnpackX1R5G5B5 has just written.
    c[3] = (p & 0x8000u) ? 255 : 0;
}
void UnpackA4R4G4B4(RzUInt8 *c, RzUInt32 p) {
    // A plain widening would turn the highest alpha, 15, into 240, and an opaque pixel would come
    // back slightly transparent. So 15 maps to 255, while 14 still widens to 224.
    const RzUInt32 alpha = (p >> 12) & 15;
    Set(c, Widen((p >> 8) & 15, 4), Widen((p >> 4) & 15, 4), Widen(p & 15, 4),
        alpha == 15 ? 255 : Widen(alpha, 4));
}
void UnpackR3G3B2(RzUInt8 *c, RzUInt32 p) { Set(c, Widen((p >> 5) & 7, 3), Widen((p >> 2) & 7, 3), Widen(p & 3, 2), 255); }
// The pixel holds nothing but alpha, so the colour is set to white.
void UnpackA8(RzUInt8 *c, RzUInt32 p) { Set(c, 255, 255, 255, Byte(p, 0)); }
void UnpackA8R3G3B2(RzUInt8 *c, RzUInt32 p) {
    Set(c, Widen((p >> 5) & 7, 3), Widen((p >> 2) & 7, 3), Widen(p & 3, 2), Byte(p, 8));
}
void UnpackX4R4G4B4(RzUInt8 *c, RzUInt32 p) {
    Set(c, Widen((p >> 8) & 15, 4), Widen((p >> 4) & 15, 4), Widen(p & 15, 4), 255);
}
void UnpackA8B8G8R8(RzUInt8 *c, RzUInt32 p) { Set(c, Byte(p, 0), Byte(p, 8), Byte(p, 16), Byte(p, 24)); }
void UnpackX8B8G8R8(RzUInt8 *c, RzUInt32 p) { Set(c, Byte(p, 0), Byte(p, 8), Byte(p, 16), 255); }
void UnpackL8(RzUInt8 *c, RzUInt32 p) { Set(c, Byte(p, 0), Byte(p, 0), Byte(p, 0), 255); }
void UnpackA8L8(RzUInt8 *c, RzUInt32 p) { Set(c, Byte(p, 0), Byte(p, 0), Byte(p, 0), Byte(p, 8)); }
// Grey sits in bits 0-3 and alpha in bits 4-7: 0xF8 unpacks to grey 128 with alpha 255. As in
// UnpackA4R4G4B4, the highest alpha maps to 255 and not 240.
void UnpackA4L4(RzUInt8 *c, RzUInt32 p) {
    const RzUInt8 grey = Widen(p & 15, 4);
    const RzUInt32 alpha = (p >> 4) & 15;
    Set(c, grey, grey, grey, alpha == 15 ? 255 : Widen(alpha, 4));
}
void UnpackV8U8(RzUInt8 *c, RzUInt32 p) { Set(c, Byte(p, 0), Byte(p, 8), 0, 255); }
void UnpackL6V5U5(RzUInt8 *c, RzUInt32 p) {
    Set(c, Widen(p & 31, 5), Widen((p >> 5) & 31, 5), Widen((p >> 10) & 63, 6), 255);
}
// Keeps the high byte of the 16-bit luminance, so 25500 (0x639C) comes back as grey 99.
void UnpackL16(RzUInt8 *c, RzUInt32 p) { Set(c, Byte(p, 8), Byte(p, 8), Byte(p, 8), 255); }

// Ties a Direct3D format to its routines. A null `pack` means that the format can be read but has
// no packer here; callers have to test for it before the call.
struct FormatRoutines {
    RzUInt32 format;
    RzD3D9PixelPacker pack;
    RzD3D9PixelUnpacker unpack;
};

// The rows with a null packer are 8-bit formats, which ImageToRaster8 packs with routines of its
// own. Some formats share a pair because their channels sit in the same bits, such as Q8W8V8U8
// with A8B8G8R8.
const FormatRoutines kRoutines[] = {
    {D3DFMT_A8R8G8B8, PackA8R8G8B8, UnpackA8R8G8B8},
    {D3DFMT_X8R8G8B8, PackX8R8G8B8, UnpackX8R8G8B8},
    {D3DFMT_R5G6B5, PackR5G6B5, UnpackR5G6B5},
    {D3DFMT_X1R5G5B5, PackX1R5G5B5, UnpackX1R5G5B5},
    {D3DFMT_A1R5G5B5, PackA1R5G5B5, UnpackA1R5G5B5},
    {D3DFMT_A4R4G4B4, PackA4R4G4B4, UnpackA4R4G4B4},
    {D3DFMT_R3G3B2, nullptr, UnpackR3G3B2},
    {D3DFMT_A8, nullptr, UnpackA8},
    {D3DFMT_A8R3G3B2, PackA8R3G3B2, UnpackA8R3G3B2},
    {D3DFMT_X4R4G4B4, PackX4R4G4B4, UnpackX4R4G4B4},
    {D3DFMT_A8B8G8R8, PackA8B8G8R8, UnpackA8B8G8R8},
    {D3DFMT_Q8W8V8U8, PackA8B8G8R8, UnpackA8B8G8R8},
    {D3DFMT_X8B8G8R8, PackX8B8G8R8, UnpackX8B8G8R8},
    {D3DFMT_X8L8V8U8, PackX8B8G8R8, UnpackX8B8G8R8},
    {D3DFMT_L8, PackL8, UnpackL8},
    {D3DFMT_A8L8, PackA8L8, UnpackA8L8},
    {D3DFMT_A4L4, nullptr, UnpackA4L4},
    {D3DFMT_V8U8, PackV8U8, UnpackV8U8},
    {D3DFMT_CxV8U8, PackV8U8, UnpackV8U8},
    {D3DFMT_L6V5U5, PackL6V5U5, UnpackL6V5U5},
    {D3DFMT_L16, PackL16, UnpackL16},
};
static_assert(sizeof(kRoutines) / sizeof(kRoutines[0]) == 21, "one row per Direct3D format with a routine");

// A linear search that returns null for a format without a row, such as D3DFMT_A2R10G10B10, which
// RasterToImage32 handles itself.
const FormatRoutines *RoutinesOf(RzUInt32 format) {
    for (const FormatRoutines &row : kRoutines) {
        if (row.format == format) {
            return &row;
        }
    }
    return nullptr;
}

// Packs or unpacks by raster format nibble (standard functions 2 and 3).
RzD3D9PixelPacker PackerOfNibble(RzInt32 nibble) {
    switch (nibble) {
    // A nibble of 0 names no pixel format and packs as 8888. UnpackerOfNibble has no such case and
    // gives null for 0, so the two directions differ here.
    case 0:
    case RZ_RASTER_FORMAT_8888: return PackA8R8G8B8;
    case RZ_RASTER_FORMAT_1555: return PackA1R5G5B5;
    case RZ_RASTER_FORMAT_565: return PackR5G6B5;
    case RZ_RASTER_FORMAT_4444: return PackA4R4G4B4;
    case RZ_RASTER_FORMAT_LUM8: return PackL8;
    case RZ_RASTER_FORMAT_888: return PackX8R8G8B8;
    case RZ_RASTER_FORMAT_555: return PackX1R5G5B5;
    default: return nullptr;
    }
}

RzD3D9PixelUnpacker UnpackerOfNibble(RzInt32 nibble) {
    switch (nibble) {
    case RZ_RASTER_FORMAT_1555: return UnpackA1R5G5B5;
    case RZ_RASTER_FORMAT_565: return UnpackR5G6B5;
    case RZ_RASTER_FORMAT_4444: return UnpackA4R4G4B4;
    case RZ_RASTER_FORMAT_LUM8: return UnpackL8;
    case RZ_RASTER_FORMAT_8888: return UnpackA8R8G8B8;
    case RZ_RASTER_FORMAT_888: return UnpackX8R8G8B8;
    case RZ_RASTER_FORMAT_555: return UnpackX1R5G5B5;
    default: return nullptr;
    }
}

// Each 10-bit channel loses its two lowest bits. The two alpha bits are multiplied by 85, which
// spreads 0, 1, 2, 3 evenly to 0, 85, 170, 255.
void UnpackA2R10G10B10(RzUInt8 *c, RzUInt32 p) {
    Set(c, Byte(p, 22), Byte(p, 12), Byte(p, 2), static_cast<RzUInt8>((p >> 30) * 85u));
}

// `x` counts pixels, not bytes. A size other than 1 or 2 is read as four bytes, so the caller has
// to turn away sizes such as 3 beforehand, as RasterToImage32 does.
RzUInt32 ReadPixel(const RzUInt8 *row, RzInt32 x, RzInt32 bytes) {
    switch (bytes) {
    case 1: return row[x];
    case 2: return reinterpret_cast<const RzUInt16 *>(row)[x];
    default: return reinterpret_cast<const RzUInt32 *>(row)[x];
    }
}

// The counterpart of ReadPixel: the casts cut the packed value to the pixel size, and sizes other
// than 1 and 2 write four bytes.
void WritePixel(RzUInt8 *row, RzInt32 x, RzInt32 bytes, RzUInt32 pixel) {
    switch (bytes) {
    case 1: row[x] = static_cast<RzUInt8>(pixel); break;
    case 2: reinterpret_cast<RzUInt16 *>(row)[x] = static_cast<RzUInt16>(pixel); break;
    default: reinterpret_cast<RzUInt32 *>(row)[x] = pixel; break;
    }
}

inline RzInt32 Smaller(RzInt32 a, RzInt32 b) { return a < b ? a : b; }
inline RzUInt8 *Row(RzUInt8 *pixels, RzInt32 stride, RzInt32 y) { return pixels + static_cast<std::size_t>(y) * stride; }

// Fills a 32-bit image from the locked raster.
RzBool RasterToImage32(RzPixelImage *image, RzDeviceRaster *raster, RzUInt32 format) {
    const RzInt32 nibble = raster->format & RZ_RASTER_FORMAT_PIXEL_MASK;
    const RzInt32 depth = raster->depth;
    // The smaller of both sizes is converted, so neither buffer is overrun; image pixels beyond
    // the raster keep their contents.
    const RzInt32 width = Smaller(image->width, raster->width);
    const RzInt32 height = Smaller(image->height, raster->height);
    RzD3D9PixelUnpacker unpack = nullptr;
    RzInt32 bytes = depth / 8;
    bool palette = false;
    // Palettised pixels take one byte each in memory even at a depth of 4, so `bytes` is set to 1
    // here; depth / 8 would give 0.
    if (nibble != 0 && (depth == 4 || depth == 8)) {
        palette = true;
        bytes = 1;
    } else if (nibble != 0 && depth == 16) {
        const bool sixteen = nibble == RZ_RASTER_FORMAT_1555 || nibble == RZ_RASTER_FORMAT_565 ||
                             nibble == RZ_RASTER_FORMAT_4444 || nibble == RZ_RASTER_FORMAT_555;
        if (!sixteen) {
            // No 16-bit colour pixels of that format: nothing is converted.
            return RzErrorFalse(RZ_ERR_RASTER_CONVERT);
        }
        // Here the raster's own nibble decides the layout; the 24- and 32-bit branch below goes by
        // the Direct3D format instead.
        unpack = UnpackerOfNibble(nibble);
    } else if (nibble != 0 && (depth == 24 || depth == 32)) {
        unpack = format == D3DFMT_A2R10G10B10 ? UnpackA2R10G10B10 : RzD3D9PixelUnpackerFor(format);
    } else if (nibble != 0) {
        return RzErrorFalse(RZ_ERR_RASTER_CONVERT);
    } else {
        // Without a nibble the Direct3D format alone tells the layout of the pixels.
        unpack = RzD3D9PixelUnpackerFor(format);
    }
    // This also stops 24-bit rasters, whose 24 / 8 = 3 bytes ReadPixel cannot fetch, and formats
    // that have no unpacker. Palettised rasters pass because they never call `unpack`.
    if (!palette && (unpack == nullptr || (bytes != 1 && bytes != 2 && bytes != 4))) {
        return RzErrorFalse(RZ_ERR_RASTER_CONVERT);
    }
    for (RzInt32 y = 0; y < height; y++) {
        const RzUInt8 *in = Row(raster->pixels, raster->stride, y);
        RzUInt8 *out = Row(image->pixels, image->stride, y);
        for (RzInt32 x = 0; x < width; x++) {
            RzUInt8 *colour = out + 4 * x;
            if (palette) {
                const RzUInt8 index = in[x];
                // Without a palette the index itself serves as an opaque grey, so 8-bit luminance
                // rasters come out right through the same branch.
                if (raster->palette != nullptr) {
                    std::memcpy(colour, raster->palette + 4 * index, 4);
                } else {
                    Set(colour, index, index, index, 255);
                }
            } else {
                unpack(colour, ReadPixel(in, x, bytes));
            }
        }
    }
    return 1;
}

// Copies the indices (and palette, or a grey ramp) of an 8-bit raster into
// an 8-bit image.
void RasterToImage8(RzPixelImage *image, RzDeviceRaster *raster) {
    const RzInt32 width = Smaller(image->width, raster->width);
    const RzInt32 height = Smaller(image->height, raster->height);
    // One copy for the whole block is possible only when neither side has padding and the rows are
    // equally long; otherwise the rows start at different distances and are copied one at a time.
    if (image->stride == width && raster->stride == width && image->width == raster->width) {
        std::memcpy(image->pixels, raster->pixels, static_cast<std::size_t>(width) * height);
    } else {
        for (RzInt32 y = 0; y < height; y++) {
            std::memcpy(Row(image->pixels, image->stride, y), Row(raster->pixels, raster->stride, y),
                        static_cast<std::size_t>(width));
        }
    }
    // The indices have been copied by now; an image without a palette simply gets no colours.
    if (image->palette == nullptr) {
        return;
    }
    if (raster->palette != nullptr) {
        // 256 entries of four bytes each.
        std::memcpy(image->palette, raster->palette, 1024);
    } else {
        for (RzInt32 i = 0; i < 256; i++) {
            Set(image->palette + 4 * i, static_cast<RzUInt8>(i), static_cast<RzUInt8>(i), static_cast<RzUInt8>(i), 255);
        }
    }
}

// The 16 or 256 palette entries of an image packed once.
void PackPalette(const RzPixelImage *image, RzD3D9PixelPacker pack, RzUInt32 *packed) {
    // For a 4-bit image only the first 16 slots of `packed` are filled, so lookups have to mask
    // the index with 15, as PackImage does.
    const RzInt32 entries = image->depth == 4 ? 16 : 256;
    for (RzInt32 i = 0; i < entries; i++) {
        packed[i] = pack(image->palette + 4 * i);
    }
}

// Writes every pixel of the image through a packer into pixels of `bytes`
// bytes; palettised images pack their palette once.
void PackImage(RzDeviceRaster *raster, const RzPixelImage *image, RzD3D9PixelPacker pack, RzInt32 bytes) {
    const RzInt32 width = Smaller(image->width, raster->width);
    const RzInt32 height = Smaller(image->height, raster->height);
    RzUInt32 packed[256];
    // Any depth other than 32 counts as palettised and needs a palette. With the colours packed up
    // front, the pixel loop comes down to one table lookup per pixel.
    const bool indexed = image->depth != 32;
    const RzInt32 mask = image->depth == 4 ? 15 : 255;
    if (indexed) {
        PackPalette(image, pack, packed);
    }
    for (RzInt32 y = 0; y < height; y++) {
        const RzUInt8 *in = Row(image->pixels, image->stride, y);
        RzUInt8 *out = Row(raster->pixels, raster->stride, y);
        for (RzInt32 x = 0; x < width; x++) {
            WritePixel(out, x, bytes, indexed ? packed[in[x] & mask] : pack(in + 4 * x));
        }
    }
}

// Sets the alpha byte of a raster, and of its top-level raster when set.
void SetAlpha(RzDeviceRaster *raster, RzUInt8 alpha) {
    RzD3D9RasterExt(raster)->alpha = alpha;
    // A zero leaves the mark of the top-level raster alone, so writing one opaque level does not
    // take back the alpha noted there for another.
    if (alpha) {
        RzD3D9RasterExt(RzD3D9TopRaster(raster))->alpha = 1;
    }
}

// Copies an image's indices and palette into a palettised raster.
void CopyIndexed(RzDeviceRaster *raster, const RzPixelImage *image) {
    const RzInt32 width = Smaller(image->width, raster->width);
    const RzInt32 height = Smaller(image->height, raster->height);
    const RzInt32 mask = image->depth == 4 ? 15 : 255;
    for (RzInt32 y = 0; y < height; y++) {
        const RzUInt8 *in = Row(image->pixels, image->stride, y);
        RzUInt8 *out = Row(raster->pixels, raster->stride, y);
        // Eight-bit indices can be copied row by row. Indices of 4-bit images are masked one by
        // one, so stray upper bits never reach the raster.
        if (mask == 255) {
            std::memcpy(out, in, static_cast<std::size_t>(width));
        } else {
            for (RzInt32 x = 0; x < width; x++) {
                out[x] = in[x] & mask;
            }
        }
    }
    // The palette is written only while level 0 is locked; other levels take the indices and leave
    // the palette as it is. The size is 4 * 16 = 64 or 4 * 256 = 1024 bytes.
    if (RzD3D9RasterExt(raster)->lockedLevel == 0 && raster->palette != nullptr && image->palette != nullptr) {
        std::memcpy(raster->palette, image->palette, static_cast<std::size_t>(4) * (mask + 1));
    }
}

// A 32-bit image quantised to 256 colours; null on failure.
RzPixelImage *Quantise(const RzPixelImage *image) {
    // The quantiser is working memory of this function and is freed on each path after the
    // allocation. The returned image belongs to the caller, who frees it with RzPixelImageDelete.
    RzPaletteQuantizer *quantiser =
        static_cast<RzPaletteQuantizer *>(RzMalloc(sizeof(RzPaletteQuantizer), kTemporaryHint));
    if (quantiser == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NO_MEMORY);
    }
    RzPixelImage *indexed = nullptr;
    if (RzPaletteQuantInit(quantiser)) {
        indexed = RzPixelImageNew(image->width, image->height, 8);
        // The colours of the image have to be added before a palette can be made from them. If the
        // pixels or the adding fail, the half-built image is deleted and null goes back.
        if (indexed != nullptr && (RzPixelImageAllocPixels(indexed) == nullptr ||
                                   RzPaletteQuantAddImage(quantiser, image, 1.0f) == nullptr)) {
            RzPixelImageDelete(indexed);
            indexed = nullptr;
        }
        if (indexed != nullptr) {
            // The palette comes first, then each pixel is matched to one of its entries and its
            // index stored.
            RzPaletteQuantMakePalette(indexed->palette, 256, quantiser);
            RzPaletteQuantMatchImage(indexed->pixels, indexed->stride, 8, 0, quantiser, image);
        }
        RzPaletteQuantDestroy(quantiser);
    }
    RzEngineFree(quantiser);
    return indexed;
}

RzBool ImageToRaster8(RzDeviceRaster *raster, const RzPixelImage *image, RzUInt32 format) {
    // Without a palette flag the 8-bit pixel holds the colour itself. The formats with a null
    // packer in kRoutines get theirs here, and the rest are written as luminance.
    if (!(raster->format & (RZ_RASTER_FORMAT_PAL8 | RZ_RASTER_FORMAT_PAL4))) {
        RzD3D9PixelPacker pack;
        switch (format) {
        case D3DFMT_R3G3B2:
            pack = [](Colour c) -> RzUInt32 { return Top(c[0], 3) << 5 | Top(c[1], 3) << 2 | Top(c[2], 2); };
            break;
        case D3DFMT_A4L4:
            // The shift binds tighter than the OR, so the luminance is cut to its top four bits
            // first: alpha 255 with luminance 128 gives 0xF0 | 0x08 = 0xF8.
            pack = [](Colour c) -> RzUInt32 { return Top(c[3], 4) << 4 | RzD3D9Luminance(c) >> 4; };
            break;
        case D3DFMT_A8:
            pack = [](Colour c) -> RzUInt32 { return c[3]; };
            break;
        default:
            pack = PackL8;
            break;
        }
        PackImage(raster, image, pack, 1);
        return 1;
    }
    // An image with a palette keeps its indices and colours; only 32-bit images have to be
    // quantised.
    if (image->depth != 32) {
        CopyIndexed(raster, image);
        return 1;
    }
    RzPixelImage *indexed = Quantise(image);
    if (indexed == nullptr) {
        return 0;
    }
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    if (ext->alpha && ((RzD3D9ImageBestFormat(indexed) >> 8) & 0x0F) == RZ_RASTER_FORMAT_888) {
        // Only opaque colours came out: the raster needs no alpha.
        raster->format = static_cast<RzUInt8>((raster->format & 0xF0) | RZ_RASTER_FORMAT_888);
        ext->alpha = 0;
    }
    CopyIndexed(raster, indexed);
    RzPixelImageDelete(indexed);
    return 1;
}

// True when every pixel of the image (through its palette when it has one)
// has an alpha of 255.
bool FullAlphaEverywhere(const RzPixelImage *image) {
    const bool indexed = image->depth != 32;
    const RzInt32 mask = image->depth == 4 ? 15 : 255;
    for (RzInt32 y = 0; y < image->height; y++) {
        const RzUInt8 *in = Row(image->pixels, image->stride, y);
        for (RzInt32 x = 0; x < image->width; x++) {
            // The palette index is masked as in PackImage, and alpha is the fourth byte of an
            // entry or pixel. The first value below 255 ends the scan.
            const RzUInt8 alpha = indexed ? image->palette[4 * (in[x] & mask) + 3] : in[4 * x + 3];
            if (alpha != 255) {
                return false;
            }
        }
    }
    return true;
}

RzBool ImageToRaster32(RzDeviceRaster *raster, const RzPixelImage *image, RzUInt32 format) {
    if (raster->depth != 32) {
        return RzErrorFalse(RZ_ERR_RASTER_CONVERT);
    }
    const RzInt32 nibble = raster->format & RZ_RASTER_FORMAT_PIXEL_MASK;
    RzD3D9PixelPacker pack;
    RzUInt8 alpha;
    // The raster's nibble takes precedence over the Direct3D format; only other nibbles look the
    // packer up in kRoutines.
    if (nibble == RZ_RASTER_FORMAT_888) {
        pack = PackX8R8G8B8;
        alpha = 0;
    } else if (nibble == RZ_RASTER_FORMAT_8888) {
        pack = PackA8R8G8B8;
        alpha = 1;
    } else {
        pack = RzD3D9PixelPackerFor(format);
        if (pack == nullptr) {
            return RzErrorFalse(RZ_ERR_RASTER_CONVERT);
        }
        alpha = RzD3D9FormatInfoOf(format).alpha;
    }
    PackImage(raster, image, pack, 4);
    // Replaces the mark that RzD3D9ImageToRaster set on this raster before the lock: a raster of
    // format 888 ends without alpha even if the image has some.
    SetAlpha(raster, alpha);
    return 1;
}

}  // namespace

// Null stands both for a format without a row and for a row without a packer, so callers test one
// result for both cases.
RzD3D9PixelPacker RzD3D9PixelPackerFor(RzUInt32 format) {
    const FormatRoutines *row = RoutinesOf(format);
    return row != nullptr ? row->pack : nullptr;
}

RzD3D9PixelUnpacker RzD3D9PixelUnpackerFor(RzUInt32 format) {
    const FormatRoutines *row = RoutinesOf(format);
    return row != nullptr ? row->unpack : nullptr;
}

// Four bytes are written to `out` whatever the pixel size, so the caller needs room for a full
// RzUInt32 even with a 16-bit format.
RzBool RzD3D9PixelFromColour(void *out, void *in, RzInt32 word) {
    if (out == nullptr || in == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    // The format nibble sits above the low byte of `word`, hence the shift by 8 before the mask.
    RzD3D9PixelPacker pack = PackerOfNibble((word >> 8) & RZ_RASTER_FORMAT_PIXEL_MASK);
    if (pack == nullptr) {
        return RzErrorFalse(RZ_ERR_RASTER_CREATE);
    }
    *static_cast<RzUInt32 *>(out) = pack(static_cast<const RzUInt8 *>(in));
    return 1;
}

RzBool RzD3D9ColourFromPixel(void *out, void *in, RzInt32 word) {
    if (out == nullptr || in == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    const RzUInt32 pixel = *static_cast<const RzUInt32 *>(in);
    RzUInt8 *colour = static_cast<RzUInt8 *>(out);
    // For an 8-bit palette raster the four bytes are copied unchanged. This is tested before the
    // nibble, so the nibble has no say in it.
    if (word & RZ_RASTER_CREATE_PAL8) {
        std::memcpy(colour, &pixel, 4);
        return 1;
    }
    RzD3D9PixelUnpacker unpack = UnpackerOfNibble((word >> 8) & RZ_RASTER_FORMAT_PIXEL_MASK);
    if (unpack == nullptr) {
        return RzErrorFalse(RZ_ERR_RASTER_CREATE);
    }
    unpack(colour, pixel);
    return 1;
}

RzBool RzD3D9RasterToImage(void *out, void *in, RzInt32) {
    RzPixelImage *image = static_cast<RzPixelImage *>(out);
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    if (image == nullptr || raster == nullptr || image->pixels == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    if (RzD3D9RasterCompressed(raster)) {
        return RzD3D9RasterFail(kFromCompressed);
    }
    const RzInt32 nibble = raster->format & RZ_RASTER_FORMAT_PIXEL_MASK;
    // A 32-bit image takes a raster through RasterToImage32. An 8-bit image can only receive
    // indices, so it needs an 8-bit raster with a nibble; a 4-bit image is always turned down.
    if (image->depth != 32 && !(image->depth == 8 && raster->depth == 8 && nibble != 0)) {
        // The image stays as it was.
        return RzD3D9RasterFail(image->depth == 8 ? kToEightBit : kToFourBit);
    }
    // A level or palette that the caller has already locked for reading is used as it is and stays
    // locked. Only the locks taken here are released, so a caller's lock survives the call.
    const bool lockLevel = !(raster->privateFlags & RZ_RASTER_PRIVATE_LOCKED_READ);
    const bool lockPalette = (raster->format & (RZ_RASTER_FORMAT_PAL8 | RZ_RASTER_FORMAT_PAL4)) &&
                             !(raster->privateFlags & RZ_RASTER_PRIVATE_PALETTE_LOCKED_READ);
    void *locked = nullptr;
    if (lockLevel && !RzD3D9RasterLock(&locked, raster, RZ_RASTER_LOCK_READ)) {
        return 0;
    }
    if (lockPalette && !RzD3D9PaletteLock(&locked, raster, RZ_RASTER_LOCK_READ)) {
        // The level is unlocked only if this call locked it; otherwise a failed palette lock would
        // end the caller's own lock.
        if (lockLevel) {
            RzD3D9RasterUnlock(raster->pixels, raster, 0);
        }
        return 0;
    }
    RzBool result = 1;
    if (image->depth == 32) {
        // The Direct3D format is kept with the top-level raster, so a sub-raster has to ask there.
        // A failed conversion still runs on to the unlocks below.
        result = RasterToImage32(image, raster, RzD3D9RasterExt(RzD3D9TopRaster(raster))->format);
    } else {
        RasterToImage8(image, raster);
    }
    if (lockPalette) {
        RzD3D9PaletteUnlock(nullptr, raster, 0);
    }
    if (lockLevel) {
        RzD3D9RasterUnlock(raster->pixels, raster, 0);
    }
    return result;
}

RzBool RzD3D9ImageToRaster(void *out, void *in, RzInt32) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(out);
    const RzPixelImage *asked = static_cast<const RzPixelImage *>(in);
    if (raster == nullptr || asked == nullptr || asked->pixels == nullptr ||
        (asked->depth != 32 && asked->palette == nullptr)) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    if (RzD3D9RasterCompressed(raster)) {
        return RzD3D9RasterFail(kToCompressed);
    }
    RzDeviceRaster *top = RzD3D9TopRaster(raster);
    const RzUInt32 format = RzD3D9RasterExt(top)->format;
    const RzInt32 nibble = raster->format & RZ_RASTER_FORMAT_PIXEL_MASK;
    const RzInt32 depth = raster->depth;
    if (depth != 4 && depth != 8 && depth != 16 && depth != 32) {
        // 24-bit pixels and the 64- and 128-bit formats have no conversion.
        return RzErrorFalse(RZ_ERR_RASTER_CONVERT);
    }
    // Depths and packers are checked before the raster is marked or locked, so a format that
    // cannot be written is turned away with the raster unchanged.
    RzD3D9PixelPacker pack16 = depth == 16 ? RzD3D9PixelPackerFor(format) : nullptr;
    if (depth == 16 && pack16 == nullptr) {
        return RzErrorFalse(RZ_ERR_RASTER_CONVERT);
    }
    // The same choice as in ImageToRaster32: with the nibbles 888 and 8888 the packer is known,
    // and any other needs a row with a packer.
    if (depth == 32 && nibble != RZ_RASTER_FORMAT_888 && nibble != RZ_RASTER_FORMAT_8888 &&
        RzD3D9PixelPackerFor(format) == nullptr) {
        return RzErrorFalse(RZ_ERR_RASTER_CONVERT);
    }

    RzUInt8 alpha;
    // For a normal raster the image decides about alpha, through the best format found for it. For
    // other types the raster's format does, and for D3DFMT_P8 its nibble, because the indices
    // themselves say nothing about alpha.
    if (RzD3D9RasterTypeOf(raster) == RZ_RASTER_NORMAL) {
        alpha = RzRasterFormatTable[(RzD3D9ImageBestFormat(asked) >> 8) & 0x0F].alpha;
    } else if (format == D3DFMT_P8) {
        alpha = nibble == RZ_RASTER_FORMAT_8888 ? 1 : 0;
    } else {
        alpha = RzD3D9FormatInfoOf(format).alpha;
    }
    SetAlpha(raster, alpha);

    const bool lockLevel = !(raster->privateFlags & RZ_RASTER_PRIVATE_LOCKED_WRITE);
    const bool lockPalette = (raster->format & (RZ_RASTER_FORMAT_PAL8 | RZ_RASTER_FORMAT_PAL4)) &&
                             !(raster->privateFlags & RZ_RASTER_PRIVATE_PALETTE_LOCKED_WRITE);
    void *locked = nullptr;
    if (lockLevel && !RzD3D9RasterLock(&locked, raster, RZ_RASTER_LOCK_WRITE | RZ_RASTER_LOCK_NO_FETCH)) {
        return 0;
    }
    if (lockPalette && !RzD3D9PaletteLock(&locked, raster, RZ_RASTER_LOCK_WRITE | RZ_RASTER_LOCK_NO_FETCH)) {
        if (lockLevel) {
            RzD3D9RasterUnlock(raster->pixels, raster, 0);
        }
        return 0;
    }
    // An image of another size is resampled to the raster's (the locked
    // level's when a level was locked already).
    RzPixelImage *resized = nullptr;
    const RzPixelImage *image = asked;
    RzBool result = 1;
    if (asked->width != raster->width || asked->height != raster->height) {
        resized = RzPixelImageResample(asked, raster->width, raster->height);
        image = resized;
        // A failed resample leaves `image` null; the cleared result keeps the conversion and the
        // alpha scan below from touching it.
        result = resized != nullptr;
    }
    if (result) {
        switch (depth) {
        case 4:
        case 8: result = ImageToRaster8(raster, image, format); break;
        case 16: PackImage(raster, image, pack16, 2); break;
        default: result = ImageToRaster32(raster, image, format); break;
        }
    }
    // The scan of the pixels stands last, so it runs only when the cheaper conditions hold. It has
    // to come before the resampled image is deleted, since `image` may point to that one.
    const bool fullAlpha = result && lockLevel && depth == 32 && raster == top && RzD3D9RasterExt(top)->alpha &&
                           FullAlphaEverywhere(image);
    if (resized != nullptr) {
        RzPixelImageDelete(resized);
    }
    if (lockPalette) {
        RzD3D9PaletteUnlock(nullptr, raster, 0);
    }
    if (lockLevel) {
        RzD3D9RasterUnlock(raster->pixels, raster, 0);
    }
    // After the unlock: mip levels it makes from this level have full alpha
    // too, though the locks that write them clear the mark.
    if (fullAlpha) {
        RzD3D9RasterExt(top)->opaqueTexels = 1;
    }
    return result;
}
