// How the Direct3D 9 driver makes the device objects behind the engine's
// rasters (standard functions 4, 5, 8, 12 and 28): plain, cube, palette and
// render-target textures and depth buffers; rasters of a chosen Direct3D
// format; remaking a raster in a plain colour format; and dropping and
// remaking the default-pool rasters around a device reset.
#include <cstring>
#include <initializer_list>

#include "baimage.h"
#include "baimras.h"
#include "d3d9device.h"
#include "d3d9hooks.h"
#include "d3d9rastpriv.h"
#include "d3d9rendst.h"
#include "rzmodules.h"

namespace {

const RzMemoryHint kDriverHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_D3D9_DRIVER);
const RzMemoryHint kScratchHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZ_ID_D3D9_DRIVER);

const char kTooBig[] = "Camera raster is too big.";
const char kPaletteFormats[] = "Palletized texture can only be rzRASTERFORMAT888 or rzRASTERFORMAT8888.";
const char kTextureFailed[] = "Failed to create texture.";
const char kCameraTexturePalette[] = "rzRASTERTYPECAMERATEXTURE can not be palletized.";
const char kOutOfVideoMemory[] = "Out of video memory. Failed to create raster.";
const char kRasterFailed[] = "Failed to create raster.";

// The raster list: newest first.
struct ListNode {
    // The list borrows this pointer. Removing an entry frees the node and leaves the raster alone,
    // so a raster has to leave the list before its own memory goes.
    RzDeviceRaster *raster;
    ListNode *next;
};
// Null while the list is closed, and RzD3D9RasterListAdd fails in that state.
RzEntryPool *gListPool = nullptr;
ListNode *gListHead = nullptr;

// Palette records and the numbers given back for reuse.
RzEntryPool *gPalettePool = nullptr;
// A stack of palette numbers: the entries below gFreeCount are valid and the last one given back
// is the first reused.
RzUInt16 *gFreeNumbers = nullptr;
RzInt32 gFreeCount = 0;
RzInt32 gFreeCapacity = 0;
// The lowest palette number not yet handed out. It grows only when the stack of returned numbers
// is empty.
RzUInt32 gNextNumber = 0;
// Counted in entries, so the stack's capacity goes 0, 512, 1024 and so on.
const RzInt32 kNumberStackGrowth = 512;

inline RzD3D9RasterExtension *Ext(RzDeviceRaster *raster) { return RzD3D9RasterExt(raster); }

// How often managed resources have been evicted.
RzUInt32 gEvictions = 0;

// Evictions in this driver code go through here so that the counter stays in step.
// RzD3D9RasterRemakeDeviceMips compares it with the count kept in each raster to learn whether an
// eviction has happened since it last looked.
void EvictManaged(IDirect3DDevice9 *device) {
    device->EvictManagedResources();
    ++gEvictions;
}

// The creation word carries the raster's format byte from bit 8 upward. The pixel format sits in
// the low part of that byte and the option flags in its high four bits.
inline RzInt32 Nibble(RzInt32 word) { return (word >> 8) & RZ_RASTER_FORMAT_PIXEL_MASK; }
// Gives 0 for a nibble beyond the table, which callers treat as a format that does not exist.
inline RzUInt32 NibbleFormat(RzInt32 nibble) {
    return nibble < RZ_RASTER_FORMAT_COUNT ? RzRasterFormatTable[nibble].d3dFormat : 0;
}
// Nibble 0 means that no pixel format was asked for, so it does not count as held whatever the
// table says.
inline RzBool Held(RzInt32 nibble) { return nibble != 0 && RzD3D9TextureFormatOk(NibbleFormat(nibble)); }

RzBool RaiseCreate(void) { return RzErrorFalse(RZ_ERR_RASTER_CREATE); }

// The nibble of the display format (0 when the driver draws to no such
// raster format).
RzInt32 DisplayNibble(void) { return (RzD3D9FormatInfoOf(RzD3D9DisplayFormat()).formatWord >> 8) & 0x0F; }

// A client rectangle starts at 0, 0, so its right and bottom edges are the width and height. On
// failure the outputs are left untouched, and RestoreRaster relies on that to keep a raster's old
// size.
bool ClientSize(HWND window, RzInt32 *width, RzInt32 *height) {
    RECT client;
    if (window == nullptr || !GetClientRect(window, &client)) {
        return false;
    }
    *width = client.right;
    *height = client.bottom;
    return true;
}

// Step 2 of creation for colour rasters: the pixel format, the depth and
// whether the device makes the mip levels.
RzBool SettleTextureFormat(RzDeviceRaster *raster, RzInt32 word) {
    RzD3D9RasterExtension *ext = Ext(raster);
    const bool pal8 = (word & RZ_RASTER_CREATE_PAL8) != 0;
    const bool pal4 = (word & RZ_RASTER_CREATE_PAL4) != 0;
    // Without this capability palette entries cannot carry alpha, so an 8888 palette is refused
    // and 888 becomes the default.
    const bool alphaPalettes = (RzD3D9State.caps.TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE) != 0;
    RzInt32 nibble = Nibble(word);
    if (pal4) {
        // The device has no 4-bit palettes; the format choice turns them
        // into 8-bit ones before a raster is made.
        return RaiseCreate();
    }
    if (nibble == 0) {
        if (pal8) {
            if (!RzD3D9TextureFormatOk(D3DFMT_P8)) {
                return RaiseCreate();
            }
            // For a palettised raster the nibble describes the palette entries, while the depth of
            // 8 describes the indices stored in the texture.
            nibble = alphaPalettes ? RZ_RASTER_FORMAT_8888 : RZ_RASTER_FORMAT_888;
            raster->depth = 8;
        } else if (RzD3D9DisplayDepth() > 16 && Held(RZ_RASTER_FORMAT_8888)) {
            // On a 32-bit display with 8888 textures this is the choice. On a 16-bit display the
            // branch below takes 4444 if the device holds it, and 1555 otherwise.
            nibble = RZ_RASTER_FORMAT_8888;
            raster->depth = 32;
        } else {
            // 1555 is taken without a check. If the device lacks it, the failure shows up when
            // TextureCreate asks for the texture.
            nibble = Held(RZ_RASTER_FORMAT_4444) ? RZ_RASTER_FORMAT_4444 : RZ_RASTER_FORMAT_1555;
            raster->depth = 16;
        }
    } else if (pal8) {
        // 888 entries need no capability, but 8888 entries need alpha palettes. The device must
        // also hold the P8 texture format in both cases.
        const bool formatOk =
            nibble == RZ_RASTER_FORMAT_888 || (nibble == RZ_RASTER_FORMAT_8888 && alphaPalettes);
        if (!formatOk || !RzD3D9TextureFormatOk(D3DFMT_P8)) {
            return RaiseCreate();
        }
        raster->depth = 8;
    } else {
        // A depth format can be used as a texture too, but it is checked through a different query
        // because it is created with depth-stencil usage.
        const RzUInt32 format = NibbleFormat(nibble);
        const RzBool held = format != 0 && (RzD3D9IsDepthFormat(format) ? RzD3D9DepthTextureFormatOk(format)
                                                                         : RzD3D9TextureFormatOk(format));
        if (!held) {
            return RaiseCreate();
        }
        raster->depth = RzRasterFormatTable[nibble].bits;
    }
    // Device-made levels need both flags: the mipmap flag alone asks for levels that the
    // application fills in. Palettised textures are left out.
    if (!pal8 && (word & (RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP)) ==
                     (RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP) &&
        RzD3D9AutoMipFormatOk(NibbleFormat(nibble))) {
        // TextureCreate reads this field to decide whether to ask for D3DUSAGE_AUTOGENMIPMAP, so
        // it has to be set before the texture is made.
        ext->mipAndCompression |= 1;
    }
    // Keeps the option bits and puts in the settled pixel format. A format byte of 0x80 with a
    // chosen nibble of 5 becomes 0x85.
    raster->format = static_cast<RzUInt8>(((word >> 8) & 0xF0) | nibble);
    return 1;
}

