// DDS texture files: the file header, what its pixel format means to a
// Direct3D 9 device, the size of each stored level and the software decoding
// of a top level into 32-bit pixels. Portable (no platform headers): the
// Direct3D 9 driver's DDS reader asks the device, this file only reads bytes.
//
// A file is the four bytes "DDS ", a 124-byte header, for palettised files a
// 1024-byte palette, then per face (six for a cube map, in the order +X, -X,
// +Y, -Y, +Z, -Z, only the faces the header names) every mip level, largest
// first. Levels store rows of width × bytes per pixel, or rows of 4 × 4
// blocks for the DXT formats, with nothing between rows.
#ifndef DDSFILE_H
#define DDSFILE_H

#include "rztypes.h"

#define RZ_DDS_MAGIC 0x20534444u  // "DDS "
#define RZ_DDS_HEADER_SIZE 124u
#define RZ_DDS_FILE_HEAD_BYTES 128u  // the magic and the header
#define RZ_DDS_PALETTE_BYTES 1024u

// Header flags.
#define RZ_DDS_FLAGS_ANY_REQUIRED 0x1007u  // caps, height, width, pixel format: one must be set
#define RZ_DDS_FLAG_MIPMAP_COUNT 0x20000u
#define RZ_DDS_FLAG_LINEAR_SIZE 0x80000u
// Pixel-format flags.
#define RZ_DDS_PF_ALPHA_PIXELS 0x1u
#define RZ_DDS_PF_FOURCC 0x4u
#define RZ_DDS_PF_RGB 0x40u
#define RZ_DDS_PF_RGBA 0x41u
// Caps.
#define RZ_DDS_CAPS1_COMPLEX 0x8u
#define RZ_DDS_CAPS2_CUBE_ANY 0xFE00u
#define RZ_DDS_CAPS2_FACE_POSITIVE_X 0x400u  // face f is 0x400 << f

// Limits a header must keep: each side at most 65535 texels (the native
// texture struct stores 16 bits), at most 32 stored levels, and the top
// level as 32-bit pixels (and as stored) within 2^31 - 1 bytes.
#define RZ_DDS_MAX_EDGE 0xFFFFu
#define RZ_DDS_MAX_LEVELS 32u
#define RZ_DDS_MAX_BYTES 0x7FFFFFFFu

// Direct3D 9 format numbers the reader meets.
enum RzDdsD3DFormat : RzUInt32 {
    RZ_DDS_D3D_R8G8B8 = 20,
    RZ_DDS_D3D_A8R8G8B8 = 21,
    RZ_DDS_D3D_X8R8G8B8 = 22,
    RZ_DDS_D3D_R5G6B5 = 23,
    RZ_DDS_D3D_A1R5G5B5 = 25,
    RZ_DDS_D3D_A4R4G4B4 = 26,
    RZ_DDS_D3D_R3G3B2 = 27,
    RZ_DDS_D3D_A8 = 28,
    RZ_DDS_D3D_A8R3G3B2 = 29,
    RZ_DDS_D3D_A2B10G10R10 = 31,
    RZ_DDS_D3D_A2R10G10B10 = 35,
    RZ_DDS_D3D_A16B16G16R16 = 36,
    RZ_DDS_D3D_P8 = 41,
    RZ_DDS_D3D_L8 = 50,
    RZ_DDS_D3D_A8L8 = 51,
    RZ_DDS_D3D_A4L4 = 52,
    RZ_DDS_D3D_L16 = 81,
};

struct RzDdsPixelFormat {
    RzUInt32 size;
    RzUInt32 flags;
    RzUInt32 fourCC;
    RzUInt32 bitCount;
    RzUInt32 redMask;
    RzUInt32 greenMask;
    RzUInt32 blueMask;
    RzUInt32 alphaMask;
};

struct RzDdsHeader {
    RzUInt32 size;
    RzUInt32 flags;
    RzUInt32 height;
    RzUInt32 width;
    RzUInt32 pitchOrLinearSize;
    RzUInt32 depth;
    RzUInt32 mipMapCount;
    RzDdsPixelFormat pixelFormat;
    RzUInt32 caps1;
    RzUInt32 caps2;
};

