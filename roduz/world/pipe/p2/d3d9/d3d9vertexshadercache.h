// The cache of generated vertex shaders: at most 256 entries sorted by key,
// found by a last-hit check and a binary search, generated on a miss; when
// full, the entry used longest ago (by render frame) makes room. Portable:
// shaders are opaque pointers made and released through the two functions
// the cache is reset with (Direct3D 9 shaders in the engine, fakes in
// tests).
#ifndef D3D9VERTEXSHADERCACHE_H
#define D3D9VERTEXSHADERCACHE_H

#include "d3d9vertexshaderkey.h"

#define RZ_D3D9_VS_CACHE_ENTRIES 256

// Makes the shader of a key and fills its constant map; null when it cannot.
typedef void *(*RzD3D9ShaderGenerateFunc)(RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map);
// Releases a shader the generate function made.
typedef void (*RzD3D9ShaderReleaseFunc)(void *shader);

struct RzD3D9ShaderCacheEntry {
    RzUInt32 key;
    RzUInt32 lastUse;  // render frame (16 bits) in which it was last returned
    void *shader;      // never null: failed shaders are not cached
    RzD3D9ShaderConstantMap map;
};

struct RzD3D9ShaderCache {
    RzD3D9ShaderCacheEntry entries[RZ_D3D9_VS_CACHE_ENTRIES];
    RzInt32 count;
    RzInt32 lastHit;  // entry index, -1 when there is none
    RzD3D9ShaderGenerateFunc generate;
    RzD3D9ShaderReleaseFunc release;
};

// Empties the cache without releasing anything and installs the two
// functions. Returns the cache.
RzD3D9ShaderCache *RzD3D9ShaderCacheReset(RzD3D9ShaderCache *cache, RzD3D9ShaderGenerateFunc generate,
                                          RzD3D9ShaderReleaseFunc release);
// Releases every cached shader and empties the cache. Returns the cache.
RzD3D9ShaderCache *RzD3D9ShaderCacheEmpty(RzD3D9ShaderCache *cache);
// The shader of `key` for use in render frame `frame`, its map in *map
// (when map is not null). On a miss the shader is generated and cached; a
// full cache first releases the entry whose last use lies furthest back
// (counted modulo 2^16, the first such entry in key order among equals).
// A key that fails to generate is not cached: null, with the map the
// generator filled, and the next lookup tries again.
void *RzD3D9ShaderCacheLookup(RzD3D9ShaderCache *cache, RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map,
                              RzUInt32 frame);
// The entry of a key, or null; looks without using it.
const RzD3D9ShaderCacheEntry *RzD3D9ShaderCacheEntryOf(const RzD3D9ShaderCache *cache, RzD3D9VertexShaderKey key);

#endif
