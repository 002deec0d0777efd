/*
 * Wraps one DirectInput mouse, shared by the whole process, and turns its buffered records into
 * movement, a wheel direction and the states of three buttons. create has to run after the object
 * is constructed and before update. Each update saves the old position, clears the edges and the
 * wheel, then applies the records one after another. testButtonState answers from the arrays that
 * the last update left.
 */
#include <cstring>

#include "plinputdevices.h"
#include "plinputlocal.h"

namespace {

// The mouse's DirectInput device: one per process, shared by every mouse
// object; a new mouse object starts without one.
void *mouseDevice = nullptr;

const std::uint32_t kBufferRecords = 64;

} // namespace

// The cursor starts at 0,0 inside bounds of 0,0 to 640,480, which update clamps it to.
plMouseDevice::plMouseDevice() : previous_{0, 0}, position_{0, 0}, cursor_{0, 0}, wheel_(0), bounds_{{0, 0}, {640, 480}} {
    std::memset(down_, 0, sizeof down_);
    std::memset(pressed_, 0, sizeof pressed_);
    std::memset(released_, 0, sizeof released_);
    mouseDevice = nullptr;
}

bool plMouseDevice::create(std::int32_t) {
    const plDirectInputSeam &seam = plInputManager::seam();
    void *directInput = plInputManager::getDirectInput();
    if (!directInput) {
        plInputManager::debugOutput("plMouseDevice::create called with no Direct Input device\n");
        return false;
    }
    if (mouseDevice) {
        return true;
    }
    if (seam.createDevice(directInput, PL_DEVICE_MOUSE, nullptr, &mouseDevice) != PL_OK) {
        // Back to null, so that a later create tries again instead of taking the device as
        // present.
        mouseDevice = nullptr;
        plInputManager::debugOutput("plMouseDevice::create couldn't create device\n");
        return false;
    }
    if (seam.setDataFormat(mouseDevice, PL_DEVICE_MOUSE) != PL_OK) {
        plInputManager::debugOutput("plMouseDevice::create couldn't set data format\n");
        return false;
    }
    setCoopLevel();
    // update adds each axis value to the running position, which is only right when the device
    // reports relative movement.
    if (seam.setAxisModeRelative(mouseDevice) != PL_OK) {
        plInputManager::debugOutput("plMouseDevice::create couldn't set axis modev");
        return false;
    }
    if (seam.setBufferSize(mouseDevice, kBufferRecords) != PL_OK) {
        plInputManager::debugOutput("plMouseDevice::create couldn't set buffer sizev");
        return false;
    }
    plInputManager::debugOutput("plMouseDevice created\n");
    return true;
}

void plMouseDevice::destroy() {
    if (!mouseDevice) {
        return;
    }
    const plDirectInputSeam &seam = plInputManager::seam();
    seam.unacquire(mouseDevice);
    seam.releaseDevice(mouseDevice);
    mouseDevice = nullptr;
    plInputManager::debugOutput("plMouseDevice destroyed\n");
}

// The window mode is read at each call, so a switch between windowed and full screen needs another
// call to change the sharing.
bool plMouseDevice::setCoopLevel() {
    // Exclusive in full screen, where no other program shares the mouse.
    const bool exclusive = !plInputManager::isWindowed();
    if (plInputManager::seam().setCooperativeLevel(mouseDevice, plInputManager::getWindow(), exclusive) != PL_OK) {
        plInputManager::debugOutput("plMouseDevice::create couldn't set co-op level");
        return false;
    }
    return true;
}

bool plMouseDevice::acquire() {
    if (!plInputManager::acquire(mouseDevice)) {
        plInputManager::debugOutput("plMouseDevice::acquire failed\n");
        return false;
    }
    return true;
}

bool plMouseDevice::update() {
    if (!mouseDevice) {
        plInputManager::debugOutput("plMouseDevice::update called with no device created\n");
        return false;
    }
    std::memset(pressed_, 0, sizeof pressed_);
    std::memset(released_, 0, sizeof released_);
    // Saved before the read, so position_ minus previous_ is the movement of this update alone,
    // and is zero when the read fails.
    previous_ = position_;
    wheel_ = 0;
    plDeviceRecord records[kBufferRecords] = {};
    std::uint32_t count = kBufferRecords;
    if (!plInputManager::update(mouseDevice, records, &count)) {
        plInputManager::debugOutput("plMouseDevice::readBuffer failed\n");
        return false;
    }
    if (count > kBufferRecords) {
        count = kBufferRecords;
    }
    for (std::uint32_t r = 0; r < count; ++r) {
        // Movement arrives as unsigned bits and is read as signed: 0xFFFFFFFB becomes -5.
        const std::int32_t data = static_cast<std::int32_t>(records[r].data);
        // The offsets follow DirectInput's mouse format: 0, 4 and 8 are the x, y and wheel axes,
        // and the buttons are single bytes from 12 on.
        switch (records[r].offset) {
        case 0:
            // position_ runs on without limit while cursor_ is held inside the bounds. With the
            // cursor stopped at an edge, position_ still shows how far the mouse moved.
            position_.x += data;
            cursor_.x += data;
            bounds_.clamp(&cursor_);
            break;
        case 4:
            position_.y += data;
            cursor_.y += data;
            bounds_.clamp(&cursor_);
            break;
        case 8:
            // Only the direction is kept, and the last non-zero record wins: 120 followed by -120
            // leaves -1, not 0.
            if (data != 0) {
                wheel_ = data > 0 ? 1 : -1;
            }
            break;
        case 12:
        case 13:
        // Taking off 12 turns offsets 12 to 14 into button indexes 0 to 2, the range
        // testButtonState accepts.
        case 14: plApplyEdge(down_, pressed_, released_, static_cast<std::int32_t>(records[r].offset - 12), records[r].data); break;
        default: break;
        }
    }
    return true;
}

bool plMouseDevice::testButtonState(std::int32_t index, std::int32_t query) const {
    if (index < 0 || index > 2) {
        return false;
    }
    return plQueryEdgeState(down_, pressed_, released_, index, query);
}
