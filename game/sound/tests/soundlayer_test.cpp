// The game's sound layer on a fake output device: play handles, gains and
// distances as the voices get them, wave ids across dictionary slots, id
// lists, pausing, and what every call answers with sound off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fwtestfixture.h"
#include "fxsoundbank.h"
#include "gamesound.h"
#include "plcore/bamatrix.h"
#include "plcore/bastream.h"
#include "rzafakedevice.h"
#include "rzavirtualvoice.h"
#include "rzawave.h"
#include "sounddevice.h"
#include "soundrangetable.h"
#include "wavedictionaryhandler.h"

namespace {

// The callbacks in the table below capture nothing, so the two classes and the two switches they
// share with the tests live at namespace scope.
RzaClass *voiceClass = nullptr;
RzaClass *deviceClass = nullptr;
// False makes the device callback return null, as on a machine without audio output. TearDown sets
// it back for the next test.
bool withDevice = true;
bool openAtUnregister = false;

// The layer's way to its output, in order: register the classes, unregister them, make the device,
// make a voice. The entries are positional, so their order must follow SoundDeviceOps.
const SoundDeviceOps kFakeTrackOps = {
    [] {
        voiceClass = rzafake::VoiceClass();
        deviceClass = rzafake::DeviceClass();
        return voiceClass && deviceClass;
    },
    [] {
        // Sampled before the classes are destroyed, so a test can tell afterwards whether the
        // library was still open at this moment.
        openAtUnregister = RzaIsOpen() != 0;
        RzaClassDestroy(voiceClass);
        RzaClassDestroy(deviceClass);
        voiceClass = deviceClass = nullptr;
    },
    [](void *) -> RzaObjectRef * {
        return withDevice ? RzaObjectCreateRef(deviceClass, nullptr, nullptr, RzaInterfaceFind(&rzaIID_DEVICE), nullptr)
                          : nullptr;
    },
    [](RzaObject *) { return RzaObjectCreate(voiceClass, nullptr, RZA_OBJECT_REFCOUNT, nullptr, nullptr, nullptr); },
};

class SoundLayerTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        SoundDeviceSetOps(&kFakeTrackOps);
    }
    // Dictionaries go first, while the layer still stands, and the fake operations are withdrawn
    // only after SoundShutdown has used them to unregister. A test that removes a dictionary
    // itself must also take it out of the list, or it would be removed here a second time. The
    // master gain is put back because the gain test expects to start from 1.
    void TearDown() override {
        for (RzaWaveDict *dictionary : dictionaries) {
            SoundRemoveWaveDictionary(dictionary);
        }
        SoundDeleteLevelSingletons();
        SoundShutdown();
        SoundSetMasterGain(1.0f);
        SoundDeviceSetOps(nullptr);
        withDevice = true;
        fwtest::FrameworkStartedTest::TearDown();
    }
    // A bank of the named waves, handed to the layer.
    RzaWaveDict *AddBank(const std::vector<std::string> &names) {
        // Goes through the real reader: the waves are written as a bank chunk in memory and read
        // back with SoundBankStreamRead. The order of the names gives the wave indices. The result
        // is null without a device, and then nothing is added to the list.
        rzfix::SoundBank bank;
        for (const std::string &name : names) {
            bank.waves.push_back(rzfix::ToneWave(name, 64, 16, 1000));
        }
        std::vector<std::uint8_t> bytes = rzfix::SoundBankChunk(bank);
        RzMemoryStreamResult memory = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        RzaWaveDict *dictionary = stream ? SoundBankStreamRead(stream) : nullptr;
        RzByteStreamClose(stream, nullptr);
        if (dictionary) {
            SoundAddWaveDictionary(dictionary);
            dictionaries.push_back(dictionary);
        }
        return dictionary;
    }
    // The low ten bits of a handle are the voice slot, so 6145 (6 * 1024 + 1) means slot 1. The
    // value starts at -1, which none of the expected volumes or distances equals.
    static float VoiceReal(int handle, RzInt32 index) {
        float value = -1.0f;
        RzaVirtualVoiceGet(SoundGetVoice(handle & 0x3FF), index, &value);
        return value;
    }
    static bool VoicePlays(int handle) { return RzaVirtualVoiceData(SoundGetVoice(handle & 0x3FF))->play != 0; }

    std::vector<RzaWaveDict *> dictionaries;
};

