// Texture loading from image files: reading and fitting images for rasters,
// sharing one palette between mip levels, the single-file and per-level
// loaders, the mip-level names and the mip builder.
#include "batexload.h"

#include <cstring>

#include "badevice.h"
#include "baimage.h"
#include "baimras.h"
#include "baraster.h"
#include "baresamp.h"
#include "batexpriv.h"
#include "batextur.h"
#include "rzmodules.h"
#include "palquant.h"

static const RzMemoryHint kQuantiserHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZ_ID_TEXTURE_MODULE);

// A name handed to the image reader may carry a mip suffix after its 255
// characters; the buffer also holds the file extension found for it.
static const std::size_t kReadNameChars = RZ_TEXTURE_LOAD_NAME_CHARS + RZ_TEXTURE_MIP_SUFFIX_CHARS;
static const std::size_t kReadBufferSize = kReadNameChars + RZ_IMAGE_EXTENSION_SIZE;

// A raster has at most one level per bit of its size.
static const RzInt32 kMaxMipLevels = 32;

static const RzUInt8 kRasterPaletteBits = RZ_RASTER_FORMAT_PAL8 | RZ_RASTER_FORMAT_PAL4;

static RzStringRoutineTable *Strings(void) { return RzEngineStringTable(); }

// Copies at most `limit` characters of the text (null reads as empty) and
// the terminator; a longer text is cut and the cut reported.
static void CopyName(RzChar *buffer, const RzChar *text, std::size_t limit) {
    std::size_t length = text != nullptr ? Strings()->strlen(text) : 0;
    if (length > limit) {
        RzErrorSetCommon(static_cast<RzUInt32>(
            RzErrorFormat(static_cast<RzInt32>(RZ_ERR_STRING_CUT), text, static_cast<RzInt32>(limit))));
        length = limit;
    }
    if (length != 0) {
        std::memcpy(buffer, text, length);
    }
    buffer[length] = 0;
}

// Appends the extension under which the name exists along the search path.
static void AppendFileExtension(RzChar *buffer) {
    const RzChar *extension = RzPixelImageFindFileExtension(buffer);
    if (extension == nullptr) {
        return;
    }
    const std::size_t length = Strings()->strlen(buffer);
    std::size_t i = 0;
    for (; extension[i] != 0 && length + i + 1 < kReadBufferSize; ++i) {
        buffer[length + i] = extension[i];
    }
    buffer[length + i] = 0;
}

static void CopyGammaFlag(RzPixelImage *destination, const RzPixelImage *source) {
    destination->flags = (destination->flags & ~RZ_IMAGE_GAMMA_CORRECTED) | (source->flags & RZ_IMAGE_GAMMA_CORRECTED);
}

// A quantiser on the heap (it is too large for a game-thread stack frame),
// started; null when it cannot be made.
static RzPaletteQuantizer *QuantiserNew(void) {
    RzPaletteQuantizer *quantiser = static_cast<RzPaletteQuantizer *>(RzMalloc(sizeof(RzPaletteQuantizer),
                                                                               kQuantiserHint));
    if (quantiser == nullptr) {
        return RzErrorNull<RzPaletteQuantizer>(RZ_ERR_NO_MEMORY);
    }
    if (!RzPaletteQuantInit(quantiser)) {
        RzEngineFree(quantiser);
        return nullptr;
    }
    return quantiser;
}

static void QuantiserDelete(RzPaletteQuantizer *quantiser) {
    RzPaletteQuantDestroy(quantiser);
    RzEngineFree(quantiser);
}

// A new image of `depth` (4 or 8) bits whose pixels are the source's mapped
// to the quantiser's palette, carrying that palette; null when it cannot be made.
static RzPixelImage *MappedImage(const RzPixelImage *source, RzInt32 depth, const RzPaletteQuantizer *quantiser,
                                 const RzUInt8 *palette) {
    RzPixelImage *image = RzPixelImageNewWithPixels(source->width, source->height, depth);
    if (image == nullptr) {
        return nullptr;
    }
    RzPaletteQuantMatchImage(image->pixels, image->stride, depth, RZ_FALSE, quantiser, source);
    std::memcpy(image->palette, palette, 4 * static_cast<std::size_t>(RzPixelImagePaletteEntries(depth)));
    CopyGammaFlag(image, source);
    return image;
}

