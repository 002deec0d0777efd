// Animation catalogues: reading, references, lookups by name and by code.
#include "animcatalogref.h"

#include <algorithm>
#include <cstring>

#include "animmessagetrackset.h"
#include "animvisibilitytrackset.h"
#include "fwmath.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "resourcelist.h"
#include "rztanim.h"

namespace {

constexpr std::uint32_t kChunkHeaderSize = 12;

// Folds a to z to capitals and compares the rest as unsigned bytes. Testing only ca for the end is
// enough: had just one string ended, the two values would differ.
int CompareNoCase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        const int ca = (*a >= 'a' && *a <= 'z') ? *a - 32 : static_cast<unsigned char>(*a);
        const int cb = (*b >= 'a' && *b <= 'z') ? *b - 32 : static_cast<unsigned char>(*b);
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

bool HasExtension(const char *name, const char *extension) {
    // Compares the tail: for "walk.anm" and ".ANM" the comparison starts at character 4. The
    // length test keeps the start from falling before the name.
    const std::size_t n = std::strlen(name);
    const std::size_t e = std::strlen(extension);
    return n >= e && CompareNoCase(name + n - e, extension) == 0;
}

// Whether an entry's data lies inside the body and holds a chunk header.
bool EntryInBody(const AnimCatalog *catalog, const AnimCatalogEntry &entry) {
    // The offset is tested before it is subtracted, so the difference cannot wrap, and offset +
    // size is never formed, since that sum could overflow. With a body of 100 bytes, an entry at
    // 90 of size 20 fails because only 10 bytes are left.
    return entry.size >= kChunkHeaderSize && entry.offset <= catalog->bodySize &&
           entry.size <= catalog->bodySize - entry.offset;
}

// Reads the clip of an entry whose data lie in the body; null when unreadable.
RztAnimClip *ReadEntryClip(const AnimCatalog *catalog, const AnimCatalogEntry &entry) {
    if (!EntryInBody(catalog, entry)) {
        return nullptr;
    }
    RzMemoryStreamResult memory = {catalog->body + entry.offset, entry.size};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    if (!stream) {
        return nullptr;
    }
    RztAnimClip *clip = nullptr;
    // The clip's data begin after the chunk header, so that is read off first. If it cannot be
    // read the clip stays null, and the stream is closed either way.
    if (RzByteStreamReadChunkHeader(stream, nullptr, nullptr, nullptr, nullptr)) {
        clip = RztAnimClipReadStream(stream);
    }
    RzByteStreamClose(stream, nullptr);
    return clip;
}

// The key of a name lookup: name + extension.
bool MakeKey(char *key, std::size_t capacity, const char *name, const char *extension) {
    const std::size_t n = std::strlen(name);
    const std::size_t e = std::strlen(extension);
    // The 1 is for the terminating NUL, which the second copy brings along. FindEntry's buffer of
    // 56 takes keys of up to 55 characters; entry names have at most 47, so a longer key simply
    // finds nothing.
    if (n + e + 1 > capacity) {
        return false;
    }
    std::memcpy(key, name, n);
    std::memcpy(key + n, extension, e + 1);
    return true;
}

} // namespace

