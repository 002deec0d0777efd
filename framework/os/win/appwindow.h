// The game program's one window: its class, its making from the display
// settings, its window procedure and the engine's start on it. The program's
// entry point and message loop (appmain.cpp) drive it; tests make the same
// window and send it messages.
#ifndef APPWINDOW_H
#define APPWINDOW_H

#include <windows.h>

#include <cstdint>

struct DisplaySettings;

// The window's state, shared with the message loop.
struct AppWindowState {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;          // the main window, null before it is made and once it is gone
    std::int32_t fullScreen = 1;    // cleared when the settings ask for a window
    std::int32_t windowAlive = 0;   // 1 from the window's making until it closes
    bool deactivated = false;       // another program is the active one
    std::int32_t reactivated = 0;   // set when the program becomes active again; the loop clears it
};
AppWindowState &AppWindow();

// The system command that puts the window on top of every other (and, once
// the system menu's item of that command is checked, back among them).
enum : WPARAM { APP_SYSCOMMAND_TOPMOST = 0xF151 };

// Keeps the instance and registers the window class "quellgate"; false when
// the registration fails.
bool RegisterMainWindowClass(HINSTANCE instance);
// The main window as the settings ask for it: full screen at their size, or
// a window whose client area is their size (its frame around it). Null when
// it cannot be made.
HWND CreateMainWindow(HINSTANCE instance, const DisplaySettings &display);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Starts the engine on the main window at its client area's size; false when
// the start failed (it said why in the log and undid itself).
bool StartEngineOnMainWindow();

#endif