// The 32-bit image quantised back to `depth` bits, or null.
static RzPixelImage *Repalettise(const RzPixelImage *image, RzInt32 depth) {
    RzPaletteQuantizer *quantiser = QuantiserNew();
    if (quantiser == nullptr) {
        return nullptr;
    }
    RzPixelImage *result = nullptr;
    RzUInt8 palette[4 * RZ_PALQUANT_MAX_COLOURS];
    if (RzPaletteQuantAddImage(quantiser, image, 1.0f) != nullptr) {
        RzPaletteQuantMakePalette(palette, RzPixelImagePaletteEntries(depth), quantiser);
        result = MappedImage(image, depth, quantiser, palette);
    }
    QuantiserDelete(quantiser);
    return result;
}

// Fits an image to width × height, consuming it: the best image made on the
// way when a later step cannot be made.
static RzPixelImage *FitImage(RzPixelImage *image, RzInt32 width, RzInt32 height) {
    const RzInt32 sourceDepth = image->depth;
    RzPixelImage *wide = image;
    if (sourceDepth != 32) {
        wide = RzPixelImageNewWithPixels(image->width, image->height, 32);
        if (wide == nullptr) {
            return image;
        }
        if (RzPixelImageCopy(wide, image) == nullptr) {
            RzPixelImageDelete(wide);
            return image;
        }
        RzPixelImageDelete(image);
    }
    RzPixelImage *scaled = RzPixelImageNewWithPixels(width, height, 32);
    if (scaled == nullptr) {
        return wide;
    }
    if (RzPixelImageStretch(scaled, wide) == nullptr) {
        RzPixelImageDelete(scaled);
        return wide;
    }
    RzPixelImageDelete(wide);
    if (sourceDepth == 4 || sourceDepth == 8) {
        RzPixelImage *indexed = Repalettise(scaled, sourceDepth);
        if (indexed != nullptr) {
            RzPixelImageDelete(scaled);
            return indexed;
        }
    }
    return scaled;
}

