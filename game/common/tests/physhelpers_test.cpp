// Matrix copies and comparisons, point transforms, sphere and box overlap
// tests and the dominant axis.
#include <gtest/gtest.h>

#include <cmath>

#include "physhelpers.h"
#include "plcore/bamatrix.h"

namespace {

// A rotation about z by 30 degrees, then a translation; spare words set.
RzAffineMatrix Rotated() {
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    return {{c, s, 0}, 3, {-s, c, 0}, 0x111, {0, 0, 1}, 0x222, {10, -20, 5}, 0x333};
}

TEST(MatrixHelpersTest, CopyKeepsSpareWordsAndEqualsIgnoresThem) {
    const RzAffineMatrix src = Rotated();
    RzAffineMatrix dst = {{0, 0, 0}, 0, {0, 0, 0}, 7, {0, 0, 0}, 8, {0, 0, 0}, 9};
    MatrixCopy(&dst, &src);
    EXPECT_EQ(dst.flags, 3u);
    EXPECT_EQ(dst.pad1, 7u);
    EXPECT_EQ(dst.pad2, 8u);
    EXPECT_EQ(dst.pad3, 9u);
    EXPECT_TRUE(MatrixEquals(&dst, &src));

    dst.flags = RZ_MATRIX_TYPE_IDENTITY_ALL;
    EXPECT_TRUE(MatrixEquals(&dst, &src));
    dst.pos.z = -dst.pos.z;
    EXPECT_FALSE(MatrixEquals(&dst, &src));
    // Bit patterns, not values: 0 and −0 differ.
    RzAffineMatrix negativeZero = src;
    negativeZero.at.x = -0.0f;
    EXPECT_FALSE(MatrixEquals(&negativeZero, &src));
}

TEST(MatrixHelpersTest, TransformAndBackToLocal) {
    const RzAffineMatrix m = Rotated();
    Vector3 p = {1, 0, 0};
    MatrixTransformPoint(&m, &p);
    EXPECT_NEAR(p.x, 10 + std::cos(0.5235988f), 1e-5f);
    EXPECT_NEAR(p.y, -20 + 0.5f, 1e-5f);
    EXPECT_NEAR(p.z, 5, 1e-5f);

    // Back into the matrix's own axes (orthonormal rows).
    const Vector3 local = {3, -4, 2};
    Vector3 q = local;
    MatrixTransformPoint(&m, &q);
    MatrixToLocalInPlace(&m, &q);
    EXPECT_NEAR(q.x, local.x, 1e-4f);
    EXPECT_NEAR(q.y, local.y, 1e-4f);
    EXPECT_NEAR(q.z, local.z, 1e-4f);
}

TEST(GeometryHelpersTest, SpheresAndBoxes) {
    const BoundingSphere s = {{1, 1, 1}, 2};
    EXPECT_TRUE(s.ContainsPoint({3, 1, 1}));    // on the surface
    EXPECT_FALSE(s.ContainsPoint({3.01f, 1, 1}));
    EXPECT_TRUE(s.Overlaps({{1, 4, 1}, 1}));    // touching
    EXPECT_FALSE(s.Overlaps({{1, 4.01f, 1}, 1}));

    // Box middle (2, 0, 0), bounding radius 1: the sphere reaches it when
    // the centres are at most 3 apart.
    const Vector3 min = {1, -1, -1}, max = {3, 1, 1};
    EXPECT_TRUE(BoxOverlapsSphere(min, max, 1, {{5, 0, 0}, 2}));
    EXPECT_FALSE(BoxOverlapsSphere(min, max, 1, {{5.01f, 0, 0}, 2}));
}

TEST(GeometryHelpersTest, DominantAxisTiesGoToTheLaterAxis) {
    const struct {
        Vector3 v;
        int axis;
    } cases[] = {
        {{-3, 1, 2}, 0}, {{1, -3, 2}, 1}, {{1, 2, -3}, 2},
        {{1, 1, 1}, 2},  {{2, 2, 1}, 1},  {{2, 1, 2}, 2}, {{0, 0, 0}, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DominantAxis(c.v), c.axis) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
}

} // namespace
