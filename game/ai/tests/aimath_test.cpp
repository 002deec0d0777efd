// Rotation builders, vector rotation and the segment-ellipsoid test.
#include <gtest/gtest.h>

#include <cmath>

#include "aimath.h"

namespace {

// Both builders go through the same checks. Flags and position start out filled, so the test shows
// which fields a builder writes: the position is cleared to zero, the flags stay 0x1234. The
// comparisons can be exact because the sine of 0 is 0 and its cosine is 1, without rounding.
TEST(AiMath, ZeroAngleGivesAnExactIdentityAndKeepsTheFlags) {
    for (void (*build)(RzAffineMatrix *, float) : {MatrixSetRotationX, MatrixSetRotationY}) {
        RzAffineMatrix m = {};
        m.flags = 0x1234;
        m.pos = {5.0f, 6.0f, 7.0f};
        build(&m, 0.0f);
        EXPECT_EQ(m.right.x, 1.0f);
        EXPECT_EQ(m.up.y, 1.0f);
        EXPECT_EQ(m.at.z, 1.0f);
        EXPECT_EQ(m.right.y, 0.0f);
        EXPECT_EQ(m.at.x, 0.0f);
        EXPECT_EQ(m.pos.x, 0.0f);
        EXPECT_EQ(m.flags, 0x1234u);
    }
}

TEST(AiMath, QuarterTurnAboutYAndRotatedVectors) {
    RzAffineMatrix m = {};
    MatrixSetRotationY(&m, 1.5707964f);
    EXPECT_NEAR(m.at.x, 1.0f, 1e-6f);
    EXPECT_NEAR(m.right.z, -1.0f, 1e-6f);
    Vector3 v = {0.0f, 0.0f, 1.0f};
    Vector3 out;
    // A vector of (0, 0, 1) picks out the at row alone, so the result must equal that row exactly,
    // with no tolerance.
    MatrixRotateVector(&m, &v, &out);
    EXPECT_EQ(out.x, m.at.x);
    EXPECT_EQ(out.z, m.at.z);
    m.pos = {100.0f, 100.0f, 100.0f};
    MatrixRotateVector(&m, &v, &v);  // in place, position ignored
    EXPECT_EQ(v.x, out.x);
    EXPECT_EQ(v.y, out.y);
}

// The ellipsoid stands at (0, 10, 0) and reaches 9 along up. On row 0 the nearest point is (0, 15,
// 0), 5 above the centre, so it hits; on row 1 it is 10 above and misses.
TEST(AiMath, SegmentAgainstEllipsoid) {
    RzAffineMatrix m = {};
    MatrixSetRotationY(&m, 0.0f);
    m.pos = {0.0f, 10.0f, 0.0f};
    const struct {
        Vector3 start;
        Vector3 end;
        float radius;
        int hit;
        float endY;
    } cases[] = {
        {{-10.0f, 15.0f, 0.0f}, {10.0f, 15.0f, 0.0f}, 4.0f, 1, 15.0f},  // through, within 9 up
        {{-10.0f, 20.0f, 0.0f}, {10.0f, 20.0f, 0.0f}, 4.0f, 0, 20.0f},  // passes above
        {{2.0f, 10.0f, 0.0f}, {10.0f, 10.0f, 0.0f}, 4.0f, 0, 10.0f},    // nearest point before its start
        {{-10.0f, 10.0f, 0.0f}, {-2.0f, 10.0f, 0.0f}, 4.0f, 0, 10.0f},  // nearest point beyond its end
        {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 4.0f, 0, 1.0f},        // no length
        {{-10.0f, 10.0f, 0.0f}, {10.0f, 10.0f, 0.0f}, 0.0f, 0, 10.0f},  // no radius
    };
    for (std::size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        // The end point is also an output: a hit pulls it back to the nearest point, on row 0 from
        // x 10 to x 0. Each row therefore works on its own copy.
        Vector3 end = cases[k].end;
        EXPECT_EQ(SegmentHitsEllipsoid(&m, cases[k].radius, 9.0f, 4.0f, &cases[k].start, &end), cases[k].hit) << k;
        EXPECT_NEAR(end.y, cases[k].endY, 1e-4f) << k;
        if (cases[k].hit) {
            EXPECT_NEAR(end.x, 0.0f, 1e-4f) << "moved to the nearest point, row " << k;
        }
    }
}

} // namespace
