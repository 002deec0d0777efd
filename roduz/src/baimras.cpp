// Image and raster transfer through the device standard functions.
#include "baimras.h"

#include "badevice.h"
#include "baimage.h"
#include "baraster.h"
#include "rzmodules.h"

// Moves pixels between images and device rasters, and asks the device which raster layout suits an
// image, by calling the engine's table of standard functions. The two transfer functions also
// carry the gamma-corrected mark across once the device call succeeds, while the format query
// works on a temporary raster record that it frees before returning.
static const RzMemoryHint kScratchRasterHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZ_ID_IMAGE_MODULE);

// An empty slot gives RZ_FALSE, so callers treat a missing device function just like one that
// failed; no error is raised here.
static RzBool CallSlot(RzInt32 slot, void *out, void *in, RzInt32 n) {
    RzStandardFunc function = RzEngineInstance->stdFunc.slots[slot];
    return function != nullptr ? function(out, in, n) : RZ_FALSE;
}

RzPixelImage *RzPixelImageFromRaster(RzPixelImage *image, RzDeviceRaster *raster) {
    if (image == nullptr || raster == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    if (!CallSlot(RZ_STD_IMAGE_GET_RASTER, image, raster, 0)) {
        return nullptr;
    }
    if (raster->privateFlags & RZ_RASTER_PRIVATE_GAMMA) {
        image->flags |= RZ_IMAGE_GAMMA_CORRECTED;
    }
    return image;
}

RzDeviceRaster *RzDeviceRasterFromImage(RzDeviceRaster *raster, RzPixelImage *image) {
    if (image == nullptr || raster == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_NULL_ARGUMENT);
    }
    if (!CallSlot(RZ_STD_RASTER_SET_IMAGE, raster, image, 0)) {
        return nullptr;
    }
    if (image->flags & RZ_IMAGE_GAMMA_CORRECTED) {
        raster->privateFlags |= RZ_RASTER_PRIVATE_GAMMA;
    }
    return raster;
}

// The outputs are written only on success, and each may be null if the caller doesn't need it.
RzPixelImage *RzPixelImageBestRasterFormat(RzPixelImage *image, RzInt32 rasterFlags, RzInt32 *width,
                                           RzInt32 *height, RzInt32 *depth, RzInt32 *format) {
    if (image == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    // A zeroed record of full size, plug-in data included, that no pool owns.
    const RzInt32 size = RzDeviceRasterRegistry()->currentSize;
    RzDeviceRaster *scratch = static_cast<RzDeviceRaster *>(RzCalloc(1, static_cast<std::size_t>(size),
                                                                      kScratchRasterHint));
    if (scratch == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NO_MEMORY);
    }
    // The zeroed record has a null parent; pointing it at itself gives the device function a valid
    // one to follow.
    scratch->parent = scratch;
    RzPixelImage *result = nullptr;
    if (CallSlot(RZ_STD_IMAGE_FIND_RASTER_FORMAT, scratch, image, rasterFlags)) {
        if (width != nullptr) {
            *width = scratch->width;
        }
        if (height != nullptr) {
            *height = scratch->height;
        }
        if (depth != nullptr) {
            *depth = scratch->depth;
        }
        // Packs the format above the low eight bits that hold the type: format 0x05 with type 0x04
        // gives 0x0504.
        if (format != nullptr) {
            *format = (static_cast<RzInt32>(scratch->format) << 8) | scratch->type;
        }
        result = image;
    }
    RzEngineFree(scratch);
    return result;
}
