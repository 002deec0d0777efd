// The Direct3D 9 driver's native texture struct: the form in which a texture
// travels inside a texture dictionary chunk (its name, filtering, raster
// description, palette and every level's pixels as the locked surfaces hold
// them). Device standard slots 25 (size), 26 (read) and 27 (write) are
// declared in d3d9hooks.h:
//   RzD3D9NativeTextureSize   (out RzInt32 size, texture)      -> 1 / 0
//   RzD3D9NativeTextureWrite  (stream, texture, size)          -> 1 / 0
//   RzD3D9NativeTextureRead   (stream, out RzNamedTexture *)   -> 1 / 0
// The reader finds the struct chunk (type 1) in the stream and leaves the
// stream after it; on failure it returns 0 without an engine error of its
// own and destroys the raster it made.
#ifndef D3D9TEXDIC_H
#define D3D9TEXDIC_H

#include "baraster.h"

#define RZ_D3D9_NATIVE_PLATFORM_ID 9
// Bytes of the struct chunk for a texture without raster (header and head).
#define RZ_D3D9_NATIVE_SIZE_NO_RASTER 84
// Header, head and raster description.
#define RZ_D3D9_NATIVE_SIZE_BASE 100

// Flags of the raster description.
#define RZ_D3D9_NATIVE_ALPHA 0x01
#define RZ_D3D9_NATIVE_CUBE 0x02
#define RZ_D3D9_NATIVE_DEVICE_MIPS 0x04
#define RZ_D3D9_NATIVE_COMPRESSED 0x08

// Makes the managed Direct3D texture (a cube texture when the raster's cube
// nibble is set) of a raster created without pixels (creation flag 0x80):
// the format, the level count (0: every level) and the usage as given. The
// raster then owns it and loses creation flag 0x80. 1, or 0 (raster unchanged).
RzBool RzD3D9RasterMakeManagedTexture(RzDeviceRaster *raster, RzUInt32 format, RzUInt32 levels, RzUInt32 usage);

// Rows of a locked level as its surface holds them (pixel rows, or rows of
// 4 × 4 blocks for DXT formats) and the bytes of pixels in one row. 0 for a
// format whose size is not known.
RzBool RzD3D9LockedLevelRows(const RzDeviceRaster *locked, RzUInt32 format, RzUInt32 *rows, RzUInt32 *rowBytes);

#endif
