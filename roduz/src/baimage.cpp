// Images, image file formats, the image search path and the gamma tables.
#include "baimage.h"

#include <cmath>
#include <cstring>

#include "badevice.h"
#include "rzmodules.h"
#include "plcore/rzpath.h"

// Memory hints of the image module: images and their pixels carry the image
// kind's id (0x18), the module's own blocks the module id.
#define RZ_IMAGE_KIND 0x18
static const RzMemoryHint kImagePoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_IMAGE_KIND);
static const RzMemoryHint kImageHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_IMAGE_KIND);
static const RzMemoryHint kSearchPathHint =
    RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_IMAGE_MODULE);
static const RzMemoryHint kScratchHint = RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_IMAGE_KIND);
static const RzMemoryHint kFormatPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_IMAGE_MODULE);
static const RzMemoryHint kFormatHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_IMAGE_MODULE);

static const RzInt32 kInitialBufferSize = 256;
static const RzUInt32 kImagesPerBlock = 128;
static const RzUInt32 kFormatsPerBlock = 128;
// Room kept after a candidate name: a read needs none, finding an extension
// appends one (a dot, 18 characters and the terminator fit in 20).
static const RzInt32 kReadSpareRoom = 5;
static const RzInt32 kExtensionSpareRoom = RZ_IMAGE_EXTENSION_SIZE;

// 1/255 as the tables and conversions use it.
static const RzReal kByteToUnit = 0.003921569f;

// Per-engine state of the image module. The two capacities count bytes including the terminator
// and must change together with their buffers. The format list links entries that belong to
// formatPool, so the pool has to outlive the list.
struct RzImageModule {
    RzEntryPool *imagePool;
    RzChar *searchPath;
    RzInt32 searchPathCapacity;
    RzUInt8 gammaTable[256];
    RzUInt8 reverseGammaTable[256];
    RzReal gamma;
    RzChar *scratch;
    RzInt32 scratchCapacity;
    RzEntryPool *formatPool;
    RzImageFormatEntry *formats;
};

// Module() needs both of these: a non-negative offset and the open flag. The offset is not reset
// at close, so the flag alone tells whether the data behind it may be used.
static RzInt32 imageModuleOffset = -1;
static RzBool imageModuleOpen = RZ_FALSE;
static RzExtensionRegistry imageRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzPixelImage));

// The module's per-engine data while the engine has the module open, else null.
static RzImageModule *Module(void) {
    if (!imageModuleOpen || imageModuleOffset < 0) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(imageModuleOffset, RzImageModule);
}

static RzStringRoutineTable *Strings(void) { return RzEngineStringTable(); }

// ---------------------------------------------------------------------------
// Module open and close

static void ImageModuleRelease(RzImageModule *module) {
    // Also serves as the cleanup of a half-finished open, so the pools are tested for null first.
    // The format entries go back before their pool is deleted, and each next pointer is read
    // before its entry is freed.
    if (module->formatPool != nullptr) {
        RzImageFormatEntry *entry = module->formats;
        while (entry != nullptr) {
            RzImageFormatEntry *next = entry->next;
            RzEntryPoolFree(module->formatPool, entry);
            entry = next;
        }
        RzEntryPoolDelete(module->formatPool);
    }
    module->formats = nullptr;
    module->formatPool = nullptr;
    RzEngineFree(module->scratch);
    module->scratch = nullptr;
    module->scratchCapacity = 0;
    RzEngineFree(module->searchPath);
    module->searchPath = nullptr;
    module->searchPathCapacity = 0;
    // Nothing here walks the live images to run their plug-in destructors or free their pixel
    // blocks. Images therefore have to be deleted before the module closes.
    if (module->imagePool != nullptr) {
        RzEntryPoolDelete(module->imagePool);
        module->imagePool = nullptr;
    }
}

static void *ImageModuleOpen(void *object, RzInt32 offset, RzInt32) {
    imageModuleOffset = offset;
    RzImageModule *module = RZ_EXT_DATA(object, offset, RzImageModule);
    // The zeroed block lets ImageModuleRelease run after any of the four allocations below has
    // failed, because members not yet set read as null.
    std::memset(module, 0, sizeof *module);

    // The entry size is read from the registry at this moment and has to cover the plug-in data
    // behind the fixed part, so image extensions must be registered before the engine opens the
    // module.
    module->imagePool = RzEntryPoolNew(static_cast<RzUInt32>(imageRegistry.currentSize), kImagesPerBlock, 0,
                                       kImagePoolHint);
    module->searchPath = static_cast<RzChar *>(RzMalloc(kInitialBufferSize, kSearchPathHint));
    module->scratch = static_cast<RzChar *>(RzMalloc(kInitialBufferSize, kScratchHint));
    module->formatPool = RzEntryPoolNew(sizeof(RzImageFormatEntry), kFormatsPerBlock, 0, kFormatPoolHint);
    if (module->imagePool == nullptr || module->searchPath == nullptr || module->scratch == nullptr ||
        module->formatPool == nullptr) {
        ImageModuleRelease(module);
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return nullptr;
    }
    module->searchPath[0] = 0;
    module->searchPathCapacity = kInitialBufferSize;
    module->scratch[0] = 0;
    module->scratchCapacity = kInitialBufferSize;
    // This has to come before the gamma call, which reaches its tables through Module() and would
    // be refused with a bad state while the flag is false.
    imageModuleOpen = RZ_TRUE;
    // With a gamma of 1 both exponents are 1, so both tables start out mapping every byte to
    // itself.
    RzPixelImageSetGammaValue(1.0f);
    return object;
}

