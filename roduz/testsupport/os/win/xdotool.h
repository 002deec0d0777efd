// Keys and clicks on the test's X server for Wine tests: starts xdotool with
// the arguments given (e.g. "keydown a") and waits for it at most `waitMs`
// (Wine does not always see a Unix process end, so by default a test waits
// for what it does instead).
#ifndef RZTEST_XDOTOOL_H
#define RZTEST_XDOTOOL_H

#include <windows.h>

#include <string>

namespace rztest {

inline bool Xdotool(const std::string &arguments, DWORD waitMs = 0) {
    std::string command = "Z:\\usr\\bin\\xdotool " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    if (waitMs != 0) {
        WaitForSingleObject(process.hProcess, waitMs);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace rztest

#endif
