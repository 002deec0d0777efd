// DDS file headers, pixel-format rules, level sizes and software decoding.
#include "ddsfile.h"

#include "baraster.h"
#include "dxtdecode.h"

// Turns the bytes of a DDS file into checked header fields, a Direct3D format, level sizes and, in
// software, RGBA pixels. A caller first decodes the header, then classifies its pixel format; the
// resulting format record drives both the level layouts and the decoder. For software decoding,
// the top-level query comes before the decode, because it yields the row pitch that the decode
// steps by and refuses sizes over the limit. Nothing is kept between calls: all state lives in the
// caller's header, format and layout records.
static RzUInt32 Load32(const RzUInt8 *bytes) {
    return static_cast<RzUInt32>(bytes[0]) | (static_cast<RzUInt32>(bytes[1]) << 8) |
           (static_cast<RzUInt32>(bytes[2]) << 16) | (static_cast<RzUInt32>(bytes[3]) << 24);
}

// Little-endian like Load32: bytes 34 12 give 0x1234. The result does not depend on the host's
// byte order or on the pointer's alignment.
static RzUInt16 Load16(const RzUInt8 *bytes) { return static_cast<RzUInt16>(bytes[0] | (bytes[1] << 8)); }

// Needs 116 readable bytes once the magic matches, and takes no length, so the caller must ensure
// them. With a null argument or wrong magic the header stays untouched; a later refusal leaves it
// filled with the file's values, so use it only after RZ_TRUE.
RzBool RzDdsHeaderDecode(const RzUInt8 *bytes, RzDdsHeader *header) {
    if (bytes == nullptr || header == nullptr || Load32(bytes) != RZ_DDS_MAGIC) {
        return RZ_FALSE;
    }
    // Offsets below count from after the four magic bytes.
    const RzUInt8 *h = bytes + 4;
    header->size = Load32(h + 0);
    header->flags = Load32(h + 4);
    header->height = Load32(h + 8);
    header->width = Load32(h + 12);
    header->pitchOrLinearSize = Load32(h + 16);
    header->depth = Load32(h + 20);
    header->mipMapCount = Load32(h + 24);
    RzDdsPixelFormat &pf = header->pixelFormat;
    // The 44 bytes from h + 28 to h + 71 are skipped; the pixel format follows them.
    pf.size = Load32(h + 72);
    pf.flags = Load32(h + 76);
    pf.fourCC = Load32(h + 80);
    pf.bitCount = Load32(h + 84);
    pf.redMask = Load32(h + 88);
    pf.greenMask = Load32(h + 92);
    pf.blueMask = Load32(h + 96);
    pf.alphaMask = Load32(h + 100);
    header->caps1 = Load32(h + 104);
    header->caps2 = Load32(h + 108);

    if ((header->flags & RZ_DDS_FLAGS_ANY_REQUIRED) == 0) {
        return RZ_FALSE;
    }
    // Zero edges are refused here, so later size sums start from at least one texel.
    if (header->width == 0 || header->height == 0 || header->width > RZ_DDS_MAX_EDGE ||
        header->height > RZ_DDS_MAX_EDGE) {
        return RZ_FALSE;
    }
    // The count is judged only when its flag is set. Without the flag it stays as read, even if
    // huge, and RzDdsFileLevels ignores it.
    if (header->flags & RZ_DDS_FLAG_MIPMAP_COUNT) {
        if (header->mipMapCount > RZ_DDS_MAX_LEVELS) {
            return RZ_FALSE;
        }
        // A flagged count of 0 still means the top level exists, so it becomes 1.
        if (header->mipMapCount == 0) {
            header->mipMapCount = 1;
        }
    }
    if (RzDdsIsCubeMap(header) && header->width != header->height) {
        return RZ_FALSE;
    }
    // Widened before multiplying, so that the product of two 32-bit edges cannot wrap and slip
    // under the limit.
    const RzUInt64 texels = static_cast<RzUInt64>(header->width) * header->height;
    // Four bytes per texel is the size of the RGBA output of the software decoder, whatever the
    // file's own format.
    if (texels * 4 > RZ_DDS_MAX_BYTES) {
        return RZ_FALSE;
    }
    // Bits are rounded up to whole bytes: 3 texels of 4 bits are 12 bits, (12 + 7) / 8 = 2 bytes.
    // Four-character-code files are left out because their bit count is not used for sizing.
    if (!(pf.flags == RZ_DDS_PF_FOURCC) && (texels * pf.bitCount + 7) / 8 > RZ_DDS_MAX_BYTES) {
        return RZ_FALSE;
    }
    return RZ_TRUE;
}

