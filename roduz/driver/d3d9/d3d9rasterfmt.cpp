// Raster formats of the Direct3D 9 driver: the raster extension, the two
// tables between engine raster formats and Direct3D formats, the device's
// format checks, and the rules that give a raster or an image a format and a
// size the device holds (standard function 9).
#include <cstring>

#include "baimage.h"
#include "batextur.h"
#include "d3d9device.h"
#include "d3d9hooks.h"
#include "d3d9raster.h"
#include "rzmodules.h"

// Settles which pixel format and size a raster gets, by testing candidates against the device and
// falling back when one is refused. An image enters through RzD3D9ImageRasterFormat, which fits
// the size, scans the pixels for alpha and passes a creation word to RzD3D9RasterSetFormat; that
// calls RzD3D9RasterFormatFor, whose per-type rules put a format nibble into the word. The answers
// depend on shared driver state (display mode, caps, depth buffer depth), so the same request can
// end differently after a mode change. RzD3D9RasterAttach must run first: until then this offset
// is -1 and the Direct3D format table is all zero.
RzInt32 RzD3D9RasterExtensionOffset = -1;

// Indexed by the format nibble.
const RzRasterFormatInfo RzRasterFormatTable[RZ_RASTER_FORMAT_COUNT] = {
    {0, 0, 0},                      // default
    {D3DFMT_A1R5G5B5, 16, 1},       // 1555
    {D3DFMT_R5G6B5, 16, 0},         // 565
    {D3DFMT_A4R4G4B4, 16, 1},       // 4444
    {D3DFMT_L8, 8, 0},              // 8-bit luminance
    {D3DFMT_A8R8G8B8, 32, 1},       // 8888
    {D3DFMT_X8R8G8B8, 32, 0},       // 888
    {D3DFMT_D16, 16, 0},            // 16-bit depth
    {D3DFMT_D24X8, 32, 0},          // 24-bit depth
    {D3DFMT_D32, 32, 0},            // 32-bit depth
    {D3DFMT_X1R5G5B5, 16, 0},       // 555
};
// The nibble is used directly as the index, so an entry's position is its meaning; inserting a row
// in the middle would shift the formats after it.
static_assert(sizeof(RzRasterFormatTable) / sizeof(RzRasterFormatTable[0]) == RZ_RASTER_FORMAT_COUNT,
              "one entry per raster format nibble 0 to 10");

// Filled by RzD3D9RasterAttach, so a lookup before boot finds zeros, the same as for a format the
// driver does not know.
RzD3D9FormatInfo RzD3D9FormatTable[RZ_D3D9_FORMAT_INFO_COUNT];

