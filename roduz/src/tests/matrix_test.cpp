// Matrices, vectors, square-root tables, SSE transforms, bounding boxes and
// the matrix chunk.
#include <cmath>
#include <cstring>
#include <vector>

#include "ssematml.h"
#include "babbox.h"
#include "plcore/babinary.h"
#include "plcore/babinmtx.h"
#include "plcore/bamatrix.h"
#include "plcore/bastream.h"
#include "plcore/bavector.h"
#include "rztestsupport.h"

namespace {

using rztest::TakeError;

class MatrixTest : public rztest::EngineTest {};

// Clearing the whole structure first gives the fill words a known value, which the byte-wise
// comparisons in these tests need. Flags of 0 claim nothing about the matrix.
RzAffineMatrix Make(RzV3d right, RzV3d up, RzV3d at, RzV3d pos, RzUInt32 flags = 0) {
    RzAffineMatrix m;
    std::memset(&m, 0, sizeof m);
    m.right = right;
    m.up = up;
    m.at = at;
    m.pos = pos;
    m.flags = flags;
    return m;
}

RzAffineMatrix Identity() {
    RzAffineMatrix m;
    // The fill words are cleared beforehand so that whole identities can be compared with memcmp.
    std::memset(&m, 0, sizeof m);
    return *RzAffineMatrixSetIdentity(&m);
}

// A general matrix (scale and shear, no flags) and a rotation with
// translation (flags 3) to use as operands.
RzAffineMatrix General() { return Make({2, 0.5f, 0}, {0.25f, 1.5f, -0.5f}, {0.1f, 0.3f, 3}, {1, -2, 3}); }
// Built from an exactly normalised axis and double-precision cos and sin, so
// that it is orthonormal to float precision.
RzAffineMatrix Rotation(RzReal degrees, RzV3d axis, RzV3d pos) {
    const double length = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    const RzV3d unit = {RzReal(axis.x / length), RzReal(axis.y / length), RzReal(axis.z / length)};
    const double radians = degrees * 3.14159265358979323846 / 180;
    RzAffineMatrix m = Identity();
    // The function takes 1 − cos, not cos: a turn of 90 degrees passes 1 and 1. The position is
    // set afterwards because the replace mode overwrites the whole matrix.
    RzAffineMatrixRotateCosSin(&m, &unit, RzReal(1 - std::cos(radians)), RzReal(std::sin(radians)),
                               RZ_COMBINE_REPLACE);
    m.pos = pos;
    return m;
}

// Reference product in double precision: rows are row vectors.
RzAffineMatrix Reference(const RzAffineMatrix &a, const RzAffineMatrix &b) {
    const RzV3d *ar[4] = {&a.right, &a.up, &a.at, &a.pos};
    // Starts as a copy of a, so the flags are those of a and not of a product. Comparisons against
    // this result look at the rows only.
    RzAffineMatrix d = a;
    RzV3d *dr[4] = {&d.right, &d.up, &d.at, &d.pos};
    for (int i = 0; i < 4; i++) {
        double v[3];
        const double in[3] = {ar[i]->x, ar[i]->y, ar[i]->z};
        const double br[3][3] = {{b.right.x, b.right.y, b.right.z},
                                 {b.up.x, b.up.y, b.up.z},
                                 {b.at.x, b.at.y, b.at.z}};
        for (int j = 0; j < 3; j++) {
            // Each row of a is multiplied from the left into b. For example the row (1, 0, 0)
            // through a quarter turn about z with rows (0, 1, 0), (−1, 0, 0), (0, 0, 1) becomes
            // (0, 1, 0).
            v[j] = in[0] * br[0][j] + in[1] * br[1][j] + in[2] * br[2][j];
        }
        // Only the position row is a point and picks up b's translation; the other three are
        // directions.
        if (i == 3) {
            v[0] += b.pos.x, v[1] += b.pos.y, v[2] += b.pos.z;
        }
        RzV3dSet(dr[i], static_cast<RzReal>(v[0]), static_cast<RzReal>(v[1]), static_cast<RzReal>(v[2]));
    }
    return d;
}

// A tolerance of 0 asks for equal values, though +0 and −0 still count as equal. A NaN fails with
// any tolerance.
void ExpectNear(const RzV3d &a, const RzV3d &b, RzReal tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Covers the four rows and leaves out flags and fill words, which the tests check separately where
// they matter.
void ExpectNear(const RzAffineMatrix &a, const RzAffineMatrix &b, RzReal tolerance) {
    ExpectNear(a.right, b.right, tolerance);
    ExpectNear(a.up, b.up, tolerance);
    ExpectNear(a.at, b.at, tolerance);
    ExpectNear(a.pos, b.pos, tolerance);
}


// ---------------------------------------------------------------------------
// Classification and products

TEST_F(MatrixTest, ClassificationTable) {
    // Bit 0x1 stands for unit rows, 0x2 for orthogonal rows and 0x20000 for identity. The errors
    // are squared: a squared length of 1.05 gives 0.05² = 0.0025 and passes, 1.2 gives 0.2² = 0.04
    // and fails, so the default tolerances lie between the two. The row {0.2, sqrt(0.96), 0} keeps
    // length 1, so only orthogonality is lost.
    struct Row {
        const char *name;
        RzAffineMatrix m;
        RzUInt32 flags;
    } rows[] = {
        {"identity", Make({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}), 0x20003},
        {"row of squared length 1.05 (N = 0.0025)",
         Make({std::sqrt(1.05f), 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}), 0x20003},
        {"row of squared length 1.2 (N = 0.04)", Make({std::sqrt(1.2f), 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}),
         0x2},
        {"rows 0.2 apart from orthogonal (O = 0.04)",
         Make({1, 0, 0}, {0.2f, std::sqrt(0.96f), 0}, {0, 0, 1}, {0, 0, 0}), 0x1},
        {"small position (I = 0.0025)", Make({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.05f, 0, 0}), 0x20003},
        {"larger position (I = 0.04)", Make({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2f, 0, 0}), 0x3},
        {"rotation", Rotation(30, {1, 2, 3}, {0, 0, 0}), 0x3},
        {"scale", Make({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}), 0x2},
    };
    for (Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The type bits are set beforehand, so a classification that only added bits would be
        // caught.
        r.m.flags = 0x100 | RZ_MATRIX_TYPE_IDENTITY_ALL;  // unrelated bits stay
        EXPECT_EQ(RzAffineMatrixClassify(&r.m, nullptr)->flags, 0x100 | r.flags);
    }
    // Tighter tolerances given by the caller.
    RzMatrixTolerances tight = {0.001f, 0.001f, 0.001f};
    RzAffineMatrix m = rows[1].m;
    EXPECT_EQ(RzAffineMatrixClassify(&m, &tight)->flags & 0x20003, 0x2u);
    // Marking a matrix as changed drops its type bits and keeps the unrelated 0x100.
    EXPECT_EQ(RzAffineMatrixMarkChanged(&m)->flags, 0x100u);
}

TEST_F(MatrixTest, ProductTable) {
    RzAffineMatrix identity = Identity();
    identity.pad1 = 0x1234;  // a byte copy carries even the fill words
    RzAffineMatrix general = General();
    // An unrelated bit found in one operand only; it must not reach the flags of the product with
    // the rotation.
    general.flags = 0x10;
    RzAffineMatrix rotation = Rotation(40, {0, 1, 1}, {1, 2, 3});
    struct Row {
        const char *name;
        const RzAffineMatrix *a;
        const RzAffineMatrix *b;
    } rows[] = {
        {"identity × general", &identity, &general},
        {"general × identity", &general, &identity},
        {"general × rotation", &general, &rotation},
        {"rotation × general", &rotation, &general},
        {"rotation × rotation", &rotation, &rotation},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        RzAffineMatrix d;
        // A marker in every byte makes the memcmp below fail if a copy leaves any word unwritten.
        std::memset(&d, 0xEE, sizeof d);
        RzAffineMatrixProduct(&d, r.a, r.b);
        // An identity operand is a shortcut: the other matrix is copied whole, flags and fill
        // words included, with no arithmetic that could round.
        if (r.a->flags & RZ_MATRIX_TYPE_IDENTITY) {
            EXPECT_EQ(std::memcmp(&d, r.b, sizeof d), 0);
        } else if (r.b->flags & RZ_MATRIX_TYPE_IDENTITY) {
            EXPECT_EQ(std::memcmp(&d, r.a, sizeof d), 0);
        } else {
            ExpectNear(d, Reference(*r.a, *r.b), 1e-5f);
            // A property holds for the product only if both factors have it: rotation × rotation
            // keeps 3 & 3 = 3, while 0x10 & 3 leaves 0.
            EXPECT_EQ(d.flags, r.a->flags & r.b->flags);
        }
        // The destination may be either operand.
        RzAffineMatrix a = *r.a;
        RzAffineMatrix b = *r.b;
        // Here the destination is the left operand, in the next call the right one. Writing a row
        // before all inputs had been read would make these results differ from d.
        RzAffineMatrixProduct(&a, &a, r.b);
        RzAffineMatrixProduct(&b, r.a, &b);
        EXPECT_EQ(std::memcmp(&a.right, &d.right, 4 * sizeof(RzReal)), 0);
        ExpectNear(a, d, 0);
        ExpectNear(b, d, 0);
    }
}

TEST_F(MatrixTest, CombineModesComputeIntoATemporary) {
    const RzAffineMatrix t = Rotation(25, {1, 0, 1}, {0.5f, 0, 2});
    const RzAffineMatrix m0 = General();
    RzAffineMatrix m = m0;
    EXPECT_EQ(RzAffineMatrixCombine(&m, &t, RZ_COMBINE_REPLACE), &m);
    EXPECT_EQ(std::memcmp(&m, &t, sizeof m), 0);
    m = m0;
    // Before means t × m, after means m × t. In both the matrix is an operand and the destination
    // at once, hence the temporary.
    RzAffineMatrixCombine(&m, &t, RZ_COMBINE_BEFORE);
    ExpectNear(m, Reference(t, m0), 1e-5f);
    m = m0;
    RzAffineMatrixCombine(&m, &t, RZ_COMBINE_AFTER);
    ExpectNear(m, Reference(m0, t), 1e-5f);
    // A matrix combined with itself.
    m = m0;
    // Here the operand t is the destination as well, so it too must be read completely before m is
    // written.
    RzAffineMatrixCombine(&m, &m, RZ_COMBINE_AFTER);
    ExpectNear(m, Reference(m0, m0), 1e-5f);

    m = m0;
    // 3 is none of the modes. The refusal must come before the first write, which the memcmp below
    // confirms.
    EXPECT_EQ(RzAffineMatrixCombine(&m, &t, 3), nullptr);
    rztest::ExpectError(0, 0x80000003u);
    EXPECT_EQ(std::memcmp(&m, &m0, sizeof m), 0);
}

TEST_F(MatrixTest, TranslateAndScaleModes) {
    const RzV3d x = {1, 0, 0};
    // The rows are a quarter turn, which makes the modes differ: before moves along the matrix's
    // own right row (0, 1, 0), giving (5, 6, 5), and after moves along the parent's x, giving (6,
    // 6, 5).
    RzAffineMatrix m = Make({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 5, 5}, 0x20003);
    RzAffineMatrixTranslateBy(&m, &x, RZ_COMBINE_BEFORE);
    ExpectNear(m.pos, {5, 6, 5}, 0);
    // A translation leaves the rows orthonormal, so 0x3 stays, but the matrix can no longer count
    // as identity.
    EXPECT_EQ(m.flags, 0x3u);
    RzAffineMatrixTranslateBy(&m, &x, RZ_COMBINE_AFTER);
    ExpectNear(m.pos, {6, 6, 5}, 0);
    RzAffineMatrixTranslateBy(&m, &x, RZ_COMBINE_REPLACE);
    ExpectNear(m, Make({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}), 0);
    EXPECT_EQ(m.flags, 0x3u);

    const RzV3d s = {2, 1, 1};
    m = General();
    const RzAffineMatrix g = m;
    // Scaling after multiplies the x column, position included: 2, 0.25, 0.1 and 1 become 4, 0.5,
    // 0.2 and 2. Scaling before multiplies the whole right row instead, {2, 0.5, 0} to {4, 1, 0},
    // and keeps the position.
    RzAffineMatrixScaleBy(&m, &s, RZ_COMBINE_AFTER);
    ExpectNear(m, Make({4, 0.5f, 0}, {0.5f, 1.5f, -0.5f}, {0.2f, 0.3f, 3}, {2, -2, 3}), 0);
    m = g;
    RzAffineMatrixScaleBy(&m, &s, RZ_COMBINE_BEFORE);
    ExpectNear(m, Make({4, 1, 0}, g.up, g.at, g.pos), 0);
    // Claims identity beforehand, so that the expected 0 shows that the scale has withdrawn it.
    m.flags = 0x20003;
    RzAffineMatrixScaleBy(&m, &s, RZ_COMBINE_REPLACE);
    ExpectNear(m, Make({2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}), 0);
    EXPECT_EQ(m.flags, 0u);

    m = g;
    // −1 and 4 lie on either side of the modes; both calls must leave the matrix as it was.
    EXPECT_EQ(RzAffineMatrixTranslateBy(&m, &x, -1), nullptr);
    rztest::ExpectError(0, 0x80000003u);
    EXPECT_EQ(RzAffineMatrixScaleBy(&m, &s, 4), nullptr);
    rztest::ExpectError(0, 0x80000003u);
    EXPECT_EQ(std::memcmp(&m, &g, sizeof m), 0);
}

TEST_F(MatrixTest, RotationModes) {
    const RzV3d z = {0, 0, 1};
    RzAffineMatrix m = Identity();
    // Fixes the direction of positive angles: a quarter turn about z takes x to y and y to −x.
    RzAffineMatrixRotateDegrees(&m, &z, 90, RZ_COMBINE_REPLACE);
    ExpectNear(m.right, {0, 1, 0}, 1e-6f);
    ExpectNear(m.up, {-1, 0, 0}, 1e-6f);
    ExpectNear(m.at, {0, 0, 1}, 1e-6f);
    EXPECT_EQ(m.flags, 0x3u);

    // Before: about the matrix's own origin (position kept); after: about
    // the parent's origin (position turned too).
    const RzAffineMatrix moved = Make({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0x3);
    m = moved;
    RzAffineMatrixRotateDegrees(&m, &z, 90, RZ_COMBINE_BEFORE);
    ExpectNear(m.pos, {1, 0, 0}, 1e-6f);
    ExpectNear(m.right, {0, 1, 0}, 1e-6f);
    m = moved;
    // The position (1, 0, 0) turns with the rows and lands on (0, 1, 0). The rotation before left
    // it alone.
    RzAffineMatrixRotateDegrees(&m, &z, 90, RZ_COMBINE_AFTER);
    ExpectNear(m.pos, {0, 1, 0}, 1e-6f);
    EXPECT_EQ(m.flags, 0x3u);

    // 1 and 1 are a valid 1 − cos and sin for 90 degrees, so the mode 7 is what gets refused.
    EXPECT_EQ(RzAffineMatrixRotateCosSin(&m, &z, 1, 1, 7), nullptr);
    rztest::ExpectError(0, 0x80000003u);
}

// ---------------------------------------------------------------------------
// Inverse, renormalisation, rotation extraction

TEST_F(MatrixTest, MatrixTimesInverseIsIdentityOnBothPaths) {
    struct Row {
        const char *name;
        RzAffineMatrix m;
        RzUInt32 inverseFlags;
    } rows[] = {
        {"orthonormal: transpose", Rotation(73, {1, -2, 0.5f}, {3, -1, 2}), 0x3},
        {"general: cofactors", General(), 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        RzAffineMatrix inverse;
        RzAffineMatrixInverse(&inverse, &r.m);
        // The transpose of a rotation is again a rotation and keeps 0x3. The general path claims
        // nothing about its result.
        EXPECT_EQ(inverse.flags, r.inverseFlags);
        RzAffineMatrix product;
        RzAffineMatrixProduct(&product, &r.m, &inverse);
        ExpectNear(product, Identity(), 1e-5f);
        // Checked from both sides, so a position that is undone in one order only would be
        // noticed.
        RzAffineMatrixProduct(&product, &inverse, &r.m);
        ExpectNear(product, Identity(), 1e-5f);
        // In place gives the same.
        RzAffineMatrix m = r.m;
        RzAffineMatrixInverse(&m, &m);
        ExpectNear(m, inverse, 0);
    }
    RzAffineMatrix identity = Identity();
    // Left uninitialised on purpose of the check: equality below needs the entire identity, fill
    // words included, to be copied.
    RzAffineMatrix out;
    RzAffineMatrixInverse(&out, &identity);
    EXPECT_EQ(std::memcmp(&out, &identity, sizeof out), 0);
}

TEST_F(MatrixTest, NegativeZeroDeterminantIsSingular) {
    // Every term of the determinant is −1 × +0, so it is −0: dividing by it
    // would fill the result with NaN.
    RzAffineMatrix m = Make({-1, -1, -1}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1});
    // −0 compares equal to 0, so the sign bit is tested separately to make sure that this matrix
    // really produces the negative zero.
    const RzReal det = RzAffineMatrixDeterminant(&m);
    ASSERT_EQ(det, 0.0f);
    ASSERT_TRUE(std::signbit(det));
    RzAffineMatrix inverse;
    // Calls the cofactor path directly. A check for a zero determinant has to catch −0 as well;
    // only finite values are asked for, not particular ones.
    RzAffineMatrixInverseGeneral(&inverse, &m);
    const RzReal *values[] = {&inverse.right.x, &inverse.right.y, &inverse.right.z, &inverse.up.x,
                              &inverse.up.y,    &inverse.up.z,    &inverse.at.x,    &inverse.at.y,
                              &inverse.at.z,    &inverse.pos.x,   &inverse.pos.y,   &inverse.pos.z};
    for (const RzReal *v : values) {
        EXPECT_TRUE(std::isfinite(*v));
    }
    EXPECT_EQ(inverse.flags, 0u);
}

TEST_F(MatrixTest, RenormaliseRebuildsOrthonormalRows) {
    // A zero up row is rebuilt from at × right.
    RzAffineMatrix m = Make({2, 0, 0}, {0, 0, 0}, {0, 0, 3}, {4, 5, 6}, 0x20000 | 0x100);
    // In place. With right and at brought to unit length, (0, 0, 1) × (1, 0, 0) gives up = (0, 1,
    // 0). The position is untouched.
    RzAffineMatrixRenormalise(&m, &m);
    ExpectNear(m, Make({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4, 5, 6}), 2e-4f);  // table square roots
    // The identity bit is withdrawn, both orthonormal bits are set and the unrelated 0x100 stays.
    EXPECT_EQ(m.flags, 0x103u);

    // A slightly skewed rotation comes back orthonormal and close to it.
    RzAffineMatrix skewed = Rotation(35, {1, 1, 0}, {1, 2, 3});
    skewed.up.x += 0.02f;
    skewed.at.z *= 1.05f;
    RzAffineMatrix r;
    // The rest of r is left unset. The flags are cleared because the last check compares the whole
    // word.
    r.flags = 0;
    RzAffineMatrixRenormalise(&r, &skewed);
    // A table root may be off by about 1.3e-4, which puts the squared length off by 2.6e-4;
    // squared again that is about 7e-8 a row, so three rows stay well under 1e-6.
    EXPECT_LE(RzAffineMatrixNormalError(&r), 1e-6f);
    EXPECT_LE(RzAffineMatrixOrthogonalError(&r), 1e-6f);
    EXPECT_NEAR(RzAffineMatrixDeterminant(&r), 1, 1e-3f);
    ExpectNear(r, Rotation(35, {1, 1, 0}, {1, 2, 3}), 0.03f);
    EXPECT_EQ(r.flags, 0x3u);
}

TEST_F(MatrixTest, RotationRoundTripsThroughAxisAndAngle) {
    // The half turns are a case of their own: there the matrix is symmetric, so the differences of
    // opposite elements, which normally give the axis, are all zero.
    struct Row {
        RzV3d axis;
        RzReal degrees;
    } rows[] = {{{0, 0, 1}, 90}, {{1, 1, 0}, 45}, {{1, 2, 3}, 170}, {{-0.6f, 0, 0.8f}, 10},
                {{0, 1, 0}, 180}, {{1, 0, 1}, 180}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.degrees);
        RzV3d unit;
        RzV3dScale(&unit, &r.axis, 1 / std::sqrt(RzV3dDot(&r.axis, &r.axis)));
        RzAffineMatrix m = Rotation(r.degrees, r.axis, {0, 0, 0});
        RzV3d axis;
        RzReal degrees;
        // Null for the point means that it is not wanted.
        RzAffineMatrixExtractRotation(&m, &axis, &degrees, nullptr);
        EXPECT_NEAR(degrees, r.degrees, 0.05f);
        if (r.degrees == 180 && RzV3dDot(&axis, &unit) < 0) {
            RzV3dNegate(&axis, &axis);  // a half turn has no preferred sign
        }
        ExpectNear(axis, unit, 1e-3f);
        // Rebuilding from what was extracted gives the matrix back.
        RzAffineMatrix rebuilt = Rotation(degrees, axis, {0, 0, 0});
        // Compares matrices, so a result in which axis and angle are both negated would pass here
        // as the same rotation.
        ExpectNear(rebuilt, m, 2e-3f);
    }
}

TEST_F(MatrixTest, ExtractedPointLiesOnTheAxis) {
    // A turn about an axis through c: p ↦ (p − c)·R + c.
    struct Row {
        RzV3d axis;
        RzReal degrees;
        RzV3d centre;
    } rows[] = {{{0, 0, 1}, 90, {1, 0, 0}}, {{0, 1, 0}, 180, {2, 0, 3}}, {{1, 2, 2}, 60, {-1, 4, 0.5f}}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.degrees);
        RzAffineMatrix m = Rotation(r.degrees, r.axis, {0, 0, 0});
        RzV3d turned;
        // Transforms as a vector so that the position plays no part. Then pos = c − c·R: for c =
        // (1, 0, 0) and 90 degrees about z, c·R = (0, 1, 0) and pos = (1, −1, 0), which sends c
        // back to itself.
        RzV3dTransformVectorPortable(&turned, &r.centre, &m);
        RzV3dSub(&m.pos, &r.centre, &turned);
        RzV3d axis, point;
        RzReal degrees;
        RzAffineMatrixExtractRotation(&m, &axis, &degrees, &point);
        RzV3d image;
        RzV3dTransformPointPortable(&image, &point, &m);
        ExpectNear(image, point, 1e-3f);  // a fixed point
        RzV3d offset;
        RzV3dSub(&offset, &point, &r.centre);
        RzV3d across;
        // The extracted point need not be c, any point of the axis will do. A cross product of
        // zero means that the offset from c runs along the axis.
        RzV3dCross(&across, &offset, &axis);
        EXPECT_NEAR(RzV3dDot(&across, &across), 0, 1e-5f);  // on the axis through c
    }
    // A screw (translation along the axis) has no fixed point; the answer
    // stays finite.
    RzAffineMatrix screw = Rotation(90, {0, 0, 1}, {0, 0, 5});
    RzV3d point;
    // Axis and angle may be null as well. The translation has no part across the axis, so the
    // point found is the origin.
    RzAffineMatrixExtractRotation(&screw, nullptr, nullptr, &point);
    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
    ExpectNear(point, {0, 0, 0}, 1e-5f);
}

// ---------------------------------------------------------------------------
// Vectors and square roots

TEST_F(MatrixTest, SquareRootTablesAreAccurate) {
    // 4 and 1 have nothing to round in the mantissa, so their roots are expected to be exact.
    EXPECT_EQ(RzFastSqrt(4.0f), 2.0f);
    EXPECT_EQ(RzFastInverseSqrt(4.0f), 0.5f);
    EXPECT_EQ(RzFastSqrt(1.0f), 1.0f);
    EXPECT_EQ(RzFastSqrt(0.0f), 0.0f);
    // The inverse root of zero is defined as 0 here, not infinity, so scaling a zero vector by it
    // gives zero and not NaN.
    EXPECT_EQ(RzFastInverseSqrt(0.0f), 0.0f);
    // Rounding to 11 mantissa bits leaves at most 2^-13 relative error in
    // the root, across every octave.
    double worst = 0, worstInverse = 0;
    // The steps are multiplicative, about 51 samples in each octave, so small and large numbers
    // are tested equally densely.
    for (RzReal x = 1e-6f; x < 1e7f; x *= 1.0137f) {
        const double exact = std::sqrt(static_cast<double>(x));
        worst = std::max(worst, std::fabs(RzFastSqrt(x) - exact) / exact);
        worstInverse = std::max(worstInverse, std::fabs(RzFastInverseSqrt(x) * exact - 1));
    }
    // 2^-13 is about 1.22e-4; the limit leaves a little room for float rounding.
    EXPECT_LT(worst, 1.3e-4);
    EXPECT_LT(worstInverse, 1.3e-4);
}

TEST_F(MatrixTest, UnitOfScalesOrReportsAZeroVector) {
    const RzV3d v = {3, 0, 4};
    RzV3d unit;
    EXPECT_NEAR(RzV3dUnitOf(&unit, &v), 5, 1e-3f);
    ExpectNear(unit, {0.6f, 0, 0.8f}, 1e-3f);
    EXPECT_NEAR(RzV3dMagnitude(&v), 5, 1e-3f);

    const RzV3d zero = {0, 0, 0};
    // Preset to ones, so the zeros expected below must have been written by the call.
    unit = {1, 1, 1};
    EXPECT_EQ(RzV3dUnitOf(&unit, &zero), 0.0f);
    ExpectNear(unit, zero, 0);
    // A zero vector is reported under plugin id 1 although the call still returns a length, so a
    // caller that ignores the error gets zeros.
    rztest::ExpectError(1, 25);

    const RzVector2d w = {0, -2};
    RzVector2d w1;
    EXPECT_NEAR(RzVector2dUnitOf(&w1, &w), 2, 1e-3f);
    EXPECT_NEAR(w1.y, -1, 1e-3f);
    const RzVector2d w0 = {0, 0};
    EXPECT_EQ(RzVector2dUnitOf(&w1, &w0), 0.0f);
    rztest::ExpectError(1, 25);
}

TEST_F(MatrixTest, SseAndPortableTransformsAgree) {
    // Matrices at a 16-byte aligned and at a misaligned address.
    alignas(16) RzUInt8 storage[16 + sizeof(RzAffineMatrix) + 4];
    RzAffineMatrix *aligned = reinterpret_cast<RzAffineMatrix *>(storage);
    // Four bytes further on is still right for a float but not for a 16-byte aligned SSE load.
    RzAffineMatrix *unaligned = reinterpret_cast<RzAffineMatrix *>(storage + 4);
    const RzAffineMatrix source = Reference(General(), Rotation(33, {1, 2, -1}, {4, -5, 6}));

    // Seven is no multiple of two or four, so a loop that works in groups has to deal with a
    // remainder.
    std::vector<RzV3d> in;
    for (int i = 0; i < 7; i++) {
        in.push_back({0.5f * i - 1, 3.25f - i, i * i * 0.125f});
    }
    typedef RzV3d *(*One)(RzV3d *, const RzV3d *, const RzAffineMatrix *);
    typedef RzV3d *(*Many)(RzV3d *, const RzV3d *, RzInt32, const RzAffineMatrix *);
    struct Set {
        One point, vector;
        Many points, vectors;
    } sets[] = {
        {RzSseTransformPoint, RzSseTransformVector, RzSseTransformPoints, RzSseTransformVectors},
        {RzSseTransformPointSingleStores, RzSseTransformVectorSingleStores, RzSseTransformPointsSingleStores,
         RzSseTransformVectorsSingleStores},
    };
    for (RzAffineMatrix *m : {aligned, unaligned}) {
        // Both addresses lie in the same buffer and overlap, so the matrix is copied in afresh for
        // each.
        std::memcpy(static_cast<void *>(m), &source, sizeof source);
        for (const Set &set : sets) {
            std::vector<RzV3d> expectPoints(in.size()), expectVectors(in.size());
            // The portable routines supply the reference, and the tolerance of 0 below demands the
            // same values from the SSE ones.
            RzV3dTransformPointsPortable(expectPoints.data(), in.data(), 7, m);
            RzV3dTransformVectorsPortable(expectVectors.data(), in.data(), 7, m);
            // One extra slot after the array: nothing may be written there.
            std::vector<RzV3d> points(in.size() + 1, RzV3d{-9, -9, -9});
            std::vector<RzV3d> vectors(in.size() + 1, RzV3d{-9, -9, -9});
            set.points(points.data(), in.data(), 7, m);
            set.vectors(vectors.data(), in.data(), 7, m);
            for (std::size_t i = 0; i < in.size(); i++) {
                SCOPED_TRACE(i);
                RzV3d one;
                ExpectNear(points[i], expectPoints[i], 0);
                ExpectNear(vectors[i], expectVectors[i], 0);
                ExpectNear(*set.point(&one, &in[i], m), expectPoints[i], 0);
                ExpectNear(*set.vector(&one, &in[i], m), expectVectors[i], 0);
            }
            // An SSE register holds four floats and a vector three, so a full-width store for the
            // last element would spill into this slot.
            ExpectNear(points[7], {-9, -9, -9}, 0);
            points[0] = {-9, -9, -9};
            set.points(points.data(), in.data(), 0, m);  // a count of 0 writes nothing
            set.vectors(points.data(), in.data(), 0, m);
            ExpectNear(points[0], {-9, -9, -9}, 0);
        }
    }
#if defined(__SSE__)
    EXPECT_TRUE(RzSseTransformsCompiled());
#endif

    // Installed as the module's routines, and reset to the portable ones.
    ASSERT_TRUE(RzV3dSetTransformRoutines(RzSseTransformPoint, RzSseTransformPoints, RzSseTransformVector,
                                          RzSseTransformVectors));
    RzV3d out[7];
    // Goes through the installed routine table, unlike the direct calls above.
    RzV3dApplyToPoints(out, in.data(), 7, aligned);
    RzV3d expect;
    ExpectNear(out[6], *RzV3dTransformPointPortable(&expect, &in[6], aligned), 0);
    // Four nulls bring the portable routines back; without this the replacement would stay
    // installed for whatever runs next in this engine.
    ASSERT_TRUE(RzV3dSetTransformRoutines(nullptr, nullptr, nullptr, nullptr));
    ExpectNear(*RzV3dApplyToVector(&out[0], &in[1], aligned),
               *RzV3dTransformVectorPortable(&expect, &in[1], aligned), 0);
}

TEST_F(MatrixTest, ReplacedMultiplierIsUsedAndResetByNull) {
    // Static because a lambda converts to a plain function pointer only if it captures nothing.
    // The assignment below resets it when the test is repeated in one process.
    static int calls;
    calls = 0;
    RzAffineMatrixSetMultiplier([](RzAffineMatrix *d, const RzAffineMatrix *a, const RzAffineMatrix *b) {
        calls++;
        RzAffineMatrixMultiplyPortable(d, a, b);
    });
    // General matrices carry no identity flag, so the product cannot take the copying shortcut and
    // must call the multiplier.
    RzAffineMatrix a = General(), b = General(), d;
    RzAffineMatrixProduct(&d, &a, &b);
    EXPECT_EQ(calls, 1);
    RzAffineMatrixSetMultiplier(nullptr);
    RzAffineMatrixProduct(&d, &a, &b);
    EXPECT_EQ(calls, 1);
}

TEST(BoundBox, FromPointsHoldsEveryPoint) {
    // Each corner takes its coordinates from all three points: the maximum has x from the third, y
    // from the second and z from the first.
    const RzV3d points[] = {{1, -2, 3}, {-4, 5, 0}, {2, 2, -7}};
    RzBoundBox box;
    RzBoundBoxFromPoints(&box, points, 3);
    ExpectNear(box.maximum, {2, 5, 3}, 0);
    ExpectNear(box.minimum, {-4, -2, -7}, 0);
    // A single point gives a box without extent, both corners equal to the point.
    RzBoundBoxFromPoints(&box, points, 1);
    ExpectNear(box.maximum, points[0], 0);
    ExpectNear(box.minimum, points[0], 0);
}

// ---------------------------------------------------------------------------
// Matrix chunks

class MatrixChunkTest : public rztest::EngineTest {
protected:
    // The same boot flag as in the image tests, so that a matrix left allocated shows in the
    // live-block count.
    MatrixChunkTest() { options.bootFlags = 1; }
};

std::vector<RzUInt8> MatrixChunkBytes(const RzAffineMatrix &m, RzUInt32 flags, RzUInt32 length,
                                      RzUInt32 stamp = 0x1803FFFFu) {
    // Twelve bytes of header (type 1, body length, library stamp), then twelve floats and the
    // flags: 48 + 4 = 52 bytes of matrix record. Row i starts at 12 + 12 × i, so the position
    // starts at byte 48 and the flags at byte 60.
    std::vector<RzUInt8> b(12 + 64, 0);
    RzStoreLE32(&b[0], 1);
    RzStoreLE32(&b[4], length);
    RzStoreLE32(&b[8], stamp);
    const RzV3d *rows[4] = {&m.right, &m.up, &m.at, &m.pos};
    for (int i = 0; i < 4; i++) {
        RzStoreLEReal(&b[12 + 12 * i], rows[i]->x);
        RzStoreLEReal(&b[16 + 12 * i], rows[i]->y);
        RzStoreLEReal(&b[20 + 12 * i], rows[i]->z);
    }
    RzStoreLE32(&b[60], flags);
    for (RzUInt32 i = 52; i < 64; i++) {
        b[12 + i] = 0x77;  // bytes beyond the record
    }
    // The header keeps the requested length while the data is cut to it, so a short body is
    // complete by its own account. At most 64 body bytes are produced.
    b.resize(12 + (length < 64 ? length : 64));
    return b;
}

TEST_F(MatrixChunkTest, WrittenMatrixReadsBack) {
    const RzAffineMatrix m = General();
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    ASSERT_NE(RzAffineMatrixChunkWrite(&m, s), nullptr);
    // Closing the writing stream hands the buffer over to the caller. The reading stream works on
    // it, so it is freed last, after that stream is closed.
    RzMemoryStreamResult result = {};
    RzByteStreamClose(s, &result);
    // The chunk size includes the header, since it equals everything written.
    EXPECT_EQ(result.length, RzAffineMatrixChunkSize(&m));
    s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &result);
    // With null as the destination the reader allocates the matrix, and the caller has to free it.
    RzAffineMatrix *read = RzAffineMatrixChunkRead(s, nullptr);
    ASSERT_NE(read, nullptr);
    ExpectNear(*read, m, 0);
    EXPECT_EQ(read->flags, 0u);
    RzAffineMatrixFree(read);
    RzByteStreamClose(s, nullptr);
    RzEngineFree(result.buffer);
}

