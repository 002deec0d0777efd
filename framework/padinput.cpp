/*
 * Builds the one virtual pad from the keyboard, the mouse and an optional bound controller.
 * AcquirePadInputOwner creates the owner, whose constructor starts the input layer and fills the
 * device pointers in raw. Each UpdatePad then merges the devices into raw and, once the pad is
 * claimed, shapes raw into pad, which FillPadRecord and the getters hand out. ShutdownPadInput
 * deletes the owner and clears the pointers, after which AcquirePadInputOwner can start over.
 */
#include "padinput.h"

#include <cmath>
#include <cstring>
#include <new>

#include "appshell.h"
#include "eventhandler.h"
#include "frameloop.h"
#include "gameoptions.h"
#include "gamesystem.h"
#include "fwlog.h"
#include "fwsettings.h"
#include "gameevents.h"
#include "levelmanager.h"
#include "plinputdevices.h"
#include "plinputmanager.h"

namespace {

// Holds the input layer from the first controller to the engine stop. It
// leaves "iMsgFindEventHandler", so deleting the entities of a level does
// not delete it.
class PadInputOwner : public CEventHandler {
public:
    PadInputOwner();
    ~PadInputOwner() override;
    void OnMessage(const CMessage *) override {}

    // Set by StartPadInput before create() runs, so the destructor also frees a manager whose
    // start failed.
    plInputManager *manager = nullptr;
};

PadInputOwner *owner = nullptr;
bool started = false;
PadRawRecord raw = {};
// Starts unclaimed on port 9999 with a dead zone of 0.3. It outlives the owner, so a dead zone or
// threshold set through GetPadOutputs survives ShutdownPadInput.
PadOutputs pad = {false, 9999, 0, 0, 0, {}, {}, {}, {}, {}, 0, {}, 0.3f, true};

const std::int32_t kTitleMenuLevel = 4;

// Keyboard bindings k0..k22 and what they set while held.
enum : std::int32_t {
    // The values are the binding numbers, so the order matters. The eight stick keys must stay
    // first and in a row: ReadKeyboard walks them and uses their numbers as bit positions.
    K_MOVE_LEFT = 0, K_MOVE_RIGHT, K_FORWARDS, K_BACKWARDS, K_AIM_LEFT, K_AIM_RIGHT, K_AIM_UP, K_AIM_DOWN,
    K_DIVE, K_BASH, K_ACTION, K_GRENADE, K_CROUCH, K_FIRE, K_SNIPER, K_NEXT_WEAPON, K_PREVIOUS_WEAPON,
    K_NEXT_GRENADE, K_PREVIOUS_GRENADE, K_RELOAD, K_PAUSE, K_ACCEPT, K_SCREENSHOT,
};

struct BindingButton {
    std::int32_t binding;
    std::uint16_t mask;
};

const BindingButton kKeyButtons[] = {
    {K_DIVE, PAD_DIVE},       {K_BASH, PAD_BASH},     {K_GRENADE, PAD_GRENADE}, {K_ACTION, PAD_ACTION},
    {K_RELOAD, PAD_RELOAD},   {K_PAUSE, PAD_PAUSE},   {K_ACCEPT, PAD_ACCEPT},   {K_SNIPER, PAD_SNIPER},
};
const BindingButton kKeyCycling[] = {
    {K_NEXT_GRENADE, PAD_NEXT_GRENADE}, {K_PREVIOUS_GRENADE, PAD_PREVIOUS_GRENADE},
    {K_NEXT_WEAPON, PAD_NEXT_WEAPON},   {K_PREVIOUS_WEAPON, PAD_PREVIOUS_WEAPON},
};
// Mouse bindings m2..m9 (m0, m1 are not read: motion always feeds the mouse outputs).
const BindingButton kMouseButtons[] = {
    {2, PAD_DIVE}, {3, PAD_BASH}, {5, PAD_GRENADE}, {4, PAD_ACTION}, {9, PAD_RELOAD}, {8, PAD_SNIPER},
};
// Controller bindings j0..j27.
const BindingButton kControllerButtons[] = {
    {12, PAD_DIVE},   {13, PAD_BASH},  {15, PAD_GRENADE}, {14, PAD_ACTION},
    {23, PAD_RELOAD}, {24, PAD_PAUSE}, {25, PAD_ACCEPT},  {18, PAD_SNIPER},
};

std::int32_t Binding(std::int32_t first, std::int32_t n) { return InputBindings[first + n]; }

// A controller binding names a button with bit 0x40, an axis with bit 0x80;
// other values bind nothing.
bool ControllerButton(std::int32_t n, std::int32_t *index) {
    // The index is written even when the result is false, so callers test the result first. 0x43
    // means button 3; 0x82 means axis 2 and fails here.
    const std::int32_t value = Binding(BINDING_JOYSTICK_FIRST, n);
    *index = value & 0xF;
    return (value & 0x40) != 0;
}

bool ControllerAxis(std::int32_t n, std::int32_t *index) {
    const std::int32_t value = Binding(BINDING_JOYSTICK_FIRST, n);
    *index = value & 0xF;
    return (value & 0x80) != 0;
}

// Keeps the stronger of two sources for one stick axis, whatever the sign: −20000 replaces 15000.
// A controller at rest therefore cannot wipe out a held key.
void StoreLarger(std::int16_t *slot, std::int32_t candidate) {
    if (std::abs(candidate) > std::abs(static_cast<std::int32_t>(*slot))) {
        *slot = static_cast<std::int16_t>(candidate);
    }
}

void StoreLarger(std::uint16_t *slot, std::int32_t candidate) {
    if (candidate > static_cast<std::int32_t>(*slot)) {
        *slot = static_cast<std::uint16_t>(candidate);
    }
}

plGuid BoundGuid() {
    SettingsGuid g;
    std::memcpy(&g, InputBindings + BINDING_GUID_FIRST, sizeof g);
    plGuid out;
    out.data1 = g.data1;
    out.data2 = g.data2;
    out.data3 = g.data3;
    std::memcpy(out.data4, g.data4, sizeof out.data4);
    return out;
}

// Takes the owner as a parameter because it runs inside the owner's constructor, while the global
// pointer is still null. A failure leaves started false and raw.connected 0, and UpdatePad then
// keeps the outputs at zero.
void StartPadInput(PadInputOwner *o) {
    if (started) {
        return;
    }
    // The input layer's failures reach the one log.
    plInputManager::setReport(LogWarningText);
    plInputManager *manager = new (std::nothrow) plInputManager();
    if (!manager) {
        return;
    }
    o->manager = manager;
    DisplaySettings display = {640, 480, 0};
    ReadDisplaySettings(&display);
    plInputManager::setWindow(MainWindow, display.windowed != 0);
    plInputManager::setActive(true);
    if (!manager->create()) {
        return;
    }
    manager->setCoopLevels();
    manager->acquireAll();
    std::memset(&raw, 0, sizeof raw);
    raw.keyboard = plInputManager::getKeyboard();
    raw.mouse = plInputManager::getMouse();
    raw.controller = nullptr;
    const plGuid bound = BoundGuid();
    // Takes the first joystick whose product GUID equals the bound one. With no match, controller
    // stays null and the pad runs on keyboard and mouse alone.
    for (std::int32_t i = 0; i < manager->getDeviceCount(); ++i) {
        plInputDevice *device = manager->getDevice(i);
        if (device->getKind() == PL_DEVICE_JOYSTICK &&
            plGuidEqual(static_cast<plJoystickBase *>(device)->getProductGuid(), bound)) {
            raw.controller = static_cast<plJoystickBase *>(device);
            break;
        }
    }
    raw.connected = 1;
    started = true;
}

PadInputOwner::PadInputOwner() {
    Unlink(MsgFindEventHandler);
    StartPadInput(this);
    pad.claimed = false;
}

PadInputOwner::~PadInputOwner() {
    // raw still holds the device pointers after this, so ShutdownPadInput has to clear them.
    if (manager) {
        manager->release();
        delete manager;
    }
}

void ReadKeyboard(plKeyboardBase *keyboard) {
    auto key = [keyboard](std::int32_t n, std::int32_t query) {
        return keyboard->testKeyState(Binding(BINDING_KEYBOARD_FIRST, n), query);
    };
    // A key counts as held in the update that saw it go down even when it
    // came up again before the update (a quick tap between two frames): the
    // pad holds it for that one tick, so the tap is not lost.
    auto held = [&key](std::int32_t n) { return key(n, PL_QUERY_DOWN) || key(n, PL_QUERY_PRESSED); };
    if (key(K_SCREENSHOT, PL_QUERY_PRESSED)) {
        ScreenshotRequested = 1;
    }
    for (const BindingButton &b : kKeyButtons) {
        if (held(b.binding)) {
            raw.buttons |= b.mask;
        }
    }
    // Of each pair the second wins when both are held.
    const struct {
        std::int32_t binding;
        std::int16_t *slot;
        std::int16_t value;
    } sticks[] = {
        {K_MOVE_LEFT, &raw.leftX, -32767}, {K_MOVE_RIGHT, &raw.leftX, 32767},
        {K_FORWARDS, &raw.leftY, 32767},   {K_BACKWARDS, &raw.leftY, -32767},
        {K_AIM_LEFT, &raw.rightX, -32767}, {K_AIM_RIGHT, &raw.rightX, 32767},
        {K_AIM_UP, &raw.rightY, -32767},   {K_AIM_DOWN, &raw.rightY, 32767},
    };
    for (const auto &s : sticks) {
        if (held(s.binding)) {
            *s.slot = s.value;
        }
    }
    if (held(K_CROUCH)) {
        raw.leftTrigger = 255;
    }
    if (held(K_FIRE)) {
        raw.rightTrigger = 255;
    }
    for (const BindingButton &b : kKeyCycling) {
        if (held(b.binding)) {
            raw.buttons |= b.mask;
        }
    }
    // Bit n stands for binding n: aim left is binding 4 and sets 0x0010.
    for (std::int32_t n = K_MOVE_LEFT; n <= K_AIM_DOWN; ++n) {
        if (key(n, PL_QUERY_PRESSED)) {
            raw.stickKeyPresses |= static_cast<std::uint16_t>(1u << n);
        }
    }
}

void ReadMouse(plMouseBase *mouse) {
    const plPoint motion = mouse->getMotion();
    raw.mouseX = static_cast<float>(motion.x);
    raw.mouseY = static_cast<float>(motion.y);
    auto button = [mouse](std::int32_t n) {
        // A binding of 0 means no button. The low four bits are the index, so button 0 needs some
        // higher bit set to count as bound.
        const std::int32_t value = Binding(BINDING_MOUSE_FIRST, n);
        // As with keys, a click between two updates is held for one.
        return value != 0 && (mouse->testButtonState(value & 0xF, PL_QUERY_DOWN) ||
                              mouse->testButtonState(value & 0xF, PL_QUERY_PRESSED));
    };
    for (const BindingButton &b : kMouseButtons) {
        if (button(b.binding)) {
            raw.buttons |= b.mask;
        }
    }
    if (button(6)) {
        raw.leftTrigger = 255;
    }
    if (button(7)) {
        raw.rightTrigger = 255;
    }
    // Assigned here and not cleared in ReadPadDevices, so without a mouse it keeps the 0 it was
    // last reset to.
    raw.wheel = mouse->getWheel();
}

void ReadController(plJoystickBase *controller) {
    std::int32_t index = 0;
    for (const BindingButton &b : kControllerButtons) {
        if (ControllerButton(b.binding, &index) && controller->testButtonState(index, PL_QUERY_DOWN)) {
            raw.buttons |= b.mask;
        }
    }
    const BindingButton pov[] = {
        {2, PAD_NEXT_GRENADE}, {1, PAD_NEXT_WEAPON}, {3, PAD_PREVIOUS_GRENADE}, {0, PAD_PREVIOUS_WEAPON},
    };
    for (const BindingButton &b : pov) {
        if (controller->testPovDirection(b.binding)) {
            raw.buttons |= b.mask;
        }
    }
    // Axis values are scaled as −1000..1000: 500 on left X gives 500 × 32767 / 1000 = 16383. Left
    // Y has a negative scale, which turns the device's sign round to agree with K_FORWARDS, stored
    // as +32767.
    const struct {
        std::int32_t binding;
        std::int16_t *slot;
        std::int32_t scale;
    } axes[] = {
        {4, &raw.leftX, 32767}, {5, &raw.leftY, -32767}, {10, &raw.rightX, 32767}, {11, &raw.rightY, 32767},
    };
    for (const auto &a : axes) {
        if (ControllerAxis(a.binding, &index)) {
            StoreLarger(a.slot, controller->getAxis(index) * a.scale / 1000);
        }
    }
    if (ControllerButton(16, &index) && controller->testButtonState(index, PL_QUERY_DOWN)) {
        raw.leftTrigger = 255;
    }
    if (ControllerButton(17, &index) && controller->testButtonState(index, PL_QUERY_DOWN)) {
        raw.rightTrigger = 255;
    }
    // Maps −1000..1000 to 0..255, so an axis at 0 gives 127. A button bound to the same trigger
    // has already stored 255, and the axis can only raise the slot.
    if (ControllerAxis(26, &index)) {
        StoreLarger(&raw.leftTrigger, (controller->getAxis(index) + 1000) * 255 / 2000);
    }
    if (ControllerAxis(27, &index)) {
        StoreLarger(&raw.rightTrigger, (controller->getAxis(index) + 1000) * 255 / 2000);
    }
}

void ReadPadDevices() {
    if (owner->manager) {
        // The pad is read once a tick: a scripted pad moves on by the
        // tick's game time, so its route does not depend on the frame rate.
        owner->manager->updateAll(static_cast<std::uint32_t>(std::lround(FrameTime * 1.0e6f)));
    }
    // The readers OR in bits and keep larger values, so the last tick's input must be cleared
    // first. The keyboard is read before the controller because its stick values are plain
    // assignments, which would overwrite the controller's.
    raw.buttons = 0;
    raw.stickKeyPresses = 0;
    raw.leftX = raw.leftY = raw.rightX = raw.rightY = 0;
    raw.leftTrigger = raw.rightTrigger = 0;
    raw.mouseX = raw.mouseY = 0.0f;
    if (raw.keyboard) {
        ReadKeyboard(raw.keyboard);
    }
    if (raw.mouse) {
        ReadMouse(raw.mouse);
    }
    if (raw.controller) {
        ReadController(raw.controller);
    }
}

float AnalogValue(std::uint32_t byte, float threshold) {
    // Stretches the range above the threshold to 0..1 and goes negative below it: with a threshold
    // of 0.2, byte 51 gives 0, 255 gives 1 and 0 gives −0.25. The threshold must stay below 1.
    return (static_cast<float>(byte) / 255.0f - threshold) / (1.0f - threshold);
}

void ZeroStickOutputs() {
    for (int i = 0; i < 2; ++i) {
        pad.leftStick[i] = pad.rightStick[i] = pad.aim[i] = pad.leftSignedSquare[i] = pad.mouse[i] = 0.0f;
    }
    for (PadAnalogButton &a : pad.analog) {
        a.value = AnalogValue(0, a.threshold);
    }
}

// The raw pair as x (mirrored) and y in −1..1, and its magnitude.
void StickVector(std::int16_t a, std::int16_t b, float *x, float *y, float *m) {
    // Raw −32768..32767 has no exact middle, so a raw 0 lands about 0.000015 off centre. The dead
    // zone is what makes a resting stick exactly 0, and m is never 0 where callers divide by it.
    const float k = 2.0f / 65535.0f;
    *x = 1.0f - static_cast<float>(a + 32768) * k;
    *y = static_cast<float>(b + 32768) * k - 1.0f;
    *m = std::sqrt(*x * *x + *y * *y);
}

} // namespace

