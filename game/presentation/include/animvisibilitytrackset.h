// Visibility tracks of an animation (".AVF" text): per skeleton node, keys
// that show or hide the atomic hung on the node's frame.
#ifndef ANIMVISIBILITYTRACKSET_H
#define ANIMVISIBILITYTRACKSET_H

#include <cstdint>

struct RzClumpModel;
struct RzDrawableAtomic;

struct AnimVisibilityKey {
    float time;  // seconds
    std::uint32_t visible;
};

struct AnimVisibilityTrack {
    RzDrawableAtomic *atomic;  // bound, or null
    // The atomic's own render callback while it is hidden (a light box's,
    // say), put back when it shows again; null: the engine's default.
    RzDrawableAtomic *(*shownRender)(RzDrawableAtomic *);
    std::int32_t nodeId;
    std::int32_t keyCount;
    AnimVisibilityKey *keys;
};

class AnimVisibilityTrackSet {
public:
    // A new empty set from the game allocator, or null.
    static AnimVisibilityTrackSet *Create();
    // Frees the tracks and the set; null is ignored.
    static void Destroy(AnimVisibilityTrackSet *set);

    // Reads ".AVF" text (NUL-terminated): false on any missing or
    // impossible number or when memory runs out (the tracks read so far
    // stay until FreeTracks).
    bool Parse(const char *text);
    // Binds each track to the first atomic of the clump whose frame has the
    // track's node id. True.
    bool Bind(RzClumpModel *clump);
    // Shows or hides each bound atomic by its keys up to t: hidden, its
    // render callback draws nothing; shown again, it gets back the callback
    // it had before it was hidden.
    void Play(float t);
    // Frees the tracks (the set stays, empty).
    void FreeTracks();

    std::int32_t trackCount;
    AnimVisibilityTrack *tracks;
};

#endif
