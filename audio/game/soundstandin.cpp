#include "soundstandin.h"

#include "rzawave.h"

bool SoundStart() { return true; }
void SoundShutdown() {}
bool SoundIsEnabled() { return SoundStandIn().device != nullptr; }
bool SoundVoicesReleased() { return true; }
bool SoundIsSuspended() { return false; }
void SoundStopAllVoices() {}
void SoundSuspend() {}
void SoundResume() {}
void SoundDeleteLevelSingletons() {}

SoundStandInState &SoundStandIn() {
    static SoundStandInState state;
    return state;
}

void *SoundGetDevice() { return SoundStandIn().device; }

void SoundAddWaveDictionary(RzaWaveDict *dictionary) { SoundStandIn().dictionaries.push_back(dictionary); }

int SoundGetDictionarySlot(const RzaWaveDict *dictionary) {
    const std::vector<RzaWaveDict *> &list = SoundStandIn().dictionaries;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == dictionary) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SoundRemoveWaveDictionary(RzaWaveDict *dictionary) {
    const int slot = SoundGetDictionarySlot(dictionary);
    if (slot >= 0) {
        SoundStandIn().dictionaries[static_cast<std::size_t>(slot)] = nullptr;
        RzaWaveDictDestroy(dictionary);
    }
}

int SoundGetId(const char *) { return -1; }
int PlaySoundByIdRanged(int, const RzV3d *, float, float, float, int) { return -1; }
int PlaySoundByNameRanged(const char *, const RzV3d *, float, float, float, int) { return -1; }
int PlaySoundByNameInCategory(const char *, const RzV3d *, int, float, int) { return -1; }
void SetSoundLooping(int, int) {}
void SetSoundPosition(int, const RzV3d *) {}
void StopSound(int) {}