RzPixelImage *RzPixelImageReadForRaster(const RzChar *name, const RzChar *maskName, RzInt32 creationWord,
                                        RzInt32 *width, RzInt32 *height, RzInt32 *depth, RzInt32 *rasterWord) {
    if (name == nullptr || width == nullptr || height == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    RzChar nameBuffer[kReadBufferSize];
    RzChar maskBuffer[kReadBufferSize];
    CopyName(nameBuffer, name, kReadNameChars);
    AppendFileExtension(nameBuffer);
    const bool masked = maskName != nullptr && maskName[0] != 0;
    if (masked) {
        CopyName(maskBuffer, maskName, kReadNameChars);
        AppendFileExtension(maskBuffer);
    }
    RzPixelImage *image = RzPixelImageReadMasked(nameBuffer, masked ? maskBuffer : nullptr);
    if (image == nullptr) {
        return nullptr;
    }
    if (*width == 0 || *height == 0) {
        RzInt32 fitWidth = 0;
        RzInt32 fitHeight = 0;
        RzInt32 fitDepth = 0;
        RzInt32 fitWord = 0;
        if (RzPixelImageBestRasterFormat(image, creationWord, &fitWidth, &fitHeight, &fitDepth, &fitWord) ==
                nullptr ||
            fitWidth < 1 || fitHeight < 1) {
            RzPixelImageDelete(image);
            return RzErrorNull<RzPixelImage>(RZ_ERR_BAD_IMAGE_DEPTH);
        }
        *width = fitWidth;
        *height = fitHeight;
        if (depth != nullptr) {
            *depth = fitDepth;
        }
        if (rasterWord != nullptr) {
            *rasterWord = fitWord;
        }
    }
    if (image->width == *width && image->height == *height) {
        return image;
    }
    return FitImage(image, *width, *height);
}

// ---------------------------------------------------------------------------
// Palettes

// 1 when every image carries the first image's palette, and the first
// image's indices fit a palette of `entries`.
static bool SharePalette(RzPixelImage *const *images, RzInt32 count, RzInt32 entries) {
    const RzPixelImage *first = images[0];
    const RzInt32 own = first->palette != nullptr ? RzPixelImagePaletteEntries(first->depth) : 0;
    if (own == 0 || own > entries) {
        return false;
    }
    for (RzInt32 i = 1; i < count; ++i) {
        const RzPixelImage *image = images[i];
        if (image->palette == nullptr || image->depth != first->depth ||
            std::memcmp(image->palette, first->palette, 4 * static_cast<std::size_t>(own)) != 0) {
            return false;
        }
    }
    return true;
}

RzBool RzPixelImageUnifyPalettes(RzUInt8 *palette, RzPixelImage *keep, RzPixelImage **images, RzInt32 count,
                                 RzInt32 bits) {
    if (palette == nullptr || images == nullptr || count < 1 || (bits != 4 && bits != 8)) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    for (RzInt32 i = 0; i < count; ++i) {
        if (images[i] == nullptr) {
            return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
        }
    }
    const RzInt32 entries = 1 << bits;
    if (SharePalette(images, count, entries)) {
        std::memcpy(palette, images[0]->palette, 4 * static_cast<std::size_t>(RzPixelImagePaletteEntries(images[0]->depth)));
        return RZ_TRUE;
    }
    RzPaletteQuantizer *quantiser = QuantiserNew();
    if (quantiser == nullptr) {
        return RZ_FALSE;
    }
    for (RzInt32 i = 0; i < count; ++i) {
        if (RzPaletteQuantAddImage(quantiser, images[i], 1.0f) == nullptr) {
            QuantiserDelete(quantiser);
            return RZ_FALSE;
        }
    }
    RzPaletteQuantMakePalette(palette, entries, quantiser);
    for (RzInt32 i = 0; i < count; ++i) {
        RzPixelImage *mapped = MappedImage(images[i], bits, quantiser, palette);
        if (mapped == nullptr) {
            QuantiserDelete(quantiser);
            return RZ_FALSE;
        }
        if (images[i] != keep) {
            RzPixelImageDelete(images[i]);
        }
        images[i] = mapped;
    }
    QuantiserDelete(quantiser);
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Loaders

// Gamma-corrects an image unless it already is (levels resampled from a
// corrected level, or read back from a corrected raster, must not be
// corrected twice).
static bool GammaCorrect(RzPixelImage *image) {
    if (image->flags & RZ_IMAGE_GAMMA_CORRECTED) {
        return true;
    }
    return RzPixelImageApplyGamma(image) != nullptr;
}

static RzInt32 PaletteBits(const RzDeviceRaster *raster) {
    return (raster->format & RZ_RASTER_FORMAT_PAL4) ? 4 : 8;
}

// The texture around a loaded raster with the caller's names; the raster is
// destroyed when no texture can be made.
static RzNamedTexture *TextureAround(RzDeviceRaster *raster, const RzChar *name, const RzChar *maskName) {
    RzNamedTexture *texture = RzNamedTextureNew(raster);
    if (texture == nullptr) {
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    RzNamedTextureSetName(texture, name);
    RzNamedTextureSetMaskName(texture, maskName != nullptr ? maskName : "");
    return texture;
}

// Name and mask buffers of one level, named by the mip-name callback.
struct LevelNames {
    RzChar name[RZ_TEXTURE_LOAD_NAME_BUFFER];
    RzChar mask[RZ_TEXTURE_LOAD_NAME_BUFFER];
};

static void NameLevel(LevelNames *names, const RzNamedTextureModule *module, const RzChar *name,
                      const RzChar *maskName, RzInt32 level, RzInt32 creationWord) {
    CopyName(names->name, name, RZ_TEXTURE_LOAD_NAME_CHARS);
    CopyName(names->mask, maskName, RZ_TEXTURE_LOAD_NAME_CHARS);
    if (module->mipName != nullptr) {
        module->mipName(names->name, names->mask, level, creationWord);
    }
}

// Reads level 0 and makes a raster that fits it. Returns the raster with
// the image in *image and the raster's creation word in *rasterWord, or null
// with nothing held.
static RzDeviceRaster *RasterForLevelZero(const LevelNames &names, RzInt32 creationWord, RzPixelImage **image,
                                          RzInt32 *rasterWord) {
    RzInt32 width = 0;
    RzInt32 height = 0;
    RzInt32 depth = 0;
    *rasterWord = 0;
    *image = RzPixelImageReadForRaster(names.name, names.mask, creationWord, &width, &height, &depth, rasterWord);
    if (*image == nullptr) {
        return nullptr;
    }
    RzDeviceRaster *raster = RzDeviceRasterNew(width, height, depth, *rasterWord);
    if (raster == nullptr) {
        RzPixelImageDelete(*image);
        *image = nullptr;
    }
    return raster;
}

// Level images of a loader or the mip builder; `keep` (the caller's) is
// never deleted.
struct LevelImages {
    RzPixelImage *images[kMaxMipLevels];
    RzInt32 count;
    RzPixelImage *keep;
};

static void LevelImagesDelete(LevelImages *levels) {
    for (RzInt32 i = 0; i < levels->count; ++i) {
        if (levels->images[i] != nullptr && levels->images[i] != levels->keep) {
            RzPixelImageDelete(levels->images[i]);
        }
        levels->images[i] = nullptr;
    }
}

// Gives the level images one palette (palettised rasters: level 0 carries
// the palette to the device, so it alone is gamma-corrected) or
// gamma-corrects each.
static bool PrepareLevelImages(LevelImages *levels, const RzDeviceRaster *raster) {
    if (raster->format & kRasterPaletteBits) {
        RzUInt8 palette[4 * RZ_PALQUANT_MAX_COLOURS];
        if (!RzPixelImageUnifyPalettes(palette, levels->keep, levels->images, levels->count, PaletteBits(raster))) {
            return false;
        }
        return GammaCorrect(levels->images[0]);
    }
    for (RzInt32 i = 0; i < levels->count; ++i) {
        if (!GammaCorrect(levels->images[i])) {
            return false;
        }
    }
    return true;
}

// Copies each level image into its level (locked write-only).
static bool WriteLevels(RzDeviceRaster *raster, LevelImages *levels) {
    for (RzInt32 i = 0; i < levels->count; ++i) {
        if (RzDeviceRasterLock(raster, static_cast<RzUInt8>(i), RZ_RASTER_LOCK_WRITE | RZ_RASTER_LOCK_NO_FETCH) ==
            nullptr) {
            return false;
        }
        const bool copied = RzDeviceRasterFromImage(raster, levels->images[i]) != nullptr;
        const bool unlocked = RzDeviceRasterUnlock(raster) != nullptr;
        if (!copied || !unlocked) {
            return false;
        }
    }
    return true;
}

// Learns a level's size by locking it.
static bool LevelSize(RzDeviceRaster *raster, RzInt32 level, RzInt32 lockMode, RzInt32 *width, RzInt32 *height) {
    if (RzDeviceRasterLock(raster, static_cast<RzUInt8>(level), lockMode) == nullptr) {
        return false;
    }
    *width = raster->width;
    *height = raster->height;
    return RzDeviceRasterUnlock(raster) != nullptr;
}

RzNamedTexture *RzNamedTextureLoadFromImage(const RzChar *name, const RzChar *maskName) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_BAD_STATE);
    }
    if (name == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    }
    if (module->mipLevelsOn) {
        return RzNamedTextureLoadMipLevels(name, maskName);
    }
    LevelNames names;
    NameLevel(&names, module, name, maskName, 0, RZ_RASTER_TEXTURE);
    RzPixelImage *image = nullptr;
    RzInt32 rasterWord = 0;
    RzDeviceRaster *raster = RasterForLevelZero(names, RZ_RASTER_TEXTURE, &image, &rasterWord);
    if (raster == nullptr) {
        return nullptr;
    }
    LevelImages levels = {{image}, 1, nullptr};
    if (!PrepareLevelImages(&levels, raster) || RzDeviceRasterFromImage(raster, levels.images[0]) == nullptr) {
        LevelImagesDelete(&levels);
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    LevelImagesDelete(&levels);
    return TextureAround(raster, name, maskName);
}

RzNamedTexture *RzNamedTextureLoadMipLevels(const RzChar *name, const RzChar *maskName) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_BAD_STATE);
    }
    if (name == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    }
    const RzInt32 creationWord =
        RZ_RASTER_TEXTURE | RZ_RASTER_CREATE_MIPMAP | (module->mipAutoGenerate ? RZ_RASTER_CREATE_AUTO_MIPMAP : 0);
    LevelNames names;
    NameLevel(&names, module, name, maskName, 0, creationWord);
    RzPixelImage *image = nullptr;
    RzInt32 rasterWord = 0;
    RzDeviceRaster *raster = RasterForLevelZero(names, creationWord, &image, &rasterWord);
    if (raster == nullptr) {
        return nullptr;
    }
    LevelImages levels = {{image}, 1, nullptr};
    // Without levels of its own, or with levels made from level 0, the
    // raster takes level 0 only; unlocking it builds the rest.
    if (!(rasterWord & RZ_RASTER_CREATE_MIPMAP) || (rasterWord & RZ_RASTER_CREATE_AUTO_MIPMAP)) {
        const bool written = GammaCorrect(image) && RzDeviceRasterFromImage(raster, image) != nullptr;
        LevelImagesDelete(&levels);
        if (!written) {
            RzDeviceRasterDelete(raster);
            return nullptr;
        }
        return TextureAround(raster, name, maskName);
    }
    const RzInt32 count = RzDeviceRasterMipLevelCount(raster);
    bool ok = count >= 1 && count <= kMaxMipLevels;
    for (RzInt32 level = 1; ok && level < count; ++level) {
        NameLevel(&names, module, name, maskName, level, creationWord);
        RzInt32 levelWidth = 0;
        RzInt32 levelHeight = 0;
        ok = LevelSize(raster, level, RZ_RASTER_LOCK_WRITE | RZ_RASTER_LOCK_NO_FETCH, &levelWidth, &levelHeight);
        if (ok) {
            levels.images[level] = RzPixelImageReadForRaster(names.name, names.mask, creationWord, &levelWidth,
                                                             &levelHeight, nullptr, nullptr);
            levels.count = level + 1;
            ok = levels.images[level] != nullptr;
        }
    }
    ok = ok && PrepareLevelImages(&levels, raster) && WriteLevels(raster, &levels);
    LevelImagesDelete(&levels);
    if (!ok) {
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    return TextureAround(raster, name, maskName);
}

