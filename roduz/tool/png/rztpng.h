// PNG files for the image module's format registry, through libpng. Register
// with RzPixelImageAddFileFormat("png", RztPngImageRead, RztPngImageWrite).
#ifndef RZTPNG_H
#define RZTPNG_H

#include "baimage.h"

#define RZT_PNG_PLUGIN_ID 0x10D

// Reads a PNG file at 8 bits per channel. Grey files give 8-bit images with
// a grey-ramp palette, palette files 8-bit images (4-bit below 8 bits per
// pixel) with the file's palette and transparency over a grey ramp, every
// other colour type a 32-bit RGBA image. A new image owned by the caller,
// or null: null name 0x80000016, a short or corrupt file 0x8000001a, an
// unsupported colour type or layout 0x80000009, out of memory 0x80000013.
RzPixelImage *RztPngImageRead(const RzChar *name);

// Writes an image: 4- and 8-bit images as palette PNGs of that bit depth
// with every palette entry and its alpha, 32-bit images as 8-bit RGBA. The
// image, or null (a null argument or missing pixels or palette 0x80000016,
// another depth 0x80000008, the file could not be opened or written).
RzPixelImage *RztPngImageWrite(RzPixelImage *image, const RzChar *name);

#endif
