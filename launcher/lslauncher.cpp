/*
 * Builds the launcher's settings in memory, reads and writes them section by section, and makes
 * the small decisions of the graphics dialog and the game start. One resolution index links
 * ResolutionTexts, ResolutionIndexForWidth and ApplyResolution, so all three must keep their modes
 * in the same order.
 */
#include "lslauncher.h"

#include <cstdio>
#include <cstring>

namespace launcher {

const char *const ResolutionTexts[RESOLUTION_COUNT] = {" 640 x 480 x 32", " 800 x 600 x 32", "1024 x 768 x 32"};
const char GameProgramName[] = "quellgatedemo.exe";

void LauncherSettingsInit(LauncherSettings *settings) {
    settings->display = {640, 480, 0};
    settings->eax = 0;
    DefaultInputBindings(&settings->bindings);
}

void LauncherReadSettings(LauncherSettings *settings) {
    ReadDisplaySettings(&settings->display);
    SettingsReadAudio(&settings->eax);
    ReadInputBindings(settings->bindings.entries);
}

void LauncherWriteSettings(const LauncherSettings &settings, std::int32_t language) {
    SettingsWriteDisplay(settings.display);
    SettingsWriteLanguage(language);
    SettingsWriteAudio(settings.eax);
    SettingsWriteControls(settings.bindings);
}

int ResolutionIndexForWidth(std::int32_t width) {
    switch (width) {
    case 800: return 1;
    case 1024: return 2;
    default: return 0;
    }
}

void ApplyResolution(DisplaySettings *display, int index, bool windowed) {
    static const std::int32_t kModes[RESOLUTION_COUNT][2] = {{640, 480}, {800, 600}, {1024, 768}};
    // The fallback to 0 also keeps kModes from being read out of bounds, for instance with −1.
    const int i = index == 1 || index == 2 ? index : 0;
    display->width = kModes[i][0];
    display->height = kModes[i][1];
    display->windowed = windowed ? 1 : 0;
}

bool DirectXVersionSufficient(bool queried, std::uint32_t version) {
    // The packing puts major above minor above letter, so a plain comparison orders versions: 8.1
    // is 0x80100, below 0x90000.
    return queried && version >= REQUIRED_DIRECTX_VERSION;
}

bool BuildGamePath(const char *folder, char (&path)[GAME_PATH_ROOM]) {
    // snprintf answers the length the whole path needs without its terminator, so 279 characters
    // fit and 280 do not.
    const int n = std::snprintf(path, GAME_PATH_ROOM, "%s\\%s", folder, GameProgramName);
    if (n < 0 || static_cast<std::size_t>(n) >= GAME_PATH_ROOM) {
        path[0] = '\0';
        return false;
    }
    return true;
}

} // namespace launcher