AnimCatalog *AnimCatalogRead(std::uint8_t *body, std::uint32_t bodySize) {
    if (!body) {
        return nullptr;
    }
    if (bodySize < ANIM_CATALOG_HEADER_SIZE) {
        MemFree(body);
        return nullptr;
    }
    const std::uint32_t count = RzLoadLE32(body + 4);
    // Dividing the room instead of multiplying the count keeps a huge count from overflowing. A
    // body of 128 bytes has 120 after the header, room for 2 entries of 56.
    if (count > (bodySize - ANIM_CATALOG_HEADER_SIZE) / ANIM_CATALOG_ENTRY_SIZE) {
        MemFree(body);
        return nullptr;
    }
    AnimCatalog *catalog = static_cast<AnimCatalog *>(MemAlloc(sizeof(AnimCatalog)));
    AnimCatalogEntry *entries =
        count ? static_cast<AnimCatalogEntry *>(MemAlloc(sizeof(AnimCatalogEntry) * count)) : nullptr;
    RztAnimClip **clips = count ? static_cast<RztAnimClip **>(MemAlloc(sizeof(RztAnimClip *) * count)) : nullptr;
    std::uint32_t *order = count ? static_cast<std::uint32_t *>(MemAlloc(sizeof(std::uint32_t) * count)) : nullptr;
    // A count of 0 leaves the three tables null, which is a valid empty catalogue, so they are
    // tested only when there are entries.
    if (!catalog || (count && (!entries || !clips || !order))) {
        MemFree(catalog);
        MemFree(entries);
        MemFree(clips);
        MemFree(order);
        MemFree(body);
        return nullptr;
    }
    catalog->header0 = RzLoadLE32(body);
    catalog->count = count;
    catalog->entries = entries;
    catalog->clips = clips;
    catalog->body = body;
    catalog->bodySize = bodySize;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t *at = body + ANIM_CATALOG_HEADER_SIZE + i * ANIM_CATALOG_ENTRY_SIZE;
        std::memcpy(entries[i].name, at, ANIM_CATALOG_NAME_SIZE);
        // A name that fills all 48 bytes loses its last character, so that the string functions
        // find an end.
        entries[i].name[ANIM_CATALOG_NAME_SIZE - 1] = '\0';
        entries[i].offset = RzLoadLE32(at + ANIM_CATALOG_NAME_SIZE);
        entries[i].size = RzLoadLE32(at + ANIM_CATALOG_NAME_SIZE + 4);
        clips[i] = nullptr;
        order[i] = i;
    }
    // The animations stored one after another from the end of the table are
    // read now: walking the entries by offset (table order among equal
    // offsets), each one that starts at or after the end of the previous
    // one read is taken. Message and visibility entries are read as text on
    // lookup.
    std::stable_sort(order, order + count,
                     [entries](std::uint32_t a, std::uint32_t b) { return entries[a].offset < entries[b].offset; });
    // The end of the last data taken, at first the end of the table: 8 + 2 * 56 = 120 for two
    // entries. It has 64 bits because offset plus size can pass 32.
    std::uint64_t c = ANIM_CATALOG_HEADER_SIZE + static_cast<std::uint64_t>(count) * ANIM_CATALOG_ENTRY_SIZE;
    for (std::uint32_t k = 0; k < count; ++k) {
        AnimCatalogEntry &entry = entries[order[k]];
        // An entry passed over here keeps its size, and Resolve reads it on its first lookup.
        if (entry.offset < c || entry.size == 0 || !HasExtension(entry.name, ".ANM")) {
            continue;
        }
        if (RztAnimClip *clip = ReadEntryClip(catalog, entry)) {
            clips[order[k]] = clip;
            // An entry at 120 of size 300 moves the mark to 420, so one at 400 is left for later.
            // An unreadable entry does not move the mark.
            c = static_cast<std::uint64_t>(entry.offset) + entry.size;
            entry.size = 0;
        }
    }
    MemFree(order);
    return catalog;
}

void AnimCatalogFree(AnimCatalog *catalog) {
    if (!catalog) {
        return;
    }
    // The clips belong to the catalogue, so pointers handed out by the lookups end with it.
    for (std::uint32_t i = 0; i < catalog->count; ++i) {
        if (catalog->clips[i]) {
            RztAnimClipDelete(catalog->clips[i]);
        }
    }
    MemFree(catalog->clips);
    MemFree(catalog->entries);
    MemFree(catalog->body);
    MemFree(catalog);
}

void AnimCatalogRef::Clear() {
    mode = 0;
    catalog = nullptr;
    entries = nullptr;
}

