// State of the application shell that the frame loop, the level manager and
// the behaviours share.
#ifndef APPSHELL_H
#define APPSHELL_H

#include <cstdint>

// Idle steps since the level manager last loaded a level.
extern std::int32_t FramesSinceLevelLoad;
// Set by the level manager after the demo end: the loop closes the window on
// its next idle pass.
extern std::int32_t AppCloseRequested;
// 0 English, 1 French, 2 German, 3 Italian, 4 Spanish.
extern std::int32_t LanguageIndex;
// The main window (a window handle; null without one).
extern void *MainWindow;
// The input bindings read from settings.cfg at engine start.
extern std::int32_t InputBindings[65];

// Handles the window messages that wait (per OS; nothing without a window).
// False once the window has closed or the program was asked to quit: long
// waits end then.
bool AppPumpMessages();

#endif
