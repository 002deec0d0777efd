// The result caches: a lookup matches frame, corners and key exactly, the
// kinds keep apart, a full cache takes no more, the reset empties all; and a
// cached query asked twice in one update walks the level once.
#include <cmath>

#include <gtest/gtest.h>

#include "probecache.h"
#include "probecontext.h"
#include "probegeometry.h"
#include "probetestworld.h"

namespace {

using probetest::YawFrame;

class ProbeCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ProbeCachesReset(); }
    void TearDown() override { ProbeCachesReset(); }
    const RzAffineMatrix frame = YawFrame(0.5f, {1, 2, 3});
    const Vector3 lo = {-1, -2, -3};
    const Vector3 hi = {1, 2, 3};
};

TEST_F(ProbeCacheTest, KeysAndKindsKeepApart) {
    ASSERT_TRUE(ProbeCacheAdd(PROBE_CACHE_HIGHEST_SURFACE, &frame, lo, hi, 1, 11));
    ASSERT_TRUE(ProbeCacheAdd(PROBE_CACHE_HIGHEST_SURFACE, &frame, lo, hi, 2, 22));
    ASSERT_TRUE(ProbeCacheAdd(PROBE_CACHE_FACING_WALL, &frame, lo, hi, ProbeWordFromFloat(0.5f), 1));
    ASSERT_TRUE(ProbeCacheAdd(PROBE_CACHE_SPAN_FROM_FLOOR, &frame, lo, hi, ProbeWordFromFloat(1.25f), 1));
    ASSERT_TRUE(ProbeCacheAdd(PROBE_CACHE_FLOOR_LANES, &frame, {0, 0, 0}, {0, 0, 0}, ProbeWordFromFloat(4.5f), 0));

    const ProbeCacheEntry *one = ProbeCacheFindMask(PROBE_CACHE_HIGHEST_SURFACE, &frame, lo, hi, 1);
    const ProbeCacheEntry *two = ProbeCacheFindMask(PROBE_CACHE_HIGHEST_SURFACE, &frame, lo, hi, 2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->result, 11u);
    EXPECT_EQ(two->result, 22u);
    EXPECT_EQ(ProbeCacheFindMask(PROBE_CACHE_HIGHEST_SURFACE, &frame, lo, hi, 3), nullptr);
    EXPECT_EQ(ProbeCacheFindMask(PROBE_CACHE_LOWEST_SURFACE, &frame, lo, hi, 1), nullptr);

    ASSERT_NE(ProbeCacheFindAngle(&frame, lo, hi, 0.5f), nullptr);
    EXPECT_EQ(ProbeCacheFindAngle(&frame, lo, hi, std::nextafter(0.5f, 1.0f)), nullptr);
    const ProbeCacheEntry *span = ProbeCacheFindSpan(&frame, lo, hi);
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(ProbeFloatFromWord(span->key), 1.25f);
    const ProbeCacheEntry *lanes = ProbeCacheFindFrame(&frame);
    ASSERT_NE(lanes, nullptr);
    EXPECT_EQ(ProbeFloatFromWord(lanes->key), 4.5f);

    ProbeCachesReset();
    EXPECT_EQ(ProbeCacheFindMask(PROBE_CACHE_HIGHEST_SURFACE, &frame, lo, hi, 1), nullptr);
    EXPECT_EQ(ProbeCacheFindAngle(&frame, lo, hi, 0.5f), nullptr);
    EXPECT_EQ(ProbeCacheFindSpan(&frame, lo, hi), nullptr);
    EXPECT_EQ(ProbeCacheFindFrame(&frame), nullptr);
}

