// The file routine table: the C library's stdio functions behind the table
// that engine code and the game's loaders call. Opening a file by name is the
// one call that differs between systems (bafsysos.h).
#include "bafsys.h"

#include <cstdio>

#include "../badevice.h"
#include "bafsysos.h"

// Adapts stdio to the table's signatures, with the FILE pointer travelling as an opaque void
// pointer. Filling a table installs these adapters, and callers then reach them through the table
// inside the engine instance. Results pass through unchanged, so stdio's conventions hold: close,
// seek and flush give 0 on success.
static void *FileOpen(const RzChar *name, const RzChar *mode) { return RzFileOpenOs(name, mode); }
static RzInt32 FileClose(void *file) { return std::fclose(static_cast<FILE *>(file)); }
static std::size_t FileRead(void *buffer, std::size_t size, std::size_t count, void *file) {
    return std::fread(buffer, size, count, static_cast<FILE *>(file));
}
static std::size_t FileWrite(const void *buffer, std::size_t size, std::size_t count, void *file) {
    return std::fwrite(buffer, size, count, static_cast<FILE *>(file));
}
static RzChar *FileGets(RzChar *buffer, RzInt32 maxLength, void *file) {
    return std::fgets(buffer, maxLength, static_cast<FILE *>(file));
}
static RzInt32 FilePuts(const RzChar *text, void *file) { return std::fputs(text, static_cast<FILE *>(file)); }
// Turns nonzero only after a read has run into the end, not when the position merely reaches it.
static RzInt32 FileEof(void *file) { return std::feof(static_cast<FILE *>(file)); }
static RzInt32 FileSeek(void *file, long offset, RzInt32 origin) {
    return std::fseek(static_cast<FILE *>(file), offset, origin);
}
static RzInt32 FileFlush(void *file) { return std::fflush(static_cast<FILE *>(file)); }
static long FileTell(void *file) { return std::ftell(static_cast<FILE *>(file)); }

// Asks the engine's table rather than stdio, so a replaced open or close routine is used here too.
// It needs a current engine instance.
RzBool RzFileExists(const RzChar *name) {
    const RzFileIoTable *table = RzEngineFileIoTable();
    void *file = table->open(name, "rb");
    if (file == nullptr) {
        return RZ_FALSE;
    }
    table->close(file);
    return RZ_TRUE;
}

void RzFileIoTableFillDefault(RzFileIoTable *table) {
    table->exists = RzFileExists;
    table->open = FileOpen;
    table->close = FileClose;
    table->read = FileRead;
    table->write = FileWrite;
    table->gets = FileGets;
    table->puts = FilePuts;
    table->eof = FileEof;
    table->seek = FileSeek;
    table->flush = FileFlush;
    table->tell = FileTell;
}

// The table is part of the instance, so the pointer is valid only as long as the instance is.
RzFileIoTable *RzEngineFileIoTable(void) { return &RzEngineInstance->fileFuncs; }
