// S3TC block decoding (the DXT1 to DXT5 formats of Direct3D) into 32-bit
// pixels {red, green, blue, alpha}, for textures whose compressed format the
// device cannot hold. Portable: no platform headers.
//
// Blocks cover 4 × 4 texels and lie row of blocks after row of blocks, each
// row (width + 3) / 4 blocks long; there are (height + 3) / 4 rows. Blocks
// that reach past the right or bottom edge are clipped: only their texels
// inside width × height are written.
#ifndef DXTDECODE_H
#define DXTDECODE_H

#include "rztypes.h"

// Four-character codes as Direct3D stores them in a format number.
#define RZ_FOURCC(a, b, c, d)                                                                               \
    (static_cast<RzUInt32>(a) | (static_cast<RzUInt32>(b) << 8) | (static_cast<RzUInt32>(c) << 16) | \
     (static_cast<RzUInt32>(d) << 24))
#define RZ_FOURCC_DXT1 RZ_FOURCC('D', 'X', 'T', '1')
#define RZ_FOURCC_DXT2 RZ_FOURCC('D', 'X', 'T', '2')
#define RZ_FOURCC_DXT3 RZ_FOURCC('D', 'X', 'T', '3')
#define RZ_FOURCC_DXT4 RZ_FOURCC('D', 'X', 'T', '4')
#define RZ_FOURCC_DXT5 RZ_FOURCC('D', 'X', 'T', '5')

// 1 for the codes of DXT1 to DXT5.
RzBool RzDxtIsCode(RzUInt32 code);
// Bytes of one block: 8 for DXT1, 16 for DXT2 to DXT5, 0 for other codes.
RzUInt32 RzDxtBlockBytes(RzUInt32 code);
// Rows and columns of blocks that cover a side of `texels` (at least 1).
inline RzUInt32 RzDxtBlocksAcross(RzInt32 texels) {
    return texels > 0 ? (static_cast<RzUInt32>(texels) + 3u) / 4u : 1u;
}

// Decode width × height texels from the blocks into 32-bit pixels (rows of
// width × 4 bytes). The block data must hold every block that covers the
// texels. DXT1 returns 1 when any texel written is transparent (a block
// whose first colour is not above its second, index 3).
RzBool RzDxt1Decode(RzInt32 width, RzInt32 height, RzUInt8 *pixels, const RzUInt8 *blocks);
// DXT2 and DXT3 (explicit 4-bit alpha); DXT2 is decoded like DXT3.
void RzDxt3Decode(RzInt32 width, RzInt32 height, RzUInt8 *pixels, const RzUInt8 *blocks);
// DXT4 and DXT5 (interpolated alpha); DXT4 is decoded like DXT5.
void RzDxt5Decode(RzInt32 width, RzInt32 height, RzUInt8 *pixels, const RzUInt8 *blocks);

// 1 when a DXT1 level shows a transparent texel: a block whose first colour
// is not above its second gives index 3 to a texel inside width × height.
// Rows of blocks lie `pitch` bytes apart.
RzBool RzDxt1LevelHasTransparency(RzInt32 width, RzInt32 height, const RzUInt8 *blocks, RzUInt32 pitch);

#endif
