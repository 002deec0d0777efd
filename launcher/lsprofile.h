// The launcher's initialisation-file writes: one key at a time, with the
// lookup rules of the Windows profile functions. Reads, and the lookup that
// a write uses to find its key's line, are the settings reader's
// (fwsettings.h: ProfileReadString, ProfileReadInt, FindSettingsKey), so the
// game and the launcher scan the file one way. Portable: plain C file
// access.
//
// The file is outside input: nothing in it is trusted to be well formed,
// and a write never leaves a damaged file behind. A write builds the whole
// new text, stores it in a temporary file beside the original and only then
// puts it in the original's place, so a failed write leaves the old file
// (or no file) as it was.
#ifndef LSPROFILE_H
#define LSPROFILE_H

#include "fwsettings.h"

// True when the file can be opened for reading.
bool ProfileFileExists(const char *path);

// Sets key = value in section. An existing line of the key is replaced in
// place; a new key goes after the last line of the first section of that
// name; a new section goes to the end; the file is created by the first
// write. All other lines are kept byte for byte. False, with the file
// unchanged, when it exists but cannot be read, or when the new text cannot
// be written in full or put in place; also false for a null or empty
// section or key, or a name or value holding a line break.
bool ProfileWriteString(const char *path, const char *section, const char *key, const char *value);

#endif
