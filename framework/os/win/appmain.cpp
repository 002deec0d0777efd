// The game program's entry point and its one window: a second start ends at
// once; the window is made from the display settings, the engine started on
// it, the first level asked for, and the message loop runs the idle step
// (the intro movies, then the level manager and one frame) whenever no
// message waits. Closing writes the window placement to the registry.
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "appshell.h"
#include "bacamera.h"
#include "enginestart.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwsettings.h"
#include "levelmanager.h"
#include "gamesystem.h"
#include "plinputmanager.h"

namespace {

const char kClassName[] = "quellgate";

HINSTANCE instance = nullptr;
HWND mainWindow = nullptr;
std::int32_t fullScreen = 1;
std::int32_t windowAlive = 0;
bool deactivated = false;
bool quit = false;
std::int32_t reactivated = 0;
bool introOver = false;

std::string IntToString(int value) { return std::to_string(value); }

// Writes one REG_SZ value under "Software\Roduz\Engine\" + key + "\" +
// section; an empty value name is refused with an exception, as callers of
// the registry writer expect.
void WriteRegistryString(const std::string &key, const std::string &section, const std::string &entry,
                         const std::string &value) {
    if (entry.empty()) {
        throw std::invalid_argument("Bad data to write to registry - section '" + section + "'; entry '" + entry +
                                    "' value '" + value + "'");
    }
    const std::string path = "Software\\Roduz\\Engine\\" + key + "\\" + section;
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    RegSetValueExA(handle, entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

void SaveWindowPlacement(HWND window) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) {
        return;
    }
    const RECT &r = placement.rcNormalPosition;
    WriteRegistryString("GameFrameWork", "GameSettings", "PosX", IntToString(r.left));
    WriteRegistryString("GameFrameWork", "GameSettings", "PosY", IntToString(r.top));
    WriteRegistryString("GameFrameWork", "GameSettings", "SizeX", IntToString(r.right - r.left));
    WriteRegistryString("GameFrameWork", "GameSettings", "SizeY", IntToString(r.bottom - r.top));
    WriteRegistryString("GameFrameWork", "GameSettings", "Minimised", placement.showCmd == 2 ? "true" : "false");
    WriteRegistryString("GameFrameWork", "GameSettings", "Maximised", placement.showCmd == 3 ? "true" : "false");
}

bool IsAlreadyRunning() { return FindWindowA(kClassName, kClassName) != nullptr; }

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_SIZE: ResizeMainCamera(LOWORD(lParam), HIWORD(lParam), 16); return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        SaveWindowPlacement(window);
        DestroyWindow(window);
        windowAlive = 0;
        MainWindow = nullptr;
        return 0;
    case WM_ACTIVATEAPP:
        // Keys held across the switch would stay down: their releases go to
        // the other program.
        if (plKeyboardBase *keyboard = plInputManager::getKeyboard()) {
            keyboard->clearKeyStates();
        }
        plInputManager::setActive(wParam != 0);
        deactivated = wParam == 0;
        if (!deactivated) {
            reactivated = 1;
        }
        {
            bool active = !deactivated;
            RunGameHook(GAME_HOOK_APP_ACTIVATE, &active);
        }
        return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool RegisterMainWindowClass(HINSTANCE hInstance) {
    instance = hInstance;
    WNDCLASSA windowClass = {};
    windowClass.style = CS_BYTEALIGNWINDOW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = hInstance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    return RegisterClassA(&windowClass) != 0;
}

HWND CreateMainWindow(HINSTANCE hInstance, const DisplaySettings &display) {
    if (display.windowed) {
        fullScreen = 0;
    }
    const DWORD style = fullScreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    HWND window = CreateWindowA(kClassName, kClassName, style, 0, 0, display.width, display.height, nullptr,
                                nullptr, hInstance, nullptr);
    if (!window) {
        return nullptr;
    }
    windowAlive = 1;
    if (fullScreen) {
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        ShowCursor(FALSE);
    } else {
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return window;
}

void AppIdle() {
    if (deactivated) {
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
    MSG message;
    while (!quit) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                return static_cast<int>(message.wParam);
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else if (windowAlive && !deactivated) {
            AppIdle();
            reactivated = 0;
            if (AppCloseRequested && mainWindow) {
                SendMessageA(mainWindow, WM_CLOSE, 0, 0);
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
    mainWindow = CreateMainWindow(hInstance, display);
    if (!mainWindow) {
        LogPrintf(LOG_ERROR, "the program window could not be made (error %lu)",
                  static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    MainWindow = mainWindow;
    RECT client;
    GetClientRect(mainWindow, &client);
    EngineStartParams params = {};
    params.width = client.right - client.left;
    params.height = client.bottom - client.top;
    params.depth = 32;
    params.flags = fullScreen;
    params.zBufferDepth = 16;
    params.window = &mainWindow;  // the driver's open takes a pointer to the window handle
    // A start that failed said why in the log; the program ends with a
    // status that says it failed.
    if (!StartEngine(params)) {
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
