// The Direct3D 9 side of the engine start: the driver and the world
// pipelines are installed before boot, the plug-ins' device sides attached
// with the plug-ins, software vertex processing asked for after open, and the
// device kept after start for the gamma ramp.
#include "enginestart.h"

#include <d3d9.h>

#include "d3d9device.h"
#include "d3d9worldpipe.h"
#include "rzplightmapd3d9.h"
#include "rzpmatfxd3d9.h"
#include "rzppatchd3d9.h"
#include "rzpskind3d9.h"
#include "ptankd3d9.h"

namespace {
IDirect3DDevice9 *device = nullptr;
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

void EnginePlatformAfterStart() { device = RzD3D9ResetCachesGetDevice(); }

void *EnginePlatformDevice() { return device; }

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