// Fills in the raster's format and depth by type, before any Direct3D object exists. An explicit
// pixel format that does not suit the type is an error; nibble 0 leaves the choice to the driver.
RzBool SettleFormat(RzDeviceRaster *raster, RzInt32 word) {
    const RzInt32 nibble = Nibble(word);
    const RzUInt8 options = static_cast<RzUInt8>((word >> 8) & 0xF0);
    switch (RzD3D9RasterTypeOf(raster)) {
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE:
        return SettleTextureFormat(raster, word);
    case RZ_RASTER_DEPTH_BUFFER: {
        const RzInt32 zDepth = RzD3D9State.zBufferDepth;
        // Only two depth formats are recorded: a device depth of 16 gives the 16-bit one and any
        // other depth gives the 32-bit one.
        const RzInt32 own = zDepth == 16 ? RZ_RASTER_FORMAT_16 : RZ_RASTER_FORMAT_32;
        // A depth buffer cannot differ from the device's depth. An explicit format passes only as
        // 16 on a 16-bit device depth or 32 on a 32-bit one.
        if (nibble != 0 && !(nibble == RZ_RASTER_FORMAT_16 && zDepth == 16) &&
            !(nibble == RZ_RASTER_FORMAT_32 && zDepth == 32)) {
            return RaiseCreate();
        }
        raster->format = static_cast<RzUInt8>(options | own);
        raster->depth = zDepth == 16 ? 16 : 32;
        return 1;
    }
    case RZ_RASTER_CAMERA: {
        const RzInt32 display = DisplayNibble();
        // A camera raster shows the display's back buffer, so the display format is the only one
        // it can have.
        if (nibble != 0 && nibble != display) {
            return RaiseCreate();
        }
        raster->format = static_cast<RzUInt8>(options | display);
        raster->depth = RzD3D9DisplayDepth();
        return 1;
    }
    case RZ_RASTER_CAMERA_TEXTURE: {
        RzInt32 chosen = nibble;
        // With no format asked for, a 16-bit display gives 565. Any other display gives 888 if
        // X8R8G8B8 can be a render target, and 565 if not.
        if (chosen == 0) {
            if (RzD3D9DisplayDepth() == 16) {
                chosen = RZ_RASTER_FORMAT_565;
            } else {
                chosen = RzD3D9TargetTextureFormatOk(D3DFMT_X8R8G8B8) ? RZ_RASTER_FORMAT_888 : RZ_RASTER_FORMAT_565;
            }
        } else if (NibbleFormat(chosen) == 0 || !RzD3D9TargetTextureFormatOk(NibbleFormat(chosen))) {
            return RaiseCreate();
        }
        raster->format = static_cast<RzUInt8>(options | chosen);
        raster->depth = RzRasterFormatTable[chosen].bits;
        if ((word & (RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP)) ==
                (RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP) &&
            RzD3D9AutoMipTargetFormatOk(NibbleFormat(chosen))) {
            // The same two-flag rule as for plain textures, but checked against render-target
            // formats. RzD3D9CameraTextureCreate reads the result.
            Ext(raster)->mipAndCompression |= 1;
        }
        return 1;
    }
    default:
        return RaiseCreate();
    }
}

// A texture, cube texture, palettised texture or depth texture for a colour
// raster whose format is settled.
RzBool TextureCreate(RzDeviceRaster *raster, RzInt32 word) {
    RzD3D9DriverState &s = RzD3D9State;
    RzD3D9RasterExtension *ext = Ext(raster);
    const RzInt32 nibble = raster->format & RZ_RASTER_FORMAT_PIXEL_MASK;
    RzUInt32 format = NibbleFormat(nibble);
    RzD3D9PaletteRecord *palette = nullptr;
    if (raster->format & (RZ_RASTER_FORMAT_PAL8 | RZ_RASTER_FORMAT_PAL4)) {
        // Palette entries are stored as 888 or 8888 colours, so no other pixel format makes sense
        // beside a palette flag.
        if (nibble != RZ_RASTER_FORMAT_888 && nibble != RZ_RASTER_FORMAT_8888) {
            return RzD3D9RasterFail(kPaletteFormats);
        }
        palette = RzD3D9PaletteRecordTake();
        if (palette == nullptr) {
            return RzErrorFalse(RZ_ERR_NO_MEMORY);
        }
        // The texture itself holds 8-bit indices. The nibble in raster->format goes on describing
        // the palette's colours.
        format = D3DFMT_P8;
    }
    if (s.device == nullptr) {
        // The record may be null here, which RzD3D9PaletteRecordGive accepts.
        RzD3D9PaletteRecordGive(palette);
        return RzD3D9RasterFail(kTextureFailed);
    }
    // Taken from the nibble and not from the Direct3D format, so that a P8 texture reports whether
    // its palette has alpha.
    ext->alpha = RzRasterFormatTable[nibble].alpha;
    // The sizes are passed by address and may be changed, so the creation calls below must read
    // them from the raster after this line.
    RzD3D9TextureSizeFit(&raster->width, &raster->height, word);
    // Zero levels asks Direct3D for the full chain down to 1 by 1. A 64 by 64 texture then gets 7
    // levels.
    const UINT levels = (raster->format & RZ_RASTER_FORMAT_MIPMAP) ? 0 : 1;
    const DWORD usage = (ext->mipAndCompression & RZ_D3D9_DEVICE_MIPS) ? D3DUSAGE_AUTOGENMIPMAP : 0;
    HRESULT hr;
    IUnknown *resource = nullptr;
    if (ext->cube & RZ_D3D9_CUBE_MAP) {
        // Cube faces are square, so the raster's width is the edge length and its height is not
        // used.
        IDirect3DCubeTexture9 *cube = nullptr;
        hr = s.device->CreateCubeTexture(raster->width, levels, usage, static_cast<D3DFORMAT>(format),
                                         D3DPOOL_MANAGED, &cube, nullptr);
        resource = cube;
    } else if (RzD3D9IsDepthFormat(format)) {
        // Direct3D 9 does not allow depth-stencil usage in the managed pool. The texture therefore
        // lives in the default pool with a single level, and has to be on the raster list so that
        // it can be dropped and remade around a reset.
        IDirect3DTexture9 *texture = nullptr;
        hr = s.device->CreateTexture(raster->width, raster->height, 1, D3DUSAGE_DEPTHSTENCIL,
                                     static_cast<D3DFORMAT>(format), D3DPOOL_DEFAULT, &texture, nullptr);
        resource = texture;
    } else {
        // Managed textures keep a system-memory copy and survive a device reset, so a colour
        // texture without a palette needs no place on the raster list.
        IDirect3DTexture9 *texture = nullptr;
        hr = s.device->CreateTexture(raster->width, raster->height, levels, usage, static_cast<D3DFORMAT>(format),
                                     D3DPOOL_MANAGED, &texture, nullptr);
        resource = texture;
    }
    if (FAILED(hr) || resource == nullptr) {
        RzD3D9PaletteRecordGive(palette);
        return RzD3D9RasterFail(kTextureFailed);
    }
    ext->resource = resource;
    ext->palette = palette;
    ext->format = format;
    return 1;
}

