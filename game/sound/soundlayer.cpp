// The game's sound layer: the audio library opened with the game, one
// output device with its listener, 15 real and 60 virtual voices, the
// stream players, 16 wave-dictionary slots and 60 play slots (slot i plays
// on virtual voice i). Game thread only.
#include <cstring>

#include "appshell.h"
#include "fwlog.h"
#include "gamesound.h"
#include "musiccontroller.h"
#include "plcore/bamatrix.h"
#include "rzalistener.h"
#include "rzaobject.h"
#include "rzaos.h"
#include "rzaplayer.h"
#include "rzavirtualvoice.h"
#include "rzawave.h"
#include "sounddevice.h"
#include "soundplayers.h"
#include "soundrangetable.h"
#include "soundseam.h"

namespace {

// The distances a play gets when SoundSetNextDistances was not called before it. The minimum lies
// below the floor of 0.01 which that function applies.
const float kDefaultMinimum = 1e-5f;
const float kDefaultMaximum = 10000.0f;
// Rows of the device interface.
const RzInt32 kDeviceSetMasterVolume = 0;
const RzInt32 kDeviceSetListener = 1;
// The low ten bits of a handle are the slot index, the rest counts plays. The step must stay one
// more than the mask, or the count would spill into the index. With the count at 2048, slot 5
// gives 2053, and 2053 & 0x3FF is 5 again.
const std::int32_t kHandleStep = 1024;
const std::int32_t kHandleSlotMask = 0x3FF;

struct PlaySlot {
    std::int32_t handle;  // −1: free
    float x, y, z;
    float volume;     // the play's gain times the master gain, at most 1
    float frequency;  // the voice's, read when the play started
    std::int32_t paused;
    std::int32_t looping;
};

// Dictionaries and stream players are owned here; tracks only borrow a player. An installed seam
// takes over the device check and the plays.
struct SoundLayerState {
    RzaWaveDict *dictionaries[SOUND_DICTIONARY_SLOTS];
    std::int32_t generation;
    RzaObject *players[SOUND_STREAM_PLAYERS];
    bool playerFree[SOUND_STREAM_PLAYERS];
    bool started;
    bool libraryOpen;
    bool suspended;
    // Starts true so that the first SoundCreateVoices goes ahead; while it is true FindFreeSlot
    // finds nothing.
    bool voicesReleased;
    RzaObject *listener;
    RzaObjectRef *device;
    RzaObject *realVoices[SOUND_REAL_VOICES];
    RzaObject *voices[SOUND_PLAY_SLOTS];
    PlaySlot slots[SOUND_PLAY_SLOTS];
    float masterGain;
    float pendingMinimum;
    float pendingMaximum;
    SoundSeam *seam;
    // The stream files the level being loaded names, prepared at its start.
    char levelStreams[SOUND_LEVEL_STREAMS][SOUND_LEVEL_STREAM_PATH];
    int levelStreamCount;
};

SoundLayerState state = {{}, 0, {}, {}, false, false, false, true, nullptr, nullptr, {}, {}, {}, 1.0f,
                         kDefaultMinimum, kDefaultMaximum, nullptr, {}, 0};

// Zeroing also drops the paused and looping marks, which would keep FindFreeSlot from handing the
// slot out again. The handle then needs its own value, as 0 does not mean free.
void ClearSlot(PlaySlot &slot) {
    std::memset(&slot, 0, sizeof slot);
    slot.handle = -1;
}

void ClearSlots() {
    for (PlaySlot &slot : state.slots) {
        ClearSlot(slot);
    }
}

// With a seam installed this is the seam's answer, so code that needs the real device has to test
// state.device itself.
bool On() { return SoundGetDevice() != nullptr; }

RzaObject *DeviceObject() { return state.device ? state.device->object : nullptr; }

// The slot that still holds the handle, or null.
PlaySlot *SlotOf(int handle) {
    if (handle == -1) {
        return nullptr;
    }
    // The low bits can run to 1023, hence the range test before the array is read. A one-shot that
    // ends by itself keeps its handle until the slot is used again; after that the old one no
    // longer matches (1029 against 2053 on slot 5), so a late stop cannot reach the newer play.
    const int index = handle & kHandleSlotMask;
    if (index >= SOUND_PLAY_SLOTS || state.slots[index].handle != handle) {
        return nullptr;
    }
    return &state.slots[index];
}

// The slot must be an element of state.slots, since its index comes from its address. The result
// is null once the voices are released.
RzaObject *VoiceOf(const PlaySlot *slot) { return state.voices[slot - state.slots]; }

bool Playing(RzaObject *voice) { return voice && RzaVirtualVoiceData(voice)->play != 0; }

void SetReal(RzaObject *voice, RzInt32 index, float value) {
    if (voice) {
        RzaVirtualVoiceSet(voice, index, &value);
    }
}

// Any nonzero value becomes 1. Like SetReal, it skips a null voice.
void SetFlag(RzaObject *voice, RzInt32 index, std::int32_t value) {
    if (voice) {
        RzUInt32 flag = value != 0;
        RzaVirtualVoiceSet(voice, index, &flag);
    }
}

// Has no null test of its own, unlike the setters above: FadeVoice relies on its callers having
// checked the voice with Playing.
float VoiceVolume(RzaObject *voice) {
    float volume = 0.0f;
    RzaVirtualVoiceGet(voice, RZA_VVOICE_VOLUME, &volume);
    return volume;
}

RzUInt32 Cursor(RzaObject *voice) {
    RzUInt32 cursor = 0;
    RzaVirtualVoiceGet(voice, RZA_VVOICE_CURSOR, &cursor);
    return cursor;
}

void SetCursor(RzaObject *voice, RzUInt32 cursor) { RzaVirtualVoiceSet(voice, RZA_VVOICE_CURSOR, &cursor); }

void ListenerPosition(float *out) {
    // Zeroed first, so that without a listener a sound is placed at the origin.
    out[0] = out[1] = out[2] = 0.0f;
    if (state.listener) {
        std::memcpy(out, RzaListenerData(state.listener)->position, 3 * sizeof(float));
    }
}

// The slot's position (the listener's when none is given) onto its voice.
void PlaceSlot(PlaySlot &slot, const RzV3d *position) {
    float at[3];
    if (position) {
        at[0] = position->x;
        at[1] = position->y;
        at[2] = position->z;
    } else {
        ListenerPosition(at);
    }
    slot.x = at[0];
    slot.y = at[1];
    slot.z = at[2];
    RzaObject *voice = VoiceOf(&slot);
    if (voice) {
        RzaVirtualVoiceSet(voice, RZA_VVOICE_POSITION, at);
    }
}

// Judges a slot by its marks and its voice, not by its handle, so a one-shot that ran out can be
// replaced. Paused and looping slots are passed over even when the voice is silent, because a held
// loop must find its slot untouched on resume. Returns the lowest such index, or −1.
int FindFreeSlot() {
    if (state.voicesReleased) {
        return -1;
    }
    for (int i = 0; i < SOUND_PLAY_SLOTS; ++i) {
        const PlaySlot &slot = state.slots[i];
        if (!slot.paused && !slot.looping && state.voices[i] && !Playing(state.voices[i])) {
            return i;
        }
    }
    return -1;
}

void ResetPendingDistances() {
    state.pendingMinimum = kDefaultMinimum;
    state.pendingMaximum = kDefaultMaximum;
}

// Sets the voice up in full before it starts, because the voice may still carry the distances,
// loop flag and volume of its last play. Returns the new handle, or −1 without a free slot.
int PlayWave(RzaWave *wave, const RzV3d *position, float gain, int looping) {
    const int index = FindFreeSlot();
    if (index < 0) {
        return -1;
    }
    state.generation += kHandleStep;
    PlaySlot &slot = state.slots[index];
    slot.handle = state.generation + index;
    // Capped only upwards: a gain of 0.8 at a master gain of 0.5 gives 0.4, while 1.5 at 1.0 gives
    // 1.0.
    const float volume = gain * state.masterGain;
    slot.volume = volume > 1.0f ? 1.0f : volume;
    slot.looping = looping;
    slot.paused = 0;
    RzaObject *voice = state.voices[index];
    SetReal(voice, RZA_VVOICE_MAXIMUM_DISTANCE, state.pendingMaximum);
    SetReal(voice, RZA_VVOICE_MINIMUM_DISTANCE, state.pendingMinimum);
    SetFlag(voice, RZA_VVOICE_LOOP, looping);
    SetReal(voice, RZA_VVOICE_VOLUME, slot.volume);
    PlaceSlot(slot, position);
    RzaVirtualVoiceSetWave(voice, wave);
    RzaVirtualVoicePlay(voice, 1);
    // The pending distances are used up by this play; without the reset the next sound would
    // inherit them.
    ResetPendingDistances();
    RzaVirtualVoiceGet(voice, RZA_VVOICE_FREQUENCY, &slot.frequency);
    return slot.handle;
}

// The first dictionary in slot order that has the name wins, as in SoundGetId, so both find the
// same wave.
RzaWave *FindWave(const char *name) {
    for (RzaWaveDict *dictionary : state.dictionaries) {
        RzaWave *wave = dictionary ? RzaWaveDictFind(dictionary, name) : nullptr;
        if (wave) {
            return wave;
        }
    }
    return nullptr;
}

// Undoes the packing of SoundGetId: the top eight bits are the dictionary slot, the low 24 the
// wave's index. 0x02000005 is wave 5 of slot 2. Negative ids, such as the −1 of an unknown name,
// and ids of an empty slot give null.
RzaWave *WaveOfId(int soundId) {
    if (soundId < 0) {
        return nullptr;
    }
    const unsigned slot = static_cast<unsigned>(soundId) >> 24;
    if (slot >= SOUND_DICTIONARY_SLOTS || !state.dictionaries[slot]) {
        return nullptr;
    }
    return RzaWaveDictGetWave(state.dictionaries[slot], soundId & 0xFFFFFF);
}

// Stops the voice but keeps where it stood.
void HoldVoice(RzaObject *voice) {
    // The cursor has to be read before the stop and written back after it, so that the next play
    // goes on from there.
    const RzUInt32 cursor = Cursor(voice);
    RzaVirtualVoicePlay(voice, 0);
    SetCursor(voice, cursor);
}

bool FadeVoice(float target, float step, RzaObject *voice) {
    const float current = VoiceVolume(voice);
    float next = current;
    if (current < target) {
        next = current + step > target ? target : current + step;
    } else if (current > target) {
        next = current - step < target ? target : current - step;
    }
    SetReal(voice, RZA_VVOICE_VOLUME, next);
    return next == target;
}

// Returns false only when the library itself does not open. Without the classes or a device the
// result is still true and state.device is null, so the game runs on without sound.
bool OpenDevice() {
    std::memset(state.voices, 0, sizeof state.voices);
    std::memset(state.dictionaries, 0, sizeof state.dictionaries);
    RzaSetVoiceManagerHooks(&rzaVOICE_MANAGER_HOOKS);
    // The engine runs already: the library takes the engine's allocator
    // table as it stands (a different table would be refused while the
    // engine holds blocks from it).
    if (!RzaOpen(nullptr, 1)) {
        LogPrintf(LOG_ERROR, "sound: the audio library did not open");
        return false;
    }
    // Set before the classes are registered, so that CloseDevice also closes the library when
    // registering fails.
    state.libraryOpen = true;
    if (!RzaRegisterCoreInterfaces() || !SoundDevice().registerClasses()) {
        LogPrintf(LOG_WARNING, "sound: the audio classes did not register: sound is off");
        return true;
    }
    state.device = SoundDevice().createDevice(MainWindow);
    if (!state.device) {
        LogPrintf(LOG_WARNING, "sound: no audio device: sound is off");
        return true;
    }
    state.listener = RzaListenerCreate(4, nullptr, nullptr);
    if (state.listener) {
        RzaRefSetPointer(state.device, kDeviceSetListener, 1, state.listener);
    }
    SoundCreateStreamPlayers();
    ClearSlots();
    return true;
}

// The voices and stream players were made from the device, so they go before the reference to it;
// the listener set on the device goes after it. The library has its own test because it can be
// open without a device.
void CloseDevice() {
    if (state.device) {
        SoundReleaseVoices();
        SoundDestroyStreamPlayers();
        RzaRefRelease(state.device, nullptr);
        state.device = nullptr;
        RzaObjectDestroy(state.listener, nullptr, nullptr);
        state.listener = nullptr;
    }
    ClearSlots();
    if (state.libraryOpen) {
        // The device classes first: their threads end with them, before the
        // library they run on closes.
        SoundDevice().unregisterClasses();
        RzaUnregisterDeviceInterface();
        RzaClose();
        RzaSetVoiceManagerHooks(nullptr);
        state.libraryOpen = false;
    }
    state.voicesReleased = true;
}

} // namespace

