// Log lines on Windows: the debugger output and "quellgate.log" in the
// folder of the running program, opened at the first line of a run (started
// afresh when it has grown past 1 MB) and flushed after every line, so a
// crash keeps what came before it.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "../../fwlog.h"

namespace {

const long kMaxLogBytes = 1L << 20;

std::FILE *OpenLogFile() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return nullptr;
    }
    char *slash = std::strrchr(path, '\\');
    const std::size_t folder = slash ? static_cast<std::size_t>(slash - path + 1) : 0;
    const char kName[] = "quellgate.log";
    if (folder + sizeof kName > sizeof path) {
        return nullptr;
    }
    std::memcpy(path + folder, kName, sizeof kName);
    std::FILE *file = std::fopen(path, "a");
    if (file && std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) > kMaxLogBytes) {
        file = std::freopen(path, "w", file);
    }
    return file;
}

} // namespace

void OsLogWrite(LogLevel, const char *line) {
    OutputDebugStringA(line);
    OutputDebugStringA("\n");
    static std::FILE *file = OpenLogFile();
    if (file) {
        std::fprintf(file, "%s\n", line);
        std::fflush(file);
    }
}