// The depth-stencil format for depth buffers of the device's depth.
D3DFORMAT DepthBufferFormat(void) {
    const RzD3D9DriverState &s = RzD3D9State;
    // A format passes only if the adapter can make depth-stencil surfaces of it and it can be
    // paired with a render target in the display's format.
    auto valid = [&s](D3DFORMAT format) {
        return s.direct3D != nullptr &&
               SUCCEEDED(s.direct3D->CheckDeviceFormat(s.adapter, s.deviceType, RzD3D9DisplayFormat(),
                                                       D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format)) &&
               SUCCEEDED(s.direct3D->CheckDepthStencilMatch(s.adapter, s.deviceType, RzD3D9DisplayFormat(),
                                                            RzD3D9DisplayFormat(), format));
    };
    if (s.zBufferDepth == 16) {
        return valid(D3DFMT_D15S1) ? D3DFMT_D15S1 : D3DFMT_D16;
    }
    // The first match wins, so the order is a preference: 8 stencil bits, then 4, then a 32-bit
    // depth format without stencil.
    for (D3DFORMAT format : {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32}) {
        if (valid(format)) {
            return format;
        }
    }
    // Returned without a check. If the device refuses it, DepthSurfaceCreate reports the failure.
    return D3DFMT_D24X8;
}

// A depth-stencil surface of the raster's size.
RzBool DepthSurfaceCreate(RzDeviceRaster *raster) {
    RzD3D9DriverState &s = RzD3D9State;
    RzD3D9RasterExtension *ext = Ext(raster);
    if (s.device == nullptr) {
        return RzD3D9RasterFail(kRasterFailed);
    }
    const D3DFORMAT format = DepthBufferFormat();
    // The surface comes from the default pool. Pushing managed resources out first frees video
    // memory for it, and Direct3D uploads them again from their system copies when they are next
    // used.
    EvictManaged(s.device);
    IDirect3DSurface9 *surface = nullptr;
    // Direct3D needs a depth surface to have the same multisample settings as the render target it
    // is used with, so they are taken from the device's present parameters.
    const HRESULT hr = s.device->CreateDepthStencilSurface(raster->width, raster->height, format,
                                                           s.present.MultiSampleType, s.present.MultiSampleQuality,
                                                           FALSE, &surface, nullptr);
    if (FAILED(hr) || surface == nullptr) {
        return RzD3D9RasterFail(hr == D3DERR_OUTOFVIDEOMEMORY ? kOutOfVideoMemory : kRasterFailed);
    }
    ext->resource = surface;
    ext->format = format;
    ext->borrowedDepth = 0;
    return 1;
}

// A depth buffer the size of the window's client area shares the device's
// own depth surface; any other gets a surface of its own.
RzBool DepthBufferCreate(RzDeviceRaster *raster) {
    RzD3D9DriverState &s = RzD3D9State;
    RzD3D9RasterExtension *ext = Ext(raster);
    ext->alpha = 0;
    RzInt32 width = 0;
    RzInt32 height = 0;
    // Both dimensions must match exactly. A buffer that is smaller or larger than the client area
    // falls through to a surface of its own.
    if (ClientSize(s.window, &width, &height) && width == raster->width && height == raster->height &&
        s.deviceDepth != nullptr) {
        // The pointer is taken without adding a reference. The borrowedDepth flag keeps
        // ReleaseDeviceSide and RzD3D9RasterReleaseVideoMemory from releasing the device's
        // surface.
        ext->resource = s.deviceDepth;
        ext->format = s.present.AutoDepthStencilFormat;
        ext->borrowedDepth = 1;
        return 1;
    }
    return DepthSurfaceCreate(raster);
}

// Releases the Direct3D objects and the palette of a raster (not the swap
// chain, which the extension's destructor releases).
void ReleaseDeviceSide(RzDeviceRaster *raster) {
    RzD3D9RasterExtension *ext = Ext(raster);
    if (ext->palette != nullptr) {
        RzD3D9PaletteRecordGive(ext->palette);
        ext->palette = nullptr;
    }
    // A camera raster's surface is the device's or its swap chain's back
    // buffer, held without a reference.
    if (ext->resource != nullptr && !ext->borrowedDepth && RzD3D9RasterTypeOf(raster) != RZ_RASTER_CAMERA) {
        ext->resource->Release();
    }
    // Cleared for borrowed and camera surfaces as well, so the raster keeps no pointer to an
    // object it does not own.
    ext->resource = nullptr;
    ext->borrowedDepth = 0;
}

// Whether the raster belongs on the list: its objects live in the default
// pool, it has a palette, or it is a camera raster.
bool BelongsOnList(RzDeviceRaster *raster) {
    RzD3D9RasterExtension *ext = Ext(raster);
    switch (RzD3D9RasterTypeOf(raster)) {
    case RZ_RASTER_CAMERA:
        return true;
    case RZ_RASTER_DEPTH_BUFFER:
    case RZ_RASTER_CAMERA_TEXTURE:
        // A raster made without pixels has no object to lose in a reset and stays off the list.
        return ext->resource != nullptr;
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE:
        // A palettised texture is itself managed, but the device's palette entries have to be sent
        // again after a reset, and the list is how RestoreRaster finds them.
        return ext->palette != nullptr || (ext->resource != nullptr && RzD3D9IsDepthFormat(ext->format));
    default:
        return false;
    }
}

// Puts the raster on the list when it belongs there; on failure its device
// side is released.
RzBool ListIfNeeded(RzDeviceRaster *raster) {
    if (!BelongsOnList(raster) || RzD3D9RasterListAdd(raster)) {
        return 1;
    }
    ReleaseDeviceSide(raster);
    return RzErrorFalse(RZ_ERR_NO_MEMORY);
}

