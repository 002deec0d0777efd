// The Direct3D 9 driver's data on every raster (plug-in id 0x40C): the
// Direct3D objects behind the raster and what the driver needs to draw with
// it. Registered on the raster class by the driver's boot step.
#ifndef D3D9RASTEREXT_H
#define D3D9RASTEREXT_H

#include <d3d9.h>

#include "baraster.h"

// A palettised texture's palette: 256 entries {red, green, blue, alpha}
// and the device palette number it was given.
struct RzD3D9PaletteRecord {
    RzUInt8 entries[256][4];
    RzUInt32 number;
};

struct RzD3D9RasterExtension {
    // The texture or cube texture (types 0, 4, 5), or the surface (type 1
    // depth buffer, type 2 camera).
    IUnknown *resource;
    RzD3D9PaletteRecord *palette;  // 8-bit palettised textures only
    RzUInt8 alpha;                 // 1 when the pixels use alpha
    RzUInt8 cube;                  // low nibble: cube map; high nibble: face of the next lock
    RzUInt8 mipAndCompression;     // low nibble: device-made mip levels; high nibble: DXT
    RzUInt8 lockedLevel;           // 255 after creation
    IDirect3DSurface9 *lockedSurface;
    RzInt32 lockedPitch;
    RzUInt8 *lockedBits;
    RzUInt32 format;                 // D3DFORMAT or the DXT four-character code
    IDirect3DSwapChain9 *swapChain;  // camera rasters drawn into another window
    HWND window;                     // that swap chain's window
};

// The extension's offset on rasters (-1 before the driver's boot step).
extern RzInt32 RzD3D9RasterExtensionOffset;

inline RzD3D9RasterExtension *RzD3D9RasterExt(RzDeviceRaster *raster) {
    return RZ_EXT_DATA(raster, RzD3D9RasterExtensionOffset, RzD3D9RasterExtension);
}

// Registers the extension on the raster class (boot). 1 / 0.
RzBool RzD3D9RasterAttach(void);

#endif
