// Builds without Direct3D: the driver the tests install stays, and there are
// no device-side plug-ins, device or gamma ramp.
#include "enginestart.h"

bool EnginePlatformInstallDriver() { return true; }
bool EnginePlatformAttachPlugins() { return true; }
void EnginePlatformAfterOpen() {}
void EnginePlatformAfterStart() {}
void EnginePlatformSetGammaRamp(const std::uint16_t *) {}
void *EnginePlatformDevice() { return nullptr; }
void EnginePlatformForgetDevice() {}

void EnginePlatformInstallTextureLoader() {}
