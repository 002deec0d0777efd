// The virtual pad: the single controller the game reads (two sticks, two
// analog triggers, eight analog buttons, a 16-bit button word). Each tick it
// is put together from the keyboard, the mouse and up to one game controller
// of the input layer, through the per-action bindings of settings.cfg. No input reaches the
// game until the pad is claimed. All of it is layer-wide: every
// CXboxStndController of a level shares one pad. Game thread only.
#ifndef PADINPUT_H
#define PADINPUT_H

#include <cstdint>

class plKeyboardBase;
class plMouseBase;
class plJoystickBase;

// Pad button word bits.
enum : std::uint16_t {
    PAD_DIVE = 0x0001,
    PAD_BASH = 0x0002,
    PAD_GRENADE = 0x0004,
    PAD_ACTION = 0x0008,
    PAD_RELOAD = 0x0010,
    PAD_ACCEPT = 0x0040,
    PAD_PAUSE = 0x0080,
    PAD_SNIPER = 0x0200,
    PAD_LEFT_TRIGGER = 0x0400,
    PAD_RIGHT_TRIGGER = 0x0800,
    PAD_NEXT_GRENADE = 0x1000,
    PAD_PREVIOUS_GRENADE = 0x2000,
    PAD_PREVIOUS_WEAPON = 0x4000,
    PAD_NEXT_WEAPON = 0x8000,
};

// What the devices gave in the last update (port 0).
struct PadRawRecord {
    std::int16_t leftX, leftY;    // −32767..32767
    std::int16_t rightX, rightY;
    std::uint16_t leftTrigger, rightTrigger;  // 0..255
    std::uint16_t buttons;
    std::uint16_t stickKeyPresses;  // bit n: the key of binding kn went down
    float mouseX, mouseY;           // mickeys of this update
    std::int32_t wheel;             // −1, 0, 1
    plKeyboardBase *keyboard;
    plMouseBase *mouse;
    plJoystickBase *controller;     // the bound controller, or null
    std::int32_t connected;         // 1 once the input layer has started
    float vibration[2];             // stored motor values; nothing reads them
};

struct PadAnalogButton {
    float value;
    float threshold;
};

// The pad's outputs.
struct PadOutputs {
    bool claimed;
    std::int32_t activePort;  // 0, or 9999 for none
    std::uint16_t buttons;
    std::uint16_t previousButtons;
    std::uint16_t stickKeyPresses;
    float leftStick[2];
    float rightStick[2];
    float aim[2];
    float leftSignedSquare[2];
    float mouse[2];
    std::int32_t wheel;
    PadAnalogButton analog[8];  // Dive, Bash, Grenade, Action, Reload, 0x0020, left trigger, right trigger
    float deadZone;
    bool vibrationEnabled;
};

// The record an asker passes with "iMsgPadRawData"; the pad fills it.
struct PadRecord {
    std::int32_t owner[2];  // the asker's; the pad leaves them alone
    std::uint8_t answered;
    std::uint16_t buttons;
    float rightStick[2];
    float leftStick[2];
    float aim[2];
    float leftSignedSquare[2];
    std::int32_t analogCount;
    struct {
        std::uint16_t mask;
        float value;
    } analog[16];
    float mouse[2];
    std::int32_t wheel;
};

// The data of "iMsgVibrationOn": bit 1 of flags stores motor[1] into the
// raw record's first value, bit 0 motor[0] into the second.
struct PadVibration {
    std::uint32_t flags;
    float motor[2];
};

// The masks of the eight analog buttons.
extern const std::uint16_t PadAnalogMasks[8];

// Creates the pad's owner (which starts the input layer the first time)
// when there is none, and zeroes the raw record's inputs.
void AcquirePadInputOwner();
// Reads the devices, then claims the pad or computes the outputs.
void UpdatePad(bool paused);
void FillPadRecord(PadRecord *record);
void StoreVibration(const PadVibration *vibration);
// Buttons, stick-key presses, sticks and mouse to 0, analog values from 0;
// the claim stays.
void ClearPadOutputs();
// Drops the claim and tells every controller to clear its outputs.
void ResetControllerPad();
// buttons & ~previous buttons.
std::uint16_t GetPadButtonsPressed();
std::uint16_t GetPadStickKeyPresses();
// Port 0's raw record while the owner exists; null otherwise.
PadRawRecord *GetPadRawRecord(std::int32_t port);
PadOutputs &GetPadOutputs();
// Releases the input layer and deletes the owner (engine stop).
void ShutdownPadInput();

// Stick shaping of a raw pair (a, b): x mirrored, y straight, both in
// −1..1; results into out[2].
void ApplyRadialDeadZone(std::int16_t a, std::int16_t b, float deadZone, float *out);
void ApplySignedSquare(std::int16_t a, std::int16_t b, float deadZone, float *out);
void ApplyAimResponse(std::int16_t a, std::int16_t b, float deadZone, float sensitivity, float *out);

#endif