// Both caps words must agree: the complex bit in the first and at least one cube bit in the
// second.
RzBool RzDdsIsCubeMap(const RzDdsHeader *header) {
    return (header->caps1 & RZ_DDS_CAPS1_COMPLEX) && (header->caps2 & RZ_DDS_CAPS2_CUBE_ANY) ? RZ_TRUE : RZ_FALSE;
}

RzBool RzDdsHasMipLevels(const RzDdsHeader *header) {
    return (header->flags & RZ_DDS_FLAG_MIPMAP_COUNT) ? RZ_TRUE : RZ_FALSE;
}

// Gives at least 1, so a caller can loop over levels without testing for zero.
RzUInt32 RzDdsFileLevels(const RzDdsHeader *header) {
    return RzDdsHasMipLevels(header) && header->mipMapCount > 0 ? header->mipMapCount : 1;
}

// Face 0 counts as stored without a look at the header, so a plain texture has exactly that one.
// Faces 1 to 5 test successive bits above the positive X bit; the range check comes first because
// a negative shift is undefined.
RzBool RzDdsFaceStored(const RzDdsHeader *header, RzInt32 face) {
    if (face == 0) {
        return RZ_TRUE;
    }
    if (face < 0 || face > 5) {
        return RZ_FALSE;
    }
    return (header->caps2 & (RZ_DDS_CAPS2_FACE_POSITIVE_X << face)) ? RZ_TRUE : RZ_FALSE;
}

// ---------------------------------------------------------------------------
// Pixel formats

// One reading rule: the pixel-format flags it applies to, the masks and bit
// count it needs, and the Direct3D format (and raster format for cube maps)
// it gives. Only the masks that `compared` names are looked at.
struct FormatRule {
    RzUInt32 bits;  // required bit count of the file
    // Luminance rules use this mask for the luminance bits, as with 0xFF for L8.
    RzUInt32 redMask;
    RzUInt32 blueMask;
    RzUInt32 alphaMask;
    // A mask whose bit is absent here is ignored even if the file sets it, and its 0 in the table
    // is only a filler.
    RzUInt32 compared;  // RULE_RED | RULE_GREEN | RULE_BLUE | RULE_ALPHA
    RzUInt32 d3dFormat;
    RzBool mustCheck;
    // Also a filter: RzDdsClassify refuses a cube map whose rule has 0 here.
    RzUInt8 cubeRasterFormat;  // 0: not read as a cube map
};

// Distinct bits, so that one rule can combine several tests.
#define RULE_RED 1u
#define RULE_BLUE 2u
#define RULE_ALPHA 4u
#define RULE_GREEN 8u  // the green mask must be 0

// Flags exactly RGB.
static const FormatRule kRgbRules[] = {
    {24, 0, 0, 0, 0, RZ_DDS_D3D_R8G8B8, RZ_TRUE, RZ_RASTER_FORMAT_888},
    {32, 0xFF0000u, 0, 0, RULE_RED, RZ_DDS_D3D_X8R8G8B8, RZ_TRUE, RZ_RASTER_FORMAT_888},
    {16, 0xF800u, 0, 0, RULE_RED, RZ_DDS_D3D_R5G6B5, RZ_FALSE, RZ_RASTER_FORMAT_565},
    {8, 0xE0u, 0, 0, RULE_RED, RZ_DDS_D3D_R3G3B2, RZ_TRUE, 0},
};