TEST_F(MatrixChunkTest, BodyLengthsAndFlags) {
    const RzAffineMatrix rotation = Rotation(20, {0, 1, 0}, {1, 2, 3});
    RzAffineMatrix skewed = rotation;
    // One percent too long, so that the orthonormal flags in the file make a visible difference:
    // the matrix must come back as the plain rotation.
    RzV3dScale(&skewed.right, &skewed.right, 1.01f);
    struct Row {
        const char *name;
        RzAffineMatrix m;
        RzUInt32 flags;
        RzUInt32 length;
        RzAffineMatrix expect;
        RzUInt32 expectFlags;
    } rows[] = {
        {"plain 52 bytes", General(), 0x20004, 52, General(), 0},
        {"orthonormal flags renormalise", skewed, 3, 52, rotation, 3},
        {"short body leaves the rest zero", General(), 0, 40,
         Make(General().right, General().up, General().at, {1, 0, 0}), 0},
        {"longer body is skipped past 52 bytes", General(), 2, 64, General(), 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<RzUInt8> bytes = MatrixChunkBytes(r.m, r.flags, r.length);
        // A second chunk after it must be found where it starts.
        const std::vector<RzUInt8> next = MatrixChunkBytes(rotation, 0, 52);
        bytes.insert(bytes.end(), next.begin(), next.end());
        RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        RzAffineMatrix m;
        ASSERT_EQ(RzAffineMatrixChunkRead(s, &m), &m);
        ExpectNear(m, r.expect, 1e-3f);
        EXPECT_EQ(m.flags, r.expectFlags);
        // The position follows the length given in the header, not the 52 bytes used: a body of 64
        // ends at byte 76.
        EXPECT_EQ(s->u.memory.position, 12 + r.length);
        RzUInt32 type = 0;
        ASSERT_TRUE(RzByteStreamReadChunkHeader(s, &type, nullptr, nullptr, nullptr));
        EXPECT_EQ(type, 1u);
        RzByteStreamClose(s, nullptr);
        // The value TakeError gives here, where nothing has failed; a read that worked but left an
        // error behind would be caught.
        EXPECT_EQ(TakeError().code, static_cast<RzInt32>(0x80000000u));
    }
}

TEST_F(MatrixChunkTest, MalformedChunksFailWithoutAMatrix) {
    struct Row {
        const char *name;
        std::vector<RzUInt8> bytes;
        RzInt32 pluginId;
        RzUInt32 code;
    } rows[] = {
        {"truncated header", std::vector<RzUInt8>(7, 1), 1, 5},
        {"body cut short", [] {
             std::vector<RzUInt8> b = MatrixChunkBytes(General(), 0, 52);
             // The header promises 52 bytes of body, but only 40 − 12 = 28 are left.
             b.resize(40);
             return b;
         }(),
         1, 5},
        {"version out of range", MatrixChunkBytes(General(), 0, 52, 0x0310), 0, 0x80000004u},
    };
    for (Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Taken before the stream is opened and compared after it is closed, so the stream's own
        // blocks cancel out and a matrix that was not given back remains visible.
        const long live = rztest::Allocator().liveBlocks;
        RzMemoryStreamResult block = {r.bytes.data(), static_cast<RzUInt32>(r.bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        EXPECT_EQ(RzAffineMatrixChunkRead(s, nullptr), nullptr);
        rztest::ExpectError(r.pluginId, r.code);
        EXPECT_LE(s->u.memory.position, r.bytes.size());
        RzByteStreamClose(s, nullptr);
        EXPECT_EQ(rztest::Allocator().liveBlocks, live);
    }
}

TEST_F(MatrixChunkTest, ReadIntoANewMatrixSurvivesOutOfMemory) {
    std::vector<RzUInt8> bytes = MatrixChunkBytes(General(), 0, 52);
    // The pool's first block, once taken, stays: take it before counting.
    RzAffineMatrixFree(RzAffineMatrixNew());
    rztest::OutOfMemorySweep([&] {
        RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        if (s == nullptr) return false;
        RzAffineMatrix *m = RzAffineMatrixChunkRead(s, nullptr);
        // Closed before the result is looked at, so that the failing path releases the stream as
        // well.
        RzByteStreamClose(s, nullptr);
        if (m == nullptr) return false;
        ExpectNear(*m, General(), 0);
        RzAffineMatrixFree(m);
        return true;
    });
}

}  // namespace
