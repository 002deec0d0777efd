// The platform input layer: the only code that talks to DirectInput 8 (all of
// it through the seam of plinputseam.h). plInputManager owns the DirectInput
// interface and a list of the devices it made; it gives each its cooperative
// level, acquires it and polls it on every update. Every
// failure is one line on the debugger output and a false result; nothing is
// shown to the user. Game (window) thread only.
#ifndef PLINPUTMANAGER_H
#define PLINPUTMANAGER_H

#include <cstdint>
#include <cstdlib>

#include "plinputseam.h"

// Query codes of every key and button query.
enum : std::int32_t { PL_QUERY_DOWN = 1, PL_QUERY_PRESSED = 2, PL_QUERY_RELEASED = 4 };

// A point, also used as a size {width, height}. Constructs (0, 0).
struct plPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    void clear() { x = y = 0; }
    void set(std::int32_t nx, std::int32_t ny) { x = nx; y = ny; }
    // this − other.
    plPoint difference(const plPoint &other) const { return {x - other.x, y - other.y}; }
    // In place: this − p.
    void subtract(const plPoint &p) { x -= p.x; y -= p.y; }
    // A new point this + p.
    plPoint offsetBy(const plPoint &p) const { return {x + p.x, y + p.y}; }
};

// In place: point + p.
inline void PointOffset(plPoint *point, const plPoint &p) {
    point->x += p.x;
    point->y += p.y;
}

// A rectangle covering origin.x .. origin.x + width − 1 and likewise for y;
// empty when width and height are both 0.
struct plRect {
    plPoint origin;
    plPoint size;  // width, height

    // Puts the point inside: below the origin to the origin, at or past
    // origin + size to origin + size − 1.
    void clamp(plPoint *point) const;

    void set(const plPoint &position, const plPoint &extent) { origin = position; size = extent; }
    void assign(const plRect &r) { *this = r; }
    std::int32_t width() const { return size.x; }
    std::int32_t height() const { return size.y; }
    bool isEmpty() const { return size.x == 0 && size.y == 0; }
    // Zero size; the position stays.
    void setEmpty() { size.clear(); }
    void grow(const plPoint &extent) { PointOffset(&size, extent); }
    // Position −= (a, a), size += (2a, 2a).
    void inflate(std::int32_t a) { inflate(a, a, 2 * a, 2 * a); }
    // Position −= (a, b), size += (c, d).
    void inflate(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
    // Grows the rectangle to cover p; a point on the far edge (origin +
    // size) counts as covered.
    void includePoint(const plPoint &p);
    // Covers r's position and its far corner.
    void unite(const plRect &r);
    // False for an empty rectangle.
    bool containsPoint(const plPoint &p) const;
    // False when either is empty; else r lies within this rectangle.
    bool containsRect(const plRect &r) const;
    // False when either is empty; else whether the two overlap.
    bool intersects(const plRect &r) const;
    // The overlap with r; empty without one. An empty rectangle stays as it
    // is.
    void intersect(const plRect &r);
    // Moves the rectangle into r per axis (the size stays); nothing when r
    // already contains it.
    void moveInside(const plRect &r);
};

// A growable array of pointers that owns its array, never the objects. The
// capacity grows one entry at a time. Allocation failures answer false and
// leave the list as it was.
template <typename T>
class plDeviceList {
public:
    plDeviceList() = default;
    plDeviceList(const plDeviceList &) = delete;
    plDeviceList &operator=(const plDeviceList &) = delete;
    ~plDeviceList() { clear(); }

