// Stand-in for the game's sound layer until it exists (see soundstandin.h):
// sound off unless a test installed its side.
#include "soundstandin.h"

#include <vector>

#include "rzawave.h"

namespace {

// One instance, reached through State(), is shared by the functions below. The test is borrowed:
// it is never deleted here, so it must stay alive until another, or null, is installed.
struct StandIn {
    SoundStandInTest *test = nullptr;
    std::vector<RzaWaveDict *> dictionaries;  // by slot; removed ones null
};

StandIn &State() {
    // A function-local static is built on the first call, so a call made during another file's
    // static initialisation still finds it constructed.
    static StandIn state;
    return state;
}

} // namespace

void SoundStandInInstall(SoundStandInTest *test) {
    State().test = test;
    // Dictionaries still held are dropped without being destroyed, and slot numbers start again at
    // 0.
    State().dictionaries.clear();
}

std::size_t SoundStandInDictionaryCount() {
    std::size_t count = 0;
    for (const RzaWaveDict *dictionary : State().dictionaries) {
        count += dictionary != nullptr;
    }
    return count;
}

bool SoundStart() { return true; }
void SoundShutdown() {}
// Follows the device, not the test: a test whose Device() gives null leaves sound off although it
// is installed.
bool SoundIsEnabled() { return SoundGetDevice() != nullptr; }
bool SoundVoicesReleased() { return true; }
bool SoundIsSuspended() { return false; }
void SoundStopAllVoices() {}
void SoundSuspend() {}
void SoundResume() {}
void SoundDeleteLevelSingletons() {}

void *SoundGetDevice() { return State().test ? State().test->Device() : nullptr; }

void SoundAddWaveDictionary(RzaWaveDict *dictionary) { State().dictionaries.push_back(dictionary); }

int SoundGetDictionarySlot(const RzaWaveDict *dictionary) {
    const std::vector<RzaWaveDict *> &list = State().dictionaries;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == dictionary) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The slot is emptied, not erased, because a sound id carries its slot number: with A, B and C in
// slots 0 to 2, removing B leaves C at 2, and the next one added gets 3. A dictionary found in no
// slot is left alone, not destroyed.
void SoundRemoveWaveDictionary(RzaWaveDict *dictionary) {
    const int slot = SoundGetDictionarySlot(dictionary);
    if (slot >= 0) {
        State().dictionaries[static_cast<std::size_t>(slot)] = nullptr;
        RzaWaveDictDestroy(dictionary);
    }
}

int SoundGetId(const char *name) { return State().test && name ? State().test->Id(name) : -1; }

int PlaySoundByIdRanged(int soundId, const RzV3d *position, float minDistance, float maxDistance, float volume,
                        int looping) {
    return State().test ? State().test->Play(soundId, position, minDistance, maxDistance, volume, looping) : -1;
}

int PlaySoundByNameRanged(const char *, const RzV3d *, float, float, float, int) { return -1; }
int PlaySoundByNameInCategory(const char *, const RzV3d *, int, float, int) { return -1; }
int PlaySoundByIdInCategory(int, const RzV3d *, int, float, int) { return -1; }

void SetSoundLooping(int handle, int looping) {
    if (State().test) {
        State().test->SetLooping(handle, looping);
    }
}

void SetSoundPosition(int handle, const RzV3d *position) {
    if (State().test) {
        State().test->SetPosition(handle, position);
    }
}

void StopSound(int handle) {
    if (State().test) {
        State().test->Stop(handle);
    }
}
