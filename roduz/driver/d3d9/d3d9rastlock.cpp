// Touching the pixels of existing rasters on Direct3D 9: locking one mip
// level (standard functions 15, 16), palettes (23, 24), the raster that
// clears and raster drawing go into (11), clears (13, 14) and drawing one
// raster into another (17, 18, 19).
#include <cstring>

#include "bacamera.h"
#include "d3d9device.h"
#include "d3d9enginelink.h"
#include "d3d9hooks.h"
#include "d3d9rastpriv.h"
#include "d3d9rendst.h"

namespace {

// Logged through RzD3D9RasterFail whenever RenderDispatch finds no way to bring a source into the
// context, or a copy between the two fails.
const char kCombination[] = "SRC, DST Raster render combination not supported";

// Lock flags: NOSYSLOCK for a lock that may write; read-only locks also
// leave the dirty region alone.
const DWORD kWriteLockFlags = D3DLOCK_NOSYSLOCK;
// D3DLOCK_READONLY may only be given when the caller will not write. RzD3D9RasterLock therefore
// picks this set only when the write bit is absent, and LockCopy uses it for a source that is a
// different surface from the destination.
const DWORD kReadLockFlags = D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE;

// The raster that clears and raster drawing go into. It is a plain pointer with no ownership, so a
// raster being destroyed has to be passed to RzD3D9RasterContextForget or this would dangle.
RzDeviceRaster *gContext = nullptr;

// Gives the extension of exactly the raster passed in. The Direct3D resource, palette and swap
// chain are read from the top raster's extension, while the lock record is kept in the extension
// of the raster that was locked, so callers must choose the right one.
inline RzD3D9RasterExtension *Ext(RzDeviceRaster *raster) { return RzD3D9RasterExt(raster); }

// True for the types whose resource is a texture with levels. RZ_RASTER_CAMERA is left out because
// its resource, when it has one, is a surface, and casting that to a texture would be wrong.
inline bool HoldsTexture(RzUInt8 type) {
    return type == RZ_RASTER_NORMAL || type == RZ_RASTER_TEXTURE || type == RZ_RASTER_CAMERA_TEXTURE;
}

// The raster's rectangle in the coordinates of its top raster. A sub-raster at offset (32, 16)
// sized 64 x 8 gives {32, 16, 96, 24}. It reads the current width and height, which differ from
// the real ones while the raster is locked at a lower level.
RECT RasterRect(const RzDeviceRaster *raster) {
    RECT rect = {raster->offsetX, raster->offsetY, raster->offsetX + raster->width, raster->offsetY + raster->height};
    return rect;
}

// Cuts rect in place and tells whether anything is left. When it returns false the rectangle may
// be inverted, so callers stop there and do not use it.
bool Intersect(RECT *rect, const RECT &bounds) {
    rect->left = rect->left > bounds.left ? rect->left : bounds.left;
    rect->top = rect->top > bounds.top ? rect->top : bounds.top;
    rect->right = rect->right < bounds.right ? rect->right : bounds.right;
    rect->bottom = rect->bottom < bounds.bottom ? rect->bottom : bounds.bottom;
    return rect->left < rect->right && rect->top < rect->bottom;
}

// The surface a camera-type raster shows: its own (a swap chain's back
// buffer) or the device's back buffer for camera rasters, a level of the
// texture for camera textures. With a reference.
IDirect3DSurface9 *CameraSurface(RzDeviceRaster *top, RzUInt32 level) {
    // Both ways out hand over one reference: getting a texture level adds one itself, and the
    // stored surfaces get an explicit AddRef. Callers can then release the result without knowing
    // which kind it was.
    if (RzD3D9RasterTypeOf(top) == RZ_RASTER_CAMERA_TEXTURE) {
        return RzD3D9RasterLevelSurface(top, level);
    }
    RzD3D9RasterExtension *ext = Ext(top);
    IDirect3DSurface9 *surface = ext->swapChain != nullptr ? static_cast<IDirect3DSurface9 *>(ext->resource)
                                                           : RzD3D9State.backBuffer;
    if (surface != nullptr) {
        surface->AddRef();
    }
    return surface;
}

// The surface whose pixels a raster copy reads or writes (level 0).
IDirect3DSurface9 *CopySurface(RzDeviceRaster *top) {
    // For depth buffers and other types that hold no texture RzD3D9RasterLevelSurface gives null,
    // which RenderCopy treats as a failed copy.
    return RzD3D9RasterTypeOf(top) == RZ_RASTER_CAMERA ? CameraSurface(top, 0) : RzD3D9RasterLevelSurface(top, 0);
}

// A colour for ColorFill and Clear from a pixel already in the raster's
// format.
D3DCOLOR ColourOfPixel(RzDeviceRaster *raster, RzUInt32 pixel) {
    // Goes through four separate colour bytes: unpack with the raster's own format, then pack as
    // 8888. The stored format and the constant are both shifted up by 8 bits because the
    // conversion functions take the format at that position.
    RzUInt8 colour[4] = {0, 0, 0, 0};
    RzUInt32 argb = 0;
    RzD3D9ColourFromPixel(colour, &pixel, static_cast<RzInt32>(raster->format) << 8);
    RzD3D9PixelFromColour(&argb, colour, RZ_RASTER_FORMAT_8888 << 8);
    return argb;
}

// Lets the failure paths release a surface pointer that may never have been filled in.
void ReleaseIf(IUnknown *object) {
    if (object != nullptr) {
        object->Release();
    }
}

// Keeps the bound render target 0 and depth-stencil surface and binds them
// again afterwards (the device's own when the caches know nothing).
struct TargetKeeper {
    // Neither pointer carries a reference. The keeper relies on both surfaces living until its
    // scope ends, so no device reset may happen in between; RenderQuad restores the device before
    // it creates one.
    IDirect3DSurface9 *target;
    IDirect3DSurface9 *depth;
    TargetKeeper() {
        const RzD3D9DriverState &s = RzD3D9State;
        target = RzD3D9CachedRenderTarget(0);
        if (target == nullptr) {
            target = s.backBuffer;
        }
        // The unset marker is not the same as null. A cached null means that no depth-stencil
        // surface was bound, and null is then bound again; only the marker falls back to the
        // device's own surface.
        depth = s.depthStencilCache == RzD3D9Unset<IDirect3DSurface9>() ? s.deviceDepth : s.depthStencilCache;
    }
    // Runs on each way out of the scope, including returns after a failed bind. In a return
    // statement that calls ClearTargets the clear is finished before this rebinds the old
    // surfaces.
    ~TargetKeeper() {
        RzD3D9BindRenderTarget(0, target);
        RzD3D9BindDepthStencil(depth);
    }
};

// Clear of a rectangle of the bound targets. Clears never reach outside the
// viewport, so the viewport is the rectangle while it runs.
RzBool ClearTargets(const RECT &rect, DWORD flags, D3DCOLOR colour) {
    // The caller binds the targets first; this works on whatever is bound. A rectangle {10, 20,
    // 50, 60} becomes a viewport at (10, 20) sized 40 x 40, and the same rectangle is passed to
    // Clear. Depth is cleared to 1.0, the far end of the viewport's range, and the colour counts
    // only with D3DCLEAR_TARGET.
    IDirect3DDevice9 *device = RzD3D9State.device;
    D3DVIEWPORT9 saved;
    const bool haveSaved = SUCCEEDED(device->GetViewport(&saved));
    D3DVIEWPORT9 viewport = {static_cast<DWORD>(rect.left), static_cast<DWORD>(rect.top),
                             static_cast<DWORD>(rect.right - rect.left), static_cast<DWORD>(rect.bottom - rect.top),
                             0.0f, 1.0f};
    device->SetViewport(&viewport);
    const D3DRECT area = {rect.left, rect.top, rect.right, rect.bottom};
    const HRESULT hr = device->Clear(1, &area, flags, colour, 1.0f, 0);
    if (haveSaved) {
        device->SetViewport(&saved);
    } else {
        // Without a saved viewport there is nothing to put back, so the driver is told to drop
        // what it believes is set. Otherwise its record would not match the temporary viewport
        // left on the device.
        RzD3D9ForgetViewport();
    }
    return SUCCEEDED(hr) ? 1 : 0;
}

// Fills a rectangle of level 0 of a lockable texture with a packed pixel.
RzBool FillTexture(RzDeviceRaster *top, RECT rect, RzUInt32 value) {
    // Takes the rectangle in top raster coordinates. Only whole-byte depths of 8, 16 and 32 can be
    // written by the loop below, so others are refused before a surface is fetched.
    RzD3D9RasterExtension *ext = Ext(top);
    const RzInt32 depth = top->depth;
    if (depth != 8 && depth != 16 && depth != 32) {
        return RzErrorFalse(RZ_ERR_RASTER_CREATE);
    }
    IDirect3DSurface9 *surface = RzD3D9RasterLevelSurface(top, 0);
    D3DSURFACE_DESC desc;
    if (surface == nullptr || FAILED(surface->GetDesc(&desc))) {
        ReleaseIf(surface);
        return 0;
    }
    const RECT whole = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    // An empty intersection means there is nothing to fill, which counts as success. The cut also
    // keeps LockRect from being given a rectangle outside the surface.
    if (!Intersect(&rect, whole)) {
        surface->Release();
        return 1;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, &rect, kWriteLockFlags))) {
        surface->Release();
        return 0;
    }
    // For 8-bit textures the value has two readings. Without a palette its low byte is the index
    // itself. With one, the value is a colour with its first component in the low byte, so
    // 0x80030201 is looked up as {1, 2, 3, 0x80}, and the nearest entry's index is written.
    RzUInt8 index = static_cast<RzUInt8>(value);
    if (depth == 8 && ext->palette != nullptr) {
        const RzUInt8 colour[4] = {static_cast<RzUInt8>(value), static_cast<RzUInt8>(value >> 8),
                                   static_cast<RzUInt8>(value >> 16), static_cast<RzUInt8>(value >> 24)};
        index = static_cast<RzUInt8>(RzD3D9PaletteNearest(ext->palette->entries, colour));
    }
    const RzInt32 width = rect.right - rect.left;
    for (RzInt32 y = 0; y < rect.bottom - rect.top; y++) {
        // Only the rectangle was locked, so pBits already points at its corner and both loops
        // count from zero. Rows are stepped by Pitch because a row in memory can be longer than
        // its visible pixels.
        RzUInt8 *row = static_cast<RzUInt8 *>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch;
        for (RzInt32 x = 0; x < width; x++) {
            if (depth == 32) {
                reinterpret_cast<RzUInt32 *>(row)[x] = value;
            } else if (depth == 16) {
                reinterpret_cast<RzUInt16 *>(row)[x] = static_cast<RzUInt16>(value);
            } else {
                row[x] = index;
            }
        }
    }
    surface->UnlockRect();
    surface->Release();
    return 1;
}

