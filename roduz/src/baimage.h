// Images: the engine's device-independent pictures (4-bit or 8-bit
// palettised, or 32-bit RGBA), the image file formats registered by
// extension, the image search path, depth conversions, alpha from masks and
// the gamma tables. Moving pixels between images and device rasters is in
// baimras.h; the palette quantiser and the resampler are in palquant.h and
// baresamp.h.
#ifndef BAIMAGE_H
#define BAIMAGE_H

#include "rztypes.h"
#include "plcore/batkreg.h"

// Image flags.
#define RZ_IMAGE_OWNS_PIXELS 0x1
#define RZ_IMAGE_GAMMA_CORRECTED 0x2

// Largest pixel block (rows and palette) an image may allocate. Sizes read
// from files that ask for more are refused rather than wrapped.
#define RZ_IMAGE_MAX_BYTES 0x7FFFFFFF

// A picture. At depth 32 each pixel is four bytes, R G B A; at depth 4 or 8
// each pixel is a palette index in a byte of its own. Rows follow each other at the stride. The palette
// (4-bit: 16 entries, 8-bit: 256 entries, 4 bytes RGBA each) is null for
// depth 32. Plug-in data of the image registry follows the record.
struct RzPixelImage {
    RzInt32 flags;
    RzInt32 width;
    RzInt32 height;
    RzInt32 depth;
    RzInt32 stride;
    RzUInt8 *pixels;
    RzUInt8 *palette;
};

// Image file format callbacks. A read callback gets the full file name and
// returns a new image or null; a write callback returns the image or null.
typedef RzPixelImage *(*RzImageFormatReadFunc)(const RzChar *name);
typedef RzPixelImage *(*RzImageFormatWriteFunc)(RzPixelImage *image, const RzChar *name);

// Extension texts hold the dot and at most 18 characters.
#define RZ_IMAGE_EXTENSION_SIZE 20
#define RZ_IMAGE_EXTENSION_MAX_CHARS 18

// One registered format (newest first in the format list).
struct RzImageFormatEntry {
    RzChar lowerExtension[RZ_IMAGE_EXTENSION_SIZE];
    RzChar upperExtension[RZ_IMAGE_EXTENSION_SIZE];
    RzImageFormatReadFunc read;
    RzImageFormatWriteFunc write;
    RzImageFormatEntry *next;
};

// The image registry (plug-in data on every image).
RzExtensionRegistry *RzPixelImageRegistry(void);
// Reserves plug-in data on every image (before the engine opens): offset or -1.
RzInt32 RzPixelImageAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                 RzExtensionDestructor destructor, RzExtensionCopy copy);

// A new image without pixels or palette, flags 0; null when no entry is left
// (0x80000013) or a plug-in constructor failed. Owned by the caller, who
// deletes it with RzPixelImageDelete.
RzPixelImage *RzPixelImageNew(RzInt32 width, RzInt32 height, RzInt32 depth);
// Frees the pixel block when the image owns it and the image itself. 1.
RzBool RzPixelImageDelete(RzPixelImage *image);
// Allocates the pixel block (rows, then the palette for depths 4 and 8) and
// sets the stride (bytes per row rounded up to 4). The image or null: a depth
// other than 4, 8 or 32 raises 0x80000009; a width or height below 1, or a
// block larger than RZ_IMAGE_MAX_BYTES, raises 0x80000013, as does a failed
// allocation. A block the image already owns is freed first.
RzPixelImage *RzPixelImageAllocPixels(RzPixelImage *image);
// A new image with its pixel block allocated (RzPixelImageNew, then
// RzPixelImageAllocPixels); null, with nothing left, when either fails.
RzPixelImage *RzPixelImageNewWithPixels(RzInt32 width, RzInt32 height, RzInt32 depth);
// Frees the block the image owns and clears pixels, palette and the owning
// flag. The image.
RzPixelImage *RzPixelImageFreePixels(RzPixelImage *image);
// Copies pixels (and converts 4 -> 8, 4 or 8 -> 32) into an image of the same
// size whose pixels are allocated. The destination or null: sizes differ or
// are negative, or a stride is shorter than a row, 0x8000000a; unsupported depth pair 0x80000009 (nothing copied); missing
// pixels or source palette 0x80000016. The destination takes the source's
// gamma flag.
RzPixelImage *RzPixelImageCopy(RzPixelImage *destination, const RzPixelImage *source);
// Alpha of every palette entry (depths 4, 8) or pixel (32) := the brightest
// of red, green and blue. The image, or null (0x80000016) when the palette or
// pixels it needs are missing.
RzPixelImage *RzPixelImageAlphaFromBrightness(RzPixelImage *image);
// Gives the image the alpha of another image of the same size; a 4-bit or
// 8-bit image becomes 32-bit first. The image or null (0x8000000a sizes,
// 0x80000009 depths, 0x80000016 missing pixels or palette, 0x80000013); on
// failure the image is unchanged.
RzPixelImage *RzPixelImageTakeAlphaFrom(RzPixelImage *image, const RzPixelImage *alphaImage);

