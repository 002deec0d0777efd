// Life curves: the bake, the interpolation per channel, the 220-byte block
// read field by field (a hand-built block pins the layout), the blocks that
// are refused, and the default update that plays a baked curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "commandhandler.h"
#include "curveblock.h"
#include "frameloop.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "particlelifecurve.h"
#include "particlesystem.h"
#include "scopedframetime.h"

namespace {

using ptest::BlockWriter;

// The keys span one second, baked at 60 entries a second, so entry 30 lies halfway: size 1 to 3
// gives 2, gravity 0.5 to 1.5 gives 1, drag 1 to 0.5 gives 0.75. Colour bytes are cut, not
// rounded: 127.5 becomes 127. The low byte of the packed colour is alpha, which fades from 255
// while the other three channels rise.
TEST(ParticleLifeCurveTest, HandBuiltBlockBakesOneEntryPerUpdate) {
    BlockWriter w;
    w.Key(0, 31, 0x000000FF, 0.0f, 1.0f, 0.5f, 1.0f);
    w.Key(1, 31, 0xFFFFFF00, 1.0f, 3.0f, 1.5f, 0.5f);
    w.Count(2);
    ParticleLifeCurve curve;
    ASSERT_TRUE(curve.SetFromAttributes(w.bytes.data(), w.bytes.size()));
    EXPECT_EQ(curve.keyCount, 2);
    ASSERT_EQ(curve.bakedCount, 60);
    const ParticleCurveEntry &e = curve.baked[30];
    EXPECT_FLOAT_EQ(e.size, 2.0f);
    EXPECT_EQ(e.colour[0], 127);
    EXPECT_EQ(e.colour[3], 127);  // 255 → 0
    EXPECT_FLOAT_EQ(e.gravity, 1.0f);
    EXPECT_FLOAT_EQ(e.drag, 0.75f);
    EXPECT_EQ(curve.baked[0].colour[3], 255);
}

// The time of the last key sets the length: 0.5 s × 60 = 30 entries.
TEST(ParticleLifeCurveTest, LastKeyAtHalfASecondBakesThirtyEntries) {
    ParticleLifeCurveKey keys[2] = {};
    // Fields run size, colour, gravity, drag, time, then the mask of channels the key drives; 31
    // sets all five.
    keys[0] = {1, {255, 255, 255, 255}, 0, 1, 0.0f, 31};
    keys[1] = {1, {255, 255, 255, 0}, 0, 1, 0.5f, 31};
    ParticleLifeCurve curve;
    ASSERT_TRUE(curve.SetKeys(keys, 2));
    EXPECT_EQ(curve.bakedCount, 30);
}

// A key counts only for the channels in its mask. The middle key's size 9 and colour 99 must
// therefore leave no trace at 0.5 s, where red is halfway from 0 to 200. Size has a single key and
// holds its value of 2 past it.
TEST(ParticleLifeCurveTest, ChannelsUseOnlyTheirOwnKeys) {
    ParticleLifeCurveKey keys[3] = {};
    keys[0] = {2, {0, 0, 0, 255}, 0, 1, 0.0f, PARTICLE_CURVE_COLOUR | PARTICLE_CURVE_ALPHA | PARTICLE_CURVE_SIZE |
                                                   PARTICLE_CURVE_GRAVITY | PARTICLE_CURVE_DRAG};
    keys[1] = {9, {99, 99, 99, 0}, 0, 1, 0.5f, PARTICLE_CURVE_ALPHA};  // alpha only
    keys[2] = {2, {200, 100, 50, 0}, 0, 1, 1.0f, PARTICLE_CURVE_COLOUR};
    ParticleLifeCurve curve;
    ASSERT_TRUE(curve.SetKeys(keys, 3));
    const ParticleCurveEntry e = curve.Evaluate(0.5f);
    EXPECT_EQ(e.colour[0], 100);  // 0 → 200 over the colour keys only
    EXPECT_EQ(e.colour[1], 50);
    EXPECT_EQ(e.colour[3], 0);    // the alpha key
    EXPECT_FLOAT_EQ(e.size, 2.0f);
}

// Each case spoils one property of an otherwise valid block. The curve starts with 0.25 s of keys,
// thus 15 entries, while a last key at 0.5 s would bake 30, so a count still at 15 shows that the
// refused block replaced nothing.
TEST(ParticleLifeCurveTest, BadBlocksAreRefusedAndLeaveTheCurve) {
    struct Case {
        const char *what;
        std::int32_t count;
        float lastTime;
        std::size_t size;
    };
    const Case cases[] = {
        {"no keys", 0, 0.5f, 220}, {"seven keys", 7, 0.5f, 220}, {"negative count", -1, 0.5f, 220},
        {"negative time", 2, -0.5f, 220}, {"huge time", 2, 1e30f, 220}, {"short block", 2, 0.5f, 219},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ParticleLifeCurve curve;
        ParticleLifeCurveKey keys[2] = {};
        keys[0] = {1, {0, 0, 0, 0}, 0, 1, 0.0f, 31};
        keys[1] = {1, {0, 0, 0, 0}, 0, 1, 0.25f, 31};
        ASSERT_TRUE(curve.SetKeys(keys, 2));
        BlockWriter w;
        w.Key(0, 31, 0, 0.0f, 1, 0, 1);
        w.Key(1, 31, 0, c.lastTime, 1, 0, 1);
        w.Count(c.count);
        EXPECT_FALSE(curve.SetFromAttributes(w.bytes.data(), c.size));
        EXPECT_EQ(curve.bakedCount, 15);
        EXPECT_EQ(curve.keyCount, 2);
    }
}

// Position moves by the old velocity, giving y = 1, before gravity is subtracted and drag
// multiplied in: (1 − 0.1) × 0.5 = 0.45. Spin is in radians per second, so one tick adds 2π / 60,
// about 0.105, to a rotation 0.05 short of a full turn; it wraps to about 0.055.
TEST(ParticleLifeCurveTest, DefaultUpdatePlaysTheCurveAndWrapsTheSpin) {
    ParticleLifeCurveKey keys[2] = {};
    keys[0] = {2, {10, 20, 30, 40}, 0.1f, 0.5f, 0.0f, 31};
    keys[1] = {2, {10, 20, 30, 40}, 0.1f, 0.5f, 0.5f, 31};
    ParticleLifeCurve curve;
    ASSERT_TRUE(curve.SetKeys(keys, 2));
    const fwtest::ScopedFrameTime fixedTick(1.0f / 60.0f);
    ParticleNode node = {};
    const CCommandHandler owner;
    // The node plays the entries in curve.baked, so the curve has to outlive the updates below.
    node.state.emitter = {&owner, curve.bakedCount, {0, 1, 0}, curve.baked, 6.2831855f};
    node.rotation = 6.2831855f - 0.05f;
    EXPECT_EQ(ParticleDefaultUpdate(&node), 1);
    EXPECT_FLOAT_EQ(node.position[1], 1.0f);
    EXPECT_FLOAT_EQ(node.width, 2.0f);
    EXPECT_EQ(node.colour[2], 30);
    EXPECT_FLOAT_EQ(node.state.emitter.velocity[1], (1.0f - 0.1f) * 0.5f);
    EXPECT_NEAR(node.rotation, 6.2831855f / 60.0f - 0.05f, 1e-5);  // wrapped once
    int updates = 1;
    while (ParticleDefaultUpdate(&node)) ++updates;
    // With 30 baked entries, 29 updates report a living particle, counting the one above, and the
    // 30th returns 0.
    EXPECT_EQ(updates, 29);
}

// Zero angles are compared exactly, not within a tolerance; the second call pins the sign and
// place of the sine for the first angle.
TEST(ParticleLifeCurveTest, EulerRotationOfZeroAnglesIsExactIdentity) {
    float m[9];
    MakeEulerRotation(0, 0, 0, m);
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], id[i] + 0.0f) << i;
    MakeEulerRotation(0.5f, 0, 0, m);
    EXPECT_NEAR(m[5], std::sin(0.5f), 1e-6);  // r1.z = sa·cb
}

// Indices 1 to 10 shift up by one, as 10 gives 11; the samples outside that range, negative ones
// included, fall back to 1.
TEST(ParticleLifeCurveTest, BlendIndexMapsOneToTenAndElseOne) {
    const std::int32_t cases[][2] = {{0, 1}, {1, 2}, {10, 11}, {11, 1}, {-3, 1}};
    for (const auto &c : cases) EXPECT_EQ(ParticleBlendFromIndex(c[0]), c[1]) << c[0];
}

TEST(ParticleLifeCurveTest, BakeWithoutMemoryLeavesAnEmptyCurve) {
    BlockWriter w;
    w.Key(0, 31, 0, 0.0f, 1, 0, 1);
    w.Key(1, 31, 0, 2.0f, 1, 0, 1);
    w.Count(2);
    // The callback reports success only for the complete bake of 2 s × 60 = 120 entries; a run
    // that is refused must not leave a count without entries behind it.
    fwtest::OutOfMemorySweep([&] {
        ParticleLifeCurve curve;
        const bool ok = curve.SetFromAttributes(w.bytes.data(), w.bytes.size());
        if (!ok) {
            EXPECT_EQ(curve.bakedCount, 0);
        }
        return ok && curve.bakedCount == 120;
    });
}

} // namespace
