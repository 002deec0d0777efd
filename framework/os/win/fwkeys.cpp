// Keys and focus for CWin32Keyboard: GetFocus against the main window, and
// the top bit of GetAsyncKeyState.
#include <windows.h>

#include "appshell.h"
#include "win32keyboard.h"

namespace {

bool MainWindowFocused() { return MainWindow && GetFocus() == static_cast<HWND>(MainWindow); }

bool KeyDown(std::int32_t virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

const Win32KeyProbe kSystemProbe = {MainWindowFocused, KeyDown};

} // namespace

const Win32KeyProbe *SystemKeyProbe() { return &kSystemProbe; }
