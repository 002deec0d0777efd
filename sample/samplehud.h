// The HUD's sample content: its font textures ("falpha" 8 × 8 cells,
// "fpunc" 4 × 4, "pc_euro" 8 × 8, the button glyphs "pc_butn" 2 × 2) and the
// counter's digits (4 × 4), drawn from a real font (samplehudart.h), and
// the HUD widgets of the shell, the engine-logo and the game levels.
#ifndef SAMPLEHUD_H
#define SAMPLEHUD_H

#include <cstdint>
#include <string>

#include "bacamera.h"

namespace sample {

class LevelWriter;

// The side in pixels of the HUD's flat pictures (bars, arrows, panels).
constexpr int kSampleHudCellPixels = 32;

// Writes the font and digit pictures: "falpha", "fpunc" and "digits" (and
// the maker's logo and the logo levels' black cover) into the data folder
// and the scene folder (where the levels look for textures by name), "pc_euro" and
// "pc_butn" into "pc". False when one was not written.
bool WriteHudTextures(const std::string &folder, const std::string &sceneFolder);

// The shell's HUD: a main camera that passes frames on as "render" and
// the title's name at (32, 24); drawn after the views whose links are
// newer.
void AddShellHud(LevelWriter &level, std::int32_t firstId);
// The engine-logo level's HUD (also what the demo end shows): a camera, an
// icon at (64, 0), which shows the level manager's picture, and over it a
// black cover over the whole screen ("hudinfo", id firstId + 2, picture
// "logocover"): it fades away over the level's first second, so each
// picture fades in from black, and in the demo end, whose ten seconds are
// the cover's cycle, it comes back over the last second; Return pressed
// after the first two seconds brings it back at once.
void AddLogoHud(LevelWriter &level, std::int32_t firstId);
constexpr float kLogoCoverSeconds = 10.0f;
// The last boot level's HUD: a camera and the maker's logo ("torvologo",
// picture "makerlogo": a disc of kMakerLogoColour on clear), fading in over
// the level's first ticks in the middle of the screen, over the black cover
// (id firstId + 2) as above.
void AddMakerLogo(LevelWriter &level, std::int32_t firstId);
constexpr std::uint32_t kMakerLogoColour = 0xE08A20;
constexpr float kMakerLogoX = 288.0f;
constexpr float kMakerLogoY = 208.0f;
constexpr float kMakerLogoSize = 64.0f;  // units, the picture's pixels at scale 1

// The game level's HUD, entities firstId … firstId + 10 and the pictures
// and models they use (written into the folder and the scene folder): the
// health bar, hit arrows, five crosshairs, the weapon panel with its parts
// and pictures, the pickup notices, the cover and button prompts, the
// hidden credits, the flashbang's picture, the sniper scope's model and its
// zoom readout, the overheat gauge of the mounted guns, a button the hero
// holds the action key at, and the boss's health bar (kGameHudBossBarId). False when a
// picture or model could not be made.
bool AddGameHud(LevelWriter &level, std::int32_t firstId, const std::string &folder, const std::string &sceneFolder);

// What the game level's HUD shows from the start and where, for checks of
// the running game: the health bar's flat colour and its rectangle in
// 640 × 480 units (full at the start), the crosshairs' colour (each kind's
// picture is one flat colour, drawn at the screen's centre) and the hit
// arrows' colour and the left arrow's centre.
constexpr std::int32_t kGameHudFirstId = 5300;
constexpr std::int32_t kGameHudBarId = kGameHudFirstId;
constexpr std::int32_t kGameHudArrowId = kGameHudFirstId + 1;
constexpr std::int32_t kGameHudCrosshairId = kGameHudFirstId + 2;
constexpr std::int32_t kGameHudPromptsId = kGameHudFirstId + 5;
constexpr std::int32_t kGameHudCreditsId = kGameHudFirstId + 6;
constexpr std::int32_t kGameHudFlashbangId = kGameHudFirstId + 7;
constexpr std::int32_t kGameHudScopeId = kGameHudFirstId + 8;
constexpr std::uint32_t kGameHudBarColour = 0x30D040;
constexpr float kGameHudBarX = 32.0f;
constexpr float kGameHudBarY = 32.0f;
constexpr float kGameHudBarWidth = 128.0f;
constexpr float kGameHudBarHeight = 16.0f;
constexpr std::uint32_t kGameHudCrosshairColour = 0xF020F0;
constexpr std::uint32_t kGameHudArrowColour = 0x20E0E0;
constexpr float kGameHudArrowX = 24.0f;
constexpr float kGameHudArrowY = 240.0f;
constexpr float kGameHudArrowSize = 32.0f;

// The weapon panel's top-left corner: open, its pictures reach about 120
// units down, folded some 60; the weapon picture stands 58 units right of
// the corner, the grenade picture 15. Its widget id.
constexpr std::int32_t kGameHudPanelId = kGameHudFirstId + 3;
constexpr float kGameHudPanelX = 500.0f;
constexpr float kGameHudPanelY = 348.0f;
// The colours the weapon and grenade pictures are drawn in.
constexpr std::uint32_t kGameHudWeaponPictureColour = 0xE0E8F0;
constexpr std::uint32_t kGameHudGrenadePictureColour = 0xB0C070;

// The ammunition counter: the selected weapon's reserve ("setAmmoClips")
// printed plainly in the digit texture, each digit kGameHudAmmoScale × 32
// units square from (kGameHudAmmoX, kGameHudAmmoY) rightwards, left of the
// weapon panel.
constexpr std::int32_t kGameHudAmmoId = kGameHudFirstId + 51;
constexpr float kGameHudAmmoX = 416.0f;
constexpr float kGameHudAmmoY = 440.0f;
constexpr float kGameHudAmmoScale = 0.75f;

// The boss's health bar: hidden until the boss calls its second wave (the
// fight), then sixteen segments across the bottom middle, above the
// ammunition counter's line, one for each point of damage the boss can
// take; what the boss has lost shows in the bar's dim second colour. It leaves the screen once the boss's death has played out.
constexpr std::int32_t kGameHudBossBarId = kGameHudFirstId + 50;
constexpr std::uint32_t kGameHudBossBarColour = 0xE05020;
constexpr std::uint32_t kGameHudBossBarSpentColour = 0x2D2D51;
constexpr std::int32_t kGameHudBossBarSegments = 16;
constexpr float kGameHudBossBarX = 192.0f;
constexpr float kGameHudBossBarY = 408.0f;
constexpr float kGameHudBossBarWidth = 256.0f;
constexpr float kGameHudBossBarHeight = 16.0f;

// The sniper scope's picture (a model seen by the scope's parallel camera,
// 44 units from the screen's top to its bottom, centred): a round view of
// kGameHudScopeViewRadius units in a surround of its colour, dark hairs
// across it that stop kGameHudScopeGap short of the middle, and there a dot
// of its colour, the aim point. Beside it, in the surround's top right
// corner, "ZOOM" and the magnification the hero asked for, in the counter's
// digits ("setScopeZoom"), from kGameHudScopeZoomX, kGameHudScopeZoomY.
constexpr std::uint32_t kGameHudScopeSurroundColour = 0x0A0C0A;
constexpr std::uint32_t kGameHudScopeHairColour = 0x000000;
constexpr std::uint32_t kGameHudScopeDotColour = 0xFF2020;
constexpr float kGameHudScopeViewRadius = 20.0f;
constexpr float kGameHudScopeGap = 1.0f;
constexpr float kGameHudScopeDotRadius = 0.35f;
constexpr float kGameHudScopeUnitsHigh = 44.0f;
constexpr std::int32_t kGameHudScopeZoomId = kGameHudFirstId + 52;
constexpr std::int32_t kGameHudScopeZoomWordId = kGameHudFirstId + 53;
constexpr float kGameHudScopeZoomX = 584.0f;
constexpr float kGameHudScopeZoomY = 16.0f;

// Where the shell's text stands and what it says.
constexpr float kShellTextX = 32.0f;
constexpr float kShellTextY = 24.0f;
extern const char *const kShellText;

} // namespace sample

#endif