// Once the flag is cleared Module() returns null, and entry points that need the module report a
// bad state or fall back to a default instead of touching the released buffers.
static void *ImageModuleClose(void *object, RzInt32 offset, RzInt32) {
    ImageModuleRelease(RZ_EXT_DATA(object, offset, RzImageModule));
    imageModuleOpen = RZ_FALSE;
    return object;
}

RzInt32 RzImageModuleRegister(void) {
    imageModuleOffset = RzEngineAddExtension(sizeof(RzImageModule), RZ_ID_IMAGE_MODULE, ImageModuleOpen,
                                             ImageModuleClose);
    return imageModuleOffset;
}

void RzImageSetGammaValue(RzReal gamma) { RzPixelImageSetGammaValue(gamma); }

// ---------------------------------------------------------------------------
// Images

RzExtensionRegistry *RzPixelImageRegistry(void) { return &imageRegistry; }

RzInt32 RzPixelImageAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                 RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&imageRegistry, size, pluginId, constructor, destructor, copy);
}

// Depths without a palette give 0, which makes the palette part of a pixel block vanish in
// RzPixelImageAllocPixels. Both other counts are powers of two, and PaletteEntry relies on that
// when it turns a count into a mask.
RzInt32 RzPixelImagePaletteEntries(RzInt32 depth) {
    if (depth == 4) {
        return 16;
    }
    return depth == 8 ? 256 : 0;
}

RzInt32 RzPixelImageRowBytes(const RzPixelImage *image) {
    // Widths come from files: a product beyond 32 bits reads as the largest
    // value, which no stride can reach.
    const RzInt64 bytes = static_cast<RzInt64>((image->depth + 7) / 8) * image->width;
    // The result is the used part of a row, without stride padding. Depths 4 and 8 both take one
    // byte per pixel and depth 32 takes four, so a width of 5 gives 5, 5 and 20. A width of
    // 600,000,000 at depth 32 would need 2,400,000,000 bytes and is cut to the limit.
    return bytes > RZ_IMAGE_MAX_BYTES ? RZ_IMAGE_MAX_BYTES : static_cast<RzInt32>(bytes);
}

static bool DepthSupported(RzInt32 depth) { return depth == 4 || depth == 8 || depth == 32; }

// True when the image's pixels (and, for depths 4 and 8, its palette) can be
// read for its whole width and height.
static bool PixelsReady(const RzPixelImage *image) {
    // The stride is compared with the unpadded row size, so pixels supplied by a caller need no
    // particular row alignment. The depth itself is not judged here; callers test it first.
    if (image->pixels == nullptr || image->stride < RzPixelImageRowBytes(image)) {
        return false;
    }
    return image->depth == 32 || image->palette != nullptr;
}

// Palette entry of a stored index. A 4-bit image keeps one index per byte, so
// only the low nibble is an index: a stray high nibble in a damaged file must
// not read past the 16 entries.
static const RzUInt8 *PaletteEntry(const RzPixelImage *image, RzUInt8 index) {
    // Depth 4 gives the mask 15, so a stored 0x35 reads entry 5, at byte 20 of the palette. This
    // must not be called for a 32-bit image: its entry count of 0 would turn into a mask of all
    // ones.
    const RzUInt32 mask = static_cast<RzUInt32>(RzPixelImagePaletteEntries(image->depth) - 1);
    return image->palette + 4 * (index & mask);
}

static RzUInt8 *Row(const RzPixelImage *image, RzInt32 y) {
    // Both factors are widened before the multiplication, so the offset is not computed in 32-bit
    // signed arithmetic.
    return image->pixels + static_cast<std::size_t>(image->stride) * static_cast<std::size_t>(y);
}

// Makes only the header: no pixels, no palette and a stride of 0. Width, height and depth are
// stored unchecked; RzPixelImageAllocPixels is what refuses unusable ones.
RzPixelImage *RzPixelImageNew(RzInt32 width, RzInt32 height, RzInt32 depth) {
    RzImageModule *module = Module();
    if (module == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_BAD_STATE);
    }
    RzPixelImage *image = static_cast<RzPixelImage *>(RzEntryPoolAlloc(module->imagePool, kImageHint));
    if (image == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NO_MEMORY);
    }
    image->flags = 0;
    image->width = width;
    image->height = height;
    image->depth = depth;
    image->stride = 0;
    image->pixels = nullptr;
    image->palette = nullptr;
    // The fixed fields are complete before the plug-in constructors see the image. On failure the
    // entry goes straight back to the pool rather than through RzPixelImageDelete, which would
    // call the plug-in destructors. No error code is set here for this case.
    if (RzExtensionRegistryConstruct(&imageRegistry, image) == nullptr) {
        RzEntryPoolFree(module->imagePool, image);
        return nullptr;
    }
    return image;
}

