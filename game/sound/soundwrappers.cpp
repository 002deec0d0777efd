// The sound calls the rest of the game uses: plays with distances of their
// own or of a category, and the resolving of wave-name lists.
#include "gamesound.h"
#include "soundrangetable.h"

namespace {

// The category's distances for the next play; false with sound off (no
// table is made then), without a table or for a category outside 0 to 5.
bool SetCategoryDistances(int category) {
    if (!SoundIsEnabled()) {
        return false;
    }
    SoundRangeTable *table = SoundRangeTable::Instance();
    const SoundRange *range = table ? table->Get(category) : nullptr;
    if (range) {
        SoundSetNextDistances(range->Minimum(), range->Maximum());
    }
    return range != nullptr;
}

} // namespace

int PlaySoundByName(const char *name, const RzV3d *position, float volume, int looping) {
    return SoundPlayByName(name, position, volume, looping);
}

int PlaySoundByNameRanged(const char *name, const RzV3d *position, float minDistance, float maxDistance, float volume,
                          int looping) {
    // Must come before the play, which takes no distances of its own.
    SoundSetNextDistances(minDistance, maxDistance);
    return SoundPlayByName(name, position, volume, looping);
}

int PlaySoundByIdRanged(int soundId, const RzV3d *position, float minDistance, float maxDistance, float volume,
                        int looping) {
    SoundSetNextDistances(minDistance, maxDistance);
    return SoundPlayById(soundId, position, volume, looping);
}

int PlaySoundByNameInCategory(const char *name, const RzV3d *position, int category, float volume, int looping) {
    // The result is ignored: an unusable category leaves the distances unset, and the play is
    // still asked for.
    SetCategoryDistances(category);
    return SoundPlayByName(name, position, volume, looping);
}

int PlaySoundByIdInCategory(int soundId, const RzV3d *position, int category, float volume, int looping) {
    SetCategoryDistances(category);
    return SoundPlayById(soundId, position, volume, looping);
}

void SetSoundLooping(int handle, int looping) { SoundSetLooping(handle, looping); }
void SetSoundPosition(int handle, const RzV3d *position) { SoundSetPosition(handle, position); }
void StopSound(int handle) { SoundStop(handle); }
void SetSoundMasterGain(float gain) { SoundSetMasterGain(gain); }

// Searches circularly from the entry after index and tries index itself last: from 2 in a list of
// 3 it looks at 0, 1, 2. With no resolved entry, index comes back unchanged.
int NextResolvedSoundIndex(const SoundIdEntry *list, int index, int count) {
    if (!list || count <= 0) {
        return index;
    }
    for (int step = 1; step <= count; ++step) {
        const int next = (index + step) % count;
        if (list[next].id != -1) {
            return next;
        }
    }
    return index;
}

// Looks up names until the entry with a null name, which must end the list. Once some name
// resolves, a nonzero mode also gives unresolved entries the ids of others and returns the last
// index borrowed from, 0 if nothing was missing.
int ResolveSoundIdList(SoundIdEntry *list, int mode) {
    if (!list) {
        return mode;
    }
    int count = 0;
    bool anyResolved = false;
    for (; list[count].name; ++count) {
        list[count].id = SoundGetId(list[count].name);
        anyResolved = anyResolved || list[count].id != -1;
    }
    // With no resolved id there is nothing to lend, so the entries stay -1.
    if (mode == 0 || !anyResolved) {
        return mode;
    }
    int borrowed = 0;
    for (int i = 0; i < count; ++i) {
        if (list[i].id == -1) {
            // Each search goes on from the last lender, which spreads the ids: -1, 5, -1, 7 become
            // 5, 5, 7, 7, and 3 is returned. Filled entries can lend in turn.
            borrowed = NextResolvedSoundIndex(list, borrowed, count);
            list[i].id = list[borrowed].id;
        }
    }
    return borrowed;
}