    // The array becomes exactly n entries (n > 0 and n ≥ count), the first
    // count copied.
    bool reserve(std::int32_t n) {
        if (n <= 0 || n < count_) {
            return false;
        }
        T **items = static_cast<T **>(std::malloc(sizeof(T *) * static_cast<std::size_t>(n)));
        if (!items) {
            return false;
        }
        for (std::int32_t i = 0; i < count_; ++i) {
            items[i] = items_[i];
        }
        std::free(items_);
        items_ = items;
        capacity_ = n;
        return true;
    }
    bool resize(std::int32_t n) {
        if (n == 0) {
            clear();
            return true;
        }
        if (n < 0 || (n > capacity_ && !reserve(n))) {
            return false;
        }
        for (std::int32_t i = count_; i < n; ++i) {
            items_[i] = nullptr;
        }
        count_ = n;
        return true;
    }
    bool push(T *item) {
        if (count_ == capacity_ && !reserve(capacity_ == 0 ? 1 : capacity_ + 1)) {
            return false;
        }
        items_[count_++] = item;
        return true;
    }
    void removeAt(std::int32_t i) {
        if (i < 0 || i >= count_) {
            return;
        }
        for (std::int32_t j = i + 1; j < count_; ++j) {
            items_[j - 1] = items_[j];
        }
        count_ -= 1;
    }
    void clear() {
        std::free(items_);
        items_ = nullptr;
        count_ = capacity_ = 0;
    }
    std::int32_t count() const { return count_; }
    std::int32_t capacity() const { return capacity_; }
    bool isEmpty() const { return count_ == 0; }
    // Element i; the caller keeps i below the count.
    T *at(std::int32_t i) const { return items_[i]; }
    // Deletes every non-null element, then empties the list and frees its
    // array.
    void deleteAll() {
        for (std::int32_t i = 0; i < count_; ++i) {
            delete items_[i];
        }
        clear();
    }
    // Frees every element with the allocator's own free (the layer does not
    // know which allocator made them), then empties the list.
    void freeAll(void (*freeBlock)(void *)) {
        for (std::int32_t i = 0; i < count_; ++i) {
            freeBlock(items_[i]);
        }
        clear();
    }

private:
    T **items_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
};

// A list of untyped blocks (freed with freeAll).
using plPointerList = plDeviceList<void>;

// The abstract device. Kinds: 0 keyboard, 1 mouse, 2 game controller.
class plInputDevice {
public:
    plInputDevice() = default;
    plInputDevice(const plInputDevice &) = delete;
    plInputDevice &operator=(const plInputDevice &) = delete;
    virtual ~plInputDevice() = default;

    // Creates the DirectInput device (index: which attached controller).
    virtual bool create(std::int32_t index) = 0;
    // Unacquires and releases the DirectInput device; nothing without one.
    virtual void destroy() = 0;
    // The device's cooperative level on the layer's window.
    virtual bool setCoopLevel() = 0;
    virtual bool acquire() = 0;
    // Reads the new data into the state arrays; pressed and released then
    // hold exactly the edges of this update.
    virtual bool update() = 0;
    virtual std::int32_t getKind() const = 0;
    // The device base's one-byte flag: 0 from construction on.
    std::uint8_t getFlag() const { return flag_; }

private:
    std::uint8_t flag_ = 0;
};

// One typed key: scan code, modifier bits (1 shift, 2 control, 4 alt) and
// the character (Windows-1252, sign-extended; 0 for none).
struct plKeyEvent {
    std::int32_t scan;
    std::int32_t modifiers;
    std::int32_t character;
};

class plKeyboardBase : public plInputDevice {
public:
    std::int32_t getKind() const override { return PL_DEVICE_KEYBOARD; }
    // Query 1, 2 or 4 of the key; false for other queries and scan codes
    // outside 0-255.
    virtual bool testKeyState(std::int32_t scan, std::int32_t query) const = 0;
    // The oldest typed key, taken from the queue; {0, 0, 0} when none.
    virtual plKeyEvent popTypedKey() = 0;
    virtual void clearTypedKeys() = 0;
    // The key's name, valid until the next call; null without a device.
    virtual const char *getKeyName(std::int32_t scan) = 0;
    // Zeroes down, pressed and released.
    virtual void clearKeyStates() = 0;
};

class plMouseBase : public plInputDevice {
public:
    std::int32_t getKind() const override { return PL_DEVICE_MOUSE; }
    virtual std::int32_t getButtonCount() const = 0;
    // Buttons 0-2; other indexes and queries answer false.
    virtual bool testButtonState(std::int32_t index, std::int32_t query) const = 0;
    virtual void setBounds(const plRect &bounds) = 0;
    // The sum of all motion since creation (unbounded).
    virtual plPoint getPosition() const = 0;
    // The motion of the last update.
    virtual plPoint getMotion() const = 0;
    // The motion clamped into the bounds after every step.
    virtual plPoint getCursor() const = 0;
    // Sets the position alone.
    virtual void setPosition(const plPoint &position) = 0;
    // −1, 0 or 1: the wheel's direction during the last update.
    virtual std::int32_t getWheel() const = 0;
};

class plJoystickBase : public plInputDevice {
public:
    std::int32_t getKind() const override { return PL_DEVICE_JOYSTICK; }
    virtual std::int32_t getButtonCount() const = 0;
    // Buttons 0-15; other indexes and queries answer false.
    virtual bool testButtonState(std::int32_t index, std::int32_t query) const = 0;
    virtual std::int32_t getAxisCount() const = 0;
    // Axes 0-7 (X, Y, Z, Rz, Rx, Ry, slider 0, slider 1), −1000..1000; 0
    // for other indexes.
    virtual std::int32_t getAxis(std::int32_t index) const = 0;
    // 0 left, 1 right, 2 up, 3 down; false for other indexes.
    virtual bool testPovDirection(std::int32_t index) const = 0;
    virtual const char *getName() const = 0;
    virtual plGuid getProductGuid() const = 0;
};

// The abstract manager: create answers true, release forgets the current
// keyboard and mouse.
class plInputManagerBase {
public:
    plInputManagerBase() = default;
    plInputManagerBase(const plInputManagerBase &) = delete;
    plInputManagerBase &operator=(const plInputManagerBase &) = delete;
    virtual ~plInputManagerBase() = default;
    virtual bool create();
    virtual void release();

protected:
    plDeviceList<plInputDevice> devices_;
};

class plScriptedPadDevice;

class plInputManager : public plInputManagerBase {
public:
    plInputManager() = default;
    // Frees the list's array; the devices must have been released before.
    ~plInputManager() override = default;