// The pointer is kept but not taken over, so the seam must live until another one or null is
// installed.
void SoundSeamInstall(SoundSeam *seam) { state.seam = seam; }

// A second call while started does nothing. True does not promise sound, since it also comes back
// when no device was found; SoundIsEnabled tells. After a failed open started stays false, so a
// later call tries again.
bool SoundStart() {
    if (state.started) {
        return true;
    }
    if (!OpenDevice()) {
        return false;
    }
    SoundCreateVoices();
    state.suspended = false;
    state.started = true;
    return true;
}

void SoundShutdown() {
    if (state.started) {
        CloseDevice();
    }
    state.started = false;
}

// Returns at once while voices are in place, so none are made twice and lost. It has to be called
// again after SoundRemoveWaveDictionary, which releases them.
void SoundCreateVoices() {
    if (!state.device || !state.voicesReleased) {
        return;
    }
    RzaObject *device = DeviceObject();
    int made = 0;
    for (int i = 0; i < SOUND_REAL_VOICES; ++i) {
        RzaObject *voice = SoundDevice().createVoice(device);
        if (voice) {
            // Packed to the front, because only the first "made" entries are lent out: if two of
            // 15 fail, entries 0 to 12 are filled.
            state.realVoices[made++] = voice;
        }
    }
    if (made < SOUND_REAL_VOICES) {
        LogPrintf(LOG_WARNING, "sound: %d of %d output voices were made", made, SOUND_REAL_VOICES);
    }
    if (!RzaVoiceManagerSetRealVoices(device, state.realVoices, made)) {
        LogPrintf(LOG_WARNING, "sound: the output voices could not be lent out");
    }
    for (RzaObject *&voice : state.voices) {
        voice = RzaVirtualVoiceCreate(nullptr, 0, nullptr, nullptr);
        SetReal(voice, RZA_VVOICE_VOLUME, 1.0f);
        SetReal(voice, RZA_VVOICE_PAN, 0.0f);
    }
    state.voicesReleased = false;
}