RzBool RzPixelImageDelete(RzPixelImage *image) {
    RzImageModule *module = Module();
    if (image == nullptr) {
        return RZ_TRUE;
    }
    // Destructors come first so that plug-ins still find the pixels and palette in place. The
    // entry itself is returned last, since both earlier steps read it.
    RzExtensionRegistryDestruct(&imageRegistry, image);
    RzPixelImageFreePixels(image);
    if (module != nullptr) {
        RzEntryPoolFree(module->imagePool, image);
    }
    return RZ_TRUE;
}

RzPixelImage *RzPixelImageNewWithPixels(RzInt32 width, RzInt32 height, RzInt32 depth) {
    RzPixelImage *image = RzPixelImageNew(width, height, depth);
    if (image == nullptr) {
        return nullptr;
    }
    // A failed allocation takes the header down with it, so the caller gets either an image with
    // pixels or null and has nothing to clean up. The error set by the failing step stands.
    if (RzPixelImageAllocPixels(image) == nullptr) {
        RzPixelImageDelete(image);
        return nullptr;
    }
    return image;
}

RzPixelImage *RzPixelImageAllocPixels(RzPixelImage *image) {
    if (image == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    if (!DepthSupported(image->depth)) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_BAD_IMAGE_DEPTH);
    }
    // An empty or negative size is reported with the same code as a failed allocation, so callers
    // can't tell the two apart by the error.
    if (image->width < 1 || image->height < 1) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NO_MEMORY);
    }
    // Sizes come from files: work in 64 bits and refuse what does not fit.
    const RzInt64 rowBytes = static_cast<RzInt64>((image->depth + 7) / 8) * image->width;
    // Rows are padded to a multiple of 4 bytes: 5 bytes become 8, while 12 stay 12.
    const RzInt64 stride = (rowBytes + 3) & ~static_cast<RzInt64>(3);
    const RzInt64 paletteBytes = 4 * static_cast<RzInt64>(RzPixelImagePaletteEntries(image->depth));
    if (stride > RZ_IMAGE_MAX_BYTES) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NO_MEMORY);
    }
    // stride is below 2^31 now, so the product fits in 64 bits.
    const RzInt64 pixelBytes = stride * image->height;
    // The palette shares the block with the pixels, so its 64 or 1024 bytes are taken off the
    // limit before comparing.
    if (pixelBytes > RZ_IMAGE_MAX_BYTES - paletteBytes) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NO_MEMORY);
    }
    // The old pixels go only after every size check has passed, so a refused size leaves the image
    // as it was. If the allocation below fails, however, the image is left without pixels or
    // palette.
    RzPixelImageFreePixels(image);
    RzUInt8 *block = static_cast<RzUInt8 *>(RzMalloc(static_cast<std::size_t>(pixelBytes + paletteBytes), kImageHint));
    if (block == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NO_MEMORY);
    }
    image->stride = static_cast<RzInt32>(stride);
    image->pixels = block;
    // The palette sits directly behind the last row and is not a block of its own, so it must not
    // be freed separately. A 100 by 10 image of depth 8 takes 1000 + 1024 bytes with the palette
    // at offset 1000. Neither part is filled here.
    image->palette = paletteBytes != 0 ? block + pixelBytes : nullptr;
    image->flags |= RZ_IMAGE_OWNS_PIXELS;
    return image;
}

RzPixelImage *RzPixelImageFreePixels(RzPixelImage *image) {
    if (image == nullptr) {
        return nullptr;
    }
    // Pixels that were only lent to the image are not freed; the image just forgets them. The
    // stride keeps its old value, so the pixel pointer is what tells whether there is anything to
    // read.
    if (image->flags & RZ_IMAGE_OWNS_PIXELS) {
        RzEngineFree(image->pixels);
    }
    image->pixels = nullptr;
    image->palette = nullptr;
    image->flags &= ~RZ_IMAGE_OWNS_PIXELS;
    return image;
}

