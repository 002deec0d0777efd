// Replacing a file on Windows: rename() refuses an existing target, so the
// move asks the system to replace it.
#include "../../lsos.h"

#include <windows.h>

bool ProfileReplaceFile(const char *from, const char *to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}
