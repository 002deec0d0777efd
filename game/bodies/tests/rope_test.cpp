// The rope's particle chain: segment counts and lengths, parameters along
// the rope, loads, the rest rule and the sticks.
#include <gtest/gtest.h>

#include "fysxropebody.h"

namespace {

const RopeTuning kSwing = {0.01f, 0.0f, 1000u, -0.1f};

TEST(FysxRopeBody, SegmentCountsAndLengths) {
    FysxRopeBody rope;
    rope.SetAnchor({0.0f, 100.0f, 0.0f});
    // Command 4 with 40 asks for 41 particles: 32.
    rope.SetSegmentCount(41);
    EXPECT_EQ(rope.ParticleCount(), 32u);

    // Command 4 with 16, then command 5 with 1.6 (length 16).
    FysxRopeBody hanging;
    hanging.SetAnchor({0.0f, 100.0f, 0.0f});
    hanging.SetSegmentCount(17);
    hanging.SetLength(16.0f);
    hanging.SetSegmentCount(hanging.ParticleCount());
    hanging.ResetHanging();
    ASSERT_EQ(hanging.ParticleCount(), 17u);
    EXPECT_FLOAT_EQ(hanging.SegmentLength(), 1.0f);
    for (std::uint32_t i = 0; i < 17; ++i) {
        EXPECT_FLOAT_EQ(hanging.Particle(i).y, 100.0f - static_cast<float>(i)) << i;
    }
    EXPECT_EQ(hanging.GetPointAt(1.0f).y, hanging.Particle(16).y);
    EXPECT_EQ(hanging.GetPointAt(7.0f).y, hanging.Particle(16).y);
    EXPECT_EQ(hanging.GetPointAt(-1.0f).y, 100.0f);
}

TEST(FysxRopeBody, CountsBelowTwoGiveTwoParticles) {
    // Command 4 with 0 or −1 (n + 1 = 1 or 0, or a huge unsigned count).
    for (std::uint32_t n : {0u, 1u, 0xFFFFFFFFu}) {
        FysxRopeBody rope;
        rope.SetLength(5.0f);
        rope.SetSegmentCount(n);
        rope.SetSegmentCount(rope.ParticleCount());
        EXPECT_GE(rope.ParticleCount(), 2u) << n;
        EXPECT_LE(rope.ParticleCount(), 32u) << n;
        EXPECT_TRUE(rope.SegmentLength() > 0.0f && rope.SegmentLength() < 1e30f) << n;
        EXPECT_EQ(rope.GetPointAt(1.0f).x, rope.Particle(rope.ParticleCount() - 1).x);
    }
}

TEST(FysxRopeBody, MiddleOfThreeParticles) {
    FysxRopeBody rope;
    rope.SetLength(2.0f);
    rope.SetSegmentCount(3);
    rope.SetSegmentCount(3);
    rope.SetAnchor({1.0f, 10.0f, 2.0f});
    const Vector3 m = rope.GetPointAt(0.5f);
    EXPECT_FLOAT_EQ(m.y, rope.Particle(1).y);
    EXPECT_FLOAT_EQ(m.y, 9.0f);
}

TEST(FysxRopeBody, LoadAtTheBottomStaysOnTheLastSegment) {
    FysxRopeBody rope;
    rope.SetLength(4.0f);
    rope.SetSegmentCount(5);
    rope.SetSegmentCount(5);
    rope.SetAnchor({0.0f, 50.0f, 0.0f});
    rope.AttachLoad(1.0f, 1.0f);
    EXPECT_TRUE(rope.LoadAttached());
    EXPECT_EQ(rope.LoadSegment(), 3u);
    EXPECT_EQ(rope.LoadFraction(), 1.0f);
    rope.AddLoadForce({60.0f, 0.0f, 0.0f});
    rope.SetState(2);
    rope.StepWith(kSwing, nullptr);
    // The push lands on the bottom particle (the one after the last
    // segment's top), never past the chain.
    EXPECT_GT(rope.Particle(4).x, 0.0f);
    EXPECT_EQ(rope.LoadForce().x, 0.0f);
    rope.AttachLoad(0.0f, 0.3f);
    EXPECT_FALSE(rope.LoadAttached());
}

TEST(FysxRopeBody, NoRestStepsNeverMoves) {
    FysxRopeBody rope;
    rope.SetLength(4.0f);
    rope.SetSegmentCount(5);
    rope.SetSegmentCount(5);
    rope.SetAnchor({0.0f, 50.0f, 0.0f});
    rope.SetState(2);
    rope.ResetCoiled();
    const Vector3 before = rope.Particle(4);
    const RopeTuning resting = {0.0f, 0.0f, 0u, -1.0f};
    for (int i = 0; i < 5; ++i) {
        rope.StepWith(resting, nullptr);
    }
    EXPECT_EQ(rope.Particle(4).x, before.x);
    EXPECT_EQ(rope.Particle(4).y, before.y);
    EXPECT_EQ(rope.State(), 1);
}

// A loaded rope at rest takes a push on its load: the push wakes it and
// moves it, where resting it would take its old place back.
TEST(FysxRopeBody, APushWakesALoadedRopeAtRest) {
    FysxRopeBody rope;
    rope.SetLength(4.0f);
    rope.SetSegmentCount(5);
    rope.SetSegmentCount(5);
    rope.SetAnchor({0.0f, 50.0f, 0.0f});
    rope.ResetHanging();
    rope.SetState(2);
    rope.AttachLoad(1.0f, 0.5f);
    const RopeTuning calm = {0.01f, 0.0f, 3u, 0.0f};
    for (int i = 0; i < 10; ++i) {
        rope.StepWith(calm, nullptr);
    }
    ASSERT_EQ(rope.State(), 1) << "the hanging rope came to rest";
    const Vector3 before = rope.Particle(4);
    rope.AddLoadForce({60.0f, 0.0f, 0.0f});
    rope.StepWith(calm, nullptr);
    rope.StepWith(calm, nullptr);
    EXPECT_GT(rope.Particle(4).x, before.x + 0.1f);
}

TEST(FysxRopeBody, CoiledRopeFallsOpenAndKeepsItsTop) {
    FysxRopeBody rope;
    rope.SetLength(8.0f);
    rope.SetSegmentCount(9);
    rope.SetSegmentCount(9);
    rope.SetAnchor({3.0f, 50.0f, -2.0f});
    rope.SetState(2);
    rope.ResetCoiled();
    for (std::uint32_t i = 1; i < 9; ++i) {
        EXPECT_FLOAT_EQ(rope.Particle(i).y, 50.0f);
        EXPECT_NEAR((rope.Particle(i) - rope.Anchor()).Length(), 1.0f, 1e-5f);
    }
    for (int i = 0; i < 600; ++i) {
        rope.StepWith(kSwing, nullptr);
    }
    // The top is pinned at the start of every pass; the last stick may pull
    // it a little until the next one.
    EXPECT_NEAR(rope.Particle(0).x, 3.0f, 0.5f);
    EXPECT_NEAR(rope.Particle(0).y, 50.0f, 0.5f);
    // Hanging down about its length, segments near their rest length.
    EXPECT_LT(rope.Particle(8).y, 50.0f - 6.0f);
    EXPECT_NEAR((rope.Particle(8) - rope.Particle(7)).Length(), 1.0f, 0.1f);
    EXPECT_GT(rope.BoundsRadius(), 3.0f);
}

TEST(FysxRopeBody, WeightedStickMovesTheHeavierEndLess) {
    Vector3 a = {0.0f, 0.0f, 0.0f}, b = {2.0f, 0.0f, 0.0f};
    Vector3 c = a, d = b;
    RopeWeightedStick(&a, &b, 1.0f, 1.0f, 1.0f, 1.0f);
    RopeStick(&c, &d, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(a.x, c.x);
    EXPECT_FLOAT_EQ(b.x, d.x);
    Vector3 heavy = {0.0f, 0.0f, 0.0f}, light = {2.0f, 0.0f, 0.0f};
    RopeWeightedStick(&heavy, &light, 3.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_LT(heavy.x, -light.x + 2.0f);
    EXPECT_LT(heavy.x, 2.0f - light.x);
}

} // namespace
