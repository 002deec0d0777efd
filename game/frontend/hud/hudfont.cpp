/*
 * Builds one character table on first use and hands out fonts that point into it while carrying
 * their own textures. A user takes the template, has its textures loaded by name, and releases
 * them when done. The table's columns are shared by all fonts and last until the program ends, so
 * a font never frees them. Loading can be repeated: textures already present are kept and the
 * missing ones are tried again.
 */
#include "hudfont.h"

#include "batextur.h"
#include "fwlog.h"
#include "uitexture.h"

namespace {

struct Glyph {
    unsigned char code;
    std::uint8_t texture;
    std::uint8_t cell;
    std::int8_t width;
};

// The steps overlap on purpose, later ones winning: defaults for all 256 codes first, then the
// blanks, then the codes with a glyph. A code no step names keeps HUD_FONT_NO_GLYPH and an advance
// of 64.
HudFontTable BuildTable() {
    HudFontTable t;
    for (int c = 0; c < 256; ++c) {
        t.cell[c] = HUD_FONT_NO_GLYPH;
        t.texture[c] = HUD_FONT_ALPHA;
        t.width[c] = 64;
    }
    // Control codes and the blank advance half a cell.
    for (int c = 0; c <= 32; ++c) {
        if (c != 3 && c != 4) {
            t.width[c] = 32;
        }
    }
    static const std::int8_t digits[10] = {38, 28, 37, 36, 39, 36, 39, 38, 38, 38};
    for (int i = 0; i < 10; ++i) {
        // Digits follow the 52 letter cells: '0' is cell 52 and '9' cell 61. '.' and '!' below
        // take 62 and 63, which fills the 8 by 8 cells of "falpha".
        t.cell['0' + i] = static_cast<std::uint8_t>(52 + i);
        t.width['0' + i] = digits[i];
    }
    static const std::int8_t upper[26] = {46, 40, 43, 49, 37, 35, 46, 45, 18, 27, 43, 37, 56,
                                          46, 50, 40, 50, 41, 37, 40, 45, 44, 60, 42, 42, 41};
    static const std::int8_t lower[26] = {34, 42, 34, 39, 37, 28, 39, 39, 17, 18, 38, 17, 57,
                                          39, 40, 42, 39, 27, 30, 26, 38, 37, 54, 36, 37, 34};
    for (int i = 0; i < 26; ++i) {
        // Upper and lower case alternate in the texture: 'A' is cell 0, 'a' 1, 'B' 2 and 'z' 51.
        t.cell['A' + i] = static_cast<std::uint8_t>(2 * i);
        t.width['A' + i] = upper[i];
        t.cell['a' + i] = static_cast<std::uint8_t>(2 * i + 1);
        t.width['a' + i] = lower[i];
    }
    // Cells count from 0 within their own texture. The last entry, 0xC4, reuses cell 0 of
    // "falpha", the 'A', with its own advance of 47.
    static const Glyph others[] = {
        {'!', 0, 63, 18},  {'.', 0, 62, 17},  {3, 1, 9, 37},     {4, 1, 7, 60},     {',', 1, 0, 17},
        {'"', 1, 1, 25},   {':', 1, 2, 17},   {'+', 1, 3, 43},   {'-', 1, 4, 24},   {')', 1, 5, 21},
        {'(', 1, 6, 23},   {'$', 1, 7, 35},   {'%', 1, 8, 57},   {'#', 1, 9, 37},   {'*', 1, 10, 32},
        {'\'', 1, 11, 20}, {'@', 1, 11, 1},   {'?', 1, 12, 32},  {'\\', 1, 13, 26}, {'/', 1, 14, 26},
        {'_', 1, 15, 38},  {0xE4, 2, 1, 35},  {0xE1, 2, 2, 34},  {0xE0, 2, 3, 35},  {0xDA, 2, 4, 45},
        {0xD9, 2, 5, 45},  {0xFC, 2, 6, 39},  {0xFA, 2, 7, 39},  {0xC9, 2, 8, 36},  {0xE9, 2, 9, 40},
        {0xE8, 2, 10, 38}, {0xEA, 2, 11, 37}, {0xE7, 2, 12, 37}, {0xA1, 2, 13, 18}, {0xBF, 2, 14, 30},
        {0xC1, 2, 15, 47}, {0xCD, 2, 16, 25}, {0xED, 2, 17, 25}, {0xD6, 2, 18, 50}, {0xD3, 2, 19, 50},
        {0xD1, 2, 20, 46}, {0xDC, 2, 21, 46}, {0xDF, 2, 22, 37}, {0xCC, 2, 23, 19}, {0xF6, 2, 24, 40},
        {0xF3, 2, 25, 41}, {0xF4, 2, 26, 40}, {0xF1, 2, 27, 39}, {0xC0, 2, 28, 48}, {0xEE, 2, 29, 25},
        {0xEF, 2, 30, 28}, {0xF2, 2, 31, 42}, {0xC4, 0, 0, 47},
    };
    for (const Glyph &g : others) {
        t.cell[g.code] = g.cell;
        t.texture[g.code] = g.texture;
        t.width[g.code] = g.width;
    }
    // The grave accent is the cursor escape: it takes no room.
    t.width[0x60] = 0;
    return t;
}

const char *const kTextureNames[HUD_FONT_TEXTURES] = {"falpha", "fpunc", "pc_euro"};

} // namespace

const HudFontTable &HudFontGlyphs() {
    static const HudFontTable table = BuildTable();
    return table;
}

HudFont HudFontTemplate() {
    const HudFontTable &t = HudFontGlyphs();
    // The 4 belongs to "fpunc": 4 by 4 cells, so its cell numbers must stay below 16.
    return HudFont{{nullptr, nullptr, nullptr}, t.cell, t.texture, t.width, {8, 4, 8}, {8, 4, 8}, 64.0f};
}

void HudFontLoadMissing(HudFont *font) {
    for (std::int32_t i = 0; i < HUD_FONT_TEXTURES; ++i) {
        if (font->textures[i]) {
            continue;
        }
        // The accented letters are an interface picture, the others live in
        // the level's texture dictionaries.
        font->textures[i] = i == HUD_FONT_EURO ? LoadUiTexture(kTextureNames[i])
                                               : RzNamedTextureLoad(kTextureNames[i], nullptr);
        if (!font->textures[i]) {
            LogPrintf(LOG_WARNING, "HUD: no font texture \"%s\"", kTextureNames[i]);
        }
    }
}

// Overwrites the font without releasing anything, so it must not hold textures yet.
void HudFontLoad(HudFont *font) {
    *font = HudFontTemplate();
    HudFontLoadMissing(font);
}

void HudFontRelease(HudFont *font) {
    // Taken by reference so that the null lands in the font; a second release then does nothing.
    for (RzNamedTexture *&texture : font->textures) {
        if (texture) {
            RzNamedTextureRelease(texture);
            texture = nullptr;
        }
    }
}
