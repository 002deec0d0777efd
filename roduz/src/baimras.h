// Moving pixels between images and device rasters through the device
// standard functions, and asking the device which raster best holds an image.
#ifndef BAIMRAS_H
#define BAIMRAS_H

#include "rztypes.h"

struct RzPixelImage;
struct RzDeviceRaster;

// Fills the image from the raster (device slot 6); a gamma-corrected raster
// makes a gamma-corrected image. The image, or null when the device refused.
RzPixelImage *RzPixelImageFromRaster(RzPixelImage *image, RzDeviceRaster *raster);
// Fills the raster from the image (device slot 7); a gamma-corrected image
// makes a gamma-corrected raster. The raster, or null when the device refused.
RzDeviceRaster *RzDeviceRasterFromImage(RzDeviceRaster *raster, RzPixelImage *image);
// The raster size, depth and format word (format byte << 8 | type) that the
// device would give the image for the raster flags (a creation word), through
// device slot 9. The image, or null when the device refused or the scratch
// raster could not be allocated (0x80000013). Outs may be null.
RzPixelImage *RzPixelImageBestRasterFormat(RzPixelImage *image, RzInt32 rasterFlags, RzInt32 *width,
                                           RzInt32 *height, RzInt32 *depth, RzInt32 *format);

#endif