// Copies into buffers the destination already has; nothing is allocated or resized. Sizes must be
// equal, and every check is done before the first byte is written, so a refused copy leaves the
// destination untouched.
RzPixelImage *RzPixelImageCopy(RzPixelImage *destination, const RzPixelImage *source) {
    if (destination == nullptr || source == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    if (destination->width != source->width || destination->height != source->height || source->width < 0 ||
        source->height < 0) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_IMAGE_SIZE_MISMATCH);
    }
    const RzInt32 from = source->depth;
    const RzInt32 to = destination->depth;
    const bool sameDepth = from == to && DepthSupported(from);
    // Only widening is possible: 4 to 8, 4 to 32 and 8 to 32. Going down would need a palette to
    // be built, so those pairs are refused as a bad depth.
    const bool widen = (from == 4 && to == 8) || ((from == 4 || from == 8) && to == 32);
    if (!sameDepth && !widen) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_BAD_IMAGE_DEPTH);
    }
    // Same-depth copies take the palette only when both have one; every other
    // pair needs the source palette.
    const bool needSourcePalette = !sameDepth;
    if (source->pixels == nullptr || destination->pixels == nullptr ||
        (needSourcePalette && source->palette == nullptr)) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    // The two strides may differ, as rows are copied one at a time, but each has to hold a full
    // row of its own depth.
    if (source->stride < RzPixelImageRowBytes(source) || destination->stride < RzPixelImageRowBytes(destination)) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_IMAGE_SIZE_MISMATCH);
    }
    const RzInt32 width = source->width;
    const RzInt32 height = source->height;

    // Depths 4 and 8 both store one index per byte, so going from 4 to 8 copies the rows unchanged
    // and needs only the palette extended: 64 bytes are copied and the remaining 960 cleared.
    if (sameDepth || to == 8) {
        if (source->palette != nullptr && destination->palette != nullptr) {
            const std::size_t sourceBytes = 4 * static_cast<std::size_t>(RzPixelImagePaletteEntries(from));
            const std::size_t destinationBytes = 4 * static_cast<std::size_t>(RzPixelImagePaletteEntries(to));
            std::memcpy(destination->palette, source->palette, sourceBytes);
            // A 4-bit palette fills the first 16 entries of an 8-bit one.
            std::memset(destination->palette + sourceBytes, 0, destinationBytes - sourceBytes);
        }
        const std::size_t rowBytes = static_cast<std::size_t>(RzPixelImageRowBytes(source));
        for (RzInt32 y = 0; y < height && rowBytes != 0; ++y) {
            std::memcpy(Row(destination, y), Row(source, y), rowBytes);
        }
    } else {
        for (RzInt32 y = 0; y < height; ++y) {
            const RzUInt8 *in = Row(source, y);
            RzUInt8 *out = Row(destination, y);
            for (RzInt32 x = 0; x < width; ++x) {
                // Each index is replaced by the four bytes of its palette entry, alpha included.
                std::memcpy(out + 4 * x, PaletteEntry(source, in[x]), 4);
            }
        }
    }
    // Only the gamma mark follows the pixels. The ownership bit has to stay the destination's own,
    // because it decides whether the destination's block is freed later.
    destination->flags = (destination->flags & ~RZ_IMAGE_GAMMA_CORRECTED) | (source->flags & RZ_IMAGE_GAMMA_CORRECTED);
    return destination;
}

static RzUInt8 Brightest(const RzUInt8 *rgba) {
    // The largest of the three colour bytes; the fourth is not read. For 10, 200, 30 the result is
    // 200.
    RzUInt8 m = rgba[0] > rgba[1] ? rgba[0] : rgba[1];
    return m > rgba[2] ? m : rgba[2];
}

RzPixelImage *RzPixelImageAlphaFromBrightness(RzPixelImage *image) {
    if (image == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    // An indexed image is changed through its palette alone, so its pixels are neither needed nor
    // read. A depth other than 4, 8 or 32 passes through both branches and is returned unchanged,
    // without an error.
    if (image->depth == 4 || image->depth == 8) {
        if (image->palette == nullptr) {
            return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
        }
        const RzInt32 entries = RzPixelImagePaletteEntries(image->depth);
        for (RzInt32 i = 0; i < entries; ++i) {
            RzUInt8 *entry = image->palette + 4 * i;
            entry[3] = Brightest(entry);
        }
    } else if (image->depth == 32) {
        if (!PixelsReady(image)) {
            return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
        }
        for (RzInt32 y = 0; y < image->height; ++y) {
            RzUInt8 *pixel = Row(image, y);
            for (RzInt32 x = 0; x < image->width; ++x, pixel += 4) {
                pixel[3] = Brightest(pixel);
            }
        }
    }
    return image;
}

// Turns a 4-bit or 8-bit image into a 32-bit one through its palette. The
// new block is filled before the old one is let go, so a failure leaves the
// image as it was.
static RzPixelImage *ConvertTo32InPlace(RzPixelImage *image) {
    RzPixelImage *wide = RzPixelImageNew(image->width, image->height, 32);
    if (wide == nullptr) {
        return nullptr;
    }
    if (RzPixelImageAllocPixels(wide) == nullptr || RzPixelImageCopy(wide, image) == nullptr) {
        RzPixelImageDelete(wide);
        return nullptr;
    }
    // From here on nothing can fail. The old block is released only if the image owned it, and the
    // image then takes over the new block together with its stride and ownership bit. Its header,
    // plug-in data and gamma mark stay in place, so pointers to the image keep working.
    RzPixelImageFreePixels(image);
    image->depth = 32;
    image->stride = wide->stride;
    image->pixels = wide->pixels;
    image->palette = nullptr;
    image->flags |= RZ_IMAGE_OWNS_PIXELS;
    // The block now belongs to the image. Without clearing the pointer and the ownership bit,
    // deleting the temporary would free the pixels just handed over.
    wide->pixels = nullptr;
    wide->flags &= ~RZ_IMAGE_OWNS_PIXELS;
    RzPixelImageDelete(wide);
    return image;
}

RzPixelImage *RzPixelImageTakeAlphaFrom(RzPixelImage *image, const RzPixelImage *alphaImage) {
    if (image == nullptr || alphaImage == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    if (image->width != alphaImage->width || image->height != alphaImage->height) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_IMAGE_SIZE_MISMATCH);
    }
    if (!DepthSupported(image->depth) || !DepthSupported(alphaImage->depth)) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_BAD_IMAGE_DEPTH);
    }
    if (!PixelsReady(image) || !PixelsReady(alphaImage)) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    // Converted only after both images have passed every check, so a refused call doesn't change
    // the depth. The result is always a 32-bit image, since a palette entry can't hold a separate
    // alpha for each pixel.
    if (image->depth != 32 && ConvertTo32InPlace(image) == nullptr) {
        return nullptr;
    }
    // Read after the conversion on purpose: when the same image is passed for both arguments, it
    // has become a 32-bit one by now.
    const bool indexed = alphaImage->depth != 32;
    for (RzInt32 y = 0; y < image->height; ++y) {
        RzUInt8 *pixel = Row(image, y);
        const RzUInt8 *alphaRow = Row(alphaImage, y);
        for (RzInt32 x = 0; x < image->width; ++x, pixel += 4) {
            // An indexed source gives the fourth byte of its palette entry; a 32-bit source gives
            // byte 4x + 3 of its row, so pixel 2 reads byte 11. The source's colour bytes play no
            // part here.
            pixel[3] = indexed ? PaletteEntry(alphaImage, alphaRow[x])[3] : alphaRow[4 * x + 3];
        }
    }
    return image;
}

