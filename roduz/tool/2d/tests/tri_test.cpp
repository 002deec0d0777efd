// Triangulation of closed outlines: the cut order on a square, complete
// covers of convex, concave and self-touching outlines, outlines that give
// no triangles, a large outline, and memory failures.
#include <cmath>
#include <memory>
#include <vector>

#include "t2dtest.h"

namespace {

using t2dtest::Toolkit2dTest;

// Checks Rzt2dTriangulate against known outlines by counting triangles and adding up their areas.
// Triangulate turns a list of points into a closed path, hands over a marked index buffer and
// returns path, count and buffer together, and the tests map the indices back to the points they
// passed in. Cross and Area give signed areas in double, so a reversed triangle shows up as a
// negative value. This marker fills the buffer first, which lets a test tell entries that were
// written from entries left alone.
const RzUInt32 kUntouched = 0xDEADBEEFu;

// A closed locked sub-path through the points (the closing vertex repeats
// the first).
Rzt2dPath *ClosedOutline(const std::vector<RzV2d> &points) {
    Rzt2dPath *path = Rzt2dPathCreate();
    // points must not be empty, as the first one is read without a check.
    Rzt2dPathMoveto(path, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) Rzt2dPathLineto(path, points[i].x, points[i].y);
    Rzt2dPathClose(path);
    return Rzt2dPathLock(path);
}

// Twice the signed area of triangle a, b, c, positive when they turn counter-clockwise: (0,0),
// (1,0), (1,1) gives 1.
double Cross(const RzV2d &a, const RzV2d &b, const RzV2d &c) {
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

// Shoelace sum over the edges, the modulo joining the last point to the first. The
// counter-clockwise unit square sums to 2 and returns 1.
double Area(const std::vector<RzV2d> &p) {
    double twice = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const RzV2d &a = p[i], &b = p[(i + 1) % p.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return twice / 2;
}

struct Triangulated {
    Rzt2dPath *path;  // the outline, for inside tests
    RzInt32 triangles;
    std::vector<RzUInt32> indices;  // the whole buffer, 3·(m − 3) entries
};

// The caller destroys out.path.
Triangulated Triangulate(const std::vector<RzV2d> &points) {
    Triangulated out;
    out.path = ClosedOutline(points);
    RzInt32 m = out.path->count;
    // Four points make m = 5 and so 6 entries, two triangles. The test on m keeps a short path
    // from turning a negative size into a huge one.
    out.indices.assign(m > 3 ? 3 * (m - 3) : 0, kUntouched);
    // The count starts at -1, so a 0 seen later was really stored by the call.
    Rzt2dTriangulation result = {-1};
    EXPECT_EQ(Rzt2dTriangulate(out.path, &result, out.indices.data()), out.path);
    out.triangles = result.triangleCount;
    return out;
}

// The ring starts at its last node, so the first corner tried is 3, 0, 1. It is convex and vertex
// 2 lies beyond its diagonal, so the square is split along 3-1. The split-off piece 3, 1, 2 is
// written first, then the rest as 1, 3, 0.
TEST_F(Toolkit2dTest, SquareIsCutAtItsFirstConvexCorner) {
    Triangulated t = Triangulate({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    Rzt2dPathDestroy(t.path);
    ASSERT_EQ(t.triangles, 2);
    EXPECT_EQ(t.indices, (std::vector<RzUInt32>{3, 1, 2, 1, 3, 0}));
}

// Makes 2 · points vertices counter-clockwise, starting on the outer radius and alternating with
// the inner one.
std::vector<RzV2d> Star(int points, RzReal inner, RzReal outer) {
    std::vector<RzV2d> p;
    for (int i = 0; i < 2 * points; ++i) {
        double angle = 3.14159265358979 * i / points;
        RzReal r = i % 2 ? inner : outer;
        p.push_back({static_cast<RzReal>(r * std::cos(angle)), static_cast<RzReal>(r * std::sin(angle))});
    }
    return p;
}

// Every outline is covered exactly: n − 2 counter-clockwise triangles, each
// inside the outline (or of no area), whose areas add up to the outline's.
TEST_F(Toolkit2dTest, OutlinesAreCoveredByCounterClockwiseTriangles) {
    struct Case {
        const char *what;
        std::vector<RzV2d> points;
    } cases[] = {
        {"convex hexagon", {{0, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}, {-1, 1}}},
        {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
        // The first corner's ear holds the notch vertex: a diagonal to it is cut.
        {"notch in the first ear", {{0, 0}, {4, 0}, {4, 4}, {0.5f, 0.5f}, {0, 4}}},
        {"star", Star(7, 0.3f, 1.0f)},
        {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
        {"collinear points on an edge", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}}},
        {"squares touching at a corner", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RzInt32 n = static_cast<RzInt32>(c.points.size());
        Triangulated t = Triangulate(c.points);
        Rzt2dPath *outline = t.path;
        // The assertions below leave the test at once, so the path needs an owner that frees it on
        // that way out too.
        std::unique_ptr<Rzt2dPath, RzBool (*)(Rzt2dPath *)> owner(outline, Rzt2dPathDestroy);
        ASSERT_EQ(t.triangles, n - 2);
        double area = 0;
        for (RzInt32 k = 0; k < t.triangles; ++k) {
            const RzUInt32 *tri = &t.indices[3 * k];
            ASSERT_LT(tri[0], static_cast<RzUInt32>(n));
            ASSERT_LT(tri[1], static_cast<RzUInt32>(n));
            ASSERT_LT(tri[2], static_cast<RzUInt32>(n));
            double twice = Cross(c.points[tri[0]], c.points[tri[1]], c.points[tri[2]]);
            EXPECT_GE(twice, -1e-9) << "triangle " << k;
            // The centroid of a triangle without area can lie on the outline itself, where an
            // inside test proves nothing.
            if (twice > 1e-9) {
                const RzV2d &a = c.points[tri[0]], &b = c.points[tri[1]], &d = c.points[tri[2]];
                EXPECT_TRUE(Rzt2dPathInside((a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, outline))
                    << "triangle " << k << " lies outside";
            }
            // A gap makes this sum too small and an overlap too large.
            area += twice / 2;
        }
        EXPECT_NEAR(area, Area(c.points), 1e-5);
    }
}

TEST_F(Toolkit2dTest, OutlinesWithoutConvexCornerGiveNoTriangles) {
    struct Case {
        const char *what;
        std::vector<RzV2d> points;
    } cases[] = {
        {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
        {"points on one line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"too few points", {{0, 0}, {1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Triangulated t = Triangulate(c.points);
        Rzt2dPathDestroy(t.path);
        EXPECT_EQ(t.triangles, 0);
        // A piece that is given up must not have written part of a triangle.
        for (RzUInt32 index : t.indices) EXPECT_EQ(index, kUntouched);
    }
    rztest::TakeError();
}

// Thousands of vertices are cut without deep recursion.
TEST_F(Toolkit2dTest, LargeOutlineIsCoveredCompletely) {
    std::vector<RzV2d> points = Star(1000, 0.9f, 1.0f);
    Triangulated t = Triangulate(points);
    Rzt2dPathDestroy(t.path);
    ASSERT_EQ(t.triangles, 1998);
    double area = 0;
    for (RzInt32 k = 0; k < t.triangles; ++k) {
        area += Cross(points[t.indices[3 * k]], points[t.indices[3 * k + 1]], points[t.indices[3 * k + 2]]) / 2;
    }
    EXPECT_NEAR(area, Area(points), 1e-3);
}

TEST_F(Toolkit2dTest, TriangulationSurvivesEveryAllocationFailure) {
    std::vector<RzV2d> points = Star(40, 0.5f, 1.0f);
    Rzt2dPath *path = ClosedOutline(points);
    std::vector<RzUInt32> indices(3 * (path->count - 3));
    // The path and the index buffer are made beforehand, so the sweep covers the triangulation
    // alone.
    rztest::OutOfMemorySweep([&] {
        Rzt2dTriangulation result = {-1};
        Rzt2dPath *done = Rzt2dTriangulate(path, &result, indices.data());
        // The working copy of the points is allocated under this hint and must be gone after
        // success and failure alike.
        EXPECT_EQ(rztest::Allocator().liveByHint[RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_TOOLKIT)], 0);
        if (done) {
            EXPECT_EQ(result.triangleCount, 78);
        } else {
            // After a failure the count covers the triangles written before memory ran out, at
            // most the full 80 − 2.
            EXPECT_LE(result.triangleCount, 78);
        }
        return done != nullptr;
    });
    Rzt2dPathDestroy(path);
}

}  // namespace
