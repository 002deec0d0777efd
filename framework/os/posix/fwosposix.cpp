// The framework's operating-system seam on POSIX systems (the host build).
#include "../../fwos.h"

#include <unistd.h>

bool OsCurrentDirectory(char *buffer, std::size_t size) { return size > 0 && getcwd(buffer, size) != nullptr; }

const char *OsPathSeparator() { return "/"; }
