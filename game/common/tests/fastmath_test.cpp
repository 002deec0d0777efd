// The table-driven reciprocal square root and the rotation about a
// matrix's own axis.
#include <gtest/gtest.h>

#include <cmath>

#include "fastmath.h"
#include "fwmath.h"
#include "physhelpers.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

namespace {

class InverseSqrtAndRotationTest : public ::testing::Test {
protected:
    void SetUp() override { BuildRecipSqrtTable(); }
};

TEST_F(InverseSqrtAndRotationTest, InverseSqrtIsExactForPowersOfFour) {
    EXPECT_EQ(FastInverseSqrt(1.0f), 1.0f);
    EXPECT_EQ(FastInverseSqrt(4.0f), 0.5f);
    EXPECT_EQ(FastInverseSqrt(0.25f), 2.0f);
    EXPECT_EQ(FastInverseSqrt(65536.0f), 1.0f / 256.0f);
}

TEST_F(InverseSqrtAndRotationTest, InverseSqrtIsCloseAcrossTheRange) {
    // One Newton step on a 3% estimate leaves well under 0.2%.
    for (float x = 1e-6f; x < 1e7f; x *= 1.37f) {
        const float expected = 1.0f / std::sqrt(x);
        EXPECT_NEAR(FastInverseSqrt(x), expected, expected * 2e-3f) << x;
    }
}

TEST_F(InverseSqrtAndRotationTest, RotateByZeroLeavesTheRotationRowsUnchanged) {
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const RzAffineMatrix start = {{c, 0, -s}, 3, {0, 1, 0}, 0, {s, 0, c}, 0, {4, 5, 6}, 0};
    RzAffineMatrix m = start;
    const Vector3 up = {0, 1, 0};
    ASSERT_EQ(MatrixRotateAboutAxis(&m, 0.0f, &up), &m);
    EXPECT_TRUE(MatrixEquals(&m, &start));
}

TEST_F(InverseSqrtAndRotationTest, RotationIsAppliedAboutTheObjectsOwnAxes) {
    // An object turned 90° about x: its own y axis is the world's z. A
    // quarter turn about its own y axis turns its right row about world z.
    RzAffineMatrix m = {{1, 0, 0}, 3, {0, 0, 1}, 0, {0, -1, 0}, 0, {7, 8, 9}, 0};
    const Vector3 up = {0, 1, 0};
    MatrixRotateAboutAxis(&m, 1.5707964f, &up);
    EXPECT_NEAR(m.right.x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.right.y, 1.0f, 1e-6f) << "turned about world z, not world y";
    EXPECT_NEAR(m.right.z, 0.0f, 1e-6f);
    EXPECT_NEAR(m.up.z, 1.0f, 1e-6f) << "the axis row stays";
    EXPECT_EQ(m.pos.x, 7.0f);
    EXPECT_EQ(m.pos.z, 9.0f);
}

TEST_F(InverseSqrtAndRotationTest, NullArgumentsAnswerNull) {
    RzAffineMatrix m = {};
    const Vector3 up = {0, 1, 0};
    EXPECT_EQ(MatrixRotateAboutAxis(nullptr, 1.0f, &up), nullptr);
    EXPECT_EQ(MatrixRotateAboutAxis(&m, 1.0f, nullptr), nullptr);
}

} // namespace