// Loads 1 to 4 bytes into the low end of a 32-bit value, leaving the rest zero. On a little-endian
// machine the bytes 0x34 0x12 give 0x1234. Using memcpy avoids any demand on alignment; more than
// 4 bytes would overrun the value, which LockCopy rules out before converting.
RzUInt32 ReadPixel(const RzUInt8 *row, LONG x, RzInt32 bytes) {
    RzUInt32 value = 0;
    std::memcpy(&value, row + static_cast<std::size_t>(x) * bytes, static_cast<std::size_t>(bytes));
    return value;
}

// Copies a rectangle between two surfaces by locking them: the source
// rectangle goes to the destination rectangle's corner, cut to the smaller
// of the two rectangles and to both surfaces. Surfaces of different formats
// convert pixel by pixel where both formats have a conversion.
RzBool LockCopy(IDirect3DSurface9 *source, RECT from, IDirect3DSurface9 *destination, RECT to) {
    D3DSURFACE_DESC sourceDesc;
    D3DSURFACE_DESC destinationDesc;
    // Block-compressed formats are refused because the copy addresses single pixels, and in those
    // formats a block of 4 x 4 pixels is the smallest unit.
    if (FAILED(source->GetDesc(&sourceDesc)) || FAILED(destination->GetDesc(&destinationDesc)) ||
        RzD3D9IsDxtFormat(sourceDesc.Format) || RzD3D9IsDxtFormat(destinationDesc.Format)) {
        return 0;
    }
    const RzInt32 bytes = RzD3D9FormatInfoOf(sourceDesc.Format).bits / 8;
    const RzInt32 destinationBytes = RzD3D9FormatInfoOf(destinationDesc.Format).bits / 8;
    const bool same = sourceDesc.Format == destinationDesc.Format;
    RzD3D9PixelUnpacker unpack = same ? nullptr : RzD3D9PixelUnpackerFor(sourceDesc.Format);
    RzD3D9PixelPacker pack = same ? nullptr : RzD3D9PixelPackerFor(destinationDesc.Format);
    // Converted pixels travel through one RzUInt32, so both sides must be 1, 2 or 4 bytes wide and
    // have a conversion function. Equal formats skip this and are moved as raw bytes, so there any
    // non-zero whole number of bytes per pixel will do.
    auto plain = [](RzInt32 n) { return n == 1 || n == 2 || n == 4; };
    if (bytes == 0 || (!same && (unpack == nullptr || pack == nullptr || !plain(bytes) || !plain(destinationBytes)))) {
        return 0;
    }
    // Cut the source to its surface, move the destination corner along,
    // then cut both to the same size inside the destination surface.
    const RECT sourceWhole = {0, 0, static_cast<LONG>(sourceDesc.Width), static_cast<LONG>(sourceDesc.Height)};
    const RECT destinationWhole = {0, 0, static_cast<LONG>(destinationDesc.Width),
                                   static_cast<LONG>(destinationDesc.Height)};
    RECT cut = from;
    // Nothing inside the source surface means nothing to copy, and that is success rather than
    // failure.
    if (!Intersect(&cut, sourceWhole)) {
        return 1;
    }
    // Keeps source and destination pixels paired: if the source starts at -8 and is cut to 0, the
    // destination corner moves 8 to the right. The right and bottom edges of the destination stay,
    // so the room left there shrinks accordingly.
    to.left += cut.left - from.left;
    to.top += cut.top - from.top;
    LONG width = cut.right - cut.left;
    LONG height = cut.bottom - cut.top;
    if (to.right - to.left < width) width = to.right - to.left;
    if (to.bottom - to.top < height) height = to.bottom - to.top;
    RECT target = {to.left, to.top, to.left + width, to.top + height};
    // Remembers the rectangle before it is cut to the destination, so that the source can be moved
    // by the same amount. With a 64-wide source at 0 going to x = -16, the target becomes 0 to 48,
    // the source start moves to 16 and the width drops to 48.
    const RECT wanted = target;
    if (width <= 0 || height <= 0 || !Intersect(&target, destinationWhole)) {
        return 1;
    }
    cut.left += target.left - wanted.left;
    cut.top += target.top - wanted.top;
    width = target.right - target.left;
    height = target.bottom - target.top;

    D3DLOCKED_RECT in;
    D3DLOCKED_RECT out;
    // One surface cannot be locked twice at once, so a copy within a surface takes a single
    // writable lock and uses it for both sides. The unlocking at the end follows the same test.
    if (source == destination) {
        if (FAILED(source->LockRect(&in, nullptr, kWriteLockFlags))) {
            return 0;
        }
        out = in;
    } else {
        if (FAILED(source->LockRect(&in, nullptr, kReadLockFlags))) {
            return 0;
        }
        if (FAILED(destination->LockRect(&out, nullptr, kWriteLockFlags))) {
            // The source is already locked here and has to be released again before giving up.
            source->UnlockRect();
            return 0;
        }
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytes;
    // Rows go bottom-up when a surface copies downwards onto itself.
    const bool upwards = source == destination && target.top > cut.top;
    for (LONG i = 0; i < height; i++) {
        // The whole surfaces are locked, so row addresses count from each surface's own corner.
        // Moving rows 0 to 9 down to 4 to 13 top-down would overwrite row 4 before it was read;
        // starting with the last row avoids that.
        const LONG y = upwards ? height - 1 - i : i;
        const RzUInt8 *inRow = static_cast<const RzUInt8 *>(in.pBits) +
                              static_cast<std::size_t>(cut.top + y) * in.Pitch + static_cast<std::size_t>(cut.left) * bytes;
        RzUInt8 *outRow = static_cast<RzUInt8 *>(out.pBits) + static_cast<std::size_t>(target.top + y) * out.Pitch +
                        static_cast<std::size_t>(target.left) * destinationBytes;
        if (same) {
            // Source and destination may overlap within one row when a surface copies sideways
            // onto itself, which memmove allows and memcpy does not.
            std::memmove(outRow, inRow, rowBytes);
            continue;
        }
        for (LONG x = 0; x < width; x++) {
            RzUInt8 colour[4];
            unpack(colour, ReadPixel(inRow, x, bytes));
            const RzUInt32 pixel = pack(colour);
            std::memcpy(outRow + static_cast<std::size_t>(x) * destinationBytes, &pixel,
                        static_cast<std::size_t>(destinationBytes));
        }
    }
    if (source != destination) {
        destination->UnlockRect();
    }
    source->UnlockRect();
    return 1;
}

// Picks a filter the device reports for StretchRect. Linear is asked for only when both shrinking
// and enlarging support it, since a scaled copy may do either; otherwise the device gets
// D3DTEXF_NONE.
D3DTEXTUREFILTERTYPE StretchFilter(bool scaled) {
    const DWORD caps = RzD3D9State.caps.StretchRectFilterCaps;
    if (scaled) {
        const DWORD linear = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
        return (caps & linear) == linear ? D3DTEXF_LINEAR : D3DTEXF_NONE;
    }
    const DWORD point = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT;
    return (caps & point) == point ? D3DTEXF_POINT : D3DTEXF_NONE;
}

// Copies a raster into the context's surface at the given rectangle.
RzBool RenderCopy(RzDeviceRaster *source, const RzRasterRect &where, bool scaled) {
    RzD3D9DriverState &s = RzD3D9State;
    RzDeviceRaster *context = gContext;
    RzDeviceRaster *contextTop = RzD3D9TopRaster(context);
    RzDeviceRaster *sourceTop = RzD3D9TopRaster(source);
    // The source rectangle is in its top raster's coordinates because the surface fetched below
    // belongs to the top raster. The destination gets the context's offset added for the same
    // reason.
    const RECT from = RasterRect(source);
    const LONG left = where.x + context->offsetX;
    const LONG top = where.y + context->offsetY;
    // Unscaled calls come from PointRect with a width and height of zero, so the size is then
    // taken from the source raster.
    const RECT to = {left, top, left + (scaled ? where.width : source->width),
                     top + (scaled ? where.height : source->height)};
    // Both surfaces come with a reference and are released together at the end, whichever of them
    // is null.
    IDirect3DSurface9 *sourceSurface = CopySurface(sourceTop);
    IDirect3DSurface9 *destinationSurface = CopySurface(contextTop);
    RzBool done = 0;
    const bool sourceCamera = RzD3D9IsCameraType(RzD3D9RasterTypeOf(sourceTop));
    if (sourceSurface != nullptr && destinationSurface != nullptr && s.device != nullptr) {
        if (RzD3D9IsCameraType(RzD3D9RasterTypeOf(contextTop))) {
            // Between render targets the device copies (and scales).
            done = sourceCamera && SUCCEEDED(s.device->StretchRect(sourceSurface, &from, destinationSurface, &to,
                                                                   StretchFilter(scaled)));
        } else if (sourceCamera) {
            // A render target is read back into system memory first.
            D3DSURFACE_DESC desc;
            // GetRenderTargetData needs a system-memory surface of the same size and format as the
            // render target, so the whole surface is fetched even when only a small rectangle is
            // wanted. LockCopy then picks out that rectangle.
            IDirect3DSurface9 *copy = nullptr;
            if (SUCCEEDED(sourceSurface->GetDesc(&desc)) &&
                SUCCEEDED(s.device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
                SUCCEEDED(s.device->GetRenderTargetData(sourceSurface, copy))) {
                done = LockCopy(copy, from, destinationSurface, to);
            }
            ReleaseIf(copy);
        } else {
            done = LockCopy(sourceSurface, from, destinationSurface, to);
        }
    }
    ReleaseIf(sourceSurface);
    ReleaseIf(destinationSurface);
    return done;
}

// The engine render states the quad changes, and the Direct3D ones.
const RzInt32 kQuadEngineStates[] = {RZ_RS_SOURCE_BLEND, RZ_RS_DESTINATION_BLEND, RZ_RS_VERTEX_ALPHA,
                                     RZ_RS_FOG_ENABLE,   RZ_RS_TEXTURE_FILTER,    RZ_RS_TEXTURE_ADDRESS_U,
                                     RZ_RS_TEXTURE_ADDRESS_V};
// RenderQuad sets these directly on the device, past the engine's render states, so they are saved
// and put back separately. Changing another state in the quad's setup means adding it to one of
// the two lists.
const RzUInt32 kQuadDeviceStates[] = {D3DRS_ZENABLE, D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE};

// Packs a small value into the pointer-sized argument that RzRenderStateApply takes. Widening to
// RzUIntPtr first keeps the cast well defined where pointers are 64 bits wide.
void *Word(RzUInt32 value) { return reinterpret_cast<void *>(static_cast<RzUIntPtr>(value)); }

// Draws the source as a textured quad into the context (a camera or a
// camera texture).
RzBool RenderQuad(RzDeviceRaster *source, const RzRasterRect &where, bool scaled, bool blend) {
    RzD3D9DriverState &s = RzD3D9State;
    RzDeviceRaster *context = gContext;
    RzDeviceRaster *contextTop = RzD3D9TopRaster(context);
    RzDeviceRaster *sourceTop = RzD3D9TopRaster(source);
    // The device must be usable and in a scene first: a reset on the way
    // would drop any target bound before it.
    if (!RzD3D9RestoreDevice()) {
        return 0;
    }
    // Whatever was bound before is bound again afterwards, the depth-stencil
    // surface included.
    TargetKeeper keeper;
    // Set when the camera texture cannot be bound as a render target. The quad then goes to the
    // back buffer and is copied across at the end.
    bool throughBackBuffer = false;
    if (RzD3D9RasterTypeOf(contextTop) == RZ_RASTER_CAMERA) {
        RzD3D9RasterExtension *ext = Ext(contextTop);
        RzD3D9BindRenderTarget(0, ext->swapChain != nullptr ? static_cast<IDirect3DSurface9 *>(ext->resource)
                                                            : s.backBuffer);
    } else if (!RzD3D9BindRasterRenderTarget(0, contextTop)) {
        RzD3D9BindRenderTarget(0, s.backBuffer);
        throughBackBuffer = true;
    }
    // The quad neither tests nor writes depth. Unbinding the surface also means that its size does
    // not have to suit the render target just bound.
    RzD3D9BindDepthStencil(nullptr);
    // Limits the drawing to the context's rectangle within its top raster.
    D3DVIEWPORT9 viewport = {static_cast<DWORD>(context->offsetX), static_cast<DWORD>(context->offsetY),
                             static_cast<DWORD>(context->width), static_cast<DWORD>(context->height), 0.0f, 1.0f};
    RzD3D9ApplyViewport(&viewport);

    const RzReal x0 = static_cast<RzReal>(where.x);
    const RzReal y0 = static_cast<RzReal>(where.y);
    const RzReal x1 = x0 + static_cast<RzReal>(scaled ? where.width : source->width);
    const RzReal y1 = y0 + static_cast<RzReal>(scaled ? where.height : source->height);
    RzBool drawn = 0;
    {
        // Texture coordinates run over the whole top texture, so a sub-raster covers just part of
        // 0 to 1. One at x offset 32 and 32 wide in a 128-wide top gives u0 = 0.25 and u1 = 0.5. A
        // size of zero is replaced by 1 to avoid dividing by zero.
        const RzReal topWidth = static_cast<RzReal>(sourceTop->width > 0 ? sourceTop->width : 1);
        const RzReal topHeight = static_cast<RzReal>(sourceTop->height > 0 ? sourceTop->height : 1);
        const RzReal u0 = source->offsetX / topWidth;
        const RzReal v0 = source->offsetY / topHeight;
        const RzReal u1 = (source->offsetX + source->width) / topWidth;
        const RzReal v1 = (source->offsetY + source->height) / topHeight;
        // Corners go top left, bottom left, top right, bottom right, the order in which a
        // four-vertex strip forms two triangles covering the rectangle. All vertices are opaque
        // white.
        RzIm2DVertex strip[4] = {
            {x0, y0, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v0},
            {x0, y1, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v1},
            {x1, y0, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v0},
            {x1, y1, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v1},
        };

        RzInt32 savedEngine[sizeof(kQuadEngineStates) / sizeof(kQuadEngineStates[0])] = {};
        for (std::size_t i = 0; i < sizeof(kQuadEngineStates) / sizeof(kQuadEngineStates[0]); i++) {
            RzRenderStateQuery(kQuadEngineStates[i], &savedEngine[i]);
        }
        // Saved apart from the engine states above because it is a pointer and would not fit their
        // RzInt32 slots on a 64-bit build.
        void *savedRaster = nullptr;
        RzRenderStateQuery(RZ_RS_TEXTURE_RASTER, &savedRaster);
        RzUInt32 savedDevice[sizeof(kQuadDeviceStates) / sizeof(kQuadDeviceStates[0])] = {};
        for (std::size_t i = 0; i < sizeof(kQuadDeviceStates) / sizeof(kQuadDeviceStates[0]); i++) {
            RzD3D9CachedRenderState(kQuadDeviceStates[i], &savedDevice[i]);
        }

        // Blending needs both the caller's wish and a source whose alpha is in use.
        // RzD3D9RasterRenderFast passes false, so its quads overwrite what is there.
        const bool alphaBlend = blend && RzD3D9RasterUsesAlpha(source);
        RzRenderStateApply(RZ_RS_TEXTURE_RASTER, source);
        RzRenderStateApply(RZ_RS_VERTEX_ALPHA, Word(alphaBlend ? RZ_TRUE : RZ_FALSE));
        if (alphaBlend) {
            RzRenderStateApply(RZ_RS_SOURCE_BLEND, Word(RZ_BLEND_SOURCE_ALPHA));
            RzRenderStateApply(RZ_RS_DESTINATION_BLEND, Word(RZ_BLEND_INVERSE_SOURCE_ALPHA));
        }
        RzRenderStateApply(RZ_RS_FOG_ENABLE, Word(RZ_FALSE));
        RzRenderStateApply(RZ_RS_TEXTURE_FILTER, Word(scaled ? RZ_TEXTURE_FILTER_LINEAR : RZ_TEXTURE_FILTER_POINT));
        RzRenderStateApply(RZ_RS_TEXTURE_ADDRESS_U, Word(RZ_TEXTURE_ADDRESS_CLAMP));
        RzRenderStateApply(RZ_RS_TEXTURE_ADDRESS_V, Word(RZ_TEXTURE_ADDRESS_CLAMP));
        // The direct device states come after the engine states, because applying an engine state
        // such as the texture raster can itself change device states.
        RzD3D9QueueRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        RzD3D9QueueRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        if (!alphaBlend) {
            // Texture alpha alone would switch blending on.
            RzD3D9QueueRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            RzD3D9QueueRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        }

        RzIm2DPrimitiveFunc draw = RzEngineInstance->device.im2DPrimitive;
        // Without an installed 2D draw function nothing is drawn and the result is 0, but the
        // states are still put back below.
        drawn = draw != nullptr && draw(4 /* triangle strip */, strip, 4);

        // Put back in the order they were set: raster, engine states, then device states. The
        // saved device values have to come last so that side effects of the engine states do not
        // replace them.
        RzRenderStateApply(RZ_RS_TEXTURE_RASTER, savedRaster);
        for (std::size_t i = 0; i < sizeof(kQuadEngineStates) / sizeof(kQuadEngineStates[0]); i++) {
            RzRenderStateApply(kQuadEngineStates[i], Word(static_cast<RzUInt32>(savedEngine[i])));
        }
        for (std::size_t i = 0; i < sizeof(kQuadDeviceStates) / sizeof(kQuadDeviceStates[0]); i++) {
            RzD3D9QueueRenderState(kQuadDeviceStates[i], savedDevice[i]);
        }
    }

    if (throughBackBuffer && drawn) {
        // The quad went to the back buffer: copy what it covered into the
        // camera texture.
        RECT rect = {static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1), static_cast<LONG>(y1)};
        // The same rectangle is used on both surfaces, so the copy is one to one and needs no
        // scaling filter. If the quad lies wholly outside the context there is nothing to copy and
        // the draw still counts as done.
        if (Intersect(&rect, RasterRect(context))) {
            IDirect3DSurface9 *surface = RzD3D9RasterLevelSurface(contextTop, 0);
            drawn = surface != nullptr &&
                    SUCCEEDED(s.device->StretchRect(s.backBuffer, &rect, surface, &rect, StretchFilter(false)));
            ReleaseIf(surface);
        }
    }
    return drawn;
}

// Chooses between copying and drawing by the two top rasters' types. Plain and texture contexts
// are copied into through RenderCopy. Camera and camera texture contexts take a camera source by
// copy as well, since its pixels are not in a texture, and anything else as a textured quad. Only
// the quad honours blend; copies overwrite.
RzBool RenderDispatch(RzDeviceRaster *source, const RzRasterRect &where, bool scaled, bool blend) {
    if (source == nullptr) {
        return 0;
    }
    RzDeviceRaster *context = gContext;
    const RzUInt8 sourceType = RzD3D9RasterTypeOf(RzD3D9TopRaster(source));
    // These source types are skipped and reported as success, and this is tested before the
    // context, so they succeed even when no context is set.
    if (sourceType == 3 || sourceType > RZ_RASTER_CAMERA_TEXTURE) {
        return 1;
    }
    if (context == nullptr || RzD3D9State.device == nullptr) {
        return RzD3D9RasterFail(kCombination);
    }
    const RzUInt8 contextType = RzD3D9RasterTypeOf(RzD3D9TopRaster(context));
    if (sourceType == RZ_RASTER_DEPTH_BUFFER) {
        return RzD3D9RasterFail(kCombination);
    }
    switch (contextType) {
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE:
        return RenderCopy(source, where, scaled) ? 1 : RzD3D9RasterFail(kCombination);
    case RZ_RASTER_CAMERA:
    case RZ_RASTER_CAMERA_TEXTURE:
        if (sourceType == RZ_RASTER_CAMERA) {
            return RenderCopy(source, where, scaled) ? 1 : RzD3D9RasterFail(kCombination);
        }
        return RenderQuad(source, where, scaled, blend);
    default:
        return RzD3D9RasterFail(kCombination);
    }
}

// Reads two integers, x then y. A null pointer means the context's corner (0, 0). The size stays
// zero, which is fine only because the callers pass scaled as false.
RzRasterRect PointRect(const void *in) {
    const RzInt32 *point = static_cast<const RzInt32 *>(in);
    RzRasterRect rect = {0, 0, 0, 0};
    if (point != nullptr) {
        rect.x = point[0];
        rect.y = point[1];
    }
    return rect;
}

}  // namespace

