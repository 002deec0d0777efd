// The HUD's bitmap font: three textures of square glyph cells ("falpha" the
// letters and digits, "fpunc" punctuation and the two special marks,
// "pc_euro" accented letters) and the table that gives every character code
// its cell, its texture and how far it advances the pen.
#ifndef HUDFONT_H
#define HUDFONT_H

#include <cstdint>

struct RzNamedTexture;

enum : std::int32_t {
    HUD_FONT_TEXTURES = 3,
    HUD_FONT_ALPHA = 0,   // "falpha"
    HUD_FONT_PUNCT = 1,   // "fpunc"
    HUD_FONT_EURO = 2,    // "pc_euro"
    HUD_FONT_NO_GLYPH = 64,
};

// Per unsigned character code: glyph cell (HUD_FONT_NO_GLYPH: none), the
// texture the cell lies in, and the advance in font units.
struct HudFontTable {
    std::uint8_t cell[256];
    std::uint8_t texture[256];
    std::int8_t width[256];
};
const HudFontTable &HudFontGlyphs();

// A font as its users hold it: the textures (any may be null), the table's
// three columns, how many cells a texture has per row and column, and the
// line height in font units.
struct HudFont {
    RzNamedTexture *textures[HUD_FONT_TEXTURES];
    const std::uint8_t *cells;
    const std::uint8_t *textureOf;
    const std::int8_t *widths;
    std::int32_t rowDivisor[HUD_FONT_TEXTURES];
    std::int32_t columnModulus[HUD_FONT_TEXTURES];
    float lineHeight;
};

// The font with no textures (each user copies it).
HudFont HudFontTemplate();
// The template with its textures: "falpha" and "fpunc" by name, "pc_euro"
// from the interface pictures. Missing ones stay null (and are logged).
void HudFontLoad(HudFont *font);
// Loads the textures that are still null.
void HudFontLoadMissing(HudFont *font);
// Drops the font's references to its textures and nulls them.
void HudFontRelease(HudFont *font);

#endif
