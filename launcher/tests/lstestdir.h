// The launcher tests work in a directory of their own, made the current
// directory before any test runs (the settings file path is taken from the
// current directory once and kept).
#ifndef LSTESTDIR_H
#define LSTESTDIR_H

#include <string>

namespace lstest {

// The tests' directory, with a trailing separator.
const std::string &TestDirectory();

// The whole content of a file, or "<missing>" when it cannot be opened.
std::string ReadFileBytes(const std::string &path);

// Replaces the file's content with bytes.
void WriteFileBytes(const std::string &path, const std::string &bytes);

// Removes a file or an empty directory if it exists.
void RemovePath(const std::string &path);

} // namespace lstest

#endif
