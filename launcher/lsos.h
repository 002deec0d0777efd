// The launcher's seam to the operating system: what its settings writes
// need beyond the C library. One implementation per system, in os/win and
// os/posix, with this same function list. Nothing here includes a platform
// header.
#ifndef LSOS_H
#define LSOS_H

// Puts the file at from in the place of the file at to (replacing it when it
// exists); false when that fails, with both files left as they were.
bool ProfileReplaceFile(const char *from, const char *to);

#endif