// ---------------------------------------------------------------------------
// Search path

const RzChar *RzPixelImageSetSearchPath(const RzChar *path) {
    RzImageModule *module = Module();
    if (module == nullptr) {
        return RzErrorNull<const RzChar>(RZ_ERR_BAD_STATE);
    }
    if (path == nullptr) {
        return RzErrorNull<const RzChar>(RZ_ERR_NULL_ARGUMENT);
    }
    const std::size_t needed = Strings()->strlen(path) + 1;
    // The buffer only grows, and to exactly the size needed. Pointer and capacity are replaced
    // after the reallocation has succeeded, so a failure leaves the module's fields as they were.
    if (needed > static_cast<std::size_t>(module->searchPathCapacity)) {
        if (needed > static_cast<std::size_t>(RZ_IMAGE_MAX_BYTES)) {
            return RzErrorNull<const RzChar>(RZ_ERR_NO_MEMORY);
        }
        RzChar *grown = static_cast<RzChar *>(RzRealloc(module->searchPath, needed, kSearchPathHint));
        if (grown == nullptr) {
            return RzErrorNull<const RzChar>(RZ_ERR_NO_MEMORY);
        }
        module->searchPath = grown;
        module->searchPathCapacity = static_cast<RzInt32>(needed);
    }
    Strings()->strcpy(module->searchPath, path);
    // Success returns the caller's own pointer, not the module's copy; RzPixelImageSearchPath
    // gives the copy.
    return path;
}

const RzChar *RzPixelImageSearchPath(void) {
    RzImageModule *module = Module();
    // This is the live buffer, so a later RzPixelImageSetSearchPath overwrites it and may move it.
    return module != nullptr ? module->searchPath : "";
}

// Makes room for a candidate of `length` characters plus the spare room and
// the terminator in the scratch buffer. The buffer, or null (0x80000013).
static RzChar *ScratchFor(RzImageModule *module, std::size_t length, RzInt32 spareRoom) {
    const std::size_t needed = length + static_cast<std::size_t>(spareRoom) + 1;
    // The returned buffer is shared by all searches and stays valid only until the next call that
    // has to grow it. A directory of 7 characters, a name of 9 and a spare room of 20 need 37
    // bytes.
    if (needed > static_cast<std::size_t>(module->scratchCapacity)) {
        if (needed > static_cast<std::size_t>(RZ_IMAGE_MAX_BYTES)) {
            return RzErrorNull<RzChar>(RZ_ERR_NO_MEMORY);
        }
        RzChar *grown = static_cast<RzChar *>(RzRealloc(module->scratch, needed, kScratchHint));
        if (grown == nullptr) {
            return RzErrorNull<RzChar>(RZ_ERR_NO_MEMORY);
        }
        module->scratch = grown;
        module->scratchCapacity = static_cast<RzInt32>(needed);
    }
    return module->scratch;
}

