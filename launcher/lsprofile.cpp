/*
 * Sets one key of an initialisation file by editing the whole text in memory and swapping the
 * result in. ProfileWriteString loads the bytes, lets FindSettingsKey locate the key's line or the
 * place for a new one, and edits the string accordingly. Nothing is cached between calls, so each
 * write starts from what the file holds at that moment.
 */
#include "lsprofile.h"

#include "fwsettings.h"
#include "lsos.h"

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
    // fopen need not set errno when it fails. A stale ENOENT would make an unreadable file look
    // missing, and the write would then replace it with a file holding one key.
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
    // fread gives 0 at the end of the file and on an error alike; only ferror tells a complete
    // text from a cut one.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? LOAD_FAILED : LOAD_OK;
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
    // The call stands before "&& ok" so that flush and close still run after an earlier failure.
    // Buffered data may fail to reach the file only here.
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

bool ProfileWriteString(const char *path, const char *section, const char *key, const char *value) {
    // A line break would split the entry in two, and a "]" or "=" inside a name could not be told
    // from the delimiter written after it.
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
    const SettingsKeySearch found = FindSettingsKey(text.data(), text.size(), section, key);
    if (found.keyFound) {
        text.replace(found.lineBegin, found.lineEnd - found.lineBegin, line);
    } else if (found.sectionFound) {
        std::string insert = line + kLineBreak;
        // Without this break, a last line "a=1" and a new key would join into "a=1b=2".
        if (found.insertAt == text.size() && !EndsWithLineBreak(text)) {
            insert = kLineBreak + insert;
        }
        text.insert(found.insertAt, insert);
    } else {
        // A missing file arrives here as empty text and needs no leading break, so the new file
        // starts with its section header.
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