// The virtual voices go first, then the manager lets go of the real ones, and only then are those
// destroyed; in another order the manager could still hold a dead voice.
void SoundReleaseVoices() {
    if (state.device && !state.voicesReleased) {
        for (RzaObject *&voice : state.voices) {
            RzaObjectDestroy(voice, nullptr, nullptr);
            voice = nullptr;
        }
        RzaVoiceManagerClear();
        for (RzaObject *&voice : state.realVoices) {
            RzaObjectDestroy(voice, nullptr, nullptr);
            voice = nullptr;
        }
    }
    state.voicesReleased = true;
}

// Overwrites the pointers, so earlier players must have been destroyed before. A player that could
// not be made is marked free too, but SoundAcquireStreamPlayer skips null entries.
void SoundCreateStreamPlayers() {
    if (!state.device) {
        return;
    }
    for (int i = 0; i < SOUND_STREAM_PLAYERS; ++i) {
        state.players[i] = SoundStreamPlayerCreate(DeviceObject());
        state.playerFree[i] = true;
    }
}

// Players still lent to a track are destroyed as well, so tracks have to let go of theirs first.
void SoundDestroyStreamPlayers() {
    for (int i = 0; i < SOUND_STREAM_PLAYERS; ++i) {
        SoundStreamPlayerDestroy(state.players[i]);
        state.players[i] = nullptr;
        state.playerFree[i] = false;
    }
    // A full load drops the decoders the last level's streams kept.
    if (state.libraryOpen) {
        RzaGraphDropKeptDecoders();
    }
}

