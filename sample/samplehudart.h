// The HUD's pictures drawn from a real font and from shapes: the three font
// textures, the counter's digits, the four button glyphs, the weapon and
// grenade icons and the crosshairs. Every picture is white (or its colour)
// where it is drawn and clear elsewhere, its alpha the drawing's coverage,
// so that the widgets' colours tint it.
#ifndef SAMPLEHUDART_H
#define SAMPLEHUDART_H

#include <cstdint>
#include <string>

namespace sample {

// One glyph of the HUD font: the character code (Windows Western code page),
// the texture (0 "falpha", 1 "fpunc", 2 "pc_euro"), its cell and its
// advance in font units (a font unit is a pixel of a 64-pixel cell).
struct HudGlyph {
    unsigned char code;
    std::uint8_t texture;
    std::uint8_t cell;
    std::int8_t width;
};
// The glyphs drawn into the font textures (every cell that has a character
// once; '@' shares the apostrophe's cell and is not listed), and how many.
extern const HudGlyph kHudGlyphs[];
extern const int kHudGlyphCount;

// Sides of the pictures in pixels: a font cell, a cell of the counter's
// digits and of the button glyphs (both drawn 32 units a cell at scale 1,
// the buttons doubled), and the crosshairs.
constexpr int kHudGlyphCellPixels = 64;
constexpr int kHudDigitCellPixels = 32;
constexpr int kHudButtonCellPixels = 32;
constexpr int kHudIconPixels = 32;

// What each of the four button glyphs shows. The menus' hints name their
// keys through '^' (leave the menu: Escape) and '+' (choose: Return); '#'
// shows the action key and '@' crouch.
extern const char *const kHudButtonLegends[4];

// The weapon panel's weapon and grenade pictures are 128 pixels square with
// the drawing in their top-left part: a weapon 64 wide from row
// kHudWeaponPictureTop + 18 to + 50, a grenade 32 wide from row
// kHudGrenadePictureTop + 4 to + 30, clear elsewhere. The panel lifts its
// pictures 58 units when it folds and cuts off what rises above its cap,
// which hides rows 0 to 54 of a weapon picture and 0 to 50 of a grenade
// picture: drawn below those rows, the weapon in hand and the grenade kind
// stay in sight in the folded panel as well as in the open one.
constexpr int kHudPanelPicturePixels = 128;
constexpr int kHudWeaponPictureTop = 40;
constexpr int kHudGrenadePictureTop = 52;

// Writers of the pictures (PNG); each false when the font could not be read
// or the file not written. `texture` 0-2 as in HudGlyph.
bool WriteHudFontTexture(const std::string &path, int texture);
bool WriteHudDigits(const std::string &path);
bool WriteHudButtons(const std::string &path);
// Weapon picture `kind` 0-10 (2 a rocket tube, 4 a grenade launcher, the
// others rifles), grenade picture 0-3 (a frag grenade, a sticky bomb, a
// flash grenade, a small grenade), crosshair 0-4 in the colour given
// (each symmetric about the picture's centre).
bool WriteHudWeaponIcon(const std::string &path, int kind, std::uint32_t rgb);
bool WriteHudGrenadeIcon(const std::string &path, int kind, std::uint32_t rgb);
bool WriteHudCrosshair(const std::string &path, int kind, std::uint32_t rgb);

} // namespace sample

#endif
