// Vector3 arithmetic, rotation about an axis and the table-driven
// normalise and square root.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "clampedacos.h"
#include "fwmath.h"
#include "vector3.h"

namespace {

void ExpectNear(const Vector3 &v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(Vector3Test, Arithmetic) {
    Vector3 a = {1, 2, 3};
    const Vector3 b = {4, -5, 6};
    ExpectNear(a + b, 5, -3, 9);
    ExpectNear(a - b, -3, 7, -3);
    ExpectNear(Vector3::Scaled(a, 2), 2, 4, 6);
    ExpectNear(Vector3::ScaledBy(-1, a), -1, -2, -3);
    EXPECT_EQ(a.LengthSquared(), 14.0f);
    a += b;
    a -= Vector3{1, 1, 1};
    a *= 0.5f;
    ExpectNear(a, 2, -2, 4);
    ExpectNear(Vector3{1, 0, 0}.Cross(Vector3{0, 1, 0}), 0, 0, 1);
    ExpectNear(a.Cross(b), -2 * 6 - 4 * -5, 4 * 4 - 2 * 6, 2 * -5 - -2 * 4);

    // The engine sees the same floats.
    RzV3d engine = {7, 8, 9};
    EXPECT_EQ(ToVector3(engine).y, 8.0f);
    const RzV3d aEngine = ToRzV3d(a);
    EXPECT_EQ(RzV3dDot(&aEngine, &engine), a.Dot(ToVector3(engine)));
}

TEST(Vector3Test, NormalizeAndLength) {
    Vector3 v = {3, 4, 0};
    EXPECT_EQ(v.Length(), 5.0f);
    ExpectNear(v.Normalize(), 0.6f, 0.8f, 0);
    Vector3 zero = {0, -0.0f, 0};
    zero.Normalize();
    EXPECT_EQ(std::memcmp(&zero, &(const Vector3 &)Vector3{0, -0.0f, 0}, sizeof zero), 0);
}

TEST(Vector3Test, RotateAroundAxis) {
    Vector3 v = {1, 0, 0};
    v.RotateAroundAxis(static_cast<float>(M_PI / 2), Vector3{0, 0, 1});
    ExpectNear(v, 0, -1, 0); // v × k turns +x towards −y about +z
    Vector3 w = {1, 2, 3};
    w.RotateAroundAxis(1.0f, Vector3{0, 1, 0});
    EXPECT_NEAR(w.y, 2.0f, 1e-6f); // the axis component stays
    EXPECT_NEAR(w.Length(), std::sqrt(14.0f), 1e-5f);

    // Angle 0: bit for bit unchanged, even a negative zero.
    Vector3 u = {-0.0f, 1e-30f, -7.25f};
    const Vector3 before = u;
    u.RotateAroundAxis(0.0f, Vector3{0.6f, 0.8f, 0});
    EXPECT_EQ(std::memcmp(&u, &before, sizeof u), 0);
}

TEST(FastMathTest, NormalizeAndSqrtThroughTheTable) {
    BuildRecipSqrtTable();
    EXPECT_EQ(FastSqrt(4.0f), 2.0f);
    EXPECT_EQ(FastSqrt(16.0f), 4.0f);
    EXPECT_EQ(FastSqrt(0.25f), 0.5f);
    for (float x = 0.01f; x < 1000.0f; x *= 1.07f) {
        EXPECT_NEAR(FastSqrt(x), std::sqrt(x), std::sqrt(x) * 0.031f) << x;
    }
    for (float s = 0.001f; s < 1000.0f; s *= 1.3f) {
        Vector3 v = {s, -0.37f * s, 0.61f * s};
        FastNormalize(&v);
        EXPECT_NEAR(v.Length(), 1.0f, 1.5e-3f) << s; // one Newton step from within 3%
        EXPECT_NEAR(v.y / v.x, -0.37f, 1e-5f);
    }
    Vector3 zero = {0, 0, 0};
    FastNormalize(&zero);
    ExpectNear(zero, 0, 0, 0, 0);
}

// Each call gives its own vector: one normalised vector does not change
// when another is made.
TEST(Vector3Test, NormalizedReturnsItsOwnVector) {
    const Vector3 a = Vector3{3, 0, 4}.Normalized();
    const Vector3 b = Vector3{0, -2, 0}.Normalized();
    ExpectNear(a, 0.6f, 0, 0.8f, 1e-6f);
    ExpectNear(b, 0, -1, 0, 1e-6f);
    ExpectNear(Vector3{0, 0, 0}.Normalized(), 0, 0, 0, 0);
}

// Cosines just past ±1 from rounding, and the NaN of a zero length, give
// an angle rather than NaN.
TEST(Vector3Test, ClampedAcosHoldsItsArgument) {
    const struct {
        float in, out;
    } rows[] = {{1.0000001f, 0.0f}, {2.0f, 0.0f}, {-1.0000001f, 3.14159265f}, {0.5f, 1.0471976f}, {0.0f, 1.5707964f}};
    for (const auto &r : rows) {
        EXPECT_NEAR(ClampedAcos(r.in), r.out, 1e-6f) << r.in;
    }
    EXPECT_EQ(ClampedAcos(std::nanf("")), 0.0f);
}

} // namespace
