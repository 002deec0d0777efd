/*
 * Hands out the installed device ops, or the platform's when none are set.
 */
#include "sounddevice.h"

namespace {

const SoundDeviceOps *testOps = nullptr;

} // namespace

const SoundDeviceOps &SoundDevice() { return testOps ? *testOps : SoundDevicePlatformOps(); }

void SoundDeviceSetOps(const SoundDeviceOps *ops) { testOps = ops; }