// ---------------------------------------------------------------------------
// Surfaces

IDirect3DSurface9 *RzD3D9RasterLevelSurface(RzDeviceRaster *top, RzUInt32 level) {
    // Returns a new reference that the caller releases, or null when the raster has no texture or
    // the level does not exist. It expects the top raster, as that one's extension holds the
    // resource.
    RzD3D9RasterExtension *ext = Ext(top);
    if (ext->resource == nullptr || !HoldsTexture(RzD3D9RasterTypeOf(top))) {
        return nullptr;
    }
    IDirect3DSurface9 *surface = nullptr;
    if (ext->cube & RZ_D3D9_CUBE_MAP) {
        IDirect3DCubeTexture9 *cube = static_cast<IDirect3DCubeTexture9 *>(ext->resource);
        // The selected face is kept above the low four bits of the cube field; the remainder by 6
        // keeps it within the six faces of a cube map.
        const D3DCUBEMAP_FACES face = static_cast<D3DCUBEMAP_FACES>((ext->cube >> 4) % 6);
        return SUCCEEDED(cube->GetCubeMapSurface(face, level, &surface)) ? surface : nullptr;
    }
    IDirect3DTexture9 *texture = static_cast<IDirect3DTexture9 *>(ext->resource);
    return SUCCEEDED(texture->GetSurfaceLevel(level, &surface)) ? surface : nullptr;
}

