#include "fwsettings.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <direct.h>
#define FW_GETCWD _getcwd
#define FW_PATH_SEPARATOR "\\"
#else
#include <unistd.h>
#define FW_GETCWD getcwd
#define FW_PATH_SEPARATOR "/"
#endif

const std::int32_t DefaultKeyboardBindings[BINDING_KEYBOARD_COUNT] = {
    30, 32, 17, 31, 203, 205, 200, 208, 57, 16, 18, 15, 46, 157, 45, 26, 27, 12, 13, 19, 1, 28, 87,
};
const std::int32_t DefaultMouseBindings[BINDING_MOUSE_COUNT] = {64, 65, 0, 0, 0, 0, 129, 128, 130, 0};
const std::int32_t DefaultJoystickBindings[BINDING_JOYSTICK_COUNT] = {
    0, 0, 0, 0, 128, 129, 0, 0, 0, 0, 131, 134, 64, 65, 66, 67, 70, 71, 68, 33, 32, 34, 35, 69, 72, 0, 0, 0,
};

namespace {

const char kSettingsFileName[] = "settings.cfg";
const int kMaxDirectory = 260;
// Directory, separator, file name and NUL always fit.
char settingsPath[kMaxDirectory + 1 + sizeof kSettingsFileName];
bool settingsPathBuilt = false;

char selectedSection[264];

const char *const kLanguageNames[] = {"English", "French", "German", "Italian", "Spanish"};

// GUID text: the positions of the 16 digit pairs, byte by byte (Data1 and
// the two 16-bit fields most significant byte first).
const int kGuidPairPositions[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
const int kGuidTextSize = 38; // 37 characters and the NUL


bool IsIniSpace(char c) { return c == ' ' || c == '\t'; }

// Narrows [*begin, *end) to leave out spaces and tabs at both ends.
void TrimRange(const char **begin, const char **end) {
    while (*begin < *end && IsIniSpace(**begin)) {
        ++*begin;
    }
    while (*end > *begin && IsIniSpace((*end)[-1])) {
        --*end;
    }
}

// The whole settings file, or false when it cannot be opened.
bool LoadSettingsText(std::string *text) {
    std::FILE *file = std::fopen(GetSettingsFilePath(), "rb");
    if (file == nullptr) {
        return false;
    }
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text->append(chunk, got);
    }
    std::fclose(file);
    return true;
}

// Looks key up in the selected section of the settings file: the first
// line "key = value" after a "[section]" header with that name (both
// compared without case). The value is trimmed, and a pair of matching
// single or double quotes around it is removed. Lines end at CR or LF;
// a last line without a line break counts.
bool FindSettingsValue(const char *key, std::string *value) {
    std::string text;
    if (!LoadSettingsText(&text)) {
        return false;
    }
    const char *p = text.data();
    const char *const end = p + text.size();
    if (text.size() >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
        p += 3; // UTF-8 byte order mark of a file saved by a text editor
    }
    bool inSection = false;
    while (p < end) {
        const char *lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') {
            ++lineEnd;
        }
        const char *begin = p;
        const char *stop = lineEnd;
        p = lineEnd < end ? lineEnd + 1 : end;
        TrimRange(&begin, &stop);
        if (begin == stop) {
            continue;
        }
        if (*begin == '[') {
            const char *nameBegin = begin + 1;
            const char *nameEnd = nameBegin;
            while (nameEnd < stop && *nameEnd != ']') {
                ++nameEnd;
            }
            TrimRange(&nameBegin, &nameEnd);
            inSection = SettingsNameEqual(nameBegin, static_cast<std::size_t>(nameEnd - nameBegin), selectedSection);
            continue;
        }
        if (!inSection) {
            continue;
        }
        const char *equals = begin;
        while (equals < stop && *equals != '=') {
            ++equals;
        }
        const char *nameEnd = equals;
        TrimRange(&begin, &nameEnd);
        if (!SettingsNameEqual(begin, static_cast<std::size_t>(nameEnd - begin), key)) {
            continue;
        }
        const char *valueBegin = equals < stop ? equals + 1 : stop;
        TrimRange(&valueBegin, &stop);
        if (stop - valueBegin >= 2 && (*valueBegin == '"' || *valueBegin == '\'') && stop[-1] == *valueBegin) {
            ++valueBegin;
            --stop;
        }
        value->assign(valueBegin, stop);
        return true;
    }
    return false;
}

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

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool SettingsNameEqual(const char *a, std::size_t aLength, const char *b) {
    std::size_t i = 0;
    for (; i < aLength; ++i) {
        if (b[i] == '\0' || LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return b[i] == '\0';
}

const char *GetSettingsFilePath() {
    if (!settingsPathBuilt) {
        char directory[kMaxDirectory + 1];
        if (FW_GETCWD(directory, sizeof directory) != nullptr) {
            std::snprintf(settingsPath, sizeof settingsPath, "%s" FW_PATH_SEPARATOR "%s", directory,
                          kSettingsFileName);
        } else {
            std::snprintf(settingsPath, sizeof settingsPath, "%s", kSettingsFileName);
        }
        settingsPathBuilt = true;
    }
    return settingsPath;
}

void SelectSettingsSection(const char *section) {
    std::snprintf(selectedSection, sizeof selectedSection, "%s", section);
}

const char *SelectedSettingsSection() { return selectedSection; }

std::int32_t ReadSettingsInt(const char *key, std::int32_t defaultValue) {
    std::string value;
    if (!FindSettingsValue(key, &value) || value.empty()) {
        return defaultValue;
    }
    const char *c = value.c_str();
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+') {
        ++c;
    }
    std::uint32_t result = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        result = result * 10u + static_cast<std::uint32_t>(*c - '0');
    }
    return static_cast<std::int32_t>(negative ? 0u - result : result);
}

