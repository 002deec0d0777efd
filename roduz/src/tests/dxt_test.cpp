// DXT block decoding and DDS headers, pixel formats, level sizes and the
// software decoding of a top level.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "baraster.h"
#include "ddsfile.h"
#include "dxtdecode.h"

namespace {

typedef std::vector<RzUInt8> DxtBytes;

// A colour block: endpoints and one index byte per row (texel x at bits 2x).
DxtBytes ColourBlock(RzUInt16 c0, RzUInt16 c1, RzUInt8 row0, RzUInt8 row1 = 0, RzUInt8 row2 = 0, RzUInt8 row3 = 0) {
    // Eight bytes: both endpoints low byte first, then one index byte per row. The order of c0 and
    // c1 matters, since a DXT1 block with c0 not above c1 has three colours and a transparent
    // entry.
    return {static_cast<RzUInt8>(c0), static_cast<RzUInt8>(c0 >> 8), static_cast<RzUInt8>(c1),
            static_cast<RzUInt8>(c1 >> 8), row0, row1, row2, row3};
}

DxtBytes Rgba(RzUInt8 r, RzUInt8 g, RzUInt8 b, RzUInt8 a) { return {r, g, b, a}; }

// Copies one texel out of a tightly packed image, 4 bytes each. In the 6 × 5 image below, texel
// (5, 4) starts at 4 × (4 × 6 + 5) = 116 and ends the 120 bytes.
DxtBytes Texel(const DxtBytes &pixels, RzInt32 width, RzInt32 x, RzInt32 y) {
    const std::size_t at = 4 * (static_cast<std::size_t>(y) * width + x);
    return DxtBytes(pixels.begin() + at, pixels.begin() + at + 4);
}

// A 565 channel is shifted up, with its low bits left 0: 31 becomes 31 × 8 = 248, not 255, and a
// full green of 63 becomes 252.
const RzUInt16 kRed = 0xF800;   // 248, 0, 0
const RzUInt16 kBlue = 0x001F;  // 0, 0, 248

// Row 0 uses indices 0, 1, 2, 3 from left to right.
const RzUInt8 kIndices0123 = 0xE4;

// 0xE4 is 11 10 01 00 in bits, so texel x gets index x. Red above blue makes index 2 (2 × 248 + 0)
// / 3 = 165 in red and index 3 82, both rounded down. Blue below red makes index 2 the average,
// 124, and index 3 transparent. Equal endpoints count as not above. 0xA4 gives texels 2 and 3 both
// index 2, so no transparency is reported.
TEST(DxtDecode, Dxt1ColoursAndTransparency) {
    struct Case {
        RzUInt16 c0, c1;
        RzUInt8 row0;
        DxtBytes texel2, texel3;
        RzBool transparent;
    } cases[] = {
        // First endpoint above the second: four opaque colours.
        {kRed, kBlue, kIndices0123, Rgba(165, 0, 82, 255), Rgba(82, 0, 165, 255), 0},
        // Not above: the average, then transparent black.
        {kBlue, kRed, kIndices0123, Rgba(124, 0, 124, 255), Rgba(0, 0, 0, 0), 1},
        {kRed, kRed, 0xFF, Rgba(0, 0, 0, 0), Rgba(0, 0, 0, 0), 1},
        // Not above, but no texel uses index 3.
        {kBlue, kRed, 0xA4, Rgba(124, 0, 124, 255), Rgba(124, 0, 124, 255), 0},
    };
    for (const Case &c : cases) {
        // Filled with 0xCD so that a texel the decoder misses cannot pass for a decoded one.
        DxtBytes pixels(4 * 4 * 4, 0xCD);
        const DxtBytes block = ColourBlock(c.c0, c.c1, c.row0);
        EXPECT_EQ(RzDxt1Decode(4, 4, pixels.data(), block.data()), c.transparent) << c.c0 << " " << c.c1;
        EXPECT_EQ(Texel(pixels, 4, 2, 0), c.texel2);
        EXPECT_EQ(Texel(pixels, 4, 3, 0), c.texel3);
        // Gets only the block data and its size, 8 bytes, and must give the same answer as the
        // decoder.
        EXPECT_EQ(RzDxt1LevelHasTransparency(4, 4, block.data(), 8), c.transparent);
    }
    const DxtBytes block = ColourBlock(kRed, kBlue, kIndices0123);
    DxtBytes pixels(64);
    RzDxt1Decode(4, 4, pixels.data(), block.data());
    EXPECT_EQ(Texel(pixels, 4, 0, 0), Rgba(248, 0, 0, 255));
    EXPECT_EQ(Texel(pixels, 4, 1, 0), Rgba(0, 0, 248, 255));
    // Rows 1 to 3 have index byte 0, so they take the first endpoint throughout.
    EXPECT_EQ(Texel(pixels, 4, 0, 3), Rgba(248, 0, 0, 255));
}

TEST(DxtDecode, AlphaBlockFormatsAlwaysUseFourColours) {
    // Colour endpoints not in order: devices still interpolate 2/3 and 1/3.
    DxtBytes dxt3 = {0x10, 0x32, 0, 0, 0, 0, 0, 0xF0};
    // Blue is below red, which in DXT1 would choose the three-colour mode. Here index 2 is still
    // (2 × c0 + c1) / 3, giving 82 red and 165 blue.
    const DxtBytes colour = ColourBlock(kBlue, kRed, kIndices0123);
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    DxtBytes pixels(64);
    RzDxt3Decode(4, 4, pixels.data(), dxt3.data());
    // Alpha nibbles 0, 1, 2, 3 in row 0 (× 17); the last texel has 15.
    EXPECT_EQ(Texel(pixels, 4, 0, 0), Rgba(0, 0, 248, 0));
    EXPECT_EQ(Texel(pixels, 4, 1, 0), Rgba(248, 0, 0, 17));
    EXPECT_EQ(Texel(pixels, 4, 2, 0), Rgba(82, 0, 165, 34));
    EXPECT_EQ(Texel(pixels, 4, 3, 0), Rgba(165, 0, 82, 51));
    // The high nibble of the eighth alpha byte, 0xF0, belongs to the last texel: 15 × 17 = 255.
    EXPECT_EQ(Texel(pixels, 4, 3, 3)[3], 255);

    struct Case {
        RzUInt8 a0, a1;
        // With a0 above a1, indices 2 to 7 step in sevenths: (6 × 200 + 60) / 7 = 180 for index 2.
        // Otherwise 2 to 5 step in fifths, (4 × 60 + 200) / 5 = 88, and 6 and 7 are fixed at 0 and
        // 255.
        RzUInt8 expected[8];  // the alpha of indices 0 to 7
    } cases[] = {
        {200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
        {60, 200, {60, 200, 88, 116, 144, 172, 0, 255}},
    };
    for (const Case &c : cases) {
        // Texels 0 to 7 take indices 0 to 7 (3 bits each, little-endian).
        RzUInt64 bits = 0;
        for (RzUInt64 i = 0; i < 8; ++i) {
            // Index i goes to bits 3i to 3i + 2, 24 bits for the eight texels; the upper half of
            // the 48-bit field stays 0, so texels 8 to 15 take a0.
            bits |= i << (3 * i);
        }
        DxtBytes dxt5 = {c.a0, c.a1};
        for (int b = 0; b < 6; ++b) {
            dxt5.push_back(static_cast<RzUInt8>(bits >> (8 * b)));
        }
        dxt5.insert(dxt5.end(), colour.begin(), colour.end());
        RzDxt5Decode(4, 4, pixels.data(), dxt5.data());
        for (RzInt32 i = 0; i < 8; ++i) {
            // With 4 texels to a row, i runs on from row 0 into row 1.
            EXPECT_EQ(pixels[4 * i + 3], c.expected[i]) << "a0 " << int(c.a0) << " index " << i;
        }
        // The colour is the one DXT3 gave, because the alpha endpoints have no part in choosing
        // the colour mode.
        EXPECT_EQ(Texel(pixels, 4, 2, 0), Rgba(82, 0, 165, c.expected[2]));
    }
}

TEST(DxtDecode, PartialBlocksAreClippedAndEveryTexelWritten) {
    // 6 × 5 texels: 2 × 2 blocks, the right and bottom ones partly outside.
    DxtBytes blocks;
    const RzUInt16 colours[4] = {kRed, kBlue, 0x07E0, 0xFFFF};
    // Blocks are stored left to right, then top to bottom, each a single colour as its indices are
    // all 0. The four texels checked lie one in each block.
    for (RzUInt16 c : colours) {
        const DxtBytes block = ColourBlock(c, 0, 0, 0, 0, 0);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    DxtBytes pixels(6 * 5 * 4, 0xCD);  // exactly the image: writing outside it is caught
    RzDxt1Decode(6, 5, pixels.data(), blocks.data());
    EXPECT_EQ(Texel(pixels, 6, 3, 3), Rgba(248, 0, 0, 255));
    EXPECT_EQ(Texel(pixels, 6, 5, 0), Rgba(0, 0, 248, 255));
    EXPECT_EQ(Texel(pixels, 6, 0, 4), Rgba(0, 252, 0, 255));
    EXPECT_EQ(Texel(pixels, 6, 5, 4), Rgba(248, 252, 248, 255));
}

// ---------------------------------------------------------------------------
// DDS headers

struct HeaderFields {
    // The defaults make a 4 × 4 DXT1 header that decodes, so a case states just the fields it
    // changes.
    RzUInt32 flags = 0x1007;
    RzUInt32 height = 4;
    RzUInt32 width = 4;
    RzUInt32 pitch = 0;
    RzUInt32 mipMapCount = 0;
    RzUInt32 pfFlags = RZ_DDS_PF_FOURCC;
    RzUInt32 fourCC = RZ_FOURCC_DXT1;
    RzUInt32 bitCount = 0;
    RzUInt32 masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    RzUInt32 caps1 = 0x1000;
    RzUInt32 caps2 = 0;
    RzUInt32 magic = RZ_DDS_MAGIC;
};

// Overwrites 4 bytes at a fixed offset, low byte first; the vector must already reach to at + 4.
void Put32(DxtBytes &bytes, std::size_t at, RzUInt32 v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<RzUInt8>(v >> (8 * i));
    }
}

DxtBytes HeaderBytes(const HeaderFields &f) {
    DxtBytes bytes(RZ_DDS_FILE_HEAD_BYTES, 0);
    Put32(bytes, 0, f.magic);
    // Offsets count from the start of the file, with the 4-byte magic in front. 124 is the size
    // DDS prescribes for the header without it, and 32 at offset 76 that of the pixel format,
    // which ends at 108 where the caps begin.
    Put32(bytes, 4, 124);
    Put32(bytes, 8, f.flags);
    Put32(bytes, 12, f.height);
    Put32(bytes, 16, f.width);
    Put32(bytes, 20, f.pitch);
    Put32(bytes, 28, f.mipMapCount);
    Put32(bytes, 76, 32);
    Put32(bytes, 80, f.pfFlags);
    Put32(bytes, 84, f.fourCC);
    Put32(bytes, 88, f.bitCount);
    for (int i = 0; i < 4; ++i) {
        Put32(bytes, 92 + 4 * i, f.masks[i]);
    }
    Put32(bytes, 108, f.caps1);
    Put32(bytes, 112, f.caps2);
    return bytes;
}

HeaderFields Uncompressed(RzUInt32 pfFlags, RzUInt32 bits, RzUInt32 red, RzUInt32 green, RzUInt32 blue,
                          RzUInt32 alpha) {
    HeaderFields f;
    f.pfFlags = pfFlags;
    // The default DXT1 code is cleared, because these formats are told by their flags, bit count
    // and masks.
    f.fourCC = 0;
    f.bitCount = bits;
    f.masks[0] = red;
    f.masks[1] = green;
    f.masks[2] = blue;
    f.masks[3] = alpha;
    return f;
}

TEST(DdsHeader, FieldsAreReadAndHostileHeadersRefused) {
    HeaderFields good;
    good.flags = 0x1007 | RZ_DDS_FLAG_MIPMAP_COUNT;
    good.width = 256;
    good.height = 128;
    // A full chain for 256 × 128: the width halves 8 times to reach 1, which makes 9 levels.
    good.mipMapCount = 9;
    RzDdsHeader header;
    ASSERT_TRUE(RzDdsHeaderDecode(HeaderBytes(good).data(), &header));
    EXPECT_EQ(header.width, 256u);
    EXPECT_EQ(header.height, 128u);
    EXPECT_EQ(RzDdsFileLevels(&header), 9u);
    EXPECT_EQ(header.pixelFormat.fourCC, RZ_FOURCC_DXT1);
    EXPECT_FALSE(RzDdsIsCubeMap(&header));

    struct Case {
        const char *what;
        HeaderFields fields;
    };
    std::vector<Case> cases;
    // Each edit starts from fresh valid defaults, so a refusal is due to that case's change alone.
    // The lambdas must capture nothing to convert to the plain function pointer.
    auto add = [&](const char *what, void (*edit)(HeaderFields &)) {
        HeaderFields f;
        edit(f);
        cases.push_back({what, f});
    };
    add("magic", [](HeaderFields &f) { f.magic = 0x20534443; });
    add("no required flag", [](HeaderFields &f) { f.flags = 0x8; });
    add("width 0", [](HeaderFields &f) { f.width = 0; });
    add("height above 65535", [](HeaderFields &f) { f.height = 0x10000; });
    add("mip count 33", [](HeaderFields &f) {
        f.flags |= RZ_DDS_FLAG_MIPMAP_COUNT;
        f.mipMapCount = 33;
    });
    // Read as a signed number this would be -1 and slip under a plain upper limit.
    add("mip count 0xFFFFFFFF", [](HeaderFields &f) {
        f.flags |= RZ_DDS_FLAG_MIPMAP_COUNT;
        f.mipMapCount = 0xFFFFFFFFu;
    });
    add("cube map faces not square", [](HeaderFields &f) {
        f.caps1 |= RZ_DDS_CAPS1_COMPLEX;
        f.caps2 = 0xFE00;
        f.height = 8;
    });
    // 40000 × 40000 × 32 bits overflows 32 bits (and 2^31 bytes).
    add("width x height x bits overflows", [](HeaderFields &f) {
        f = Uncompressed(RZ_DDS_PF_RGBA, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
        f.width = 40000;
        f.height = 40000;
    });
    // 20000 × 20000 texels fit as 32-bit pixels, not as 64-bit ones.
    add("stored size overflows", [](HeaderFields &f) {
        // 4 × 10^8 texels take 1.6 × 10^9 bytes at 4 bytes each, under 2^31, but 3.2 × 10^9 at 8.
        f = Uncompressed(RZ_DDS_PF_RGBA, 64, 0xFFFF, 0, 0, 0);
        f.width = 20000;
        f.height = 20000;
    });
    // 24000 × 24000 × 8 bits fits, its 32-bit pixels do not.
    add("decoded size overflows", [](HeaderFields &f) {
        // 5.76 × 10^8 bytes as stored, but 4 times that decoded, 2.3 × 10^9, is over 2^31.
        f = Uncompressed(0x20000, 8, 0xFF, 0, 0, 0);
        f.width = 24000;
        f.height = 24000;
    });
    // A bit count of 2^31 would make every size wrap.
    add("huge bit count", [](HeaderFields &f) {
        // Even at 4 × 4 this is 2^35 bits, which is 0 in 32-bit arithmetic.
        f = Uncompressed(RZ_DDS_PF_RGB, 0x80000000u, 0xFF0000, 0xFF00, 0xFF, 0);
    });
    for (const Case &c : cases) {
        EXPECT_FALSE(RzDdsHeaderDecode(HeaderBytes(c.fields).data(), &header)) << c.what;
    }
}

TEST(DdsHeader, PixelFormatsMapToDeviceFormats) {
    // Flags, bit count and masks decide together: 0xF800, 0x7E0, 0x1F at 16 bits is read as RGB,
    // but not as RGBA with an empty alpha mask. The 8-bit format with masks 0xE0, 0x1C, 0x3 is
    // read for a flat texture and refused for a cube map. Rows that are not read carry zeros,
    // which are not compared.
    struct Case {
        HeaderFields fields;
        bool cube;
        RzBool read;
        RzUInt32 d3dFormat;
        RzBool mustCheck;
        RzUInt8 cubeRasterFormat;
    } cases[] = {
        {Uncompressed(RZ_DDS_PF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0), false, 1, 20, 1, 6},
        {Uncompressed(RZ_DDS_PF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0), false, 1, 22, 1, 6},
        {Uncompressed(RZ_DDS_PF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0), true, 1, 23, 0, 2},
        {Uncompressed(RZ_DDS_PF_RGB, 8, 0xE0, 0x1C, 0x3, 0), false, 1, 27, 1, 0},
        {Uncompressed(RZ_DDS_PF_RGB, 8, 0xE0, 0x1C, 0x3, 0), true, 0, 0, 0, 0},
        // The mask says 32 bits, the file 16: not read.
        {Uncompressed(RZ_DDS_PF_RGB, 16, 0xFF0000, 0xFF00, 0xFF, 0), false, 0, 0, 0, 0},
        {Uncompressed(RZ_DDS_PF_RGBA, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u), true, 1, 21, 1, 5},
        {Uncompressed(RZ_DDS_PF_RGBA, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), false, 1, 25, 0, 1},
        {Uncompressed(RZ_DDS_PF_RGBA, 16, 0xF00, 0xF0, 0xF, 0xF000), true, 1, 26, 1, 3},
        {Uncompressed(RZ_DDS_PF_RGBA, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u), false, 1, 35, 1, 0},
        {Uncompressed(RZ_DDS_PF_RGBA, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u), false, 1, 31, 1, 0},
        {Uncompressed(RZ_DDS_PF_RGBA, 16, 0xE0, 0x1C, 0x3, 0xFF00), false, 1, 29, 1, 0},
        {Uncompressed(RZ_DDS_PF_RGBA, 16, 0xF800, 0x7E0, 0x1F, 0), false, 0, 0, 0, 0},
        {Uncompressed(0x20000, 16, 0xFFFF, 0, 0, 0), false, 1, 81, 1, 0},
        {Uncompressed(0x20001, 16, 0xFF, 0, 0, 0xFF00), false, 1, 51, 1, 0},
        {Uncompressed(0x20000, 8, 0xFF, 0, 0, 0), false, 1, 50, 1, 0},
        {Uncompressed(0x2, 8, 0, 0, 0, 0xFF), false, 1, 28, 1, 0},
        {Uncompressed(0x20001, 8, 0x0F, 0, 0, 0xF0), false, 1, 52, 1, 0},
        {Uncompressed(0x20, 8, 0, 0, 0, 0), false, 1, 41, 1, 0},
        {Uncompressed(0x20000, 8, 0xFF, 0, 0, 0), true, 0, 0, 0, 0},
        {Uncompressed(0x20000, 32, 0xFFFF, 0, 0, 0), false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        HeaderFields f = c.fields;
        if (c.cube) {
            // The cube flags go onto a copy of the header; it is 4 × 4 by default, and cube faces
            // must be square.
            f.caps1 |= RZ_DDS_CAPS1_COMPLEX;
            f.caps2 = 0xFE00;
        }
        RzDdsHeader header;
        ASSERT_TRUE(RzDdsHeaderDecode(HeaderBytes(f).data(), &header));
        RzDdsFormat format;
        const RzBool read = RzDdsClassify(&header, &format);
        EXPECT_EQ(read, c.read) << "flags " << f.pfFlags << " bits " << f.bitCount << " red " << f.masks[0];
        if (read && c.read) {
            EXPECT_EQ(format.d3dFormat, c.d3dFormat) << f.masks[0];
            EXPECT_EQ(format.mustCheck, c.mustCheck) << c.d3dFormat;
            EXPECT_EQ(format.cubeRasterFormat, c.cubeRasterFormat) << c.d3dFormat;
            EXPECT_EQ(format.bits, f.bitCount);
            EXPECT_FALSE(format.isCode);
        }
    }

    // Codes: DXT1 to DXT5 by block size, Direct3D numbers below 128, nothing else.
    HeaderFields f;
    RzDdsHeader header;
    RzDdsFormat format;
    const RzUInt32 codes[] = {RZ_FOURCC_DXT1, RZ_FOURCC_DXT3, RZ_FOURCC_DXT5, 36, 113,
                              RZ_FOURCC('A', 'T', 'I', '2')};
    // Parallel to codes. The last code is refused, so its entries are fillers; 113 is accepted
    // with a bit count of 0.
    const RzUInt32 blockBytes[] = {8, 16, 16, 0, 0, 0};
    const RzUInt32 bits[] = {0, 0, 0, 64, 0, 0};
    for (int i = 0; i < 6; ++i) {
        f.fourCC = codes[i];
        ASSERT_TRUE(RzDdsHeaderDecode(HeaderBytes(f).data(), &header));
        EXPECT_EQ(RzDdsClassify(&header, &format), i < 5 ? 1 : 0) << i;
        if (i < 5) {
            EXPECT_TRUE(format.isCode);
            EXPECT_EQ(format.blockBytes, blockBytes[i]);
            EXPECT_EQ(format.bits, bits[i]);
        }
    }
}

TEST(DdsHeader, LevelSizesKeepPartialBlockRows) {
    // In order: d3dFormat, isCode, bits, blockBytes, mustCheck, cubeRasterFormat.
    RzDdsFormat dxt1 = {RZ_FOURCC_DXT1, 1, 0, 8, 1, 0};
    RzDdsFormat dxt5 = {RZ_FOURCC_DXT5, 1, 0, 16, 1, 0};
    RzDdsFormat rgb = {20, 0, 24, 0, 1, 6};
    struct Case {
        const RzDdsFormat *format;
        RzUInt32 width, height, level;
        // In order width, height, rows, rowBytes, bytes. For DXT, rows counts rows of blocks,
        // rounded up: level 1 of 10 × 6 is 5 × 3 texels, so 2 blocks in 1 row, 16 bytes. At level
        // 3 the height 6 / 8 would be 0 and is held at 1.
        RzDdsLevelLayout expected;
    } cases[] = {
        // A 10 × 6 DXT1 level is 3 × 2 blocks: 48 bytes.
        {&dxt1, 10, 6, 0, {10, 6, 2, 24, 48}},
        {&dxt1, 10, 6, 1, {5, 3, 1, 16, 16}},
        {&dxt1, 10, 6, 3, {1, 1, 1, 8, 8}},
        {&dxt5, 256, 256, 8, {1, 1, 1, 16, 16}},
        {&dxt5, 256, 256, 12, {1, 1, 1, 16, 16}},
        {&rgb, 5, 3, 0, {5, 3, 3, 15, 45}},
    };
    for (const Case &c : cases) {
        RzDdsLevelLayout layout;
        ASSERT_TRUE(RzDdsLevelLayoutOf(c.format, c.width, c.height, c.level, &layout));
        EXPECT_EQ(layout.width, c.expected.width);
        EXPECT_EQ(layout.height, c.expected.height);
        EXPECT_EQ(layout.rows, c.expected.rows) << c.width << "x" << c.height << " level " << c.level;
        EXPECT_EQ(layout.rowBytes, c.expected.rowBytes);
        EXPECT_EQ(layout.bytes, c.expected.bytes);
    }
}

TEST(DdsHeader, SoftwareDecodingOfEveryUncompressedFormat) {
    struct Case {
        HeaderFields fields;
        // The bytes as they lie in the file, low byte first: {0x00, 0xFC} is 0xFC00, red 31 and
        // green 32, decoded to 248 and 128. Without alpha the result is opaque.
        DxtBytes pixel;
        DxtBytes rgba;
        RzInt32 preferred;  // with A4R4G4B4 and L8 held
    } cases[] = {
        {Uncompressed(RZ_DDS_PF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0), {0x30, 0x20, 0x10}, Rgba(0x10, 0x20, 0x30, 255), 0},
        {Uncompressed(RZ_DDS_PF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0), {0x30, 0x20, 0x10, 0x00}, Rgba(0x10, 0x20, 0x30, 255), 0},
        {Uncompressed(RZ_DDS_PF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0), {0x00, 0xFC}, Rgba(248, 128, 0, 255), 2},
        {Uncompressed(RZ_DDS_PF_RGB, 8, 0xE0, 0x1C, 0x3, 0), {0xFF}, Rgba(0xE0, 0xE0, 0xC0, 255), 2},
        {Uncompressed(RZ_DDS_PF_RGBA, 16, 0xE0, 0x1C, 0x3, 0xFF00), {0xE3, 0x80}, Rgba(0xE0, 0x00, 0xC0, 0x80), 3},
        {Uncompressed(RZ_DDS_PF_RGBA, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u), {0xFF, 0x03, 0x00, 0x40},
         Rgba(0x00, 0x00, 0xFF, 85), 0},
        {Uncompressed(RZ_DDS_PF_RGBA, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u), {0xFF, 0x03, 0x00, 0xC0},
         Rgba(0xFF, 0x00, 0x00, 255), 0},
        {Uncompressed(RZ_DDS_PF_RGBA, 16, 0xF00, 0xF0, 0xF, 0xF000), {0x21, 0xE3}, Rgba(0x30, 0x20, 0x10, 0xE0), 0},
        {Uncompressed(RZ_DDS_PF_RGBA, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), {0x1F, 0x80}, Rgba(0, 0, 248, 255), 1},
        {Uncompressed(RZ_DDS_PF_RGBA, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), {0x00, 0x7C}, Rgba(248, 0, 0, 0), 1},
        {Uncompressed(RZ_DDS_PF_RGBA, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u), {0x30, 0x20, 0x10, 0x40},
         Rgba(0x10, 0x20, 0x30, 0x40), 0},
        {Uncompressed(0x20000, 16, 0xFFFF, 0, 0, 0), {0x11, 0x99}, Rgba(0x99, 0x99, 0x99, 255), 4},
        {Uncompressed(0x20001, 16, 0xFF, 0, 0, 0xFF00), {0x44, 0x88}, Rgba(0x44, 0x44, 0x44, 0x88), 0},
        {Uncompressed(0x20000, 8, 0xFF, 0, 0, 0), {0x5A}, Rgba(0x5A, 0x5A, 0x5A, 255), 0},
        {Uncompressed(0x2, 8, 0, 0, 0, 0xFF), {0x5A}, Rgba(255, 255, 255, 0x5A), 0},
        {Uncompressed(0x20001, 8, 0x0F, 0, 0, 0xF0), {0xA5}, Rgba(0x50, 0x50, 0x50, 0xA0), 0},
        {Uncompressed(0x20, 8, 0, 0, 0, 0), {0x02}, Rgba(2, 4, 6, 8), 0},
    };
    DxtBytes palette(1024);
    for (int i = 0; i < 256; ++i) {
        // A different multiple per channel, wrapped to a byte, makes a swapped channel show: index
        // 2 gives 2, 4, 6, 8.
        palette[4 * i] = static_cast<RzUInt8>(i);
        palette[4 * i + 1] = static_cast<RzUInt8>(2 * i);
        palette[4 * i + 2] = static_cast<RzUInt8>(3 * i);
        palette[4 * i + 3] = static_cast<RzUInt8>(4 * i);
    }
    const RzDdsDeviceFacts facts = {1, 1};
    for (const Case &c : cases) {
        HeaderFields f = c.fields;
        f.width = 2;
        f.height = 1;
        RzDdsHeader header;
        RzDdsFormat format;
        ASSERT_TRUE(RzDdsHeaderDecode(HeaderBytes(f).data(), &header));
        ASSERT_TRUE(RzDdsClassify(&header, &format)) << format.d3dFormat;
        RzUInt32 pitch = 0;
        RzUInt32 bytes = 0;
        ASSERT_TRUE(RzDdsSoftwareTopLevel(&header, &format, &pitch, &bytes));
        EXPECT_EQ(pitch, 2 * c.pixel.size());
        DxtBytes data = c.pixel;
        // The same pixel twice; the check reads the second one, so a wrong step between pixels
        // shows.
        data.insert(data.end(), c.pixel.begin(), c.pixel.end());
        DxtBytes rgba(8);
        EXPECT_EQ(RzDdsDecodeTopLevel(&header, &format, data.data(), pitch, palette.data(), &facts, rgba.data()),
                  c.preferred)
            << format.d3dFormat;
        EXPECT_EQ(Texel(rgba, 2, 1, 0), c.rgba) << format.d3dFormat;
    }

    // Row padding given by the header's pitch is stepped over; a pitch
    // shorter than a row is refused.
    HeaderFields f = Uncompressed(0x20000, 8, 0xFF, 0, 0, 0);
    f.width = 3;
    f.height = 2;
    f.pitch = 4;
    RzDdsHeader header;
    RzDdsFormat format;
    ASSERT_TRUE(RzDdsHeaderDecode(HeaderBytes(f).data(), &header));
    ASSERT_TRUE(RzDdsClassify(&header, &format));
    RzUInt32 pitch = 0;
    RzUInt32 bytes = 0;
    ASSERT_TRUE(RzDdsSoftwareTopLevel(&header, &format, &pitch, &bytes));
    EXPECT_EQ(pitch, 4u);
    EXPECT_EQ(bytes, 8u);
    // 0xEE is padding. Row 1 starts at byte 4 with value 4; stepping by the width of 3 would read
    // 0xEE instead.
    const DxtBytes data = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};
    DxtBytes rgba(24);
    RzDdsDecodeTopLevel(&header, &format, data.data(), pitch, nullptr, &facts, rgba.data());
    EXPECT_EQ(Texel(rgba, 3, 0, 1), Rgba(4, 4, 4, 255));
    header.pitchOrLinearSize = 2;
    EXPECT_FALSE(RzDdsSoftwareTopLevel(&header, &format, &pitch, &bytes));

    // DXT top levels: DXT1 reports 1555 when a texel is transparent, the
    // alpha-block formats 4444, or 1555 without A4R4G4B4.
    HeaderFields dxt;
    dxt.fourCC = RZ_FOURCC_DXT1;
    ASSERT_TRUE(RzDdsHeaderDecode(HeaderBytes(dxt).data(), &header));
    ASSERT_TRUE(RzDdsClassify(&header, &format));
    const DxtBytes transparent = ColourBlock(kBlue, kRed, 0xFF);
    DxtBytes pixels(64);
    // One row of blocks is 8 bytes here, a single DXT1 block.
    EXPECT_EQ(RzDdsDecodeTopLevel(&header, &format, transparent.data(), 8, nullptr, &facts, pixels.data()),
              RZ_RASTER_FORMAT_1555);
    dxt.fourCC = RZ_FOURCC_DXT4;
    ASSERT_TRUE(RzDdsHeaderDecode(HeaderBytes(dxt).data(), &header));
    ASSERT_TRUE(RzDdsClassify(&header, &format));
    const DxtBytes block(16, 0);
    // The first fact is A4R4G4B4, absent here; the second is L8.
    const RzDdsDeviceFacts no4444 = {0, 1};
    EXPECT_EQ(RzDdsDecodeTopLevel(&header, &format, block.data(), 16, nullptr, &no4444, pixels.data()),
              RZ_RASTER_FORMAT_1555);
    // A code below 128 with no decoder is refused.
    dxt.fourCC = 113;
    // 113 passes the header and classification steps; the refusal comes from the software path
    // alone.
    ASSERT_TRUE(RzDdsHeaderDecode(HeaderBytes(dxt).data(), &header));
    ASSERT_TRUE(RzDdsClassify(&header, &format));
    EXPECT_FALSE(RzDdsSoftwareTopLevel(&header, &format, &pitch, &bytes));
}

}  // namespace