// ---------------------------------------------------------------------------
// Locking

RzBool RzD3D9RasterLock(void *out, void *in, RzInt32 word) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    if (out == nullptr || raster == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    // A raster holds one lock at a time, and non-null pixels are the sign of it. A second lock
    // would overwrite the saved size and the surface that the unlock needs.
    if (raster->pixels != nullptr) {
        return RzErrorFalse(RZ_ERR_RASTER_LOCK);
    }
    RzDeviceRaster *top = RzD3D9TopRaster(raster);
    RzD3D9RasterExtension *ext = Ext(raster);
    // The word carries the level in bits 8 to 15 and the mode in the low byte: 0x0302 means level
    // 3 with mode 2.
    const RzUInt32 level = (static_cast<RzUInt32>(word) >> 8) & 0xFF;
    const RzInt32 mode = word & 0xFF;
    // Cleared on the top raster because its texels are shared by all its sub-rasters. It happens
    // before the lock is tried, so a failed lock also drops the knowledge.
    if (mode & RZ_RASTER_LOCK_WRITE) {
        // What is written through the lock is not known.
        Ext(top)->opaqueTexels = 0;
    }
    const DWORD flags = (mode & RZ_RASTER_LOCK_WRITE) ? kWriteLockFlags : kReadLockFlags;
    const bool whole = top == raster;
    RECT part = RasterRect(raster);
    D3DLOCKED_RECT locked;
    IDirect3DSurface9 *surface = nullptr;
    switch (RzD3D9RasterTypeOf(top)) {
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE:
        surface = RzD3D9RasterLevelSurface(top, level);
        if (surface == nullptr) {
            return 0;
        }
        // A null rectangle locks the whole level. For a sub-raster only its part is locked, and
        // pBits then points at the part's first pixel, so the caller needs no offset. The surface
        // reference is kept until the unlock.
        if (FAILED(surface->LockRect(&locked, whole ? nullptr : &part, flags))) {
            surface->Release();
            return 0;
        }
        break;
    case RZ_RASTER_CAMERA:
    case RZ_RASTER_CAMERA_TEXTURE: {
        // Render targets are read and written through a copy in system
        // memory.
        RzD3D9DriverState &s = RzD3D9State;
        IDirect3DSurface9 *shown = CameraSurface(top, level);
        D3DSURFACE_DESC desc;
        if (shown == nullptr || s.device == nullptr || FAILED(shown->GetDesc(&desc)) ||
            FAILED(s.device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                         &surface, nullptr))) {
            ReleaseIf(shown);
            return 0;
        }
        // The target is fetched only when the caller wants to read. With a write-only lock the
        // copy starts without the target's pixels, and the unlock sends the whole locked part
        // back, so the caller has to write all of it.
        const bool fetched = !(mode & RZ_RASTER_LOCK_READ) || SUCCEEDED(s.device->GetRenderTargetData(shown, surface));
        // No reference to the render target is held during the lock. The unlock finds it again
        // through CameraSurface with the recorded level.
        shown->Release();
        if (!fetched || FAILED(surface->LockRect(&locked, whole ? nullptr : &part, flags))) {
            surface->Release();
            return 0;
        }
        break;
    }
    default:
        return RzErrorFalse(RZ_ERR_RASTER_LOCK);
    }
    if (mode & RZ_RASTER_LOCK_READ) {
        raster->privateFlags |= RZ_RASTER_PRIVATE_LOCKED_READ;
    }
    if (mode & RZ_RASTER_LOCK_WRITE) {
        raster->privateFlags |= RZ_RASTER_PRIVATE_LOCKED_WRITE;
    }
    // The lock record goes into the locked raster's own extension, not the top's, so a sub-raster
    // and its parent do not overwrite each other's record.
    ext->lockedSurface = surface;
    ext->lockedPitch = locked.Pitch;
    ext->lockedBits = static_cast<RzUInt8 *>(locked.pBits);
    ext->lockedLevel = static_cast<RzUInt8>(level);
    raster->pixels = ext->lockedBits;
    // The raster shows the level's size while it is locked, and the real size is kept for the
    // unlock. A 256 x 4 raster at level 3 shows 32 x 1, as 4 >> 3 is 0 and is raised to 1. Levels
    // of 32 and above are not shifted, because shifting a 32-bit value that far is undefined.
    raster->savedWidth = raster->width;
    raster->savedHeight = raster->height;
    const RzInt32 width = level < 32 ? raster->width >> level : 0;
    const RzInt32 height = level < 32 ? raster->height >> level : 0;
    raster->width = width > 0 ? width : 1;
    raster->height = height > 0 ? height : 1;
    raster->stride = locked.Pitch;
    *static_cast<void **>(out) = raster->pixels;
    return 1;
}

