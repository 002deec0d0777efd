#include "lsprofile.h"

#include "fwsettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kLineBreak[] = "\r\n";
const char kTemporarySuffix[] = ".tmp";

enum LoadResult { LOAD_OK, LOAD_MISSING, LOAD_FAILED };

// The whole file as bytes. LOAD_MISSING when there is no file, LOAD_FAILED
// when it exists but cannot be read in full.
LoadResult LoadText(const char *path, std::string *text) {
    errno = 0;
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        return errno == ENOENT ? LOAD_MISSING : LOAD_FAILED;
    }
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text->append(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? LOAD_FAILED : LOAD_OK;
}


bool IsSpace(char c) { return c == ' ' || c == '\t'; }

void Trim(std::size_t *begin, std::size_t *end, const std::string &text) {
    while (*begin < *end && IsSpace(text[*begin])) {
        ++*begin;
    }
    while (*end > *begin && IsSpace(text[*end - 1])) {
        --*end;
    }
}

// Where a key is, or would go, in the text of a file.
struct KeySearch {
    bool keyFound = false;
    std::size_t valueBegin = 0; // trimmed value of the key's line
    std::size_t valueEnd = 0;
    std::size_t lineBegin = 0; // the key's line without its line break
    std::size_t lineEnd = 0;
    bool sectionFound = false;
    std::size_t insertAt = 0; // after the last non-blank line of the first matching section
};

// Looks key up in section: the first key line ("key = value", or a bare
// "key") under a "[section]" header of that name.
KeySearch FindKey(const std::string &text, const char *section, const char *key) {
    KeySearch found;
    std::size_t p = 0;
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        p = 3; // byte order mark of a text editor's UTF-8 file
    }
    bool inSection = false;
    bool inFirstSection = false;
    while (p < text.size()) {
        const std::size_t lineBegin = p;
        std::size_t lineEnd = p;
        while (lineEnd < text.size() && text[lineEnd] != '\n' && text[lineEnd] != '\r') {
            ++lineEnd;
        }
        p = lineEnd;
        if (p < text.size()) {
            p += (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ? 2 : 1;
        }
        std::size_t begin = lineBegin;
        std::size_t stop = lineEnd;
        Trim(&begin, &stop, text);
        if (begin == stop) {
            continue;
        }
        if (text[begin] == '[') {
            std::size_t nameBegin = begin + 1;
            std::size_t nameEnd = nameBegin;
            while (nameEnd < stop && text[nameEnd] != ']') {
                ++nameEnd;
            }
            Trim(&nameBegin, &nameEnd, text);
            inSection = SettingsNameEqual(text.data() + nameBegin, nameEnd - nameBegin, section);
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
        std::size_t equals = begin;
        while (equals < stop && text[equals] != '=') {
            ++equals;
        }
        std::size_t nameEnd = equals;
        Trim(&begin, &nameEnd, text);
        if (!SettingsNameEqual(text.data() + begin, nameEnd - begin, key)) {
            continue;
        }
        std::size_t valueBegin = equals < stop ? equals + 1 : stop;
        Trim(&valueBegin, &stop, text);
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
    return found;
}

// The value of key, or false when the file, the section or the key is
// missing.
bool FindValue(const char *path, const char *section, const char *key, std::string *value) {
    if (path == nullptr || section == nullptr || key == nullptr) {
        return false;
    }
    std::string text;
    if (LoadText(path, &text) != LOAD_OK) {
        return false;
    }
    const KeySearch found = FindKey(text, section, key);
    if (!found.keyFound) {
        return false;
    }
    value->assign(text, found.valueBegin, found.valueEnd - found.valueBegin);
    return true;
}

bool HasLineBreak(const char *s) { return std::strpbrk(s, "\r\n") != nullptr; }

bool EndsWithLineBreak(const std::string &text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// Writes text to path in full; false (and no file at path) when any part
// of it fails.
bool WriteWholeFile(const char *path, const std::string &text) {
    std::FILE *file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::remove(path);
    }
    return ok;
}

} // namespace

bool ProfileFileExists(const char *path) {
    if (path == nullptr) {
        return false;
    }
    std::FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

int ProfileReadString(const char *path, const char *section, const char *key, const char *defaultValue,
                      char *buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    std::string value;
    if (!FindValue(path, section, key, &value)) {
        value = defaultValue != nullptr ? defaultValue : "";
    }
    const std::size_t length = value.size() < static_cast<std::size_t>(size - 1) ? value.size()
                                                                                  : static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

std::int32_t ProfileReadInt(const char *path, const char *section, const char *key, std::int32_t defaultValue) {
    std::string value;
    if (!FindValue(path, section, key, &value) || value.empty()) {
        return defaultValue;
    }
    std::size_t i = 0;
    bool negative = false;
    if (value[i] == '-' || value[i] == '+') {
        negative = value[i] == '-';
        ++i;
    }
    // Unsigned arithmetic: a value beyond 32 bits wraps instead of overflowing.
    std::uint32_t number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10u + static_cast<std::uint32_t>(value[i] - '0');
    }
    if (negative) {
        number = 0u - number;
    }
    return static_cast<std::int32_t>(number);
}

bool ProfileWriteString(const char *path, const char *section, const char *key, const char *value) {
    if (path == nullptr || section == nullptr || key == nullptr || value == nullptr || section[0] == '\0' ||
        key[0] == '\0' || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        std::strchr(section, ']') != nullptr || std::strchr(key, '=') != nullptr) {
        return false;
    }
    std::string text;
    const LoadResult loaded = LoadText(path, &text);
    if (loaded == LOAD_FAILED) {
        return false; // never replace a file whose content could not be read
    }
    const std::string line = std::string(key) + "=" + value;
    const KeySearch found = FindKey(text, section, key);
    if (found.keyFound) {
        text.replace(found.lineBegin, found.lineEnd - found.lineBegin, line);
    } else if (found.sectionFound) {
        std::string insert = line + kLineBreak;
        if (found.insertAt == text.size() && !EndsWithLineBreak(text)) {
            insert = kLineBreak + insert;
        }
        text.insert(found.insertAt, insert);
    } else {
        if (!text.empty() && !EndsWithLineBreak(text)) {
            text += kLineBreak;
        }
        text += std::string("[") + section + "]" + kLineBreak + line + kLineBreak;
    }
    const std::string temporary = std::string(path) + kTemporarySuffix;
    if (!WriteWholeFile(temporary.c_str(), text)) {
        return false;
    }
    if (!ProfileReplaceFile(temporary.c_str(), path)) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