const std::uint16_t PadAnalogMasks[8] = {PAD_DIVE, PAD_BASH, PAD_GRENADE, PAD_ACTION, PAD_RELOAD, 0x0020,
                                         PAD_LEFT_TRIGGER, PAD_RIGHT_TRIGGER};

void ApplyRadialDeadZone(std::int16_t a, std::int16_t b, float deadZone, float *out) {
    float x, y, m;
    StickVector(a, b, &x, &y, &m);
    if (m < deadZone) {
        out[0] = out[1] = 0.0f;
        return;
    }
    // Rescales so that output grows from 0 at the edge of the dead zone: with 0.3, a magnitude of
    // 0.65 gives 0.5. Capping at 1 keeps a full diagonal at about 0.707 per axis.
    const float s = ((m < 1.0f ? m : 1.0f) - deadZone) / (1.0f - deadZone);
    out[0] = x / m * s;
    out[1] = y / m * s;
}

void ApplySignedSquare(std::int16_t a, std::int16_t b, float deadZone, float *out) {
    ApplyRadialDeadZone(a, b, deadZone, out);
    out[0] *= std::fabs(out[0]);
    out[1] *= std::fabs(out[1]);
}

void ApplyAimResponse(std::int16_t a, std::int16_t b, float deadZone, float sensitivity, float *out) {
    float x, y, m;
    StickVector(a, b, &x, &y, &m);
    if (m < deadZone) {
        out[0] = out[1] = 0.0f;
        return;
    }
    // The magnitude is not capped here, so diagonals turn faster: a full corner with dead zone 0.3
    // gives s of about 1.59. The response is then squared with its sign kept, and a sensitivity of
    // 0.5 is a gain of 1.
    const float s = (m - deadZone) / (1.0f - deadZone);
    const float cx = x / m * s;
    const float cy = y / m * s;
    out[0] = cx * std::fabs(cx) * (sensitivity + 0.5f);
    out[1] = cy * std::fabs(cy) * (sensitivity + 0.5f);
}

