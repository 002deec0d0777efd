// Without DirectInput: the interface never creates, so the layer has no
// devices; every other entry fails. Debug output goes nowhere.
#include "plinputseam.h"

namespace {

// The failure ends plInputManager::create before it makes a device or looks for a pad script.
std::int32_t NoCreate(void **directInput) {
    *directInput = nullptr;
    return PL_ERR_FAIL;
}
void NoRelease(void *) {}
std::int32_t NoDevice(void *, std::int32_t, const plGuid *, void **device) {
    *device = nullptr;
    return PL_ERR_FAIL;
}
std::int32_t NoEnum(void *, bool (*)(const plDeviceInstance *, void *), void *) { return PL_ERR_FAIL; }
std::int32_t FailKind(void *, std::int32_t) { return PL_ERR_FAIL; }
std::int32_t FailCoop(void *, void *, bool) { return PL_ERR_FAIL; }
std::int32_t Fail(void *) { return PL_ERR_FAIL; }
std::int32_t FailSize(void *, std::uint32_t) { return PL_ERR_FAIL; }
std::int32_t FailRange(void *, std::uint32_t, std::int32_t, std::int32_t) { return PL_ERR_FAIL; }
std::int32_t FailCaps(void *, std::uint32_t *) { return PL_ERR_FAIL; }
// The count is cleared so that a caller who loops over it reads no records.
std::int32_t FailData(void *, plDeviceRecord *, std::uint32_t *count) {
    *count = 0;
    return PL_ERR_FAIL;
}
std::int32_t FailState(void *, plJoyState *) { return PL_ERR_FAIL; }
std::int32_t FailName(void *, std::uint32_t, char *, std::uint32_t) { return PL_ERR_FAIL; }
// Because the text stops here, plInputManager::debugOutput does not reach the function given to
// setReport.
void NoOutput(const char *) {}

// The order is that of the seam's members. Fail stands in for the axis mode, acquire, unacquire
// and poll entries, and NoRelease for the release of both the interface and a device.
const plDirectInputSeam kNoDirectInput = {
    NoCreate, NoRelease, NoDevice,  NoEnum,    FailKind,  FailCoop, Fail,     FailSize, FailRange, FailCaps,
    Fail,     Fail,      FailData,  Fail,      FailState, FailName, NoRelease, NoOutput,
};

} // namespace

const plDirectInputSeam *plSystemInputSeam() { return &kNoDirectInput; }
