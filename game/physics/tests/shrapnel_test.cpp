// Shrapnel bursts: ring reuse of the fragment slots, the burst velocity and
// the fade of a fragment after its first contact.
#include <gtest/gtest.h>

#include "fwmath.h"
#include "fysxshrapnel.h"
#include "plcore/bamatrix.h"

namespace {

// Drives a shrapnel body directly, with no level or device: each test sets the fragment counts,
// mostly sets off a burst, and then reads the active masks, where bit i stands for slot i, or
// steps the body by hand. Fragment points live in two buffers, the current one and the previous
// one. This helper gives an unrotated matrix at p for placing the body.
RzAffineMatrix MatrixAt(const Vector3 &p) {
    RzAffineMatrix m = {};
    m.right.x = 1.0f;
    m.up.y = 1.0f;
    m.at.z = 1.0f;
    m.pos.x = p.x;
    m.pos.y = p.y;
    m.pos.z = p.z;
    return m;
}

TEST(FysxShrapnel, SecondBurstTakesOverTheOldestSlots) {
    // A fixed seed makes the burst's random draws repeat from run to run.
    GameRandomState = 12345;
    FysxShrapnel s;
    s.SetTriangleCount(10);
    s.Explode({0.0f, 1.0f, 0.0f}, 1.0f);
    EXPECT_EQ(s.ActiveTriangles(), 0x3FFu);
    EXPECT_EQ(s.State(), 2);
    // Park the first burst's fragments so that the second burst's show.
    s.Reset();
    // Reset keeps the ring position, so ten more fragments start at slot 10 and wrap after 15.
    s.Explode({0.0f, 1.0f, 0.0f}, 1.0f);
    // Slots 10-15, then 0-3.
    EXPECT_EQ(s.ActiveTriangles(), 0xFC0Fu);
}

TEST(FysxShrapnel, CountsAreLimitedTo16) {
    FysxShrapnel s;
    s.SetTriangleCount(40);
    // The largest unsigned value would read as -1 if the limit were applied to a signed number.
    s.SetTetraCount(0xFFFFFFFFu);
    s.Explode({1.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_EQ(s.ActiveTriangles(), 0xFFFFu);
    EXPECT_EQ(s.ActiveTetras(), 0xFFFFu);
}

TEST(FysxShrapnel, FullSpreadFliesAlongTheDirection) {
    GameRandomState = 12345;
    FysxShrapnel s;
    s.SetTriangleCount(3);
    s.SetTetraCount(2);
    s.SetSpread(1.0f);
    s.SetSpeedScale(2.0f);
    RzAffineMatrix m = MatrixAt({5.0f, 6.0f, 7.0f});
    s.PlaceAt(&m);
    s.Explode({1.0f, 0.0f, 0.0f}, 1.0f);
    Vector3 before[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = s.Triangle(0).points[s.CurrentBuffer()][i];
    }
    s.StepWith(0.0f, 0.0f, false, 0.0f, false);
    for (int i = 0; i < 3; ++i) {
        // A step switches buffers, so the current index is asked for again instead of being kept
        // from before. Strength 1 times scale 2 gives a move of 2 along x.
        const Vector3 moved = s.Triangle(0).points[s.CurrentBuffer()][i] - before[i];
        EXPECT_FLOAT_EQ(moved.x, 2.0f) << i;
        EXPECT_FLOAT_EQ(moved.y, 0.0f) << i;
        EXPECT_FLOAT_EQ(moved.z, 0.0f) << i;
    }
    const ShrapnelTetra &t = s.Tetra(1);
    // Compares the two buffers directly, at the last point of the last tetrahedron.
    EXPECT_FLOAT_EQ(t.points[s.CurrentBuffer()][3].x - t.points[s.CurrentBuffer() ^ 1][3].x, 2.0f);
}

TEST(FysxShrapnel, FallsOutBelowTheWorld) {
    FysxShrapnel s;
    s.SetTriangleCount(1);
    s.Explode({0.0f, -1.0f, 0.0f}, 0.0f);
    // Gravity of −10 per step: the fragment passes −300 below a floor at 0.
    for (int i = 0; i < 10 && s.ActiveTriangles() != 0; ++i) {
        // If each step adds 10 to the fall, eight steps give 10 + 20 + ... + 80 = 360, past 300,
        // so ten are enough.
        s.StepWith(0.0f, -10.0f, true, 0.0f, false);
    }
    EXPECT_EQ(s.ActiveTriangles(), 0u);
    EXPECT_EQ(s.Radius(), 0.0f);
    // Losing the last fragment does not park the body by itself.
    EXPECT_EQ(s.State(), 2);
}

TEST(FysxShrapnel, ParkedBodyDoesNotStep) {
    FysxShrapnel s;
    s.SetTriangleCount(1);
    s.StepWith(0.0f, -10.0f, false, 0.0f, false);
    EXPECT_EQ(s.CurrentBuffer(), 0);
}

} // namespace
