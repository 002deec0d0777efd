/*
 * Wraps one DirectInput keyboard, shared by the whole process, and turns its buffered records into
 * key states and a queue of typed keys. create must succeed before update, which clears the last
 * round's edges, reads the waiting records and passes each accepted one to plApplyEdge. A press of
 * a key that is not a modifier is also queued with the modifier bits and character it had at that
 * moment. testKeyState answers from the state arrays, while popTypedKey empties the queue from the
 * front, so the two can be used independently.
 */
#include <cstring>
#include <new>

#include "plinputdevices.h"
#include "plinputlocal.h"

namespace {

// The keyboard's DirectInput device: one per process, shared by every
// keyboard object.
void *keyboardDevice = nullptr;

// Used both as DirectInput's buffer size and as the length of update's local array, so a full
// buffer fits in one read.
const std::uint32_t kBufferRecords = 64;
// Once this many typed keys wait, update drops further ones until popTypedKey makes room; their
// key states are still recorded.
const std::int32_t kQueueLimit = 16;

// Scan codes of the modifiers; the control and alt pairs are 29 with 88 and
// 56 with 91.
const std::int32_t kTab = 15;
const std::int32_t kLeftAlt = 56;

// A stretch of consecutive scan codes starting at first. Only the first count entries of each
// array are used, and count may not exceed 13, the array size.
struct CharRun {
    std::int32_t first;
    std::int32_t count;
    std::int32_t unshifted[13];
    std::int32_t shifted[13];  // 0 in the first place: the same as unshifted
};

const CharRun kCharRuns[] = {
    {0x01, 1, {27}, {27}},
    {0x02, 12, {49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 45, 61}, {33, 34, -93, 36, 37, 94, 38, 42, 40, 41, 95, 43}},
    {0x0E, 1, {8}, {8}},
    {0x0F, 1, {9}, {9}},
    {0x10, 12, {113, 119, 101, 114, 116, 121, 117, 105, 111, 112, 91, 93}, {81, 87, 69, 82, 84, 89, 85, 73, 79, 80, 123, 125}},
    {0x1C, 1, {13}, {13}},
    {0x1E, 12, {97, 115, 100, 102, 103, 104, 106, 107, 108, 59, 39, 96}, {65, 83, 68, 70, 71, 72, 74, 75, 76, 58, 64, -84}},
    {0x2B, 11, {92, 122, 120, 99, 118, 98, 110, 109, 44, 46, 47}, {124, 90, 88, 67, 86, 66, 78, 77, 60, 62, 63}},
    {0x37, 1, {42}, {42}},
    {0x39, 1, {32}, {32}},
    {0x47, 13, {55, 56, 57, 45, 52, 53, 54, 43, 49, 50, 51, 48, 46}, {55, 56, 57, 45, 52, 53, 54, 43, 49, 50, 51, 48, 46}},
    {0x9C, 1, {13}, {13}},
    {0xB5, 1, {47}, {47}},
};

struct CharTables {
    std::int32_t table[2][256];
};

// Spreads the runs into two flat tables, row 0 plain and row 1 shifted. Scan code 4 is entry 2 of
// the run starting at 2, so it gets 51 plain and -93 shifted; characters can thus be negative. A
// scan code in no run stays 0.
CharTables BuildCharTables() {
    CharTables t = {};
    for (const CharRun &run : kCharRuns) {
        for (std::int32_t i = 0; i < run.count; ++i) {
            t.table[0][run.first + i] = run.unshifted[i];
            t.table[1][run.first + i] = run.shifted[i];
        }
    }
    return t;
}

const CharTables kCharTables = BuildCharTables();

bool IsModifier(std::int32_t scan) {
    return scan == 29 || scan == 42 || scan == 54 || scan == 56 || scan == 88 || scan == 91;
}

} // namespace