    // Creates DirectInput, then the keyboard, the mouse and every attached
    // game controller (the first that fails ends the controllers), then,
    // when a pad script is named, the scripted pad and the keyboard that
    // layers its keys over the system's (that keyboard becomes the current
    // one). True when
    // it already exists, and also when the keyboard or mouse failed; false
    // only when DirectInput could not be created.
    bool create() override;
    // Destroys and deletes the devices, releases DirectInput, forgets the
    // current keyboard and mouse. create may run again afterwards.
    void release() override;
    void destroyDevices();
    void setCoopLevels();
    void acquireAll();
    // Updates every device; a scripted pad's replay moves one script tick
    // on.
    void updateAll();
    // The same, with the scripted pad's replay moved on by the game time
    // since the last update (in microseconds), so that the script follows
    // the game's clock rather than its frames.
    void updateAll(std::uint32_t microseconds);
    std::int32_t getDeviceCount() const { return devices_.count(); }
    // The device at index; null outside 0 .. count − 1.
    plInputDevice *getDevice(std::int32_t index) const;
    // The n-th device (0-based, list order) of the kind; null when there
    // are fewer.
    plInputDevice *findDevice(std::int32_t kind, std::int32_t n) const;

    // Layer-wide state, shared by every manager and device.
    static void setWindow(void *window, bool windowed);
    static void setActive(bool active);
    static void *getWindow();
    static bool isWindowed();
    static bool isActive();
    static void *getDirectInput();
    // The keyboard and mouse create put in the list; null before and after.
    static plKeyboardBase *getKeyboard();
    static plMouseBase *getMouse();

    // The shared routines of the devices. acquire: Acquire while the layer
    // is active (true only for 0), Unacquire while inactive (true for 0 and
    // 1). update: reads records (count in: room, out: read); a lost device
    // is acquired again and delivers no records (true); an overflow or
    // another application's priority answers false silently.
    static bool acquire(void *device);
    static bool update(void *device, plDeviceRecord *records, std::uint32_t *count);

    // The pad script that create replays through a scripted pad
    // (plscriptedpad.h); the text must stay until create has run. Null
    // (the default) takes the path from the environment variable
    // QUELLGATE_PAD_SCRIPT; an empty text switches the scripted pad off.
    // A script that cannot be read is reported on the debugger output and
    // makes no device.
    static void setPadScript(const char *path);

    // The seam every call goes through (the system's by default); null
    // restores the system's. Tests install fakes here.
    static void setSeam(const plDirectInputSeam *seam);
    static const plDirectInputSeam &seam();
    // One line on the debugger output.
    static void debugOutput(const char *text);

    // Where the system's debugger output goes: the program installs its log
    // here before it creates a manager, so the layer names no log of its
    // own. The text comes as the layer wrote it (a line, most often ending
    // in a newline). Null, the default, drops it.
    typedef void (*ReportFunc)(const char *text);
    static void setReport(ReportFunc report);
    // The system seam's debugger output: hands text to the installed report.
    static void report(const char *text);

private:
    friend class plInputManagerBase;
    friend class plKeyboardDevice;
    friend class plMouseDevice;
    static void setCurrentKeyboard(plKeyboardBase *keyboard);
    static void setCurrentMouse(plMouseBase *mouse);

    plScriptedPadDevice *scriptedPad_ = nullptr;  // in the list, when a script is replayed
};

#endif
