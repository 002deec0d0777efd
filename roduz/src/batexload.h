// Texture loading from image files: the texture module's default load,
// mip-building and mip-name callbacks (declared in batextur.h), the loader
// that reads one file per mip level, and the two image helpers they share.
#ifndef BATEXLOAD_H
#define BATEXLOAD_H

#include "rztypes.h"
#include "baimage.h"

struct RzNamedTexture;
struct RzPixelImage;

// Names a loader takes: at most 255 characters; longer ones are cut (error
// 0x8000001e) and loading goes on.
#define RZ_TEXTURE_LOAD_NAME_CHARS 255
// A mip level's suffix: "m" and one digit.
#define RZ_TEXTURE_MIP_SUFFIX_CHARS 2
// The name and mask buffers the loaders hand the mip-name callback: a cut
// name, room for the suffix, and the terminator.
#define RZ_TEXTURE_LOAD_NAME_BUFFER (RZ_TEXTURE_LOAD_NAME_CHARS + RZ_TEXTURE_MIP_SUFFIX_CHARS + 1)

// Loads a texture with one image file per mip level (level i named by the
// mip-name callback). A new texture (reference count 1, no dictionary), or
// null: no file for a level, the device cannot place the image (0x80000009)
// or an allocation failed. Every image and raster made on the way is freed
// on failure.
RzNamedTexture *RzNamedTextureLoadMipLevels(const RzChar *name, const RzChar *maskName);

// Reads an image (and its mask's brightness as alpha) for a raster of the
// creation word. The name (and mask) may carry a mip suffix after at most
// 255 characters; longer names are cut (0x8000001e). With *width or *height
// 0 the device chooses the size, depth and raster creation word (written to
// the outs; 0x80000009 and null when it cannot); else the image is made
// exactly *width × *height and *depth and *rasterWord are left alone. A
// resized 4-bit or 8-bit image is palettised again at its depth. A new image
// owned by the caller, or null (no file, or nothing of the size could be
// made).
RzPixelImage *RzPixelImageReadForRaster(const RzChar *name, const RzChar *maskName, RzInt32 creationWord,
                                        RzInt32 *width, RzInt32 *height, RzInt32 *depth, RzInt32 *rasterWord);

// Gives `count` images one palette of 2^bits entries (bits 4 or 8), written
// to `palette` (256 entries {red, green, blue, alpha}). When the images
// already share the first image's palette it is copied and nothing else
// changes. Otherwise all images are quantised together: each one in the
// array is replaced by a new image of `bits` bits per pixel carrying the
// palette, and the old one deleted unless it is `keep`. 1, or 0 when the
// quantiser cannot start or an image cannot be made (images already replaced
// stay in the array for the caller to delete).
RzBool RzPixelImageUnifyPalettes(RzUInt8 *palette, RzPixelImage *keep, RzPixelImage **images, RzInt32 count,
                                 RzInt32 bits);

#endif
