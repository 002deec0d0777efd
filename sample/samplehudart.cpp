#include "samplehudart.h"

#include <algorithm>
#include <cmath>

#include "samplefont.h"
#include "sampletexture.h"

namespace sample {

const HudGlyph kHudGlyphs[] = {
    // "falpha": capitals in the even cells, small letters in the odd ones,
    // the digits from cell 52, then '.' and '!'.
    {'A', 0, 0, 46}, {'a', 0, 1, 34}, {'B', 0, 2, 40}, {'b', 0, 3, 42}, {'C', 0, 4, 43}, {'c', 0, 5, 34},
    {'D', 0, 6, 49}, {'d', 0, 7, 39}, {'E', 0, 8, 37}, {'e', 0, 9, 37}, {'F', 0, 10, 35}, {'f', 0, 11, 28},
    {'G', 0, 12, 46}, {'g', 0, 13, 39}, {'H', 0, 14, 45}, {'h', 0, 15, 39}, {'I', 0, 16, 18}, {'i', 0, 17, 17},
    {'J', 0, 18, 27}, {'j', 0, 19, 18}, {'K', 0, 20, 43}, {'k', 0, 21, 38}, {'L', 0, 22, 37}, {'l', 0, 23, 17},
    {'M', 0, 24, 56}, {'m', 0, 25, 57}, {'N', 0, 26, 46}, {'n', 0, 27, 39}, {'O', 0, 28, 50}, {'o', 0, 29, 40},
    {'P', 0, 30, 40}, {'p', 0, 31, 42}, {'Q', 0, 32, 50}, {'q', 0, 33, 39}, {'R', 0, 34, 41}, {'r', 0, 35, 27},
    {'S', 0, 36, 37}, {'s', 0, 37, 30}, {'T', 0, 38, 40}, {'t', 0, 39, 26}, {'U', 0, 40, 45}, {'u', 0, 41, 38},
    {'V', 0, 42, 44}, {'v', 0, 43, 37}, {'W', 0, 44, 60}, {'w', 0, 45, 54}, {'X', 0, 46, 42}, {'x', 0, 47, 36},
    {'Y', 0, 48, 42}, {'y', 0, 49, 37}, {'Z', 0, 50, 41}, {'z', 0, 51, 34}, {'0', 0, 52, 38}, {'1', 0, 53, 28},
    {'2', 0, 54, 37}, {'3', 0, 55, 36}, {'4', 0, 56, 39}, {'5', 0, 57, 36}, {'6', 0, 58, 39}, {'7', 0, 59, 38},
    {'8', 0, 60, 38}, {'9', 0, 61, 38}, {'.', 0, 62, 17}, {'!', 0, 63, 18},
    // "fpunc"
    {',', 1, 0, 17}, {'"', 1, 1, 25}, {':', 1, 2, 17}, {'+', 1, 3, 43}, {'-', 1, 4, 24}, {')', 1, 5, 21},
    {'(', 1, 6, 23}, {'$', 1, 7, 35}, {'%', 1, 8, 57}, {'#', 1, 9, 37}, {'*', 1, 10, 32}, {'\'', 1, 11, 20},
    {'?', 1, 12, 32}, {'\\', 1, 13, 26}, {'/', 1, 14, 26}, {'_', 1, 15, 38},
    // "pc_euro": accented letters of the Windows Western code page.
    {0xE4, 2, 1, 35}, {0xE1, 2, 2, 34}, {0xE0, 2, 3, 35}, {0xDA, 2, 4, 45}, {0xD9, 2, 5, 45}, {0xFC, 2, 6, 39},
    {0xFA, 2, 7, 39}, {0xC9, 2, 8, 36}, {0xE9, 2, 9, 40}, {0xE8, 2, 10, 38}, {0xEA, 2, 11, 37}, {0xE7, 2, 12, 37},
    {0xA1, 2, 13, 18}, {0xBF, 2, 14, 30}, {0xC1, 2, 15, 47}, {0xCD, 2, 16, 25}, {0xED, 2, 17, 25},
    {0xD6, 2, 18, 50}, {0xD3, 2, 19, 50}, {0xD1, 2, 20, 46}, {0xDC, 2, 21, 46}, {0xDF, 2, 22, 37},
    {0xCC, 2, 23, 19}, {0xF6, 2, 24, 40}, {0xF3, 2, 25, 41}, {0xF4, 2, 26, 40}, {0xF1, 2, 27, 39},
    {0xC0, 2, 28, 48}, {0xEE, 2, 29, 25}, {0xEF, 2, 30, 28}, {0xF2, 2, 31, 42},
};
const int kHudGlyphCount = static_cast<int>(sizeof kHudGlyphs / sizeof kHudGlyphs[0]);

const char *const kHudButtonLegends[4] = {"ESC", "E", "C", "RET"};

namespace {

// Cells per row of each font texture.
const int kFontCellsPerRow[3] = {8, 4, 8};

// The font's pixel size (pixels per em) and baseline in a cell.
struct HudFontMetrics {
    float pixels;
    int baseline;
};

// The cells' 1-pixel margin above and below the ink.
constexpr int kMargin = 1;

// Whether every glyph of the table fits a cell's height with the margins
// at `pixels` per em; the baseline below the cell's top when it does.
bool FitsCell(GlyphPainter &painter, float pixels, int *baseline) {
    int above = 0, below = 0;
    for (int i = 0; i < kHudGlyphCount; ++i) {
        int a = 0, b = 0, l = 0, r = 0;
        if (painter.Extent(kHudGlyphs[i].code, pixels, 1.0f, &a, &b, &l, &r)) {
            above = std::max(above, a);
            below = std::max(below, b);
        }
    }
    *baseline = kMargin + above;
    return above + below + 2 * kMargin <= kHudGlyphCellPixels;
}

// The largest size, in half pixels per em from 8 to 64, at which every
// glyph of the table fits a cell's height (the ink grows with the size, so
// halving the range finds it), and its baseline.
HudFontMetrics FontMetrics(GlyphPainter &painter) {
    int low = 16, high = 128; // half pixels: low fits, high does not
    int baseline = 0;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (FitsCell(painter, middle * 0.5f, &baseline)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    FitsCell(painter, low * 0.5f, &baseline);
    return {low * 0.5f, baseline};
}

// Draws the glyph into the w-unit advance from (x, baseline): centred on
// the advance, squeezed across when the font's own advance or ink is wider
// (so that it keeps to the room the table gives), and never past the
// cell's left or right edge at x and x + cellWidth.
void DrawFitted(GlyphPainter &painter, std::uint32_t code, float pixels, float width, int x, int baseline,
                int cellWidth, Coverage &into) {
    const float advance = painter.Advance(code, pixels);
    if (advance <= 0.0f) {
        return;
    }
    float squeeze = advance > width ? width / advance : 1.0f;
    int above = 0, below = 0, left = 0, right = 0;
    if (!painter.Extent(code, pixels, squeeze, &above, &below, &left, &right)) {
        return;
    }
    if (right - left > width) {
        squeeze *= width / static_cast<float>(right - left);
        painter.Extent(code, pixels, squeeze, &above, &below, &left, &right);
    }
    // The ink centred on the advance, then moved inside the cell.
    float pen = (width - static_cast<float>(left + right)) * 0.5f;
    pen = std::max(pen, static_cast<float>(-left));
    pen = std::min(pen, static_cast<float>(cellWidth - right));
    painter.Draw(code, pixels, squeeze, static_cast<float>(x) + pen, baseline, into);
}

std::uint8_t Channel(std::uint32_t rgb, int shift) { return static_cast<std::uint8_t>(rgb >> shift); }

// The coverage as a picture of one colour whose alpha is the coverage.
bool WriteCoverage(const std::string &path, const Coverage &coverage, std::uint32_t rgb) {
    return WriteShadedTexture(path, coverage.width, [&](int x, int y) {
        return RzRGBA{Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0), coverage.At(x, y)};
    });
}

// Two layers: a body and what lies on it, each in its colour, the body's
// colour where only it is drawn.
bool WriteLayers(const std::string &path, const Coverage &body, std::uint32_t bodyRgb, const Coverage &top,
                 std::uint32_t topRgb) {
    return WriteShadedTexture(path, body.width, [&](int x, int y) {
        const int b = body.At(x, y), t = top.At(x, y);
        const int alpha = std::max(b, t);
        if (alpha == 0) {
            return RzRGBA{255, 255, 255, 0};
        }
        const auto mix = [&](int shift) {
            const int under = Channel(bodyRgb, shift), over = Channel(topRgb, shift);
            return static_cast<RzUInt8>((over * t + under * (255 - t)) / 255);
        };
        return RzRGBA{mix(16), mix(8), mix(0), static_cast<RzUInt8>(alpha)};
    });
}

} // namespace

bool WriteHudFontTexture(const std::string &path, int texture) {
    if (texture < 0 || texture > 2) {
        return false;
    }
    GlyphPainter painter(HudFontFile());
    if (!painter.Ok()) {
        return false;
    }
    const HudFontMetrics metrics = FontMetrics(painter);
    const int perRow = kFontCellsPerRow[texture];
    Coverage cells(perRow * kHudGlyphCellPixels, perRow * kHudGlyphCellPixels);
    for (int i = 0; i < kHudGlyphCount; ++i) {
        const HudGlyph &g = kHudGlyphs[i];
        if (g.texture != texture) {
            continue;
        }
        const int x = g.cell % perRow * kHudGlyphCellPixels, y = g.cell / perRow * kHudGlyphCellPixels;
        // Each cell drawn alone, so that no ink strays into its neighbour.
        Coverage cell(kHudGlyphCellPixels, kHudGlyphCellPixels);
        DrawFitted(painter, g.code, metrics.pixels, g.width, 0, metrics.baseline, kHudGlyphCellPixels, cell);
        for (int cy = 0; cy < kHudGlyphCellPixels; ++cy) {
            for (int cx = 0; cx < kHudGlyphCellPixels; ++cx) {
                cells.Max(x + cx, y + cy, cell.At(cx, cy));
            }
        }
    }
    return WriteCoverage(path, cells, 0xFFFFFF);
}

bool WriteHudDigits(const std::string &path) {
    GlyphPainter painter(HudFontFile());
    if (!painter.Ok()) {
        return false;
    }
    // Four by four cells; the digits 0-9 in the first ten, 28 pixels tall.
    const int side = kHudDigitCellPixels;
    Coverage digits(4 * side, 4 * side);
    for (int d = 0; d < 10; ++d) {
        Coverage cell(side, side);
        DrawFitted(painter, static_cast<std::uint32_t>('0' + d), 38.0f, side - 2.0f, 1, side - 3, side, cell);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                digits.Max(d % 4 * side + x, d / 4 * side + y, cell.At(x, y));
            }
        }
    }
    return WriteCoverage(path, digits, 0xFFFFFF);
}