namespace {

// One source row of RzD3D9FormatTable. The mapping is not reversible: D24S8, D24X8 and D32 all
// give 0x900, whose entry in RzRasterFormatTable is D32, so going there and back can change the
// Direct3D format.
struct FormatRow {
    RzUInt32 format;
    RzUInt8 alpha;
    RzUInt8 bits;
    RzUInt16 formatWord;
};

// The Direct3D formats the driver knows; every other entry stays 0.
const FormatRow kFormatRows[] = {
    {D3DFMT_R8G8B8, 0, 24, 0},
    {D3DFMT_A8R8G8B8, 1, 32, 0x500},
    {D3DFMT_X8R8G8B8, 0, 32, 0x600},
    {D3DFMT_R5G6B5, 0, 16, 0x200},
    {D3DFMT_X1R5G5B5, 0, 16, 0xA00},
    {D3DFMT_A1R5G5B5, 1, 16, 0x100},
    {D3DFMT_A4R4G4B4, 1, 16, 0x300},
    {D3DFMT_R3G3B2, 0, 8, 0},
    {D3DFMT_A8, 1, 8, 0},
    {D3DFMT_A8R3G3B2, 1, 16, 0},
    {D3DFMT_X4R4G4B4, 0, 16, 0},
    {D3DFMT_A2B10G10R10, 1, 32, 0},
    {D3DFMT_A8B8G8R8, 1, 32, 0},
    {D3DFMT_X8B8G8R8, 0, 32, 0},
    {D3DFMT_G16R16, 0, 32, 0},
    {D3DFMT_A2R10G10B10, 1, 32, 0},
    {D3DFMT_A16B16G16R16, 1, 64, 0},
    {D3DFMT_A8P8, 1, 16, 0},
    {D3DFMT_P8, 0, 8, 0x2000},
    {D3DFMT_L8, 0, 8, 0x400},
    {D3DFMT_A8L8, 1, 16, 0},
    {D3DFMT_A4L4, 1, 8, 0},
    {D3DFMT_V8U8, 0, 16, 0},
    {D3DFMT_L6V5U5, 0, 16, 0},
    {D3DFMT_X8L8V8U8, 0, 32, 0},
    {D3DFMT_Q8W8V8U8, 0, 32, 0},
    {D3DFMT_V16U16, 0, 32, 0},
    {D3DFMT_A2W10V10U10, 1, 32, 0},
    {D3DFMT_D16_LOCKABLE, 0, 16, 0x700},
    {D3DFMT_D15S1, 0, 16, 0x700},
    {D3DFMT_D16, 0, 16, 0x700},
    {D3DFMT_D32, 0, 32, 0x900},
    {D3DFMT_D24S8, 0, 32, 0x900},
    {D3DFMT_D24X8, 0, 32, 0x900},
    {D3DFMT_D24X4S4, 0, 32, 0x900},
    {D3DFMT_D32F_LOCKABLE, 0, 32, 0x900},
    {D3DFMT_D24FS8, 0, 32, 0x900},
    {D3DFMT_L16, 0, 16, 0},
    {D3DFMT_Q16W16V16U16, 0, 64, 0},
    {D3DFMT_R16F, 0, 16, 0},
    {D3DFMT_G16R16F, 0, 32, 0},
    {D3DFMT_A16B16G16R16F, 1, 64, 0},
    {D3DFMT_R32F, 0, 32, 0},
    {D3DFMT_G32R32F, 0, 64, 0},
    {D3DFMT_A32B32G32R32F, 1, 128, 0},
    {D3DFMT_CxV8U8, 0, 16, 0},
};
// A row lost by accident would otherwise go unnoticed, since its format would just read as
// unknown. Change the count together with the rows.
static_assert(sizeof(kFormatRows) / sizeof(kFormatRows[0]) == 46, "every Direct3D format the driver knows");

void *ExtensionInitImpl(void *object, RzInt32 offset) {
    RzD3D9RasterExtension *ext = RZ_EXT_DATA(object, offset, RzD3D9RasterExtension);
    std::memset(ext, 0, sizeof(*ext));
    // Zero is a real mip level, so the cleared record needs another value here.
    ext->lockedLevel = 255;
    return object;
}

// Asks about the format against the current display format, so results belong to the current video
// mode. Without a Direct3D object it returns a failure code, which makes the checks built on it
// answer 0 and the choosers take their last fallback.
HRESULT CheckFormat(DWORD usage, D3DRESOURCETYPE type, RzUInt32 format) {
    const RzD3D9DriverState &s = RzD3D9State;
    if (s.direct3D == nullptr) {
        return D3DERR_NOTAVAILABLE;
    }
    return s.direct3D->CheckDeviceFormat(s.adapter, s.deviceType, RzD3D9DisplayFormat(), usage, type,
                                         static_cast<D3DFORMAT>(format));
}

// Tells whether a colour target and a depth format can be used together in the current display
// mode. Either argument may be the format under test; the order of the two matters.
RzBool DepthMatches(RzUInt32 target, RzUInt32 depth) {
    const RzD3D9DriverState &s = RzD3D9State;
    return s.direct3D != nullptr &&
           SUCCEEDED(s.direct3D->CheckDepthStencilMatch(s.adapter, s.deviceType, RzD3D9DisplayFormat(),
                                                        static_cast<D3DFORMAT>(target),
                                                        static_cast<D3DFORMAT>(depth)));
}

RzBool DeviceMakesMips(void) { return (RzD3D9State.caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) != 0; }

inline RzInt32 Nibble(RzInt32 word) { return (word >> 8) & RZ_RASTER_FORMAT_PIXEL_MASK; }
// Replaces bits 8 to 11 and keeps the palette and mip bits around them: 0x2504 with nibble 6
// becomes 0x2604. The nibble must be 0 to 15, or it would spill into those neighbours.
inline RzInt32 WithNibble(RzInt32 word, RzInt32 nibble) { return (word & ~0x0F00) | (nibble << 8); }

// The nibble indexes the table unchecked, so it must be 0 to 10.
RzBool Held(RzInt32 nibble) { return RzD3D9TextureFormatOk(RzRasterFormatTable[nibble].d3dFormat); }
RzBool TargetHeld(RzInt32 nibble) { return RzD3D9TargetTextureFormatOk(RzRasterFormatTable[nibble].d3dFormat); }

// 4444 when the device holds it, else 1555.
RzInt32 SixteenBitAlpha(void) { return Held(RZ_RASTER_FORMAT_4444) ? RZ_RASTER_FORMAT_4444 : RZ_RASTER_FORMAT_1555; }
// 8888 when held, else the 16-bit alpha format.
RzInt32 BestAlpha(void) { return Held(RZ_RASTER_FORMAT_8888) ? RZ_RASTER_FORMAT_8888 : SixteenBitAlpha(); }

// Resolves plain and texture rasters in four steps, each rewriting the word for the next. Example:
// 0x2500 (palettised 8888) on a 32-bit display whose device has P8 but no alpha palettes fails the
// palette test in step 3, loses its palette bit and becomes 0x0500 if 8888 is held.
RzInt32 TextureFormatFor(RzInt32 word) {
    const RzInt32 depth = RzD3D9DisplayDepth();
    const bool paletteHeld = RzD3D9TextureFormatOk(D3DFMT_P8) != 0;
    const bool alphaPalettes = (RzD3D9State.caps.TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE) != 0;
    // 1. Nothing asked: a palette when the device has palettised textures,
    // else the best colour format with alpha.
    if (Nibble(word) == 0) {
        if (word & RZ_RASTER_CREATE_PAL8) {
            if (paletteHeld) {
                // The nibble beside a palette bit describes the palette entries, so alpha is
                // offered just when the device honours alpha in palettes.
                return WithNibble(word, alphaPalettes ? RZ_RASTER_FORMAT_8888 : RZ_RASTER_FORMAT_888);
            }
            // With the bit left in, step 3 would treat this as a palettised request again.
            word &= ~RZ_RASTER_CREATE_PAL8;
        }
        word = WithNibble(word, BestAlpha());
    }
    // 2. Palettes are 8-bit on this device.
    if (word & RZ_RASTER_CREATE_PAL4) {
        // Must come before step 3, which tests the 8-bit palette bit alone.
        word = (word & ~RZ_RASTER_CREATE_PAL4) | RZ_RASTER_CREATE_PAL8;
    }
    const RzInt32 nibble = Nibble(word);
    // 3. Palettised requests fall back to a colour format.
    if (word & RZ_RASTER_CREATE_PAL8) {
        // A palette of 8888 entries needs both P8 textures and alpha palettes; other entry formats
        // need P8 only.
        if (paletteHeld && (nibble != RZ_RASTER_FORMAT_8888 || alphaPalettes)) {
            return word;
        }
        if (nibble == RZ_RASTER_FORMAT_888) {
            word &= ~RZ_RASTER_CREATE_PAL8;
            // A 16-bit display takes 565 here even if the device holds 888, unlike the plain 888
            // request in step 4, which does not look at the display depth.
            return WithNibble(word, depth > 16 && Held(RZ_RASTER_FORMAT_888) ? RZ_RASTER_FORMAT_888
                                                                            : RZ_RASTER_FORMAT_565);
        }
        if (nibble == RZ_RASTER_FORMAT_8888) {
            word &= ~RZ_RASTER_CREATE_PAL8;
            return WithNibble(word, depth > 16 ? BestAlpha() : SixteenBitAlpha());
        }
        // Raster creation refuses other palettised formats.
        return word;
    }
    // 4. Plain formats fall back to what the device holds.
    switch (nibble) {
    case RZ_RASTER_FORMAT_8888:
        return WithNibble(word, BestAlpha());
    case RZ_RASTER_FORMAT_888:
        return WithNibble(word, Held(RZ_RASTER_FORMAT_888) ? RZ_RASTER_FORMAT_888 : RZ_RASTER_FORMAT_565);
    case RZ_RASTER_FORMAT_4444:
        return WithNibble(word, SixteenBitAlpha());
    case RZ_RASTER_FORMAT_LUM8:
        if (Held(RZ_RASTER_FORMAT_LUM8)) {
            return word;
        }
        // Luminance has no alpha, so its substitutes are the colour formats without alpha.
        return WithNibble(word, Held(RZ_RASTER_FORMAT_888) ? RZ_RASTER_FORMAT_888 : RZ_RASTER_FORMAT_565);
    // 565, 1555, 555 and the depth nibbles pass through without asking the device.
    default:
        return word;
    }
}

// Picks a render-target format that goes with the depth buffer: 16-bit colour beside a 16-bit
// depth buffer, otherwise 32-bit colour where possible. TargetHeld also tests the match with the
// device's automatic depth format, so a format can be refused here although it works as a plain
// texture.
RzInt32 CameraTextureFormatFor(RzInt32 word) {
    const RzInt32 nibble = Nibble(word);
    if (nibble == 0) {
        if (RzD3D9State.zBufferDepth == 16) {
            return WithNibble(word, RZ_RASTER_FORMAT_565);
        }
        return WithNibble(word, TargetHeld(RZ_RASTER_FORMAT_888) ? RZ_RASTER_FORMAT_888 : RZ_RASTER_FORMAT_565);
    }
    RzInt32 chosen;
    if (RzD3D9State.zBufferDepth == 16) {
        switch (nibble) {
        case RZ_RASTER_FORMAT_8888: chosen = RZ_RASTER_FORMAT_4444; break;
        case RZ_RASTER_FORMAT_1555:
        case RZ_RASTER_FORMAT_565:
        case RZ_RASTER_FORMAT_4444:
        case RZ_RASTER_FORMAT_555: chosen = nibble; break;
        default: chosen = RZ_RASTER_FORMAT_565; break;
        }
        // The two tests run in this order so that one refusal leads to the next: a request for
        // 8888 tries 4444, then 1555, and ends at 565. The 565 result is not tested.
        if (chosen == RZ_RASTER_FORMAT_4444 && !TargetHeld(chosen)) {
            chosen = RZ_RASTER_FORMAT_1555;
        }
        if (chosen == RZ_RASTER_FORMAT_1555 && !TargetHeld(chosen)) {
            chosen = RZ_RASTER_FORMAT_565;
        }
    } else {
        switch (nibble) {
        case RZ_RASTER_FORMAT_8888:
        case RZ_RASTER_FORMAT_888: chosen = nibble; break;
        case RZ_RASTER_FORMAT_4444:
        // The 16-bit alpha formats are widened to 8888 to keep their alpha; 565, 555 and luminance
        // go to 888 through the default case.
        case RZ_RASTER_FORMAT_1555: chosen = RZ_RASTER_FORMAT_8888; break;
        default: chosen = RZ_RASTER_FORMAT_888; break;
        }
        // When no alpha target is held, alpha is given up rather than the colour depth.
        if (chosen == RZ_RASTER_FORMAT_8888 && !TargetHeld(chosen)) {
            chosen = RZ_RASTER_FORMAT_888;
        }
    }
    return WithNibble(word, chosen);
}

// Gives the largest power of two not above the value; zero and negative values come back
// unchanged. Example: for 700 the bit doubles while it is at most 350, so 256 becomes 512 and the
// loop ends.
RzInt32 RoundDownPow2(RzInt32 value) {
    if (value <= 0) {
        return value;
    }
    RzInt32 bit = 1;
    // Comparing with half the value keeps the shift from overflowing, even for the largest
    // RzInt32.
    while (bit <= value / 2) {
        bit <<= 1;
    }
    return bit;
}

RzUInt8 PaletteAlpha(const RzUInt8 *palette, RzInt32 index) { return palette[4 * index + 3]; }

// Best format of a 4- or 8-bit image: the palette with 888, or with 8888
// when a pixel uses an entry that is not opaque.
RzInt32 PalettisedBestFormat(const RzPixelImage *image) {
    // Both depths are read as one index per byte, so a 4-bit image is not packed two pixels to a
    // byte.
    const RzInt32 entries = image->depth == 4 ? 16 : 256;
    const RzInt32 palette = image->depth == 4 ? RZ_RASTER_CREATE_PAL4 : RZ_RASTER_CREATE_PAL8;
    const RzInt32 opaque = palette | 0x600;
    const RzInt32 translucent = palette | 0x500;
    if (image->palette == nullptr) {
        return opaque;
    }
    bool allOpaque = true;
    // A cheap first pass: if every entry is opaque, the pixels need not be scanned.
    for (RzInt32 i = 0; i < entries && allOpaque; i++) {
        allOpaque = PaletteAlpha(image->palette, i) == 255;
    }
    if (allOpaque || image->pixels == nullptr) {
        return opaque;
    }
    for (RzInt32 y = 0; y < image->height; y++) {
        const RzUInt8 *row = image->pixels + static_cast<std::size_t>(y) * image->stride;
        for (RzInt32 x = 0; x < image->width; x++) {
            // The mask keeps a 4-bit index within its 16 entries. An entry that is not opaque but
            // is used by no pixel does not force the alpha format.
            if (PaletteAlpha(image->palette, row[x] & (entries - 1)) != 255) {
                return translucent;
            }
        }
    }
    return opaque;
}

// Sorts the image by its alpha. One value from 16 to 254 needs graded alpha and settles the answer
// at once; values below 16 next to 255 need just on and off, for which 1555 is enough on a 16-bit
// display. Without pixels the image counts as opaque. The result is a nibble shifted into place,
// such as 0x500 for 8888.
RzInt32 TrueColourBestFormat(const RzPixelImage *image) {
    const RzInt32 depth = RzD3D9DisplayDepth();
    bool lowAlpha = false;
    if (image->pixels != nullptr) {
        for (RzInt32 y = 0; y < image->height; y++) {
            const RzUInt8 *row = image->pixels + static_cast<std::size_t>(y) * image->stride;
            for (RzInt32 x = 0; x < image->width; x++) {
                const RzUInt8 alpha = row[4 * x + 3];
                if (alpha >= 16 && alpha <= 254) {
                    return (depth > 16 && Held(RZ_RASTER_FORMAT_8888) ? RZ_RASTER_FORMAT_8888 : SixteenBitAlpha())
                           << 8;
                }
                // Remembered instead of returned, because a later pixel may still need graded
                // alpha.
                lowAlpha = lowAlpha || alpha < 16;
            }
        }
    }
    if (lowAlpha) {
        return (depth > 16 && Held(RZ_RASTER_FORMAT_8888) ? RZ_RASTER_FORMAT_8888 : RZ_RASTER_FORMAT_1555) << 8;
    }
    return (depth > 16 && Held(RZ_RASTER_FORMAT_888) ? RZ_RASTER_FORMAT_888 : RZ_RASTER_FORMAT_565) << 8;
}

}  // namespace

