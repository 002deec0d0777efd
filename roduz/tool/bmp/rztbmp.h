// Windows bitmap files for the image module's format registry: readers of
// uncompressed 1-, 4-, 8-, 16-, 24- and 32-bit bitmaps and 8-bit run-length
// bitmaps, and a writer of 4-, 8- and 24-bit bitmaps. Register with
// RzPixelImageAddFileFormat("bmp", RztBmpImageRead, RztBmpImageWrite).
#ifndef RZTBMP_H
#define RZTBMP_H

#include "baimage.h"
#include "plcore/bastream.h"

#define RZT_BMP_PLUGIN_ID 0x19D

// Reads a bitmap file. A new image the caller owns (1- and 4-bit files give
// depth 4, 8-bit ones depth 8, the rest depth 32) or null: a short file or
// a failed read 0x8000001a, an unsupported header, compression or size
// 0x80000009, an unsupported bit count 0x80000008, out of memory
// 0x80000013. Bitmaps stored top row first (negative height) and bit-field
// bitmaps are refused with 0x80000009.
RzPixelImage *RztBmpImageRead(const RzChar *name);

// Writes an image as a bitmap: palette images at their depth with their
// palette, 32-bit images at 24 bits. The image, or null (a null argument
// 0x80000016, an image without pixels or palette 0x80000016, the file could
// not be opened or written).
RzPixelImage *RztBmpImageWrite(RzPixelImage *image, const RzChar *name);

// Converts one row of file pixels of `bits` bits (1, 4 or 8: palette indices
// into a 4- or 8-bit image, one byte per pixel, most significant bits
// first; 15 and 16: 555 and 565 words; 24: {blue, green, red}; 32: {blue,
// green, red, reserved}) into `width` pixels of an image row of `depth`
// (4 or 8 for indices, 32 for direct colours, alpha 255). 1, or 0 with
// 0x80000008 for any other combination. `source` holds at least
// (bits x width + 7) / 8 bytes.
RzBool RztBmpRowUnpack(RzUInt8 *destination, RzInt32 depth, const RzUInt8 *source, RzInt32 bits, RzInt32 width);

// Row, image and file helpers the Sun raster toolkit shares.

// Packs `width` pixels of an image row into one row of file pixels of `bits`
// bits, after zeroing the `rowBytes` bytes of `destination` (the padding
// stays zero): 4 (two indices a byte, the first in the high bits), 8 (one
// index a byte) or 24 ({blue, green, red} from a 32-bit row).
void RztBmpRowPack(RzUInt8 *destination, RzUInt32 rowBytes, RzInt32 bits, const RzUInt8 *source, RzInt32 width);

// The bit count a writer stores `image` at: 4 and 8 for palette images, 24
// for 32-bit images. 0 with the error raised when it cannot be written: a
// null argument or missing pixels or palette 0x80000016, another depth
// 0x80000008 (raised for the plug-in `pluginId`), no pixels across
// 0x8000000a.
RzInt32 RztBmpWriteBits(const RzPixelImage *image, const RzChar *name, RzInt32 pluginId);

// Checks, before an image is allocated for them, that the stream can still
// hold `rows` rows of `rowBytes` bytes when each stream byte gives at most
// `expansion` bytes of rows (1 for plain rows, more for run-length packed
// ones). 1, or 0 with the end of the stream raised (error 5 of the core,
// as a short read raises); 1 also for a stream that cannot tell its size
// and for rows beyond the largest image (the allocation refuses those).
RzBool RztBmpStreamHoldsRows(RzByteStream *stream, RzInt64 rowBytes, RzInt64 rows, RzUInt32 expansion);

// A new image with its pixels allocated, pixels and palette zeroed, for a
// reader to fill; null when it cannot be made (the error raised).
RzPixelImage *RztBmpImageNewCleared(RzInt32 width, RzInt32 height, RzInt32 depth);

// Opens the file `name` for reading, reads an image from it with `read` and
// closes it. The image, or null (a null name 0x80000016, the file could not
// be opened, or `read` failed).
RzPixelImage *RztBmpImageReadFile(const RzChar *name, RzPixelImage *(*read)(RzByteStream *stream));

#endif