bool WriteHudButtons(const std::string &path) {
    GlyphPainter painter(HudFontFile());
    if (!painter.Ok()) {
        return false;
    }
    // Each cell a key cap: a dark rounded key with a light rim, its legend
    // in white.
    const int side = kHudButtonCellPixels;
    Coverage key(2 * side, 2 * side), legend(2 * side, 2 * side);
    for (int i = 0; i < 4; ++i) {
        const float x0 = static_cast<float>(i % 2 * side), y0 = static_cast<float>(i / 2 * side);
        const float r = 6.0f;
        FillRect(key, x0 + 1 + r, y0 + 1, x0 + side - 1 - r, y0 + side - 1);
        FillRect(key, x0 + 1, y0 + 1 + r, x0 + side - 1, y0 + side - 1 - r);
        for (float cx : {x0 + 1 + r, x0 + side - 1 - r}) {
            for (float cy : {y0 + 1 + r, y0 + side - 1 - r}) {
                FillEllipse(key, cx, cy, r, r);
            }
        }
        // The rim: a ring of the key's outline, drawn as the light layer
        // with the key's inside cut out again.
        Coverage rim(2 * side, 2 * side);
        FillRect(rim, x0 + 1, y0 + 1, x0 + side - 1, y0 + 3);
        FillRect(rim, x0 + 1, y0 + side - 3, x0 + side - 1, y0 + side - 1);
        FillRect(rim, x0 + 1, y0 + 1, x0 + 3, y0 + side - 1);
        FillRect(rim, x0 + side - 3, y0 + 1, x0 + side - 1, y0 + side - 1);
        for (std::size_t p = 0; p < rim.values.size(); ++p) {
            legend.values[p] = std::max(legend.values[p], std::min(rim.values[p], key.values[p]));
        }
        const char *text = kHudButtonLegends[i];
        const float pixels = !text[1] ? 20.0f : !text[2] ? 15.0f : 11.0f;
        float width = 0.0f;
        for (const char *c = text; *c; ++c) {
            width += std::max(painter.Advance(static_cast<unsigned char>(*c), pixels), 0.0f);
        }
        painter.DrawString(text, pixels, 1.0f, x0 + (side - width) * 0.5f, static_cast<int>(y0) + side / 2 + 7,
                           legend);
    }
    return WriteLayers(path, key, 0x303840, legend, 0xFFFFFF);
}

