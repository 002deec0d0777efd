/*
 * Finds keys in INI text and turns their values into strings, integers, a GUID and the tables of
 * display, language and input settings. The ReadSettings calls add the cached path and the
 * selected section to the ProfileRead calls, which load the file and scan it with FindSettingsKey.
 * Nothing read is cached, so each key opens and scans the file again. The selected section is
 * shared state: it must be set before a ReadSettings call, and the display, language and input
 * readers leave their own last choice selected.
 */
#include "fwsettings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fwos.h"

const std::int32_t DefaultKeyboardBindings[BINDING_KEYBOARD_COUNT] = {
    30, 32, 17, 31, 203, 205, 200, 208, 57, 16, 18, 15, 46, 157, 45, 26, 27, 12, 13, 19, 1, 28, 87,
};
const std::int32_t DefaultMouseBindings[BINDING_MOUSE_COUNT] = {64, 65, 0, 0, 0, 0, 129, 128, 130, 0};
const std::int32_t DefaultJoystickBindings[BINDING_JOYSTICK_COUNT] = {
    0, 0, 0, 0, 128, 129, 0, 0, 0, 0, 131, 134, 64, 65, 66, 67, 70, 71, 68, 33, 32, 34, 35, 69, 72, 0, 0, 0,
};

namespace {

const char kSettingsFileName[] = "settings.cfg";
// Counted without the NUL: 260 characters, 1 for the separator and 13 for the file name with its
// NUL make the 274 bytes of settingsPath.
const int kMaxDirectory = 260;
// Directory, separator, file name and NUL always fit.
char settingsPath[kMaxDirectory + 1 + sizeof kSettingsFileName];
bool settingsPathBuilt = false;

char selectedSection[264];

// In the order of SettingsLanguage, because the index of the match is stored as the language.
const char *const kLanguageNames[] = {"English", "French", "German", "Italian", "Spanish"};

// GUID text: the positions of the 16 digit pairs, byte by byte (Data1 and
// the two 16-bit fields most significant byte first).
const int kGuidPairPositions[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
// The closing brace is the character cut off; the last digit pair stands at 35 and 36, so no digit
// is lost.
const int kGuidTextSize = 38; // 37 characters and the NUL


bool IsIniSpace(char c) { return c == ' ' || c == '\t'; }

// Narrows [*begin, *end) of text to leave out spaces and tabs at both ends.
void TrimRange(const char *text, std::size_t *begin, std::size_t *end) {
    // An all-blank range ends with begin equal to end, which the scanner uses as its test for a
    // blank line.
    while (*begin < *end && IsIniSpace(text[*begin])) {
        ++*begin;
    }
    while (*end > *begin && IsIniSpace(text[*end - 1])) {
        --*end;
    }
}

// The whole file at path, or false when it cannot be opened or read.
bool LoadFileText(const char *path, std::string *text) {
    // Binary mode keeps CR LF as it is in the file, so offsets into the text are also offsets into
    // the file.
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text->append(chunk, got);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

// The value of key in section of the file at path, or false when the file,
// the section or the key is missing.
bool FindProfileValue(const char *path, const char *section, const char *key, std::string *value) {
    if (path == nullptr || section == nullptr || key == nullptr) {
        return false;
    }
    std::string text;
    if (!LoadFileText(path, &text)) {
        return false;
    }
    const SettingsKeySearch found = FindSettingsKey(text.data(), text.size(), section, key);
    if (!found.keyFound) {
        return false;
    }
    // Reached only on success; on every false return the caller's value is left as it was.
    value->assign(text, found.valueBegin, found.valueEnd - found.valueBegin);
    return true;
}

// Letters past F count on, so "G" is 16 and "Z" is 35; no character is rejected.
int GuidDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    return 0;
}

} // namespace

namespace {

// Does not depend on the locale, and bytes outside A to Z pass unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool SettingsNameEqual(const char *a, std::size_t aLength, const char *b) {
    std::size_t i = 0;
    for (; i < aLength; ++i) {
        // The NUL test comes first so that a shorter b ends the comparison before anything past
        // its end is read.
        if (b[i] == '\0' || LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    // Rejects a b that merely starts with a: "width" against "widths" gets here with "s" left
    // over.
    return b[i] == '\0';
}

const char *GetSettingsFilePath() {
    if (!settingsPathBuilt) {
        char directory[kMaxDirectory + 1];
        if (OsCurrentDirectory(directory, sizeof directory)) {
            std::snprintf(settingsPath, sizeof settingsPath, "%s%s%s", directory, OsPathSeparator(),
                          kSettingsFileName);
        } else {
            std::snprintf(settingsPath, sizeof settingsPath, "%s", kSettingsFileName);
        }
        // Set on the fallback path too, so a failed directory read is not tried again.
        settingsPathBuilt = true;
    }
    return settingsPath;
}

SettingsKeySearch FindSettingsKey(const char *text, std::size_t size, const char *section, const char *key) {
    SettingsKeySearch found = {};
    std::size_t p = 0;
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        p = 3; // UTF-8 byte order mark of a file saved by a text editor
    }
    bool inSection = false;
    bool inFirstSection = false;
    while (p < size) {
        // The untrimmed line bounds are kept for the result; begin and stop are the copies that
        // get trimmed.
        const std::size_t lineBegin = p;
        std::size_t lineEnd = p;
        while (lineEnd < size && text[lineEnd] != '\n' && text[lineEnd] != '\r') {
            ++lineEnd;
        }
        p = lineEnd;
        if (p < size) {
            // Steps over CR LF as one break and a lone CR or LF as one. Without a final break p is
            // already at size, which ends the loop.
            p += (text[p] == '\r' && p + 1 < size && text[p + 1] == '\n') ? 2 : 1;
        }
        std::size_t begin = lineBegin;
        std::size_t stop = lineEnd;
        TrimRange(text, &begin, &stop);
        // Skipped before insertAt is moved, so blank lines that close a section stay behind the
        // insertion point.
        if (begin == stop) {
            continue;
        }
        if (text[begin] == '[') {
            std::size_t nameBegin = begin + 1;
            std::size_t nameEnd = nameBegin;
            // Without a "]" the name runs to the end of the line; text after a "]" is ignored.
            while (nameEnd < stop && text[nameEnd] != ']') {
                ++nameEnd;
            }
            TrimRange(text, &nameBegin, &nameEnd);
            inSection = SettingsNameEqual(text + nameBegin, nameEnd - nameBegin, section);
            // A later header of the same name still turns inSection on, so its keys are found, but
            // insertAt stays with the first such section.
            inFirstSection = inSection && !found.sectionFound;
            if (inFirstSection) {
                found.sectionFound = true;
                found.insertAt = p;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (inFirstSection) {
            found.insertAt = p;
        }
        // The first "=" divides the line and later ones belong to the value. A line starting with
        // ";" has no special case: the ";" is simply part of its name.
        std::size_t equals = begin;
        while (equals < stop && text[equals] != '=') {
            ++equals;
        }
        std::size_t nameEnd = equals;
        TrimRange(text, &begin, &nameEnd);
        if (!SettingsNameEqual(text + begin, nameEnd - begin, key)) {
            continue;
        }
        // Without an "=" the value range is empty and sits at the end of the trimmed line.
        std::size_t valueBegin = equals < stop ? equals + 1 : stop;
        TrimRange(text, &valueBegin, &stop);
        // Needs two characters, so a lone quote stays as the value. Trimming came before, so
        // blanks inside the quotes are kept, and only one pair is removed.
        if (stop - valueBegin >= 2 && (text[valueBegin] == '"' || text[valueBegin] == '\'') &&
            text[stop - 1] == text[valueBegin]) {
            ++valueBegin;
            --stop;
        }
        found.keyFound = true;
        found.valueBegin = valueBegin;
        found.valueEnd = stop;
        found.lineBegin = lineBegin;
        found.lineEnd = lineEnd;
        return found;
    }
    // The key was not found, but sectionFound and insertAt may still be set, which tells where a
    // new key would go.
    return found;
}

int ProfileReadString(const char *path, const char *section, const char *key, const char *defaultValue,
                      char *buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    std::string value;
    if (!FindProfileValue(path, section, key, &value)) {
        value = defaultValue != nullptr ? defaultValue : "";
    }
    // One byte is held back for the NUL: "English" into a buffer of 4 stores "Eng" and returns 3.
    const std::size_t length = value.size() < static_cast<std::size_t>(size - 1) ? value.size()
                                                                                  : static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

std::int32_t ProfileReadInt(const char *path, const char *section, const char *key, std::int32_t defaultValue) {
    std::string value;
    // An empty value counts as missing here, whereas text such as "abc" goes on and reads as 0.
    if (!FindProfileValue(path, section, key, &value) || value.empty()) {
        return defaultValue;
    }
    const char *c = value.c_str();
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+') {
        ++c;
    }
    // Unsigned arithmetic: a value beyond 32 bits wraps instead of overflowing.
    std::uint32_t result = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        result = result * 10u + static_cast<std::uint32_t>(*c - '0');
    }
    // The sign is applied while still unsigned: "-5" becomes 4294967291, which converts to -5, and
    // "4294967297" has already wrapped to 1.
    return static_cast<std::int32_t>(negative ? 0u - result : result);
}

// The name is copied, so the caller's text need not outlive the call; it must not be null.
void SelectSettingsSection(const char *section) {
    std::snprintf(selectedSection, sizeof selectedSection, "%s", section);
}

const char *SelectedSettingsSection() { return selectedSection; }

std::int32_t ReadSettingsInt(const char *key, std::int32_t defaultValue) {
    return ProfileReadInt(GetSettingsFilePath(), selectedSection, key, defaultValue);
}

void ReadSettingsString(const char *key, char *buffer, int size) {
    ProfileReadString(GetSettingsFilePath(), selectedSection, key, "", buffer, size);
}

bool ReadSettingsGuid(const char *key, SettingsGuid *guid) {
    // Zero-filled, so positions past the end of a short text read as 0.
    char text[kGuidTextSize] = {};
    ReadSettingsString(key, text, kGuidTextSize);
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int at = kGuidPairPositions[i];
        // "1F" gives 1 * 16 + 15 = 31. Letters past F can exceed a byte and keep the low 8 bits:
        // "ZZ" is 595, stored as 83.
        bytes[i] = static_cast<std::uint8_t>(GuidDigit(text[at]) * 16 + GuidDigit(text[at + 1]));
    }
    // Built by shifts, so "01234567" becomes 0x01234567 whatever the machine's byte order; data4
    // is plain bytes and is copied in text order.
    guid->data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                  static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid->data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid->data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid->data4, bytes + 8, sizeof guid->data4);
    return true;
}

bool ReadDisplaySettings(DisplaySettings *display) {
    // Opened only to learn whether the file is there; the reads below open it again. Returning
    // before the selection leaves the selected section alone too.
    std::FILE *file = std::fopen(GetSettingsFilePath(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    SelectSettingsSection("display");
    display->width = ReadSettingsInt("width", 640);
    display->height = ReadSettingsInt("height", 480);
    display->windowed = ReadSettingsInt("windowed", 0);
    return true;
}

bool ReadLanguageSetting(std::int32_t *language) {
    *language = LANGUAGE_ENGLISH;
    SelectSettingsSection("language");
    char name[100];
    ReadSettingsString("language", name, sizeof name);
    // A name that matches nothing, or an empty one, leaves the English set above.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(sizeof kLanguageNames / sizeof kLanguageNames[0]); ++i) {
        if (SettingsNameEqual(name, std::strlen(name), kLanguageNames[i])) {
            *language = i;
            break;
        }
    }
    return true;
}

// bindings must have room for BINDING_TABLE_SIZE entries, and every one of them is written.
bool ReadInputBindings(std::int32_t *bindings) {
    char key[16];
    SelectSettingsSection("keyboard");
    for (int i = 0; i < BINDING_KEYBOARD_COUNT; ++i) {
        std::snprintf(key, sizeof key, "k%i", i);
        bindings[BINDING_KEYBOARD_FIRST + i] = ReadSettingsInt(key, DefaultKeyboardBindings[i]);
    }
    SelectSettingsSection("mouse");
    for (int i = 0; i < BINDING_MOUSE_COUNT; ++i) {
        std::snprintf(key, sizeof key, "m%i", i);
        // The key number is relative to its group: m3 goes to entry 23 + 3 = 26.
        bindings[BINDING_MOUSE_FIRST + i] = ReadSettingsInt(key, DefaultMouseBindings[i]);
    }
    SelectSettingsSection("joystick");
    SettingsGuid guid;
    ReadSettingsGuid("guid", &guid);
    static_assert(sizeof guid == BINDING_GUID_COUNT * sizeof(std::int32_t), "the GUID fills four entries");
    // Copies the record's raw bytes into entries 33 to 36, so these hold the GUID's memory layout
    // and are not four separate numbers.
    std::memcpy(bindings + BINDING_GUID_FIRST, &guid, sizeof guid);
    for (int i = 0; i < BINDING_JOYSTICK_COUNT; ++i) {
        std::snprintf(key, sizeof key, "j%i", i);
        bindings[BINDING_JOYSTICK_FIRST + i] = ReadSettingsInt(key, DefaultJoystickBindings[i]);
    }
    return true;
}
