/*
 * Scatters points over a rectangle and joins them into a Delaunay triangulation, the crack pattern
 * of a pane. The grid size is clamped first, then the points are laid row by row from the random
 * generator, and last the triples whose circle holds no other point become triangles. The same
 * generator state and numbers give the same pattern.
 */
#include "glasspanepattern.h"

#include "gamerandom.h"

namespace {

const float kGeneratorScale = 1.0f / 139968.0f;

// Twice the signed area of (a, b, c): positive when counter-clockwise.
double Orientation(const GlassPanePoint &a, const GlassPanePoint &b, const GlassPanePoint &c) {
    // Widened to double before subtracting, so nearly collinear points lose less precision. (0,
    // 0), (1, 0), (0, 1) gives 1.
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

// Positive when d lies strictly inside the circle through the
// counter-clockwise triangle (a, b, c).
double InCircle(const GlassPanePoint &a, const GlassPanePoint &b, const GlassPanePoint &c, const GlassPanePoint &d) {
    // Taking coordinates relative to d reduces the test to a 3 by 3 determinant. For the triangle
    // (0, 0), (1, 0), (0, 1) and d at (0.5, 0.5) it gives 0.5, so d is inside.
    const double adx = static_cast<double>(a.x) - d.x, ady = static_cast<double>(a.y) - d.y;
    const double bdx = static_cast<double>(b.x) - d.x, bdy = static_cast<double>(b.y) - d.y;
    const double cdx = static_cast<double>(c.x) - d.x, cdy = static_cast<double>(c.y) - d.y;
    const double ad = adx * adx + ady * ady;
    const double bd = bdx * bdx + bdy * bdy;
    const double cd = cdx * cdx + cdy * cdy;
    return adx * (bdy * cd - bd * cdy) - ady * (bdx * cd - bd * cdx) + ad * (bdx * cdy - bdy * cdx);
}

} // namespace

int GlassPaneClampGrid(int n) {
    if (n < kGlassPaneMinGrid) {
        return kGlassPaneMinGrid;
    }
    return n > kGlassPaneMaxGrid ? kGlassPaneMaxGrid : n;
}

void GlassPaneGridPoints(int columns, int rows, float regularity, float width, float height, GlassPanePoint *out) {
    for (int i = 0; i < rows; ++i) {
        // Border points ignore the random part, so the outline stays a full rectangle. Both
        // divisions below need at least two rows and columns.
        const float my = (i == 0 || i == rows - 1) ? 1.0f : regularity;
        for (int j = 0; j < columns; ++j) {
            const float mx = (j == 0 || j == columns - 1) ? 1.0f : regularity;
            // Both numbers are drawn even where the border discards them, so regularity does not
            // shift the sequence for later points.
            const float first = static_cast<float>(RandomNext()) * kGeneratorScale;
            const float second = static_cast<float>(RandomNext()) * kGeneratorScale;
            // With 5 columns, j = 2, regularity 0.5 and a draw of 0.2, u is 0.1 + 0.25 = 0.35; a
            // width of 10 then puts x at -1.5.
            const float u = first * (1.0f - mx) + mx * static_cast<float>(j) / static_cast<float>(columns - 1);
            const float v = second * (1.0f - my) + my * static_cast<float>(i) / static_cast<float>(rows - 1);
            GlassPanePoint &p = out[j + i * columns];
            p.x = (u - 0.5f) * width;
            p.y = (v - 0.5f) * height;
            p.u = u;
            p.v = v;
        }
    }
}

int GlassPaneTriangulate(const GlassPanePoint *points, int count, GlassPaneTriangle *out, int capacity) {
    int found = 0;
    for (int a = 0; a < count; ++a) {
        for (int b = a + 1; b < count; ++b) {
            for (int c = b + 1; c < count; ++c) {
                const double turn = Orientation(points[a], points[b], points[c]);
                // Collinear points, such as three on one border, have no circle.
                if (turn == 0.0) {
                    continue;
                }
                // The in-circle sign needs a counter-clockwise triple.
                const GlassPanePoint &p0 = points[a];
                const GlassPanePoint &p1 = turn > 0.0 ? points[b] : points[c];
                const GlassPanePoint &p2 = turn > 0.0 ? points[c] : points[b];
                bool empty = true;
                for (int d = 0; d < count && empty; ++d) {
                    // Points exactly on the circle do not reject the triangle.
                    if (d != a && d != b && d != c && InCircle(p0, p1, p2, points[d]) > 0.0) {
                        empty = false;
                    }
                }
                if (!empty) {
                    continue;
                }
                if (found == capacity) {
                    return found;
                }
                // The indices keep a < b < c, not the counter-clockwise order, so users must allow
                // for either winding.
                out[found].a = static_cast<std::uint16_t>(a);
                out[found].b = static_cast<std::uint16_t>(b);
                out[found].c = static_cast<std::uint16_t>(c);
                ++found;
            }
        }
    }
    return found;
}
