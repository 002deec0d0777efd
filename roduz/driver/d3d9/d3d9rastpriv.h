// Private to the driver's raster files: small helpers they share and the
// internal steps one file calls in another.
#ifndef D3D9RASTPRIV_H
#define D3D9RASTPRIV_H

#include "d3d9hooks.h"
#include "d3d9raster.h"
#include "plcore/baerr.h"

// The top-level raster whose Direct3D objects a raster shows.
inline RzDeviceRaster *RzD3D9TopRaster(RzDeviceRaster *raster) {
    while (raster->parent != nullptr && raster->parent != raster) {
        raster = raster->parent;
    }
    return raster;
}

inline RzUInt8 RzD3D9RasterTypeOf(const RzDeviceRaster *raster) { return raster->type & RZ_RASTER_TYPE_MASK; }

inline bool RzD3D9IsCameraType(RzUInt8 type) { return type == RZ_RASTER_CAMERA || type == RZ_RASTER_CAMERA_TEXTURE; }

inline bool RzD3D9RasterCompressed(RzDeviceRaster *raster) {
    return (RzD3D9RasterExt(RzD3D9TopRaster(raster))->mipAndCompression & RZ_D3D9_COMPRESSED) != 0;
}

// Raises core error 2 with its message and returns 0.
inline RzBool RzD3D9RasterFail(const char *message) {
    RzErrorSet(RZ_PLUGIN_CORE, RzErrorFormat(RZ_CORE_ERR_D3D9_RASTER, message));
    return 0;
}

// The level surface of a top-level raster's texture (the face in the cube
// byte's high nibble for a cube map). With a reference; null without one.
IDirect3DSurface9 *RzD3D9RasterLevelSurface(RzDeviceRaster *top, RzUInt32 level);

// Makes a camera texture's Direct3D texture (retrying in the display format);
// 1 / 0 with the reason raised. The raster list is the caller's business.
RzBool RzD3D9CameraTextureCreate(RzDeviceRaster *raster, RzInt32 creationWord);

// Forgets the raster-drawing target (device stop, or the raster is going).
void RzD3D9RasterContextForget(RzDeviceRaster *raster);

#endif
