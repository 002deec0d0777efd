// Keys and clicks on the test's X server for Wine tests: starts xdotool with
// the arguments given (e.g. "keydown a") and waits for it at most `waitMs`
// when it was given a handle to wait on. Wine gives none for a Unix program
// (see below), so tests wait for what xdotool does instead.
#ifndef RZTEST_XDOTOOL_H
#define RZTEST_XDOTOOL_H

#include <windows.h>

#include <string>

namespace rztest {

// Whether a started process's record holds handles of that process and its
// first thread. Wine starts a Unix program (xdotool is one) without a
// Windows process: CreateProcess answers success but leaves the record
// holding whatever its stack held, a null process handle and a stray
// "thread handle" that may name any handle of this program (Wine ignores a
// handle's two low bits). Handles whose ids do not match are not ours.
inline bool StartedProcessHandlesAreOurs(const PROCESS_INFORMATION &process) {
    return process.hProcess != nullptr && process.dwProcessId != 0 &&
           GetProcessId(process.hProcess) == process.dwProcessId && process.hThread != nullptr &&
           process.dwThreadId != 0 && GetThreadId(process.hThread) == process.dwThreadId;
}

// Closes a started process's handles when they are ours; a stray record is
// left alone, as closing it would close an unrelated handle of this program
// (once the audio library's file-thread semaphore, and the game then hung in
// its stop waiting for that thread).
inline void CloseStartedProcess(const PROCESS_INFORMATION &process) {
    if (!StartedProcessHandlesAreOurs(process)) {
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

inline bool Xdotool(const std::string &arguments, DWORD waitMs = 0) {
    std::string command = "Z:\\usr\\bin\\xdotool " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    if (waitMs != 0 && StartedProcessHandlesAreOurs(process)) {
        WaitForSingleObject(process.hProcess, waitMs);
    }
    CloseStartedProcess(process);
    return true;
}

}  // namespace rztest

#endif
