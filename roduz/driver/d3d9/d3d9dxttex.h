// DDS texture files on the Direct3D 9 driver: a file's stored format,
// compressed or not, is kept when the device holds it; otherwise its top
// level is decoded in software and converted like any image. The file
// format itself, the DXT decoders and the hostile-header checks are the
// portable ddsfile.h and dxtdecode.h.
#ifndef D3D9DXTTEX_H
#define D3D9DXTTEX_H

#include "rztypes.h"

struct RzByteStream;
struct RzDeviceRaster;
struct RzNamedTexture;

// Loads name + ".dds": the name itself when it is absolute or the image
// search path is empty (the texture is then named after the part behind the
// last backslash), else each directory of the search path in order followed
// by the name. A new texture (reference count 1, no dictionary; filter mode 6
// with mip levels, else 2), or null. A texture that is not there is no error
// (callers try the image files next), so nothing is recorded for it; a file
// that cannot be read leaves the reason the stream gave. The mask name is
// not used.
RzNamedTexture *RzD3D9LoadDdsTexture(const RzChar *name, const RzChar *maskName);

// Reads a DDS file from the stream into a new texture raster, or null: a
// header the reader cannot trust or a pixel format it does not read (no
// error), a cube map the device cannot hold, a failed Direct3D creation or a
// short read. Reads all of the file's levels (skipping those the raster
// lacks) or, on the software path, the top level only.
RzDeviceRaster *RzD3D9DdsRead(RzByteStream *stream);

// 1 when the raster holds DXT-compressed pixels.
RzBool RzD3D9RasterHoldsDxt(RzDeviceRaster *raster);

#endif
