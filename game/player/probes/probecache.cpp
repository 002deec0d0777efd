/*
 * Remembers answers of box queries in one fixed store, a list per kind. ProbeCacheAdd takes the
 * next free array entry and links it in front, and the find functions walk from the newest entry
 * back. ProbeCachesReset makes the entries free again, so a pointer from a find function must not
 * be used after it: later adds write over the same entries.
 */
#include "probecache.h"

#include "physhelpers.h"

namespace {

// Each cache's entries live in a fixed array: adding takes the next one and
// links it in front, emptying forgets them all.
struct ProbeCacheStore {
    ProbeCacheEntry entries[PROBE_CACHE_KINDS][kProbeCacheEntries];
    int used[PROBE_CACHE_KINDS] = {};
    ProbeCacheEntry *head[PROBE_CACHE_KINDS] = {};
};

ProbeCacheStore &ProbeCacheLists() {
    static ProbeCacheStore caches;
    return caches;
}

// Compared as floats, so 0 and -0 are equal and a corner with NaN never matches.
bool SameProbeCorners(const ProbeCacheEntry *e, const Vector3 &min, const Vector3 &max) {
    return e->min.x == min.x && e->min.y == min.y && e->min.z == min.z && e->max.x == max.x && e->max.y == max.y &&
           e->max.z == max.z;
}

} // namespace

void ProbeCacheEntry::Init(const RzAffineMatrix *query, const Vector3 &lo, const Vector3 &hi, std::uint32_t keyWord,
                           std::uint32_t resultWord, ProbeCacheEntry *following) {
    next = following;
    // Entries are reused after a reset; clearing first leaves nothing of the older frame behind.
    frame = RzAffineMatrix{};
    MatrixCopy(&frame, query);
    min = lo;
    max = hi;
    key = keyWord;
    result = resultWord;
}

const ProbeCacheEntry *ProbeCacheFindMask(ProbeCacheKind kind, const RzAffineMatrix *frame, const Vector3 &min,
                                          const Vector3 &max, std::uint32_t mask) {
    // The other kinds have keys with other meanings, and the test also keeps kind within the head
    // array.
    if (kind != PROBE_CACHE_HIGHEST_SURFACE && kind != PROBE_CACHE_LOWEST_SURFACE) {
        return nullptr;
    }
    for (const ProbeCacheEntry *e = ProbeCacheLists().head[kind]; e; e = e->next) {
        if (e->key == mask && SameProbeCorners(e, min, max) && MatrixEquals(&e->frame, frame)) {
            return e;
        }
    }
    return nullptr;
}

const ProbeCacheEntry *ProbeCacheFindAngle(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max,
                                           float angle) {
    for (const ProbeCacheEntry *e = ProbeCacheLists().head[PROBE_CACHE_FACING_WALL]; e; e = e->next) {
        // The key holds the angle's bits; turning it back into a float lets 0 match -0, which
        // comparing the words would not.
        if (ProbeFloatFromWord(e->key) == angle && SameProbeCorners(e, min, max) && MatrixEquals(&e->frame, frame)) {
            return e;
        }
    }
    return nullptr;
}

// The key is left out of the match, so callers that need it have to read it from the entry.
const ProbeCacheEntry *ProbeCacheFindSpan(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max) {
    for (const ProbeCacheEntry *e = ProbeCacheLists().head[PROBE_CACHE_SPAN_FROM_FLOOR]; e; e = e->next) {
        if (SameProbeCorners(e, min, max) && MatrixEquals(&e->frame, frame)) {
            return e;
        }
    }
    return nullptr;
}

const ProbeCacheEntry *ProbeCacheFindFrame(const RzAffineMatrix *frame) {
    for (const ProbeCacheEntry *e = ProbeCacheLists().head[PROBE_CACHE_FLOOR_LANES]; e; e = e->next) {
        if (MatrixEquals(&e->frame, frame)) {
            return e;
        }
    }
    return nullptr;
}

// Does not look for an equal entry: adding the same query twice uses two places, and the newer one
// is found first.
bool ProbeCacheAdd(ProbeCacheKind kind, const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max,
                   std::uint32_t key, std::uint32_t result) {
    if (kind < 0 || kind >= PROBE_CACHE_KINDS) {
        return false;
    }
    ProbeCacheStore &caches = ProbeCacheLists();
    // After 64 entries of one kind this refuses more, while the other kinds can still take theirs.
    if (caches.used[kind] >= kProbeCacheEntries) {
        return false;
    }
    ProbeCacheEntry *entry = &caches.entries[kind][caches.used[kind]++];
    // The old head becomes the new entry's next, so it has to be passed on before head is changed.
    entry->Init(frame, min, max, key, result, caches.head[kind]);
    caches.head[kind] = entry;
    return true;
}

void ProbeCachesReset() {
    ProbeCacheStore &caches = ProbeCacheLists();
    for (int kind = 0; kind < PROBE_CACHE_KINDS; ++kind) {
        // Count and head have to be cleared together: a head left behind would lead into entries
        // that are being written anew. The contents themselves can stay, as nothing links to them.
        caches.used[kind] = 0;
        caches.head[kind] = nullptr;
    }
}