// Steps 2 to 4 of creation without the list: the format and, unless the
// raster is made without pixels, its Direct3D object.
RzBool CreateDeviceSide(RzDeviceRaster *raster, RzInt32 word) {
    if (!SettleFormat(raster, word)) {
        return 0;
    }
    RzD3D9RasterExtension *ext = Ext(raster);
    const RzUInt8 type = RzD3D9RasterTypeOf(raster);
    // An empty raster counts as a success without an object. The flag records that it has no
    // pixels, and the depth is given a nonzero value.
    if (raster->width == 0 || raster->height == 0) {
        raster->creationFlags |= RZ_RASTER_DONT_ALLOCATE;
        raster->stride = 0;
        if (raster->depth == 0) {
            raster->depth = 16;
        }
        return 1;
    }
    const bool allocate = (raster->creationFlags & RZ_RASTER_DONT_ALLOCATE) == 0;
    switch (type) {
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE:
        return allocate ? TextureCreate(raster, word) : 1;
    case RZ_RASTER_DEPTH_BUFFER:
        return allocate ? DepthBufferCreate(raster) : 1;
    case RZ_RASTER_CAMERA: {
        RzInt32 width = 0;
        RzInt32 height = 0;
        // Only a camera raster that allocates is held to the window. With an 800 by 600 client
        // area, 640 by 480 passes and 900 by 480 is refused. A failed size query is refused with
        // the same message.
        if (allocate && (!ClientSize(RzD3D9State.window, &width, &height) || raster->width > width ||
                         raster->height > height)) {
            return RzD3D9RasterFail(kTooBig);
        }
        const D3DFORMAT display = RzD3D9DisplayFormat();
        // Replaces the depth that SettleFormat wrote. The three 32-bit formats give 32, the range
        // from R5G6B5 to A1R5G5B5 gives 16, and anything else gives 0.
        raster->depth = (display == D3DFMT_A8R8G8B8 || display == D3DFMT_X8R8G8B8 || display == D3DFMT_A2R10G10B10)
                            ? 32
                            : (display >= D3DFMT_R5G6B5 && display <= D3DFMT_A1R5G5B5) ? 16 : 0;
        raster->stride = 0;
        raster->pixels = nullptr;
        // A camera raster has no storage of its own, so it is marked as made without pixels even
        // when the caller asked for them. No back buffer is attached at this point.
        raster->creationFlags |= RZ_RASTER_DONT_ALLOCATE;
        raster->savedWidth = raster->width;
        raster->savedHeight = raster->height;
        ext->format = display;
        ext->alpha = RzD3D9FormatInfoOf(display).alpha;
        return 1;
    }
    case RZ_RASTER_CAMERA_TEXTURE:
        return allocate ? RzD3D9CameraTextureCreate(raster, word) : 1;
    default:
        return RaiseCreate();
    }
}

// Every raster on the list, newest first.
template <typename F>
void EachListed(F visit) {
    for (ListNode *node = gListHead; node != nullptr; node = node->next) {
        visit(node->raster);
    }
}

// A new swap chain for a camera raster that had its own window, after a
// reset released the old one.
RzBool SwapChainRestore(RzDeviceRaster *raster) {
    RzD3D9DriverState &s = RzD3D9State;
    RzD3D9RasterExtension *ext = Ext(raster);
    // Starts as zeros, so a failed size query asks for a 0 by 0 swap chain and not one of an
    // undefined size.
    RECT client = {0, 0, 0, 0};
    GetClientRect(ext->window, &client);
    IDirect3DSwapChain9 *swapChain = nullptr;
    IDirect3DSurface9 *backBuffer = nullptr;
    D3DSURFACE_DESC desc;
    if (s.device == nullptr ||
        !RzD3D9NewWindowSwapChain(ext->window, client.right - client.left, client.bottom - client.top, &swapChain,
                                  &backBuffer, &desc)) {
        return 0;
    }
    // The swap chain keeps its back buffer alive; the raster holds it
    // without a reference, as the device does when it makes the chain.
    backBuffer->Release();
    const RzD3D9FormatInfo info = RzD3D9FormatInfoOf(desc.Format);
    ext->resource = backBuffer;
    ext->format = desc.Format;
    ext->alpha = info.alpha;
    ext->swapChain = swapChain;
    // Cleared only after the new chain exists. If the restore fails the flag stays set, and a
    // later restore tries again.
    ext->swapChainReleased = 0;
    raster->depth = info.bits;
    // Replaces the pixel format with the back buffer's and keeps the option bits in the high half.
    raster->format = static_cast<RzUInt8>((raster->format & 0xF0) | ((info.formatWord >> 8) & 0x0F));
    return 1;
}

// A camera raster on the device's window follows the back buffer: its size
// scales with the back buffer's against the mode the device had, and it
// takes the back buffer's format.
void CameraFollowBackBuffer(RzDeviceRaster *raster) {
    RzD3D9DriverState &s = RzD3D9State;
    D3DSURFACE_DESC desc;
    if (s.backBuffer == nullptr || FAILED(s.backBuffer->GetDesc(&desc))) {
        return;
    }
    const RzInt32 modeWidth = static_cast<RzInt32>(s.currentMode.width);
    const RzInt32 modeHeight = static_cast<RzInt32>(s.currentMode.height);
    // A raster 400 wide under an 800 wide mode becomes 400 * 1024 / 800 = 512 when the back buffer
    // is 1024 wide. A raster that already has the new width is left alone, and a mode width of 0
    // is skipped to avoid dividing by it. The 64-bit product keeps large sizes from overflowing.
    if (modeWidth != 0 && raster->width != static_cast<RzInt32>(desc.Width)) {
        raster->width = static_cast<RzInt32>(static_cast<RzInt64>(raster->width) * desc.Width / modeWidth);
    }
    // The height scales on its own, so the raster's proportions change when the back buffer's do.
    // Here 300 under a 600 high mode becomes 384 for a back buffer 768 high.
    if (modeHeight != 0 && raster->height != static_cast<RzInt32>(desc.Height)) {
        raster->height = static_cast<RzInt32>(static_cast<RzInt64>(raster->height) * desc.Height / modeHeight);
    }
    const RzD3D9FormatInfo info = RzD3D9FormatInfoOf(desc.Format);
    raster->depth = info.bits;
    raster->format = static_cast<RzUInt8>((raster->format & 0xF0) | ((info.formatWord >> 8) & 0x0F));
    RzD3D9RasterExtension *ext = Ext(raster);
    ext->format = desc.Format;
    ext->alpha = info.alpha;
}

