// Direct3D 9 rasters: the formats the device holds and how a raster or an
// image gets one (d3d9rasterfmt.cpp), the Direct3D objects behind rasters
// and their life across device resets (d3d9raster.cpp), locking, palettes,
// clears and raster-to-raster drawing (d3d9rastlock.cpp), and the pixel
// conversion between images and rasters (d3d9convrt.cpp).
//
// The engine reaches all of this through the device standard functions
// declared in d3d9hooks.h; what is declared here is for the rest of the
// driver (device, texture readers, plug-ins) and for tests.
#ifndef D3D9RASTER_H
#define D3D9RASTER_H

#include <d3d9.h>

#include "baraster.h"
#include "d3d9rasterext.h"

struct RzNamedTexture;
struct RzPixelImage;

// ---------------------------------------------------------------------------
// Format tables

// Per raster pixel format (the format nibble): the Direct3D format, bits per
// pixel and whether it has alpha.
struct RzRasterFormatInfo {
    RzUInt32 d3dFormat;
    RzUInt8 bits;
    RzUInt8 alpha;
};
#define RZ_RASTER_FORMAT_COUNT 11
extern const RzRasterFormatInfo RzRasterFormatTable[RZ_RASTER_FORMAT_COUNT];

// Per Direct3D format below 128: alpha, bits per pixel and the raster format
// word (the creation word's second byte, or 0 when no raster format fits).
struct RzD3D9FormatInfo {
    RzUInt8 alpha;
    RzUInt8 bits;
    RzUInt16 formatWord;
};
#define RZ_D3D9_FORMAT_INFO_COUNT 128
extern RzD3D9FormatInfo RzD3D9FormatTable[RZ_D3D9_FORMAT_INFO_COUNT];

// The entry of a Direct3D format; an all-zero entry for formats beyond the
// table (the four-character codes).
RzD3D9FormatInfo RzD3D9FormatInfoOf(RzUInt32 d3dFormat);

// Direct3D formats 70 to 80 are depth formats; DXT1 to DXT5 are the
// compressed ones.
inline bool RzD3D9IsDepthFormat(RzUInt32 format) { return format >= 70 && format <= 80; }
bool RzD3D9IsDxtFormat(RzUInt32 format);

// ---------------------------------------------------------------------------
// Device facts the raster code reads (kept by the device).

// The display format of the current video mode and its depth (32, 16 or 0).
D3DFORMAT RzD3D9DisplayFormat(void);
RzInt32 RzD3D9DisplayDepth(void);

// ---------------------------------------------------------------------------
// Format checks: 1 when the device holds the Direct3D format for that use.
// The automatic-mip checks ask only when the device generates mip levels
// and accept only a plain D3D_OK.

RzBool RzD3D9TextureFormatOk(RzUInt32 format);
RzBool RzD3D9TargetTextureFormatOk(RzUInt32 format);
RzBool RzD3D9DepthTextureFormatOk(RzUInt32 format);
RzBool RzD3D9CubeFormatOk(RzUInt32 format);
RzBool RzD3D9TargetCubeFormatOk(RzUInt32 format);
RzBool RzD3D9AutoMipFormatOk(RzUInt32 format);
RzBool RzD3D9AutoMipTargetFormatOk(RzUInt32 format);
RzBool RzD3D9AutoMipCubeFormatOk(RzUInt32 format);

// ---------------------------------------------------------------------------
// Choosing formats and sizes

// The creation word with bits 8 to 15 settled to a format the device holds
// for the raster type (bits 0 to 2). A type or a request the device cannot
// hold raises 0x8000000d and returns the word unchanged.
RzInt32 RzD3D9RasterFormatFor(RzInt32 type, RzInt32 creationWord);
// Stores the type, creation flags and the chosen format byte in the raster,
// and the depth of that format (8 for a palettised one). Returns 1.
RzBool RzD3D9RasterSetFormat(RzDeviceRaster *raster, RzInt32 creationWord);
// Fits a size to the device: clamped to the largest texture, rounded down to
// powers of two and made square where the device needs it.
void RzD3D9TextureSizeFit(RzInt32 *width, RzInt32 *height, RzInt32 creationWord);
// The raster format word that best holds an image's pixels (palette bits
// for 4- and 8-bit images, a colour format chosen by alpha for 32-bit ones).
RzInt32 RzD3D9ImageBestFormat(const RzPixelImage *image);