void AcquirePadInputOwner() {
    if (!owner) {
        owner = new (std::nothrow) PadInputOwner();
    }
    // Also runs when the owner already exists, so a repeated call drops pending input but keeps
    // the devices.
    raw.leftX = raw.leftY = raw.rightX = raw.rightY = 0;
    raw.leftTrigger = raw.rightTrigger = 0;
    raw.buttons = raw.stickKeyPresses = 0;
    raw.mouseX = raw.mouseY = 0.0f;
    raw.wheel = 0;
    raw.vibration[0] = raw.vibration[1] = 0.0f;
}

void UpdatePad(bool paused) {
    if (!owner) {
        return;
    }
    ReadPadDevices();
    if (!raw.connected) {
        pad.buttons = 0;
        ZeroStickOutputs();
    }
    if (!pad.claimed) {
        pad.buttons = pad.previousButtons = pad.stickKeyPresses = 0;
        ZeroStickOutputs();
        if (!raw.connected) {
            return;
        }
        CLevelManager *manager = GetLevelManager();
        const bool titleMenu = manager && manager->CurrentLevel() == kTitleMenuLevel;
        // The claiming update itself still puts out zeros. Shaped input begins with the next one,
        // where previousButtons is 0, so an Accept still held then counts as newly pressed.
        if (!titleMenu || (raw.buttons & PAD_ACCEPT) || paused) {
            RunGameHook(GAME_HOOK_PAD_PORT_CLAIMED);
            pad.claimed = true;
            pad.activePort = 0;
        }
        return;
    }
    ApplyRadialDeadZone(raw.leftX, raw.leftY, pad.deadZone, pad.leftStick);
    ApplyRadialDeadZone(raw.rightX, raw.rightY, pad.deadZone, pad.rightStick);
    ApplySignedSquare(raw.leftX, raw.leftY, pad.deadZone, pad.leftSignedSquare);
    ApplyAimResponse(raw.rightX, raw.rightY, pad.deadZone, GameOptions.stickSensitivity, pad.aim);
    pad.mouse[0] = raw.mouseX * GameOptions.stickSensitivity * 0.25f;
    pad.mouse[1] = raw.mouseY * GameOptions.stickSensitivity * 0.25f;
    // Saved before the new word is stored: the analog loop below and GetPadButtonsPressed both
    // need the last update's buttons.
    pad.previousButtons = pad.buttons;
    pad.wheel = raw.wheel;
    pad.stickKeyPresses = raw.stickKeyPresses;
    std::uint16_t word = raw.buttons;
    if (pad.wheel < 0) {
        word |= GameOptions.buttonCodes[9];  // +0x76 of the options block
    } else if (pad.wheel > 0) {
        word |= GameOptions.buttonCodes[8];  // +0x74
    }
    for (int i = 0; i < 8; ++i) {
        // The first six count as 0 or 255, and their bits are already in word. The step test below
        // matters for the triggers: with threshold 0, byte 5 (0.0196) does not switch one on, 6
        // (0.0235) does, and 1 keeps it on.
        const std::uint32_t byte = i < 6 ? ((raw.buttons & (1u << i)) ? 255u : 0u)
                                   : i == 6 ? raw.leftTrigger
                                            : raw.rightTrigger;
        PadAnalogButton &a = pad.analog[i];
        a.value = AnalogValue(byte, a.threshold);
        // On above 0.02, and it stays on down to 0.
        const float step = (pad.previousButtons & PadAnalogMasks[i]) ? 0.0f : 0.02f;
        if (a.value > step) {
            word |= PadAnalogMasks[i];
        }
    }
    pad.buttons = word;
}

