// Replacing a file on POSIX systems: rename() replaces the target in one
// step.
#include "../../lsos.h"

#include <cstdio>

bool ProfileReplaceFile(const char *from, const char *to) { return std::rename(from, to) == 0; }
