/*
 * Turns one attached game controller into axis, button and hat state that callers query between
 * updates. create finds the controller by its place in the enumeration, opens it and settles
 * whether it is polled or buffered; update then takes either a whole snapshot or the queued
 * changes. Both paths end in the same axis order, edge routine and direction bits. The queries
 * read only that stored state, so they show what the last update left. Acquiring is a separate
 * step that create leaves to its caller.
 */
#include <cstdio>
#include <cstring>

#include "plinputdevices.h"
#include "plinputlocal.h"

namespace {

// Sizes both the device's own buffer and the array update reads into, so one read has room for a
// full buffer.
const std::uint32_t kBufferRecords = 16;

// The enumeration's counter: −1 before the first controller.
std::int32_t enumCounter = -1;

struct EnumContext {
    std::int32_t index;
    plDeviceInstance *instance;
    bool found;
};

// Counts controllers until the wanted index. For index 1 the first call moves the counter to 0 and
// goes on; the second reaches 1, copies the instance and stops the enumeration. A null instance is
// passed over uncounted.
bool plJoystickEnumCallback(const plDeviceInstance *instance, void *context) {
    EnumContext *c = static_cast<EnumContext *>(context);
    if (!instance) {
        return true;
    }
    enumCounter += 1;
    if (enumCounter != c->index) {
        return true;
    }
    *c->instance = *instance;
    c->found = true;
    return false;
}

// The range of each axis, in the order axes are set, with its offset in the
// controller's data format and the line a failure writes.
struct AxisRange {
    std::uint32_t offset;
    const char *failure;
};

// The offsets are byte positions in plJoyState; 20 (rz) stands before 12 and 16 because the
// entries follow the axis slots, not the data format.
const AxisRange kAxisRanges[] = {
    {0, "plJoystickDevice::create couldn't set X axis property\n"},
    {4, "plJoystickDevice::create couldn't set Y axis property"},
    {8, "plJoystickDevice::create couldn't set X2 axis property\n"},
    {20, "plJoystickDevice::create couldn't set Y2 axis property\n"},
    {12, "plJoystickDevice::create couldn't set RX axis property\n"},
    {16, "plJoystickDevice::create couldn't set RY axis property\n"},
    {24, "plJoystickDevice::create couldn't set Slider(0) axis property\n"},
    {28, "plJoystickDevice::create couldn't set Slider(1) axis property\n"},
};
static_assert(sizeof kAxisRanges / sizeof kAxisRanges[0] == 8, "one range per axis");

// A controller whose axis ranges could not be set reports its own; the
// layer's axes keep to the range it asked for.
std::int32_t ClampAxis(std::int32_t value) { return value < -1000 ? -1000 : (value > 1000 ? 1000 : value); }

// Axis slot of a buffered record's offset 0-28 (X, Y, Z, Rx, Ry, Rz, slider
// 0, slider 1 in the data format; X, Y, Z, Rz, Rx, Ry, sliders in the axes).
const std::int32_t kAxisOfOffset[8] = {0, 1, 2, 4, 5, 3, 6, 7};

} // namespace

// Angles are hundredths of a degree clockwise from up; bits are 1 left, 2 right, 4 up, 8 down.
// 4500 is up and right, 4 + 2 = 6. Any value outside the eight listed, a centred hat's included,
// gives no direction.
std::int32_t plPovDirectionBits(std::uint32_t angle) {
    switch (angle) {
    case 0: return 4;
    case 4500: return 6;
    case 9000: return 2;
    case 13500: return 10;
    case 18000: return 8;
    case 22500: return 9;
    case 27000: return 1;
    case 31500: return 5;
    default: return 0;
    }
}

plJoystickDevice::plJoystickDevice() : instance_(), product_() {
    std::memset(axes_, 0, sizeof axes_);
    std::memset(down_, 0, sizeof down_);
    std::memset(pressed_, 0, sizeof pressed_);
    std::memset(released_, 0, sizeof released_);
    name_[0] = '\0';
}

bool plJoystickDevice::create(std::int32_t index) {
    if (device_) {
        return true;
    }
    const plDirectInputSeam &seam = plInputManager::seam();
    void *directInput = plInputManager::getDirectInput();
    if (!directInput) {
        plInputManager::debugOutput("plJoystickDevice::create called with no Direct Input device\n");
        return false;
    }
    // The counter outlives a call, so each enumeration must restart it; otherwise counting would
    // go on from the last controller found and miss the index.
    enumCounter = -1;
    EnumContext context = {index, &instance_, false};
    seam.enumGameControllers(directInput, plJoystickEnumCallback, &context);
    // Reached when fewer than index + 1 controllers are attached; the one false result here that
    // writes no line.
    if (!context.found) {
        return false;
    }
    if (seam.createDevice(directInput, PL_DEVICE_JOYSTICK, &instance_.instance, &device_) != PL_OK) {
        device_ = nullptr;
        plInputManager::debugOutput("plJoystickDevice::create couldn't create device\n");
        return false;
    }
    if (seam.setDataFormat(device_, PL_DEVICE_JOYSTICK) != PL_OK) {
        plInputManager::debugOutput("plJoystickDevice::create couldn't set data format\n");
        return false;
    }
    std::uint32_t flags = 0;
    seam.getCapabilities(device_, &flags);
    polled_ = (flags & PL_CAPS_POLLED) != 0;
    // From here on failures are only reported: a controller without its cooperative level, a range
    // or its buffer is still created.
    setCoopLevel();
    for (const AxisRange &axis : kAxisRanges) {
        if (seam.setAxisRange(device_, axis.offset, -1000, 1000) != PL_OK) {
            plInputManager::debugOutput(axis.failure);
        }
    }
    if (!polled_ && seam.setBufferSize(device_, kBufferRecords) != PL_OK) {
        plInputManager::debugOutput("plJoystickDevice::create couldn't set buffer size\n");
    }
    std::memcpy(name_, instance_.productName, sizeof name_);
    name_[sizeof name_ - 1] = '\0';
    product_ = instance_.product;
    char line[400];
    std::snprintf(line, sizeof line, "plJoystickDevice created (Name=%s, Mode=%s)\n", name_,
                  polled_ ? "Polled" : "Buffered");
    plInputManager::debugOutput(line);
    return true;
}

