/*
 * Turns font outlines and simple shapes into 8-bit coverage. Glyphs go through GlyphPainter: its
 * constructor loads the font, Load leaves one glyph in the face's shared slot, and the calling
 * method reads that slot before the next load replaces it. Shapes go through Sample, which tests
 * points against a predicate supplied by the fill function. Both paths write through Coverage's
 * Max, or Cut for a shape taken away, so drawing outside the grid is harmless and overlapping ink
 * never adds up.
 */
#include "samplefont.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace sample {

namespace {

constexpr int kSamples = 4; // per pixel side

FT_Face Face(void *face) { return static_cast<FT_Face>(face); }

// Counts, for each pixel, how many of its 4 × 4 samples `inside` holds for,
// and keeps coverage where it grows (or takes it away with `cut`).
template <typename Inside>
void Sample(Coverage &into, int x0, int y0, int x1, int y1, bool cut, Inside inside) {
    // Clipping first keeps the loops on the grid; a shape wholly outside leaves an empty range.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, into.width - 1);
    y1 = std::min(y1, into.height - 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    hits += inside(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples) ? 1 : 0;
                }
            }
            // Adding half the divisor rounds to nearest: 8 hits of 16 give (2040 + 8) / 16 = 128,
            // and 16 hits give exactly 255.
            const int v = (hits * 255 + kSamples * kSamples / 2) / (kSamples * kSamples);
            if (cut) {
                into.Cut(x, y, v);
            } else {
                into.Max(x, y, v);
            }
        }
    }
}

} // namespace

const char *HudFontFile() { return SAMPLE_HUD_FONT_FILE; }

void Coverage::Max(int x, int y, int v) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    std::uint8_t &here = values[static_cast<std::size_t>(y) * width + x];
    // Two shapes that each half cover a pixel leave 128 here, not 255. The cap at 255 keeps the
    // narrowing cast from wrapping.
    here = static_cast<std::uint8_t>(std::max<int>(here, std::min(v, 255)));
}

void Coverage::Cut(int x, int y, int v) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    std::uint8_t &here = values[static_cast<std::size_t>(y) * width + x];
    here = static_cast<std::uint8_t>(std::max(here - v, 0));
}

GlyphPainter::GlyphPainter(const std::string &fontPath) {
    // Only a regular file is read (reading a folder as a stream throws).
    std::error_code error;
    if (!std::filesystem::is_regular_file(fontPath, error)) {
        return;
    }
    const std::uintmax_t size = std::filesystem::file_size(fontPath, error);
    // The error is tested first because a failed file_size returns the largest value, not a size.
    // Files above 64 MiB are refused.
    if (error || size == 0 || size > (64u << 20)) {
        return;
    }
    file_.resize(static_cast<std::size_t>(size));
    std::ifstream in(fontPath, std::ios::binary);
    if (!in.read(reinterpret_cast<char *>(file_.data()), static_cast<std::streamsize>(file_.size()))) {
        file_.clear();
        return;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return;
    }
    // Stored before the face is opened, so the destructor still frees the library if that fails.
    library_ = library;
    FT_Face face = nullptr;
    // FreeType reads from this buffer without copying it, so file_ must stay unchanged for as long
    // as the face lives.
    if (FT_New_Memory_Face(library, file_.data(), static_cast<FT_Long>(file_.size()), 0, &face) != 0) {
        return;
    }
    face_ = face;
}

GlyphPainter::~GlyphPainter() {
    // The face goes before the library that owns it; file_, a member, is destroyed only after this
    // body has run.
    if (face_) {
        FT_Done_Face(Face(face_));
    }
    if (library_) {
        FT_Done_FreeType(static_cast<FT_Library>(library_));
    }
}

bool GlyphPainter::Load(std::uint32_t code, float pixels, float xScale, float x, bool render) {
    if (!face_) {
        return false;
    }
    FT_Face face = Face(face_);
    // Index 0 is the font's missing-glyph entry, so it counts as failure. Sizes are in 1/64 point,
    // and at 72 dpi a point is one pixel: 20 pixels pass as 1280.
    if (FT_Get_Char_Index(face, code) == 0 ||
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64.0f)), 72, 72) != 0) {
        return false;
    }
    // The squeeze, and the pen's fraction of a pixel, as FreeType's own
    // transform: the outline is placed before it is drawn.
    FT_Matrix matrix = {static_cast<FT_Fixed>(std::lround(xScale * 65536.0f)), 0, 0, 0x10000};
    // Only the fraction of x goes here, in 1/64 pixel; Draw adds the whole part. With floor, x =
    // -0.25 splits into -1 and 0.75, giving 48.
    FT_Vector delta = {static_cast<FT_Pos>(std::lround((x - std::floor(x)) * 64.0f)), 0};
    FT_Set_Transform(face, &matrix, &delta);
    const FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | (render ? FT_LOAD_RENDER : 0);
    const bool ok = FT_Load_Char(face, code, flags) == 0;
    // The transform belongs to the face and would otherwise carry over to later loads. The glyph
    // already in the slot keeps its result.
    FT_Set_Transform(face, nullptr, nullptr);
    // Draw reads one byte per pixel, hence the grey check. A blank glyph such as a space has no
    // buffer and still succeeds.
    return ok && (!render || face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ||
                  face->glyph->bitmap.buffer == nullptr);
}