// ---------------------------------------------------------------------------
// Extension and tables

void *RzD3D9RasterExtensionInit(void *object, RzInt32 offset, RzInt32) { return ExtensionInitImpl(object, offset); }

// Drops the swap chain reference unless a device reset already did, since a second Release would
// hit an object the raster no longer owns. The resource and palette are not touched here.
void *RzD3D9RasterExtensionDone(void *object, RzInt32 offset, RzInt32) {
    RzD3D9RasterExtension *ext = RZ_EXT_DATA(object, offset, RzD3D9RasterExtension);
    if (ext->swapChain != nullptr && !ext->swapChainReleased) {
        ext->swapChain->Release();
    }
    ext->swapChain = nullptr;
    ext->swapChainReleased = 0;
    return object;
}

// Builds the format table, then registers the extension. Row formats index the table directly, so
// each must be below 128; a four-character code such as DXT1 would write far outside it.
RzBool RzD3D9RasterAttach(void) {
    std::memset(RzD3D9FormatTable, 0, sizeof(RzD3D9FormatTable));
    for (const FormatRow &row : kFormatRows) {
        RzD3D9FormatTable[row.format] = RzD3D9FormatInfo{row.alpha, row.bits, row.formatWord};
    }
    RzD3D9RasterExtensionOffset = RzDeviceRasterAddExtension(sizeof(RzD3D9RasterExtension), RZ_ID_D3D9_RASTER_EXT,
                                                             RzD3D9RasterExtensionInit, RzD3D9RasterExtensionDone,
                                                             nullptr);
    return RzD3D9RasterExtensionOffset >= 0;
}

