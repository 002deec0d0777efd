/*
 * Turns a comma-separated text of sound names into an array of sound ids and plays one of them by
 * index. Parse empties the list before it checks the text, so a refused text leaves no sounds
 * behind. Play uses the category given to the last Parse.
 */
#include "soundlist.h"

#include <cstring>

#include "fwmath.h"
#include "fwtext.h"
#include "gamesound.h"
#include "vector3.h"

namespace {

const std::size_t kWorkBuffer = 128;

} // namespace

bool SoundList::Allocate(int n) {
    Clear();
    if (n <= 0) {
        return false;
    }
    // The ids are not initialised here; Parse fills them all straight after.
    ids = static_cast<std::int32_t *>(MemAlloc(sizeof(std::int32_t) * static_cast<std::size_t>(n)));
    if (!ids) {
        return false;
    }
    count = n;
    return true;
}

void SoundList::Clear() {
    MemFree(ids);
    ids = nullptr;
    count = 0;
}

bool SoundList::Parse(const char *text, int soundCategory) {
    category = soundCategory;
    Clear();
    // The names are cut out of a 128-byte work copy: longer text is refused
    // whole rather than read past the buffer or cut at a random name.
    if (!text || std::strlen(text) >= kWorkBuffer) {
        return false;
    }
    char work[kWorkBuffer];
    std::strcpy(work, text);
    // 64 rows are enough: 127 characters hold at most 64 non-empty names, 64 letters and 63
    // commas.
    char names[kWorkBuffer / 2][kWorkBuffer];
    int n = 0;
    for (char *part = work; part;) {
        char *comma = std::strchr(part, ',');
        if (comma) {
            *comma = '\0';
        }
        // A part that is turned down leaves n alone, so the next one overwrites its row.
        if (TextCopyTrimmed(part, names[n])) {
            ++n;
        }
        part = comma ? comma + 1 : nullptr;
    }
    if (n == 0 || !Allocate(n)) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        ids[i] = SoundGetId(names[i]);
    }
    return true;
}

int SoundList::Play(int index, const Vector3 *position) const {
    if (index < 0 || index >= count) {
        return -1;
    }
    if (!position) {
        return PlaySoundByIdInCategory(ids[index], nullptr, category, 1.0f, 0);
    }
    const RzV3d at = ToRzV3d(*position);
    return PlaySoundByIdInCategory(ids[index], &at, category, 1.0f, 0);
}
