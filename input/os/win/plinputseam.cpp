// The seam over DirectInput 8: each entry forwards to the interface or the
// device and copies DirectInput's records into the layer's own.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>

#include <dinput.h>

#include <cstring>

#include "plinputmanager.h"
#include "plinputseam.h"

namespace {

// The seam hands interfaces about as void pointers, so the cast is right only for a pointer that
// DirectInputCreate gave out; Device relies on CreateDevice in the same way.
IDirectInput8A *Interface(void *p) { return static_cast<IDirectInput8A *>(p); }
IDirectInputDevice8A *Device(void *p) { return static_cast<IDirectInputDevice8A *>(p); }

// Copied member by member, so plGuid need not share GUID's layout; only the last eight bytes are
// taken as a block.
plGuid FromGuid(const GUID &g) {
    plGuid out;
    out.data1 = g.Data1;
    out.data2 = g.Data2;
    out.data3 = g.Data3;
    std::memcpy(out.data4, g.Data4, sizeof out.data4);
    return out;
}

GUID ToGuid(const plGuid &g) {
    GUID out;
    out.Data1 = g.data1;
    out.Data2 = g.data2;
    out.Data3 = g.data3;
    std::memcpy(out.Data4, g.data4, sizeof out.Data4);
    return out;
}

std::int32_t DirectInputCreate(void **directInput) {
    *directInput = nullptr;
    return DirectInput8Create(GetModuleHandleA(nullptr), 0x0800, IID_IDirectInput8A, directInput, nullptr);
}

void DirectInputRelease(void *directInput) { Interface(directInput)->Release(); }

// The keyboard and the mouse have fixed system GUIDs and ignore instance. Any joystick needs it,
// so it must not be null for that kind. On failure *device stays null.
std::int32_t CreateDevice(void *directInput, std::int32_t kind, const plGuid *instance, void **device) {
    *device = nullptr;
    IDirectInputDevice8A *created = nullptr;
    if (kind != PL_DEVICE_JOYSTICK) {
        const HRESULT hr = Interface(directInput)->CreateDevice(kind == PL_DEVICE_KEYBOARD ? GUID_SysKeyboard : GUID_SysMouse,
                                                                &created, nullptr);
        *device = SUCCEEDED(hr) ? created : nullptr;
        return hr;
    }
    const GUID guid = ToGuid(*instance);
    HRESULT hr = Interface(directInput)->CreateDevice(guid, &created, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    void *asked = nullptr;
    hr = created->QueryInterface(IID_IDirectInputDevice8A, &asked);
    // QueryInterface added a reference of its own, so dropping the first leaves exactly one, which
    // ReleaseDevice gives back later. If the query failed, this call frees the device.
    created->Release();
    *device = SUCCEEDED(hr) ? asked : nullptr;
    return hr;
}

// EnumDevices passes a single context pointer through, so the layer's callback and its context
// travel together in this struct. It can live on the stack because EnumDevices makes its calls
// before it returns.
struct EnumForward {
    bool (*callback)(const plDeviceInstance *, void *);
    void *context;
};

BOOL CALLBACK ForwardInstance(LPCDIDEVICEINSTANCEA instance, LPVOID context) {
    const EnumForward *forward = static_cast<const EnumForward *>(context);
    plDeviceInstance out = {};
    out.instance = FromGuid(instance->guidInstance);
    out.product = FromGuid(instance->guidProduct);
    // The number of bytes comes from the layer's field, which must therefore be no longer than
    // DirectInput's MAX_PATH characters. The last byte is then forced to zero so that a full field
    // still ends.
    std::memcpy(out.instanceName, instance->tszInstanceName, sizeof out.instanceName);
    std::memcpy(out.productName, instance->tszProductName, sizeof out.productName);
    out.instanceName[sizeof out.instanceName - 1] = '\0';
    out.productName[sizeof out.productName - 1] = '\0';
    return forward->callback(&out, forward->context) ? DIENUM_CONTINUE : DIENUM_STOP;
}

std::int32_t EnumGameControllers(void *directInput, bool (*callback)(const plDeviceInstance *, void *),
                                 void *context) {
    EnumForward forward = {callback, context};
    // ATTACHEDONLY leaves out controllers that are installed but not plugged in.
    return Interface(directInput)->EnumDevices(DI8DEVCLASS_GAMECTRL, ForwardInstance, &forward, DIEDFL_ATTACHEDONLY);
}

// Any kind other than keyboard or mouse gets the joystick format. It must stay the one that
// matches DIJOYSTATE, because GetJoyState reads the device into that structure.
std::int32_t SetDataFormat(void *device, std::int32_t kind) {
    const DIDATAFORMAT *format = kind == PL_DEVICE_KEYBOARD ? &c_dfDIKeyboard
                                 : kind == PL_DEVICE_MOUSE  ? &c_dfDIMouse
                                                            : &c_dfDIJoystick;
    return Device(device)->SetDataFormat(format);
}

std::int32_t SetCooperativeLevel(void *device, void *window, bool exclusive) {
    if (!device) {
        return E_POINTER;
    }
    // With the foreground level DirectInput takes the device away when the window loses the
    // foreground. The next read then reports it as lost or not acquired, which
    // plInputManager::update answers by acquiring again.
    return Device(device)->SetCooperativeLevel(static_cast<HWND>(window),
                                               DISCL_FOREGROUND | (exclusive ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE));
}

// Sets a property of the whole device, which is why dwObj is 0 under DIPH_DEVICE. DirectInput
// checks both sizes: dwSize covers the full structure and dwHeaderSize the header alone.
std::int32_t SetDeviceDword(void *device, REFGUID property, DWORD value) {
    DIPROPDWORD dword = {};
    dword.diph.dwSize = sizeof dword;
    dword.diph.dwHeaderSize = sizeof dword.diph;
    dword.diph.dwObj = 0;
    dword.diph.dwHow = DIPH_DEVICE;
    dword.dwData = value;
    return Device(device)->SetProperty(property, &dword.diph);
}

std::int32_t SetAxisModeRelative(void *device) { return SetDeviceDword(device, DIPROP_AXISMODE, DIPROPAXISMODE_REL); }

// The size counts records, not bytes. DirectInput's default is 0, which buffers nothing, and it
// refuses a change while the device is acquired, so this comes before the first acquire.
std::int32_t SetBufferSize(void *device, std::uint32_t records) {
    return SetDeviceDword(device, DIPROP_BUFFERSIZE, records);
}

std::int32_t SetAxisRange(void *device, std::uint32_t offset, std::int32_t minimum, std::int32_t maximum) {
    DIPROPRANGE range = {};
    range.diph.dwSize = sizeof range;
    range.diph.dwHeaderSize = sizeof range.diph;
    // Under DIPH_BYOFFSET the object is named by its byte offset in the data format set earlier,
    // so SetDataFormat has to come first.
    range.diph.dwObj = offset;
    range.diph.dwHow = DIPH_BYOFFSET;
    range.lMin = minimum;
    range.lMax = maximum;
    return Device(device)->SetProperty(DIPROP_RANGE, &range.diph);
}

// The flags read as 0 after a failure, so a caller that tests a bit finds it unset.
std::int32_t GetCapabilities(void *device, std::uint32_t *flags) {
    DIDEVCAPS caps = {};
    caps.dwSize = sizeof caps;
    const HRESULT hr = Device(device)->GetCapabilities(&caps);
    *flags = SUCCEEDED(hr) ? caps.dwFlags : 0;
    return hr;
}

std::int32_t Acquire(void *device) { return Device(device)->Acquire(); }
std::int32_t Unacquire(void *device) { return Device(device)->Unacquire(); }

// The record size is the compiler's: 24 bytes on x86_64 (Windows x64 takes
// only 16 or 24), 20 on x86.
std::int32_t GetDeviceData(void *device, plDeviceRecord *records, std::uint32_t *count) {
    DIDEVICEOBJECTDATA data[64];
    // On entry *count is the room in records, on return the number filled. One call takes 64 at
    // most: with room for 100 it asks for 64, and the rest wait in the device's buffer for the
    // next call. An overflowed buffer is reported with a success code, so the records that
    // survived are still copied.
    DWORD n = *count < 64 ? *count : 64;
    const HRESULT hr = Device(device)->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &n, 0);
    if (FAILED(hr)) {
        *count = 0;
        return hr;
    }
    for (DWORD i = 0; i < n; ++i) {
        records[i].offset = data[i].dwOfs;
        records[i].data = data[i].dwData;
        records[i].timeStamp = data[i].dwTimeStamp;
        records[i].sequence = data[i].dwSequence;
    }
    *count = n;
    return hr;
}

std::int32_t Poll(void *device) { return Device(device)->Poll(); }

std::int32_t GetJoyState(void *device, plJoyState *state) {
    DIJOYSTATE js = {};
    const HRESULT hr = Device(device)->GetDeviceState(sizeof js, &js);
    // A failed read leaves *state as it was, so the caller must look at the result before using
    // it.
    if (FAILED(hr)) {
        return hr;
    }
    state->x = js.lX;
    state->y = js.lY;
    state->z = js.lZ;
    state->rx = js.lRx;
    state->ry = js.lRy;
    state->rz = js.lRz;
    state->slider[0] = js.rglSlider[0];
    state->slider[1] = js.rglSlider[1];
    for (int i = 0; i < 4; ++i) {
        state->pov[i] = js.rgdwPOV[i];
    }
    // The size is that of the layer's array, which may hold no more than the 32 buttons of
    // DIJOYSTATE.
    std::memcpy(state->buttons, js.rgbButtons, sizeof state->buttons);
    return hr;
}

std::int32_t GetObjectName(void *device, std::uint32_t scan, char *name, std::uint32_t size) {
    DIDEVICEOBJECTINSTANCEA object = {};
    object.dwSize = sizeof object;
    // In the keyboard format each key is one byte at the offset of its scan code, so the scan code
    // serves as the offset.
    const HRESULT hr = Device(device)->GetObjectInfo(&object, scan, DIPH_BYOFFSET);
    // A size of 0 is turned away here because size - 1 would wrap round to a huge length below.
    if (FAILED(hr) || size == 0) {
        return FAILED(hr) ? hr : E_INVALIDARG;
    }
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand:
    // a size of 8 keeps at most 7 characters.
    std::strncpy(name, object.tszName, size - 1);
    name[size - 1] = '\0';
    return hr;
}

void ReleaseDevice(void *device) { Device(device)->Release(); }

// The layer's lines go where the program asked (its log).
void DebugOutput(const char *text) { plInputManager::report(text); }

// The entries are matched by position. SetAxisModeRelative, Acquire, Unacquire and Poll have the
// same signature, so swapping two of them would still compile.
const plDirectInputSeam kDirectInput = {
    DirectInputCreate, DirectInputRelease, CreateDevice, EnumGameControllers, SetDataFormat, SetCooperativeLevel,
    SetAxisModeRelative, SetBufferSize, SetAxisRange, GetCapabilities, Acquire, Unacquire, GetDeviceData, Poll,
    GetJoyState, GetObjectName, ReleaseDevice, DebugOutput,
};

} // namespace

const plDirectInputSeam *plSystemInputSeam() { return &kDirectInput; }