void SoundNoteLevelStream(const char *path) {
    // The length test leaves room for the ending zero, so the strcpy below fits. A path that is
    // too long is skipped without a log line.
    if (!path || !*path || std::strlen(path) >= SOUND_LEVEL_STREAM_PATH) {
        return;
    }
    for (int i = 0; i < state.levelStreamCount; ++i) {
        if (std::strcmp(state.levelStreams[i], path) == 0) {
            return;
        }
    }
    if (state.levelStreamCount == SOUND_LEVEL_STREAMS) {
        LogPrintf(LOG_INFO, "sound: the stream %s is not prepared ahead (%d are already)", path,
                  SOUND_LEVEL_STREAMS);
        return;
    }
    std::strcpy(state.levelStreams[state.levelStreamCount++], path);
}

void SoundPrepareLevelStreams() {
    const int count = state.levelStreamCount;
    // The list counts as used up before any work is done, so a second call does nothing, whatever
    // became of the first. The paths themselves stay in place for the loop below.
    state.levelStreamCount = 0;
    if (count == 0 || !On()) {
        return;
    }
    // A player of its own: the pool's players stay free for the tracks.
    RzaObject *player = SoundStreamPlayerCreate(DeviceObject());
    if (!player) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        // As a track's source is described when it starts: the decoders
        // kept are the ones its chain will ask for.
        RzaSourceDesc source = {};
        source.kind = RZA_SOURCE_FILE;
        source.source = state.levelStreams[i];
        source.packetsPerRead = 8;
        source.bufferCount = 4;
        RzaPlayerPrepare(player, &source);
        // The game thread drives the build (the file thread opens the file
        // meanwhile); a build that never ends is given up after ~2 s.
        int rounds = 0;
        for (; rounds < 2000; ++rounds) {
            RzaPlayerCommit(player);
            if ((RzaPlayerOf(player)->flags & RZA_PLAYER_REBUILDING) == 0) {
                break;
            }
            RzaSleep(1);
        }
        if (rounds == 2000) {
            LogPrintf(LOG_WARNING, "sound: the stream %s could not be prepared ahead", state.levelStreams[i]);
            // One build that hangs ends the whole run, so a hang costs the wait once and not again
            // for each stream after it.
            break;
        }
    }
    SoundStreamPlayerDestroy(player);
}

