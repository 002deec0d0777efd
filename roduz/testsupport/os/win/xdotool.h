// Keys and clicks on the test's X server for Wine tests: starts xdotool with
// the arguments given (e.g. "keydown a"). Its end is not waited for (Wine
// cannot wait on a Unix process): a test waits for what it does instead.
#ifndef RZTEST_XDOTOOL_H
#define RZTEST_XDOTOOL_H

#include <windows.h>

#include <string>

namespace rztest {

inline bool Xdotool(const std::string &arguments) {
    std::string command = "Z:\\usr\\bin\\xdotool " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace rztest

#endif
