// The launcher's side of "settings.cfg": the binding tables with their
// built-in defaults (keyboard, mouse, the generic controller table and the
// tables of six known controller products), the language names, and the
// writers that store display mode, language, audio option and bindings.
//
// File: [display] width, height, windowed; [language] language (the English
// name of the language); [audio] eax; [keyboard] k0..k22; [mouse] m0..m9;
// [joystick] guid (registry form, upper-case digits) and j0..j27. Numbers
// are unsigned decimal text. Binding code 0 means unbound; keyboard codes
// are DirectInput scan codes, mouse codes 0x40 | axis (0 X, 1 Y, 2 wheel)
// or 0x80 | button, controller codes 0x80 | axis (0..7), 0x40 | button
// (0..15) or 0x20 | hat direction (0 left, 1 right, 2 up, 3 down).
//
// Every section, the launcher's own audio option too, is read back through
// the settings reader that the game and the launcher share.
//
// Every writer writes one key at a time through the selected section, like
// the Windows profile functions: existing keys are replaced in place and
// all other lines stay. Writers answer true; a failed write of the system
// is ignored (and leaves the file as it was).
#ifndef LSSETTINGS_H
#define LSSETTINGS_H

#include <cstdint>

#include "fwsettings.h"

namespace launcher {

// The display record, the GUID record, the settings file's path and the
// section selection are the settings reader's, shared with the game.
using ::DisplaySettings;
using ::GetSettingsFilePath;
using ::SelectSettingsSection;
using ::SettingsGuid;

enum : int {
    KEYBOARD_BINDING_COUNT = static_cast<int>(BINDING_KEYBOARD_COUNT),
    MOUSE_BINDING_COUNT = static_cast<int>(BINDING_MOUSE_COUNT),
    JOYSTICK_BINDING_COUNT = static_cast<int>(BINDING_JOYSTICK_COUNT),
    LANGUAGE_COUNT = 5,
    PRODUCT_TABLE_COUNT = 6,
};

// The three binding sections in memory: keyboard k0..k22, mouse m0..m9, the
// chosen controller's product GUID (16 bytes over four entries), then
// controller j0..j27.
struct InputBindingTable {
    enum : int {
        KEYBOARD_FIRST = 0,
        MOUSE_FIRST = KEYBOARD_FIRST + KEYBOARD_BINDING_COUNT,
        GUID_FIRST = MOUSE_FIRST + MOUSE_BINDING_COUNT,
        JOYSTICK_FIRST = GUID_FIRST + 4,
        SIZE = JOYSTICK_FIRST + JOYSTICK_BINDING_COUNT,
    };
    std::int32_t entries[SIZE];
};
static_assert(InputBindingTable::SIZE == 65, "the binding table holds 65 values");

// The controller GUID held in a binding table, and its replacement.
SettingsGuid BindingTableGuid(const InputBindingTable &table);
void SetBindingTableGuid(InputBindingTable *table, const SettingsGuid &guid);

// Keyboard slots k0..k22 (the last three are fixed: pause, accept, screenshot).
enum KeyboardSlot : int {
    KEY_MOVE_LEFT, KEY_MOVE_RIGHT, KEY_MOVE_FORWARDS, KEY_MOVE_BACKWARDS,
    KEY_AIM_LEFT, KEY_AIM_RIGHT, KEY_AIM_UP, KEY_AIM_DOWN,
    KEY_DIVE, KEY_BASH, KEY_ACTION, KEY_GRENADE, KEY_CROUCH, KEY_FIRE, KEY_SNIPER_MODE,
    KEY_NEXT_WEAPON, KEY_PREVIOUS_WEAPON, KEY_NEXT_GRENADE, KEY_PREVIOUS_GRENADE, KEY_RELOAD,
    KEY_PAUSE, KEY_ACCEPT, KEY_SCREENSHOT,
};

// Mouse slots m0..m9 (the two aim axes are fixed).
enum MouseSlot : int {
    MOUSE_AIM_HORIZONTALLY, MOUSE_AIM_VERTICALLY, MOUSE_DIVE, MOUSE_BASH, MOUSE_ACTION,
    MOUSE_GRENADE, MOUSE_CROUCH, MOUSE_FIRE, MOUSE_SNIPER_MODE, MOUSE_RELOAD,
};

// Controller slots j0..j27; the analogue ones take an axis, the others a
// button or a hat direction.
enum JoystickSlot : int {
    JOY_MOVE_LEFT, JOY_MOVE_RIGHT, JOY_MOVE_FORWARDS, JOY_MOVE_BACKWARDS,
    JOY_MOVE_HORIZONTALLY_ANALOG, JOY_MOVE_VERTICALLY_ANALOG,
    JOY_AIM_LEFT, JOY_AIM_RIGHT, JOY_AIM_UP, JOY_AIM_DOWN,
    JOY_AIM_HORIZONTALLY_ANALOG, JOY_AIM_VERTICALLY_ANALOG,
    JOY_DIVE, JOY_BASH, JOY_ACTION, JOY_GRENADE, JOY_CROUCH, JOY_FIRE, JOY_SNIPER_MODE,
    JOY_NEXT_WEAPON, JOY_PREVIOUS_WEAPON, JOY_NEXT_GRENADE, JOY_PREVIOUS_GRENADE, JOY_RELOAD,
    JOY_PAUSE, JOY_ACCEPT, JOY_CROUCH_ANALOG, JOY_FIRE_ANALOG,
};

// True for the slots that take an axis.
bool IsAnalogueJoystickSlot(int slot);

// Binding codes.
enum : std::uint32_t {
    MOUSE_CODE_AXIS = 0x40,
    MOUSE_CODE_BUTTON = 0x80,
    JOYSTICK_CODE_HAT = 0x20,
    JOYSTICK_CODE_BUTTON = 0x40,
    JOYSTICK_CODE_AXIS = 0x80,
};

// The reader's defaults. The controller table is for no controller and for
// every controller without a table of its own.
using ::DefaultKeyboardBindings;
using ::DefaultMouseBindings;
extern const std::int32_t (&GenericJoystickBindings)[JOYSTICK_BINDING_COUNT];

struct ProductJoystickTable {
    SettingsGuid product;
    std::int32_t bindings[JOYSTICK_BINDING_COUNT];
};
// Default controller bindings of six known controller products, by their
// DirectInput product GUIDs.
extern const ProductJoystickTable ProductJoystickDefaults[PRODUCT_TABLE_COUNT];

// The 28 default controller codes of a product: the first product table
// whose GUID equals product byte for byte, else GenericJoystickBindings.
const std::int32_t *JoystickDefaultsForProduct(const SettingsGuid &product);

// "English", "French", "German", "Italian", "Spanish": the value of
// [language] language by language index.
extern const char *const LanguageNames[LANGUAGE_COUNT];

// Keyboard, mouse and generic controller defaults and the all-zero GUID (no
// controller), as the reader gives them for an empty file.
void DefaultInputBindings(InputBindingTable *table);

// True when the settings file can be opened for reading.
bool SettingsFileExists();

// Writes value as "%u" decimal text under key in the selected section.
bool SettingsWriteUInt(const char *key, std::uint32_t value);

// The two upper-case hexadecimal digits of value, in one shared buffer that
// the next call overwrites.
const char *HexByteText(std::uint8_t value);

// Writes guid under key in the selected section in its 38-character
// registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
bool SettingsWriteGuid(const char *key, const SettingsGuid &guid);

// [audio] eax with the default 0; any nonzero value gives 1. Answers true.
bool SettingsReadAudio(std::int32_t *eax);

// [display] width, height, windowed, in that order.
bool SettingsWriteDisplay(const DisplaySettings &display);

// [language] language = LanguageNames[language]; an index outside 0..4
// writes "English" (the reader's meaning of any unknown value).
bool SettingsWriteLanguage(std::int32_t language);

// [audio] eax = 0 or 1 (nonzero written as 1).
bool SettingsWriteAudio(std::int32_t eax);

// [keyboard] k0..k22, then [mouse] m0..m9, then [joystick] guid and
// j0..j27.
bool SettingsWriteControls(const InputBindingTable &table);

} // namespace launcher

#endif