// Flags exactly RGB with alpha. The 10-bit rules keep the masks as the
// files that use them were written.
static const FormatRule kRgbaRules[] = {
    {32, 0xFF0000u, 0, 0, RULE_RED, RZ_DDS_D3D_A8R8G8B8, RZ_TRUE, RZ_RASTER_FORMAT_8888},
    {16, 0x7C00u, 0, 0, RULE_RED, RZ_DDS_D3D_A1R5G5B5, RZ_FALSE, RZ_RASTER_FORMAT_1555},
    {16, 0xF00u, 0, 0, RULE_RED, RZ_DDS_D3D_A4R4G4B4, RZ_TRUE, RZ_RASTER_FORMAT_4444},
    {32, 0x3FFu, 0, 0, RULE_RED, RZ_DDS_D3D_A2R10G10B10, RZ_TRUE, 0},
    {32, 0, 0x3FFu, 0, RULE_BLUE, RZ_DDS_D3D_A2B10G10R10, RZ_TRUE, 0},
    {16, 0xE0u, 0, 0, RULE_RED, RZ_DDS_D3D_A8R3G3B2, RZ_TRUE, 0},
};

// Other flags: luminance, alpha and palette formats, by masks.
static const FormatRule kOtherRules[] = {
    {16, 0xFFFFu, 0, 0, RULE_RED, RZ_DDS_D3D_L16, RZ_TRUE, 0},
    {16, 0xFFu, 0, 0xFF00u, RULE_RED | RULE_ALPHA, RZ_DDS_D3D_A8L8, RZ_TRUE, 0},
    {8, 0xFFu, 0, 0, RULE_RED, RZ_DDS_D3D_L8, RZ_TRUE, 0},
    {8, 0, 0, 0xFFu, RULE_ALPHA, RZ_DDS_D3D_A8, RZ_TRUE, 0},
    {8, 0x0Fu, 0, 0xF0u, RULE_RED | RULE_ALPHA, RZ_DDS_D3D_A4L4, RZ_TRUE, 0},
    {8, 0, 0, 0, RULE_RED | RULE_GREEN | RULE_BLUE | RULE_ALPHA, RZ_DDS_D3D_P8, RZ_TRUE, 0},
};

// With matchBits false the bit count is left to the caller; FindRule needs this to tell "no rule"
// from "right masks, wrong count".
static bool RuleMatches(const FormatRule &rule, const RzDdsPixelFormat &pf, bool matchBits) {
    if (matchBits && pf.bitCount != rule.bits) {
        return false;
    }
    if ((rule.compared & RULE_RED) && pf.redMask != rule.redMask) {
        return false;
    }
    if ((rule.compared & RULE_GREEN) && pf.greenMask != 0) {
        return false;
    }
    if ((rule.compared & RULE_BLUE) && pf.blueMask != rule.blueMask) {
        return false;
    }
    if ((rule.compared & RULE_ALPHA) && pf.alphaMask != rule.alphaMask) {
        return false;
    }
    return true;
}

// The first rule that matches decides; its bit count must then be the
// file's (a file whose count disagrees would be read at the wrong size).
template <std::size_t N>
static const FormatRule *FindRule(const FormatRule (&rules)[N], const RzDdsPixelFormat &pf, bool firstByBits) {
    for (const FormatRule &rule : rules) {
        // The 24-bit RGB rule is chosen by the bit count alone.
        const bool byBits = firstByBits && &rule == &rules[0];
        // The 24-bit rule compares no masks, so RuleMatches would accept every RGB file for it;
        // hence the bit count test.
        if (byBits ? pf.bitCount == rule.bits : RuleMatches(rule, pf, false)) {
            // The search ends at the first match even on failure. An RGB file with red mask 0xF800
            // but 32 bits matches the 565 rule and is refused, with no later rule tried.
            return pf.bitCount == rule.bits ? &rule : nullptr;
        }
    }
    return nullptr;
}

