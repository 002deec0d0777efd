// Operating-system facing helpers that need no system headers.
#ifndef OSINTF_H
#define OSINTF_H

#include "../../src/rztypes.h"

// 1 when the path begins with a backslash, or with an ASCII letter and a colon.
RzBool RzPathIsAbsolute(const RzChar *path);

#endif