void SoundForgetLevelStreams() {
    state.levelStreamCount = 0;
    if (state.libraryOpen) {
        RzaGraphDropKeptDecoders();
    }
}

bool SoundIsEnabled() { return On(); }
bool SoundVoicesReleased() { return state.voicesReleased; }
bool SoundIsSuspended() { return state.suspended; }

// Only sets a mark; no voice is stopped here. While it is set, SoundRemoveWaveDictionary leaves
// out its RzaProcess call.
void SoundSuspend() { state.suspended = true; }
void SoundResume() { state.suspended = false; }

void SoundDeleteLevelSingletons() {
    SoundRangeTable::Delete();
    DeleteMusicController();
}

// With a seam installed the value need not be the device reference, so callers should only test it
// for null.
void *SoundGetDevice() { return state.seam ? state.seam->Device() : state.device; }

RzaObject *SoundGetVoice(int slot) {
    return On() && slot >= 0 && slot < SOUND_PLAY_SLOTS ? state.voices[slot] : nullptr;
}

RzaObject *SoundGetListener() { return On() ? state.listener : nullptr; }

// Takes over the dictionary: SoundRemoveWaveDictionary destroys it later, and with all slots taken
// it is destroyed right here, so the caller must not count on the pointer afterwards. The slot it
// lands in becomes part of its waves' ids, so ids have to be looked up again when a bank is
// reloaded.
void SoundAddWaveDictionary(RzaWaveDict *dictionary) {
    if (!dictionary) {
        return;
    }
    for (RzaWaveDict *&slot : state.dictionaries) {
        if (!slot) {
            slot = dictionary;
            return;
        }
    }
    // No slot left: nothing could find its waves, and nothing would ever
    // destroy it.
    LogPrintf(LOG_WARNING, "sound: all %d wave dictionary slots are taken: the bank is dropped",
              SOUND_DICTIONARY_SLOTS);
    RzaWaveDictDestroy(dictionary);
}

