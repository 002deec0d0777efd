// The game program's entry point: a second start ends at once; the window
// (appwindow.h) is made from the display settings, the engine started on
// it, the first level asked for, and the message loop runs the idle step
// (the intro movies, then the level manager and one frame) whenever no
// message waits.
#include <windows.h>

#include "appshell.h"
#include "os/win/appwindow.h"
#include "enginestart.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwsettings.h"
#include "levelmanager.h"
#include "gamesystem.h"

namespace {

bool quit = false;
bool introOver = false;

bool IsAlreadyRunning() { return FindWindowA("quellgate", "quellgate") != nullptr; }

void AppIdle() {
    if (AppWindow().deactivated) {
        return;
    }
    // The intro (movies) runs alone until it is over.
    if (!introOver && !(introOver = RunGameHook(GAME_HOOK_INTRO, EnginePlatformDevice()))) {
        return;
    }
    CLevelManager *manager = GetLevelManager();
    if (manager && manager->Update()) {
        FramesSinceLevelLoad = 0;
    } else {
        FramesSinceLevelLoad += 1;
    }
    RunFrame();
}

int RunMessageLoop() {
    AppWindowState &app = AppWindow();
    MSG message;
    while (!quit) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                return static_cast<int>(message.wParam);
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else if (app.windowAlive && !app.deactivated) {
            AppIdle();
            app.reactivated = 0;
            if (AppCloseRequested && app.window) {
                SendMessageA(app.window, WM_CLOSE, 0, 0);
            }
        } else {
            // Nothing to run while the program is inactive: sleep until a
            // message comes.
            WaitMessage();
        }
    }
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int showCommand) {
    if (IsAlreadyRunning()) {
        return 0;
    }
    if (!RegisterMainWindowClass(hInstance)) {
        LogPrintf(LOG_ERROR, "the window class could not be registered (error %lu)",
                  static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    // Without settings.cfg (or with sizes that make no window) the preset
    // stands: 640 × 480 full screen.
    DisplaySettings display = {640, 480, 0};
    ReadDisplaySettings(&display);
    if (display.width <= 0 || display.height <= 0) {
        display = {640, 480, 0};
    }
    HWND mainWindow = CreateMainWindow(hInstance, display);
    if (!mainWindow) {
        LogPrintf(LOG_ERROR, "the program window could not be made (error %lu)",
                  static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    MainWindow = mainWindow;
    // A start that failed said why in the log; the program ends with a
    // status that says it failed.
    if (!StartEngineOnMainWindow()) {
        LogPrintf(LOG_ERROR, "the engine did not start: the program ends");
        DestroyWindow(mainWindow);
        return 1;
    }
    EnginePlatformInstallTextureLoader();
    CLevelManager *manager = GetLevelManager();
    if (manager) {
        manager->RequestLevel(0);
    }
    RenderEmptyFrames(60);
    ShowWindow(mainWindow, showCommand);
    UpdateWindow(mainWindow);
    const int result = RunMessageLoop();
    DeleteLevelManager();
    StopEngine();
    return result;
}
