// The sound layer's output side: the classes of the output device and its
// voices, the device itself and its voices. Windows makes them on
// DirectSound; elsewhere there is no device, so sound stays off. Tests put
// their own in place through SoundDeviceSetOps.
#ifndef SOUNDDEVICE_H
#define SOUNDDEVICE_H

#include "rzaobject.h"

struct SoundDeviceOps {
    // Registers the device and voice classes; false when they cannot be.
    bool (*registerClasses)();
    // Unregisters them, which also ends the threads they started.
    void (*unregisterClasses)();
    // The device for the window (null: none), as a reference through the
    // device interface; null when there is no device.
    RzaObjectRef *(*createDevice)(void *window);
    // A real voice of the device made with a reference count, or null.
    RzaObject *(*createVoice)(RzaObject *device);
};

// The ops in use: the test's, or the platform's.
const SoundDeviceOps &SoundDevice();
// Installs a test's ops (null: the platform's again).
void SoundDeviceSetOps(const SoundDeviceOps *ops);
// The platform's ops.
const SoundDeviceOps &SoundDevicePlatformOps();

#endif
