// The launcher's interface texts: 81 texts in five languages, chosen by the
// current language, the names under which the binding pages show mouse and
// controller elements, and the localisation of a dialog's controls from a
// table of {control id, text index} rows. The texts are 8-bit strings in the
// Western European Windows code page (1252).
#ifndef LSTEXTS_H
#define LSTEXTS_H

#include <cstdint>

namespace launcher {

enum : int {
    LANGUAGE_TEXT_COUNT = 5, // English, French, German, Italian, Spanish
    LAUNCHER_TEXT_COUNT = 81,
    JOYSTICK_AXIS_NAME_COUNT = 8,
    JOYSTICK_BUTTON_NAME_COUNT = 16,
    HAT_DIRECTION_NAME_COUNT = 4,
    MOUSE_AXIS_NAME_COUNT = 3,
    MOUSE_BUTTON_NAME_COUNT = 8,
};

// Indices of the texts that the dialogs show.
enum LauncherText : int {
    TEXT_PLAY_GAME = 0,
    TEXT_GRAPHICS_SETTINGS = 1,
    TEXT_CONTROL_SETTINGS = 2,
    TEXT_AUDIO_SETTINGS = 3,
    TEXT_LANGUAGE_SETTINGS = 4,
    TEXT_SELECT_LANGUAGE = 5,
    TEXT_VISIT_WEB_SITE = 6,
    TEXT_EXIT = 7,
    TEXT_SCREEN_RESOLUTION = 12,
    TEXT_OK = 23,
    TEXT_CANCEL = 24,
    TEXT_SURROUND_NOTICE_FIRST = 34, // three lines, 34 to 36
    TEXT_KEYBOARD = 41,
    TEXT_MOUSE = 42,
    TEXT_JOYSTICK = 43,
    TEXT_FIRST_ACTION = 44, // action labels 44 to 72
    TEXT_CHANGE_CONTROL_HINT = 73,
    TEXT_RESTORE_DEFAULTS = 74,
    TEXT_DISABLED = 75,
    TEXT_CROUCH_ANALOG = 76,
    TEXT_FIRE_ANALOG = 77,
    TEXT_JOYSTICK_LABEL = 78,
    TEXT_CYCLE_WEAPON = 79,
    TEXT_MOUSE_WHEEL = 80,
};

// The current language: 0 English, 1 French, 2 German, 3 Italian,
// 4 Spanish (the order of the language names in settings.cfg). Starts at 0.
extern std::int32_t LauncherLanguage;

// Language-major: text i of language L is entry L * 81 + i.
extern const char *const LauncherTextTable[LANGUAGE_TEXT_COUNT * LAUNCHER_TEXT_COUNT];

// Element names, language-major like the texts. Mouse buttons are named
// like the first eight controller buttons.
extern const char *const JoystickAxisNames[LANGUAGE_TEXT_COUNT * JOYSTICK_AXIS_NAME_COUNT];
extern const char *const JoystickButtonNames[LANGUAGE_TEXT_COUNT * JOYSTICK_BUTTON_NAME_COUNT];
extern const char *const HatDirectionNames[LANGUAGE_TEXT_COUNT * HAT_DIRECTION_NAME_COUNT]; // left, right, up, down
extern const char *const MouseAxisNames[LANGUAGE_TEXT_COUNT * MOUSE_AXIS_NAME_COUNT];       // X, Y, wheel
extern const char *const MouseButtonNames[LANGUAGE_TEXT_COUNT * MOUSE_BUTTON_NAME_COUNT];

// Shown for an unbound slot.
extern const char UnboundBindingText[]; // "---"

// Text index in the current language; an empty text for an index outside
// 0..80.
const char *LauncherTextFor(int index);

// The name a binding page shows for a mouse code in language: 0 is "---";
// with 0x40 set the axis of the low four bits, else with 0x80 set the
// button of the low four bits. Codes that name no element (an axis above
// 2, a button above 7, no kind bit), which only a hand-edited file holds,
// show "---" as well. A language outside 0..4 counts as English.
const char *MouseBindingName(std::uint32_t code, std::int32_t language);

// As MouseBindingName for a controller code: with 0x80 set an axis (0..7),
// else with 0x40 set a button (0..15), else with 0x20 set a direction of
// the hat (0..3); anything else, or an element beyond these, "---".
const char *JoystickBindingName(std::uint32_t code, std::int32_t language);

// One row of a dialog's localisation table; a table ends with a row whose
// control id is 0 (its text index is -1).
struct TextBinding {
    std::int32_t controlId;
    std::int32_t textIndex;
};

// What localising needs of a dialog: its title and the texts of its
// controls by id.
class LocalisableDialog {
  public:
    virtual void SetTitle(const char *text) = 0;
    // False when the dialog has no control with that id (nothing changes).
    virtual bool SetControlText(std::int32_t controlId, const char *text) = 0;

  protected:
    ~LocalisableDialog() = default;
};

// Sets the dialog's title to text titleIndex of the current language (none
// when titleIndex is negative), then each row's control to the row's text,
// up to the closing row; controls that the dialog lacks are skipped. A null
// table localises the title alone.
void LocaliseTexts(LocalisableDialog &dialog, int titleIndex, const TextBinding *table);

} // namespace launcher

#endif
