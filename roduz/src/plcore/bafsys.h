// The file routine table of the engine context. Every engine file access and
// the game's loaders go through it, so tests can wrap it.
#ifndef BAFSYS_H
#define BAFSYS_H

#include "../rztypes.h"

struct RzFileIoTable {
    RzBool (*exists)(const RzChar *name);
    void *(*open)(const RzChar *name, const RzChar *mode);
    RzInt32 (*close)(void *file);
    std::size_t (*read)(void *buffer, std::size_t size, std::size_t count, void *file);
    std::size_t (*write)(const void *buffer, std::size_t size, std::size_t count, void *file);
    RzChar *(*gets)(RzChar *buffer, RzInt32 maxLength, void *file);
    RzInt32 (*puts)(const RzChar *text, void *file);
    RzInt32 (*eof)(void *file);
    RzInt32 (*seek)(void *file, long offset, RzInt32 origin);
    RzInt32 (*flush)(void *file);
    long (*tell)(void *file);
};

// Opens the name with mode "rb" and closes it again: 1 when it opened.
RzBool RzFileExists(const RzChar *name);

// Fills a table with the C library's stdio functions. Its open takes names
// with '\' between folders on every system (on POSIX systems each '\' is
// opened as '/'; bafsysos.h).
void RzFileIoTableFillDefault(RzFileIoTable *table);

// Pointer to the file routine table inside the current engine context.
RzFileIoTable *RzEngineFileIoTable(void);

#endif