// Builds each candidate in the scratch buffer and hands it to the visitor, which returns null to
// stop and anything else to go on. With the path "tex/;img/" the name "a.bmp" is tried as
// "tex/a.bmp", then "img/a.bmp". No separator is inserted, so directories must bring their own.
// The result is true even when no visitor accepted a candidate; false means bad arguments or no
// memory.
RzBool RzImageSearchPathVisit(const RzChar *name, RzInt32 spareRoom, RzImageSearchVisitor visitor, void *data) {
    RzImageModule *module = Module();
    if (module == nullptr || name == nullptr || visitor == nullptr) {
        return RzErrorFalse(module == nullptr ? RZ_ERR_BAD_STATE : RZ_ERR_NULL_ARGUMENT);
    }
    if (spareRoom < 0) {
        spareRoom = 0;
    }
    const std::size_t nameLength = Strings()->strlen(name);
    // Directories are found by position each time: a visitor may itself
    // search (and so move the buffers).
    std::size_t position = 0;
    bool visitedDirectory = false;
    if (!RzPathIsAbsolute(name)) {
        for (;;) {
            // Fetched again on every turn, since a visitor that sets a longer search path may have
            // moved the buffer.
            const RzChar *path = module->searchPath;
            if (path[position] == 0) {
                break;
            }
            std::size_t end = position;
            while (path[end] != 0 && path[end] != ';') {
                ++end;
            }
            const std::size_t directoryLength = end - position;
            // Steps over a semicolon but stays on the final zero, so the test at the top of the
            // loop ends the walk. An empty piece, as in "a/;;b/", has length 0 and is skipped.
            const std::size_t next = path[end] == ';' ? end + 1 : end;
            if (directoryLength != 0) {
                visitedDirectory = true;
                RzChar *candidate = ScratchFor(module, directoryLength + nameLength, spareRoom);
                if (candidate == nullptr) {
                    return RZ_FALSE;
                }
                std::memcpy(candidate, module->searchPath + position, directoryLength);
                std::memcpy(candidate + directoryLength, name, nameLength + 1);
                // A visitor that starts a search of its own overwrites this same scratch buffer,
                // so it must not rely on its candidate afterwards. The loop doesn't read the
                // candidate again either.
                if (visitor(candidate, data) == nullptr) {
                    return RZ_TRUE;
                }
            }
            position = next;
        }
    }
    // The bare name is tried only when no directory was: for an absolute name, an empty path or
    // one made of semicolons alone. A path with directories doesn't fall back to the name by
    // itself.
    if (!visitedDirectory) {
        RzChar *candidate = ScratchFor(module, nameLength, spareRoom);
        if (candidate == nullptr) {
            return RZ_FALSE;
        }
        std::memcpy(candidate, name, nameLength + 1);
        visitor(candidate, data);
    }
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// File formats

// The extension of a file name: from the last dot that follows the last
// colon, slash or backslash; null when there is none.
static const RzChar *NameExtension(const RzChar *name) {
    RzStringRoutineTable *s = Strings();
    // The result points into the name and includes the dot. "a.b.png" gives ".png", while
    // "dir.v2/pic" gives null because its last slash comes after the last dot.
    const RzChar *dot = s->strrchr(name, '.');
    if (dot == nullptr) {
        return nullptr;
    }
    const RzChar separators[] = {':', '/', '\\'};
    for (RzChar separator : separators) {
        const RzChar *last = s->strrchr(name, separator);
        if (last != nullptr && last > dot) {
            return nullptr;
        }
    }
    return dot;
}

static RzImageFormatEntry *FindFormat(RzImageModule *module, const RzChar *extension, bool needRead,
                                      bool needWrite) {
    RzStringRoutineTable *s = Strings();
    for (RzImageFormatEntry *entry = module->formats; entry != nullptr; entry = entry->next) {
        // The whole string, dot included, has to equal the stored lower-case or upper-case form.
        if (s->strcmp(entry->lowerExtension, extension) != 0 && s->strcmp(entry->upperExtension, extension) != 0) {
            continue;
        }
        if ((needRead && entry->read == nullptr) || (needWrite && entry->write == nullptr)) {
            // Reading takes the first match only; saving looks on for one that writes.
            if (needRead) {
                return nullptr;
            }
            continue;
        }
        return entry;
    }
    return nullptr;
}

// An extension's key: a dot, then no more than 18 of its characters, then a zero.
static void ExtensionKey(RzChar *key, const RzChar *extension) {
    // The dot is added here, so formats are registered without one: "png" becomes ".png". Longer
    // extensions are cut silently, and two that agree in their first 18 characters share one
    // entry.
    key[0] = '.';
    std::size_t i = 0;
    for (; i < RZ_IMAGE_EXTENSION_MAX_CHARS && extension[i] != 0; ++i) {
        key[1 + i] = extension[i];
    }
    key[1 + i] = 0;
}

RzBool RzPixelImageAddFileFormat(const RzChar *extension, RzImageFormatReadFunc read, RzImageFormatWriteFunc write) {
    RzImageModule *module = Module();
    if (module == nullptr) {
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    }
    if (extension == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    RzStringRoutineTable *s = Strings();
    RzChar lower[RZ_IMAGE_EXTENSION_SIZE];
    ExtensionKey(lower, extension);
    s->toLower(lower);
    for (RzImageFormatEntry *entry = module->formats; entry != nullptr; entry = entry->next) {
        if (s->strcmp(entry->lowerExtension, lower) == 0) {
            // Registering a known extension again replaces only the callbacks that are given, so a
            // reader and a writer can be added in separate calls. A callback can't be removed by
            // passing null.
            if (read != nullptr) {
                entry->read = read;
            }
            if (write != nullptr) {
                entry->write = write;
            }
            return RZ_TRUE;
        }
    }
    RzImageFormatEntry *entry = static_cast<RzImageFormatEntry *>(RzEntryPoolAlloc(module->formatPool, kFormatHint));
    if (entry == nullptr) {
        return RzErrorFalse(RZ_ERR_NO_MEMORY);
    }
    s->strcpy(entry->lowerExtension, lower);
    // Both forms are cut alike, so neither can overflow its field.
    ExtensionKey(entry->upperExtension, extension);
    s->toUpper(entry->upperExtension);
    entry->read = read;
    entry->write = write;
    // New formats go to the front, so the latest one registered is the first that lookups and
    // RzPixelImageFindFileExtension try.
    entry->next = module->formats;
    module->formats = entry;
    return RZ_TRUE;
}

struct ImageReadSearch {
    RzImageFormatReadFunc read;
    RzPixelImage *image;
};

// Visitor for reading. A missing file and a file its reader rejects are treated alike: the search
// goes on, and the same name in a later directory still gets its chance.
static void *ReadCandidate(RzChar *candidate, void *data) {
    ImageReadSearch *search = static_cast<ImageReadSearch *>(data);
    if (!RzEngineFileIoTable()->exists(candidate)) {
        return search;
    }
    search->image = search->read(candidate);
    return search->image != nullptr ? nullptr : search;
}

RzPixelImage *RzPixelImageRead(const RzChar *name) {
    RzImageModule *module = Module();
    if (module == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_BAD_STATE);
    }
    if (name == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    const RzChar *extension = NameExtension(name);
    // A name without an extension, or one with no reader registered, gives null without setting an
    // error code here.
    if (extension == nullptr) {
        return nullptr;
    }
    RzImageFormatEntry *entry = FindFormat(module, extension, true, false);
    if (entry == nullptr) {
        return nullptr;
    }
    ImageReadSearch search = {entry->read, nullptr};
    // The search's own result is not needed: the image stays null unless a reader delivered one,
    // whatever ended the search.
    RzImageSearchPathVisit(name, kReadSpareRoom, ReadCandidate, &search);
    return search.image;
}

RzPixelImage *RzPixelImageReadMasked(const RzChar *name, const RzChar *maskName) {
    RzPixelImage *image = RzPixelImageRead(name);
    if (image == nullptr) {
        return nullptr;
    }
    // Without a mask the image is returned at its original depth; with one it comes back as a
    // 32-bit image.
    if (maskName == nullptr || maskName[0] == 0) {
        return image;
    }
    RzPixelImage *mask = RzPixelImageRead(maskName);
    if (mask == nullptr) {
        RzPixelImageDelete(image);
        return nullptr;
    }
    RzPixelImage *result = nullptr;
    // The mask's brightness is first written into its own alpha, which is where
    // RzPixelImageTakeAlphaFrom looks. White mask pixels therefore give an alpha of 255 and black
    // ones 0.
    if (RzPixelImageAlphaFromBrightness(mask) != nullptr) {
        result = RzPixelImageTakeAlphaFrom(image, mask);
    }
    // The mask is only a source and is deleted whether or not the merge worked. The image is
    // deleted just on failure, so the caller never has to release anything after a null.
    RzPixelImageDelete(mask);
    if (result == nullptr) {
        RzPixelImageDelete(image);
    }
    return result;
}

RzPixelImage *RzPixelImageSaveFile(RzPixelImage *image, const RzChar *name) {
    RzImageModule *module = Module();
    if (module == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_BAD_STATE);
    }
    if (image == nullptr || name == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    const RzChar *extension = NameExtension(name);
    if (extension == nullptr) {
        return nullptr;
    }
    RzImageFormatEntry *entry = FindFormat(module, extension, false, true);
    // The search path is not used for saving; the writer gets the name as given, and its result is
    // passed on. A missing writer gives null without an error code from here.
    return entry != nullptr ? entry->write(image, name) : nullptr;
}

struct ExtensionSearch {
    RzImageModule *module;
    const RzChar *found;
};

// Tries every registered format in one directory before the search moves to the next, lower case
// before upper: "tex/wall" becomes "tex/wall.png", then "tex/wall.PNG".
static void *ExtensionCandidate(RzChar *candidate, void *data) {
    ExtensionSearch *search = static_cast<ExtensionSearch *>(data);
    RzStringRoutineTable *s = Strings();
    RzFileIoTable *files = RzEngineFileIoTable();
    const std::size_t length = s->strlen(candidate);
    for (RzImageFormatEntry *entry = search->module->formats; entry != nullptr; entry = entry->next) {
        const RzChar *forms[2] = {entry->lowerExtension, entry->upperExtension};
        for (const RzChar *form : forms) {
            // Written over the previous attempt, in the spare room that kExtensionSpareRoom
            // reserved behind the name. Calling this visitor with less room would let the longest
            // form run past the buffer.
            s->strcpy(candidate + length, form);
            if (files->exists(candidate)) {
                // The candidate is given back at its original length on both ways out.
                candidate[length] = 0;
                // The result points into the format entry, so it outlives the scratch buffer but
                // not the module. Callers must not free it.
                search->found = form;
                return nullptr;
            }
        }
    }
    candidate[length] = 0;
    return search;
}

const RzChar *RzPixelImageFindFileExtension(const RzChar *name) {
    RzImageModule *module = Module();
    if (module == nullptr) {
        return RzErrorNull<const RzChar>(RZ_ERR_BAD_STATE);
    }
    if (name == nullptr) {
        return RzErrorNull<const RzChar>(RZ_ERR_NULL_ARGUMENT);
    }
    ExtensionSearch search = {module, nullptr};
    RzImageSearchPathVisit(name, kExtensionSpareRoom, ExtensionCandidate, &search);
    return search.found;
}

// ---------------------------------------------------------------------------
// Gamma

RzReal RzPixelImageGammaValue(void) {
    RzImageModule *module = Module();
    return module != nullptr ? module->gamma : 1.0f;
}

// Integer part of 255 x + 0.5, kept within a byte (a gamma of 0 or below,
// or not a number, must not make the conversion undefined).
static RzUInt8 TableByte(RzReal x) {
    const RzReal v = 255.0f * x + 0.5f;
    // Written as a negated comparison so that a value that is not a number also ends up here; a
    // plain "less than 0" would let it through to the cast.
    if (!(v >= 0.0f)) {
        return 0;
    }
    return v >= 255.0f ? 255 : static_cast<RzUInt8>(v);
}

RzBool RzPixelImageSetGammaValue(RzReal gamma) {
    RzImageModule *module = Module();
    if (module == nullptr) {
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    }
    module->gamma = gamma;
    // Entry 0 is set by hand and the loop starts at 1, because raising 0 to a negative power would
    // not give 0.
    module->gammaTable[0] = 0;
    module->reverseGammaTable[0] = 0;
    const RzReal inverse = 1.0f / gamma;
    for (RzInt32 i = 1; i < 256; ++i) {
        const RzReal x = static_cast<RzReal>(i) * kByteToUnit;
        // The forward table uses 1/gamma and the reverse one gamma. For a gamma of 2, input 64
        // becomes 128 in the forward table and 16 in the reverse one. Rounding to bytes means that
        // applying both does not always restore the original value.
        module->gammaTable[i] = TableByte(std::pow(x, inverse));
        module->reverseGammaTable[i] = TableByte(std::pow(x, gamma));
    }
    return RZ_TRUE;
}

static void GammaColour(const RzUInt8 *table, RzUInt8 *rgba) {
    // The fourth byte, alpha, is left alone.
    rgba[0] = table[rgba[0]];
    rgba[1] = table[rgba[1]];
    rgba[2] = table[rgba[2]];
}

RzPixelImage *RzPixelImageApplyGamma(RzPixelImage *image) {
    RzImageModule *module = Module();
    if (module == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_BAD_STATE);
    }
    if (image == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    // For indexed images correcting the 16 or 256 palette entries recolours every pixel, so the
    // pixel data is not touched or required.
    if (image->depth == 4 || image->depth == 8) {
        if (image->palette == nullptr) {
            return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
        }
        const RzInt32 entries = RzPixelImagePaletteEntries(image->depth);
        for (RzInt32 i = 0; i < entries; ++i) {
            GammaColour(module->gammaTable, image->palette + 4 * i);
        }
    } else if (image->depth == 32) {
        if (!PixelsReady(image)) {
            return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
        }
        // A table that maps every byte to itself (a gamma of 1) leaves the
        // pixels as they are: the pass over them is skipped.
        bool identity = true;
        for (RzInt32 i = 0; i < 256 && identity; ++i) {
            identity = module->gammaTable[i] == i;
        }
        for (RzInt32 y = 0; y < image->height && !identity; ++y) {
            RzUInt8 *pixel = Row(image, y);
            for (RzInt32 x = 0; x < image->width; ++x, pixel += 4) {
                GammaColour(module->gammaTable, pixel);
            }
        }
    } else {
        return RzErrorNull<RzPixelImage>(RZ_ERR_BAD_GAMMA_DEPTH);
    }
    // The mark is also set when the identity shortcut skipped the pixels. It is not tested on
    // entry, so each further call applies the table again.
    image->flags |= RZ_IMAGE_GAMMA_CORRECTED;
    return image;
}

void RzPixelRowApplyReverseGamma(RzUInt8 *destination, const RzUInt8 *source, RzInt32 n) {
    RzImageModule *module = Module();
    if (module == nullptr || destination == nullptr || source == nullptr) {
        return;
    }
    // The count is in pixels of four bytes, and zero or less does nothing. Every byte is read no
    // later than its own position is written, so source and destination may be the same row.
    for (RzInt32 i = 0; i < n; ++i, destination += 4, source += 4) {
        const RzUInt8 alpha = source[3];
        destination[0] = module->reverseGammaTable[source[0]];
        destination[1] = module->reverseGammaTable[source[1]];
        destination[2] = module->reverseGammaTable[source[2]];
        destination[3] = alpha;
    }
}
