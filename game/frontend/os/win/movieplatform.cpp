/*
 * Gives the movie player its Windows side as one record of function pointers, joining the Bink
 * calls to Direct3D 9 code that measures the back buffer, picks texture formats and creates, locks
 * and releases textures. A static object installs the record during static initialisation, and the
 * player reaches these functions through it. Textures are engine objects; locking goes to the
 * Direct3D texture behind their raster.
 */
#include "movieplatform.h"

#include "baraster.h"
#include "batextur.h"
#include "d3d9device.h"
#include "d3d9rasterext.h"
#include "movieplayer.h"
#include "showmovie.h"

namespace {

MovieDeviceCapsFunc deviceCaps = nullptr;

// GetBackBuffer adds a reference to the surface, so it is released whether or not GetDesc
// succeeds. The sizes are written only on success.
bool BackBufferSize(IDirect3DDevice9 *device, std::uint32_t *width, std::uint32_t *height) {
    IDirect3DSurface9 *surface = nullptr;
    if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)) || !surface) {
        return false;
    }
    D3DSURFACE_DESC desc;
    const bool ok = SUCCEEDED(surface->GetDesc(&desc));
    surface->Release();
    if (ok) {
        *width = desc.Width;
        *height = desc.Height;
    }
    return ok;
}

// The candidates in the order tried: Direct3D format, index in the codec's
// surface-type table, bytes per pixel, alpha.
struct Candidate {
    D3DFORMAT format;
    std::uint32_t index, bytes;
    bool alpha;
};
const Candidate kCandidates[] = {
    {D3DFMT_X8R8G8B8, 0, 4, false}, {D3DFMT_R8G8B8, 8, 3, false},   {D3DFMT_R5G6B5, 3, 2, false},
    {D3DFMT_X1R5G5B5, 2, 2, false}, {D3DFMT_A8R8G8B8, 1, 4, true},  {D3DFMT_A4R4G4B4, 5, 2, true},
    {D3DFMT_A1R5G5B5, 4, 2, true},
};

bool ChooseFormats(IDirect3DDevice9 *device, MovieTextureFormats *formats) {
    IDirect3D9 *d3d = nullptr;
    if (!device || FAILED(device->GetDirect3D(&d3d)) || !d3d) {
        return false;
    }
    D3DFORMAT adapterFormat = D3DFMT_X8R8G8B8;
    D3DSURFACE_DESC desc;
    if (IDirect3DSurface9 *target = RzD3D9CachedRenderTarget(0)) {
        if (SUCCEEDED(target->GetDesc(&desc))) {
            // CheckDeviceFormat expects a display format, and A8R8G8B8 is not one, so its
            // alpha-less twin is asked about instead.
            adapterFormat = desc.Format == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : desc.Format;
        }
    }
    const Candidate *opaque = nullptr;
    const Candidate *alpha = nullptr;
    // The first supported entry becomes the opaque choice, the first supported one with alpha the
    // alpha choice. If the device refuses the first two entries but takes R5G6B5 and A8R8G8B8, the
    // indices are 3 and 1. If it takes only alpha formats, both choices are the same entry.
    for (const Candidate &c : kCandidates) {
        if (SUCCEEDED(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapterFormat, 0, D3DRTYPE_TEXTURE,
                                             c.format))) {
            if (!opaque) {
                opaque = &c;
            }
            if (c.alpha && !alpha) {
                alpha = &c;
            }
        }
    }
    d3d->Release();
    if (!opaque || !alpha) {
        return false;
    }
    D3DCAPS9 caps = {};
    const HRESULT got = deviceCaps ? deviceCaps(device, &caps) : device->GetDeviceCaps(&caps);
    // Unreadable caps do not fail the choice: zeroed ones turn both capability fields off and the
    // formats stand.
    if (FAILED(got)) {
        caps = D3DCAPS9();
    }
    formats->opaqueFormat = static_cast<std::uint32_t>(opaque->format);
    formats->opaqueIndex = opaque->index;
    formats->opaqueBytes = opaque->bytes;
    formats->alphaFormat = static_cast<std::uint32_t>(alpha->format);
    formats->alphaIndex = alpha->index;
    formats->alphaBytes = alpha->bytes;
    formats->nonPowerOfTwo = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
    formats->capsFlag = (caps.Caps2 >> 29) & 1;
    return true;
}

