// The scripted pad: a game controller of the input layer that replays a text
// script instead of reading hardware, so a machine without a joystick (Wine
// has none) can drive the game. The script is timed in ticks of game time
// (17 ms each, the game's tick at its full rate): each update moves the
// replay on by the game time that update covers, so a slow frame (the game
// drawn, a loaded machine) walks the hero no further along the script's
// route than the same time in quick frames does. It sits in
// plInputManager's device list like any controller and has its own product
// GUID, which settings.cfg binds like any other ([joystick] guid). Keys of
// the script reach the game through a keyboard that layers them over the
// system keyboard. The pad exists only when a script is named (see
// plInputManager::setPadScript); it is never on by default.
//
// Script text: one step per line; "#" starts a comment that runs to the end
// of the line; blank lines are skipped. A step is its tick count followed by
// any of these words, separated by spaces or tabs:
//
//   TICKS [AXIS=VALUE ...] [b=N,N,...] [pov=DIR] [k=SCAN,SCAN,...]
//
//   TICKS  1 to 1000000: the ticks of game time the step lasts
//   AXIS   x, y, z, rz, rx, ry, s0, s1 (the layer's axis order), each
//          −1000..1000; an axis not named is 0 (centred). As on a real
//          controller, y = −1000 is the stick pushed away from the player.
//   b      buttons 0-15 held during the step
//   pov    centre, up, up-right, right, down-right, down, down-left, left,
//          up-left
//   k      DirectInput scan codes 1-255 held during the step (at most 8)
//
// Example: "60 y=-1000 # walk forwards for 60 ticks (1.02 s of game time)".
// An update shows the step its game time falls in; a step shorter than the
// time between two updates may fall between them and not be seen, as a
// tap shorter than a frame is missed on a real controller.
// After the last step every input is released and centred. A script with no
// step, an unknown word, a value out of range or a repeated word is refused
// with the line and the reason.
#ifndef PLSCRIPTEDPAD_H
#define PLSCRIPTEDPAD_H

#include <cstddef>
#include <cstdint>

#include "plinputmanager.h"

// The scripted pad's product GUID and the text of it that settings.cfg
// holds under [joystick] guid.
extern const plGuid plScriptedPadGuid;
#define PL_SCRIPTED_PAD_GUID_TEXT "{7153B0A1-5CD2-4D0B-9A11-504144534352}"

enum : std::int32_t { PL_PAD_SCRIPT_MAX_KEYS = 8, PL_PAD_SCRIPT_MAX_TICKS = 1000000 };
// A script tick's game time in microseconds.
enum : std::uint32_t { PL_PAD_TICK_MICROSECONDS = 17000 };
// Largest script file the loader reads.
enum : std::size_t { PL_PAD_SCRIPT_MAX_BYTES = 1u << 20 };

// One step of a script.
struct plPadStep {
    std::int32_t ticks;
    std::int32_t axes[8];   // −1000..1000 in the layer's axis order
    std::uint16_t buttons;  // bit n: button n held
    std::int32_t pov;       // direction bits of plPovDirectionBits
    std::int32_t keyCount;
    std::uint8_t keys[PL_PAD_SCRIPT_MAX_KEYS];
};

// Where a script's steps are allocated (the C heap by default; tests count
// and fail allocations through it).
struct plPadAllocator {
    void *(*allocate)(std::size_t size);
    void (*release)(void *block);
};

// A read script: count steps in one block owned by the script.
struct plPadScript {
    plPadStep *steps = nullptr;
    std::int32_t count = 0;
    const plPadAllocator *allocator = nullptr;
};

// Why a script was refused: the 1-based line (0 for the whole script) and a
// short reason.
struct plPadScriptError {
    std::int32_t line;
    char reason[96];
};

// Reads size bytes of script text into script (which must be empty). False,
// with the script left empty and the reason in error, on any fault, also
// when the allocator fails. A null allocator is the C heap.
bool plPadScriptRead(const char *text, std::size_t size, const plPadAllocator *allocator, plPadScript *script,
                     plPadScriptError *error);
// Reads the file at path (at most PL_PAD_SCRIPT_MAX_BYTES) as above.
bool plPadScriptLoad(const char *path, const plPadAllocator *allocator, plPadScript *script, plPadScriptError *error);
// Frees the steps; the script is empty again.
void plPadScriptFree(plPadScript *script);

// The controller that replays a script: the first update shows the first
// step; each later one moves the replay on by the update time (one tick
// until setUpdateTime says otherwise).
class plScriptedPadDevice : public plJoystickBase {
public:
    plScriptedPadDevice();
    // Frees the script.
    ~plScriptedPadDevice() override;

    // Takes the script over (the argument is left empty); the replay starts
    // at its first step on the next update.
    void setScript(plPadScript *script);
    // True once a script is held (create needs one).
    bool create(std::int32_t index) override;
    void destroy() override {}
    bool setCoopLevel() override { return true; }
    bool acquire() override { return true; }
    bool update() override;
    // The game time, in microseconds, that each update from now on moves
    // the replay on by.
    void setUpdateTime(std::uint32_t microseconds) { updateTime_ = microseconds; }

    std::int32_t getButtonCount() const override { return 16; }
    bool testButtonState(std::int32_t index, std::int32_t query) const override;
    std::int32_t getAxisCount() const override { return 8; }
    std::int32_t getAxis(std::int32_t index) const override;
    bool testPovDirection(std::int32_t index) const override;
    const char *getName() const override { return "quellgate scripted pad"; }
    plGuid getProductGuid() const override { return plScriptedPadGuid; }

    // The script's keys, queried like a keyboard's (1, 2 or 4).
    bool testKeyState(std::int32_t scan, std::int32_t query) const;
    std::int32_t stepCount() const { return script_.count; }
    // True once every step has been replayed.
    bool isFinished() const { return index_ >= script_.count; }
    // The script tick the replay stands at (whole ticks of game time since
    // the first update); −1 before the first update.
    std::int64_t scriptTick() const { return index_ < 0 ? -1 : now_ / PL_PAD_TICK_MICROSECONDS; }

private:
    void apply(const plPadStep &step);

    plPadScript script_;
    std::int32_t index_ = -1;     // the step being replayed; −1 before the first update
    std::int64_t now_ = 0;        // game time since the first update, microseconds
    std::int64_t stepEnd_ = 0;    // where the step being replayed ends, on the same clock
    std::uint32_t updateTime_ = PL_PAD_TICK_MICROSECONDS;
    std::int32_t axes_[8];
    std::int32_t pov_ = 0;
    std::uint8_t down_[16];
    std::uint8_t pressed_[16];
    std::uint8_t released_[16];
    std::uint8_t keyDown_[256];
    std::uint8_t keyPressed_[256];
    std::uint8_t keyReleased_[256];
};

// The keyboard the layer hands out while a script runs: the script's keys
// over the system keyboard (which may be absent). It owns neither; the
// script's keys change with the pad's update.
class plScriptedKeyboard : public plKeyboardBase {
public:
    plScriptedKeyboard(plKeyboardBase *system, const plScriptedPadDevice *pad) : system_(system), pad_(pad) {}

    bool create(std::int32_t) override { return true; }
    void destroy() override {}
    bool setCoopLevel() override { return true; }
    bool acquire() override { return true; }
    bool update() override { return true; }

    bool testKeyState(std::int32_t scan, std::int32_t query) const override;
    plKeyEvent popTypedKey() override;
    void clearTypedKeys() override;
    const char *getKeyName(std::int32_t scan) override;
    void clearKeyStates() override;

private:
    plKeyboardBase *system_;
    const plScriptedPadDevice *pad_;
};

#endif
