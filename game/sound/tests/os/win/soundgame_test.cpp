// The game's sound in the running demo level under Wine: the game opens the
// audio library and DirectSound, the level brings its bank, a reload makes
// the voices anew, a sound played by name reaches the captured mix, and
// nothing of the library runs on after the engine stops. Without a
// DirectSound device the same run completes silently. With the enemies in
// the level every cue of their lists is a wave of the bank, and the first
// shout when they spot the hero reaches the mix as its spoken words.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "demoview.h"
#include "enemy.h"
#include "gamesound.h"
#include "levelmanager.h"
#include "gameevents.h"
#include "rzadsdecoder.h"
#include "rzadsdevice.h"
#include "rzagraph.h"
#include "soundbehaviours.h"
#include "rzaplayerthread.h"
#include "rzavirtualvoice.h"
#include "os/win/soundcapture.h"
#include "samplevoices.h"

namespace {

const int kWidth = 160;
const int kHeight = 120;

// Whether a thread began in Wine's audio endpoint library. Its notification
// thread, started the first time a system decoder's graph looks through the
// audio devices (the level's streams prepare one at the level's start),
// lives until the process ends, whatever the program releases.
bool StartedInEndpointLibrary(DWORD threadId) {
    typedef LONG(WINAPI * QueryThread)(HANDLE, int, void *, ULONG, ULONG *);
    const HMODULE endpoints = GetModuleHandleA("mmdevapi.dll");
    const QueryThread query =
        reinterpret_cast<QueryThread>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    if (!endpoints || !query) {
        return false;
    }
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    if (!thread) {
        return false;
    }
    void *start = nullptr;
    const int kStartAddress = 9;  // ThreadQuerySetWin32StartAddress
    const bool read = query(thread, kStartAddress, &start, sizeof start, nullptr) == 0;
    CloseHandle(thread);
    HMODULE module = nullptr;
    return read && GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<LPCSTR>(start), &module) &&
           module == endpoints;
}

int ThreadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == GetCurrentProcessId() && !StartedInEndpointLibrary(entry.th32ThreadID)
                     ? 1
                     : 0;
    }
    CloseHandle(snapshot);
    return count;
}

// Threads left after a run of the game without sound (the window's and the
// graphics' own stay under Wine); -1 before that run.
int threadsAfterSilentRun = -1;

// The game level loaded again, as a reload does.
bool ReloadGameLevel(fwtest::DemoView &view) {
    CLevelManager *levels = GetLevelManager();
    if (!levels || !levels->RequestLevel(LEVEL_GAME)) {
        return false;
    }
    // A few passes show the loading screen; the one that loads answers.
    for (int pass = 0; pass < 20; ++pass) {
        if (levels->Update() != 0 && levels->CurrentLevel() == LEVEL_GAME && levels->IsLoaded()) {
            view.Run(1);
            return true;
        }
    }
    return false;
}

// DirectSound that cannot be created, as without a sound configuration.
HRESULT NoDevice(const GUID *, IDirectSound8 **out) {
    *out = nullptr;
    return DSERR_NODRIVER;
}

TEST(SoundGameTest, WithoutADeviceTheGameRunsSilently) {
    static const RzaDSoundSeam kNoDevice = {NoDevice, nullptr, nullptr, nullptr, nullptr};
    const RzaDSoundSeam *before = RzaDSoundSetSeam(&kNoDevice);
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "sound_off_data", fwtest::WithoutEnemies());
    EXPECT_TRUE(started);
    EXPECT_FALSE(SoundIsEnabled());
    EXPECT_EQ(SoundGetId("MenuScroll"), -1);
    EXPECT_EQ(PlaySoundByName("MenuScroll", nullptr, 1.0f, 0), -1);
    if (started) {
        view.Run(3);
    }
    view.Stop();
    RzaDSoundSetSeam(before);
    EXPECT_FALSE(RzaIsOpen());
    threadsAfterSilentRun = ThreadsOfThisProcess();
}

TEST(SoundGameTest, TheLevelsBankPlaysIntoTheMixAndNothingOutlivesTheStop) {
    if (!std::getenv("RZ_SOUND_CAPTURE")) {
        GTEST_SKIP() << "no capture file (run through scripts/wine-run.sh)";
    }
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kWidth, kHeight, "sound_data", fwtest::WithoutEnemies()));
    ASSERT_TRUE(SoundIsEnabled()) << "the game did not open a DirectSound device";
    EXPECT_NE(SoundGetListener(), nullptr);
    EXPECT_FALSE(SoundVoicesReleased());

    // The level's MP3 briefing had its decoder made at the level's start:
    // its first play takes that one and makes none in the ticks.
    EXPECT_EQ(RzaGraphSpareDecoders(), 1u);
    const RzUInt32 decoderGraphs = RzaDSGraphOpenCount();
    std::uint32_t briefing = 0;
    std::int32_t play = TRACK_CONTROL_PLAY;
    SendGameEvent(GameEventIdFromName(&briefing, "iMsgDesertBriefing"), &play);
    view.Run(3);
    EXPECT_EQ(RzaGraphSpareDecoders(), 0u) << "the briefing's chain did not take the decoder made ahead";
    EXPECT_EQ(RzaDSGraphOpenCount(), decoderGraphs);

    // The level brought the desert's bank.
    ASSERT_NE(SoundGetId("MenuScroll"), -1);
    const int firstPlay = PlaySoundByName("MenuScroll", nullptr, 1.0f, 1);
    EXPECT_EQ(firstPlay, 1024);
    view.Run(1);
    // A reload stops everything and makes the voices again.
    ASSERT_TRUE(ReloadGameLevel(view));
    EXPECT_FALSE(SoundVoicesReleased()) << "the reload left the voices released";
    EXPECT_EQ(RzaVoiceManagerActiveCount(), 0);
    ASSERT_NE(SoundGetId("MenuScroll"), -1);

    const std::size_t start = rztest::ReadSoundCapture().size();
    const int handle = PlaySoundByName("MenuScroll", nullptr, 1.0f, 1);
    EXPECT_GE(handle, 0);
    view.RunFor(0.6f);
    Sleep(200);
    EXPECT_GT(rztest::ReadSoundCapture().size(), start) << "nothing was written to the capture";
    EXPECT_GT(rztest::LoudestCapturedSince(start), 0.05f) << "the sound is not in the mix";
    StopSound(handle);
    view.Run(2);

    view.Stop();
    EXPECT_FALSE(RzaIsOpen());
    EXPECT_FALSE(RzaPlayerThreadRunning());
    EXPECT_FALSE(SoundIsEnabled());
    // No more threads stay than after the same run without sound (DirectSound's
    // own end with its object: they get a moment).
    if (threadsAfterSilentRun >= 0) {
        int threadsAfter = ThreadsOfThisProcess();
        for (int i = 0; i < 50 && threadsAfter > threadsAfterSilentRun; ++i) {
            Sleep(20);
            threadsAfter = ThreadsOfThisProcess();
        }
        EXPECT_LE(threadsAfter, threadsAfterSilentRun) << "a thread outlived the stop";
    }
}

