// Sun raster files for the image module's format registry: readers of 1-,
// 4-, 8-, 24- and 32-bit files, plain or byte-encoded, with or without a
// colour map, and a writer of 4-, 8- and 24-bit files. Register with
// RzPixelImageAddFileFormat("ras", RztRasImageRead, RztRasImageWrite).
#ifndef RZTRAS_H
#define RZTRAS_H

#include "baimage.h"

#define RZT_RAS_PLUGIN_ID 0x19E
#define RZT_RAS_MAGIC 0x59A66A95u

// Raster types and colour-map types of the header.
#define RZT_RAS_TYPE_OLD 0u
#define RZT_RAS_TYPE_STANDARD 1u
#define RZT_RAS_TYPE_BYTE_ENCODED 2u
#define RZT_RAS_TYPE_RGB 3u
#define RZT_RAS_MAP_NONE 0u
#define RZT_RAS_MAP_EQUAL_RGB 1u
#define RZT_RAS_MAP_RAW 2u

// Reads a Sun raster file. A new image (depth 4 for 1- and 4-bit files, 8
// for 8-bit files, 32 for 24- and 32-bit files; owned by the caller) or
// null: a short file or a failed read 0x8000001a, a bad magic, size, depth,
// type or colour-map type 0x80000009, out of memory 0x80000013.
RzPixelImage *RztRasImageRead(const RzChar *name);

// Writes an image as a standard Sun raster: 4- and 8-bit images at their
// depth with an equal-RGB colour map, 32-bit images at 24 bits without one;
// an image marked gamma-corrected is written with the correction reversed.
// The image, or null (another depth 0x80000008, a null argument or missing
// pixels or palette 0x80000016, the file could not be opened or written).
RzPixelImage *RztRasImageWrite(RzPixelImage *image, const RzChar *name);

#endif
