// SoundList: the sound ids of a text of names separated by commas, all
// played in one sound category. The names are looked up in the sound
// layer's loaded banks and played through it.
#ifndef SOUNDLIST_H
#define SOUNDLIST_H

#include <cstdint>

struct Vector3;

class SoundList {
public:
    // Stores the category; each trimmed, non-empty comma-separated name
    // becomes the sound layer's id (−1 when no loaded bank holds it). False
    // for no name, no memory, or a text of 128 characters or more (the list
    // is then left empty).
    bool Parse(const char *text, int category);
    // −1 when index is out of range (−1 included); else the sound layer's
    // play handle of the entry, played in the list's category at full gain.
    int Play(int index, const Vector3 *position) const;
    bool Allocate(int n);
    void Clear();

    std::int32_t count = 0;
    std::int32_t *ids = nullptr;
    std::int32_t category = 1;
};

#endif