RzD3D9FormatInfo RzD3D9FormatInfoOf(RzUInt32 d3dFormat) {
    return d3dFormat < RZ_D3D9_FORMAT_INFO_COUNT ? RzD3D9FormatTable[d3dFormat] : RzD3D9FormatInfo{0, 0, 0};
}

// The DXT codes lie beyond RzD3D9FormatTable, so they have to be compared one by one.
bool RzD3D9IsDxtFormat(RzUInt32 format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

D3DFORMAT RzD3D9DisplayFormat(void) { return RzD3D9State.currentMode.format; }
RzInt32 RzD3D9DisplayDepth(void) { return RzD3D9State.currentMode.depth; }

// ---------------------------------------------------------------------------
// Format checks

RzBool RzD3D9TextureFormatOk(RzUInt32 format) { return SUCCEEDED(CheckFormat(0, D3DRTYPE_TEXTURE, format)); }

RzBool RzD3D9TargetTextureFormatOk(RzUInt32 format) {
    // Being creatable as a target is not enough: the format must also pair with the depth buffer
    // it will be drawn with.
    return SUCCEEDED(CheckFormat(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format)) &&
           DepthMatches(format, RzD3D9State.present.AutoDepthStencilFormat);
}

RzBool RzD3D9DepthTextureFormatOk(RzUInt32 format) {
    // Here the tested format is the depth side, so it is matched against the display format as the
    // colour target.
    return SUCCEEDED(CheckFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, format)) &&
           DepthMatches(RzD3D9DisplayFormat(), format);
}

