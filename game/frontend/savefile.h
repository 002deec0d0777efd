// The files of the "Saves" folder (the options file and the save games):
// a 32-bit little-endian length word holding the whole file's size, then
// the payload. Writes go to a temporary file that replaces the old one only
// once every byte is written and flushed, so a failed write never touches a
// good file.
#ifndef SAVEFILE_H
#define SAVEFILE_H

#include <cstddef>
#include <cstdint>

// Why the last SaveFileRead gave nothing.
enum SaveFileFailure : std::int32_t {
    SAVE_FILE_OK = 0,
    SAVE_FILE_REJECTED = 1,    // the file opened but its content was refused
    SAVE_FILE_NOT_OPENED = 2,  // no such file, or it could not be opened
};
extern std::int32_t SaveFileFailReason;

// Payloads above this size are refused before anything is allocated (the
// largest file the game writes holds a few hundred bytes).
enum : std::uint32_t { SAVE_FILE_MAX_PAYLOAD = 4096 };

// The name of the temporary file a write goes through. It matches neither
// the options file nor the save games' pattern "qg*.sav".
extern const char *const SaveFileTempName;

// What the layer asks of the system, as a table that tests can replace.
// Names are plain file names inside the folder "Saves" of the working
// directory. The system's table is in os/win and os/posix.
struct SavesFileOps {
    // Creates the folder; true when it exists afterwards.
    bool (*ensureFolder)();
    // An existing file opened for reading, or null.
    void *(*openRead)(const char *name);
    // The open file's size; false when it cannot be told or is 4 GB or more.
    bool (*size)(void *file, std::uint32_t *size);
    // Reads up to count bytes; the number read.
    std::size_t (*read)(void *file, void *buffer, std::size_t count);
    // The file created empty for writing (an old one is truncated), or null.
    void *(*create)(const char *name);
    // Writes count bytes; the number written.
    std::size_t (*write)(void *file, const void *data, std::size_t count);
    // Pushes what was written to the disk; false on failure.
    bool (*flush)(void *file);
    // Closes the file; false when what was written could not be finished.
    bool (*close)(void *file);
    // Puts the file `from` in the place of `to`, replacing it, and makes the
    // replacement last; false on failure.
    bool (*replace)(const char *from, const char *to);
    void (*remove)(const char *name);
};

// The table in use (the system's one at start).
extern SavesFileOps SavesFiles;
// The system's table.
const SavesFileOps &SavesSystemFileOps();

// Creates the folder "Saves"; always 1 (a write finds out on its own when
// the folder is missing).
int SavesDirectoryEnsure();

// Writes the file `name` with the payload: 1 on success; 0 when it could not
// be written, and then the file as it was before is left untouched.
int SaveFileWrite(const char *name, const void *data, std::uint32_t size);
// The payload of the file `name` in a new MemAlloc block (the caller frees
// it with MemFree) with its size in *size, or null with SaveFileFailReason
// telling why. An empty payload gives a block of one byte and size 0.
void *SaveFileRead(const char *name, std::uint32_t *size);

// The length word and the payload into an open file: 1 when every byte was
// written, else 0.
int LengthPrefixedWrite(void *file, const void *data, std::uint32_t size);
// The payload of an open file: null when the file is shorter than its length
// word, the word differs from the file's size, the payload is larger than
// SAVE_FILE_MAX_PAYLOAD or memory runs out.
void *LengthPrefixedRead(void *file, std::uint32_t *size);

#endif
