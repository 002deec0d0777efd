// What the launcher's dialogs decide, without their windows: the settings
// held in memory while the launcher runs, their reading at start-up, the
// choices of the graphics and audio dialogs, the full write of Play Game
// and Exit, the DirectX version test and the game's path.
#ifndef LSLAUNCHER_H
#define LSLAUNCHER_H

#include <cstddef>
#include <cstdint>

#include "lssettings.h"

namespace launcher {

// The launcher's settings in memory.
struct LauncherSettings {
    DisplaySettings display;
    std::int32_t eax;
    InputBindingTable bindings;
};

// The starting values before anything is read: 640 × 480 full screen, eax 0
// and the default bindings (so a write before a read stores defaults, never
// zeros).
void LauncherSettingsInit(LauncherSettings *settings);

// [display], [audio] and the three binding sections into settings. Runs
// before the Direct3D checks, so that a stop there leaves nothing unread.
void LauncherReadSettings(LauncherSettings *settings);

// Writes [display], [language], [audio] and the binding sections, in that
// order.
void LauncherWriteSettings(const LauncherSettings &settings, std::int32_t language);

// The graphics dialog's entries: 0 640 × 480, 1 800 × 600, 2 1024 × 768.
enum : int { RESOLUTION_COUNT = 3 };
extern const char *const ResolutionTexts[RESOLUTION_COUNT];
// The entry the dialog opens on: by the width alone, 0 for any unknown one.
int ResolutionIndexForWidth(std::int32_t width);
// The dialog ended with OK: the mode of the entry (any other index gives
// 640 × 480) and the windowed flag.
void ApplyResolution(DisplaySettings *display, int index, bool windowed);

// The lowest DirectX version the launcher accepts (9.0) and the test of a
// packed version (major × 0x10000 + minor × 0x100 + letter).
enum : std::uint32_t { REQUIRED_DIRECTX_VERSION = 0x90000 };
bool DirectXVersionSufficient(bool queried, std::uint32_t version);

// Room of the game's path: the folder, "\" and "quellgatedemo.exe".
enum : std::size_t { GAME_PATH_ROOM = 280 };
extern const char GameProgramName[]; // "quellgatedemo.exe"
// The path of the game in folder; false (path empty) when it does not fit.
bool BuildGamePath(const char *folder, char (&path)[GAME_PATH_ROOM]);

} // namespace launcher

#endif
