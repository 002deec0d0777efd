// Opening files on POSIX systems: names come the Windows way
// ("MUSIC\DESERT.RZS"), so each '\' is taken as the separator '/' before
// stdio sees the name. No other part of the name is rewritten (no case
// folding, no drive letters).
#include "../../bafsysos.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void *RzFileOpenOs(const RzChar *name, const RzChar *mode) {
    if (name == nullptr) {
        return nullptr;
    }
    if (std::strchr(name, '\\') == nullptr) {
        return std::fopen(name, mode);
    }
    // A copy on the stack: no allocation, and a name longer than the
    // system's longest path does not open.
    RzChar path[FILENAME_MAX];
    std::size_t n = 0;
    for (; name[n] != '\0'; ++n) {
        if (n + 1 >= sizeof path) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        path[n] = name[n] == '\\' ? '/' : name[n];
    }
    path[n] = '\0';
    return std::fopen(path, mode);
}
