// Stand-in for the Direct3D 9 raster module until it is built: registers
// the raster extension (cleared records; the destructor releases a camera's
// swap chain), keeps an empty raster list, and answers every raster standard
// function with failure.
#include <cstring>

#include "d3d9hooks.h"
#include "d3d9rasterext.h"
#include "rzmodules.h"

// Gives the engine a per-raster Direct3D 9 record and answers the driver's raster calls without
// doing raster work. RzD3D9RasterAttach registers the record's size with its init and done
// callbacks, and keeps the offset at which the engine places it in a raster. That offset is
// negative until registration succeeds. The calls for destroying a raster, setting the raster
// context and opening or restoring the list report success, so callers can go on.
RzInt32 RzD3D9RasterExtensionOffset = -1;

static void *ExtensionInit(void *object, RzInt32 offset, RzInt32) {
    RzD3D9RasterExtension *ext = RZ_EXT_DATA(object, offset, RzD3D9RasterExtension);
    // The whole record is zeroed first, so lockedLevel has to be set afterwards; the null
    // swapChain is what lets ExtensionDone skip rasters that never got one.
    std::memset(ext, 0, sizeof(*ext));
    ext->lockedLevel = 255;
    return object;
}

static void *ExtensionDone(void *object, RzInt32 offset, RzInt32) {
    RzD3D9RasterExtension *ext = RZ_EXT_DATA(object, offset, RzD3D9RasterExtension);
    if (ext->swapChain != nullptr) {
        ext->swapChain->Release();
        ext->swapChain = nullptr;
    }
    return object;
}

RzBool RzD3D9RasterAttach(void) {
    RzD3D9RasterExtensionOffset = RzDeviceRasterAddExtension(sizeof(RzD3D9RasterExtension), RZ_ID_D3D9_RASTER_EXT,
                                                             ExtensionInit, ExtensionDone, nullptr);
    // A negative offset means the engine refused the extension, and attaching then fails with 0.
    return RzD3D9RasterExtensionOffset >= 0;
}

RzBool RzD3D9RasterListOpen(void) { return 1; }
void RzD3D9RasterListClose(void) {}
void RzD3D9RasterReleaseVideoMemory(void) {}
RzBool RzD3D9RasterRestoreVideoMemory(void) { return 1; }

RzBool RzD3D9PixelFromColour(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9ColourFromPixel(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9RasterCreate(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9RasterDestroy(void *, void *, RzInt32) { return 1; }
RzBool RzD3D9RasterToImage(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9ImageToRaster(void *, void *, RzInt32) { return 0; }
// Stores the input pointer itself, not what it points to, so `out` must have room for one pointer.
RzBool RzD3D9StandardIdentity(void *out, void *in, RzInt32) {
    *static_cast<void **>(out) = in;
    return 1;
}
RzBool RzD3D9ImageRasterFormat(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9SetRasterContext(void *, void *, RzInt32) { return 1; }
RzBool RzD3D9RasterSubRaster(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9RasterClearRect(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9RasterClear(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9RasterLock(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9RasterUnlock(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9RasterRender(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9RasterRenderScaled(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9RasterRenderFast(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9PaletteLock(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9PaletteUnlock(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9RasterMipLevelCount(void *, void *, RzInt32) { return 0; }
