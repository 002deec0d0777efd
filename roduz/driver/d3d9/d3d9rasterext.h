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
    // The device object: a texture or cube texture for raster types 0, 4
    // and 5, a surface for a depth buffer (1) or a camera (2).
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
    // 1 once a device reset released the swap chain: the pointer is kept only
    // to tell the restore to make a new one, and must not be released again.
    RzUInt8 swapChainReleased;
    // 1 when the depth buffer's surface is the device's own depth surface
    // (never released by the raster).
    RzUInt8 borrowedDepth;
    // 1 when every texel was last written whole from a picture whose alpha
    // is full everywhere (cleared by any lock for writing): blending by that
    // alpha then leaves the drawn colour as it is (see d3d9rendst.cpp).
    RzUInt8 opaqueTexels;
    // Device-made mip levels: the driver's eviction count when the levels
    // were last marked for remaking (see RzD3D9RasterRemakeDeviceMips).
    RzUInt32 mipEvictions;
};

// Bits of the cube byte and of the mip-and-compression byte.
#define RZ_D3D9_CUBE_MAP 0x0F
#define RZ_D3D9_DEVICE_MIPS 0x0F
#define RZ_D3D9_COMPRESSED 0xF0

// The extension's offset on rasters (-1 before the driver's boot step).
extern RzInt32 RzD3D9RasterExtensionOffset;

inline RzD3D9RasterExtension *RzD3D9RasterExt(RzDeviceRaster *raster) {
    return RZ_EXT_DATA(raster, RzD3D9RasterExtensionOffset, RzD3D9RasterExtension);
}

// Registers the extension on the raster class and fills the Direct3D format
// table (boot). 1 / 0.
RzBool RzD3D9RasterAttach(void);

// The extension's constructor (a cleared record with locked level 255) and
// destructor (releases a swap chain the raster still holds).
void *RzD3D9RasterExtensionInit(void *object, RzInt32 offset, RzInt32 size);
void *RzD3D9RasterExtensionDone(void *object, RzInt32 offset, RzInt32 size);

#endif
