// The "Saves" folder on Windows: files under "Saves\" in the working
// directory through the Win32 file calls; a new file is written beside the
// old one and moved over it with write-through.
#include <windows.h>

#include <string>

#include "savefile.h"

namespace {

std::string SavesPath(const char *name) { return std::string("Saves\\") + name; }

bool EnsureFolder() {
    if (CreateDirectoryA("Saves", nullptr)) {
        return true;
    }
    // Creation also fails when the folder is already there, so that case counts as success, but a
    // plain file of that name does not.
    const DWORD attributes = GetFileAttributesA("Saves");
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// CreateFileA reports failure as INVALID_HANDLE_VALUE, which is not null; this turns it into the
// null that fopen gives on POSIX.
void *Handle(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : h; }

void *OpenRead(const char *name) {
    // Others may read the file while it is open here, but not write it.
    return Handle(CreateFileA(SavesPath(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Size(void *file, std::uint32_t *size) {
    DWORD high = 0;
    const DWORD low = GetFileSize(static_cast<HANDLE>(file), &high);
    // A low half equal to INVALID_FILE_SIZE can also be a real size, so only GetLastError tells
    // the two apart. A nonzero high half means 4 GB or more, which does not fit the 32-bit result.
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
        return false;
    }
    *size = low;
    return true;
}

std::size_t Read(void *file, void *buffer, std::size_t count) {
    DWORD done = 0;
    // A failed read gives 0, the same as the end of the file.
    if (!ReadFile(static_cast<HANDLE>(file), buffer, static_cast<DWORD>(count), &done, nullptr)) {
        return 0;
    }
    return done;
}

void *Create(const char *name) {
    // CREATE_ALWAYS empties an existing file, and share mode 0 keeps others from opening it until
    // it is closed.
    return Handle(CreateFileA(SavesPath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::size_t Write(void *file, const void *data, std::size_t count) {
    DWORD done = 0;
    // A failed write counts as 0 bytes, so a caller sees it by comparing the result with count.
    if (!WriteFile(static_cast<HANDLE>(file), data, static_cast<DWORD>(count), &done, nullptr)) {
        return 0;
    }
    return done;
}

bool Flush(void *file) { return FlushFileBuffers(static_cast<HANDLE>(file)) != 0; }

bool Close(void *file) { return CloseHandle(static_cast<HANDLE>(file)) != 0; }

bool Replace(const char *from, const char *to) {
    return MoveFileExA(SavesPath(from).c_str(), SavesPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void Remove(const char *name) { DeleteFileA(SavesPath(name).c_str()); }

} // namespace

const SavesFileOps &SavesSystemFileOps() {
    // Filled by position: the order must match the fields of SavesFileOps.
    static const SavesFileOps ops = {EnsureFolder, OpenRead, Size, Read, Create, Write, Flush, Close, Replace, Remove};
    return ops;
}

// The folder's entries through FindFirstFileA and FindNextFileA; the file
// system matches the pattern without case. A name is taken when
// GetFileAttributesA finds it.
#include "savesfolder.h"

void SavesFolderFind(const char *prefix, const char *suffix,
                     bool (*visit)(void *context, const char *name, bool directory), void *context) {
    // Prefix "a" and suffix ".sav" give the pattern "Saves\a*.sav".
    const std::string pattern = SavesPath(prefix) + "*" + suffix;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    // FindFirstFileA has already filled in the first entry, so it is visited before the next is
    // fetched. A false from visit ends the loop, and the search handle is still closed.
    do {
        if (!visit(context, found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// A folder of that name counts as well as a file.
bool SavesFolderHas(const char *name) { return GetFileAttributesA(SavesPath(name).c_str()) != INVALID_FILE_ATTRIBUTES; }