// What a pixel format is on a Direct3D 9 device.
struct RzDdsFormat {
    RzUInt32 d3dFormat;   // the Direct3D format number, or the four-character code
    RzBool isCode;        // the pixel format named a code (flags exactly 4)
    RzUInt32 bits;        // bits per pixel; 0 for DXT codes and for codes whose size only the device knows
    RzUInt32 blockBytes;  // 8 (DXT1) or 16 (DXT2 to DXT5), else 0
    RzBool mustCheck;     // a flat texture uses it only when the device holds the format
    RzUInt8 cubeRasterFormat;  // raster pixel format of a cube map of it (0: codes, or no cube maps)
};

// Decodes the magic and the header from 128 bytes, field by field. 1 when
// it is a DDS header the reader can trust: the magic, one of the flags
// 0x1007, sides of 1 to 65535, a stored mip-map count of at most 32 (a count
// of 0 with the count flag reads as 1), square faces for a cube map, and a
// top level whose 32-bit pixels (and stored pixels, when the header gives a
// bit count) fit RZ_DDS_MAX_BYTES. 0 otherwise; the header is then undefined.
RzBool RzDdsHeaderDecode(const RzUInt8 *bytes, RzDdsHeader *header);
// 1 for a cube map (caps 1 bit 0x8 and any of the caps 2 bits 0xFE00).
RzBool RzDdsIsCubeMap(const RzDdsHeader *header);
// 1 when the header's count flag says the file stores mip levels.
RzBool RzDdsHasMipLevels(const RzDdsHeader *header);
// Levels stored per face: the mip-map count with the count flag, else 1.
RzUInt32 RzDdsFileLevels(const RzDdsHeader *header);
// 1 when face f (0 +X .. 5 -Z) is stored. +X always is.
RzBool RzDdsFaceStored(const RzDdsHeader *header, RzInt32 face);

// What the pixel format means (the reading rules of the DDS reader for flat
// textures and for cube maps). 0 for a combination of flags and masks that
// is not read, or a bit count that disagrees with the format.
RzBool RzDdsClassify(const RzDdsHeader *header, RzDdsFormat *format);

// How one stored level lies in the file: its size (each side halved per
// level, never below 1), its rows (of pixels, or of blocks) and the bytes of
// each row. 0 when the format has no known size or a size overflows.
struct RzDdsLevelLayout {
    RzUInt32 width;
    RzUInt32 height;
    RzUInt32 rows;
    RzUInt32 rowBytes;
    RzUInt32 bytes;  // rows × rowBytes
};
RzBool RzDdsLevelLayoutOf(const RzDdsFormat *format, RzUInt32 topWidth, RzUInt32 topHeight, RzUInt32 level,
                          RzDdsLevelLayout *layout);

// The top level as the software path reads it: the distance between rows as
// stored and the bytes to read. 0 when no decoder exists for the format or
// the header's pitch is shorter than a row.
RzBool RzDdsSoftwareTopLevel(const RzDdsHeader *header, const RzDdsFormat *format, RzUInt32 *pitch,
                             RzUInt32 *bytes);

// The raster pixel format the software path prefers for a decoded image:
// a raster format nibble, or 0 for the device's choice.
struct RzDdsDeviceFacts {
    RzBool a4r4g4b4Held;  // the device holds A4R4G4B4 textures
    RzBool l8Held;        // the device holds L8 textures
};
// Decodes the top level (rows `pitch` bytes apart; `palette` the 1024-byte
// palette of P8 files, else unused) into header width × height 32-bit pixels
// {red, green, blue, alpha} with rows of width × 4 bytes. Returns the
// preferred raster format (0 or a nibble), or -1 when the format has no
// decoder (nothing is written).
RzInt32 RzDdsDecodeTopLevel(const RzDdsHeader *header, const RzDdsFormat *format, const RzUInt8 *data,
                            RzUInt32 pitch, const RzUInt8 *palette, const RzDdsDeviceFacts *facts, RzUInt8 *rgba);

#endif