void FillPadRecord(PadRecord *record) {
    if (!record) {
        return;
    }
    record->answered = 1;
    record->buttons = pad.buttons;
    for (int i = 0; i < 2; ++i) {
        record->rightStick[i] = pad.rightStick[i];
        record->leftStick[i] = pad.leftStick[i];
        record->aim[i] = pad.aim[i];
        record->leftSignedSquare[i] = pad.leftSignedSquare[i];
        record->mouse[i] = pad.mouse[i];
    }
    record->analogCount = 8;
    for (int i = 0; i < 8; ++i) {
        record->analog[i].mask = PadAnalogMasks[i];
        record->analog[i].value = pad.analog[i].value;
    }
    record->wheel = pad.wheel;
}

void StoreVibration(const PadVibration *vibration) {
    if (!vibration || !pad.vibrationEnabled || !pad.claimed || !GetPadRawRecord(pad.activePort)) {
        return;
    }
    if (vibration->flags & 2) {
        raw.vibration[0] = vibration->motor[1];
    }
    if (vibration->flags & 1) {
        raw.vibration[1] = vibration->motor[0];
    }
}

void ClearPadOutputs() {
    // previousButtons is left alone, but the next UpdatePad copies this 0 into it, so a button
    // still held by then reads as newly pressed.
    pad.buttons = 0;
    pad.stickKeyPresses = 0;
    ZeroStickOutputs();
}

void ResetControllerPad() {
    // Dropped before the hook and the event, so whatever they run sees an unclaimed pad. Outside
    // the title menu the next UpdatePad claims it again.
    pad.claimed = false;
    pad.activePort = 9999;
    RunGameHook(GAME_HOOK_PAD_RESET);
    std::uint32_t id = 0;
    GameEventIdFromName(&id, "ClearControllerPad");
    SendGameEvent(&id, nullptr);
}

std::uint16_t GetPadButtonsPressed() { return static_cast<std::uint16_t>(pad.buttons & ~pad.previousButtons); }

std::uint16_t GetPadStickKeyPresses() { return pad.stickKeyPresses; }

PadRawRecord *GetPadRawRecord(std::int32_t port) { return owner && port == 0 ? &raw : nullptr; }

PadOutputs &GetPadOutputs() { return pad; }

void ShutdownPadInput() {
    delete owner;
    owner = nullptr;
    // A later engine start (the tests start many in one run) starts the
    // layer again; the devices are gone with the manager.
    started = false;
    // The manager has gone with the owner, so the device pointers must not outlive this call.
    std::memset(&raw, 0, sizeof raw);
    pad.claimed = false;
    pad.activePort = 9999;
}
