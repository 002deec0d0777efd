// The framework's operating-system seam on Windows: the C run-time's
// directory functions.
#include "../../fwos.h"

#include <direct.h>

bool OsCurrentDirectory(char *buffer, std::size_t size) {
    return size > 0 && size <= 0x7FFFFFFF && _getcwd(buffer, static_cast<int>(size)) != nullptr;
}

const char *OsPathSeparator() { return "\\"; }