RzBool RzD3D9CubeFormatOk(RzUInt32 format) { return SUCCEEDED(CheckFormat(0, D3DRTYPE_CUBETEXTURE, format)); }

RzBool RzD3D9TargetCubeFormatOk(RzUInt32 format) {
    return SUCCEEDED(CheckFormat(D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE, format)) &&
           DepthMatches(format, RzD3D9State.present.AutoDepthStencilFormat);
}

// CheckDeviceFormat can answer D3DOK_NOAUTOGEN, a success code meaning the texture can be made but
// its mip levels will not be generated. SUCCEEDED would accept that, hence the comparison with
// D3D_OK.
RzBool RzD3D9AutoMipFormatOk(RzUInt32 format) {
    return DeviceMakesMips() && CheckFormat(D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, format) == D3D_OK;
}

RzBool RzD3D9AutoMipTargetFormatOk(RzUInt32 format) {
    // Both usages go into one query, because a format may support each alone but not the two
    // together. The depth match is not asked here; RzD3D9TargetTextureFormatOk covers it.
    return DeviceMakesMips() &&
           CheckFormat(D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format) == D3D_OK;
}

RzBool RzD3D9AutoMipCubeFormatOk(RzUInt32 format) {
    return DeviceMakesMips() && CheckFormat(D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_CUBETEXTURE, format) == D3D_OK;
}

