/*
 * Turns presses of keys, mouse buttons and joystick inputs into codes in the launcher's binding
 * table, and matches the joystick stored there with the controllers present. BeginCapture prepares
 * the devices for a window and EndCapture makes the manager inactive again. Between the two, a
 * capture function polls until it sees an input, waits for its release and passes the code to
 * Bind, which settles clashes within that page's slots. Joystick capture listens to the controller
 * stored in the table, so one has to be chosen first.
 */
#include "lscontrols.h"

#include <cstring>

#include "lstexts.h"

namespace launcher {

// Row i here describes slot i of the keyboard page, so the order of rows is tied to the stored
// bindings and must not change by itself. A flagged row keeps its code: Bind refuses to take it
// for another action.
const BindingActionRow KeyboardActionTable[KEYBOARD_BINDING_COUNT] = {
    {44, 0, 1035, 1059}, {45, 0, 1036, 1060}, {46, 0, 1037, 1061}, {47, 0, 1038, 1062}, {48, 0, 1039, 1063},
    {49, 0, 1040, 1064}, {50, 0, 1041, 1065}, {51, 0, 1042, 1066}, {56, 0, 1043, 1067}, {57, 0, 1044, 1068},
    {58, 0, 1046, 1082}, {59, 0, 1057, 1069}, {60, 0, 1047, 1070}, {61, 0, 1048, 1071}, {62, 0, 1055, 1080},
    {52, 0, 1051, 1075}, {53, 0, 1052, 1077}, {54, 0, 1053, 1078}, {55, 0, 1054, 1079}, {63, 0, 1056, 1081},
    {64, 1, 1049, 1072}, {65, 1, 1050, 1073}, {66, 1, 1058, 1076},
};

// Flags mean the same as for the keyboard: the first two rows hold on to their buttons.
const BindingActionRow MouseActionTable[MOUSE_BINDING_COUNT] = {
    {67, 1, 1115, 1119}, {68, 1, 1116, 1120}, {56, 0, 1117, 1121}, {57, 0, 1125, 1131}, {58, 0, 1118, 1122},
    {59, 0, 1126, 1133}, {60, 0, 1127, 1132}, {61, 0, 1128, 1134}, {62, 0, 1129, 1135}, {63, 0, 1130, 1136},
};

// On this page the flag has another meaning: the action is analogue, so capture waits for an axis
// instead of a button or hat. It does not protect the row's code.
const BindingActionRow JoystickActionTable[JOYSTICK_BINDING_COUNT] = {
    {44, 0, 1083, 1099}, {45, 0, 1084, 1100}, {46, 0, 1085, 1101}, {47, 0, 1086, 1102}, {69, 1, 1095, 1103},
    {70, 1, 1096, 1104}, {48, 0, 1087, 1105}, {49, 0, 1088, 1106}, {50, 0, 1089, 1107}, {51, 0, 1090, 1108},
    {71, 1, 1097, 1109}, {72, 1, 1098, 1110}, {56, 0, 1091, 1111}, {57, 0, 1115, 1119}, {58, 0, 1116, 1112},
    {59, 0, 1092, 1121}, {60, 0, 1117, 1120}, {61, 0, 1118, 1122}, {62, 0, 1126, 1125}, {52, 0, 1130, 1128},
    {53, 0, 1127, 1135}, {54, 0, 1131, 1134}, {55, 0, 1132, 1136}, {63, 0, 1129, 1133}, {64, 0, 1093, 1113},
    {65, 0, 1094, 1114}, {76, 1, 1137, 1139}, {77, 1, 1138, 1140},
};

namespace {

// Scan code 1 is Escape in DirectInput. Axis readings are compared with 500 by size, without their
// sign.
enum : std::int32_t { SCAN_ESCAPE = 1, ANALOGUE_HALF = 500 };

// Gives the first slot of a page, which callers then index by row. There is no range check here,
// so the capture functions test the row beforehand.
std::int32_t *Slots(InputBindingTable *table, int first) { return &table->entries[first]; }

// Copies field by field, so the two GUID types need not share a layout.
SettingsGuid ToSettingsGuid(const plGuid &g) {
    SettingsGuid s;
    s.data1 = g.data1;
    s.data2 = g.data2;
    s.data3 = g.data3;
    std::memcpy(s.data4, g.data4, sizeof s.data4);
    return s;
}

bool SameGuid(const SettingsGuid &a, const SettingsGuid &b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// An all-zero GUID in the table means that no joystick is chosen.
bool IsZeroGuid(const SettingsGuid &g) { return SameGuid(g, SettingsGuid{}); }

// Counts joysticks alone, from 0, and gives null past the last one; the loops below rely on that
// to end. The cast holds because the lookup asks for the joystick kind.
plJoystickBase *NthJoystick(const plInputManager &manager, int n) {
    return static_cast<plJoystickBase *>(manager.findDevice(PL_DEVICE_JOYSTICK, n));
}

// The GUID and the bindings change together, so codes set for one product are not left in place
// for another. Bindings the user made on the joystick page are overwritten.
void StoreJoystick(InputBindingTable *table, const SettingsGuid &guid) {
    SetBindingTableGuid(table, guid);
    std::memcpy(Slots(table, InputBindingTable::JOYSTICK_FIRST), JoystickDefaultsForProduct(guid),
                sizeof(std::int32_t) * JOYSTICK_BINDING_COUNT);
}

// The conflict rule over a page's rows, then the new code unless refused.
CaptureResult Bind(std::int32_t *slots, const BindingActionRow *rows, int count, int row, std::int32_t code,
                   bool fixedRows) {
    bool refused = false;
    for (int i = 0; i < count; ++i) {
        if (slots[i] != code) {
            continue;
        }
        // The row being bound is checked like the rest, so pressing the code a flagged row already
        // has is refused too.
        if (fixedRows && rows[i].flag) {
            refused = true;
        } else {
            slots[i] = 0;
        }
    }
    if (refused) {
        return CAPTURE_REFUSED;
    }
    // Must come after the loop, which would otherwise wipe the new code. Example: row 2 takes code
    // 30 from unflagged row 5; slot 5 becomes 0, then slot 2 becomes 30.
    slots[row] = code;
    return CAPTURE_BOUND;
}

// Mouse and joystick capture cancel on this. Key capture does not ask, so there Escape can be
// bound like another key.
bool EscapeReleased(const plKeyboardBase *keyboard) { return keyboard->testKeyState(SCAN_ESCAPE, PL_QUERY_RELEASED); }

} // namespace

// An unknown id gives -1, which the capture functions answer with CAPTURE_UNAVAILABLE.
int ActionRowOfButton(const BindingActionRow *table, int rows, std::int32_t buttonId) {
    for (int i = 0; i < rows; ++i) {
        if (table[i].buttonId == buttonId) {
            return i;
        }
    }
    return -1;
}

// Returns either the shared unbound text or the caller's buffer, so the result may last no longer
// than that buffer. Code 0, a missing keyboard and an empty name all count as unbound.
const char *KeyboardBindingText(std::int32_t code, plKeyboardBase *keyboard, char (&buffer)[KEY_NAME_ROOM]) {
    const char *name = code != 0 && keyboard ? keyboard->getKeyName(code) : nullptr;
    if (!name || !*name) {
        return UnboundBindingText;
    }
    std::size_t n = 0;
    // Stops one short of the room to leave space for the final NUL; a longer name is cut.
    for (; n + 1 < KEY_NAME_ROOM && name[n]; ++n) {
        // Plain char may be signed, and a byte such as 0xC0 would then be negative and miss the
        // range test. Adding 0x20 gives the small letter: 0x41 to 0x61, 0xC0 to 0xE0.
        unsigned char c = static_cast<unsigned char>(name[n]);
        // ASCII and the Windows-1252 capitals À..Þ (not ×).
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            c = static_cast<unsigned char>(c + 0x20);
        }
        buffer[n] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    return buffer;
}

plJoystickBase *StoredJoystick(const plInputManager &manager, const InputBindingTable &table) {
    const SettingsGuid stored = BindingTableGuid(table);
    if (IsZeroGuid(stored)) {
        return nullptr;
    }
    for (int n = 0;; ++n) {
        plJoystickBase *joystick = NthJoystick(manager, n);
        // One return serves both ends of the search: the first controller of the stored product,
        // or null once the list runs out.
        if (!joystick || SameGuid(ToSettingsGuid(joystick->getProductGuid()), stored)) {
            return joystick;
        }
    }
}

// Returns the drop-down entry: 0 for no joystick, n + 1 for controller n. If controllers 0 and 2
// both match, the result is 3.
int SelectStoredJoystick(const plInputManager &manager, InputBindingTable *table) {
    const SettingsGuid stored = BindingTableGuid(*table);
    int entry = 0;
    if (!IsZeroGuid(stored)) {
        // Every controller is visited: of several of the stored product the
        // drop-down shows the last.
        for (int n = 0;; ++n) {
            const plJoystickBase *joystick = NthJoystick(manager, n);
            if (!joystick) {
                break;
            }
            if (SameGuid(ToSettingsGuid(joystick->getProductGuid()), stored)) {
                entry = n + 1;
            }
        }
    }
    // This also changes the table: when the stored controller is absent, or none was stored, the
    // GUID is zeroed and the joystick slots go back to the defaults for that.
    if (entry == 0) {
        StoreJoystick(table, SettingsGuid{});
    }
    return entry;
}

// Returns true if the table was changed. A negative entry, or one past the last controller, leaves
// it alone.
bool ChooseJoystick(const plInputManager &manager, InputBindingTable *table, int entry) {
    if (entry < 0) {
        return false;
    }
    SettingsGuid candidate = {};
    if (entry > 0) {
        const plJoystickBase *joystick = NthJoystick(manager, entry - 1);
        if (!joystick) {
            return false;
        }
        candidate = ToSettingsGuid(joystick->getProductGuid());
    }
    // Choosing the same product again must not reach StoreJoystick, which would replace the user's
    // bindings with defaults.
    if (SameGuid(candidate, BindingTableGuid(*table))) {
        return false;
    }
    StoreJoystick(table, candidate);
    return true;
}

// The manager is made inactive before the window changes, and the cooperative levels are set
// before the devices are acquired again, the order DirectInput expects.
void BeginCapture(plInputManager &manager, void *window) {
    plInputManager::setActive(false);
    manager.acquireAll();
    plInputManager::setWindow(window, false);
    plInputManager::setActive(true);
    manager.setCoopLevels();
    manager.acquireAll();
    // One update takes in whatever is already pressed, and the clearing then discards it, so the
    // key that started the capture is not taken as the answer.
    manager.updateAll();
    if (plKeyboardBase *keyboard = plInputManager::getKeyboard()) {
        keyboard->clearKeyStates();
        keyboard->clearTypedKeys();
    }
}

void EndCapture(plInputManager &manager) {
    plInputManager::setActive(false);
    manager.acquireAll();
}

CaptureResult CaptureKey(plInputManager &, CapturePoller &poller, InputBindingTable *table, int row) {
    plKeyboardBase *keyboard = plInputManager::getKeyboard();
    if (!keyboard || row < 0 || row >= KEYBOARD_BINDING_COUNT) {
        return CAPTURE_UNAVAILABLE;
    }
    // Zero means no key yet, which is why the scan starts at 1. If several keys go down in one
    // update, the lowest scan code wins.
    std::int32_t code = 0;
    while (code == 0) {
        if (!poller.poll()) {
            return CAPTURE_CANCELLED;
        }
        for (std::int32_t scan = 1; scan < 256 && code == 0; ++scan) {
            if (keyboard->testKeyState(scan, PL_QUERY_PRESSED)) {
                code = scan;
            }
        }
    }
    // Waits for the key to come up before binding, so its release falls within the capture.
    while (keyboard->testKeyState(code, PL_QUERY_DOWN)) {
        if (!poller.poll()) {
            break;  // the key was found: it binds even when the script ends
        }
    }
    return Bind(Slots(table, InputBindingTable::KEYBOARD_FIRST), KeyboardActionTable, KEYBOARD_BINDING_COUNT, row,
                code, true);
}

CaptureResult CaptureMouseButton(plInputManager &, CapturePoller &poller, InputBindingTable *table, int row) {
    plKeyboardBase *keyboard = plInputManager::getKeyboard();
    plMouseBase *mouse = plInputManager::getMouse();
    if (!keyboard || !mouse || row < 0 || row >= MOUSE_BINDING_COUNT) {
        return CAPTURE_UNAVAILABLE;
    }
    // Starts at -1, since 0 is a real button.
    std::int32_t button = -1;
    while (button < 0) {
        if (!poller.poll()) {
            return CAPTURE_CANCELLED;
        }
        for (std::int32_t b = 0; b < 3 && button < 0; ++b) {
            if (mouse->testButtonState(b, PL_QUERY_PRESSED)) {
                button = b;
            }
        }
        // Tested after the buttons, so an Escape released in the same update cancels even if a
        // button was found.
        if (EscapeReleased(keyboard)) {
            return CAPTURE_CANCELLED;
        }
    }
    // When polling ends during this wait, the button found is still bound.
    while (mouse->testButtonState(button, PL_QUERY_DOWN) && poller.poll()) {
    }
    return Bind(Slots(table, InputBindingTable::MOUSE_FIRST), MouseActionTable, MOUSE_BINDING_COUNT, row,
                static_cast<std::int32_t>(MOUSE_CODE_BUTTON) | button, true);
}

CaptureResult CaptureJoystickInput(plInputManager &manager, CapturePoller &poller, InputBindingTable *table, int row) {
    plKeyboardBase *keyboard = plInputManager::getKeyboard();
    plJoystickBase *joystick = StoredJoystick(manager, *table);
    if (!keyboard || !joystick || row < 0 || row >= JOYSTICK_BINDING_COUNT) {
        return CAPTURE_UNAVAILABLE;
    }
    std::int32_t code = 0;
    if (JoystickActionTable[row].flag) {
        // Each axis must be seen near its centre, past half its range, and
        // back: exactly half moves nothing.
        std::int32_t state[8] = {};
        while (code == 0) {
            if (!poller.poll()) {
                return CAPTURE_CANCELLED;
            }
            for (std::int32_t axis = 0; axis < 8; ++axis) {
                std::int32_t v = joystick->getAxis(axis);
                // The sign is dropped, so pushing either way gives the same code.
                v = v < 0 ? -v : v;
                if (state[axis] == 0 && v < ANALOGUE_HALF) {
                    state[axis] = 1;
                } else if (state[axis] == 1 && v > ANALOGUE_HALF) {
                    state[axis] = 2;
                } else if (state[axis] == 2 && v < ANALOGUE_HALF && code == 0) {
                    // If two axes return in the same update, the lower index wins.
                    code = static_cast<std::int32_t>(JOYSTICK_CODE_AXIS) | axis;
                }
            }
            if (EscapeReleased(keyboard)) {
                return CAPTURE_CANCELLED;
            }
        }
    } else {
        std::int32_t button = -1;
        std::int32_t hat = -1;
        while (button < 0 && hat < 0) {
            if (!poller.poll()) {
                return CAPTURE_CANCELLED;
            }
            for (std::int32_t b = 0; b < 16 && button < 0; ++b) {
                if (joystick->testButtonState(b, PL_QUERY_PRESSED)) {
                    button = b;
                }
            }
            for (std::int32_t d = 0; d < 4 && hat < 0; ++d) {
                // Unlike the buttons, this reads the held state, so a hat already pushed counts at
                // the first poll. On a diagonal the lowest direction index is taken.
                if (joystick->testPovDirection(d)) {
                    hat = d;
                }
            }
            if (hat >= 0) {
                button = -1;  // the hat wins over a button of the same update
            }
            if (EscapeReleased(keyboard)) {
                return CAPTURE_CANCELLED;
            }
        }
        if (hat >= 0) {
            code = static_cast<std::int32_t>(JOYSTICK_CODE_HAT) | hat;
            while (joystick->testPovDirection(hat) && poller.poll()) {
            }
        } else {
            code = static_cast<std::int32_t>(JOYSTICK_CODE_BUTTON) | button;
            while (joystick->testButtonState(button, PL_QUERY_DOWN) && poller.poll()) {
            }
        }
    }
    // With fixedRows false nothing is refused: whichever row held the code loses it, analogue rows
    // included.
    return Bind(Slots(table, InputBindingTable::JOYSTICK_FIRST), JoystickActionTable, JOYSTICK_BINDING_COUNT, row,
                code, false);
}

} // namespace launcher
