// Quaternion toolkit: matrix to quaternion branches, rotation about an axis
// against the matrix module's rotations, argument errors, and round trips of
// random rotations through matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "rztestsupport.h"
#include "rztquat.h"

namespace {

class QuatTest : public rztest::EngineTest {};

// Everything off the diagonal is zero. The result is a rotation only when the arguments are ±1
// with product 1, as in the cases below.
RzAffineMatrix Diagonal(RzReal a, RzReal b, RzReal c) {
    RzAffineMatrix m{};
    m.right.x = a;
    m.up.y = b;
    m.at.z = c;
    m.flags = RZ_MATRIX_TYPE_ORTHONORMAL;
    return m;
}

void ExpectQuatNear(const RztQuat &q, const RztQuat &expected, RzReal tolerance) {
    EXPECT_NEAR(q.x, expected.x, tolerance);
    EXPECT_NEAR(q.y, expected.y, tolerance);
    EXPECT_NEAR(q.z, expected.z, tolerance);
    EXPECT_NEAR(q.w, expected.w, tolerance);
}

// Compares only the three rotation rows; position and flags are ignored.
void ExpectMatrixNear(const RzAffineMatrix &a, const RzAffineMatrix &b, RzReal tolerance) {
    const RzV3d *ra[3] = {&a.right, &a.up, &a.at};
    const RzV3d *rb[3] = {&b.right, &b.up, &b.at};
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(ra[r]->x, rb[r]->x, tolerance) << "row " << r;
        EXPECT_NEAR(ra[r]->y, rb[r]->y, tolerance) << "row " << r;
        EXPECT_NEAR(ra[r]->z, rb[r]->z, tolerance) << "row " << r;
    }
}

TEST_F(QuatTest, FromMatrixTakesTheBranchOfTheLargestDiagonal) {
    struct Case {
        const char *what;
        RzAffineMatrix m;
        RztQuat q;
    };
    const Case cases[] = {
        {"identity: trace branch", Diagonal(1, 1, 1), {0, 0, 0, 1}},
        {"180 about x: x branch", Diagonal(1, -1, -1), {1, 0, 0, 0}},
        {"180 about y: y branch", Diagonal(-1, 1, -1), {0, 1, 0, 0}},
        {"x and y tie: z branch", Diagonal(-1, -1, 1), {0, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with values no case expects, so a component the branch failed to write would
        // show.
        RztQuat q = {9, 9, 9, 9};
        EXPECT_TRUE(RztQuatFromMatrix(&q, &c.m));
        ExpectQuatNear(q, c.q, 1e-6f);
    }
    RztQuat q;
    RzAffineMatrix m = Diagonal(1, 1, 1);
    EXPECT_FALSE(RztQuatFromMatrix(nullptr, &m));
    EXPECT_FALSE(RztQuatFromMatrix(&q, nullptr));
    // A null pointer is reported through the return value alone, with no error left pending.
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_NONE));
}

TEST_F(QuatTest, RotateAxisAngleReplacesWithHalfAngleQuaternion) {
    RztQuat q = {5, 5, 5, 5};
    // Length 2 on purpose: without normalising, z would come out as 2. Half of 180 degrees has
    // sine 1 and cosine 0, hence {0, 0, 1, 0}.
    RzV3d axis = {0, 0, 2};
    ASSERT_EQ(RztQuatRotateAxisAngle(&q, &axis, 180.0f, 0), &q);
    ExpectQuatNear(q, {0, 0, 1, 0}, 1e-6f);
}

TEST_F(QuatTest, RotateAxisAngleCombinesLikeTheMatrixRotations) {
    // Starting from one rotation, each combine type must give the rotation
    // the matrix module builds with the same mode.
    const RzV3d startAxis = {1, 2, 3};
    const RzV3d axis = {-0.5f, 0.25f, 1.0f};
    for (RzInt32 type = 0; type <= 2; ++type) {
        SCOPED_TRACE(type);
        RztQuat q;
        ASSERT_TRUE(RztQuatRotateAxisAngle(&q, &startAxis, 40.0f, 0));
        ASSERT_TRUE(RztQuatRotateAxisAngle(&q, &axis, 75.0f, type));
        // Comparing matrices avoids the sign question, since q and -q give the same one. It also
        // ties the multiplication order of types 1 and 2 to the matrix module's.
        RzAffineMatrix fromQuat{};
        RztQuatToMatrixRotation(&fromQuat, &q);

        RzAffineMatrix m;
        RzAffineMatrixSetIdentity(&m);
        RzAffineMatrixRotateDegrees(&m, &startAxis, 40.0f, 0);
        RzAffineMatrixRotateDegrees(&m, &axis, 75.0f, type);
        ExpectMatrixNear(fromQuat, m, 1e-4f);
    }
}

TEST_F(QuatTest, RotateAxisAngleRefusesBadArguments) {
    RztQuat q = {1, 2, 3, 4};
    RzV3d axis = {0, 1, 0};
    // 3 is the first value past the last combine type.
    EXPECT_EQ(RztQuatRotateAxisAngle(&q, &axis, 10.0f, 3), nullptr);
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_BAD_ENUM));
    // Tolerance 0 demands that q is exactly unchanged.
    ExpectQuatNear(q, {1, 2, 3, 4}, 0.0f);
    EXPECT_EQ(RztQuatRotateAxisAngle(nullptr, &axis, 10.0f, 0), nullptr);
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_NULL_ARGUMENT));
    EXPECT_EQ(RztQuatRotateAxisAngle(&q, nullptr, 10.0f, 0), nullptr);
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_NULL_ARGUMENT));

    // A zero axis gives a zero vector part and leaves the unit-vector error.
    RzV3d zero = {0, 0, 0};
    // A zero axis is not refused: q is still returned and written, with w the cosine of 45
    // degrees, about 0.7071, so the result is not a unit quaternion.
    EXPECT_EQ(RztQuatRotateAxisAngle(&q, &zero, 90.0f, 0), &q);
    ExpectQuatNear(q, {0, 0, 0, std::cos(0.78539819f)}, 1e-6f);
    RzErrorInfo e = rztest::TakeError();
    EXPECT_EQ(e.pluginId, RZ_PLUGIN_CORE);
    EXPECT_EQ(e.code, RZ_CORE_ERR_ZERO_VECTOR);
}

TEST_F(QuatTest, RandomRotationsRoundTripThroughMatrices) {
    // The fixed seed makes each run test the same rotations.
    std::mt19937 random(1234);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        // Four normal samples scaled to unit length spread evenly over all rotations, so both
        // small and large |w| occur and the different branches are reached.
        RztQuat q = {normal(random), normal(random), normal(random), normal(random)};
        RzReal length = std::sqrt(RztQuatDot(&q, &q));
        q = {q.x / length, q.y / length, q.z / length, q.w / length};
        RzAffineMatrix m{};
        RztQuatToMatrixRotation(&m, &q);
        RztQuat back;
        ASSERT_TRUE(RztQuatFromMatrix(&back, &m));
        // q and −q are the same rotation.
        RzReal sign = RztQuatDot(&q, &back) < 0.0f ? -1.0f : 1.0f;
        RztQuat expected = {sign * q.x, sign * q.y, sign * q.z, sign * q.w};
        SCOPED_TRACE(i);
        ExpectQuatNear(back, expected, 1e-4f);
        // Stops at the first failing rotation, so one defect does not print thousands of messages.
        if (HasFailure()) break;
    }
}

}  // namespace