// Remakes what RzD3D9RasterReleaseVideoMemory dropped for one raster, working from the size and
// format still stored in it. Returns 0 if the object, swap chain or palette could not be brought
// back.
RzBool RestoreRaster(RzDeviceRaster *raster) {
    RzD3D9DriverState &s = RzD3D9State;
    RzD3D9RasterExtension *ext = Ext(raster);
    switch (RzD3D9RasterTypeOf(raster)) {
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE: {
        RzBool ok = 1;
        // The record holds its own copy of the entries, so they can be sent to the device again
        // under the same number. A failure here is remembered while the texture below is still
        // handled.
        if (ext->palette != nullptr) {
            ok = SUCCEEDED(s.device->SetPaletteEntries(ext->palette->number,
                                                       reinterpret_cast<const PALETTEENTRY *>(ext->palette->entries)));
        }
        // Only depth textures were dropped. The stored size was already fitted when the raster was
        // first made, so it is used as it stands.
        if (RzD3D9IsDepthFormat(ext->format) && ext->resource == nullptr) {
            IDirect3DTexture9 *texture = nullptr;
            if (FAILED(s.device->CreateTexture(raster->width, raster->height, 1, D3DUSAGE_DEPTHSTENCIL,
                                               static_cast<D3DFORMAT>(ext->format), D3DPOOL_DEFAULT, &texture,
                                               nullptr))) {
                return 0;
            }
            ext->resource = texture;
        }
        return ok;
    }
    case RZ_RASTER_DEPTH_BUFFER:
        // A buffer that shares the device's depth surface also follows the window, so it takes the
        // new client size. If the window cannot be measured, it keeps the old one.
        if (ext->borrowedDepth) {
            RzInt32 width = raster->width;
            RzInt32 height = raster->height;
            ClientSize(s.window, &width, &height);
            raster->width = width;
            raster->height = height;
            ext->resource = s.deviceDepth;
            ext->format = s.present.AutoDepthStencilFormat;
            return s.deviceDepth != nullptr;
        }
        // A surface that is still there is kept; otherwise one is made in a freshly chosen format.
        return ext->resource != nullptr || DepthSurfaceCreate(raster);
    case RZ_RASTER_CAMERA:
        if (ext->swapChainReleased) {
            return SwapChainRestore(raster);
        }
        // Without a swap chain of its own the raster shows the device's back buffer, whose size
        // and format may have changed with the reset.
        if (ext->swapChain == nullptr) {
            CameraFollowBackBuffer(raster);
        }
        return 1;
    case RZ_RASTER_CAMERA_TEXTURE:
        // The creation word is rebuilt from the raster: the type in the low bits and the format
        // byte from bit 8. The choice of device-made levels is still in the extension.
        return ext->resource != nullptr || RzD3D9CameraTextureCreate(raster, raster->type | (raster->format << 8));
    default:
        return 1;
    }
}

}  // namespace

// Makes Direct3D rebuild the lower levels of an auto-mipmapped texture after managed resources
// were evicted. It does the work at most once for each new eviction count.
void RzD3D9RasterRemakeDeviceMips(RzDeviceRaster *raster) {
    // A negative offset means that the extension is not registered with the raster records, so
    // there is nothing to read.
    if (RzD3D9RasterExtensionOffset < 0) {
        return;
    }
    // A sub-raster has no texture of its own, so the work is done on its parent.
    if (raster->parent != nullptr) {
        raster = raster->parent;
    }
    RzD3D9RasterExtension *ext = Ext(raster);
    // Equal counts mean that nothing has been evicted since this raster was last handled.
    if (!(ext->mipAndCompression & RZ_D3D9_DEVICE_MIPS) || ext->mipEvictions == gEvictions) {
        return;
    }
    // Only managed textures are restored after an eviction; a locked one
    // is unlocked by its owner, which marks the levels itself.
    const RzUInt8 type = raster->type & RZ_RASTER_TYPE_MASK;
    if (ext->resource == nullptr || (ext->cube & RZ_D3D9_CUBE_MAP) || ext->lockedSurface != nullptr ||
        (type != RZ_RASTER_NORMAL && type != RZ_RASTER_TEXTURE)) {
        return;
    }
    // Recorded before the lock, so a failed lock is not tried again until another eviction changes
    // the count.
    ext->mipEvictions = gEvictions;
    IDirect3DTexture9 *texture = static_cast<IDirect3DTexture9 *>(ext->resource);
    D3DLOCKED_RECT locked;
    // Locking the whole top level for writing marks it as changed even though no pixel is touched.
    // Direct3D then uploads it again and generates the lower levels from it.
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->UnlockRect(0);
    }
}

// ---------------------------------------------------------------------------
// Raster list and palette records

RzBool RzD3D9RasterListOpen(void) {
    RzD3D9RasterListClose();
    gListPool = RzEntryPoolNew(sizeof(ListNode), 127, 0, kDriverHint);
    return gListPool != nullptr;
}

// Drops the bookkeeping in one go: nodes and palette records disappear with their pools. The
// rasters' Direct3D objects are not released here, and a raster that still points to a palette
// record must not read it afterwards.
void RzD3D9RasterListClose(void) {
    RzEntryPoolDelete(gListPool);
    gListPool = nullptr;
    gListHead = nullptr;
    RzEntryPoolDelete(gPalettePool);
    gPalettePool = nullptr;
    if (gFreeNumbers != nullptr) {
        RzEngineFree(gFreeNumbers);
    }
    gFreeNumbers = nullptr;
    // Numbering starts again from 0 because no palette record is left that could hold an older
    // number.
    gFreeCount = 0;
    gFreeCapacity = 0;
    gNextNumber = 0;
    RzD3D9RasterContextForget(nullptr);
}

// A raster already on the list counts as a success and gets no second node, so one removal is
// enough. Fails when the list is closed or the pool has no memory.
RzBool RzD3D9RasterListAdd(RzDeviceRaster *raster) {
    if (RzD3D9RasterListHas(raster)) {
        return 1;
    }
    if (gListPool == nullptr) {
        return 0;
    }
    ListNode *node = static_cast<ListNode *>(RzEntryPoolAlloc(gListPool, kDriverHint));
    if (node == nullptr) {
        return 0;
    }
    node->raster = raster;
    node->next = gListHead;
    gListHead = node;
    return 1;
}

void RzD3D9RasterListRemove(RzDeviceRaster *raster) {
    // Walks the links and not the nodes, so the head needs no special case. Removing B from C, B,
    // A rewrites the next pointer of C to A; removing C rewrites gListHead. A raster that is not
    // listed changes nothing.
    for (ListNode **link = &gListHead; *link != nullptr; link = &(*link)->next) {
        if ((*link)->raster == raster) {
            ListNode *node = *link;
            *link = node->next;
            RzEntryPoolFree(gListPool, node);
            return;
        }
    }
}

// A linear search, which RzD3D9RasterListAdd also runs for each raster it is given.
RzBool RzD3D9RasterListHas(const RzDeviceRaster *raster) {
    for (ListNode *node = gListHead; node != nullptr; node = node->next) {
        if (node->raster == raster) {
            return 1;
        }
    }
    return 0;
}

RzD3D9PaletteRecord *RzD3D9PaletteRecordTake(void) {
    // The pool is made at the first palette, so a program without palettised rasters does not pay
    // for it.
    if (gPalettePool == nullptr) {
        gPalettePool = RzEntryPoolNew(sizeof(RzD3D9PaletteRecord), 64, 4, kDriverHint);
        if (gPalettePool == nullptr) {
            return nullptr;
        }
    }
    RzD3D9PaletteRecord *record = static_cast<RzD3D9PaletteRecord *>(RzEntryPoolAlloc(gPalettePool, kDriverHint));
    if (record == nullptr) {
        return nullptr;
    }
    std::memset(record, 0, sizeof(*record));
    // Returned numbers go out before new ones, which keeps the range small. After 0, 1 and 2 are
    // taken and 1 is given back, the next record gets 1 and the one after it gets 3.
    record->number = gFreeCount > 0 ? gFreeNumbers[--gFreeCount] : gNextNumber++;
    return record;
}