std::int32_t plScanCodeChar(std::int32_t scan, bool shifted) {
    return scan >= 0 && scan <= 255 ? kCharTables.table[shifted ? 1 : 0][scan] : 0;
}

plKeyboardDevice::plKeyboardDevice() { clearKeyStates(); }

plKeyboardDevice::~plKeyboardDevice() { clearTypedKeys(); }

bool plKeyboardDevice::create(std::int32_t) {
    const plDirectInputSeam &seam = plInputManager::seam();
    void *directInput = plInputManager::getDirectInput();
    if (!directInput) {
        plInputManager::debugOutput("plKeyboardDevice::create called with no Direct Input device\n");
        return false;
    }
    // The device is shared, so a second create has nothing to set up and just reports success.
    if (keyboardDevice) {
        return true;
    }
    // The pointer goes back to null on failure, so that a later create tries again and the other
    // methods see no device.
    if (seam.createDevice(directInput, PL_DEVICE_KEYBOARD, nullptr, &keyboardDevice) != PL_OK) {
        keyboardDevice = nullptr;
        plInputManager::debugOutput("plKeyboardDevice::create couldn't create device\n");
        return false;
    }
    if (seam.setDataFormat(keyboardDevice, PL_DEVICE_KEYBOARD) != PL_OK) {
        plInputManager::debugOutput("plKeyboardDevice::create couldn't set data format\n");
        return false;
    }
    // A refused cooperative level is only logged by the call; creation goes on. DirectInput wants
    // the data format and buffer size set before the device is acquired.
    setCoopLevel();
    if (seam.setBufferSize(keyboardDevice, kBufferRecords) != PL_OK) {
        plInputManager::debugOutput("plKeyboardDevice::create couldn't set buffer size\n");
        return false;
    }
    plInputManager::debugOutput("plKeyboardDevice created\n");
    return true;
}

// Drops the device for every keyboard object at once, since they share it. Calling it again does
// nothing. The queue of typed keys is left alone.
void plKeyboardDevice::destroy() {
    if (!keyboardDevice) {
        return;
    }
    const plDirectInputSeam &seam = plInputManager::seam();
    seam.unacquire(keyboardDevice);
    seam.releaseDevice(keyboardDevice);
    keyboardDevice = nullptr;
    plInputManager::debugOutput("plKeyboardDevice destroyed\n");
}

bool plKeyboardDevice::setCoopLevel() {
    if (plInputManager::seam().setCooperativeLevel(keyboardDevice, plInputManager::getWindow(), false) != PL_OK) {
        plInputManager::debugOutput("plKeyboardDevice::create couldn't set co-op level\n");
        return false;
    }
    return true;
}

bool plKeyboardDevice::acquire() {
    if (!plInputManager::acquire(keyboardDevice)) {
        plInputManager::debugOutput("plKeyboardDevice::acquire failed\n");
        return false;
    }
    return true;
}

// Builds a mask: 1 for scan codes 42, 54 or 58, 2 for 29 or 88, and 4 for 56 or 91. With 42 and 29
// held the result is 3.
std::int32_t plKeyboardDevice::modifierBits() const {
    std::int32_t bits = 0;
    if (held(42) || held(54) || held(58)) {
        bits |= 1;
    }
    if (held(29) || held(88)) {
        bits |= 2;
    }
    if (held(56) || held(91)) {
        bits |= 4;
    }
    return bits;
}

