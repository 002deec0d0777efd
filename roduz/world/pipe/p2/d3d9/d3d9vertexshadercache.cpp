// The cache of generated vertex shaders (see d3d9vertexshadercache.h).
#include "d3d9vertexshadercache.h"

#include <cstring>

namespace {

// Position of the first entry whose key is not below `key`.
RzInt32 LowerBound(const RzD3D9ShaderCache *cache, RzUInt32 key) {
    // Everything below lo has a smaller key and everything from hi on does not. Keys 10, 20, 30
    // searched for 25 give mid 1, then mid 2, and return 2, the slot where 25 belongs. An empty
    // cache returns 0, and a key above all others returns count, so callers check the bound before
    // reading.
    RzInt32 lo = 0;
    RzInt32 hi = cache->count;
    while (lo < hi) {
        const RzInt32 mid = lo + (hi - lo) / 2;
        if (cache->entries[mid].key < key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// The entry last used longest ago. Frames are 16-bit and wrap, so the age is
// taken modulo 2^16.
RzInt32 LeastRecentlyUsed(const RzD3D9ShaderCache *cache, RzUInt32 frame) {
    RzInt32 victim = 0;
    RzUInt32 oldest = 0;
    for (RzInt32 i = 0; i < cache->count; i++) {
        // The unsigned difference survives the wrap: an entry last used in frame 0xFFFE has age 4
        // in frame 2.
        const RzUInt32 age = (frame - cache->entries[i].lastUse) & 0xFFFFu;
        if (i == 0 || age > oldest) {
            victim = i;
            oldest = age;
        }
    }
    return victim;
}

}  // namespace

RzD3D9ShaderCache *RzD3D9ShaderCacheReset(RzD3D9ShaderCache *cache, RzD3D9ShaderGenerateFunc generate,
                                          RzD3D9ShaderReleaseFunc release) {
    cache->count = 0;
    cache->lastHit = -1;
    cache->generate = generate;
    cache->release = release;
    return cache;
}

// The generate and release functions stay installed, so the cache can be filled again without
// another reset.
RzD3D9ShaderCache *RzD3D9ShaderCacheEmpty(RzD3D9ShaderCache *cache) {
    for (RzInt32 i = 0; i < cache->count; i++) {
        if (cache->release != nullptr) {
            cache->release(cache->entries[i].shader);
        }
        cache->entries[i].shader = nullptr;
    }
    cache->count = 0;
    // Lookup reads entries[lastHit] without comparing it to count, so an index left here would
    // hand out a released shader.
    cache->lastHit = -1;
    return cache;
}

const RzD3D9ShaderCacheEntry *RzD3D9ShaderCacheEntryOf(const RzD3D9ShaderCache *cache, RzD3D9VertexShaderKey key) {
    const RzInt32 at = LowerBound(cache, key);
    return (at < cache->count && cache->entries[at].key == key) ? &cache->entries[at] : nullptr;
}

void *RzD3D9ShaderCacheLookup(RzD3D9ShaderCache *cache, RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map,
                              RzUInt32 frame) {
    RzInt32 at;
    // Skips the search when the same key is asked for in a row.
    if (cache->lastHit >= 0 && cache->entries[cache->lastHit].key == key) {
        at = cache->lastHit;
    } else {
        at = LowerBound(cache, key);
        if (at >= cache->count || cache->entries[at].key != key) {
            RzD3D9ShaderConstantMap made;
            std::memset(&made, RZ_D3D9_MAP_UNUSED, sizeof(made));
            void *shader = cache->generate != nullptr ? cache->generate(key, &made) : nullptr;
            if (map != nullptr) {
                *map = made;
            }
            // A failure returns before any eviction, so it costs no cached shader and leaves
            // lastHit pointing at the right entry.
            if (shader == nullptr) {
                return nullptr;
            }
            if (cache->count == RZ_D3D9_VS_CACHE_ENTRIES) {
                const RzInt32 victim = LeastRecentlyUsed(cache, frame);
                if (cache->release != nullptr) {
                    cache->release(cache->entries[victim].shader);
                }
                std::memmove(&cache->entries[victim], &cache->entries[victim + 1],
                             sizeof(RzD3D9ShaderCacheEntry) * static_cast<std::size_t>(cache->count - victim - 1));
                cache->count--;
                // Removing an entry below the insertion point shifts that point down by one. In a
                // full cache a key above all others has at 256, which becomes 255 here and so
                // stays inside the array.
                if (victim < at) {
                    at--;
                }
            }
            // count is at most 255 by now, so the last entry moved up still lands inside the
            // array.
            std::memmove(&cache->entries[at + 1], &cache->entries[at],
                         sizeof(RzD3D9ShaderCacheEntry) * static_cast<std::size_t>(cache->count - at));
            cache->entries[at] = RzD3D9ShaderCacheEntry{key, frame & 0xFFFFu, shader, made};
            cache->count++;
            cache->lastHit = at;
            return shader;
        }
    }
    RzD3D9ShaderCacheEntry &entry = cache->entries[at];
    cache->lastHit = at;
    entry.lastUse = frame & 0xFFFFu;
    if (map != nullptr) {
        *map = entry.map;
    }
    return entry.shader;
}