float GlyphPainter::Advance(std::uint32_t code, float pixels, float xScale) {
    if (!Load(code, pixels, xScale, 0.0f, false)) {
        return -1.0f;
    }
    // The advance is in 1/64 pixel and already squeezed, since the transform's matrix applies to
    // it too.
    return static_cast<float>(Face(face_)->glyph->advance.x) / 64.0f;
}

bool GlyphPainter::Extent(std::uint32_t code, float pixels, float xScale, int *above, int *below, int *left,
                          int *right) {
    if (!Load(code, pixels, xScale, 0.0f, true)) {
        return false;
    }
    const FT_GlyphSlot slot = Face(face_)->glyph;
    *above = slot->bitmap_top;
    *below = static_cast<int>(slot->bitmap.rows) - slot->bitmap_top;
    *left = slot->bitmap_left;
    *right = slot->bitmap_left + static_cast<int>(slot->bitmap.width);
    return true;
}

bool GlyphPainter::Draw(std::uint32_t code, float pixels, float xScale, float x, int baseline, Coverage &into) {
    if (!Load(code, pixels, xScale, x, true)) {
        return false;
    }
    const FT_GlyphSlot slot = Face(face_)->glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    // Uses the same floor as Load, so whole and fractional parts add up to x.
    const int left = static_cast<int>(std::floor(x)) + slot->bitmap_left;
    const int top = baseline - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // Rows are pitch bytes apart, which can differ from the width; the signed cast keeps a
        // negative pitch valid.
        const unsigned char *line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            into.Max(left + static_cast<int>(column), top + static_cast<int>(row), line[column]);
        }
    }
    return true;
}

float GlyphPainter::DrawString(const char *text, float pixels, float xScale, float x, int baseline,
                               Coverage &into) {
    for (const char *c = text; *c; ++c) {
        // Without the unsigned step, a character such as 0xE9 could turn negative and become a
        // huge code instead of 233.
        const std::uint32_t code = static_cast<unsigned char>(*c);
        const float advance = Advance(code, pixels, xScale);
        // A character that cannot be loaded is skipped and leaves the pen where it was.
        if (advance < 0.0f) {
            continue;
        }
        Draw(code, pixels, xScale, x, baseline, into);
        x += advance;
    }
    return x;
}

void FillPolygon(Coverage &into, const std::vector<Point> &points) {
    if (points.size() < 3) {
        return;
    }
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Point &p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // The non-zero winding number of the point: edges crossing the
    // horizontal line through it, left of it, counted by direction.
    const auto inside = [&](float x, float y) {
        int winding = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point &a = points[i];
            const Point &b = points[(i + 1) % points.size()];
            // Counting just one end of an edge as on the line makes a shared corner count once,
            // and skips horizontal edges, which would divide by zero below.
            if ((a.y <= y) == (b.y <= y)) {
                continue;
            }
            const float crossX = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
            if (crossX < x) {
                // For the rectangle (0, 0) to (4, 4) and the point (2.125, 1.125), only the left
                // edge lies to the left; it runs from y 4 to 0, so the winding is -1: inside.
                winding += b.y > a.y ? 1 : -1;
            }
        }
        return winding != 0;
    };
    // The far bounds are inclusive: an edge at exactly x = 4 also visits pixel 4, where no sample
    // hits and nothing changes.
    Sample(into, static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), static_cast<int>(x1),
           static_cast<int>(y1), false, inside);
}

void FillRect(Coverage &into, float x0, float y0, float x1, float y1) {
    FillPolygon(into, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

void FillEllipse(Coverage &into, float cx, float cy, float rx, float ry, bool cut) {
    // The test below divides by both half axes.
    if (rx <= 0.0f || ry <= 0.0f) {
        return;
    }
    Sample(into, static_cast<int>(std::floor(cx - rx)), static_cast<int>(std::floor(cy - ry)),
           static_cast<int>(cx + rx), static_cast<int>(cy + ry), cut, [&](float x, float y) {
               const float u = (x - cx) / rx, v = (y - cy) / ry;
               return u * u + v * v <= 1.0f;
           });
}

void FillRing(Coverage &into, float cx, float cy, float outer, float inner) {
    Sample(into, static_cast<int>(std::floor(cx - outer)), static_cast<int>(std::floor(cy - outer)),
           static_cast<int>(cx + outer), static_cast<int>(cy + outer), false, [&](float x, float y) {
               const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
               // Comparing squares avoids a root; an inner radius of 0 gives a full disc.
               return d <= outer * outer && d >= inner * inner;
           });
}

} // namespace sample
