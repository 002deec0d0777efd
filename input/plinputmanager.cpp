/*
 * Owns the life of the input devices and holds the rectangle arithmetic and the key and button
 * edge rule that go with them. create opens DirectInput through the seam and fills devices_ with
 * keyboard, mouse, controllers and an optional scripted pad; the later calls walk that list in
 * order. The static acquire and update work on one raw device. Window, active flag, current
 * keyboard and mouse, seam and report are file-wide, so all managers share them. Set the seam and
 * the pad script before create, and keep the seam until release.
 */
#include "plinputmanager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plinputdevices.h"
#include "plinputlocal.h"
#include "plscriptedpad.h"

namespace {

// The layer-wide state.
void *layerWindow = nullptr;
bool layerWindowed = false;
// Decides what acquire does: while it is false, as at the start, devices are given up instead of
// taken.
bool layerActive = false;
// Also serves as the mark that create has succeeded.
void *directInput = nullptr;
// Points into a manager's device list and owns nothing, so it must be cleared when that list is
// deleted.
plKeyboardBase *currentKeyboard = nullptr;
plMouseBase *currentMouse = nullptr;
// Null selects the platform's own seam.
const plDirectInputSeam *installedSeam = nullptr;
plInputManager::ReportFunc installedReport = nullptr;
const char *padScriptPath = nullptr;
bool padScriptPathSet = false;

// Creates one device; a device that fails, or finds no room in the list,
// is destroyed and deleted.
template <typename T>
T *CreateDevice(plDeviceList<plInputDevice> &list, std::int32_t index) {
    T *device = new (std::nothrow) T();
    if (!device) {
        return nullptr;
    }
    // The device enters the list only after its create succeeded. Both failures pass through
    // destroy, so destroy must cope with a device that was set up only in part.
    if (!device->create(index) || !list.push(device)) {
        device->destroy();
        delete device;
        return nullptr;
    }
    return device;
}

// Adds the scripted pad of the named script and the keyboard over the
// system's; a script that cannot be read is reported and adds nothing. The
// pad made, or null.
plScriptedPadDevice *CreateScriptedPad(plDeviceList<plInputDevice> &list, const char *path) {
    plPadScript script;
    plPadScriptError error = {};
    if (!plPadScriptLoad(path, nullptr, &script, &error)) {
        char line[400];
        std::snprintf(line, sizeof line, "plScriptedPadDevice: %s line %d: %s\n", path, static_cast<int>(error.line),
                      error.reason);
        plInputManager::debugOutput(line);
        return nullptr;
    }
    plScriptedPadDevice *pad = new (std::nothrow) plScriptedPadDevice();
    if (!pad) {
        // The script still belongs to this function here. After setScript it is the pad's, so the
        // later failures delete the pad and do not free the script again.
        plPadScriptFree(&script);
        plInputManager::debugOutput("plScriptedPadDevice: out of memory\n");
        return nullptr;
    }
    pad->setScript(&script);
    // The new keyboard wraps the current one, which is null when the system keyboard could not be
    // made.
    plScriptedKeyboard *keyboard = new (std::nothrow) plScriptedKeyboard(currentKeyboard, pad);
    // The pad is pushed only if the keyboard exists, so on either failure neither is in the list
    // and both can be deleted.
    if (!keyboard || !list.push(pad)) {
        delete keyboard;
        delete pad;
        plInputManager::debugOutput("plScriptedPadDevice: out of memory\n");
        return nullptr;
    }
    // Without room for the keyboard the pad stays and the current keyboard is unchanged. Pushing
    // it last means that updateAll reaches it after the keyboard and the pad it was built on.
    if (!list.push(keyboard)) {
        delete keyboard;
    } else {
        currentKeyboard = keyboard;
    }
    char line[400];
    std::snprintf(line, sizeof line, "plScriptedPadDevice created (%s, %d steps)\n", path,
                  static_cast<int>(pad->stepCount()));
    plInputManager::debugOutput(line);
    return pad;
}

} // namespace