// The alpha byte of a texture's raster (0 without raster).
RzUInt8 RzD3D9TextureAlphaFlag(const RzNamedTexture *texture);
// Clears the raster's alpha byte. Returns the raster.
RzDeviceRaster *RzD3D9RasterClearAlpha(RzDeviceRaster *raster);
// Before a managed texture with device-made mip levels is bound: when
// managed resources were evicted since its levels were last made, level 0 is
// locked and unlocked so that the device makes the levels below it again
// before the next draw (an eviction may bring the texture back with level 0
// alone, whose smaller levels then sample as nothing).
void RzD3D9RasterRemakeDeviceMips(RzDeviceRaster *raster);
// The cube nibble (1 for a cube map).
RzUInt8 RzD3D9RasterCubeFlag(RzDeviceRaster *raster);

// ---------------------------------------------------------------------------
// Creation, destruction and device resets

// A raster made directly in a Direct3D format (any format the device holds,
// DXT1 to DXT5 included) with the type, mip bits and flags of the creation
// word. Null when the device does not hold the format for that use or the
// texture could not be made (nothing is left allocated).
RzDeviceRaster *RzD3D9RasterCreateWithFormat(RzInt32 width, RzInt32 height, RzUInt32 format, RzInt32 creationWord);
// Re-creates the raster's Direct3D object in a plain colour format (8888 or
// 888 on 32-bit displays, else 4444, 1555 or 565 by alpha) with mip levels
// built from level 0, keeping its pixels. The new object is made before the
// old one goes, so on failure (null, with the reason raised) the raster is
// as it was. Returns the raster.
RzDeviceRaster *RzD3D9RasterMakeTrueColour(RzDeviceRaster *raster);

// The driver's list of rasters whose Direct3D objects live in the default
// pool or that have a palette. Add: 1 / 0 (no node left).
RzBool RzD3D9RasterListAdd(RzDeviceRaster *raster);
void RzD3D9RasterListRemove(RzDeviceRaster *raster);
RzBool RzD3D9RasterListHas(const RzDeviceRaster *raster);

// Palette records with their device palette numbers: numbers given back are
// handed out again before new ones. Take: null when no record is left;
// give: null is ignored.
RzD3D9PaletteRecord *RzD3D9PaletteRecordTake(void);
void RzD3D9PaletteRecordGive(RzD3D9PaletteRecord *record);

// ---------------------------------------------------------------------------
// Locking, clears and raster drawing

// The raster that clears and raster drawing go into (null until set).
RzDeviceRaster *RzD3D9RasterContext(void);

// The index of the first of the 256 palette entries nearest to the colour
// (sum of squared differences of red, green, blue and alpha).
RzInt32 RzD3D9PaletteNearest(const RzUInt8 palette[256][4], const RzUInt8 colour[4]);


// ---------------------------------------------------------------------------
// Pixel conversion

// A 4-byte colour {red, green, blue, alpha} packed into a pixel of a
// Direct3D format, and a pixel unpacked into a colour.
typedef RzUInt32 (*RzD3D9PixelPacker)(const RzUInt8 *colour);
typedef void (*RzD3D9PixelUnpacker)(RzUInt8 *colour, RzUInt32 pixel);
// The routines of a Direct3D format, or null for a format without one.
RzD3D9PixelPacker RzD3D9PixelPackerFor(RzUInt32 format);
RzD3D9PixelUnpacker RzD3D9PixelUnpackerFor(RzUInt32 format);

// Luminance of a colour: (30 red + 59 green + 11 blue) / 100.
inline RzUInt32 RzD3D9Luminance(const RzUInt8 *colour) {
    return (30u * colour[0] + 59u * colour[1] + 11u * colour[2]) / 100u;
}

#endif