// Accepts null so that failure paths need not check. It also does nothing once
// RzD3D9RasterListClose has deleted the pool, because the records went with it.
void RzD3D9PaletteRecordGive(RzD3D9PaletteRecord *record) {
    if (record == nullptr || gPalettePool == nullptr) {
        return;
    }
    if (gFreeCount == gFreeCapacity) {
        const RzInt32 capacity = gFreeCapacity + kNumberStackGrowth;
        RzUInt16 *grown = static_cast<RzUInt16 *>(RzRealloc(gFreeNumbers, sizeof(RzUInt16) * capacity,
                                                             kDriverHint | RZ_MEMHINT_RESIZABLE));
        // On failure the old array and its capacity stay in use, so the numbers already stored are
        // not lost.
        if (grown != nullptr) {
            gFreeNumbers = grown;
            gFreeCapacity = capacity;
        }
    }
    // Without room the number is simply not reused.
    if (gFreeCount < gFreeCapacity) {
        // Entries are 16 bits wide, so a number has to lie between 0 and 65535 to come back
        // unchanged.
        gFreeNumbers[gFreeCount++] = static_cast<RzUInt16>(record->number);
    }
    RzEntryPoolFree(gPalettePool, record);
}

// ---------------------------------------------------------------------------
// Creation

RzBool RzD3D9CameraTextureCreate(RzDeviceRaster *raster, RzInt32 word) {
    RzD3D9DriverState &s = RzD3D9State;
    RzD3D9RasterExtension *ext = Ext(raster);
    if (raster->format & (RZ_RASTER_FORMAT_PAL8 | RZ_RASTER_FORMAT_PAL4)) {
        return RzD3D9RasterFail(kCameraTexturePalette);
    }
    if (s.device == nullptr) {
        return RzD3D9RasterFail(kRasterFailed);
    }
    const RzInt32 nibble = raster->format & RZ_RASTER_FORMAT_PIXEL_MASK;
    D3DFORMAT format = static_cast<D3DFORMAT>(NibbleFormat(nibble));
    ext->alpha = nibble < RZ_RASTER_FORMAT_COUNT ? RzRasterFormatTable[nibble].alpha : 0;
    RzD3D9TextureSizeFit(&raster->width, &raster->height, word);
    // Render targets live in the default pool, so managed resources are pushed out to make room.
    // This also raises the eviction count, which makes RzD3D9RasterRemakeDeviceMips refresh
    // auto-mipmapped textures later.
    EvictManaged(s.device);
    const UINT levels = (raster->format & RZ_RASTER_FORMAT_MIPMAP) ? 0 : 1;
    const DWORD mips = (ext->mipAndCompression & RZ_D3D9_DEVICE_MIPS) ? D3DUSAGE_AUTOGENMIPMAP : 0;
    // Hides the difference between cube and flat textures so that both attempts below share one
    // call. The output is written even on failure, when it is null.
    auto create = [&](D3DFORMAT asked, DWORD usage, IUnknown **out) {
        if (ext->cube & RZ_D3D9_CUBE_MAP) {
            IDirect3DCubeTexture9 *cube = nullptr;
            const HRESULT hr =
                s.device->CreateCubeTexture(raster->width, levels, usage, asked, D3DPOOL_DEFAULT, &cube, nullptr);
            *out = cube;
            return hr;
        }
        IDirect3DTexture9 *texture = nullptr;
        const HRESULT hr = s.device->CreateTexture(raster->width, raster->height, levels, usage, asked,
                                                   D3DPOOL_DEFAULT, &texture, nullptr);
        *out = texture;
        return hr;
    };
    IUnknown *resource = nullptr;
    HRESULT hr = create(format, D3DUSAGE_RENDERTARGET | mips, &resource);
    // Running out of memory ends the attempt at once. Only other refusals go on to the plain
    // texture below.
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
        return RzD3D9RasterFail(kOutOfVideoMemory);
    }
    if (FAILED(hr) || resource == nullptr) {
        // A plain texture in the display's format, drawn through the back
        // buffer.
        format = RzD3D9DisplayFormat();
        resource = nullptr;
        hr = create(format, mips, &resource);
        if (FAILED(hr) || resource == nullptr) {
            return RzD3D9RasterFail(kRasterFailed);
        }
        const RzD3D9FormatInfo info = RzD3D9FormatInfoOf(format);
        // The raster now records the format it really has. A later restore reads this byte, so it
        // asks for the display's format from the start.
        raster->format = static_cast<RzUInt8>((raster->format & 0xF0) | ((info.formatWord >> 8) & 0x0F));
        raster->depth = RzD3D9DisplayDepth();
        ext->alpha = info.alpha;
    }
    ext->resource = resource;
    ext->format = format;
    return 1;
}

// Expects the caller to have filled in the raster's size and depth. The type and creation flags
// come from the word, and everything else is settled in CreateDeviceSide.
RzBool RzD3D9RasterCreate(void *, void *in, RzInt32 word) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    if (raster == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    raster->type = static_cast<RzUInt8>(word & RZ_RASTER_TYPE_MASK);
    raster->creationFlags = static_cast<RzUInt8>(word & RZ_RASTER_CREATION_FLAGS_MASK);
    raster->pixels = nullptr;
    raster->palette = nullptr;
    // Must come before the first step that can fail, because ReleaseDeviceSide reads the extension
    // and would otherwise act on leftover pointers.
    RzD3D9RasterExtensionInit(raster, RzD3D9RasterExtensionOffset, sizeof(RzD3D9RasterExtension));
    if (!CreateDeviceSide(raster, word)) {
        ReleaseDeviceSide(raster);
        return 0;
    }
    return ListIfNeeded(raster);
}

RzBool RzD3D9RasterDestroy(void *, void *in, RzInt32) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    if (raster == nullptr) {
        return 0;
    }
    // Texture stages and the raster context must let go of the raster while it is still whole,
    // before its texture is released below.
    RzD3D9UnbindRasterFromStages(raster);
    RzD3D9RasterContextForget(raster);
    const RzUInt8 type = RzD3D9RasterTypeOf(raster);
    // A top raster is its own parent. A sub-raster shares its parent's objects and must not
    // release them, though one of camera type may have its own list entry to remove.
    if (raster->parent != raster) {
        if (type == RZ_RASTER_CAMERA) {
            RzD3D9RasterListRemove(raster);
        }
        return 1;
    }
    switch (type) {
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE:
    case RZ_RASTER_DEPTH_BUFFER:
    case RZ_RASTER_CAMERA:
    case RZ_RASTER_CAMERA_TEXTURE:
        // The list would otherwise keep a pointer to a record about to be freed, and the next
        // reset would follow it.
        RzD3D9RasterListRemove(raster);
        ReleaseDeviceSide(raster);
        return 1;
    default:
        return RaiseCreate();
    }
}

// Hands the input pointer straight back, for standard functions where the driver has nothing to
// convert.
RzBool RzD3D9StandardIdentity(void *out, void *in, RzInt32) {
    *static_cast<void **>(out) = in;
    return 1;
}

