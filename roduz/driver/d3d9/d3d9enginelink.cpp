// What the driver reads of rasters, named textures and cameras (see
// d3d9enginelink.h).
#include "d3d9enginelink.h"

#include "bacamera.h"
#include "badevice.h"
#include "baraster.h"
#include "batextur.h"
#include "d3d9rasterext.h"

namespace {

// Goes up one step only. The raster must not be null.
inline RzDeviceRaster *TopLevel(RzDeviceRaster *raster) {
    return raster->parent != nullptr ? raster->parent : raster;
}

// Decides how the extension's resource pointer is cast: these types hold a texture there, the
// others are treated as holding a surface.
inline bool HoldsTexture(const RzDeviceRaster *raster) {
    const RzUInt8 type = raster->type & RZ_RASTER_TYPE_MASK;
    return type == RZ_RASTER_NORMAL || type == RZ_RASTER_TEXTURE || type == RZ_RASTER_CAMERA_TEXTURE;
}

}  // namespace

// The pointer is borrowed: no reference is added, unlike in RzD3D9RasterTargetSurface. A negative
// extension offset means there is no driver data to read.
IDirect3DBaseTexture9 *RzD3D9RasterStageTexture(RzDeviceRaster *raster) {
    RzDeviceRaster *top = TopLevel(raster);
    if (RzD3D9RasterExtensionOffset < 0 || !HoldsTexture(top)) {
        return nullptr;
    }
    return static_cast<IDirect3DBaseTexture9 *>(RzD3D9RasterExt(top)->resource);
}

RzBool RzD3D9RasterUsesAlpha(RzDeviceRaster *raster) {
    if (RzD3D9RasterExtensionOffset < 0) {
        return 0;
    }
    return RzD3D9RasterExt(TopLevel(raster))->alpha ? 1 : 0;
}

// The result is -1 when the raster has no palette, so 0 remains a usable number.
RzInt32 RzD3D9RasterPaletteNumber(RzDeviceRaster *raster) {
    if (RzD3D9RasterExtensionOffset < 0) {
        return -1;
    }
    const RzD3D9PaletteRecord *palette = RzD3D9RasterExt(TopLevel(raster))->palette;
    return palette != nullptr ? static_cast<RzInt32>(palette->number) : -1;
}

// A surface returned from here carries a reference that the caller must release.
IDirect3DSurface9 *RzD3D9RasterTargetSurface(RzDeviceRaster *raster) {
    RzDeviceRaster *top = TopLevel(raster);
    if (RzD3D9RasterExtensionOffset < 0) {
        return nullptr;
    }
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(top);
    if (ext->resource == nullptr) {
        return nullptr;
    }
    IDirect3DSurface9 *surface = nullptr;
    if (!HoldsTexture(top)) {
        surface = static_cast<IDirect3DSurface9 *>(ext->resource);
        // Added by hand to match the two texture branches, where Direct3D adds the reference
        // itself.
        surface->AddRef();
        return surface;
    }
    if (ext->cube & 0x0F) {
        IDirect3DCubeTexture9 *cube = static_cast<IDirect3DCubeTexture9 *>(ext->resource);
        // The face sits above the low four bits, and the remainder keeps it within the six faces:
        // 0x31 gives face 3.
        const D3DCUBEMAP_FACES face = static_cast<D3DCUBEMAP_FACES>((ext->cube >> 4) % 6);
        return SUCCEEDED(cube->GetCubeMapSurface(face, 0, &surface)) ? surface : nullptr;
    }
    IDirect3DTexture9 *texture = static_cast<IDirect3DTexture9 *>(ext->resource);
    return SUCCEEDED(texture->GetSurfaceLevel(0, &surface)) ? surface : nullptr;
}

// Filter and addressing come back packed in one word. The raster is borrowed from the texture.
RzDeviceRaster *RzD3D9NamedTextureFacts(RzNamedTexture *texture, RzUInt32 *filterAndAddress) {
    *filterAndAddress = texture->filterAddressing;
    return texture->raster;
}

// Without a current camera the result is 0 and both outputs keep their old values.
RzBool RzD3D9CurrentCameraFogRange(RzReal *start, RzReal *end) {
    const RzCamera *camera = RzEngineInstance->curCamera;
    if (camera == nullptr) {
        return 0;
    }
    *start = camera->fogPlane;
    *end = camera->farPlane;
    return 1;
}
