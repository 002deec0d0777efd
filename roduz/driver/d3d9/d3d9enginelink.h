// What the driver needs to read of engine objects that other modules own:
// the Direct3D 9 side of rasters (the raster extension of the top-level
// raster), the named texture's raster and modes, and the current camera's
// fog range. Kept in one place so the caches do not depend on those records'
// layouts.
#ifndef D3D9ENGINELINK_H
#define D3D9ENGINELINK_H

#include <d3d9.h>

#include "rztypes.h"

struct RzDeviceRaster;
struct RzNamedTexture;
struct RzCamera;

// The texture (or cube texture) of the raster's top-level raster, without a
// reference; null for a raster without one.
IDirect3DBaseTexture9 *RzD3D9RasterStageTexture(RzDeviceRaster *raster);
// 1 when the raster's pixels use alpha.
RzBool RzD3D9RasterUsesAlpha(RzDeviceRaster *raster);
// The device palette number of a palettised raster, else -1.
RzInt32 RzD3D9RasterPaletteNumber(RzDeviceRaster *raster);
// The surface to draw into: the cube face named by the high nibble of the
// cube byte for a cube map, else level 0 of the texture, or the raster's own
// surface for depth buffers and swap-chain cameras. With a reference the
// caller releases; null when there is none.
IDirect3DSurface9 *RzD3D9RasterTargetSurface(RzDeviceRaster *raster);

// The texture's raster (null when it has none) and its filter-and-address
// word (filter bits 0-7, address U bits 8-11, address V bits 12-15).
RzDeviceRaster *RzD3D9NamedTextureFacts(RzNamedTexture *texture, RzUInt32 *filterAndAddress);

// The current camera's fog distance and far distance; 0 without a camera.
RzBool RzD3D9CurrentCameraFogRange(RzReal *start, RzReal *end);

#endif
