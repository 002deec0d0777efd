// qgtsetup: the launcher of quellgatedemo.
#include <windows.h>

#include "lsui.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    launcher::LauncherRun(launcher::SystemLauncher());
    return 0;
}
