// qgtsetup's windows: the main dialog with its start-up checks, the option
// dialogs and the control settings sheet. What the launcher asks of the
// system beyond its windows goes through one seam that tests replace.
#ifndef LSUI_H
#define LSUI_H

#include <windows.h>

#include <cstdint>

namespace launcher {

struct LauncherSystem {
    // The installed DirectX version, packed (major × 0x10000 + minor ×
    // 0x100 + letter); false when it cannot be told.
    bool (*directXVersion)(std::uint32_t *version);
    // Whether Direct3D 9 can be created and offers a hardware device for
    // full-screen or windowed use.
    bool (*direct3DUsable)();
    // ShellExecuteA "open" of file with parameters (null for none) in
    // directory (null for none), normal show; true when it started.
    bool (*open)(const char *file, const char *parameters, const char *directory);
    // The Visit Web Page address.
    const char *webAddress;
};

// DirectX through IDxDiagProvider, Direct3D 9 and the shell.
const LauncherSystem &SystemLauncher();

// Runs the launcher: the main dialog until it closes. Answers the dialog's
// result (0 after Play Game, Exit and a failed version check).
INT_PTR LauncherRun(const LauncherSystem &system);

} // namespace launcher

#endif
