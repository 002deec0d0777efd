// The "Saves" folder on POSIX systems: stdio files under "Saves/" in the
// working directory, a flush that reaches the disk (fsync) and rename's
// atomic replacement.
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "savefile.h"

namespace {

std::string SavesPath(const char *name) { return std::string("Saves/") + name; }

bool EnsureFolder() {
    struct stat info;
    return mkdir("Saves", 0777) == 0 || (stat("Saves", &info) == 0 && S_ISDIR(info.st_mode));
}

void *OpenRead(const char *name) { return std::fopen(SavesPath(name).c_str(), "rb"); }

bool Size(void *file, std::uint32_t *size) {
    struct stat info;
    if (fstat(fileno(static_cast<FILE *>(file)), &info) != 0 || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > 0xFFFFFFFFull) {
        return false;
    }
    *size = static_cast<std::uint32_t>(info.st_size);
    return true;
}

std::size_t Read(void *file, void *buffer, std::size_t count) {
    return std::fread(buffer, 1, count, static_cast<FILE *>(file));
}

void *Create(const char *name) { return std::fopen(SavesPath(name).c_str(), "wb"); }

std::size_t Write(void *file, const void *data, std::size_t count) {
    return std::fwrite(data, 1, count, static_cast<FILE *>(file));
}

bool Flush(void *file) {
    FILE *f = static_cast<FILE *>(file);
    return std::fflush(f) == 0 && fsync(fileno(f)) == 0;
}

void Close(void *file) { std::fclose(static_cast<FILE *>(file)); }

bool Replace(const char *from, const char *to) { return std::rename(SavesPath(from).c_str(), SavesPath(to).c_str()) == 0; }

void Remove(const char *name) { std::remove(SavesPath(name).c_str()); }

} // namespace

const SavesFileOps &SavesSystemFileOps() {
    static const SavesFileOps ops = {EnsureFolder, OpenRead, Size, Read, Create, Write, Flush, Close, Replace, Remove};
    return ops;
}
