// The DirectSound output device and its voices.
#include "sounddevice.h"

#include "rzadsdevice.h"

namespace {

RzaObjectRef *CreateDevice(void *window) {
    RzaClass *klass = RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr);
    if (!klass) {
        return nullptr;
    }
    RzaDSoundDeviceParams params = {};
    RzaClassDefaultParams(klass, &params);
    params.window = window;
    params.softwareMixing = 0;
    params.environment = 1;
    params.library3D = 0;
    params.outputMode = 0;
    return RzaDSoundDeviceCreate(nullptr, &params, RzaInterfaceFind(&rzaIID_DEVICE), nullptr);
}

RzaObject *CreateVoice(RzaObject *device) {
    // Counted, so that the virtual-voice manager can hold references to it.
    return RzaDSoundVoiceCreate(device, nullptr, RZA_OBJECT_REFCOUNT, nullptr, nullptr);
}

const SoundDeviceOps kDirectSound = {
    [] { return RzaRegisterDeviceClasses() != 0; },
    [] { RzaUnregisterDeviceClasses(); },
    CreateDevice,
    CreateVoice,
};

} // namespace

const SoundDeviceOps &SoundDevicePlatformOps() { return kDirectSound; }