RzBool RzD3D9RasterUnlock(void *, void *in, RzInt32) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    if (raster == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    if (raster->pixels == nullptr) {
        return RzErrorFalse(RZ_ERR_PALETTE_LOCK);
    }
    RzDeviceRaster *top = RzD3D9TopRaster(raster);
    RzD3D9RasterExtension *ext = Ext(raster);
    IDirect3DSurface9 *surface = ext->lockedSurface;
    const bool written = (raster->privateFlags & RZ_RASTER_PRIVATE_LOCKED_WRITE) != 0;
    const RzUInt8 lockFlags = RZ_RASTER_PRIVATE_LOCKED_READ | RZ_RASTER_PRIVATE_LOCKED_WRITE;
    // The real size has to be back before the write-back below, as RasterRect builds the rectangle
    // from it. Clearing pixels marks the raster as unlocked, so it can be locked again while mip
    // levels are being built.
    raster->width = raster->savedWidth;
    raster->height = raster->savedHeight;
    raster->stride = 0;
    raster->pixels = nullptr;
    ext->lockedSurface = nullptr;
    ext->lockedBits = nullptr;
    RzBool result = 1;
    if (surface != nullptr) {
        // Unlocked before UpdateSurface, which does not accept a locked source.
        surface->UnlockRect();
    }
    // Holds only for a lock of level 0 on a raster with automatic mip levels that the device does
    // not make itself. Unlocking a lower level therefore never starts another rebuild. It is
    // worked out here because lockedLevel is overwritten before the build.
    const bool automaticMips = (top->format & RZ_RASTER_FORMAT_AUTO_MIPMAP) && ext->lockedLevel == 0 &&
                               !(Ext(top)->mipAndCompression & RZ_D3D9_DEVICE_MIPS);
    switch (RzD3D9RasterTypeOf(top)) {
    case RZ_RASTER_CAMERA:
    case RZ_RASTER_CAMERA_TEXTURE:
        if (written && surface != nullptr) {
            // The system-memory copy goes back where it came from.
            IDirect3DSurface9 *shown = CameraSurface(top, ext->lockedLevel);
            const bool whole = top == raster;
            const RECT part = RasterRect(raster);
            const POINT corner = {part.left, part.top};
            // A sub-raster sends back only its own rectangle, to the same place in the target. If
            // the update fails the result is 0, but the copy is still released and the lock flags
            // are cleared, so the raster does not stay locked.
            result = shown != nullptr && RzD3D9State.device != nullptr &&
                     SUCCEEDED(RzD3D9State.device->UpdateSurface(surface, whole ? nullptr : &part, shown,
                                                                  whole ? nullptr : &corner));
            ReleaseIf(shown);
        }
        ReleaseIf(surface);
        raster->privateFlags &= static_cast<RzUInt8>(~lockFlags);
        if (written && automaticMips && RzD3D9RasterTypeOf(top) == RZ_RASTER_CAMERA_TEXTURE) {
            // The lock is over, so the record is moved off level 0 before the mip levels are
            // built.
            ext->lockedLevel = 255;
            RzDeviceRasterBuildMipLevels(top, nullptr);
        }
        return result;
    default:
        ReleaseIf(surface);
        raster->privateFlags &= static_cast<RzUInt8>(~lockFlags);
        if (written && automaticMips) {
            // Level 0 changed: the lower levels are built from it.
            ext->lockedLevel = 255;
            RzDeviceRasterBuildMipLevels(top, nullptr);
        }
        return result;
    }
}

