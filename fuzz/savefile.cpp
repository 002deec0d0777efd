// The "Saves" file reader and the options load: the input is the content of
// the options file, served from memory through the layer's file table, and
// the same content read as a save game's header.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fwmath.h"
#include "optionsfile.h"
#include "savefile.h"
#include "savegame.h"

namespace {

struct MemoryFile {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at;
};
MemoryFile input;

void *OpenRead(const char *) {
    input.at = 0;
    return &input;
}
bool Size(void *file, std::uint32_t *size) {
    const MemoryFile *f = static_cast<MemoryFile *>(file);
    if (f->size > 0xFFFFFFFFu) {
        return false;
    }
    *size = static_cast<std::uint32_t>(f->size);
    return true;
}
std::size_t Read(void *file, void *buffer, std::size_t count) {
    MemoryFile *f = static_cast<MemoryFile *>(file);
    const std::size_t n = count < f->size - f->at ? count : f->size - f->at;
    std::memcpy(buffer, f->data + f->at, n);
    f->at += n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SavesFiles.ensureFolder = [] { return true; };
    SavesFiles.openRead = OpenRead;
    SavesFiles.size = Size;
    SavesFiles.read = Read;
    SavesFiles.close = [](void *) { return true; };
    input = MemoryFile{data, size, 0};
    std::uint32_t payloadSize = 0;
    void *payload = SaveFileRead("qg1.sav", &payloadSize);
    if (payload && payloadSize > SAVE_FILE_MAX_PAYLOAD) {
        __builtin_trap();
    }
    MemFree(payload);
    GameOptionsLoad();
    SaveGameListEntry entry = {};
    std::memcpy(entry.name, "qg1.sav", 8);
    SaveGameReadHeader(&entry);
    return 0;
}