int SoundGetDictionarySlot(const RzaWaveDict *dictionary) {
    for (int i = 0; i < SOUND_DICTIONARY_SLOTS; ++i) {
        if (dictionary && state.dictionaries[i] == dictionary) {
            return i;
        }
    }
    return -1;
}

// The waves go last, as voices may point at them until they are released. The voices are released
// even when the dictionary is not found, and real plays return −1 until SoundCreateVoices has run
// again.
void SoundRemoveWaveDictionary(RzaWaveDict *dictionary) {
    SoundStopAllVoices();
    if (!state.voicesReleased && !state.suspended && state.libraryOpen) {
        RzaProcess();  // the stops take effect before the waves go
    }
    SoundReleaseVoices();
    const int slot = SoundGetDictionarySlot(dictionary);
    if (slot >= 0) {
        RzaWaveDictDestroy(dictionary);
        state.dictionaries[slot] = nullptr;
    }
}

int SoundGetId(const char *name) {
    if (state.seam) {
        return name ? state.seam->Id(name) : -1;
    }
    if (!On() || !name || !*name) {
        return -1;
    }
    for (int i = 0; i < SOUND_DICTIONARY_SLOTS; ++i) {
        RzaWaveDict *dictionary = state.dictionaries[i];
        RzaWave *wave = dictionary ? RzaWaveDictFind(dictionary, name) : nullptr;
        if (wave) {
            // With 16 slots the top byte is at most 15, so a valid id is not negative and cannot
            // be mistaken for −1.
            return i << 24 | (RzaWaveDictIndexOf(dictionary, wave) & 0xFFFFFF);
        }
    }
    return -1;
}

int SoundPlayByName(const char *name, const RzV3d *position, float gain, int looping) {
    if (state.seam) {
        return SoundPlayById(SoundGetId(name), position, gain, looping);
    }
    // The slot test comes before the name search, so no dictionary is searched when the play could
    // not start anyway.
    if (!On() || !name || FindFreeSlot() < 0) {
        return -1;
    }
    RzaWave *wave = FindWave(name);
    return wave ? PlayWave(wave, position, gain, looping) : -1;
}

int SoundPlayById(int soundId, const RzV3d *position, float gain, int looping) {
    if (state.seam) {
        // The seam receives the pending distances as arguments, and they are used up just as by a
        // real play.
        const int handle =
            state.seam->Play(soundId, position, state.pendingMinimum, state.pendingMaximum, gain, looping);
        ResetPendingDistances();
        return handle;
    }
    if (!On() || soundId == -1 || FindFreeSlot() < 0) {
        return -1;
    }
    RzaWave *wave = WaveOfId(soundId);
    return wave ? PlayWave(wave, position, gain, looping) : -1;
}

// A handle that is −1 or out of date is ignored. Clearing the slot makes the handle invalid at
// once.
void SoundStop(int handle) {
    if (state.seam) {
        state.seam->Stop(handle);
        return;
    }
    PlaySlot *slot = On() ? SlotOf(handle) : nullptr;
    if (!slot) {
        return;
    }
    RzaVirtualVoicePlay(VoiceOf(slot), 0);
    ClearSlot(*slot);
}