int AnimCatalogRef::Open(const char *name) {
    const char *type = nullptr;
    void *data = name ? FindResourceByName(name, nullptr, &type, nullptr) : nullptr;
    // Only a catalogue is read as one: data of another type has another
    // layout.
    if (!data || !type || std::strcmp(type, "ANIM_CAT") != 0) {
        return 0;
    }
    catalog = static_cast<AnimCatalog *>(data);
    entries = catalog->entries;
    // The use count sits in the upper half of the word, so one use is 0x10000 and the lower 16
    // bits stay as loaded.
    catalog->header0 += 0x10000u;
    return 1;
}

void AnimCatalogRef::Close() {
    // The pointer is kept after the use is dropped, so each successful Open is to be matched by
    // one Close.
    if (catalog) {
        catalog->header0 -= 0x10000u;
    }
}

int AnimCatalogRef::FindEntry(const char *name, const char *extension) const {
    char key[ANIM_CATALOG_NAME_SIZE + 8];
    if (!catalog || !name || !MakeKey(key, sizeof key, name, extension)) {
        return -1;
    }
    // The first match in table order wins when names repeat. A -1 from here makes Resolve and
    // EntryText give null before they touch the catalogue.
    for (std::uint32_t i = 0; i < catalog->count; ++i) {
        if (CompareNoCase(key, entries[i].name) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int AnimCatalogRef::FindEntryByCode(const char *name) const {
    if (!catalog || !name || std::strlen(name) < 4) {
        return -1;
    }
    for (std::uint32_t i = 0; i < catalog->count; ++i) {
        const char *entry = entries[i].name;
        // Character 0 is left out, so "PABC" finds "QABC.ANM". Unlike FindEntry, this comparison
        // minds the case. The length tests keep it inside both strings.
        if (std::strlen(entry) >= 4 && std::memcmp(entry + 1, name + 1, 3) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

RztAnimClip *AnimCatalogRef::Resolve(int index) {
    if (index < 0) {
        return nullptr;
    }
    // Size 0 means there is nothing more to read, so the stored pointer is the answer, null
    // included. A failed read below leaves the size alone, and the next lookup tries again.
    if (catalog->clips[index] || entries[index].size == 0) {
        return catalog->clips[index];
    }
    RztAnimClip *clip = ReadEntryClip(catalog, entries[index]);
    if (clip) {
        catalog->clips[index] = clip;
        entries[index].size = 0;
    }
    return clip;
}

RztAnimClip *AnimCatalogRef::FindByName(const char *name) {
    if (mode == 1) {
        return FindByCode(name);
    }
    return Resolve(FindEntry(name, ".ANM"));
}

RztAnimClip *AnimCatalogRef::FindByCode(const char *name) { return Resolve(FindEntryByCode(name)); }

char *AnimCatalogRef::EntryText(int index) const {
    // A resolved entry has size 0 and holds a clip, not text. EntryInBody also makes sure the size
    // is at least 12, so the subtraction below cannot wrap: size 40 gives 28 characters and a NUL.
    if (index < 0 || catalog->clips[index] || !EntryInBody(catalog, entries[index])) {
        return nullptr;
    }
    const std::uint32_t length = entries[index].size - kChunkHeaderSize;
    char *text = static_cast<char *>(MemAlloc(length + 1u));
    if (text) {
        std::memcpy(text, catalog->body + entries[index].offset + kChunkHeaderSize, length);
        text[length] = '\0';
    }
    return text;
}

AnimMessageTrackSet *AnimCatalogRef::FindMessageTrack(const char *name) {
    const int index = mode == 1 ? FindEntryByCode(name) : FindEntry(name, ".AMF");
    if (index < 0) {
        return nullptr;
    }
    // Track sets are not kept in the catalogue: each call copies and parses the text anew, so two
    // slots with the same name have separate sets to bind and play.
    return TrackSetFromText<AnimMessageTrackSet>(EntryText(index));
}

AnimVisibilityTrackSet *AnimCatalogRef::FindVisibilityTrack(const char *name) {
    const int index = mode == 1 ? FindEntryByCode(name) : FindEntry(name, ".AVF");
    if (index < 0) {
        return nullptr;
    }
    return TrackSetFromText<AnimVisibilityTrackSet>(EntryText(index));
}