// The engine's pixel format for a Direct3D one (the engine has no 24-bit
// textures: R8G8B8 asks for 888, which it makes 32 bits wide).
RzInt32 EngineFormatOf(std::uint32_t format) {
    switch (format) {
    case D3DFMT_R5G6B5: return RZ_RASTER_FORMAT_565;
    case D3DFMT_X1R5G5B5: return RZ_RASTER_FORMAT_555;
    default: return RZ_RASTER_FORMAT_888;
    }
}

// The format handed back is read from the finished raster, because the engine may make a different
// one from the format asked for.
RzNamedTexture *NewTexture(const MovieTextureFormats &formats, std::uint32_t width, std::uint32_t height,
                           std::uint32_t *format) {
    RzDeviceRaster *raster = RzDeviceRasterNew(static_cast<RzInt32>(width), static_cast<RzInt32>(height), 32,
                                               RZ_RASTER_TEXTURE | (EngineFormatOf(formats.opaqueFormat) << 8));
    if (!raster) {
        return nullptr;
    }
    RzNamedTexture *texture = RzNamedTextureNew(raster);
    if (!texture) {
        // No texture holds the raster yet, so it has to be deleted here.
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    *format = RzD3D9RasterExt(raster)->format;
    return texture;
}

// Null for a missing texture or raster, which makes a lock fail and an unlock do nothing.
IDirect3DTexture9 *D3DTextureOf(RzNamedTexture *texture) {
    return texture && texture->raster ? static_cast<IDirect3DTexture9 *>(RzD3D9RasterExt(texture->raster)->resource)
                                      : nullptr;
}

void *LockTexture(RzNamedTexture *texture, std::int32_t *pitch) {
    IDirect3DTexture9 *d3dTexture = D3DTextureOf(texture);
    D3DLOCKED_RECT rect;
    // Locks the whole top level. The pitch is the byte step between rows, which may be larger than
    // the row's pixels, and is set only on success.
    if (!d3dTexture || FAILED(d3dTexture->LockRect(0, &rect, nullptr, 0))) {
        return nullptr;
    }
    *pitch = rect.Pitch;
    return rect.pBits;
}

void UnlockTexture(RzNamedTexture *texture) {
    if (IDirect3DTexture9 *d3dTexture = D3DTextureOf(texture)) {
        d3dTexture->UnlockRect(0);
    }
}

void ReleaseTexture(RzNamedTexture *texture) { RzNamedTextureRelease(texture); }

// The entries are matched to the record's fields by position, so their order must follow
// MoviePlatform.
const MoviePlatform kWindowsPlatform = {
    BinkOpenDirectSound, BinkSetSoundSystem, BinkOpen,      BinkSetVolume,  BinkGoto,     BinkWait,
    BinkDoFrame,         BinkCopyToBufferRect, BinkNextFrame, BinkPause,    BinkClose,    BackBufferSize,
    ChooseFormats,       NewTexture,         LockTexture,   UnlockTexture,  ReleaseTexture,
};

struct Installer {
    Installer() { MovieInstallWindowsPlatform(); }
};
const Installer installer;

} // namespace

MovieDeviceCapsFunc MovieSetDeviceCapsFunc(MovieDeviceCapsFunc caps) {
    const MovieDeviceCapsFunc previous = deviceCaps;
    deviceCaps = caps;
    return previous;
}

void MovieInstallWindowsPlatform() {
    MovieSetPlatform(&kWindowsPlatform);
    // The device is looked up on each call, not captured here, since installation runs at
    // start-up.
    ShowMovieDevice = [] { return RzD3D9State.device; };
}

const MoviePlatform *MovieWindowsPlatform() { return &kWindowsPlatform; }