void SoundSetLooping(int handle, int looping) {
    if (state.seam) {
        state.seam->SetLooping(handle, looping);
        return;
    }
    PlaySlot *slot = On() ? SlotOf(handle) : nullptr;
    if (!slot) {
        return;
    }
    // The slot's mark counts as well as the voice's flag: while it is set FindFreeSlot leaves the
    // slot alone, and once it is cleared the slot can be reused when the voice has run out.
    slot->looping = looping;
    RzaObject *voice = VoiceOf(slot);
    if (!voice) {
        return;
    }
    if (looping) {
        SetFlag(voice, RZA_VVOICE_LOOP, 1);
    } else {
        // Played on from where it stands to its end.
        const RzUInt32 cursor = Cursor(voice);
        RzaVirtualVoicePlay(voice, 0);
        SetFlag(voice, RZA_VVOICE_LOOP, 0);
        SetCursor(voice, cursor);
    }
    RzaVirtualVoicePlay(voice, 1);
}

// A null position places the sound where the listener is now; it does not follow the listener from
// then on.
void SoundSetPosition(int handle, const RzV3d *position) {
    if (state.seam) {
        state.seam->SetPosition(handle, position);
        return;
    }
    PlaySlot *slot = On() ? SlotOf(handle) : nullptr;
    if (slot) {
        PlaceSlot(*slot, position);
    }
}

// The volume is taken as given, without the master gain or the cap of 1 that PlayWave applies. It
// is stored as well, because SoundFadeAllBack returns to the slot's value.
void SoundSetVolume(int handle, float volume) {
    PlaySlot *slot = On() ? SlotOf(handle) : nullptr;
    if (slot) {
        slot->volume = volume;
        SetReal(VoiceOf(slot), RZA_VVOICE_VOLUME, volume);
    }
}

// Holds for the next play only. The floors keep zero and negative input usable: 0 and 0 become
// 0.01 and 0.02.
void SoundSetNextDistances(float minimum, float maximum) {
    state.pendingMinimum = minimum < 0.01f ? 0.01f : minimum;
    state.pendingMaximum = maximum < 0.02f ? 0.02f : maximum;
}

float SoundSetMasterGain(float gain) {
    const float previous = state.masterGain;
    state.masterGain = gain <= 0.01f ? 0.0f : gain;
    return previous;
}

float SoundGetMasterGain() { return state.masterGain; }

void SoundStopAllSounds() {
    if (!On()) {
        return;
    }
    for (PlaySlot &slot : state.slots) {
        RzaObject *voice = VoiceOf(&slot);
        // Held loops need the paused mark to be found here, because their voices are not playing.
        if (slot.handle != -1 && (Playing(voice) || slot.paused)) {
            if (voice) {
                RzaVirtualVoicePlay(voice, 0);
            }
            ClearSlot(slot);
        }
    }
}

// Works on the voices alone: the play slots keep their handles and marks. It tests for the voices
// rather than On(), so an installed seam makes no difference.
void SoundStopAllVoices() {
    if (state.voicesReleased) {
        return;
    }
    for (RzaObject *voice : state.voices) {
        if (voice) {
            RzaVirtualVoicePlay(voice, 0);
        }
    }
}

// Loops are held at their cursor for SoundResumePaused, while one-shots are stopped for good and
// their handles end. Slots already held are not playing and are passed over, so a second call
// changes nothing.
void SoundPauseAll() {
    if (!On()) {
        return;
    }
    for (PlaySlot &slot : state.slots) {
        RzaObject *voice = VoiceOf(&slot);
        if (slot.handle == -1 || !Playing(voice)) {
            continue;
        }
        if (slot.looping) {
            slot.paused = 1;
            HoldVoice(voice);
        } else {
            SoundStop(slot.handle);
        }
    }
}

// The held loops go on from the cursor that HoldVoice put back.
void SoundResumePaused() {
    if (!On()) {
        return;
    }
    for (PlaySlot &slot : state.slots) {
        if (slot.handle == -1 || !slot.paused) {
            continue;
        }
        slot.volume = state.masterGain;
        RzaObject *voice = VoiceOf(&slot);
        if (voice) {
            SetReal(voice, RZA_VVOICE_VOLUME, state.masterGain);
            RzaVirtualVoicePlay(voice, 1);
        }
        slot.paused = 0;
    }
}