namespace {

// The drawing laid into the panel's picture with its top-left corner at
// (0, top).
bool WritePanelPicture(const std::string &path, const Coverage &drawing, int top, std::uint32_t rgb) {
    Coverage picture(kHudPanelPicturePixels, kHudPanelPicturePixels);
    for (int y = 0; y < drawing.height; ++y) {
        for (int x = 0; x < drawing.width; ++x) {
            picture.Max(x, top + y, drawing.At(x, y));
        }
    }
    return WriteCoverage(path, picture, rgb);
}

} // namespace

bool WriteHudWeaponIcon(const std::string &path, int kind, std::uint32_t rgb) {
    // Drawn on a 32-unit grid at twice the size.
    const float s = 2.0f;
    Coverage icon(64, 64);
    const auto poly = [&](std::vector<Point> points) {
        for (Point &p : points) {
            p = {p.x * s, p.y * s};
        }
        FillPolygon(icon, points);
    };
    if (kind == 2) {
        // A rocket tube on the shoulder: the long tube, its flared mouth,
        // the grip and the sight.
        poly({{2, 12}, {30, 12}, {30, 18}, {2, 18}});
        poly({{26, 10}, {31, 10}, {31, 20}, {26, 20}});
        poly({{12, 18}, {15, 18}, {14, 25}, {11, 25}});
        poly({{17, 9}, {21, 9}, {21, 12}, {17, 12}});
    } else if (kind == 4) {
        // A grenade launcher: a fat short barrel, drum, grip and stock.
        poly({{14, 11}, {31, 11}, {31, 17}, {14, 17}});
        FillEllipse(icon, 13 * s, 16 * s, 5 * s, 5 * s);
        poly({{9, 17}, {12, 17}, {11, 25}, {8, 25}});
        poly({{1, 13}, {9, 13}, {9, 18}, {3, 20}, {1, 20}});
    } else {
        // A rifle: barrel, body, magazine, grip and stock.
        poly({{16, 12}, {31, 12}, {31, 14}, {16, 14}});
        poly({{8, 11}, {20, 11}, {20, 17}, {8, 17}});
        poly({{15, 17}, {18, 17}, {20, 24}, {17, 24}});
        poly({{10, 17}, {13, 17}, {12, 23}, {9, 23}});
        poly({{1, 12}, {8, 12}, {8, 17}, {3, 19}, {1, 19}});
        poly({{11, 9}, {15, 9}, {15, 11}, {11, 11}});
    }
    return WritePanelPicture(path, icon, kHudWeaponPictureTop, rgb);
}