// Here out is the new sub-raster and in is its parent. Only the description is copied; no Direct3D
// object or reference is, so code that needs the texture has to go up to the parent.
RzBool RzD3D9RasterSubRaster(void *out, void *in, RzInt32) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(out);
    const RzDeviceRaster *parent = static_cast<const RzDeviceRaster *>(in);
    if (raster == nullptr || parent == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    raster->stride = parent->stride;
    raster->depth = parent->depth;
    raster->type = parent->type;
    raster->format = parent->format;
    raster->pixels = nullptr;
    return 1;
}

RzBool RzD3D9RasterMipLevelCount(void *out, void *in, RzInt32) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    if (out == nullptr || raster == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    // A sub-raster reports the count of the raster that owns the texture.
    RzDeviceRaster *top = RzD3D9TopRaster(raster);
    RzInt32 count = 1;
    switch (RzD3D9RasterTypeOf(top)) {
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE:
    case RZ_RASTER_CAMERA_TEXTURE: {
        IUnknown *resource = Ext(top)->resource;
        if (resource != nullptr) {
            // Flat and cube textures share this base interface, so one call serves both.
            count = static_cast<RzInt32>(static_cast<IDirect3DBaseTexture9 *>(resource)->GetLevelCount());
        } else {
            // Without a texture the count is that of a full chain: the longer side is halved until
            // it reaches 1. For 256 by 64 that is 8 halvings and so 9 levels.
            RzInt32 side = top->width > top->height ? top->width : top->height;
            while (side > 1) {
                side >>= 1;
                count++;
            }
        }
        break;
    }
    default:
        break;
    }
    *static_cast<RzInt32 *>(out) = count;
    return 1;
}

RzDeviceRaster *RzD3D9RasterCreateWithFormat(RzInt32 width, RzInt32 height, RzUInt32 format, RzInt32 word) {
    RzD3D9DriverState &s = RzD3D9State;
    const RzInt32 type = word & RZ_RASTER_TYPE_MASK;
    if (type == RZ_RASTER_NORMAL || type == RZ_RASTER_DEPTH_BUFFER) {
        // These two types get a single level here, whatever the caller asked for.
        word &= ~(RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP);
    }
    // Asked for without pixels, because the texture is made below in the exact Direct3D format,
    // which the word's pixel nibble may be unable to express.
    RzDeviceRaster *raster = RzDeviceRasterNew(width, height, 0, word | RZ_RASTER_DONT_ALLOCATE);
    if (raster == nullptr) {
        return nullptr;
    }
    RzD3D9RasterExtension *ext = Ext(raster);
    DWORD usage = 0;
    const bool autoMips = (word & (RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP)) ==
                          (RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP);
    if (autoMips && (type == RZ_RASTER_CAMERA_TEXTURE ? RzD3D9AutoMipTargetFormatOk(format)
                                                      : RzD3D9AutoMipFormatOk(format))) {
        ext->mipAndCompression |= 1;
        usage |= D3DUSAGE_AUTOGENMIPMAP;
    }
    // Plain colour textures stay managed. Render targets and depth textures need the default pool,
    // which puts them on the raster list further down.
    D3DPOOL pool = D3DPOOL_MANAGED;
    RzBool held;
    if (type == RZ_RASTER_CAMERA_TEXTURE) {
        held = RzD3D9TargetTextureFormatOk(format);
        usage |= D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
    } else if (RzD3D9IsDepthFormat(format)) {
        held = RzD3D9DepthTextureFormatOk(format);
        usage |= D3DUSAGE_DEPTHSTENCIL;
        pool = D3DPOOL_DEFAULT;
    } else {
        held = RzD3D9TextureFormatOk(format);
    }
    if (!held || s.device == nullptr) {
        RzErrorSetCommon(RZ_ERR_RASTER_CREATE);
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    IDirect3DTexture9 *texture = nullptr;
    const UINT levels = (word & RZ_RASTER_CREATE_MIPMAP) ? 0 : 1;
    // Uses the caller's size as given, without the fitting that TextureCreate does, so a size the
    // device cannot handle fails here.
    if (FAILED(s.device->CreateTexture(width, height, levels, usage, static_cast<D3DFORMAT>(format), pool, &texture,
                                       nullptr)) ||
        texture == nullptr) {
        RzD3D9RasterFail(kTextureFailed);
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    ext->resource = texture;
    ext->format = format;
    // The raster now has pixels, so the flag it was created with no longer holds.
    raster->creationFlags &= static_cast<RzUInt8>(~RZ_RASTER_DONT_ALLOCATE);
    // Clears the pixel format that creation chose and keeps the options. The branches below put in
    // the nibble that matches the real format.
    raster->format &= 0xF0;
    if (RzD3D9IsDxtFormat(format)) {
        ext->mipAndCompression |= 0x10;
        raster->depth = 16;
        const bool dxt1 = format == D3DFMT_DXT1;
        ext->alpha = dxt1 ? 0 : 1;
        raster->format |= dxt1 ? RZ_RASTER_FORMAT_565 : RZ_RASTER_FORMAT_4444;
    } else {
        ext->mipAndCompression &= RZ_D3D9_DEVICE_MIPS;
        // The table covers the low format numbers. A larger value, such as a four-character code,
        // keeps the depth and alpha from creation and a pixel nibble of 0.
        if (format < RZ_D3D9_FORMAT_INFO_COUNT) {
            const RzD3D9FormatInfo info = RzD3D9FormatTable[format];
            ext->alpha = info.alpha;
            raster->depth = info.bits;
            raster->format |= static_cast<RzUInt8>(info.formatWord >> 8);
        }
        if (format == D3DFMT_P8) {
            ext->palette = RzD3D9PaletteRecordTake();
            if (ext->palette == nullptr) {
                RzErrorSetCommon(RZ_ERR_NO_MEMORY);
                RzDeviceRasterDelete(raster);
                return nullptr;
            }
        }
    }
    // The same reasons as in BelongsOnList: the object would be lost in a reset, or its palette
    // has to be sent again.
    if (pool == D3DPOOL_DEFAULT || ext->palette != nullptr) {
        if (!RzD3D9RasterListAdd(raster)) {
            RzErrorSetCommon(RZ_ERR_NO_MEMORY);
            RzDeviceRasterDelete(raster);
            return nullptr;
        }
    }
    return raster;
}

// Copies the pixels into a 32-bit image, makes a new object in a plain colour format, swaps it
// into the same raster and writes the pixels back. The caller's pointer stays valid, and the
// return value is that pointer or null on failure.
RzDeviceRaster *RzD3D9RasterMakeTrueColour(RzDeviceRaster *raster) {
    if (raster == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_NULL_ARGUMENT);
    }
    RzD3D9RasterExtension *ext = Ext(raster);
    // Only a raster that owns its object can be remade; a sub-raster or one without pixels is
    // refused.
    if (raster->parent != raster || ext->resource == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_RASTER_CREATE);
    }
    RzPixelImage *image = RzPixelImageNew(raster->width, raster->height, 32);
    if (image == nullptr) {
        return nullptr;
    }
    // The pixels are read before anything is changed, so a failure here leaves the raster as it
    // was.
    if (RzPixelImageAllocPixels(image) == nullptr || !RzD3D9RasterToImage(image, raster, 0)) {
        RzPixelImageDelete(image);
        return nullptr;
    }

    // The colour format for this kind of raster.
    const RzUInt8 type = RzD3D9RasterTypeOf(raster);
    const bool cube = (ext->cube & RZ_D3D9_CUBE_MAP) != 0;
    // Render targets, cube maps and plain textures are checked through separate queries, because a
    // device may hold a format for one use and not for another.
    auto held = [type, cube](RzInt32 nibble) -> bool {
        const RzUInt32 format = NibbleFormat(nibble);
        if (type == RZ_RASTER_CAMERA_TEXTURE) {
            return cube ? RzD3D9TargetCubeFormatOk(format) : RzD3D9TargetTextureFormatOk(format);
        }
        return cube ? RzD3D9CubeFormatOk(format) : RzD3D9TextureFormatOk(format);
    };
    const bool wide = RzD3D9DisplayDepth() > 16;
    RzInt32 nibble;
    if (type == RZ_RASTER_DEPTH_BUFFER || type == RZ_RASTER_CAMERA) {
        nibble = ext->alpha ? RZ_RASTER_FORMAT_1555 : RZ_RASTER_FORMAT_565;
    } else if (ext->alpha) {
        // With alpha, a display deeper than 16 bits takes 8888 if it is held. Otherwise 4444 is
        // tried, and 1555 is the last resort, taken without a check.
        nibble = wide && held(RZ_RASTER_FORMAT_8888) ? RZ_RASTER_FORMAT_8888
                 : held(RZ_RASTER_FORMAT_4444)       ? RZ_RASTER_FORMAT_4444
                                                     : RZ_RASTER_FORMAT_1555;
    } else {
        nibble = wide && held(RZ_RASTER_FORMAT_888) ? RZ_RASTER_FORMAT_888 : RZ_RASTER_FORMAT_565;
    }
    // Drops the flag for rasters without pixels, so that an object really is made, and asks for
    // device-made levels, which CreateDeviceSide grants only if the format allows them.
    const RzInt32 word = type | (raster->creationFlags & ~RZ_RASTER_DONT_ALLOCATE & RZ_RASTER_CREATION_FLAGS_MASK) |
                         (nibble << 8) | RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP;

    // The new object is made on a copy of the record, so the raster keeps
    // its old one until the new one exists.
    const RzInt32 size = RzDeviceRasterRegistry()->currentSize;
    RzDeviceRaster *scratch = static_cast<RzDeviceRaster *>(RzMalloc(static_cast<std::size_t>(size), kScratchHint));
    if (scratch == nullptr) {
        RzPixelImageDelete(image);
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_NO_MEMORY);
    }
    std::memcpy(scratch, raster, static_cast<std::size_t>(size));
    // The copied parent pointer still names the original, and a top raster has to be its own
    // parent.
    scratch->parent = scratch;
    RzD3D9RasterExtension *fresh = Ext(scratch);
    const RzUInt8 cubeByte = ext->cube;
    // The copy holds the original's resource and palette pointers. They have to be reset here, or
    // the failure path below would release objects that the original still uses.
    RzD3D9RasterExtensionInit(scratch, RzD3D9RasterExtensionOffset, sizeof(RzD3D9RasterExtension));
    // Initialising also resets the cube marker, which CreateDeviceSide needs in order to make a
    // cube texture.
    fresh->cube = cubeByte;
    scratch->creationFlags = static_cast<RzUInt8>(word & RZ_RASTER_CREATION_FLAGS_MASK);
    if (!CreateDeviceSide(scratch, word)) {
        ReleaseDeviceSide(scratch);
        RzEngineFree(scratch);
        RzPixelImageDelete(image);
        return nullptr;
    }

    // From here on the old object is given up. The raster leaves the list because its new object
    // may not need a place there; ListIfNeeded decides that again below.
    RzD3D9RasterListRemove(raster);
    ReleaseDeviceSide(raster);
    raster->width = scratch->width;
    raster->height = scratch->height;
    raster->depth = scratch->depth;
    raster->format = scratch->format;
    raster->creationFlags = scratch->creationFlags;
    // Ownership of the object and palette moves to the raster. That is why the scratch record is
    // freed below without ReleaseDeviceSide.
    ext->resource = fresh->resource;
    ext->palette = fresh->palette;
    ext->alpha = fresh->alpha;
    ext->mipAndCompression = fresh->mipAndCompression;
    ext->lockedLevel = 255;
    ext->format = fresh->format;
    ext->borrowedDepth = fresh->borrowedDepth;
    RzEngineFree(scratch);

    // If listing fails the new object has already been released, and the raster is left without
    // one. If only the pixel copy fails, the raster keeps its new object although null is
    // returned.
    RzDeviceRaster *result = ListIfNeeded(raster) ? raster : nullptr;
    if (result != nullptr && !RzD3D9ImageToRaster(raster, image, 0)) {
        result = nullptr;
    }
    RzPixelImageDelete(image);
    return result;
}

