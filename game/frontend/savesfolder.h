// What the save list asks of the "Saves" folder beyond the file layer
// (savefile.h): its entries matching a pattern, and whether a name is taken.
// Names match without regard to case, as the Windows file system does; the
// system's versions are in os/win and os/posix.
#ifndef SAVESFOLDER_H
#define SAVESFOLDER_H

// Calls visit for each entry of the folder whose name starts with `prefix`
// and ends with `suffix` (without case), in the folder's own order, with
// whether it is a directory; stops when visit answers false. Nothing when
// the folder is missing.
void SavesFolderFind(const char *prefix, const char *suffix,
                     bool (*visit)(void *context, const char *name, bool directory), void *context);
// True when a file or folder of that name (without case) is in the folder.
bool SavesFolderHas(const char *name);

#endif
