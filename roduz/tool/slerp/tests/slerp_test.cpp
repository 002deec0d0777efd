// Slerp toolkit: set-up of the shorter arc, scaling by 1 / sin(angle), and
// the nearly parallel cases (equal, opposite, rounding above 1).
#include <gtest/gtest.h>

#include <cmath>

#include "rztestsupport.h"
#include "rztslerp.h"

namespace {

// Checks the set-up on quarter turns, where sine and cosine are equal and known, and on inputs
// whose dot product is at or just beyond 1 or -1. The first test also runs the interpolation
// formula to show that the scaled ends combine into the expected rotation.
const RzReal kS45 = 0.70710678f;

// Works only for a set-up that scaled its ends, since it does not divide by the sine itself.
RztQuat At(const RztSlerp &s, RzReal t) {
    RzReal a = std::sin((1.0f - t) * s.angle);
    RzReal b = std::sin(t * s.angle);
    return {a * s.startQuat.x + b * s.endQuat.x, a * s.startQuat.y + b * s.endQuat.y,
            a * s.startQuat.z + b * s.endQuat.z, a * s.startQuat.w + b * s.endQuat.w};
}

TEST(SlerpTest, QuarterTurnIsScaledAndHalfwayGivesTheHalfRotation) {
    RztQuat p = {0, 0, 0, 1};
    RztQuat q = {0, 0, kS45, kS45};  // 90 degrees about z
    RztSlerp s;
    EXPECT_EQ(RztSlerpSetup(&p, &q, &s), 0);
    EXPECT_EQ(s.nearlyParallel, 0);
    EXPECT_NEAR(s.angle, 0.78539816f, 1e-6f);
    EXPECT_NEAR(s.startQuat.w, 1.0f / kS45, 1e-5f);
    // At t = 0.5 both weights are sin(22.5 degrees), about 0.3827; w comes to 0.3827 * 1.4142 +
    // 0.3827 * 1 = 0.9239, the cosine of 22.5 degrees.
    RztQuat half = At(s, 0.5f);  // 45 degrees about z
    EXPECT_NEAR(half.x, 0.0f, 1e-6f);
    EXPECT_NEAR(half.z, std::sin(0.39269908f), 1e-5f);
    EXPECT_NEAR(half.w, std::cos(0.39269908f), 1e-5f);
}

TEST(SlerpTest, NegativeDotTakesTheShorterArc) {
    RztQuat p = {0, 0, 0, 1};
    RztQuat q = {0, 0, -kS45, -kS45};  // the same quarter turn, other sign
    RztSlerp s;
    EXPECT_EQ(RztSlerpSetup(&p, &q, &s), 0);
    EXPECT_NEAR(s.angle, 0.78539816f, 1e-6f);
    EXPECT_GT(s.endQuat.z, 0.0f);
    EXPECT_GT(s.endQuat.w, 0.0f);
}

TEST(SlerpTest, NearlyParallelCasesAreLeftUnscaled) {
    struct Case {
        const char *what;
        RztQuat p;
        RztQuat q;
        RztQuat end;
    };
    const RztQuat r = {0.5f, 0.5f, 0.5f, 0.5f};
    const Case cases[] = {
        {"itself", r, r, r},
        {"its negation", r, {-0.5f, -0.5f, -0.5f, -0.5f}, r},
        {"dot rounding above 1", {0, 0, 0, 1.0000001f}, {0, 0, 0, 1.0000001f}, {0, 0, 0, 1.0000001f}},
        {"dot rounding below -1", {0, 0, 0, 1.0000001f}, {0, 0, 0, -1.0000001f}, {0, 0, 0, 1.0000001f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RztSlerp s;
        EXPECT_EQ(RztSlerpSetup(&c.p, &c.q, &s), 1);
        EXPECT_EQ(s.nearlyParallel, 1);
        // Exactly 0 because the cosine that reaches acos is exactly 1; without the clamp, a value
        // just above 1 would give NaN.
        EXPECT_EQ(s.angle, 0.0f);
        EXPECT_EQ(s.startQuat.w, c.p.w);
        EXPECT_EQ(s.endQuat.x, c.end.x);
        EXPECT_EQ(s.endQuat.w, c.end.w);
    }
}

}  // namespace