// ---------------------------------------------------------------------------
// Device resets

void RzD3D9RasterReleaseVideoMemory(void) {
    EachListed([](RzDeviceRaster *raster) {
        // A sub-raster's object belongs to its parent and is handled there.
        if (raster->parent != raster) {
            return;
        }
        RzD3D9RasterExtension *ext = Ext(raster);
        switch (RzD3D9RasterTypeOf(raster)) {
        case RZ_RASTER_NORMAL:
        case RZ_RASTER_TEXTURE:
            // Managed colour textures, palettised ones included, survive the reset and keep their
            // pointers.
            if (RzD3D9IsDepthFormat(ext->format) && ext->resource != nullptr) {
                ext->resource->Release();
                ext->resource = nullptr;
            }
            break;
        case RZ_RASTER_DEPTH_BUFFER:
            // A borrowed surface is the device's to release. Its pointer is cleared all the same,
            // and borrowedDepth stays set so that the restore picks up the device's new surface.
            if (ext->resource != nullptr && !ext->borrowedDepth) {
                ext->resource->Release();
            }
            ext->resource = nullptr;
            break;
        case RZ_RASTER_CAMERA:
            // The swap chain is released here and made again after the
            // reset; the flag says so, and nothing holds the old pointer.
            if (ext->swapChain != nullptr) {
                ext->swapChain->Release();
                ext->swapChain = nullptr;
                ext->swapChainReleased = 1;
                ext->resource = nullptr;
            }
            break;
        case RZ_RASTER_CAMERA_TEXTURE:
            if (ext->resource != nullptr) {
                ext->resource->Release();
                ext->resource = nullptr;
            }
            break;
        default:
            break;
        }
    });
}

// Runs after the reset. A raster that fails does not stop the walk, so the others still come back;
// the result is 0 if at least one failed.
RzBool RzD3D9RasterRestoreVideoMemory(void) {
    if (RzD3D9State.device == nullptr) {
        return 0;
    }
    RzBool all = 1;
    EachListed([&all](RzDeviceRaster *raster) {
        if (raster->parent == raster && !RestoreRaster(raster)) {
            all = 0;
        }
    });
    return all;
}
