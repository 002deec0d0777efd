// Replacing a file on Windows: rename() refuses an existing target, so the
// move asks the system to replace it. While any other program holds the
// target open (a virus scanner looking at the new file, the user's editor,
// a reader polling it), the system refuses the replace; such holds last
// moments, so the move is tried again for about a second before the write
// is given up.
#include "../../lsos.h"

#include <windows.h>

bool ProfileReplaceFile(const char *from, const char *to) {
    const int kTries = 100;
    const DWORD kPauseMs = 10;
    for (int tries = 1;; ++tries) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == kTries) {
            return false;
        }
        Sleep(kPauseMs);
    }
}