bool plGuidEqual(const plGuid &a, const plGuid &b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// The far edges are exclusive: with origin 0 and width 640, x = 700 becomes 639 and x = -5 becomes
// 0. The size must be at least 1 for the result to lie inside.
void plRect::clamp(plPoint *point) const {
    if (point->x < origin.x) {
        point->x = origin.x;
    } else if (point->x >= origin.x + size.x) {
        point->x = origin.x + size.x - 1;
    }
    if (point->y < origin.y) {
        point->y = origin.y;
    } else if (point->y >= origin.y + size.y) {
        point->y = origin.y + size.y - 1;
    }
}

// The last two values are added to the size as they are, so they must include the shift of the
// origin. Growing 10..30 by 5 on both sides takes a = 5 and c = 10, which gives origin 5, width 30
// and the range 5..35.
void plRect::inflate(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    origin.subtract({a, b});
    size.x += c;
    size.y += d;
}

void plRect::includePoint(const plPoint &p) {
    if (p.x < origin.x) {
        // The size is corrected while the old origin is still there, which keeps the far edge in
        // place: origin 10, width 5 and p.x = 7 give width 8, origin 7 and the same edge at 15.
        size.x += origin.x - p.x;
        origin.x = p.x;
    }
    if (p.y < origin.y) {
        size.y += origin.y - p.y;
        origin.y = p.y;
    }
    // The point ends up on the far edge, which containsPoint does not count as inside. unite needs
    // just that, since the second corner it passes is already an exclusive edge.
    if (p.x > origin.x + size.x) {
        size.x = p.x - origin.x;
    }
    if (p.y > origin.y + size.y) {
        size.y = p.y - origin.y;
    }
}

// Empty rectangles are not skipped, so their origin counts too: an empty one at 0 united with
// 10..15 gives 0..15.
void plRect::unite(const plRect &r) {
    includePoint(r.origin);
    includePoint(r.origin.offsetBy(r.size));
}

bool plRect::containsPoint(const plPoint &p) const {
    return !isEmpty() && origin.x <= p.x && p.x < origin.x + size.x && origin.y <= p.y &&
           p.y < origin.y + size.y;
}

// Shared edges still count as contained, but an empty rectangle neither contains nor is contained.
bool plRect::containsRect(const plRect &r) const {
    return !isEmpty() && !r.isEmpty() && r.origin.x >= origin.x && r.origin.y >= origin.y &&
           r.origin.x + r.size.x <= origin.x + size.x && r.origin.y + r.size.y <= origin.y + size.y;
}

// The comparisons are strict, so rectangles that only touch, such as 0..10 and 10..20, do not
// intersect.
bool plRect::intersects(const plRect &r) const {
    return !isEmpty() && !r.isEmpty() && r.origin.x < origin.x + size.x && r.origin.y < origin.y + size.y &&
           origin.x < r.origin.x + r.size.x && origin.y < r.origin.y + r.size.y;
}

void plRect::intersect(const plRect &r) {
    if (isEmpty()) {
        return;
    }
    if (!intersects(r)) {
        setEmpty();
        return;
    }
    // The near edges are cut first because the far cuts below use the moved origin. For 0..10
    // against 4..20 the width drops to 6 and the origin moves to 4, giving 4..10, and the far edge
    // needs no cut.
    if (origin.x < r.origin.x) {
        size.x -= r.origin.x - origin.x;
        origin.x = r.origin.x;
    }
    if (origin.y < r.origin.y) {
        size.y -= r.origin.y - origin.y;
        origin.y = r.origin.y;
    }
    if (origin.x + size.x > r.origin.x + r.size.x) {
        size.x = r.origin.x + r.size.x - origin.x;
    }
    if (origin.y + size.y > r.origin.y + r.size.y) {
        size.y = r.origin.y + r.size.y - origin.y;
    }
}

// Moves without resizing, so this rectangle must be no larger than r to end up inside. For example
// 8..12 against 0..10 keeps its width of 4 and gets the origin 10 - 4 = 6.
void plRect::moveInside(const plRect &r) {
    if (r.containsRect(*this)) {
        return;
    }
    if (origin.x < r.origin.x) {
        origin.x = r.origin.x;
    } else if (origin.x + size.x > r.origin.x + r.size.x) {
        origin.x = r.origin.x + r.size.x - size.x;
    }
    if (origin.y < r.origin.y) {
        origin.y = r.origin.y;
    } else if (origin.y + size.y > r.origin.y + r.size.y) {
        origin.y = r.origin.y + r.size.y - size.y;
    }
}

// The index is not checked here; the caller must keep it within all three arrays.
bool plQueryEdgeState(const std::uint8_t *down, const std::uint8_t *pressed, const std::uint8_t *released,
                      std::int32_t index, std::int32_t query) {
    switch (query) {
    case PL_QUERY_DOWN: return down[index] != 0;
    case PL_QUERY_PRESSED: return pressed[index] != 0;
    case PL_QUERY_RELEASED: return released[index] != 0;
    default: return false;
    }
}

// Marks are only ever set here, and clearing them is left to the caller. A press and a release in
// one batch thus both show: 0x80 sets pressed and down, then 0x00 sets released and clears down
// while pressed stays 1. A repeated 0x80 marks nothing new.
void plApplyEdge(std::uint8_t *down, std::uint8_t *pressed, std::uint8_t *released, std::int32_t index,
                 std::uint32_t data) {
    const std::uint8_t d = (data & 0x80) ? 1 : 0;
    if (d && !down[index]) {
        pressed[index] = 1;
    } else if (!d && down[index]) {
        released[index] = 1;
    }
    down[index] = d;
}

bool plInputManagerBase::create() { return true; }

void plInputManagerBase::release() {
    plInputManager::setCurrentKeyboard(nullptr);
    plInputManager::setCurrentMouse(nullptr);
}

bool plInputManager::create() {
    // A second create changes nothing and succeeds, so devices are not made twice.
    if (directInput) {
        return true;
    }
    plInputManagerBase::create();
    if (seam().directInputCreate(&directInput) != PL_OK) {
        directInput = nullptr;
        debugOutput("plInputManager::create couldn't create Direct Input\n");
        return false;
    }
    // A missing keyboard or mouse is not an error: its current pointer stays unset and create goes
    // on.
    if (plKeyboardDevice *keyboard = CreateDevice<plKeyboardDevice>(devices_, 0)) {
        currentKeyboard = keyboard;
    }
    if (plMouseDevice *mouse = CreateDevice<plMouseDevice>(devices_, 0)) {
        currentMouse = mouse;
    }
    // The work is in the condition: indices are tried from 0 until one controller cannot be made
    // or added.
    for (std::int32_t index = 0; CreateDevice<plJoystickDevice>(devices_, index); ++index) {
    }
    // A path given to setPadScript outranks the environment variable, and an empty one turns the
    // scripted pad off even if the variable is set.
    const char *script = padScriptPathSet ? padScriptPath : std::getenv("QUELLGATE_PAD_SCRIPT");
    if (script && *script) {
        scriptedPad_ = CreateScriptedPad(devices_, script);
    }
    return true;
}

void plInputManager::release() {
    // The devices go before the interface that made them.
    destroyDevices();
    if (directInput) {
        seam().directInputRelease(directInput);
        directInput = nullptr;
    }
    plInputManagerBase::release();
}

void plInputManager::destroyDevices() {
    // All devices are destroyed before the first is deleted, because the scripted keyboard holds
    // pointers to others in the list and its destroy must not meet a deleted one.
    for (std::int32_t i = 0; i < devices_.count(); ++i) {
        devices_.at(i)->destroy();
    }
    for (std::int32_t i = 0; i < devices_.count(); ++i) {
        delete devices_.at(i);
    }
    devices_.clear();
    scriptedPad_ = nullptr;
    currentKeyboard = nullptr;
    currentMouse = nullptr;
}

void plInputManager::setCoopLevels() {
    for (std::int32_t i = 0; i < devices_.count(); ++i) {
        devices_.at(i)->setCoopLevel();
    }
}

void plInputManager::acquireAll() {
    for (std::int32_t i = 0; i < devices_.count(); ++i) {
        devices_.at(i)->acquire();
    }
}

void plInputManager::updateAll() { updateAll(PL_PAD_TICK_MICROSECONDS); }

void plInputManager::updateAll(std::uint32_t microseconds) {
    // The pad must know the elapsed time before the loop below reaches its update.
    if (scriptedPad_) {
        scriptedPad_->setUpdateTime(microseconds);
    }
    for (std::int32_t i = 0; i < devices_.count(); ++i) {
        devices_.at(i)->update();
    }
}

plInputDevice *plInputManager::getDevice(std::int32_t index) const {
    return index >= 0 && index < devices_.count() ? devices_.at(index) : nullptr;
}

plInputDevice *plInputManager::findDevice(std::int32_t kind, std::int32_t n) const {
    for (std::int32_t i = 0; i < devices_.count(); ++i) {
        plInputDevice *device = devices_.at(i);
        // n falls only when the kind matches, so it counts devices of that kind from 0: asking for
        // joystick 1 passes over the first joystick and returns the second.
        if (device->getKind() == kind && n-- == 0) {
            return device;
        }
    }
    return nullptr;
}

void plInputManager::setWindow(void *window, bool windowed) {
    layerWindow = window;
    layerWindowed = windowed;
}

void plInputManager::setActive(bool active) { layerActive = active; }
void *plInputManager::getWindow() { return layerWindow; }
bool plInputManager::isWindowed() { return layerWindowed; }
bool plInputManager::isActive() { return layerActive; }
void *plInputManager::getDirectInput() { return directInput; }
plKeyboardBase *plInputManager::getKeyboard() { return currentKeyboard; }
plMouseBase *plInputManager::getMouse() { return currentMouse; }
void plInputManager::setCurrentKeyboard(plKeyboardBase *keyboard) { currentKeyboard = keyboard; }
void plInputManager::setCurrentMouse(plMouseBase *mouse) { currentMouse = mouse; }

// True means that the device is in the state the active flag calls for, which may be the released
// one.
bool plInputManager::acquire(void *device) {
    if (!device) {
        debugOutput("plInputManager::acquire called with no device\n");
        return false;
    }
    if (layerActive) {
        if (seam().acquire(device) == PL_OK) {
            return true;
        }
        debugOutput("plInputManager::acquire failed\n");
        return false;
    }
    const std::int32_t result = seam().unacquire(device);
    // PL_FALSE is accepted because giving up a device that was not held is no failure.
    if (result == PL_OK || result == PL_FALSE) {
        return true;
    }
    debugOutput("plInputManager::acquire unacquire failed\n");
    return false;
}

// *count goes in as the room in records and comes back as the number read. True can come with a
// count of 0, as it does after a successful new acquire.
bool plInputManager::update(void *device, plDeviceRecord *records, std::uint32_t *count) {
    std::int32_t result = seam().getDeviceData(device, records, count);
    // A device that lost its acquisition is acquired again; its data comes
    // with the next read. Acquire never answers these two codes, so one try
    // is all the loop of reads and acquires can take.
    if (result == PL_ERR_INPUTLOST || result == PL_ERR_NOTACQUIRED) {
        result = seam().acquire(device);
        *count = 0;
    }
    if (result == PL_OK) {
        return true;
    }
    // These two results are left out of the log, but they still return false, so the caller gets
    // no data for this update.
    if (result != PL_FALSE && result != PL_ERR_OTHERAPPHASPRIO) {
        debugOutput("plInputManager::update couldn't acquire device\n");
    }
    return false;
}

// Only the pointer is kept, so the string must stay alive until create has run. Null brings the
// environment variable back into use.
void plInputManager::setPadScript(const char *path) {
    padScriptPath = path;
    padScriptPathSet = path != nullptr;
}

void plInputManager::setSeam(const plDirectInputSeam *seam) { installedSeam = seam; }

// Looked up afresh at each call, so a change through setSeam takes effect with the very next one.
const plDirectInputSeam &plInputManager::seam() {
    return installedSeam ? *installedSeam : *plSystemInputSeam();
}

void plInputManager::debugOutput(const char *text) { seam().debugOutput(text); }

void plInputManager::setReport(ReportFunc report) { installedReport = report; }

// The end of the path that debugOutput starts on Windows, through the seam's own output entry.
// With no report function, or with null text, the line is dropped.
void plInputManager::report(const char *text) {
    if (installedReport && text) {
        installedReport(text);
    }
}