// ---------------------------------------------------------------------------
// Palettes

RzBool RzD3D9PaletteLock(void *out, void *in, RzInt32 mode) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    if (out == nullptr || raster == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    if (!HoldsTexture(RzD3D9RasterTypeOf(raster))) {
        return RzErrorFalse(RZ_ERR_RASTER_LOCK);
    }
    // Palettes belong to the top raster, so its sub-rasters share the same entries. Without a
    // palette the call still succeeds and hands out null, which callers have to check for.
    RzD3D9PaletteRecord *record = Ext(RzD3D9TopRaster(raster))->palette;
    raster->palette = record != nullptr ? &record->entries[0][0] : nullptr;
    raster->privateFlags |= RZ_RASTER_PRIVATE_PALETTE_LOCKED_READ;
    // The write bit is what makes RzD3D9PaletteUnlock send the entries to the device; changes made
    // under a read-only lock would stay in the record.
    if (mode & RZ_RASTER_LOCK_WRITE) {
        raster->privateFlags |= RZ_RASTER_PRIVATE_PALETTE_LOCKED_WRITE;
    }
    *static_cast<void **>(out) = raster->palette;
    return 1;
}

RzBool RzD3D9PaletteUnlock(void *, void *in, RzInt32) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    if (raster == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    if (!HoldsTexture(RzD3D9RasterTypeOf(raster))) {
        return RzErrorFalse(RZ_ERR_PALETTE_LOCK);
    }
    RzD3D9PaletteRecord *record = Ext(RzD3D9TopRaster(raster))->palette;
    RzBool result = 1;
    // The entries were edited in place in the record, so only the device's copy needs updating.
    // Without a device that step is skipped and the call still succeeds.
    if ((raster->privateFlags & RZ_RASTER_PRIVATE_PALETTE_LOCKED_WRITE) && record != nullptr &&
        RzD3D9State.device != nullptr) {
        result = SUCCEEDED(RzD3D9State.device->SetPaletteEntries(
            record->number, reinterpret_cast<const PALETTEENTRY *>(record->entries)));
    }
    // The lock state is cleared even when the device refused the entries; only the return value
    // tells of the failure.
    raster->palette = nullptr;
    raster->privateFlags &=
        static_cast<RzUInt8>(~(RZ_RASTER_PRIVATE_PALETTE_LOCKED_READ | RZ_RASTER_PRIVATE_PALETTE_LOCKED_WRITE));
    return result;
}