// ---------------------------------------------------------------------------
// Formats and sizes

RzInt32 RzD3D9RasterFormatFor(RzInt32 type, RzInt32 word) {
    switch (type) {
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE:
        return TextureFormatFor(word);
    case RZ_RASTER_DEPTH_BUFFER:
        // Depth buffers and cameras take their format from the device, so a request that names one
        // is refused.
        if (Nibble(word) != 0) {
            RzErrorSetCommon(RZ_ERR_RASTER_CREATE);
            return word;
        }
        return WithNibble(word, RzD3D9State.zBufferDepth == 16 ? RZ_RASTER_FORMAT_16 : RZ_RASTER_FORMAT_32);
    case RZ_RASTER_CAMERA:
        if (Nibble(word) != 0) {
            RzErrorSetCommon(RZ_ERR_RASTER_CREATE);
            return word;
        }
        // A camera raster must look like the display, so the whole second byte is replaced,
        // palette and mip bits included. On an X8R8G8B8 display it becomes 0x06.
        return (word & ~0xFF00) | RzD3D9FormatInfoOf(RzD3D9DisplayFormat()).formatWord;
    case RZ_RASTER_CAMERA_TEXTURE:
        return CameraTextureFormatFor(word);
    default:
        RzErrorSetCommon(RZ_ERR_RASTER_CREATE);
        return word;
    }
}

