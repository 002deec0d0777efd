// The crack pattern of generated panes: exact corners, edge and inner
// points within their share, the same pattern at the same place, an empty
// circumcircle for every triangle, and grids clamped to 2-16.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "fwmath.h"
#include "glasspanepattern.h"

namespace {

struct Pattern {
    std::vector<GlassPanePoint> points;
    std::vector<GlassPaneTriangle> triangles;
};

Pattern Build(int columns, int rows, float regularity, std::uint32_t seed) {
    columns = GlassPaneClampGrid(columns);
    rows = GlassPaneClampGrid(rows);
    GameRandomState = seed;
    Pattern p;
    p.points.resize(columns * rows);
    GlassPaneGridPoints(columns, rows, regularity, 20.0f, 10.0f, p.points.data());
    p.triangles.resize(2 * columns * rows);
    p.triangles.resize(
        GlassPaneTriangulate(p.points.data(), static_cast<int>(p.points.size()), p.triangles.data(),
                             static_cast<int>(p.triangles.size())));
    return p;
}

// Strictly inside the circumcircle, by squared distances to the centre
// (an independent check from the determinant the code uses).
bool StrictlyInside(const GlassPanePoint &a, const GlassPanePoint &b, const GlassPanePoint &c,
                    const GlassPanePoint &d) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
    const double den = 2.0 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) +
                       (cx * cx + cy * cy) * (ay - by)) / den;
    const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) +
                       (cx * cx + cy * cy) * (bx - ax)) / den;
    const double r2 = (ax - ux) * (ax - ux) + (ay - uy) * (ay - uy);
    const double d2 = (d.x - ux) * (d.x - ux) + (d.y - uy) * (d.y - uy);
    return d2 < r2 * (1.0 - 1e-9);
}

TEST(GlassPanePattern, ThreeByThreeAtHalfRegularity) {
    const Pattern p = Build(3, 3, 0.5f, 0x4479C000u);
    ASSERT_EQ(p.points.size(), 9u);
    const int corners[4] = {0, 2, 6, 8};
    const float cornerU[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const float cornerV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.points[corners[i]].u, cornerU[i]) << i;
        EXPECT_EQ(p.points[corners[i]].v, cornerV[i]) << i;
        EXPECT_EQ(p.points[corners[i]].x, (cornerU[i] - 0.5f) * 20.0f) << i;
        EXPECT_EQ(p.points[corners[i]].y, (cornerV[i] - 0.5f) * 10.0f) << i;
    }
    // Edge midpoints: on their edge, free within 0.25..0.75 along it.
    EXPECT_EQ(p.points[1].v, 0.0f);
    EXPECT_EQ(p.points[7].v, 1.0f);
    EXPECT_EQ(p.points[3].u, 0.0f);
    EXPECT_EQ(p.points[5].u, 1.0f);
    for (float share : {p.points[1].u, p.points[7].u, p.points[3].v, p.points[5].v, p.points[4].u, p.points[4].v}) {
        EXPECT_GE(share, 0.25f);
        EXPECT_LT(share, 0.75f);
    }
    ASSERT_GE(p.triangles.size(), 8u);
    for (const GlassPaneTriangle &t : p.triangles) {
        EXPECT_LT(t.a, t.b);
        EXPECT_LT(t.b, t.c);
        for (int d = 0; d < 9; ++d) {
            if (d != t.a && d != t.b && d != t.c) {
                EXPECT_FALSE(StrictlyInside(p.points[t.a], p.points[t.b], p.points[t.c], p.points[d]));
            }
        }
    }
    // The same place (seed) gives the same pattern.
    const Pattern again = Build(3, 3, 0.5f, 0x4479C000u);
    ASSERT_EQ(again.triangles.size(), p.triangles.size());
    for (std::size_t i = 0; i < p.points.size(); ++i) {
        EXPECT_EQ(again.points[i].x, p.points[i].x);
        EXPECT_EQ(again.points[i].y, p.points[i].y);
    }
    for (std::size_t i = 0; i < p.triangles.size(); ++i) {
        EXPECT_EQ(again.triangles[i].a, p.triangles[i].a);
        EXPECT_EQ(again.triangles[i].b, p.triangles[i].b);
        EXPECT_EQ(again.triangles[i].c, p.triangles[i].c);
    }
}

TEST(GlassPanePattern, GridCountsAreClamped) {
    const struct {
        int in;
        int out;
    } cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {9, 9}, {16, 16}, {17, 16}, {1000, 16}};
    for (const auto &c : cases) {
        EXPECT_EQ(GlassPaneClampGrid(c.in), c.out) << c.in;
    }
}

TEST(GlassPanePattern, LargestGridReturnsPromptly) {
    const auto start = std::chrono::steady_clock::now();
    const Pattern p = Build(1000, 1000, 0.3f, 777u);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(p.points.size(), 256u);
    EXPECT_GT(p.triangles.size(), 400u);
    EXPECT_LT(seconds, 20.0);
}

TEST(GlassPanePattern, CocircularGridStopsAtCapacity) {
    // Regularity 1 puts every point on an even grid: each cell's four corners
    // lie on one circle and all four of its triangles qualify.
    // On a 5 × 5 grid the 16 cells give 64 such triangles, past the room for
    // 2 × 5 × 5.
    const Pattern p = Build(5, 5, 1.0f, 1u);
    EXPECT_EQ(p.triangles.size(), 50u);
    // A grid of 1 × 1 is a 2 × 2 one: its four corners, all four triangles.
    const Pattern tiny = Build(1, 1, 1.0f, 1u);
    EXPECT_EQ(tiny.points.size(), 4u);
    EXPECT_EQ(tiny.triangles.size(), 4u);
}

} // namespace
