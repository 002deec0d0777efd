// Log lines on systems other than Windows: standard error.
#include <cstdio>

#include "../../fwlog.h"

void OsLogWrite(LogLevel, const char *line) { std::fprintf(stderr, "%s\n", line); }
