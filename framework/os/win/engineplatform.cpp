// The Direct3D 9 side of the engine start: the driver and the world
// pipelines are installed before boot, the plug-ins' device sides attached
// with the plug-ins, software vertex processing asked for after open, and the
// device kept after start for the gamma ramp.
#include "enginestart.h"

#include <d3d9.h>

#include "baimage.h"
#include "bacamera.h"
#include "baraster.h"
#include "batextur.h"
#include "d3d9device.h"
#include "d3d9dxttex.h"
#include "screenshot.h"
#include "d3d9worldpipe.h"
#include "rzplightmapd3d9.h"
#include "rzpmatfxd3d9.h"
#include "rzppatchd3d9.h"
#include "rzpskind3d9.h"
#include "ptankd3d9.h"

namespace {
IDirect3DDevice9 *device = nullptr;

// The part of a locked A8R8G8B8 surface of the given size at origin as a new
// image of width × height, B, G, R, A turned into R, G, B, A (outside the
// surface: opaque black). Null when the image cannot be had, or with
// requireContent when every byte read was 0: a copy of an opaque front
// buffer is never that, so the screen could not be read back.
RzPixelImage *CopySurface(const D3DLOCKED_RECT &locked, UINT surfaceWidth, UINT surfaceHeight, POINT origin,
                          int width, int height, bool requireContent) {
    RzPixelImage *image = RzPixelImageNewWithPixels(width, height, 32);
    bool content = false;
    for (int y = 0; image && y < height; ++y) {
        RzUInt8 *out = image->pixels + y * image->stride;
        const LONG sy = origin.y + y;
        for (int x = 0; x < width; ++x, out += 4) {
            const LONG sx = origin.x + x;
            if (sx < 0 || sy < 0 || sx >= static_cast<LONG>(surfaceWidth) || sy >= static_cast<LONG>(surfaceHeight)) {
                out[0] = out[1] = out[2] = 0;
                out[3] = 255;
                continue;
            }
            const RzUInt8 *in = static_cast<const RzUInt8 *>(locked.pBits) + sy * locked.Pitch + 4 * sx;
            content = content || in[0] || in[1] || in[2] || in[3];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    if (image && requireContent && !content) {
        RzPixelImageDelete(image);
        image = nullptr;
    }
    return image;
}

// The front buffer of swap chain 0 under the camera's raster. Direct3D
// copies the front buffer only into a surface of the display mode's size (a
// windowed device refuses a raster-sized one), so the copy is desktop-sized
// and the raster's part is cut out of it: at the client area's place on the
// screen when windowed, at the top left in full screen.
RzPixelImage *GrabFrontBuffer(RzCamera *camera) {
    IDirect3DDevice9 *d = RzD3D9State.device;
    if (!d || !camera || !camera->frameBuffer) {
        return nullptr;
    }
    const int width = camera->frameBuffer->width;
    const int height = camera->frameBuffer->height;
    D3DDISPLAYMODE mode;
    if (width <= 0 || height <= 0 || FAILED(d->GetDisplayMode(0, &mode))) {
        return nullptr;
    }
    POINT origin = {0, 0};
    if (RzD3D9State.present.Windowed && RzD3D9State.window) {
        ClientToScreen(RzD3D9State.window, &origin);
    }
    origin.x += camera->frameBuffer->offsetX;
    origin.y += camera->frameBuffer->offsetY;
    IDirect3DSurface9 *surface = nullptr;
    if (FAILED(d->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface,
                                              nullptr))) {
        return nullptr;
    }
    RzPixelImage *image = nullptr;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(d->GetFrontBufferData(0, surface)) && SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        image = CopySurface(locked, mode.Width, mode.Height, origin, width, height, true);
        surface->UnlockRect();
    }
    surface->Release();
    return image;
}

// The back buffer under the camera's raster (X8R8G8B8 or A8R8G8B8; other
// formats give null), read through a system-memory copy.
RzPixelImage *GrabBackBuffer(RzCamera *camera) {
    IDirect3DDevice9 *d = RzD3D9State.device;
    if (!d || !camera || !camera->frameBuffer || camera->frameBuffer->width <= 0 ||
        camera->frameBuffer->height <= 0) {
        return nullptr;
    }
    IDirect3DSurface9 *back = nullptr;
    if (FAILED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
        return nullptr;
    }
    RzPixelImage *image = nullptr;
    D3DSURFACE_DESC desc;
    IDirect3DSurface9 *copy = nullptr;
    if (SUCCEEDED(back->GetDesc(&desc)) && (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
        SUCCEEDED(d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(d->GetRenderTargetData(back, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            const POINT origin = {camera->frameBuffer->offsetX, camera->frameBuffer->offsetY};
            image = CopySurface(locked, desc.Width, desc.Height, origin, camera->frameBuffer->width,
                                camera->frameBuffer->height, false);
            if (image && desc.Format == D3DFMT_X8R8G8B8) {
                for (int y = 0; y < image->height; ++y) {
                    for (int x = 0; x < image->width; ++x) {
                        image->pixels[y * image->stride + 4 * x + 3] = 255;
                    }
                }
            }
            copy->UnlockRect();
        }
        copy->Release();
    }
    back->Release();
    return image;
}
} // namespace

bool EnginePlatformInstallDriver() {
    RzD3D9InstallDriver();
    RzD3D9WorldPipeInstall();
    return true;
}

bool EnginePlatformAttachPlugins() {
    bool ok = true;
    ok = RzpSkinD3D9Attach() && ok;
    ok = RzpMatFxD3D9Attach() && ok;
    ok = RzpLightMapD3D9Attach() && ok;
    ok = RzpPatchD3D9Attach() && ok;
    ok = RzpPTankD3D9Attach() && ok;
    return ok;
}

void EnginePlatformAfterOpen() { RzD3D9SelectSoftwareTransform(1); }

void EnginePlatformAfterStart() {
    device = RzD3D9ResetCachesGetDevice();
    GrabFrontBufferHook = GrabFrontBuffer;
    GrabBackBufferHook = GrabBackBuffer;
}

void *EnginePlatformDevice() { return device; }

namespace {

RzTextureLoadCallback previousLoader = nullptr;

RzNamedTexture *DdsFirstTextureLoader(const RzChar *name, const RzChar *maskName) {
    if (RzNamedTexture *texture = RzD3D9LoadDdsTexture(name, maskName)) {
        return texture;
    }
    return previousLoader ? previousLoader(name, maskName) : nullptr;
}

} // namespace

void EnginePlatformInstallTextureLoader() {
    const RzTextureLoadCallback current = RzNamedTextureLoader();
    if (current != DdsFirstTextureLoader) {
        previousLoader = current;
        RzNamedTextureSetLoader(DdsFirstTextureLoader);
    }
}

void EnginePlatformForgetDevice() { device = nullptr; }

void EnginePlatformSetGammaRamp(const std::uint16_t ramp[256]) {
    if (!device) {
        return;
    }
    D3DGAMMARAMP values;
    for (int i = 0; i < 256; ++i) {
        values.red[i] = values.green[i] = values.blue[i] = ramp[i];
    }
    device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &values);
}
