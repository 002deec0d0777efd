// The sample generator's drawing of glyphs and small shapes into coverage
// grids: glyphs from a TrueType font file through FreeType (unhinted, so
// the same pixels come out wherever the same FreeType version runs), shapes
// (polygons, ellipses) with 4 × 4 samples a pixel. The HUD's fonts, button
// glyphs, icons and crosshairs are drawn with it.
#ifndef SAMPLEFONT_H
#define SAMPLEFONT_H

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

// A width × height grid of coverage, 0 (empty) to 255 (full), row by row.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;

    Coverage(int w, int h) : width(w), height(h), values(static_cast<std::size_t>(w) * h, 0) {}
    std::uint8_t At(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : values[static_cast<std::size_t>(y) * width + x];
    }
    // Keeps the larger of the value there and v; outside the grid nothing.
    void Max(int x, int y, int v);
    // Takes v away from the value there (not below 0): cuts a shape out.
    void Cut(int x, int y, int v);
};

// Where the bold DejaVu Sans font (Debian's fonts-dejavu-core) lies, as a
// path this platform's file functions open.
const char *HudFontFile();

// A font face read from a file, sized in pixels per em for each call.
class GlyphPainter {
public:
    // Reads the whole file and opens its first face; Ok() says whether it
    // worked.
    explicit GlyphPainter(const std::string &fontPath);
    ~GlyphPainter();
    GlyphPainter(const GlyphPainter &) = delete;
    GlyphPainter &operator=(const GlyphPainter &) = delete;

    bool Ok() const { return face_ != nullptr; }
    // The pen's advance after the character (a Unicode code point) at
    // `pixels` per em, squeezed across by xScale, in pixels; -1 when the
    // font has no glyph for it.
    float Advance(std::uint32_t code, float pixels, float xScale = 1.0f);
    // How far the glyph's ink reaches above and below the baseline (whole
    // pixels) and its left and right ends from the pen; false without a
    // glyph.
    bool Extent(std::uint32_t code, float pixels, float xScale, int *above, int *below, int *left, int *right);
    // Draws the glyph with its pen at (x, baseline) of the grid, squeezed
    // across by xScale (1: the font's shape); ink outside the grid is lost.
    // False without a glyph.
    bool Draw(std::uint32_t code, float pixels, float xScale, float x, int baseline, Coverage &into);
    // Draws a string of Latin-1 characters from its pen, each after the
    // other's advance; returns the pen's end.
    float DrawString(const char *text, float pixels, float xScale, float x, int baseline, Coverage &into);

private:
    bool Load(std::uint32_t code, float pixels, float xScale, float x, bool render);

    void *library_ = nullptr; // FT_Library
    void *face_ = nullptr;    // FT_Face
    std::vector<unsigned char> file_;
};

// Shapes in grid pixels (the grid's pixel (i, j) spans [i, i + 1) ×
// [j, j + 1)), each sampled 4 × 4 times a pixel.
struct Point {
    float x;
    float y;
};
// A polygon (either winding, non-zero rule).
void FillPolygon(Coverage &into, const std::vector<Point> &points);
// The rectangle from (x0, y0) to (x1, y1).
void FillRect(Coverage &into, float x0, float y0, float x1, float y1);
// An ellipse of centre (cx, cy) and half axes rx, ry; `cut` takes it out of
// what is there instead.
void FillEllipse(Coverage &into, float cx, float cy, float rx, float ry, bool cut = false);
// A ring between two ellipses of the same centre.
void FillRing(Coverage &into, float cx, float cy, float outer, float inner);

} // namespace sample

#endif