// The first cue an enemy says and where the capture stood when it began;
// the cues after it are kept quiet until the check has heard the first, so
// that nothing else speaks over it.
struct FirstShout {
    int soundId = -1;
    std::size_t heardFrom = 0;
    bool listening = true;
};
FirstShout firstShout;
int (*playEnemySound)(int, const Vector3 *) = nullptr;

int PlayOnlyTheFirstShout(int soundId, const Vector3 *at) {
    if (firstShout.soundId == -1) {
        firstShout.soundId = soundId;
        firstShout.heardFrom = rztest::ReadSoundCapture().size();
        return playEnemySound(soundId, at);
    }
    return firstShout.listening ? -1 : playEnemySound(soundId, at);
}

// How many cues each of the enemies' lists holds, in list order.
const int kCueCounts[ENEMY_CUE_LIST_COUNT] = {7, 3, 4, 4, 3, 3, 4, 5, 4, 3, 3, 3, 3, 3, 5};

TEST(SoundGameTest, EveryEnemyCueIsSpokenAndAShoutReachesTheMixAsItsWords) {
    if (!std::getenv("RZ_SOUND_CAPTURE")) {
        GTEST_SKIP() << "no capture file (run through scripts/wine-run.sh)";
    }
    std::vector<samplevoices::Line> lines;
    ASSERT_TRUE(samplevoices::ReadLines(samplevoices::VoiceFolder(), &lines)) << "the build's spoken lines";
    // Every shout the enemies say goes through the test's gate.
    firstShout = FirstShout();
    playEnemySound = EnemyPlaySound;
    EnemyPlaySound = PlayOnlyTheFirstShout;
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "shout_data");
    bool allCues = started && SoundIsEnabled();
    std::string words;
    samplevoices::MonoPcm spoken;
    rztest::HeardReference heard;
    float loudest = 0.0f;
    if (allCues) {
        // The level's bank holds a wave for every cue of every list.
        for (int list = 0; list < ENEMY_CUE_LIST_COUNT; ++list) {
            for (int k = 0; k < kCueCounts[list]; ++k) {
                allCues = allCues && EnemyCue(list, k) != -1;
                EXPECT_NE(EnemyCue(list, k), -1) << "cue " << k << " of list " << list;
            }
        }
        // The hero stands in the enemies' view at his start: they spot him
        // and the first to report him shouts.
        for (int i = 0; i < 600 && firstShout.soundId == -1; ++i) {
            view.Run(1);
        }
        // The shout's words, by its wave's name.
        for (const samplevoices::Line &line : lines) {
            if (!line.stream && SoundGetId(line.name.c_str()) == firstShout.soundId && firstShout.soundId != -1) {
                words = line.name;
                spoken.rate = line.pcm.rate;
                spoken.samples = samplevoices::VoiceSamples(line.pcm);
            }
        }
        // Heard in real time: the shout lasts under three seconds, and what
        // the game mixes reaches the capture up to a second or so later.
        const DWORD began = GetTickCount();
        while (GetTickCount() - began < 5000) {
            view.IdleStep();
            Sleep(15);
        }
        firstShout.listening = false;
        if (!spoken.samples.empty()) {
            heard = rztest::FindReferenceSince(firstShout.heardFrom, spoken.samples, spoken.rate, 2.0);
            loudest = rztest::LoudestCapturedSince(firstShout.heardFrom);
        }
    }
    view.Stop();
    EnemyPlaySound = playEnemySound;
    ASSERT_TRUE(started);
    ASSERT_TRUE(allCues) << "the level's bank lacks enemy cues, or there is no sound";
    ASSERT_NE(firstShout.soundId, -1) << "no enemy shouted at the hero";
    ASSERT_FALSE(words.empty()) << "the shout (sound " << firstShout.soundId << ") is no spoken line";
    std::printf("the first shout, \"%s\", %.2f s after its start: its loudness followed %.3f, its waveform %.3f, "
                "loudest %.3f\n",
                words.c_str(), heard.seconds, heard.envelope, heard.waveform, loudest);
    EXPECT_GT(loudest, 0.02f) << words << " is not in the mix";
    EXPECT_GT(heard.envelope, 0.7f) << "what the mix holds after the shout does not rise and fall as " << words;
    EXPECT_GT(heard.waveform, 0.5f) << "what the mix holds after the shout is not the sound of " << words;
}

} // namespace
