// S3TC block decoding into 32-bit pixels.
#include "dxtdecode.h"

RzBool RzDxtIsCode(RzUInt32 code) {
    return code == RZ_FOURCC_DXT1 || code == RZ_FOURCC_DXT2 || code == RZ_FOURCC_DXT3 || code == RZ_FOURCC_DXT4 ||
           code == RZ_FOURCC_DXT5;
}

RzUInt32 RzDxtBlockBytes(RzUInt32 code) {
    // A DXT1 block is 8 bytes of colour alone; the other four formats put 8 bytes of alpha before
    // the colour.
    if (code == RZ_FOURCC_DXT1) {
        return 8;
    }
    return RzDxtIsCode(code) ? 16 : 0;
}

// Builds the value low byte first from single bytes, so neither the alignment of the block nor the
// byte order of the processor matters. Bytes 00 F8 give 0xF800.
static RzUInt16 Load16(const RzUInt8 *bytes) { return static_cast<RzUInt16>(bytes[0] | (bytes[1] << 8)); }

// Endpoints expand by shifting: red and blue << 3, green << 2.
static void Expand565(RzUInt16 colour, RzUInt8 *rgba) {
    // The low bits stay zero, so full intensity does not reach 255: 0xFFFF expands to 248, 252,
    // 248.
    rgba[0] = static_cast<RzUInt8>((colour >> 11) << 3);
    rgba[1] = static_cast<RzUInt8>(((colour >> 5) & 0x3F) << 2);
    rgba[2] = static_cast<RzUInt8>((colour & 0x1F) << 3);
    rgba[3] = 255;
}

// The four colours of a colour block. A block whose first endpoint is not
// above its second has three colours and transparent black in DXT1; the
// formats with an alpha block always use four colours, as devices do.
// Returns 1 when index 3 is transparent.
static bool BlockColours(const RzUInt8 *block, bool dxt1, RzUInt8 (*colours)[4]) {
    const RzUInt16 c0 = Load16(block);
    const RzUInt16 c1 = Load16(block + 2);
    Expand565(c0, colours[0]);
    Expand565(c1, colours[1]);
    // The packed 16-bit endpoints are compared, not the expanded colours. Equal endpoints
    // therefore take the three-colour path in DXT1.
    if (c0 > c1 || !dxt1) {
        for (int k = 0; k < 3; ++k) {
            // The sums are computed as int, so they cannot wrap at 8 bits, and the division
            // truncates: endpoints 248 and 0 give 165 and 82.
            colours[2][k] = static_cast<RzUInt8>((2 * colours[0][k] + colours[1][k]) / 3);
            colours[3][k] = static_cast<RzUInt8>((colours[0][k] + 2 * colours[1][k]) / 3);
        }
        colours[2][3] = 255;
        colours[3][3] = 255;
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        colours[2][k] = static_cast<RzUInt8>((colours[0][k] + colours[1][k]) / 2);
        colours[3][k] = 0;
    }
    colours[2][3] = 255;
    colours[3][3] = 0;
    // Says only that index 3 would be transparent; the caller must still find a texel that uses
    // it.
    return true;
}

// The 16 alpha values of an alpha block (DXT3: 4 bits each; DXT5: two
// endpoints and 3-bit indices), texel i at row i / 4, column i % 4.
static void ExplicitAlpha(const RzUInt8 *block, RzUInt8 *alpha) {
    for (int i = 0; i < 16; ++i) {
        // The low nibble comes first: texel 0 is the low half of byte 0, texel 1 its high half.
        const RzUInt8 nibble = static_cast<RzUInt8>((block[i / 2] >> (4 * (i & 1))) & 0xF);
        // 15 × 17 is 255, so the nibbles spread evenly over the whole range; 8 becomes 136.
        alpha[i] = static_cast<RzUInt8>(nibble * 17);
    }
}

static void InterpolatedAlpha(const RzUInt8 *block, RzUInt8 *alpha) {
    const RzUInt32 a0 = block[0];
    const RzUInt32 a1 = block[1];
    RzUInt8 values[8];
    values[0] = static_cast<RzUInt8>(a0);
    values[1] = static_cast<RzUInt8>(a1);
    // The order of the endpoints picks the table: six values between them, or four plus fixed 0
    // and 255. Equal endpoints take the second form.
    if (a0 > a1) {
        for (RzUInt32 i = 1; i <= 6; ++i) {
            // With endpoints 255 and 0, i = 1 gives 1530 / 7 = 218 and i = 6 gives 255 / 7 = 36.
            values[1 + i] = static_cast<RzUInt8>(((7 - i) * a0 + i * a1) / 7);
        }
    } else {
        for (RzUInt32 i = 1; i <= 4; ++i) {
            values[1 + i] = static_cast<RzUInt8>(((5 - i) * a0 + i * a1) / 5);
        }
        values[6] = 0;
        values[7] = 255;
    }
    // The 16 indices fill 48 bits and some straddle bytes (texel 2 uses bits 6 to 8), so all six
    // bytes are joined before any index is taken.
    RzUInt64 bits = 0;
    for (int b = 0; b < 6; ++b) {
        bits |= static_cast<RzUInt64>(block[2 + b]) << (8 * b);
    }
    for (int i = 0; i < 16; ++i) {
        alpha[i] = values[(bits >> (3 * i)) & 7];
    }
}

