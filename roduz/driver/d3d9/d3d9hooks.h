// Functions of the driver's other modules that the device calls at start,
// stop and around a reset, and the standard functions it hands the engine.
// Each module defines its own.
#ifndef D3D9HOOKS_H
#define D3D9HOOKS_H

#include "badevice.h"

// Rasters whose Direct3D objects live in the default pool (and palettised
// textures): the list opens at device start (1 / 0) and closes at stop; its
// rasters release their video memory before a reset and re-create it after
// (1 when everything came back).
RzBool RzD3D9RasterListOpen(void);
void RzD3D9RasterListClose(void);
void RzD3D9RasterReleaseVideoMemory(void);
RzBool RzD3D9RasterRestoreVideoMemory(void);

// Immediate 2D buffers (device start and after every reset: 1 / 0; released
// at stop and before every reset) and the buffers of the immediate 3D
// no-light submit node (re-created after a reset, released before it).
RzBool RzD3D9Im2DOpen(void);
void RzD3D9Im2DClose(void);
RzBool RzD3D9Im3DSubmitCreate(void);
void RzD3D9Im3DSubmitRelease(void);

// The immediate 2D entries of the device block.
RzBool RzD3D9Im2DRenderLine(const void *vertices, RzInt32 numVertices, RzInt32 v1, RzInt32 v2);
RzBool RzD3D9Im2DRenderTriangle(const void *vertices, RzInt32 numVertices, RzInt32 v1, RzInt32 v2, RzInt32 v3);
RzBool RzD3D9Im2DRenderPrimitive(RzInt32 primType, const void *vertices, RzInt32 numVertices);
RzBool RzD3D9Im2DRenderIndexedPrimitive(RzInt32 primType, const void *vertices, RzInt32 numVertices,
                                        const RzUInt16 *indices, RzInt32 numIndices);

// Standard functions of the raster, conversion and native-texture modules,
// by slot (see RzStandardFuncSlot).
RzBool RzD3D9PixelFromColour(void *out, void *in, RzInt32 n);      // 2
RzBool RzD3D9ColourFromPixel(void *out, void *in, RzInt32 n);      // 3
RzBool RzD3D9RasterCreate(void *out, void *in, RzInt32 n);         // 4
RzBool RzD3D9RasterDestroy(void *out, void *in, RzInt32 n);        // 5
RzBool RzD3D9RasterToImage(void *out, void *in, RzInt32 n);        // 6
RzBool RzD3D9ImageToRaster(void *out, void *in, RzInt32 n);        // 7
RzBool RzD3D9StandardIdentity(void *out, void *in, RzInt32 n);     // 8
RzBool RzD3D9ImageRasterFormat(void *out, void *in, RzInt32 n);    // 9
RzBool RzD3D9SetRasterContext(void *out, void *in, RzInt32 n);     // 11
RzBool RzD3D9RasterSubRaster(void *out, void *in, RzInt32 n);      // 12
RzBool RzD3D9RasterClearRect(void *out, void *in, RzInt32 n);      // 13
RzBool RzD3D9RasterClear(void *out, void *in, RzInt32 n);          // 14
RzBool RzD3D9RasterLock(void *out, void *in, RzInt32 n);           // 15
RzBool RzD3D9RasterUnlock(void *out, void *in, RzInt32 n);         // 16
RzBool RzD3D9RasterRender(void *out, void *in, RzInt32 n);         // 17
RzBool RzD3D9RasterRenderScaled(void *out, void *in, RzInt32 n);   // 18
RzBool RzD3D9RasterRenderFast(void *out, void *in, RzInt32 n);     // 19
RzBool RzD3D9PaletteLock(void *out, void *in, RzInt32 n);          // 23
RzBool RzD3D9PaletteUnlock(void *out, void *in, RzInt32 n);        // 24
RzBool RzD3D9NativeTextureSize(void *out, void *in, RzInt32 n);    // 25
RzBool RzD3D9NativeTextureRead(void *out, void *in, RzInt32 n);    // 26
RzBool RzD3D9NativeTextureWrite(void *out, void *in, RzInt32 n);   // 27
RzBool RzD3D9RasterMipLevelCount(void *out, void *in, RzInt32 n);  // 28

#endif
