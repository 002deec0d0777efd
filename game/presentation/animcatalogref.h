// Animation catalogues: one "ANIM_CAT" resource packing named skeletal
// animations (".ANM"), message tracks (".AMF") and visibility tracks
// (".AVF"), looked up by full name or by the three characters after the
// first of the name.
#ifndef ANIMCATALOGREF_H
#define ANIMCATALOGREF_H

#include <cstdint>

#include "fwmath.h"

class AnimMessageTrackSet;
class AnimVisibilityTrackSet;
struct RztAnimClip;

enum {
    ANIM_CATALOG_NAME_SIZE = 48,
    ANIM_CATALOG_ENTRY_SIZE = 56,  // name, offset, size in the file
    ANIM_CATALOG_HEADER_SIZE = 8,
};

struct AnimCatalogEntry {
    char name[ANIM_CATALOG_NAME_SIZE];  // always NUL-terminated in memory
    std::uint32_t offset;  // of the entry's data, from the start of the header
    std::uint32_t size;    // 0 once resolved
};

// A loaded catalogue: the header words, the table, a clip per entry (set
// when the entry is resolved) and the catalogue's bytes from the header on,
// which unresolved entries are read from.
struct AnimCatalog {
    std::uint32_t header0;  // high 16 bits: use count of references
    std::uint32_t count;
    AnimCatalogEntry *entries;
    RztAnimClip **clips;
    std::uint8_t *body;
    std::uint32_t bodySize;
};

// A track set (AnimMessageTrackSet or AnimVisibilityTrackSet) parsed from
// the text, which is freed here. Null for null text, without memory, or
// when the text does not parse.
template <class TrackSet> TrackSet *TrackSetFromText(char *text) {
    TrackSet *set = text ? TrackSet::Create() : nullptr;
    if (set && !set->Parse(text)) {
        TrackSet::Destroy(set);
        set = nullptr;
    }
    MemFree(text);
    return set;
}

class AnimCatalogRef {
public:
    // Mode 0, no catalogue.
    void Clear();
    // Holds the "ANIM_CAT" resource of that name. 0 when there is none (or
    // the resource of that name is of another type); 1.
    int Open(const char *name);
    // Drops the use taken by Open.
    void Close();
    // The animation of name + ".ANM" (case-insensitive), resolved on first
    // use; mode 1 looks up by code. Null when not found or unreadable.
    RztAnimClip *FindByName(const char *name);
    // The first entry whose characters 1-3 equal the name's, whatever its
    // extension; null when the name or no entry is long enough.
    RztAnimClip *FindByCode(const char *name);
    // A new track set (caller owns it) parsed from name + ".AMF"/".AVF" or
    // by code in mode 1; null when not found or malformed.
    AnimMessageTrackSet *FindMessageTrack(const char *name);
    AnimVisibilityTrackSet *FindVisibilityTrack(const char *name);

    int mode;
    AnimCatalog *catalog;
    AnimCatalogEntry *entries;

private:
    int FindEntry(const char *name, const char *extension) const;
    int FindEntryByCode(const char *name) const;
    RztAnimClip *Resolve(int index);
    char *EntryText(int index) const;
};

// Makes a catalogue of its bytes from the 8-byte header on (the resource
// body without its chunk header): body, a block of MemAlloc, is taken over
// (freed on failure). Resolves the ".ANM" entries whose data follow each
// other from the end of the table. Null when the header or the table is
// short or memory runs out.
AnimCatalog *AnimCatalogRead(std::uint8_t *body, std::uint32_t bodySize);
// Deletes the resolved animations and frees the catalogue; null is ignored.
void AnimCatalogFree(AnimCatalog *catalog);

#endif
