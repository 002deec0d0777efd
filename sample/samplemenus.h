// The menus' sample content: the title menu's script and widgets on the
// shell, the pause menu's on the game level, and the pictures they draw
// ("HBarBlkBkg" the save screen's and pause menu's dark panel, "sglowwd"
// the save screen's glow, "menurow" the panel behind the selected row).
#ifndef SAMPLEMENUS_H
#define SAMPLEMENUS_H

#include <cstdint>
#include <string>

namespace sample {

class LevelWriter;

// The menu scripts as the levels embed them.
extern const char *const kTitleMenuScript;
extern const char *const kPauseMenuScript;

// The instance ids of the menu entities, from the first id given.
enum SampleMenuEntity : std::int32_t {
    SAMPLE_MENU_MANAGER = 0,
    SAMPLE_MENU_MEMCARD = 1,
    SAMPLE_MENU_WIDGET = 2,
    SAMPLE_MENU_BACKDROP = 3,  // the title's dark band behind its rows
};

// The title menu's first row (units of the 640 × 480 HUD screen) and text
// scale, and the dark band behind its rows and headings; the dark panel's
// picture side.
constexpr std::int32_t kTitleMenuY = 266;
constexpr float kTitleMenuScale = 0.4f;
constexpr float kTitleBandLeft = 100.0f;
constexpr float kTitleBandTop = 258.0f;
constexpr float kTitleBandRight = 540.0f;
constexpr float kTitleBandBottom = 372.0f;
constexpr float kMenuPanelPixels = 32.0f;

// Writes the menu pictures into the data folder and the scene folder (where
// the levels look for textures by name). False when one was not written.
bool WriteMenuTextures(const std::string &folder, const std::string &sceneFolder);

// The title menu on the shell: the script, "menuManager" (which pauses the
// shell at once, bringing the menu up), "memCard" and "HudMenu"; ids from
// firstId on.
void AddTitleMenu(LevelWriter &level, std::int32_t firstId);
// The pause menu on the game level, the same entities with the pause
// script; its save screen also answers the save point's event.
void AddPauseMenu(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
