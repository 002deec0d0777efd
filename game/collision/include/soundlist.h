// SoundList: the sound ids of a text of names separated by commas, all
// played in one sound category.
#ifndef SOUNDLIST_H
#define SOUNDLIST_H

#include <cstdint>

struct Vector3;

// The sound layer's name lookup and play call as the sound lists use them
// (−1: unknown name, failed play). Replaceable; both answer −1 until the
// sound layer provides them. One instance, reached through SoundLists().
struct SoundListState {
    int (*getId)(const char *name);
    int (*playId)(int id, const Vector3 *position, int category, float volume, int flags);
};

// The one instance.
SoundListState &SoundLists();

class SoundList {
public:
    // Stores the category; each trimmed, non-empty comma-separated name
    // becomes an id. False for no name, no memory, or a text of 128
    // characters or more (the list is then left empty).
    bool Parse(const char *text, int category);
    // −1 when index is out of range (−1 included); else the play handle.
    int Play(int index, const Vector3 *position) const;
    bool Allocate(int n);
    void Clear();

    std::int32_t count = 0;
    std::int32_t *ids = nullptr;
    std::int32_t category = 1;
};

#endif