void ReadSettingsString(const char *key, char *buffer, int size) {
    if (size <= 0) {
        return;
    }
    std::string value;
    FindSettingsValue(key, &value);
    const std::size_t length = value.size() < static_cast<std::size_t>(size - 1) ? value.size()
                                                                                  : static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

bool ReadSettingsGuid(const char *key, SettingsGuid *guid) {
    // Zero-filled, so positions past the end of a short text read as 0.
    char text[kGuidTextSize] = {};
    ReadSettingsString(key, text, kGuidTextSize);
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int at = kGuidPairPositions[i];
        bytes[i] = static_cast<std::uint8_t>(GuidDigit(text[at]) * 16 + GuidDigit(text[at + 1]));
    }
    guid->data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                  static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid->data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid->data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid->data4, bytes + 8, sizeof guid->data4);
    return true;
}

bool ReadDisplaySettings(DisplaySettings *display) {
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
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(sizeof kLanguageNames / sizeof kLanguageNames[0]); ++i) {
        if (SettingsNameEqual(name, std::strlen(name), kLanguageNames[i])) {
            *language = i;
            break;
        }
    }
    return true;
}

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
        bindings[BINDING_MOUSE_FIRST + i] = ReadSettingsInt(key, DefaultMouseBindings[i]);
    }
    SelectSettingsSection("joystick");
    SettingsGuid guid;
    ReadSettingsGuid("guid", &guid);
    static_assert(sizeof guid == BINDING_GUID_COUNT * sizeof(std::int32_t), "the GUID fills four entries");
    std::memcpy(bindings + BINDING_GUID_FIRST, &guid, sizeof guid);
    for (int i = 0; i < BINDING_JOYSTICK_COUNT; ++i) {
        std::snprintf(key, sizeof key, "j%i", i);
        bindings[BINDING_JOYSTICK_FIRST + i] = ReadSettingsInt(key, DefaultJoystickBindings[i]);
    }
    return true;
}
