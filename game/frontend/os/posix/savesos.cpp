// The "Saves" folder on POSIX systems: stdio files under "Saves/" in the
// working directory, a flush that reaches the disk (fsync) and rename's
// atomic replacement, with the folder synced after it.
#include <cstdio>
#include <string>

#include <fcntl.h>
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

bool Close(void *file) { return std::fclose(static_cast<FILE *>(file)) == 0; }

// The rename lives in the folder's entries: the folder is synced too, or a
// crash could bring back the old file (or neither).
bool Replace(const char *from, const char *to) {
    if (std::rename(SavesPath(from).c_str(), SavesPath(to).c_str()) != 0) {
        return false;
    }
    const int folder = open("Saves", O_RDONLY | O_DIRECTORY);
    if (folder < 0) {
        return false;
    }
    const bool synced = fsync(folder) == 0;
    close(folder);
    return synced;
}

void Remove(const char *name) { std::remove(SavesPath(name).c_str()); }

} // namespace

const SavesFileOps &SavesSystemFileOps() {
    static const SavesFileOps ops = {EnsureFolder, OpenRead, Size, Read, Create, Write, Flush, Close, Replace, Remove};
    return ops;
}

// The folder's entries through opendir; names are matched and compared
// without case so that a save named in capitals counts as the game's own.
#include <dirent.h>
#include <strings.h>

#include <cstring>

#include "savesfolder.h"

namespace {

bool MatchesWithoutCase(const char *name, const char *prefix, const char *suffix) {
    const std::size_t n = std::strlen(name);
    const std::size_t p = std::strlen(prefix);
    const std::size_t s = std::strlen(suffix);
    return n >= p + s && strncasecmp(name, prefix, p) == 0 && strcasecmp(name + n - s, suffix) == 0;
}

} // namespace

void SavesFolderFind(const char *prefix, const char *suffix,
                     bool (*visit)(void *context, const char *name, bool directory), void *context) {
    DIR *folder = opendir("Saves");
    if (!folder) {
        return;
    }
    while (const dirent *entry = readdir(folder)) {
        if (!MatchesWithoutCase(entry->d_name, prefix, suffix)) {
            continue;
        }
        struct stat info;
        const bool directory = stat(SavesPath(entry->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (!visit(context, entry->d_name, directory)) {
            break;
        }
    }
    closedir(folder);
}

bool SavesFolderHas(const char *name) {
    DIR *folder = opendir("Saves");
    if (!folder) {
        return false;
    }
    bool found = false;
    while (const dirent *entry = readdir(folder)) {
        if (strcasecmp(entry->d_name, name) == 0) {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}
