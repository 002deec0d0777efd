// The result caches of the collision probes: within one hero update, a box
// query of a cached kind asked again with the same frame, corners and key
// is answered from its cache instead of walking the level again. The hero
// empties the caches first thing in every update (ProbeCachesReset), before
// any cached query runs; entries hold copies only, so a level that goes
// leaves nothing behind in them.
//
// A query looks itself up; on a miss it runs and adds its answer. The key
// and the result are 32-bit words whose meaning is the query's (an integer,
// or a float's bits through ProbeWordFromFloat).
#ifndef PROBECACHE_H
#define PROBECACHE_H

#include <cstdint>
#include <cstring>

#include "plcore/bamatrix.h"
#include "vector3.h"

// The five caches.
enum ProbeCacheKind : int {
    PROBE_CACHE_HIGHEST_SURFACE,  // key: exclusion mask
    PROBE_CACHE_LOWEST_SURFACE,   // key: exclusion mask
    PROBE_CACHE_FACING_WALL,      // key: angle (float)
    PROBE_CACHE_SPAN_FROM_FLOOR,  // key: the span's top (float), result: found
    PROBE_CACHE_FLOOR_LANES,      // key: the result (float); corners zero
    PROBE_CACHE_KINDS
};

// Entries each cache holds. A full cache stops taking entries until it is
// emptied: the queries then simply run each time.
constexpr int kProbeCacheEntries = 64;

struct ProbeCacheEntry {
    ProbeCacheEntry *next;
    RzAffineMatrix frame;  // rows, position and flags word
    Vector3 min;
    Vector3 max;
    std::uint32_t key;
    std::uint32_t result;

    void Init(const RzAffineMatrix *query, const Vector3 &lo, const Vector3 &hi, std::uint32_t keyWord,
              std::uint32_t resultWord, ProbeCacheEntry *following);
};

// The lookups: the newest entry whose frame has the same row and position
// bits (flags not compared), whose corners are equal as floats and whose
// key matches where the cache has one; null when none.
// kind: PROBE_CACHE_HIGHEST_SURFACE or PROBE_CACHE_LOWEST_SURFACE.
const ProbeCacheEntry *ProbeCacheFindMask(ProbeCacheKind kind, const RzAffineMatrix *frame, const Vector3 &min,
                                          const Vector3 &max, std::uint32_t mask);
// The facing-wall cache; the angle compared as a float.
const ProbeCacheEntry *ProbeCacheFindAngle(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max,
                                           float angle);
// The span-from-floor cache (no key to match).
const ProbeCacheEntry *ProbeCacheFindSpan(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max);
// The floor-lanes cache, by frame alone.
const ProbeCacheEntry *ProbeCacheFindFrame(const RzAffineMatrix *frame);

// Puts a new entry in front of the kind's cache. False when the cache is
// full (nothing cached).
bool ProbeCacheAdd(ProbeCacheKind kind, const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max,
                   std::uint32_t key, std::uint32_t result);
// Empties all five caches.
void ProbeCachesReset();

inline std::uint32_t ProbeWordFromFloat(float value) {
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}
inline float ProbeFloatFromWord(std::uint32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

#endif
