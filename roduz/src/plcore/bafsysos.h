// The one call of the file routine table that differs between systems:
// opening a file by its name (os/win and os/posix beside this header).
#ifndef BAFSYSOS_H
#define BAFSYSOS_H

#include "../rztypes.h"

// Opens the named file with the stdio mode: the FILE pointer, or null when
// it does not open. Engine and game code name files the Windows way, '\'
// between folders: on Windows the name goes to stdio as it is; on POSIX
// systems each '\' is taken as '/' (nothing else of the name is changed)
// and a null name opens nothing.
void *RzFileOpenOs(const RzChar *name, const RzChar *mode);

#endif