// Splits the settled word over the raster's fields. For 0x2604 the format byte is 0x26 and the
// depth 8, because pixels are palette indices whatever the entry format; for 0x0604 the depth is
// 32. A refused request is stored as asked, and the raised error is what tells the caller.
RzBool RzD3D9RasterSetFormat(RzDeviceRaster *raster, RzInt32 word) {
    const RzInt32 chosen = RzD3D9RasterFormatFor(word & RZ_RASTER_TYPE_MASK, word);
    raster->type = static_cast<RzUInt8>(chosen & RZ_RASTER_TYPE_MASK);
    raster->creationFlags = static_cast<RzUInt8>(chosen & RZ_RASTER_CREATION_FLAGS_MASK);
    raster->format = static_cast<RzUInt8>((chosen >> 8) & 0xFF);
    const RzInt32 nibble = Nibble(chosen);
    if (raster->format & (RZ_RASTER_FORMAT_PAL8 | RZ_RASTER_FORMAT_PAL4)) {
        raster->depth = 8;
    } else {
        // The nibble can reach values beyond the table's 11 entries; those get depth 0 instead of
        // a read past its end.
        raster->depth = nibble < RZ_RASTER_FORMAT_COUNT ? RzRasterFormatTable[nibble].bits : 0;
    }
    return 1;
}

// Clamps, then rounds, then squares, so each step keeps what the one before achieved. With a 1024
// limit, powers of two and square textures required, 1500 by 700 goes to 1024 by 700, 1024 by 512
// and finally 512 by 512. The aspect ratio is not preserved.
void RzD3D9TextureSizeFit(RzInt32 *width, RzInt32 *height, RzInt32 word) {
    const D3DCAPS9 &caps = RzD3D9State.caps;
    // A limit of 0 is taken as no limit; otherwise empty caps would shrink the texture to nothing.
    if (caps.MaxTextureWidth != 0 && *width > static_cast<RzInt32>(caps.MaxTextureWidth)) {
        *width = static_cast<RzInt32>(caps.MaxTextureWidth);
    }
    if (caps.MaxTextureHeight != 0 && *height > static_cast<RzInt32>(caps.MaxTextureHeight)) {
        *height = static_cast<RzInt32>(caps.MaxTextureHeight);
    }
    const bool pow2 = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    const bool conditional = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
    // The mip bit is ignored for RZ_RASTER_NORMAL, so such a raster is sized as one without
    // levels.
    const bool mips = (word & RZ_RASTER_TYPE_MASK) != RZ_RASTER_NORMAL && (word & RZ_RASTER_CREATE_MIPMAP) != 0;
    // Devices with the conditional flag allow other sizes only for textures without mip levels, so
    // a mipmapped texture is rounded even there.
    if (mips ? pow2 : (pow2 && !conditional)) {
        *width = RoundDownPow2(*width);
        *height = RoundDownPow2(*height);
    }
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
        // The smaller side is used, so the size stays within both limits and remains a power of
        // two if it was rounded.
        const RzInt32 side = *width < *height ? *width : *height;
        *width = side;
        *height = side;
    }
}