// With a first handle of 5120, the second is 6145 (next generation, slot 1), and the third, once
// slot 0 is free again, is 7168. Stopping 5120 then must not touch the voice that 7168 owns,
// although both name slot 0.
TEST_F(SoundLayerTest, HandlesAreTheGenerationPlusTheSlot) {
    ASSERT_TRUE(SoundStart());
    ASSERT_TRUE(SoundIsEnabled());
    ASSERT_NE(AddBank({"tone"}), nullptr);
    const int first = PlaySoundByName("tone", nullptr, 1.0f, 0);
    const int second = PlaySoundByName("tone", nullptr, 1.0f, 0);
    // The generation runs on for the whole run (earlier tests' plays moved
    // it): each play steps it by 1024, and the slot is the low bits.
    EXPECT_GT(first, 0);
    EXPECT_EQ(first % 1024, 0);  // slot 0
    EXPECT_EQ(second, first + 1024 + 1);
    StopSound(first);
    const int third = PlaySoundByName("tone", nullptr, 1.0f, 0);
    EXPECT_EQ(third, first + 2048);  // slot 0 again
    StopSound(first);         // the old handle no longer reaches it
    EXPECT_TRUE(VoicePlays(third));
    StopSound(third);
    EXPECT_FALSE(VoicePlays(third));
    StopSound(60);  // no slot 60: ignored
}

TEST_F(SoundLayerTest, GainsAndDistancesAsTheVoiceGetsThem) {
    ASSERT_TRUE(SoundStart());
    ASSERT_NE(AddBank({"tone"}), nullptr);
    EXPECT_EQ(SoundSetMasterGain(0.5f), 1.0f);
    struct Case {
        float gain, volume;
    };
    // The volume is gain times master gain, limited to 1 after the product: 3.0 * 0.5 = 1.5
    // becomes 1.0, while 1.5 * 0.5 stays 0.75. Limiting the gain first would give 0.5 for both.
    const Case cases[] = {{3.0f, 1.0f}, {1.5f, 0.75f}, {0.5f, 0.25f}};
    for (const Case &c : cases) {
        const int handle = PlaySoundByName("tone", nullptr, c.gain, 0);
        EXPECT_EQ(VoiceReal(handle, RZA_VVOICE_VOLUME), c.volume) << "gain " << c.gain;
    }
    // The setter answers the gain it replaces, and a value as small as 0.01 is stored as silence.
    EXPECT_EQ(SoundSetMasterGain(0.01f), 0.5f);
    EXPECT_EQ(SoundGetMasterGain(), 0.0f);
    SoundSetMasterGain(1.0f);

    // Both distances are below what the layer accepts: the minimum is raised to 0.01 and the
    // maximum to 0.02, so the maximum stays above the minimum.
    const int ranged = PlaySoundByNameRanged("tone", nullptr, 0.001f, 0.001f, 1.0f, 0);
    EXPECT_EQ(VoiceReal(ranged, RZA_VVOICE_MINIMUM_DISTANCE), 0.01f);
    EXPECT_EQ(VoiceReal(ranged, RZA_VVOICE_MAXIMUM_DISTANCE), 0.02f);
    // The distances of the ranged play were used up by it, so a plain play gets the wide defaults
    // again.
    const int plain = PlaySoundByName("tone", nullptr, 1.0f, 0);
    EXPECT_EQ(VoiceReal(plain, RZA_VVOICE_MINIMUM_DISTANCE), 1e-5f);
    EXPECT_EQ(VoiceReal(plain, RZA_VVOICE_MAXIMUM_DISTANCE), 10000.0f);
    // A play that finds no wave leaves the distances for the next one.
    EXPECT_EQ(PlaySoundByNameRanged("missing", nullptr, 50.0f, 60.0f, 1.0f, 0), -1);
    const int next = PlaySoundByName("tone", nullptr, 1.0f, 0);
    EXPECT_EQ(VoiceReal(next, RZA_VVOICE_MINIMUM_DISTANCE), 50.0f);

    // A minimum above the maximum is pulled to one below it, 20 - 1 = 19, and the maximum is
    // capped at 10000. Raising the maximum later does not bring the requested 50 back, so the
    // category play still gets 19.
    SoundRange *range = SoundRangeTable::Instance()->Get(3);
    range->SetMaximum(20.0f);
    range->SetMinimum(50.0f);
    EXPECT_EQ(range->Minimum(), 19.0f);
    range->SetMaximum(20000.0f);
    EXPECT_EQ(range->Maximum(), 10000.0f);
    const int category = PlaySoundByNameInCategory("tone", nullptr, 3, 1.0f, 0);
    EXPECT_EQ(VoiceReal(category, RZA_VVOICE_MINIMUM_DISTANCE), 19.0f);
}

