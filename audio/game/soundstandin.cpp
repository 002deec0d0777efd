#include "soundstandin.h"

#include "plcore/bavector.h"
#include "rzawave.h"

namespace {

void Record(SoundCall::Kind kind, int idOrHandle, const RzV3d *position, float minimum, float maximum, float gain,
            int looping) {
    SoundStandInState &state = SoundStandIn();
    if (!state.recording) {
        return;
    }
    SoundCall call = {kind, idOrHandle, position != nullptr, {0, 0, 0}, minimum, maximum, gain, looping};
    if (position) {
        call.position[0] = position->x;
        call.position[1] = position->y;
        call.position[2] = position->z;
    }
    state.calls.push_back(call);
}

int NextHandle() {
    SoundStandInState &state = SoundStandIn();
    return state.nextHandle == -1 ? -1 : state.nextHandle++;
}

} // namespace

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

int SoundGetId(const char *name) {
    const std::map<std::string, int> &ids = SoundStandIn().ids;
    const auto found = name ? ids.find(name) : ids.end();
    return found == ids.end() ? -1 : found->second;
}

int PlaySoundByIdRanged(int soundId, const RzV3d *position, float minDistance, float maxDistance, float volume,
                        int looping) {
    Record(SoundCall::PLAY, soundId, position, minDistance, maxDistance, volume, looping);
    return NextHandle();
}

int PlaySoundByNameRanged(const char *, const RzV3d *, float, float, float, int) { return -1; }
int PlaySoundByNameInCategory(const char *, const RzV3d *, int, float, int) { return -1; }
int PlaySoundByIdInCategory(int, const RzV3d *, int, float, int) { return -1; }
void SetSoundLooping(int handle, int looping) { Record(SoundCall::LOOPING, handle, nullptr, 0, 0, 0, looping); }
void SetSoundPosition(int handle, const RzV3d *position) {
    Record(SoundCall::POSITION, handle, position, 0, 0, 0, 0);
}
void StopSound(int handle) { Record(SoundCall::STOP, handle, nullptr, 0, 0, 0, 0); }