bool WriteHudGrenadeIcon(const std::string &path, int kind, std::uint32_t rgb) {
    const float s = 1.0f;
    Coverage icon(32, 32);
    const float cx = 16 * s;
    switch (kind) {
    case 1:
        // A sticky bomb: a ball with a sticky pad and a fuse.
        FillEllipse(icon, cx, 18 * s, 10 * s, 10 * s);
        FillRect(icon, 14 * s, 4 * s, 18 * s, 9 * s);
        FillEllipse(icon, 12 * s, 15 * s, 3 * s, 3 * s, true);
        break;
    case 2:
        // A flash grenade: a can with its ring and lever.
        FillRect(icon, 10 * s, 9 * s, 22 * s, 29 * s);
        FillRect(icon, 13 * s, 5 * s, 19 * s, 9 * s);
        FillRing(icon, 24 * s, 6 * s, 4 * s, 2 * s);
        FillPolygon(icon, {{19 * s, 5 * s}, {23 * s, 9 * s}, {23 * s, 20 * s}, {21 * s, 20 * s}, {21 * s, 9 * s}});
        break;
    default: {
        // A frag grenade (3 a smaller one): an egg body with grooves, its
        // head, the pin's ring and the lever.
        const float k = kind == 3 ? 0.75f : 1.0f;
        const float cy = 20 * s;
        FillEllipse(icon, cx, cy, 8 * k * s, 10 * k * s);
        for (float dy : {-4.0f, 0.0f, 4.0f}) {
            FillRect(icon, cx - 8 * k * s, cy + (dy * k - 0.6f) * s, cx + 8 * k * s, cy + (dy * k + 0.6f) * s);
            FillEllipse(icon, cx, cy + dy * k * s, 8 * k * s, 0.6f * s, true);
        }
        const float top = cy - 10 * k * s;
        FillRect(icon, cx - 3 * s, top - 4 * s, cx + 3 * s, top + 1 * s);
        FillRing(icon, cx - 6 * s, top - 4 * s, 3.5f * s, 2.0f * s);
        FillPolygon(icon, {{cx + 2 * s, top - 4 * s}, {cx + 8 * s, top}, {cx + 8 * s, cy}, {cx + 6 * s, cy},
                           {cx + 6 * s, top + 1 * s}, {cx + 2 * s, top - 2 * s}});
        break;
    }
    }
    return WritePanelPicture(path, icon, kHudGrenadePictureTop, rgb);
}

bool WriteHudCrosshair(const std::string &path, int kind, std::uint32_t rgb) {
    const float n = static_cast<float>(kHudIconPixels), c = n * 0.5f;
    Coverage mark(kHudIconPixels, kHudIconPixels);
    // Four ticks pointing at the centre, a gap around it, each 2 pixels wide
    // on whole pixels (so that the picture stays symmetric).
    const float gap = kind == 1 ? 3.0f : 5.0f;
    const float reach = kind == 3 ? c - 4.0f : 1.0f;
    FillRect(mark, c - 1, reach, c + 1, c - gap);
    FillRect(mark, c - 1, c + gap, c + 1, n - reach);
    FillRect(mark, reach, c - 1, c - gap, c + 1);
    FillRect(mark, c + gap, c - 1, n - reach, c + 1);
    if (kind == 1 || kind == 4) {
        FillRect(mark, c - 1, c - 1, c + 1, c + 1);
    }
    if (kind == 2 || kind == 3) {
        FillRing(mark, c, c, c - 4.0f, c - 6.0f);
    }
    return WriteCoverage(path, mark, rgb);
}

} // namespace sample
