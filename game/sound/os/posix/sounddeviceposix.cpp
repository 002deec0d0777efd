// Without DirectSound there is no output device: the library opens, but
// sound stays off.
#include "sounddevice.h"

namespace {

const SoundDeviceOps kNoDevice = {
    [] { return true; },
    [] {},
    [](void *) -> RzaObjectRef * { return nullptr; },
    [](RzaObject *) -> RzaObject * { return nullptr; },
};

} // namespace

const SoundDeviceOps &SoundDevicePlatformOps() { return kNoDevice; }