// An id is the dictionary slot shifted left by 24 bits, plus the wave's index in that bank. "X" is
// the second wave of the banks in slots 2 and 5; the lower slot wins, giving 2 << 24 | 1.
TEST_F(SoundLayerTest, IdsComeFromTheFirstSlotHoldingTheName) {
    ASSERT_TRUE(SoundStart());
    for (int slot = 0; slot < 6; ++slot) {
        ASSERT_NE(AddBank(slot == 2 || slot == 5 ? std::vector<std::string>{"pad", "X"} : std::vector<std::string>{"B"}),
                  nullptr);
    }
    EXPECT_EQ(SoundGetId("X"), 2 << 24 | 1);
    EXPECT_EQ(SoundGetId(""), -1);
    EXPECT_EQ(SoundGetId(nullptr), -1);
    EXPECT_EQ(SoundGetId("none"), -1);
    const int handle = PlaySoundByIdRanged(2 << 24 | 1, nullptr, 1.0f, 2.0f, 1.0f, 0);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(PlaySoundByIdRanged(16 << 24, nullptr, 1.0f, 2.0f, 1.0f, 0), -1);  // no slot 16

    // The entry with a null name ends the list. "A" and "C" are in no bank, yet "C" ends with the
    // id of "X", the entry after it, and "A" with 0, which is the id of "B" (slot 0, wave 0).
    SoundIdEntry list[] = {{"A", 0}, {"B", 0}, {"C", 0}, {"X", 0}, {nullptr, 0}};
    EXPECT_EQ(ResolveSoundIdList(list, 1), 3);
    EXPECT_EQ(list[0].id, 0 << 24);
    EXPECT_EQ(list[2].id, 2 << 24 | 1);
    SoundIdEntry none[] = {{"A", 0}, {"C", 0}, {nullptr, 0}};
    EXPECT_EQ(ResolveSoundIdList(none, 1), 1);  // nothing resolved: the mode
    EXPECT_EQ(none[0].id, -1);
}

// The loop was started at gain 0.8, but it resumes at the master gain alone: 0.5, not 0.8 * 0.5 =
// 0.4.
TEST_F(SoundLayerTest, PausedLoopsHoldTheirSlotsAndResumeAtTheMasterGain) {
    ASSERT_TRUE(SoundStart());
    ASSERT_NE(AddBank({"tone"}), nullptr);
    // A fade is called repeatedly and answers true once it is done, which with no voice playing is
    // at once.
    EXPECT_TRUE(SoundFadeAllTo(0.0f, 0.1f));  // nothing plays
    const int loop = PlaySoundByName("tone", nullptr, 0.8f, 1);
    const int once = PlaySoundByName("tone", nullptr, 0.8f, 0);
    SoundSetMasterGain(0.5f);
    SoundPauseAll();
    EXPECT_FALSE(VoicePlays(loop));
    EXPECT_FALSE(VoicePlays(once));
    const int after = PlaySoundByName("tone", nullptr, 1.0f, 0);
    EXPECT_EQ(after & 0x3FF, 1);  // the paused loop keeps slot 0, the one-shot's is free
    SoundResumePaused();
    EXPECT_TRUE(VoicePlays(loop));
    EXPECT_EQ(VoiceReal(loop, RZA_VVOICE_VOLUME), 0.5f);
    // Both playing voices stand at 0.5. The first step of 0.3 leaves 0.2, so the fade is not done;
    // the second reaches 0.
    EXPECT_FALSE(SoundFadeAllTo(0.0f, 0.3f));
    EXPECT_TRUE(SoundFadeAllTo(0.0f, 0.3f));
    EXPECT_TRUE(SoundFadeAllBack(1.0f));
}

TEST_F(SoundLayerTest, ADictionaryPastTheSixteenSlotsIsDestroyed) {
    ASSERT_TRUE(SoundStart());
    for (int i = 0; i < SOUND_DICTIONARY_SLOTS; ++i) {
        ASSERT_NE(AddBank({"B"}), nullptr);
    }
    // Counted before the extra bank is read, so the later comparison covers the dictionary and its
    // stream together.
    const long before = rztest::Allocator().liveBlocks;
    rzfix::SoundBank bank;
    bank.waves.push_back(rzfix::ToneWave("extra", 64, 16, 1000));
    std::vector<std::uint8_t> bytes = rzfix::SoundBankChunk(bank);
    RzMemoryStreamResult memory = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    // Read by hand, not through AddBank, which would keep the pointer in the list and have
    // TearDown remove a dictionary that the layer has already destroyed.
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    RzaWaveDict *extra = SoundBankStreamRead(stream);
    RzByteStreamClose(stream, nullptr);
    ASSERT_NE(extra, nullptr);
    SoundAddWaveDictionary(extra);
    EXPECT_EQ(rztest::Allocator().liveBlocks, before);  // nothing of it is left
    EXPECT_EQ(SoundGetId("extra"), -1);
}

