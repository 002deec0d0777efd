// Image resampling with a box filter (fitting images to raster sizes and
// building mip levels).
#ifndef BARESAMP_H
#define BARESAMP_H

#include "rztypes.h"

struct RzPixelImage;

// A new 32-bit image of width × height holding the image stretched (a 4-bit
// or 8-bit image goes through its palette first). Owned by the caller; null
// on failure, with every image made on the way freed.
RzPixelImage *RzPixelImageResample(const RzPixelImage *image, RzInt32 width, RzInt32 height);
// Stretches a 32-bit source over a 32-bit destination of any size, averaging
// the source pixels each destination pixel covers. The destination takes the
// source's gamma flag. The destination, or null: other depths 0x80000009,
// missing pixels 0x80000016, an empty image 0x8000000a.
RzPixelImage *RzPixelImageStretch(RzPixelImage *destination, const RzPixelImage *source);

#endif
