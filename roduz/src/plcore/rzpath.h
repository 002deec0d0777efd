// Engine file names: the test for an absolute name. File names are in the
// Windows form on every system (backslashes, drive letters), so this is
// plain string work and builds everywhere.
#ifndef RZPATH_H
#define RZPATH_H

#include "../rztypes.h"

// 1 when the path begins with a backslash, or with an ASCII letter and a colon.
RzBool RzPathIsAbsolute(const RzChar *path);

#endif