// The format is reset once the arguments pass, so on refusal it holds no result from an earlier
// call.
RzBool RzDdsClassify(const RzDdsHeader *header, RzDdsFormat *format) {
    if (header == nullptr || format == nullptr) {
        return RZ_FALSE;
    }
    const RzDdsPixelFormat &pf = header->pixelFormat;
    const bool cube = RzDdsIsCubeMap(header) != 0;
    *format = RzDdsFormat();
    // An exact comparison: a four-character-code flag combined with any other flag goes to the
    // mask rules at the end instead.
    if (pf.flags == RZ_DDS_PF_FOURCC) {
        format->d3dFormat = pf.fourCC;
        format->isCode = RZ_TRUE;
        format->mustCheck = RZ_TRUE;
        format->blockBytes = RzDxtBlockBytes(pf.fourCC);
        // Zero block bytes marks a code that is not block-compressed.
        if (format->blockBytes == 0) {
            // Codes outside DXT1 to DXT5 must be Direct3D format numbers;
            // their size comes from the device's format table.
            if (pf.fourCC >= 128) {
                return RZ_FALSE;
            }
            // The one numeric code given a size here, 64 bits or 8 bytes per pixel, so that
            // layouts and the software decoder can handle it.
            if (pf.fourCC == RZ_DDS_D3D_A16B16G16R16) {
                format->bits = 64;
            }
        }
        return RZ_TRUE;
    }
    const FormatRule *rule = nullptr;
    if (pf.flags == RZ_DDS_PF_RGB) {
        rule = FindRule(kRgbRules, pf, true);
    } else if (pf.flags == RZ_DDS_PF_RGBA) {
        rule = FindRule(kRgbaRules, pf, false);
    } else {
        // None of the rules in kOtherRules has a cube raster format, so a cube map could not
        // succeed here.
        if (cube) {
            return RZ_FALSE;
        }
        // Luminance, alpha and palette formats are told apart by bit count
        // first, then masks.
        for (const FormatRule &candidate : kOtherRules) {
            // Order matters where masks overlap: the palette rule stands last and requires all
            // four masks to be 0, while L8 looks at red alone and ignores an alpha mask.
            if (RuleMatches(candidate, pf, true)) {
                rule = &candidate;
                break;
            }
        }
    }
    // R3G3B2, for example, passes as a plain texture but is refused as a cube map.
    if (rule == nullptr || (cube && rule->cubeRasterFormat == 0)) {
        return RZ_FALSE;
    }
    format->d3dFormat = rule->d3dFormat;
    format->bits = rule->bits;
    format->mustCheck = rule->mustCheck;
    format->cubeRasterFormat = rule->cubeRasterFormat;
    return RZ_TRUE;
}

