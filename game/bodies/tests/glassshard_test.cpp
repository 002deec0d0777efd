// Shards of breakable glass: knocking out near a hit, falling and fading,
// the ray-in-triangle test and the pacing of the break sound.
#include <gtest/gtest.h>

#include <vector>

#include "glassshard.h"

namespace {

// A row of n unit shards along x in the plane z = 0.
struct Row {
    std::vector<GlassShard> shards;
    std::vector<std::uint8_t> flags;
    GlassShardSet set;

    explicit Row(int n) : shards(n), flags(n, GLASS_SHARD_HIDDEN) {
        for (int i = 0; i < n; ++i) {
            const float x = static_cast<float>(i);
            shards[i].Init({x, 0.0f, 0.0f}, {x + 1.0f, 0.0f, 0.0f}, {x + 1.0f, 1.0f, 0.0f}, nullptr);
            shards[i].ComputePlane();
        }
        set.shards = shards.data();
        set.flags = flags.data();
        set.count = static_cast<std::uint32_t>(n);
        set.shardSize = 0.5f;
    }
};

TEST(GlassShardSet, ShatterKnocksOutOnlyNearbyShards) {
    Row row(20);
    // Bounds around the row; a hit at its left end with no radius reaches
    // the shards within √c of the point.
    EXPECT_TRUE(row.set.Shatter({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -60.0f}, 0.0f, {10.0f, 0.5f, 0.0f}, 11.0f));
    EXPECT_TRUE(row.set.broken);
    EXPECT_EQ(row.flags[0], GLASS_SHARD_KNOCKED_OUT);
    EXPECT_EQ(row.flags[19], GLASS_SHARD_SHOWN);
    EXPECT_GT(row.set.holdCount, 0u);
    // Velocity share (w × V / 60) in the current buffer, separation 0.01
    // along V in both.
    EXPECT_LT(row.shards[0].vertices[0][0].z, -0.5f);
    EXPECT_FLOAT_EQ(row.shards[0].vertices[1][0].z, -0.01f);
}

TEST(GlassShardSet, FallingShardFadesAfterContactAndGoes) {
    Row row(1);
    row.set.Shatter({0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f}, 2.0f, {0.5f, 0.5f, 0.0f}, 1.0f);
    ASSERT_EQ(row.flags[0], GLASS_SHARD_KNOCKED_OUT);
    auto floor = [](void *, Vector3 *, Vector3 *v) {
        if (v->y >= -1.0f) {
            return false;
        }
        v->y = -1.0f;
        return true;
    };
    int steps = 0;
    while (row.shards[0].fade == 0 && steps < 100) {
        row.set.Step(0.0f, -0.1f, 1, floor, nullptr, false, 0.0f);
        ++steps;
    }
    ASSERT_EQ(row.shards[0].fade, 1);
    row.set.Step(0.0f, -0.1f, 1, floor, nullptr, false, 0.0f);
    EXPECT_EQ(row.shards[0].fade, 2);
    EXPECT_EQ(row.set.holdCount, 0u);
    // Drawn with the colour alpha less the fade; gone once it reached it.
    std::vector<int> alphas;
    auto record = [](void *context, const GlassShard &, std::uint8_t alpha) {
        static_cast<std::vector<int> *>(context)->push_back(alpha);
    };
    EXPECT_EQ(row.set.DrawWith(10, record, &alphas), 1u);
    EXPECT_EQ(row.set.DrawWith(2, record, &alphas), 1u);
    EXPECT_EQ(row.set.DrawWith(2, record, &alphas), 0u);
    EXPECT_EQ(alphas, (std::vector<int>{8, 0}));
    EXPECT_EQ(row.flags[0], GLASS_SHARD_GONE);
}

TEST(GlassShardSet, DropsBelowTheWorld) {
    Row row(1);
    row.set.Shatter({0.5f, 0.5f, 0.0f}, {0.0f, -6000.0f, 0.0f}, 2.0f, {0.5f, 0.5f, 0.0f}, 1.0f);
    for (int i = 0; i < 10; ++i) {
        row.set.Step(0.0f, -1.0f, 2, nullptr, nullptr, true, 0.0f);
    }
    EXPECT_EQ(row.flags[0], GLASS_SHARD_GONE);
}

TEST(GlassPointInTriangle, Cases) {
    const Vector3 n = {0.0f, 0.0f, 1.0f};
    const Vector3 a = {0.0f, 0.0f, 0.0f}, b = {2.0f, 0.0f, 0.0f}, c = {0.0f, 2.0f, 0.0f};
    const struct {
        Vector3 p;
        bool inside;
    } cases[] = {
        {{0.5f, 0.5f, 0.0f}, true}, {{1.0f, 1.0f, 0.0f}, true},   {{1.5f, 1.5f, 0.0f}, false},
        {{-0.1f, 0.5f, 0.0f}, false}, {{0.5f, -0.1f, 0.0f}, false}, {{0.0f, 0.0f, 0.0f}, false},
    };
    for (const auto &c0 : cases) {
        EXPECT_EQ(GlassPointInTriangle(n, a, b, c, c0.p), c0.inside) << c0.p.x << " " << c0.p.y;
    }
}

TEST(GlassBreakSound, AtMostOnceInThreeFrames) {
    GlassBreakStamp stamp;
    const struct {
        std::uint32_t frame;
        bool plays;
    } hits[] = {{100, true}, {100, false}, {102, false}, {103, true}, {105, false}, {106, true}};
    for (const auto &h : hits) {
        EXPECT_EQ(GlassBreakSoundDue(&stamp, h.frame), h.plays) << h.frame;
    }
}

} // namespace
