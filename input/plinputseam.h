// The one seam between the input layer and DirectInput 8: every call the
// layer makes on the DirectInput interface or a device goes through this
// table, so tests replace DirectInput with fake devices. The records are the
// layer's own, filled field by field from DirectInput's; the Windows table
// (os/win) forwards to DirectInput, the table elsewhere (os/posix) has no
// DirectInput and fails to create it. Results are HRESULT values.
#ifndef PLINPUTSEAM_H
#define PLINPUTSEAM_H

#include <cstdint>

// Results the layer tells apart.
enum : std::int32_t {
    PL_OK = 0,
    PL_FALSE = 1,  // buffer overflow from a read, "already acquired" from Acquire
    PL_ERR_OTHERAPPHASPRIO = static_cast<std::int32_t>(0x80070005u),
    PL_ERR_NOTACQUIRED = static_cast<std::int32_t>(0x8007000Cu),
    PL_ERR_INPUTLOST = static_cast<std::int32_t>(0x8007001Eu),
    PL_ERR_FAIL = static_cast<std::int32_t>(0x80004005u),
};

// A 16-byte GUID in its usual fields.
struct plGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

bool plGuidEqual(const plGuid &a, const plGuid &b);

// One buffered record: the object's offset in the data format and its value.
struct plDeviceRecord {
    std::uint32_t offset;
    std::uint32_t data;
    std::uint32_t timeStamp;
    std::uint32_t sequence;
};

// A game controller's whole state (DIJOYSTATE).
struct plJoyState {
    std::int32_t x, y, z;
    std::int32_t rx, ry, rz;
    std::int32_t slider[2];
    std::uint32_t pov[4];
    std::uint8_t buttons[32];
};

// One attached game controller as the enumeration reports it.
struct plDeviceInstance {
    plGuid instance;
    plGuid product;
    char instanceName[260];
    char productName[260];
};

// Which device a data format, a cooperative level or a creation is for.
enum plDeviceKind : std::int32_t { PL_DEVICE_KEYBOARD = 0, PL_DEVICE_MOUSE = 1, PL_DEVICE_JOYSTICK = 2 };

// The capability flag of a polled device.
enum : std::uint32_t { PL_CAPS_POLLED = 0x2 };

struct plDirectInputSeam {
    // DirectInput8Create for the program's module, version 0x0800.
    std::int32_t (*directInputCreate)(void **directInput);
    void (*directInputRelease)(void *directInput);
    // CreateDevice: the system keyboard, the system mouse, or (kind 2) the
    // game controller of the instance GUID, asked for its
    // IDirectInputDevice8A interface.
    std::int32_t (*createDevice)(void *directInput, std::int32_t kind, const plGuid *instance, void **device);
    // EnumDevices over attached game controllers; the callback answers true
    // to go on, false to stop.
    std::int32_t (*enumGameControllers)(void *directInput, bool (*callback)(const plDeviceInstance *, void *),
                                        void *context);
    std::int32_t (*setDataFormat)(void *device, std::int32_t kind);
    // Foreground always; exclusive or non-exclusive.
    std::int32_t (*setCooperativeLevel)(void *device, void *window, bool exclusive);
    std::int32_t (*setAxisModeRelative)(void *device);
    std::int32_t (*setBufferSize)(void *device, std::uint32_t records);
    // DIPROP_RANGE of the object at offset.
    std::int32_t (*setAxisRange)(void *device, std::uint32_t offset, std::int32_t minimum, std::int32_t maximum);
    std::int32_t (*getCapabilities)(void *device, std::uint32_t *flags);
    std::int32_t (*acquire)(void *device);
    std::int32_t (*unacquire)(void *device);
    // GetDeviceData: count in is the room in records, out the records read.
    std::int32_t (*getDeviceData)(void *device, plDeviceRecord *records, std::uint32_t *count);
    std::int32_t (*poll)(void *device);
    std::int32_t (*getJoyState)(void *device, plJoyState *state);
    // GetObjectInfo of the object at offset scan: its name into name (size
    // bytes, NUL included).
    std::int32_t (*getObjectName)(void *device, std::uint32_t scan, char *name, std::uint32_t size);
    void (*releaseDevice)(void *device);
    // The system debugger output.
    void (*debugOutput)(const char *text);
};

// The system's table: DirectInput 8 on Windows, none elsewhere.
const plDirectInputSeam *plSystemInputSeam();

#endif