RzBool RzNamedTextureMipLevelName(RzChar *name, RzChar *maskName, RzInt32 level, RzInt32) {
    static const RzChar kDigits[] = "0123456789abcdef";
    if (level < 1 || level > 15) {
        return RZ_TRUE;
    }
    const RzChar suffix[3] = {'m', kDigits[level], 0};
    if (name != nullptr) {
        Strings()->strcat(name, suffix);
    }
    if (maskName != nullptr && maskName[0] != 0) {
        Strings()->strcat(maskName, suffix);
    }
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Mip builder

// Level 0 as a 32-bit image: the caller's when it is one, else a new one
// (from the caller's image, or read from the raster); null on failure. Pixels
// read from the raster are final: they count as gamma-corrected, so neither
// level 0 written back nor the levels made from it are corrected again.
static RzPixelImage *LevelZeroImage(RzDeviceRaster *raster, RzPixelImage *image) {
    if (image != nullptr && image->depth == 32) {
        return image;
    }
    const RzInt32 width = image != nullptr ? image->width : raster->width;
    const RzInt32 height = image != nullptr ? image->height : raster->height;
    RzPixelImage *wide = RzPixelImageNewWithPixels(width, height, 32);
    if (wide == nullptr) {
        return nullptr;
    }
    const bool filled = image != nullptr ? RzPixelImageCopy(wide, image) != nullptr
                                         : RzPixelImageFromRaster(wide, raster) != nullptr;
    if (!filled) {
        RzPixelImageDelete(wide);
        return nullptr;
    }
    if (image == nullptr) {
        wide->flags |= RZ_IMAGE_GAMMA_CORRECTED;
    }
    return wide;
}

RzDeviceRaster *RzDeviceRasterMipLevelsFromImage(RzDeviceRaster *raster, RzPixelImage *image) {
    if (raster == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_NULL_ARGUMENT);
    }
    const RzInt32 count = RzDeviceRasterMipLevelCount(raster);
    if (count < 1 || count > kMaxMipLevels) {
        return nullptr;
    }
    LevelImages levels = {{nullptr}, 0, image};
    levels.images[0] = LevelZeroImage(raster, image);
    if (levels.images[0] == nullptr) {
        return nullptr;
    }
    levels.count = 1;
    // While the levels are written the automatic-mip bit is off, so the
    // unlocks below do not start another build.
    const RzUInt8 autoMip = raster->format & RZ_RASTER_FORMAT_AUTO_MIPMAP;
    raster->format &= static_cast<RzUInt8>(~RZ_RASTER_FORMAT_AUTO_MIPMAP);
    bool ok = true;
    for (RzInt32 level = 1; ok && level < count; ++level) {
        RzInt32 levelWidth = 0;
        RzInt32 levelHeight = 0;
        ok = LevelSize(raster, level, RZ_RASTER_LOCK_READ, &levelWidth, &levelHeight);
        if (ok) {
            levels.images[level] = RzPixelImageResample(levels.images[level - 1], levelWidth, levelHeight);
            levels.count = level + 1;
            ok = levels.images[level] != nullptr;
        }
    }
    ok = ok && PrepareLevelImages(&levels, raster) && WriteLevels(raster, &levels);
    LevelImagesDelete(&levels);
    raster->format |= autoMip;
    return ok ? raster : nullptr;
}