RzBool RzDdsLevelLayoutOf(const RzDdsFormat *format, RzUInt32 topWidth, RzUInt32 topHeight, RzUInt32 level,
                          RzDdsLevelLayout *layout) {
    // Shifting a 32-bit edge by 32 or more is undefined, so such levels are refused before the
    // shifts.
    if (format == nullptr || layout == nullptr || level >= 32) {
        return RZ_FALSE;
    }
    // Each edge halves on its own and stops at 1: a 256 by 64 texture at level 7 is 2 by 1, since
    // 64 >> 7 is 0.
    const RzUInt32 width = (topWidth >> level) > 0 ? topWidth >> level : 1;
    const RzUInt32 height = (topHeight >> level) > 0 ? topHeight >> level : 1;
    RzUInt64 rowBytes;
    RzUInt64 rows;
    // Here rows counts rows of blocks, not of texels. A 10 by 5 level with 8-byte blocks has 3
    // blocks across and 2 down: 24 bytes per row, 48 in all.
    if (format->blockBytes != 0) {
        // Partial blocks at the edges are stored whole: (side + 3) / 4 blocks.
        rowBytes = static_cast<RzUInt64>((width + 3) / 4) * format->blockBytes;
        rows = (height + 3) / 4;
    } else if (format->bits != 0 && format->bits % 8 == 0) {
        rowBytes = static_cast<RzUInt64>(width) * (format->bits / 8);
        rows = height;
    } else {
        // Reached when the format has no known size, or one that is not whole bytes.
        return RZ_FALSE;
    }
    // Tested in 64 bits, before the values are narrowed for the layout.
    if (rowBytes * rows > RZ_DDS_MAX_BYTES) {
        return RZ_FALSE;
    }
    layout->width = width;
    layout->height = height;
    layout->rows = static_cast<RzUInt32>(rows);
    layout->rowBytes = static_cast<RzUInt32>(rowBytes);
    layout->bytes = static_cast<RzUInt32>(rowBytes * rows);
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Software decoding

// 1 for a format the software path can decode.
static bool HasDecoder(const RzDdsFormat *format) {
    if (format->blockBytes != 0) {
        return true;
    }
    switch (format->d3dFormat) {
    // Comes only as a numeric code, so it must be accepted ahead of the isCode test below.
    case RZ_DDS_D3D_A16B16G16R16:
        return true;
    // These decode only when a mask rule chose them, because the rule also supplied the bits that
    // set the step from pixel to pixel.
    case RZ_DDS_D3D_R8G8B8:
    case RZ_DDS_D3D_X8R8G8B8:
    case RZ_DDS_D3D_R5G6B5:
    case RZ_DDS_D3D_R3G3B2:
    case RZ_DDS_D3D_A8R3G3B2:
    case RZ_DDS_D3D_A2R10G10B10:
    case RZ_DDS_D3D_A2B10G10R10:
    case RZ_DDS_D3D_A4R4G4B4:
    case RZ_DDS_D3D_A1R5G5B5:
    case RZ_DDS_D3D_A8R8G8B8:
    case RZ_DDS_D3D_L16:
    case RZ_DDS_D3D_A8L8:
    case RZ_DDS_D3D_L8:
    case RZ_DDS_D3D_A8:
    case RZ_DDS_D3D_A4L4:
    case RZ_DDS_D3D_P8:
        // Code 36 aside, codes are Direct3D numbers without a decoder here.
        return !format->isCode;
    default:
        return false;
    }
}

RzBool RzDdsSoftwareTopLevel(const RzDdsHeader *header, const RzDdsFormat *format, RzUInt32 *pitch,
                             RzUInt32 *bytes) {
    if (header == nullptr || format == nullptr || pitch == nullptr || bytes == nullptr || !HasDecoder(format)) {
        return RZ_FALSE;
    }
    RzDdsLevelLayout top;
    if (!RzDdsLevelLayoutOf(format, header->width, header->height, 0, &top)) {
        return RZ_FALSE;
    }
    // For block formats this is the length of one row of blocks, and the header's pitch is not
    // consulted.
    RzUInt64 stride = top.rowBytes;
    // Uncompressed files without the linear-size flag may pad their rows:
    // the header's pitch, when given, is the distance between rows.
    if (!format->isCode && !(header->flags & RZ_DDS_FLAG_LINEAR_SIZE) && header->pitchOrLinearSize != 0) {
        // A pitch shorter than the pixels would make rows overlap. A 24-bit row of 5 pixels needs
        // 15 bytes: a pitch of 16 is accepted, 12 is refused.
        if (header->pitchOrLinearSize < top.rowBytes) {
            return RZ_FALSE;
        }
        stride = header->pitchOrLinearSize;
    }
    const RzUInt64 total = stride * top.rows;
    if (total > RZ_DDS_MAX_BYTES) {
        return RZ_FALSE;
    }
    *pitch = static_cast<RzUInt32>(stride);
    *bytes = static_cast<RzUInt32>(total);
    return RZ_TRUE;
}

// The casts keep the low 8 bits, and DecodePixel relies on that: it passes shifted words without
// masking off the higher channels.
static void Put(RzUInt8 *out, RzUInt32 red, RzUInt32 green, RzUInt32 blue, RzUInt32 alpha) {
    out[0] = static_cast<RzUInt8>(red);
    out[1] = static_cast<RzUInt8>(green);
    out[2] = static_cast<RzUInt8>(blue);
    out[3] = static_cast<RzUInt8>(alpha);
}

// One pixel of an uncompressed format from its stored bytes.
static void DecodePixel(RzUInt32 d3dFormat, const RzUInt8 *p, const RzUInt8 *palette, RzUInt8 *out) {
    switch (d3dFormat) {
    case RZ_DDS_D3D_A16B16G16R16:
        // Each channel is a little-endian 16-bit value, so the odd bytes are the high halves; the
        // low halves are dropped.
        Put(out, p[1], p[3], p[5], p[7]);
        break;
    case RZ_DDS_D3D_R8G8B8:
        // The format names channels from the highest bits down, so in memory blue comes first.
        Put(out, p[2], p[1], p[0], 255);
        break;
    case RZ_DDS_D3D_X8R8G8B8: {
        const RzUInt32 w = Load32(p);
        Put(out, w >> 16, w >> 8, w, 255);
        break;
    }
    case RZ_DDS_D3D_R5G6B5: {
        const RzUInt32 w = Load16(p);
        // Channels move to the top of their byte and the low bits stay 0, so full red 0xF800 gives
        // 248, not 255. Blue needs no mask, since Put drops what w << 3 pushes past bit 7.
        Put(out, (w >> 8) & 0xF8, (w >> 3) & 0xFC, w << 3, 255);
        break;
    }
    case RZ_DDS_D3D_R3G3B2: {
        const RzUInt32 w = p[0];
        Put(out, w & 0xE0, (w & 0x1C) << 3, w << 6, 255);
        break;
    }
    case RZ_DDS_D3D_A8R3G3B2: {
        const RzUInt32 w = Load16(p);
        Put(out, w & 0xE0, (w & 0x1C) << 3, w << 6, w >> 8);
        break;
    }
    case RZ_DDS_D3D_A2R10G10B10: {
        const RzUInt32 w = Load32(p);
        // Takes the upper 8 of each 10 bits. The 2-bit alpha times 85 spreads over the full range:
        // 0, 85, 170, 255.
        Put(out, w >> 22, w >> 12, w >> 2, (w >> 30) * 85);
        break;
    }
    case RZ_DDS_D3D_A2B10G10R10: {
        const RzUInt32 w = Load32(p);
        Put(out, w >> 2, w >> 12, w >> 22, (w >> 30) * 85);
        break;
    }
    case RZ_DDS_D3D_A4R4G4B4: {
        const RzUInt32 w = Load16(p);
        // For 0xF123 this gives red 0x10, green 0x20, blue 0x30 and alpha 0xF0.
        Put(out, (w >> 4) & 0xF0, w & 0xF0, w << 4, (w >> 8) & 0xF0);
        break;
    }
    case RZ_DDS_D3D_A1R5G5B5: {
        const RzUInt32 w = Load16(p);
        Put(out, (w >> 7) & 0xF8, (w >> 2) & 0xF8, w << 3, (w & 0x8000) ? 255 : 0);
        break;
    }
    case RZ_DDS_D3D_A8R8G8B8: {
        const RzUInt32 w = Load32(p);
        Put(out, w >> 16, w >> 8, w, w >> 24);
        break;
    }
    case RZ_DDS_D3D_L16:
        Put(out, p[1], p[1], p[1], 255);
        break;
    case RZ_DDS_D3D_A8L8:
        Put(out, p[0], p[0], p[0], p[1]);
        break;
    case RZ_DDS_D3D_L8:
        Put(out, p[0], p[0], p[0], 255);
        break;
    case RZ_DDS_D3D_A8:
        Put(out, 255, 255, 255, p[0]);
        break;
    case RZ_DDS_D3D_A4L4:
        // Luminance is the low nibble, alpha the high one: 0xA5 gives 0x50 and 0xA0.
        Put(out, p[0] << 4, p[0] << 4, p[0] << 4, p[0] & 0xF0);
        break;
    case RZ_DDS_D3D_P8: {
        // Entries are four bytes in output order. Any index can occur, so the palette must hold
        // 256 entries, 1024 bytes.
        const RzUInt8 *entry = palette + 4 * static_cast<std::size_t>(p[0]);
        Put(out, entry[0], entry[1], entry[2], entry[3]);
        break;
    }
    default:
        break;
    }
}

// The preferred raster format of an uncompressed format (0: the device's choice).
static RzInt32 PreferredFormat(RzUInt32 d3dFormat, const RzDdsDeviceFacts *facts) {
    switch (d3dFormat) {
    case RZ_DDS_D3D_R5G6B5:
    case RZ_DDS_D3D_R3G3B2:
        return RZ_RASTER_FORMAT_565;
    case RZ_DDS_D3D_A8R3G3B2:
        return RZ_RASTER_FORMAT_4444;
    case RZ_DDS_D3D_A1R5G5B5:
        return RZ_RASTER_FORMAT_1555;
    case RZ_DDS_D3D_L16:
        // Only the high byte of each 16-bit luminance is decoded, so an 8-bit raster holds all
        // that is left.
        return facts->l8Held ? RZ_RASTER_FORMAT_LUM8 : 0;
    default:
        return 0;
    }
}

// Returns a raster format, 0 to leave the choice to the device, or -1 on refusal, so test for
// negative and not for zero. The rgba buffer must hold width * height * 4 bytes, and pitch should
// be the one from RzDdsSoftwareTopLevel.
RzInt32 RzDdsDecodeTopLevel(const RzDdsHeader *header, const RzDdsFormat *format, const RzUInt8 *data,
                            RzUInt32 pitch, const RzUInt8 *palette, const RzDdsDeviceFacts *facts, RzUInt8 *rgba) {
    if (header == nullptr || format == nullptr || data == nullptr || facts == nullptr || rgba == nullptr ||
        !HasDecoder(format) || (format->d3dFormat == RZ_DDS_D3D_P8 && palette == nullptr)) {
        return -1;
    }
    const RzInt32 width = static_cast<RzInt32>(header->width);
    const RzInt32 height = static_cast<RzInt32>(header->height);
    const RzInt32 alphaBlockFormat = facts->a4r4g4b4Held ? RZ_RASTER_FORMAT_4444 : RZ_RASTER_FORMAT_1555;
    switch (format->d3dFormat) {
    case RZ_FOURCC_DXT1:
        // The decoder's result picks the raster: nonzero gives the format with an alpha bit, zero
        // the one without.
        return RzDxt1Decode(width, height, rgba, data) ? RZ_RASTER_FORMAT_1555 : RZ_RASTER_FORMAT_565;
    case RZ_FOURCC_DXT2:
    case RZ_FOURCC_DXT3:
        RzDxt3Decode(width, height, rgba, data);
        return alphaBlockFormat;
    case RZ_FOURCC_DXT4:
    case RZ_FOURCC_DXT5:
        RzDxt5Decode(width, height, rgba, data);
        return alphaBlockFormat;
    default:
        break;
    }
    const RzUInt32 bytesPerPixel = format->bits / 8;
    for (RzInt32 y = 0; y < height; ++y) {
        // Input rows are pitch bytes apart while output rows are packed. With width 5 and pitch
        // 16, row 2 is read at byte 32 and written at byte 40.
        const RzUInt8 *in = data + static_cast<std::size_t>(pitch) * static_cast<std::size_t>(y);
        RzUInt8 *out = rgba + static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(y);
        for (RzInt32 x = 0; x < width; ++x, in += bytesPerPixel, out += 4) {
            DecodePixel(format->d3dFormat, in, palette, out);
        }
    }
    return PreferredFormat(format->d3dFormat, facts);
}
