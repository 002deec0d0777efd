// Reader of "settings.cfg", the INI file that the launcher writes and the
// game reads once at start-up: display mode, language and the keyboard,
// mouse and controller bindings, each with a built-in default. Built into
// both the game and the launcher; portable (plain C file reads with the
// lookup rules of the Windows profile functions: sections and keys compared
// without case, values trimmed and stripped of enclosing quotes).
//
// A missing file, a missing key or a file cut short give the defaults of
// what cannot be read; nothing in the file is trusted to be well formed.
#ifndef FWSETTINGS_H
#define FWSETTINGS_H

#include <cstddef>
#include <cstdint>

struct DisplaySettings {
    std::int32_t width;
    std::int32_t height;
    std::int32_t windowed; // nonzero: windowed
};

// A GUID as the controller binding stores it (the layout of the Windows
// GUID record).
struct SettingsGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
static_assert(sizeof(SettingsGuid) == 16, "a GUID is 16 bytes");

// Language indices.
enum SettingsLanguage : std::int32_t {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_FRENCH = 1,
    LANGUAGE_GERMAN = 2,
    LANGUAGE_ITALIAN = 3,
    LANGUAGE_SPANISH = 4,
};

// The binding table: keyboard k0..k22 (DirectInput scan codes), mouse
// m0..m9, the controller's GUID (16 bytes over four entries), controller
// j0..j27.
enum {
    BINDING_KEYBOARD_FIRST = 0,
    BINDING_KEYBOARD_COUNT = 23,
    BINDING_MOUSE_FIRST = 23,
    BINDING_MOUSE_COUNT = 10,
    BINDING_GUID_FIRST = 33,
    BINDING_GUID_COUNT = 4,
    BINDING_JOYSTICK_FIRST = 37,
    BINDING_JOYSTICK_COUNT = 28,
    BINDING_TABLE_SIZE = 65,
};

// Built-in defaults of the bindings.
extern const std::int32_t DefaultKeyboardBindings[BINDING_KEYBOARD_COUNT];
extern const std::int32_t DefaultMouseBindings[BINDING_MOUSE_COUNT];
extern const std::int32_t DefaultJoystickBindings[BINDING_JOYSTICK_COUNT];

// The current directory + the separator + "settings.cfg", built on the first
// call and kept for the rest of the run. When the current directory cannot
// be read (or is too long) the path is "settings.cfg" alone, which names the
// same file relative to the current directory.
const char *GetSettingsFilePath();

// True when the name of `length` characters at `name` equals the
// NUL-terminated `other`, ASCII letters compared without case (how sections
// and keys are matched).
bool SettingsNameEqual(const char *name, std::size_t length, const char *other);

// Where a key is, or would go, in the text of an initialisation file: the
// one scanner behind every read of the game and the launcher, and behind the
// launcher's writes. Offsets are into the text.
struct SettingsKeySearch {
    bool keyFound;
    std::size_t valueBegin; // the value, trimmed and without enclosing quotes
    std::size_t valueEnd;
    std::size_t lineBegin;  // the key's line without its line break
    std::size_t lineEnd;
    bool sectionFound;
    std::size_t insertAt;   // after the last non-blank line of the first section of that name
};

// Looks key up in section of the `size` bytes at text: the first key line
// ("key = value", or a bare "key" with an empty value) under a "[section]"
// header of that name. Sections and keys compare without case, names and
// values are trimmed of spaces and tabs, a pair of matching single or double
// quotes around a value is removed; lines end at CR, LF or CR LF, and a last
// line without a break counts. A UTF-8 byte order mark is skipped.
SettingsKeySearch FindSettingsKey(const char *text, std::size_t size, const char *section, const char *key);

// The key's value in section of the initialisation file at path into
// buffer: at most size - 1 characters and a NUL. When the file, the section
// or the key is missing (or a name is null), defaultValue (null reads as
// empty) is copied instead. Returns the number of characters stored; a null
// buffer or size 0 stores nothing.
int ProfileReadString(const char *path, const char *section, const char *key, const char *defaultValue,
                      char *buffer, int size);

// The key's integer: an optional sign and decimal digits, stopping at the
// first other character (a value that is no number reads as 0, one beyond
// 32 bits wraps). A missing file or key, or an empty value, gives
// defaultValue.
std::int32_t ProfileReadInt(const char *path, const char *section, const char *key, std::int32_t defaultValue);

// Section that the next reads use (names beyond 263 characters are cut).
void SelectSettingsSection(const char *section);
// The selected section (empty before the first selection); the launcher's
// writers write into it.
const char *SelectedSettingsSection();

// The key's integer in the selected section: optional sign and decimal
// digits, stopping at the first other character (a value that is no number
// reads as 0, one beyond 32 bits wraps). A missing key, an empty value or a
// missing file give defaultValue.
std::int32_t ReadSettingsInt(const char *key, std::int32_t defaultValue);

// The key's text in the selected section, at most size − 1 characters and a
// NUL; empty when the key or the file is missing. size 0 writes nothing.
void ReadSettingsString(const char *key, char *buffer, int size);

// The key's GUID, text of the form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// read by position without validation: each digit "0"-"9" is 0-9, a letter
// 10-35 (either case), anything else (the text's end too) 0; each pair of
// digits is one byte. A missing key gives the all-zero GUID. Answers true.
bool ReadSettingsGuid(const char *key, SettingsGuid *guid);

// [display] width, height, windowed (defaults 640, 480, 0). False, with the
// record untouched, when the file cannot be opened for reading.
bool ReadDisplaySettings(DisplaySettings *display);

// [language] language: "English", "French", "German", "Italian" or
// "Spanish" without regard to case give 0 to 4; anything else 0. Answers
// true.
bool ReadLanguageSetting(std::int32_t *language);

// [keyboard] k0..k22, [mouse] m0..m9, [joystick] guid and j0..j27 into the
// 65-entry table, each with its default. Answers true.
bool ReadInputBindings(std::int32_t *bindings);

#endif