// Removing the bank of a playing loop leaves the voices released. From then on even a wave in a
// bank that is still registered answers -1, until SoundCreateVoices has run.
TEST_F(SoundLayerTest, ReleasedVoicesPlayNothingUntilTheyAreMadeAgain) {
    ASSERT_TRUE(SoundStart());
    RzaWaveDict *first = AddBank({"tone"});
    ASSERT_NE(AddBank({"other"}), nullptr);
    const int handle = PlaySoundByName("tone", nullptr, 1.0f, 1);
    SoundRemoveWaveDictionary(first);
    // Already removed above, so TearDown must not see it again.
    dictionaries.erase(dictionaries.begin());
    EXPECT_TRUE(SoundVoicesReleased());
    EXPECT_EQ(PlaySoundByName("other", nullptr, 1.0f, 0), -1);
    SoundSetLooping(handle, 0);  // the slot only
    // With no voices left there is nothing to fade, so even the first call reports the fade as
    // done.
    EXPECT_TRUE(SoundFadeAllTo(0.0f, 1.0f));
    // As a full level load does.
    SoundReleaseVoices();
    SoundDestroyStreamPlayers();
    SoundCreateStreamPlayers();
    SoundCreateVoices();
    EXPECT_FALSE(SoundVoicesReleased());
    EXPECT_GE(PlaySoundByName("other", nullptr, 1.0f, 0), 0);
}

TEST_F(SoundLayerTest, ClosingUnregistersTheDeviceClassesBeforeTheLibraryCloses) {
    ASSERT_TRUE(SoundStart());
    // Cleared by hand, since the shutdown of an earlier test may have left it true. TearDown calls
    // SoundShutdown once more, so a second call must do no harm.
    openAtUnregister = false;
    SoundShutdown();
    EXPECT_TRUE(openAtUnregister);
    EXPECT_FALSE(RzaIsOpen());
    EXPECT_FALSE(SoundIsEnabled());
}

// Without a device: every call answers "no sound", but the dictionaries are
// still kept and destroyed on removal.
TEST_F(SoundLayerTest, WithoutADeviceEveryCallAnswersSoundOff) {
    withDevice = false;
    // A missing device is not a failed start: SoundStart still answers true and the library is
    // open.
    ASSERT_TRUE(SoundStart());
    EXPECT_TRUE(RzaIsOpen());
    RzaWaveDict *dictionary = AddBank({"tone"});
    if (!dictionary) {
        // Banks read only with a device; hand one in directly.
        dictionary = RzaWaveDictCreate(nullptr);
        SoundAddWaveDictionary(dictionary);
        dictionaries.push_back(dictionary);
    }
    EXPECT_EQ(SoundGetDictionarySlot(dictionary), 0);
    const RzV3d at = {1.0f, 2.0f, 3.0f};
    struct Case {
        const char *call;
        int answer;
    };
    // The calls run here, in list order, as the array is filled; pointers and booleans are reduced
    // to 0 or 1 so that one loop can compare them all.
    const Case cases[] = {
        {"SoundGetId", SoundGetId("tone")},
        {"PlaySoundByName", PlaySoundByName("tone", &at, 1.0f, 0)},
        {"PlaySoundByIdRanged", PlaySoundByIdRanged(0, &at, 1.0f, 2.0f, 1.0f, 1)},
        {"PlaySoundByNameInCategory", PlaySoundByNameInCategory("tone", nullptr, 3, 1.0f, 0)},
        {"SoundFadeAllTo", SoundFadeAllTo(0.0f, 0.1f) ? 1 : 0},
        {"SoundFadeAllBack", SoundFadeAllBack(0.1f) ? 1 : 0},
        {"SoundIsEnabled", SoundIsEnabled() ? 1 : 0},
        {"SoundGetListener", SoundGetListener() ? 1 : 0},
        {"SoundGetDevice", SoundGetDevice() ? 1 : 0},
        {"SoundAcquireStreamPlayer", SoundAcquireStreamPlayer() ? 1 : 0},
        {"SoundGetVoice", SoundGetVoice(0) ? 1 : 0},
    };
    // Lookups and plays answer -1, fades answer 1 so that a caller waiting for one to finish goes
    // on, and the remaining queries answer 0.
    const int expected[] = {-1, -1, -1, -1, 1, 1, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(cases[i].answer, expected[i]) << cases[i].call;
    }
    // 1024 has the form of a real handle, generation 1 in slot 0, but there is no voice behind it.
    // These calls have no answer to check; they only have to return.
    StopSound(1024);
    SetSoundPosition(1024, &at);
    SoundSetListener(&at, nullptr);
    SoundRemoveWaveDictionary(dictionary);
    dictionaries.clear();
    EXPECT_EQ(SoundGetDictionarySlot(dictionary), -1);
}

} // namespace
