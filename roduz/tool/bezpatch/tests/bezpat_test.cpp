// Bezier patch toolkit: grids walked from forward differences against points
// computed directly from the Bernstein form, for quad nets and for triangle
// patches through their quad nets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rztbezpat.h"

namespace {

double Bernstein3(int i, double x) {
    static const double kBinomial[4] = {1, 3, 3, 1};
    // At x = 0 the term i = 0 relies on pow(0, 0) being 1, so the weight there is 1 and the end
    // point is met. Bernstein3(1, 0.5) is 3 * 0.5 * 0.25 = 0.375.
    return kBinomial[i] * std::pow(x, i) * std::pow(1.0 - x, 3 - i);
}

// A net with no symmetry so that swapped rows and columns show.
RzV3d NetPoint(int r, int c) {
    // In z the product is taken before the remainder: r = 1, c = 2 gives 8 % 5 - 1 = 2.
    return RzV3d{static_cast<RzReal>(r * 1.5 + c * 0.25), static_cast<RzReal>(c * 2 - r * r * 0.5),
                 static_cast<RzReal>((r + 1) * (c + 2) % 5) - 1.0f};
}

RzV3d QuadDirect(const RzV3d net[16], double s, double t) {
    double p[3] = {0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Rows go with s and columns with t, the same convention the walk has to follow.
            const double w = Bernstein3(r, s) * Bernstein3(c, t);
            p[0] += w * net[4 * r + c].x;
            p[1] += w * net[4 * r + c].y;
            p[2] += w * net[4 * r + c].z;
        }
    return RzV3d{static_cast<RzReal>(p[0]), static_cast<RzReal>(p[1]), static_cast<RzReal>(p[2])};
}

// Cubic triangle patch in barycentric form: T(r, c) weighs
// 3! / (r! c! (3 - r - c)!) s^r t^c (1 - s - t)^(3 - r - c).
RzV3d TriangleDirect(const RzV3d tri[10], double s, double t) {
    static const int kRowStart[4] = {0, 4, 7, 9};
    static const double kFact[4] = {1, 1, 2, 6};
    const double w0 = 1.0 - s - t;
    double p[3] = {0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; r + c <= 3; ++c) {
            // The three exponents always add up to 3. The middle point r = c = k = 1 gets the
            // weight 6 s t w0.
            const int k = 3 - r - c;
            const double w = 6.0 / (kFact[r] * kFact[c] * kFact[k]) * std::pow(s, r) * std::pow(t, c) * std::pow(w0, k);
            const RzV3d &q = tri[kRowStart[r] + c];
            p[0] += w * q.x;
            p[1] += w * q.y;
            p[2] += w * q.z;
        }
    return RzV3d{static_cast<RzReal>(p[0]), static_cast<RzReal>(p[1]), static_cast<RzReal>(p[2])};
}

void ExpectNear(const RzV3d &a, const RzV3d &b, const char *what, int i, int j) {
    // The tolerance is absolute and leaves room for the rounding that builds up as the walk adds
    // differences.
    EXPECT_NEAR(a.x, b.x, 2e-4f) << what << " vertex " << i << "," << j;
    EXPECT_NEAR(a.y, b.y, 2e-4f) << what << " vertex " << i << "," << j;
    EXPECT_NEAR(a.z, b.z, 2e-4f) << what << " vertex " << i << "," << j;
}

// Runs the whole chain in its required order: power form, difference table for steps of 1 / n,
// then the walk. n must be at least 1, since it divides.
std::vector<RzV3d> Walk(const RzV3d net[16], int n, bool triangular) {
    RzV3d basis[16], diff[16];
    RztBezPatchPowerBasis(basis, net);
    const RzReal step = 1.0f / static_cast<RzReal>(n);
    RztBezPatchDiffTable(diff, basis, step, step);
    // Room for the full square is enough for either grid; a triangular walk writes fewer vertices
    // and the rest is cut off by the returned count.
    std::vector<RzV3d> out(static_cast<std::size_t>((n + 1) * (n + 1)));
    const RzInt32 count = RztBezPatchWalk(out.data(), sizeof(RzV3d), diff, n, triangular ? RZ_TRUE : RZ_FALSE);
    out.resize(static_cast<std::size_t>(count));
    return out;
}

// The parameter is the number of grid steps n.
class BezierGrid : public ::testing::TestWithParam<int> {};

TEST_P(BezierGrid, QuadGridMatchesBernsteinForm) {
    const int n = GetParam();
    RzV3d net[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) net[4 * r + c] = NetPoint(r, c);
    const std::vector<RzV3d> grid = Walk(net, n, false);
    // A wrong count ends the test here, before the loops index the grid.
    ASSERT_EQ(grid.size(), static_cast<std::size_t>((n + 1) * (n + 1)));
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            ExpectNear(grid[static_cast<std::size_t>(i * (n + 1) + j)], QuadDirect(net, double(i) / n, double(j) / n),
                       "quad", i, j);
    // The corners are control points exactly.
    EXPECT_EQ(grid[0].x, net[0].x);
}

TEST_P(BezierGrid, TriangleNetGivesTheTrianglePatch) {
    const int n = GetParam();
    RzV3d tri[10];
    for (int i = 0; i < 10; ++i)
        tri[i] = RzV3d{static_cast<RzReal>(i * i % 7), static_cast<RzReal>(3 - i), static_cast<RzReal>(i % 3) * 0.5f};
    RzV3d net[16];
    RztBezPatchTriangleToQuad(net, tri);
    const std::vector<RzV3d> grid = Walk(net, n, true);
    // Rows of n + 1 down to 1 vertices add up to this: 15 for n = 4.
    ASSERT_EQ(grid.size(), static_cast<std::size_t>((n + 1) * (n + 2) / 2));
    // Rows differ in length, so a running index follows the packed order instead of a
    // row-times-width formula.
    std::size_t v = 0;
    for (int i = 0; i <= n; ++i)
        for (int k = 0; k <= n - i; ++k)
            ExpectNear(grid[v++], TriangleDirect(tri, double(i) / n, double(k) / n), "triangle", i, k);
}

// One step reaches just the corners; 3, 7 and 12 give steps with no exact binary value, and 12
// makes the longest run of additions.
INSTANTIATE_TEST_SUITE_P(Lods, BezierGrid, ::testing::Values(1, 2, 3, 4, 7, 12));

TEST(BezierGrid, FourComponentFormMatchesThreeComponentForm) {
    RzV3d net3[16];
    RztBezV4 net4[16];
    for (int i = 0; i < 16; ++i) {
        net3[i] = NetPoint(i / 4, i % 4);
        net4[i] = RztBezV4{{net3[i].x, net3[i].y, net3[i].z, static_cast<RzReal>(i * 16)}};
    }
    RztBezV4 basis[16], diff[16];
    RztBezPatchPowerBasis4(basis, net4);
    // A step of 0.25 is exactly what Walk computes for n = 4, so both forms start from the same
    // differences.
    RztBezPatchDiffTable4(diff, basis, 0.25f, 0.25f);
    RztBezV4 out[25];
    ASSERT_EQ(RztBezPatchWalk4(out, sizeof(RztBezV4), diff, 4, RZ_FALSE), 25);
    const std::vector<RzV3d> grid = Walk(net3, 4, false);
    for (int v = 0; v < 25; ++v) {
        // Exact equality is asked for because both forms put these components through the same
        // arithmetic.
        EXPECT_EQ(out[v].v[0], grid[static_cast<std::size_t>(v)].x);
        EXPECT_EQ(out[v].v[2], grid[static_cast<std::size_t>(v)].z);
    }
    // The fourth component: 16 (4 r + c) is bilinear in (r, c), so the patch
    // reproduces it: 48 s + 192 t... at s = t = 1 it is the corner's 240.
    EXPECT_NEAR(out[24].v[3], 240.0f, 1e-3f);
    // Vertex 12 is row 2, column 2 of the 5 by 5 grid, so s = t = 0.5. Evenly spaced control
    // values behave like r = c = 1.5, giving 16 * (6 + 1.5) = 120.
    EXPECT_NEAR(out[12].v[3], 120.0f, 1e-3f);
}

}  // namespace
