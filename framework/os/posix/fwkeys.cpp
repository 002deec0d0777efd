// Without Win32 keys: no window has the focus and no key is held.
#include "win32keyboard.h"

namespace {

bool MainWindowFocused() { return false; }

bool KeyDown(std::int32_t) { return false; }

const Win32KeyProbe kSystemProbe = {MainWindowFocused, KeyDown};

} // namespace

const Win32KeyProbe *SystemKeyProbe() { return &kSystemProbe; }
