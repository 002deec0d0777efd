// The launcher's initialisation-file access: one key at a time, with the
// lookup rules of the Windows profile functions and of the game's settings
// reader (sections and keys compared without regard to case, names and
// values trimmed of spaces and tabs, a pair of matching quotes around a
// value removed, lines ending at CR or LF). Portable: plain C file access.
//
// The file is outside input: nothing in it is trusted to be well formed,
// and a write never leaves a damaged file behind. A write builds the whole
// new text, stores it in a temporary file beside the original and only then
// puts it in the original's place, so a failed write leaves the old file
// (or no file) as it was.
#ifndef LSPROFILE_H
#define LSPROFILE_H

#include <cstdint>

// True when the file can be opened for reading.
bool ProfileFileExists(const char *path);

// The key's value in section into buffer: at most size - 1 characters and a
// NUL. When the file, the section or the key is missing, defaultValue
// (null reads as empty) is copied instead. Returns the number of characters
// stored. size 0 stores nothing.
int ProfileReadString(const char *path, const char *section, const char *key, const char *defaultValue,
                      char *buffer, int size);

// The key's integer: an optional sign and decimal digits, stopping at the
// first other character (a value that is no number reads as 0). A missing
// file or key, or an empty value, gives defaultValue.
std::int32_t ProfileReadInt(const char *path, const char *section, const char *key, std::int32_t defaultValue);

// Sets key = value in section. An existing line of the key is replaced in
// place; a new key goes after the last line of the first section of that
// name; a new section goes to the end; the file is created by the first
// write. All other lines are kept byte for byte. False, with the file
// unchanged, when it exists but cannot be read, or when the new text cannot
// be written in full or put in place; also false for a null or empty
// section or key, or a name or value holding a line break.
bool ProfileWriteString(const char *path, const char *section, const char *key, const char *value);

// Puts the file at from in the place of the file at to (replacing it when it
// exists); false when that fails, with both files left as they were.
// Platform part: one implementation per system.
bool ProfileReplaceFile(const char *from, const char *to);

#endif