TEST_F(ProbeCacheTest, TheSmallestChangeMisses) {
    ASSERT_TRUE(ProbeCacheAdd(PROBE_CACHE_LOWEST_SURFACE, &frame, lo, hi, 0, 7));
    for (int corner = 0; corner < 6; ++corner) {
        Vector3 a = lo;
        Vector3 b = hi;
        float &c = corner < 3 ? (&a.x)[corner] : (&b.x)[corner - 3];
        c = std::nextafter(c, 100.0f);
        EXPECT_EQ(ProbeCacheFindMask(PROBE_CACHE_LOWEST_SURFACE, &frame, a, b, 0), nullptr) << "corner " << corner;
    }
    RzAffineMatrix moved = frame;
    moved.pos.y = std::nextafter(moved.pos.y, 100.0f);
    EXPECT_EQ(ProbeCacheFindMask(PROBE_CACHE_LOWEST_SURFACE, &moved, lo, hi, 0), nullptr);
    // The flags word is no part of the frame's identity.
    RzAffineMatrix flagged = frame;
    flagged.flags ^= 0x3u;
    EXPECT_NE(ProbeCacheFindMask(PROBE_CACHE_LOWEST_SURFACE, &flagged, lo, hi, 0), nullptr);
}

TEST_F(ProbeCacheTest, AFullCacheTakesNoMore) {
    for (int i = 0; i < kProbeCacheEntries; ++i) {
        ASSERT_TRUE(ProbeCacheAdd(PROBE_CACHE_FACING_WALL, &frame, lo, hi, ProbeWordFromFloat(static_cast<float>(i)), 1));
    }
    EXPECT_FALSE(ProbeCacheAdd(PROBE_CACHE_FACING_WALL, &frame, lo, hi, ProbeWordFromFloat(-1.0f), 1));
    EXPECT_NE(ProbeCacheFindAngle(&frame, lo, hi, 0.0f), nullptr);
    EXPECT_EQ(ProbeCacheFindAngle(&frame, lo, hi, -1.0f), nullptr);
    // The other caches still take entries.
    EXPECT_TRUE(ProbeCacheAdd(PROBE_CACHE_FLOOR_LANES, &frame, {0, 0, 0}, {0, 0, 0}, 0, 0));
}

// A highest-contact query built on the cache, as the hero's queries are.
struct TopContext : ProbeContext {
    float best;
};

void TopTriangle(const Vector3 *local, ProbeContext *context, RzpCollisTriangle *, const std::uint32_t *) {
    TopContext *c = static_cast<TopContext *>(context);
    Vector3 out[kProbeClipPoints];
    const int n = ClipTriangleToBox(out, c->box, local);
    for (int i = 0; n >= 3 && i < n; ++i) {
        c->best = std::fmax(c->best, out[i].y);
    }
}

float HighestContact(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max) {
    if (const ProbeCacheEntry *e = ProbeCacheFindMask(PROBE_CACHE_HIGHEST_SURFACE, frame, min, max, 0)) {
        return ProbeFloatFromWord(e->result);
    }
    TopContext context;
    context.best = min.y;
    ProbeBoxPass(&context, frame, min, max, TopTriangle);
    const float top = context.best - min.y;
    ProbeCacheAdd(PROBE_CACHE_HIGHEST_SURFACE, frame, min, max, 0, ProbeWordFromFloat(top));
    return top;
}

using ProbeCacheWorldTest = probetest::ProbeWorldTest;

TEST_F(ProbeCacheWorldTest, OneWorldPassAnUpdate) {
    ProbeCachesReset();
    // Over the crate: its top, at height 2, lies 3 above the box's floor.
    // (Off the crate's middle: the engine's box test misses a triangle
    // whose edge runs exactly through two corners of the box.)
    const RzAffineMatrix frame = YawFrame(0.0f, {-5, 0, -4.75f});
    const Vector3 min = {-0.5f, -1, -0.5f};
    const Vector3 max = {0.5f, 3, 0.5f};
    EXPECT_NEAR(HighestContact(&frame, min, max), 3.0f, 1e-5f);
    EXPECT_NEAR(HighestContact(&frame, min, max), 3.0f, 1e-5f);
    EXPECT_EQ(probetest::worldQueries, 1);
    ProbeCachesReset();  // the next hero update
    EXPECT_NEAR(HighestContact(&frame, min, max), 3.0f, 1e-5f);
    EXPECT_EQ(probetest::worldQueries, 2);
    ProbeCachesReset();
}

} // namespace
