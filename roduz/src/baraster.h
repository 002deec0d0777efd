// Rasters: blocks of pixels that the device owns (textures, camera colour and
// depth buffers, sub-rectangles of other rasters). Every pixel operation goes
// through the device standard functions of the engine context; this layer
// keeps the records, their pool and the plug-in data of the raster class.
#ifndef BARASTER_H
#define BARASTER_H

#include "rztypes.h"
#include "plcore/batkreg.h"

struct RzPixelImage;

// Raster types (bits 0 to 2 of a creation word).
enum RzRasterType : RzUInt8 {
    RZ_RASTER_NORMAL = 0,
    RZ_RASTER_DEPTH_BUFFER = 1,
    RZ_RASTER_CAMERA = 2,
    RZ_RASTER_TEXTURE = 4,
    RZ_RASTER_CAMERA_TEXTURE = 5,
};
#define RZ_RASTER_TYPE_MASK 0x07

// Creation flags (bits 3 to 7 of a creation word).
#define RZ_RASTER_CREATION_FLAGS_MASK 0xF8
#define RZ_RASTER_DONT_ALLOCATE 0x80  // made without pixels (sub-rasters, surfaces made later)

// Private flags.
#define RZ_RASTER_PRIVATE_GAMMA 0x01
#define RZ_RASTER_PRIVATE_LOCKED_READ 0x02
#define RZ_RASTER_PRIVATE_LOCKED_WRITE 0x04
#define RZ_RASTER_PRIVATE_PALETTE_LOCKED_READ 0x08
#define RZ_RASTER_PRIVATE_PALETTE_LOCKED_WRITE 0x10

// Format byte: low nibble pixel format, high nibble options.
enum RzRasterPixelFormat : RzUInt8 {
    RZ_RASTER_FORMAT_DEFAULT = 0,
    RZ_RASTER_FORMAT_1555 = 1,
    RZ_RASTER_FORMAT_565 = 2,
    RZ_RASTER_FORMAT_4444 = 3,
    RZ_RASTER_FORMAT_LUM8 = 4,
    RZ_RASTER_FORMAT_8888 = 5,
    RZ_RASTER_FORMAT_888 = 6,
    RZ_RASTER_FORMAT_16 = 7,
    RZ_RASTER_FORMAT_24 = 8,
    RZ_RASTER_FORMAT_32 = 9,
    RZ_RASTER_FORMAT_555 = 10,
};
#define RZ_RASTER_FORMAT_PIXEL_MASK 0x0F
#define RZ_RASTER_FORMAT_AUTO_MIPMAP 0x10
#define RZ_RASTER_FORMAT_PAL8 0x20
#define RZ_RASTER_FORMAT_PAL4 0x40
#define RZ_RASTER_FORMAT_MIPMAP 0x80

// The same bits as they sit in a creation word (format byte << 8).
#define RZ_RASTER_CREATE_AUTO_MIPMAP 0x1000
#define RZ_RASTER_CREATE_PAL8 0x2000
#define RZ_RASTER_CREATE_PAL4 0x4000
#define RZ_RASTER_CREATE_MIPMAP 0x8000

// Lock modes (a level lock passes mode + 256 * level to the device).
enum RzRasterLockMode : RzInt32 {
    RZ_RASTER_LOCK_WRITE = 1,
    RZ_RASTER_LOCK_READ = 2,
    RZ_RASTER_LOCK_NO_FETCH = 4,
};

struct RzDeviceRaster {
    RzDeviceRaster *parent;  // top-level raster whose pixels this one shows; itself when top-level
    RzUInt8 *pixels;         // the locked level's pixels, null while unlocked
    RzUInt8 *palette;        // the locked palette, null while not locked
    RzInt32 width;
    RzInt32 height;
    RzInt32 depth;
    RzInt32 stride;          // bytes per row of the locked level, 0 while unlocked
    RzInt16 offsetX;         // position inside the top-level raster
    RzInt16 offsetY;
    RzUInt8 type;
    RzUInt8 creationFlags;
    RzUInt8 privateFlags;
    RzUInt8 format;
    RzInt32 savedWidth;      // top level's size while a lower level is locked
    RzInt32 savedHeight;
};

struct RzRasterRect {
    RzInt32 x;
    RzInt32 y;
    RzInt32 width;
    RzInt32 height;
};

// The raster registry (plug-in data on every raster; the Direct3D 9 driver
// registers its extension on it at boot).
RzExtensionRegistry *RzDeviceRasterRegistry(void);
// Reserves plug-in data on every raster (before the engine opens): offset or -1.
RzInt32 RzDeviceRasterAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                   RzExtensionDestructor destructor, RzExtensionCopy copy);
// Offset of a plug-in's data on rasters, or -1.
RzInt32 RzDeviceRasterExtensionOffset(RzInt32 pluginId);
// Pool parameters used at the next module open (defaults 128 and 1).
void RzDeviceRasterSetPoolParameters(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks);

// A raster made by the device (slot 4) for the creation word: type |
// creation flags | format byte << 8. The plug-in constructors run before the
// device fills the raster, so the driver's own data that it writes is kept.
// Null when no entry is left (0x80000013), a constructor failed, or the
// device refused (the device records why). Delete with RzDeviceRasterDelete.
RzDeviceRaster *RzDeviceRasterNew(RzInt32 width, RzInt32 height, RzInt32 depth, RzInt32 creationWord);
// The device releases the raster (slot 5), then the plug-in destructors run
// and the record goes back to the pool. 1 (also for null).
RzBool RzDeviceRasterDelete(RzDeviceRaster *raster);
// Locks a mip level (slot 15): the pixels, or null.
RzUInt8 *RzDeviceRasterLock(RzDeviceRaster *raster, RzUInt8 level, RzInt32 lockMode);
// Unlocks (slot 16): the raster or null.
RzDeviceRaster *RzDeviceRasterUnlock(RzDeviceRaster *raster);
// Locks the palette (slot 23): the palette, or null.
RzUInt8 *RzDeviceRasterLockPalette(RzDeviceRaster *raster, RzInt32 lockMode);
// Unlocks the palette (slot 24) and clears the palette lock flags: the raster or null.
RzDeviceRaster *RzDeviceRasterUnlockPalette(RzDeviceRaster *raster);
// Mip levels: 1 without the mip-level format bit, else the device's count
// (slot 28); -1 when the device fails.
RzInt32 RzDeviceRasterMipLevelCount(RzDeviceRaster *raster);
// Advances the resource arena's frame and shows the raster (slot 20).
RzDeviceRaster *RzDeviceRasterShow(RzDeviceRaster *raster, void *deviceData, RzInt32 flags);
// Makes a raster created without pixels (creation flag 0x80) show the
// rectangle of a parent (slot 12). The raster, or null without an error when
// it was created with pixels or the device refused.
RzDeviceRaster *RzDeviceRasterCarve(RzDeviceRaster *raster, RzDeviceRaster *parent, const RzRasterRect *rect);
// The raster in the current-context slot (a placeholder while none is set).
RzDeviceRaster *RzDeviceRasterCurrentContext(void);
// Builds the lower mip levels through the texture module's mip-building
// callback. 1 / 0.
RzBool RzDeviceRasterBuildMipLevels(RzDeviceRaster *raster, RzPixelImage *image);

#endif