bool plKeyboardDevice::update() {
    if (!keyboardDevice) {
        plInputManager::debugOutput("plKeyboardDevice::update called with no device created\n");
        return false;
    }
    // Edges last for one update only. They are cleared before the read, so a failed read reports
    // no new presses or releases, while down_ keeps its contents.
    std::memset(pressed_, 0, sizeof pressed_);
    std::memset(released_, 0, sizeof released_);
    plDeviceRecord records[kBufferRecords] = {};
    // Goes in as the room in records and comes back as the number of records read; the cap after
    // the call keeps the loop inside the array.
    std::uint32_t count = kBufferRecords;
    if (!plInputManager::update(keyboardDevice, records, &count)) {
        plInputManager::debugOutput("plKeyboardDevice::readBuffer failed\n");
        return false;
    }
    if (count > kBufferRecords) {
        count = kBufferRecords;
    }
    for (std::uint32_t r = 0; r < count; ++r) {
        // Offsets of the keyboard's data format are scan codes 0-255.
        if (records[r].offset > 255) {
            continue;
        }
        const std::int32_t scan = static_cast<std::int32_t>(records[r].offset);
        // Skipping ahead of plApplyEdge keeps Tab out of the state arrays as well as out of the
        // queue.
        if (scan == kTab && held(kLeftAlt)) {
            continue;  // Alt+Tab leaves no trace
        }
        plApplyEdge(down_, pressed_, released_, scan, records[r].data);
        const bool d = down_[scan] != 0;
        // Tested after the edge is applied, so only records that leave the key down are queued.
        // Modifiers are not queued themselves; they show up in the modifiers of other keys.
        if (d && queue_.count() < kQueueLimit && !IsModifier(scan)) {
            plKeyEvent *event = new (std::nothrow) plKeyEvent;
            if (event) {
                event->scan = scan;
                event->modifiers = modifierBits();
                // Only bit 1 picks the shifted row. Scan code 30 with 42 held gives modifiers 1
                // and character 65; without it, 97.
                event->character = plScanCodeChar(scan & 0xFF, (event->modifiers & 1) != 0);
                // The queue holds bare pointers that this class must delete, so an event the queue
                // refuses is freed here.
                if (!queue_.push(event)) {
                    delete event;
                }
            }
        }
    }
    return true;
}

bool plKeyboardDevice::testKeyState(std::int32_t scan, std::int32_t query) const {
    if (!keyboardDevice) {
        plInputManager::debugOutput("plKeyboardDevice::testKeyState called with no keyboard device\n");
        return false;
    }
    if (scan < 0 || scan > 255) {
        return false;  // bindings come from settings.cfg and may name any value
    }
    return plQueryEdgeState(down_, pressed_, released_, scan, query);
}

// Hands out the oldest typed key by value. An empty queue gives all zeros, so a scan of 0 means
// that nothing was waiting.
plKeyEvent plKeyboardDevice::popTypedKey() {
    if (queue_.count() == 0) {
        return {0, 0, 0};
    }
    plKeyEvent *event = queue_.at(0);
    // Copied first, because the event is deleted before the function returns.
    const plKeyEvent copy = *event;
    queue_.removeAt(0);
    delete event;
    return copy;
}

// The events are deleted one by one before the pointers to them are dropped.
void plKeyboardDevice::clearTypedKeys() {
    for (std::int32_t i = 0; i < queue_.count(); ++i) {
        delete queue_.at(i);
    }
    queue_.clear();
}

// Returns a static buffer that the next call overwrites, so a caller that keeps the name must copy
// it. Without a device the result is null; a bad scan code or a failed lookup gives an empty
// string.
const char *plKeyboardDevice::getKeyName(std::int32_t scan) {
    static char name[260];
    if (!keyboardDevice) {
        return nullptr;
    }
    name[0] = '\0';
    if (scan < 0 || scan > 255 ||
        plInputManager::seam().getObjectName(keyboardDevice, static_cast<std::uint32_t>(scan), name, sizeof name) !=
            PL_OK) {
        name[0] = '\0';
    }
    name[sizeof name - 1] = '\0';
    return name;
}

// Forgets held keys and edges but leaves typed keys queued; clearTypedKeys handles those.
void plKeyboardDevice::clearKeyStates() {
    std::memset(down_, 0, sizeof down_);
    std::memset(pressed_, 0, sizeof pressed_);
    std::memset(released_, 0, sizeof released_);
}

