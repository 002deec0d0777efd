// The shader cache with a fake generator: one generation per key, sorted
// entries, the least recently used entry evicted by the 257th key, and
// failed keys never cached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "d3d9vertexshadercache.h"

namespace {

struct FakeShaders {
    std::vector<RzUInt32> generated;
    std::vector<void *> released;
    std::set<RzUInt32> failing;
};
FakeShaders gFake;

// A fake shader is key + 1 as a pointer; its map's bone byte is the key's
// low byte.
void *Generate(RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map) {
    gFake.generated.push_back(key);
    map->bones = static_cast<RzUInt8>(key);
    if (gFake.failing.count(key)) {
        return nullptr;
    }
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(key) + 1);
}

void Release(void *shader) { gFake.released.push_back(shader); }

void *Shader(RzUInt32 key) { return reinterpret_cast<void *>(static_cast<std::uintptr_t>(key) + 1); }

class ShaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        gFake = FakeShaders();
        RzD3D9ShaderCacheReset(&cache, Generate, Release);
    }

    std::vector<RzUInt32> Keys() const {
        std::vector<RzUInt32> keys;
        for (RzInt32 i = 0; i < cache.count; i++) keys.push_back(cache.entries[i].key);
        return keys;
    }

    void *Find(RzUInt32 key, RzUInt32 frame, RzD3D9ShaderConstantMap *map = nullptr) {
        return RzD3D9ShaderCacheLookup(&cache, key, map, frame);
    }

    RzD3D9ShaderCache cache;
};

TEST_F(ShaderCacheTest, GeneratesEachKeyOnceAndKeepsKeysSorted) {
    const RzUInt32 keys[] = {0x80000000u, 5, 0xFFFFFFFFu, 0, 70, 6, 0x7FFFFFFFu};
    for (RzUInt32 key : keys) {
        EXPECT_EQ(Find(key, 1), Shader(key));
    }
    for (RzUInt32 key : keys) {
        RzD3D9ShaderConstantMap map = {};
        EXPECT_EQ(Find(key, 2, &map), Shader(key));
        EXPECT_EQ(map.bones, static_cast<RzUInt8>(key)) << "a hit returns the key's map";
    }
    EXPECT_EQ(gFake.generated, std::vector<RzUInt32>(std::begin(keys), std::end(keys)));
    std::vector<RzUInt32> sorted(std::begin(keys), std::end(keys));
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Keys(), sorted) << "keys compare as unsigned words";
}

// A reset cache has no entry, not even for the all-ones key.
TEST_F(ShaderCacheTest, EmptyCacheHasNoEntryForAnyKey) {
    EXPECT_EQ(Find(0xFFFFFFFFu, 0), Shader(0xFFFFFFFFu));
    EXPECT_EQ(gFake.generated.size(), 1u);
}

TEST_F(ShaderCacheTest, The257thKeyEvictsTheLeastRecentlyUsed) {
    for (RzUInt32 i = 0; i < RZ_D3D9_VS_CACHE_ENTRIES; i++) {
        Find(i * 16, i);  // key i * 16 last used in frame i
    }
    Find(0, 300);  // key 0 is now the most recent; key 16 (frame 1) the oldest
    gFake.generated.clear();
    EXPECT_EQ(Find(0x1234, 301), Shader(0x1234));
    ASSERT_EQ(gFake.released, std::vector<void *>{Shader(16)});
    EXPECT_EQ(cache.count, RZ_D3D9_VS_CACHE_ENTRIES);
    const std::vector<RzUInt32> keys = Keys();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(RzD3D9ShaderCacheEntryOf(&cache, 16), nullptr);

    gFake.generated.clear();
    for (RzUInt32 i = 0; i < RZ_D3D9_VS_CACHE_ENTRIES; i++) {
        if (i != 1) {
            EXPECT_EQ(Find(i * 16, 302), Shader(i * 16));
        }
    }
    EXPECT_EQ(Find(0x1234, 302), Shader(0x1234));
    EXPECT_TRUE(gFake.generated.empty()) << "every remaining key still hits";
}

// Render frames are 16 bits: after the counter wraps, an entry used just
// before the wrap is older than one used just after it.
TEST_F(ShaderCacheTest, EvictionCountsFramesAcrossTheWrap) {
    for (RzUInt32 i = 0; i < RZ_D3D9_VS_CACHE_ENTRIES; i++) {
        Find(i, 65500 + i);  // frames 65500 .. 65535, then 0 .. 219
    }
    Find(0, 230);
    Find(RZ_D3D9_VS_CACHE_ENTRIES, 231);
    EXPECT_EQ(gFake.released, std::vector<void *>{Shader(1)});
}

TEST_F(ShaderCacheTest, FailedKeysAreNotCachedAndAreTriedAgain) {
    gFake.failing.insert(7);
    RzD3D9ShaderConstantMap map = {};
    EXPECT_EQ(Find(7, 1, &map), nullptr);
    EXPECT_EQ(map.bones, 7) << "the generator's map comes back with the failure";
    EXPECT_EQ(cache.count, 0);
    EXPECT_EQ(Find(7, 1), nullptr);
    EXPECT_EQ(gFake.generated.size(), 2u);
    gFake.failing.clear();
    EXPECT_EQ(Find(7, 2), Shader(7));
    EXPECT_EQ(cache.count, 1);
}

TEST_F(ShaderCacheTest, EmptyReleasesEveryShader) {
    Find(1, 0);
    Find(2, 0);
    RzD3D9ShaderCacheEmpty(&cache);
    EXPECT_EQ(cache.count, 0);
    EXPECT_EQ(gFake.released.size(), 2u);
    gFake.generated.clear();
    Find(1, 0);
    EXPECT_EQ(gFake.generated.size(), 1u) << "the last-hit entry went with the rest";
}

}  // namespace