// Search path: a ';'-separated list of directories, stored as given (so
// each carries its own trailing separator). The path, or null (0x80000016 for null,
// 0x80000013 when the buffer cannot grow).
const RzChar *RzPixelImageSetSearchPath(const RzChar *path);
// The stored path ("" when none was set).
const RzChar *RzPixelImageSearchPath(void);

// Visitor of candidate file names: non-null goes on to the next candidate,
// null stops. The candidate lies in the image module's scratch buffer, which
// has the spare room asked for after its terminator (the visitor may append
// there, and must leave the candidate terminated where it found it).
typedef void *(*RzImageSearchVisitor)(RzChar *candidate, void *data);
// Calls the visitor with each place the name may be found: the name itself
// when it is absolute or the path is empty, else each directory of the path
// followed by the name. spareRoom bytes are kept free after each candidate
// in the buffer the visitor receives (so it may append an extension). 1, or
// 0 when the buffer could not grow (0x80000013; the visit ended).
RzBool RzImageSearchPathVisit(const RzChar *name, RzInt32 spareRoom, RzImageSearchVisitor visitor, void *data);

// Registers a format under an extension without its dot (cut at 18
// characters); registering an extension again replaces the callbacks given
// non-null. 1, or 0 when no entry is left or the extension is null.
RzBool RzPixelImageAddFileFormat(const RzChar *extension, RzImageFormatReadFunc read, RzImageFormatWriteFunc write);
// Reads an image file along the search path with the format of its
// extension. A new image or null (no extension, no format, no file, or every
// candidate failed to read).
RzPixelImage *RzPixelImageRead(const RzChar *name);
// Reads an image and, when a mask name is given (non-empty), takes its alpha
// from the mask's brightness. A new image or null (both images are freed on
// failure).
RzPixelImage *RzPixelImageReadMasked(const RzChar *name, const RzChar *maskName);
// Writes through the format of the name's extension: the write callback's
// result, or null when no format with a write callback matches.
RzPixelImage *RzPixelImageSaveFile(RzPixelImage *image, const RzChar *name);
// The extension (as registered, lower or upper case) under which the name
// exists along the search path, or null. The text belongs to the image
// module and lives until the engine stops.
const RzChar *RzPixelImageFindFileExtension(const RzChar *name);

// Gamma.
RzReal RzPixelImageGammaValue(void);
// Stores the gamma value and rebuilds both tables. 1.
RzBool RzPixelImageSetGammaValue(RzReal gamma);
// Passes red, green and blue of the palette (depths 4, 8) or of every pixel
// (32) through the gamma table and sets the gamma flag. The image, or null:
// missing palette or pixels 0x80000016, another depth 0x80000008.
RzPixelImage *RzPixelImageApplyGamma(RzPixelImage *image);
// n 32-bit pixels: red, green, blue through the reverse table, alpha copied.
// Destination and source may be the same row.
void RzPixelRowApplyReverseGamma(RzUInt8 *destination, const RzUInt8 *source, RzInt32 n);

// Bytes of one row of pixels (without the rounding of the stride); rows too
// long for 32 bits give RZ_IMAGE_MAX_BYTES.
RzInt32 RzPixelImageRowBytes(const RzPixelImage *image);
// Entries of the palette of an image depth: 16, 256, or 0 for depth 32.
RzInt32 RzPixelImagePaletteEntries(RzInt32 depth);

#endif