// Finds the entry with the smallest sum of squared differences over all four components, alpha
// included. For {10, 0, 0, 255} an entry {12, 1, 0, 255} scores 4 + 1 = 5. The largest possible
// sum is 4 * 255 * 255 = 260100, so nothing overflows.
RzInt32 RzD3D9PaletteNearest(const RzUInt8 palette[256][4], const RzUInt8 colour[4]) {
    RzInt32 best = 0;
    RzUInt32 bestDistance = ~0u;
    for (RzInt32 i = 0; i < 256; i++) {
        RzUInt32 distance = 0;
        for (RzInt32 c = 0; c < 4; c++) {
            const RzInt32 d = static_cast<RzInt32>(palette[i][c]) - colour[c];
            distance += static_cast<RzUInt32>(d * d);
        }
        // The strict comparison keeps the lowest index among equally near entries, and an exact
        // match ends the search early.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
            if (distance == 0) {
                break;
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Context and clears

RzDeviceRaster *RzD3D9RasterContext(void) { return gContext; }

// Clears the context if it is the given raster; null clears it whatever it is.
void RzD3D9RasterContextForget(RzDeviceRaster *raster) {
    if (raster == nullptr || gContext == raster) {
        gContext = nullptr;
    }
}

// Null is accepted and leaves no context, after which clears fail with an error and raster drawing
// into it is refused.
RzBool RzD3D9SetRasterContext(void *, void *in, RzInt32) {
    gContext = static_cast<RzDeviceRaster *>(in);
    return 1;
}

// Clears part of the context in one of three ways by type: a fill through a lock or by the device
// for textures, a device clear with temporarily bound targets for depth buffers and cameras, and
// ColorFill for camera textures. The value is a pixel in the context's own format.
RzBool RzD3D9RasterClearRect(void *, void *in, RzInt32 value) {
    RzD3D9DriverState &s = RzD3D9State;
    RzDeviceRaster *context = gContext;
    const RzRasterRect *asked = static_cast<const RzRasterRect *>(in);
    if (context == nullptr || asked == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    if (s.device == nullptr) {
        return 0;
    }
    RzDeviceRaster *top = RzD3D9TopRaster(context);
    RzD3D9RasterExtension *ext = Ext(top);
    const RzUInt32 pixel = static_cast<RzUInt32>(value);
    // The rectangle in the top-level raster, kept inside the context.
    RECT rect = {asked->x + context->offsetX, asked->y + context->offsetY, asked->x + context->offsetX + asked->width,
                 asked->y + context->offsetY + asked->height};
    // With a context at (10, 10) sized 100 x 50, asking for {-5, 0, 20, 20} gives {5, 10, 25, 30},
    // cut to {10, 10, 25, 30}. Neighbouring parts of the same top raster are thus left alone, and
    // an empty result is success.
    if (!Intersect(&rect, RasterRect(context))) {
        return 1;
    }
    switch (RzD3D9RasterTypeOf(top)) {
    case RZ_RASTER_NORMAL:
    case RZ_RASTER_TEXTURE: {
        if (ext->mipAndCompression & RZ_D3D9_COMPRESSED) {
            // Compressed levels hold blocks, not pixels.
            return RzErrorFalse(RZ_ERR_RASTER_CREATE);
        }
        IDirect3DSurface9 *surface = RzD3D9RasterLevelSurface(top, 0);
        D3DSURFACE_DESC desc;
        if (surface == nullptr || FAILED(surface->GetDesc(&desc))) {
            ReleaseIf(surface);
            return 0;
        }
        // ColorFill works only on surfaces in the default pool; textures in other pools are filled
        // through a lock. FillTexture fetches the surface itself, so this reference is released
        // first.
        if (desc.Pool != D3DPOOL_DEFAULT) {
            surface->Release();
            return FillTexture(top, rect, pixel);
        }
        const HRESULT hr = s.device->ColorFill(surface, &rect, ColourOfPixel(context, pixel));
        surface->Release();
        return SUCCEEDED(hr) ? 1 : 0;
    }
    case RZ_RASTER_DEPTH_BUFFER: {
        // Declared before the bind so that the old surfaces return on both ways out. The value is
        // not used here: a depth buffer is cleared to 1.0 whatever was passed.
        TargetKeeper keeper;
        if (!RzD3D9BindDepthStencil(static_cast<IDirect3DSurface9 *>(ext->resource))) {
            return 0;
        }
        return ClearTargets(rect, D3DCLEAR_ZBUFFER, 0);
    }
    case RZ_RASTER_CAMERA: {
        // A 32-bit pixel is handed on as it is; other depths have to be expanded to the 8888
        // layout that the device expects.
        const D3DCOLOR colour = context->depth == 32 ? pixel : ColourOfPixel(context, pixel);
        TargetKeeper keeper;
        const bool ownChain = ext->swapChain != nullptr;
        // A raster with its own swap chain is cleared without a depth surface, since the device's
        // own belongs with the main back buffer and need not match the chain's size.
        if (!RzD3D9BindRenderTarget(0, ownChain ? static_cast<IDirect3DSurface9 *>(ext->resource) : s.backBuffer) ||
            !RzD3D9BindDepthStencil(ownChain ? nullptr : s.deviceDepth)) {
            return 0;
        }
        return ClearTargets(rect, D3DCLEAR_TARGET, colour);
    }
    case RZ_RASTER_CAMERA_TEXTURE: {
        const D3DCOLOR colour = context->depth == 32 ? pixel : ColourOfPixel(context, pixel);
        IDirect3DSurface9 *surface = RzD3D9RasterLevelSurface(top, 0);
        const RzBool done = surface != nullptr && SUCCEEDED(s.device->ColorFill(surface, &rect, colour));
        ReleaseIf(surface);
        return done;
    }
    default:
        return RzErrorFalse(RZ_ERR_RASTER_CREATE);
    }
}

RzBool RzD3D9RasterClear(void *out, void *, RzInt32 value) {
    if (gContext == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    // Starts at (0, 0) because RzD3D9RasterClearRect adds the context's offset itself; passing the
    // offset here would count it twice.
    RzRasterRect whole = {0, 0, gContext->width, gContext->height};
    return RzD3D9RasterClearRect(out, &whole, value);
}

// ---------------------------------------------------------------------------
// Raster drawing

RzBool RzD3D9RasterRender(void *out, void *in, RzInt32) {
    // For the three drawing functions out carries the source raster, not a result, and in carries
    // the position. The destination is the current context.
    return RenderDispatch(static_cast<RzDeviceRaster *>(out), PointRect(in), false, true);
}

RzBool RzD3D9RasterRenderScaled(void *out, void *in, RzInt32) {
    const RzRasterRect *rect = static_cast<const RzRasterRect *>(in);
    // Unlike the unscaled functions this one needs its argument, since the rectangle also gives
    // the size to scale to.
    if (rect == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    return RenderDispatch(static_cast<RzDeviceRaster *>(out), *rect, true, true);
}

RzBool RzD3D9RasterRenderFast(void *out, void *in, RzInt32) {
    // Differs from RzD3D9RasterRender only in passing no blending, so a source with alpha is drawn
    // over the context as opaque.
    return RenderDispatch(static_cast<RzDeviceRaster *>(out), PointRect(in), false, false);
}