// Clearing device_ makes a second destroy harmless and lets create open a controller again.
void plJoystickDevice::destroy() {
    if (!device_) {
        return;
    }
    const plDirectInputSeam &seam = plInputManager::seam();
    seam.unacquire(device_);
    seam.releaseDevice(device_);
    device_ = nullptr;
    plInputManager::debugOutput("plJoystickDevice destroyed\n");
}

bool plJoystickDevice::setCoopLevel() {
    if (plInputManager::seam().setCooperativeLevel(device_, plInputManager::getWindow(), false) != PL_OK) {
        plInputManager::debugOutput("plJoystickDevice::create couldn't set co-op level\n");
        return false;
    }
    return true;
}

// While the layer is inactive the shared routine unacquires instead, so true does not by itself
// mean the controller is held.
bool plJoystickDevice::acquire() {
    if (!plInputManager::acquire(device_)) {
        plInputManager::debugOutput("plJoystickDevice::acquire failed\n");
        return false;
    }
    return true;
}

void plJoystickDevice::setButton(std::int32_t index, std::uint32_t data) {
    plApplyEdge(down_, pressed_, released_, index, data);
}

bool plJoystickDevice::update() {
    // Cleared before any early return, so edges of the previous update never outlast it, even when
    // the read fails; down_ is kept.
    std::memset(pressed_, 0, sizeof pressed_);
    std::memset(released_, 0, sizeof released_);
    if (!device_) {
        return false;
    }
    const plDirectInputSeam &seam = plInputManager::seam();
    if (polled_) {
        seam.poll(device_);
        plJoyState state = {};
        // A failed read keeps the previous axes, buttons and hat, and update still answers true.
        if (seam.getJoyState(device_, &state) == PL_OK) {
            const std::int32_t values[8] = {state.x,  state.y,  state.z,         state.rz,
                                            state.rx, state.ry, state.slider[0], state.slider[1]};
            for (int i = 0; i < 8; ++i) {
                axes_[i] = ClampAxis(values[i]);
            }
            for (std::int32_t b = 0; b < 16; ++b) {
                setButton(b, state.buttons[b]);
            }
            pov_ = plPovDirectionBits(state.pov[0]);
        }
        return true;
    }
    plDeviceRecord records[kBufferRecords] = {};
    std::uint32_t count = kBufferRecords;
    if (!plInputManager::update(device_, records, &count)) {
        return false;
    }
    if (count > kBufferRecords) {
        count = kBufferRecords;
    }
    // Records are applied in the order read, so the last value of an axis wins and each button
    // change goes through setButton.
    for (std::uint32_t r = 0; r < count; ++r) {
        const std::uint32_t offset = records[r].offset;
        if (offset <= 28 && offset % 4 == 0) {
            // Offset 20 is entry 5 of the table, which gives slot 3, Rz, matching the polled
            // order.
            axes_[kAxisOfOffset[offset / 4]] = ClampAxis(static_cast<std::int32_t>(records[r].data));
        } else if (offset == 32) {
            pov_ = plPovDirectionBits(records[r].data);
        } else if (offset >= 48 && offset <= 63) {
            // Button bytes start at 48, after four 4-byte hats from 32: offset 50 is button 2.
            // Hats at 36, 40 and 44 match no branch and are ignored.
            setButton(static_cast<std::int32_t>(offset - 48), records[r].data);
        }
    }
    return true;
}

bool plJoystickDevice::testButtonState(std::int32_t index, std::int32_t query) const {
    if (index < 0 || index > 15) {
        return false;
    }
    return plQueryEdgeState(down_, pressed_, released_, index, query);
}

std::int32_t plJoystickDevice::getAxis(std::int32_t index) const {
    // Axis bindings come from settings.cfg (binding & 0xF reaches 15).
    return index >= 0 && index < 8 ? axes_[index] : 0;
}

bool plJoystickDevice::testPovDirection(std::int32_t index) const {
    static const std::int32_t kBits[4] = {1, 2, 4, 8};
    // A diagonal answers true for two indexes: with pov_ 6 both 1 (right) and 2 (up) hold.
    return index >= 0 && index < 4 && (pov_ & kBits[index]) != 0;
}
