// Message tracks of an animation (".AMF" text): per skeleton node, keys that
// send named game events when the animation's time passes them.
#ifndef ANIMMESSAGETRACKSET_H
#define ANIMMESSAGETRACKSET_H

#include <cstdint>

struct RzClumpModel;
struct RzFrame;

struct AnimMessageKey {
    float time;             // seconds
    std::uint32_t message;  // 0-based index into the track's names
};

struct AnimMessageTrack {
    RzFrame *frame;  // bound node frame, or null
    std::uint32_t nodeId;
    std::uint32_t messageCount;
    char **messages;  // owned strings
    std::uint32_t keyCount;
    AnimMessageKey *keys;
};

class AnimMessageTrackSet {
public:
    // A new empty set (last time 0) from the game allocator, or null.
    static AnimMessageTrackSet *Create();
    // Frees the tracks and the set; null is ignored.
    static void Destroy(AnimMessageTrackSet *set);

    // Reads ".AMF" text (NUL-terminated): false on any missing or
    // impossible number or when memory runs out; the caller then destroys
    // the partly built set.
    bool Parse(const char *text);
    // Binds each track to the clump's frame with its node id (below the
    // root; a later frame with the id wins). True.
    bool Bind(RzClumpModel *clump);
    // Sends the events of the keys passed since the last call (all keys up
    // to t after a wrap, when t went backwards).
    void Play(float t);
    // Frees the tracks (the set stays, empty).
    void Delete();

    float lastTime;
    std::uint32_t trackCount;
    AnimMessageTrack *tracks;
};

#endif
