#include "appwindow.h"

#include <stdexcept>
#include <string>

#include "appshell.h"
#include "enginestart.h"
#include "fwsettings.h"
#include "gamesystem.h"
#include "plinputmanager.h"

namespace {

const char kClassName[] = "quellgate";

std::string IntToString(int value) { return std::to_string(value); }

// Writes one REG_SZ value under "Software\Roduz\Engine\" + key, or the
// section's key below it when a section is given; an empty value name is
// refused with an exception, as callers of the registry writer expect.
void WriteRegistryString(const std::string &key, const std::string &section, const std::string &entry,
                         const std::string &value) {
    if (entry.empty()) {
        throw std::invalid_argument("Bad data to write to registry - section '" + section + "'; entry '" + entry +
                                    "' value '" + value + "'");
    }
    const std::string path = "Software\\Roduz\\Engine\\" + key + (section.empty() ? "" : "\\" + section);
    const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, access, nullptr, &handle, nullptr) !=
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

// Flips the window between on top of all others and among them, with the
// check mark of the system menu's item of the command: unchecked (or no
// such item, which the program never adds) puts the window on top and
// checks the item.
void ToggleTopmost(HWND window) {
    HMENU menu = GetSystemMenu(window, FALSE);
    MENUITEMINFOA item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE;
    GetMenuItemInfoA(menu, APP_SYSCOMMAND_TOPMOST, FALSE, &item);
    const UINT state = item.fState == 0 ? MFS_CHECKED : 0;
    RECT rect = {};
    GetWindowRect(window, &rect);
    SetWindowPos(window, (state & MFS_CHECKED) ? HWND_TOPMOST : HWND_NOTOPMOST, rect.left, rect.top,
                 rect.right - rect.left, rect.bottom - rect.top, 0);
    item.fState = state;
    SetMenuItemInfoA(menu, APP_SYSCOMMAND_TOPMOST, FALSE, &item);
}

} // namespace

AppWindowState &AppWindow() {
    static AppWindowState state;
    return state;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AppWindowState &app = AppWindow();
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
        app.windowAlive = 0;
        MainWindow = nullptr;
        return 0;
    case WM_ACTIVATEAPP:
        // Keys held across the switch would stay down: their releases go to
        // the other program.
        if (plKeyboardBase *keyboard = plInputManager::getKeyboard()) {
            keyboard->clearKeyStates();
        }
        plInputManager::setActive(wParam != 0);
        app.deactivated = wParam == 0;
        if (!app.deactivated) {
            app.reactivated = 1;
        }
        {
            bool active = !app.deactivated;
            RunGameHook(GAME_HOOK_APP_ACTIVATE, &active);
        }
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == APP_SYSCOMMAND_TOPMOST) {
            ToggleTopmost(window);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool RegisterMainWindowClass(HINSTANCE hInstance) {
    AppWindow().instance = hInstance;
    WNDCLASSA windowClass = {};
    windowClass.style = CS_BYTEALIGNWINDOW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = hInstance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    return RegisterClassA(&windowClass) != 0;
}

HWND CreateMainWindow(HINSTANCE hInstance, const DisplaySettings &display) {
    AppWindowState &app = AppWindow();
    if (display.windowed) {
        app.fullScreen = 0;
    }
    const DWORD style = app.fullScreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    // A window's frame goes around the size asked for: the picture (its
    // client area and the back buffer made at its size) is the settings'
    // size, which the HUD's layout is made for.
    RECT outer = {0, 0, display.width, display.height};
    if (!app.fullScreen) {
        AdjustWindowRect(&outer, style, FALSE);
    }
    HWND window = CreateWindowA(kClassName, kClassName, style, 0, 0, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, hInstance, nullptr);
    if (!window) {
        return nullptr;
    }
    app.window = window;
    app.windowAlive = 1;
    if (app.fullScreen) {
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        ShowCursor(FALSE);
    } else {
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return window;
}

bool StartEngineOnMainWindow() {
    AppWindowState &app = AppWindow();
    RECT client = {};
    GetClientRect(app.window, &client);
    EngineStartParams params = {};
    params.width = client.right - client.left;
    params.height = client.bottom - client.top;
    params.depth = 32;
    params.flags = app.fullScreen;
    params.zBufferDepth = 16;
    params.window = &app.window;  // the driver's open takes a pointer to the window handle
    return StartEngine(params);
}