RzInt32 RzD3D9ImageBestFormat(const RzPixelImage *image) {
    if (image->depth == 4 || image->depth == 8) {
        return PalettisedBestFormat(image);
    }
    // Any depth other than 4 or 8 is scanned as 4 bytes per pixel with alpha last, so the image
    // must be laid out that way.
    return TrueColourBestFormat(image);
}

RzUInt8 RzD3D9TextureAlphaFlag(const RzNamedTexture *texture) {
    if (texture == nullptr || texture->raster == nullptr) {
        return 0;
    }
    // Reads the flag from the raster's parent, while RzD3D9RasterClearAlpha writes to exactly the
    // raster it is given.
    return RzD3D9RasterExt(texture->raster->parent)->alpha;
}

RzDeviceRaster *RzD3D9RasterClearAlpha(RzDeviceRaster *raster) {
    RzD3D9RasterExt(raster)->alpha = 0;
    return raster;
}

RzUInt8 RzD3D9RasterCubeFlag(RzDeviceRaster *raster) { return RzD3D9RasterExt(raster)->cube & RZ_D3D9_CUBE_MAP; }

// Standard function 9: the size, depth and format the device gives an image
// in a raster of the requested type.
RzBool RzD3D9ImageRasterFormat(void *out, void *in, RzInt32 word) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(out);
    const RzPixelImage *image = static_cast<const RzPixelImage *>(in);
    if (raster == nullptr || image == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    raster->width = image->width;
    raster->height = image->height;
    // RzD3D9RasterSetFormat fills in the real depth once the format is settled.
    raster->depth = 0;
    const RzInt32 type = word & RZ_RASTER_TYPE_MASK;
    switch (type) {
    case RZ_RASTER_NORMAL: {
        RzD3D9TextureSizeFit(&raster->width, &raster->height, word);
        // The image's choice fills in only what the request leaves open: a
        // requested pixel format is never merged with the image's.
        const RzInt32 best = RzD3D9ImageBestFormat(image);
        // Merging would corrupt the nibble: a requested 0x500 combined with an image's 0x600 gives
        // 0x700, a depth format. With a request of 0x0500 and a palettised image of 0x2600, just
        // the palette bit is taken, giving 0x2500.
        const RzInt32 fromImage = Nibble(word) != 0 ? (best & 0x6000) : (best & 0x6F00);
        return RzD3D9RasterSetFormat(raster, (word & 0x6FFF) | fromImage);
    }
    case RZ_RASTER_DEPTH_BUFFER:
    case RZ_RASTER_CAMERA:
        // The size stays that of the image; texture limits are not applied to these two types.
        return RzD3D9RasterSetFormat(raster, word);
    case RZ_RASTER_TEXTURE:
    case RZ_RASTER_CAMERA_TEXTURE: {
        RzD3D9TextureSizeFit(&raster->width, &raster->height, word);
        RzInt32 best = RzD3D9ImageBestFormat(image);
        if (type == RZ_RASTER_CAMERA_TEXTURE) {
            // Render-target textures have no palette.
            best &= ~(RZ_RASTER_CREATE_PAL8 | RZ_RASTER_CREATE_PAL4);
        }
        // For these types the requested pixel format is ignored and the image decides; the request
        // adds its mip bits and type. The nibble in best is nonzero on every path, so step 1 of
        // TextureFormatFor does not run for them.
        return RzD3D9RasterSetFormat(raster, best | (word & (RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP)) | type);
    }
    default:
        // By this point the raster's width, height and depth have already been overwritten.
        return RzErrorFalse(RZ_ERR_RASTER_CREATE);
    }
}