// One step for the playing voices, to be called until it returns true, which it does at once when
// nothing plays. The slots' stored volumes are not changed, which leaves SoundFadeAllBack its
// targets.
bool SoundFadeAllTo(float target, float step) {
    bool done = true;
    if (!On()) {
        return done;
    }
    for (PlaySlot &slot : state.slots) {
        RzaObject *voice = VoiceOf(&slot);
        if (slot.handle != -1 && Playing(voice)) {
            // FadeVoice has to stand left of the &&: the other way round, the first voice short of
            // its target would keep the later ones from fading.
            done = FadeVoice(target, step, voice) && done;
        }
    }
    return done;
}

// Here each voice has its own target, so they arrive at different times: from 0 by 0.25, a slot
// volume of 0.25 takes one call and 1.0 takes four.
bool SoundFadeAllBack(float step) {
    bool done = true;
    if (!On()) {
        return done;
    }
    for (PlaySlot &slot : state.slots) {
        RzaObject *voice = VoiceOf(&slot);
        if (slot.handle != -1 && Playing(voice)) {
            done = FadeVoice(slot.volume, step, voice) && done;
        }
    }
    return done;
}

void SoundSetListener(const RzV3d *position, const RzAffineMatrix *frame) {
    RzaObject *listener = SoundGetListener();
    if (!listener || !position || !frame) {
        return;
    }
    RzaListener *l = RzaListenerData(listener);
    const RzV3d *rows[3] = {&frame->up, &frame->at, &frame->right};
    float *into[3] = {l->up, l->at, l->right};
    for (int i = 0; i < 3; ++i) {
        into[i][0] = rows[i]->x;
        into[i][1] = rows[i]->y;
        into[i][2] = rows[i]->z;
    }
    l->position[0] = position->x;
    l->position[1] = position->y;
    l->position[2] = position->z;
    // Added to the marks already set, so an earlier change of a factor that is still waiting is
    // not lost.
    l->dirty |= RZA_LISTENER_POSITION | RZA_LISTENER_AT | RZA_LISTENER_UP;
}

// Like the two setters below, it drops the value when there is no listener, so factors set while
// sound is off have to be set again.
void SoundSetDopplerFactor(float factor) {
    if (RzaObject *listener = SoundGetListener()) {
        RzaListenerData(listener)->doppler = factor;
        RzaListenerData(listener)->dirty |= RZA_LISTENER_DOPPLER;
    }
}

void SoundSetRolloffFactor(float factor) {
    if (RzaObject *listener = SoundGetListener()) {
        RzaListenerData(listener)->rolloff = factor;
        RzaListenerData(listener)->dirty |= RZA_LISTENER_ROLLOFF;
    }
}

void SoundSetDistanceFactor(float factor) {
    if (RzaObject *listener = SoundGetListener()) {
        RzaListenerData(listener)->distance = factor;
        RzaListenerData(listener)->dirty |= RZA_LISTENER_DISTANCE;
    }
}

void SoundSetDeviceVolume(float volume) {
    // Both tests are needed: with a seam, On() can be true while state.device is null.
    if (state.device && On()) {
        RzaRefSetAttribute(state.device, kDeviceSetMasterVolume, 1, &volume);
    }
}

// Lends out the first free player, or null when none is left. The layer still owns it, so the
// borrower returns it through SoundReleaseStreamPlayer and does not destroy it.
RzaObject *SoundAcquireStreamPlayer() {
    if (!On()) {
        return nullptr;
    }
    for (int i = 0; i < SOUND_STREAM_PLAYERS; ++i) {
        if (state.players[i] && state.playerFree[i]) {
            state.playerFree[i] = false;
            return state.players[i];
        }
    }
    return nullptr;
}

// Only marks the player free and does not stop it, so that is up to the borrower. Null or a player
// from outside the pool, such as the one SoundPrepareLevelStreams makes, changes nothing.
void SoundReleaseStreamPlayer(RzaObject *player) {
    for (int i = 0; i < SOUND_STREAM_PLAYERS; ++i) {
        if (player && state.players[i] == player) {
            state.playerFree[i] = true;
        }
    }
}