enum DxtKind { kDxt1, kDxt3, kDxt5 };

// Decodes every block that covers the texels, clipping blocks at the edges.
static bool DecodeBlocks(DxtKind kind, RzInt32 width, RzInt32 height, RzUInt8 *pixels, const RzUInt8 *blocks) {
    // Refused input writes nothing and returns false, the same result as an image without
    // transparent texels.
    if (width <= 0 || height <= 0 || pixels == nullptr || blocks == nullptr) {
        return false;
    }
    const RzUInt32 blockBytes = kind == kDxt1 ? 8 : 16;
    const RzUInt32 across = RzDxtBlocksAcross(width);
    const RzUInt32 down = RzDxtBlocksAcross(height);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    bool transparent = false;
    const RzUInt8 *block = blocks;
    for (RzUInt32 by = 0; by < down; ++by) {
        // The block pointer runs on through all rows without a reset, so rows of blocks must
        // follow each other with no padding.
        for (RzUInt32 bx = 0; bx < across; ++bx, block += blockBytes) {
            // Stays unset for DXT1, which takes its alpha from the colour table instead.
            RzUInt8 alpha[16];
            const RzUInt8 *colourBlock = block;
            if (kind == kDxt3) {
                ExplicitAlpha(block, alpha);
                colourBlock = block + 8;
            } else if (kind == kDxt5) {
                InterpolatedAlpha(block, alpha);
                colourBlock = block + 8;
            }
            RzUInt8 colours[4][4];
            const bool hasTransparent = BlockColours(colourBlock, kind == kDxt1, colours);
            for (RzUInt32 row = 0; row < 4; ++row) {
                const RzUInt32 y = 4 * by + row;
                if (y >= static_cast<RzUInt32>(height)) {
                    break;
                }
                const RzUInt8 indices = colourBlock[4 + row];
                for (RzUInt32 column = 0; column < 4; ++column) {
                    const RzUInt32 x = 4 * bx + column;
                    // A width of 5 needs two blocks across, and the second writes only its column
                    // 0.
                    if (x >= static_cast<RzUInt32>(width)) {
                        break;
                    }
                    // Each row has one byte, leftmost texel in the lowest two bits: 0xE4 gives
                    // indices 0, 1, 2, 3.
                    const RzUInt32 index = (indices >> (2 * column)) & 3;
                    RzUInt8 *out = pixels + stride * y + 4 * static_cast<std::size_t>(x);
                    out[0] = colours[index][0];
                    out[1] = colours[index][1];
                    out[2] = colours[index][2];
                    out[3] = kind == kDxt1 ? colours[index][3] : alpha[4 * row + column];
                    // Index 3 alone is not enough, as it is an opaque colour in four-colour
                    // blocks. Clipped texels never get here, so they do not count.
                    if (hasTransparent && index == 3) {
                        transparent = true;
                    }
                }
            }
        }
    }
    return transparent;
}

RzBool RzDxt1Decode(RzInt32 width, RzInt32 height, RzUInt8 *pixels, const RzUInt8 *blocks) {
    return DecodeBlocks(kDxt1, width, height, pixels, blocks) ? RZ_TRUE : RZ_FALSE;
}

void RzDxt3Decode(RzInt32 width, RzInt32 height, RzUInt8 *pixels, const RzUInt8 *blocks) {
    // The result is dropped because it can only be false: blocks with their own alpha always use
    // four colours.
    DecodeBlocks(kDxt3, width, height, pixels, blocks);
}

void RzDxt5Decode(RzInt32 width, RzInt32 height, RzUInt8 *pixels, const RzUInt8 *blocks) {
    DecodeBlocks(kDxt5, width, height, pixels, blocks);
}

RzBool RzDxt1LevelHasTransparency(RzInt32 width, RzInt32 height, const RzUInt8 *blocks, RzUInt32 pitch) {
    if (width <= 0 || height <= 0 || blocks == nullptr) {
        return RZ_FALSE;
    }
    const RzUInt32 across = RzDxtBlocksAcross(width);
    const RzUInt32 down = RzDxtBlocksAcross(height);
    for (RzUInt32 by = 0; by < down; ++by) {
        // Each row start is computed from the pitch, so padding after a row of blocks is skipped,
        // unlike in DecodeBlocks.
        const RzUInt8 *block = blocks + static_cast<std::size_t>(pitch) * by;
        for (RzUInt32 bx = 0; bx < across; ++bx, block += 8) {
            // A four-colour block has no transparent entry, so its indices need no look.
            if (Load16(block) > Load16(block + 2)) {
                continue;
            }
            // The loop bounds clip as the decoder does; an index 3 beyond the edge of a partly
            // used block must not mark the level as transparent.
            for (RzUInt32 row = 0; row < 4 && 4 * by + row < static_cast<RzUInt32>(height); ++row) {
                for (RzUInt32 column = 0; column < 4 && 4 * bx + column < static_cast<RzUInt32>(width); ++column) {
                    if (((block[4 + row] >> (2 * column)) & 3) == 3) {
                        return RZ_TRUE;
                    }
                }
            }
        }
    }
    return RZ_FALSE;
}
