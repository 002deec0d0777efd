// Virtual voices over fake real voices: which voices hold a real voice after
// a pass, where a voice that gets one again resumes, and how the cursor of a
// voice without one runs to its end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rzadsoundmode.h"
#include "rzaformat.h"
#include "rzalistener.h"
#include "rzatestfixture.h"
#include "rzavirtualvoice.h"
#include "rzafakedevice.h"

namespace {

using rzafake::FakeVoice;
using rzafake::Fake;

RzUInt32 fakeMilliseconds = 0;
RzBool NoCounter(RzUInt64 *) { return 0; }
RzUInt32 FakeMilliseconds(void) { return fakeMilliseconds; }
const RzaTickSource kFakeClock = {NoCounter, NoCounter, FakeMilliseconds};

RzaWave MakeWave(RzUInt8 bits, RzUInt8 channels, RzUInt32 bytes, RzUInt32 rate) {
    RzaWave wave{};
    wave.stored.rate = rate;
    wave.stored.dataType = &rzaDATATYPE_PCM;
    wave.stored.bits = bits;
    wave.stored.channels = channels;
    wave.stored.dataSize = bytes;
    wave.source = wave.stored;
    wave.handlerWord = bytes;
    return wave;
}

class VirtualVoiceTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        rztest::EngineTest::SetUp();
        fakeMilliseconds = 1000;
        RzaTimerSetSource(&kFakeClock);
        RzaSetVoiceManagerHooks(&rzaVOICE_MANAGER_HOOKS);
        ASSERT_TRUE(RzaOpen(nullptr, 1));
        ASSERT_TRUE(RzaRegisterCoreInterfaces());
        voiceClass = rzafake::VoiceClass();
        deviceClass = rzafake::DeviceClass();
        ASSERT_NE(voiceClass, nullptr);
        ASSERT_NE(deviceClass, nullptr);
        device = RzaObjectCreate(deviceClass, nullptr, RZA_OBJECT_REFCOUNT, nullptr, nullptr, nullptr);
        ASSERT_NE(device, nullptr);
        RzaProcess();  // the clock's first tick
    }
    void TearDown() override {
        RzaVoiceManagerClear();
        for (RzaObject *voice : virtualVoices) RzaObjectDestroy(voice, nullptr, nullptr);
        for (RzaObject *voice : realVoices) RzaObjectDestroy(voice, nullptr, nullptr);
        RzaObjectDestroy(device, nullptr, nullptr);
        RzaClassDestroy(voiceClass);
        RzaClassDestroy(deviceClass);
        RzaUnregisterDeviceInterface();
        RzaClose();
        RzaSetVoiceManagerHooks(nullptr);
        RzaTimerSetSource(nullptr);
        rztest::EngineTest::TearDown();
    }
    void MakeVoices(int real, int virtualCount) {
        for (int i = 0; i < real; ++i) {
            realVoices.push_back(RzaObjectCreate(voiceClass, nullptr, RZA_OBJECT_REFCOUNT, nullptr, nullptr, nullptr));
            ASSERT_NE(realVoices.back(), nullptr);
        }
        ASSERT_TRUE(RzaVoiceManagerSetRealVoices(device, realVoices.data(), real));
        for (int i = 0; i < virtualCount; ++i) {
            virtualVoices.push_back(RzaVirtualVoiceCreate(nullptr, 0, nullptr, nullptr));
            ASSERT_NE(virtualVoices.back(), nullptr);
        }
    }
    void Start(RzaObject *voice, RzaWave *wave, RzReal bias, RzBool loop) {
        RzaVirtualVoiceSetWave(voice, wave);
        RzaVirtualVoiceSet(voice, RZA_VVOICE_PRIORITY_BIAS, &bias);
        RzUInt32 flag = loop;
        RzaVirtualVoiceSet(voice, RZA_VVOICE_LOOP, &flag);
        RzaVirtualVoicePlay(voice, 1);
    }
    // Advances the library's clock and runs one frame.
    void Pass(RzUInt32 milliseconds) {
        fakeMilliseconds += milliseconds;
        RzaProcess();
    }
    RzBool HasReal(int i) { return RzaVirtualVoiceData(virtualVoices[i])->realVoice != nullptr; }
    RzUInt32 Cursor(int i) {
        RzUInt32 cursor = 0;
        RzaVirtualVoiceGet(virtualVoices[i], RZA_VVOICE_CURSOR, &cursor);
        return cursor;
    }

    RzaClass *voiceClass = nullptr;
    RzaClass *deviceClass = nullptr;
    RzaObject *device = nullptr;
    std::vector<RzaObject *> realVoices, virtualVoices;
};

TEST_F(VirtualVoiceTest, TheLowestVoicesGoVirtualAndOneRaisedResumesAtItsCursor) {
    MakeVoices(15, 20);
    RzaWave wave = MakeWave(16, 1, 2 * 22050 * 10, 22050);  // ten seconds
    for (int i = 0; i < 20; ++i) Start(virtualVoices[i], &wave, 0.02f * static_cast<RzReal>(i + 1), 1);
    Pass(0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(HasReal(i), i >= 5) << "voice " << i;
    EXPECT_EQ(RzaVoiceManagerActiveCount(), 20);

    Pass(100);  // the virtual cursors run 2205 frames on
    EXPECT_EQ(Cursor(2), 2205u);
    RzReal top = 1.0f;
    RzaVirtualVoiceSet(virtualVoices[2], RZA_VVOICE_PRIORITY_BIAS, &top);
    Pass(100);
    ASSERT_TRUE(HasReal(2));
    const FakeVoice *real = Fake(RzaVirtualVoiceData(virtualVoices[2])->realVoice->object);
    // It starts where its cursor stood at the last pass it spent virtual.
    EXPECT_EQ(real->cursor, 2205u);
    EXPECT_EQ(real->playing, 1u);
    EXPECT_EQ(real->wave, &wave);
    EXPECT_FALSE(HasReal(5));  // the lowest of the others lost its voice to it
    int holding = 0;
    for (int i = 0; i < 20; ++i) holding += HasReal(i);
    EXPECT_EQ(holding, 15);
}

TEST_F(VirtualVoiceTest, AVirtualOneShotEndsByItselfAtTheEndOfItsFrames) {
    MakeVoices(1, 2);
    // Stereo 16-bit: 4 bytes a frame, 2205 frames, a tenth of a second.
    RzaWave wave = MakeWave(16, 2, 4 * 2205, 22050);
    Start(virtualVoices[0], &wave, 1.0f, 0);
    Start(virtualVoices[1], &wave, 0.0f, 0);
    Pass(0);
    ASSERT_FALSE(HasReal(1));
    Pass(90);
    RzUInt32 play = 0;
    RzaVirtualVoiceGet(virtualVoices[1], RZA_VVOICE_PLAY, &play);
    EXPECT_EQ(play, 1u);
    Pass(20);  // past its 2205 frames (counted as 4410 if the bytes were halved)
    RzaVirtualVoiceGet(virtualVoices[1], RZA_VVOICE_PLAY, &play);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(Cursor(1), 0u);
    EXPECT_EQ(RzaVoiceManagerActiveCount(), 1);
}

TEST_F(VirtualVoiceTest, ALoopingVirtualVoiceWrapsItsCursor) {
    MakeVoices(0, 1);
    RzaWave wave = MakeWave(8, 1, 1000, 10000);
    Start(virtualVoices[0], &wave, 0.5f, 1);
    Pass(0);
    Pass(250);  // 2500 frames over a 1000-frame loop
    EXPECT_EQ(Cursor(0), 500u);
    EXPECT_EQ(RzaVoiceManagerActiveCount(), 1);
}

TEST_F(VirtualVoiceTest, WaveAndFrequencyOrderAndTheZeroRow) {
    MakeVoices(0, 1);
    RzaWave wave = MakeWave(16, 1, 100, 32000);
    RzReal rate = 11025.0f, read = 0.0f;
    RzaVirtualVoiceSet(virtualVoices[0], RZA_VVOICE_FREQUENCY, &rate);
    RzaVirtualVoiceSetWave(virtualVoices[0], &wave);
    RzaVirtualVoiceGet(virtualVoices[0], RZA_VVOICE_FREQUENCY, &read);
    EXPECT_EQ(read, 32000.0f);
    RzaVirtualVoiceSet(virtualVoices[0], RZA_VVOICE_FREQUENCY, &rate);
    RzaVirtualVoiceGet(virtualVoices[0], RZA_VVOICE_FREQUENCY, &read);
    EXPECT_EQ(read, 11025.0f);
    RzUInt32 zero = 7;
    RzaVirtualVoiceGet(virtualVoices[0], RZA_VVOICE_ALWAYS_ZERO, &zero);
    EXPECT_EQ(zero, 0u);
}

TEST_F(VirtualVoiceTest, EqualPrioritiesKeepTheOrderTheyStartedIn) {
    MakeVoices(1, 2);
    RzaWave wave = MakeWave(16, 1, 2 * 22050, 22050);
    Start(virtualVoices[0], &wave, 0.5f, 1);
    Start(virtualVoices[1], &wave, 0.5f, 1);
    Pass(0);
    // The later one stands after the first, nearer the top of the list.
    EXPECT_FALSE(HasReal(0));
    EXPECT_TRUE(HasReal(1));
}

// The priority of a positional voice falls with its distance from the
// listener as the rolloff shapes it; out of range, silent or with a gain
// of 0 or less it is 0. Bias and weight 0.5: priority = 0.25 + 0.5 * g.
TEST_F(VirtualVoiceTest, PriorityFollowsDistanceRolloffAndVolume) {
    struct Case {
        bool positional;
        RzReal distance, rolloff, volume, priority;
    };
    const Case cases[] = {
        {true, 0.5f, 1.0f, 0.5f, 0.75f},              // 0: nearer than the minimum: full gain whatever the volume
        {true, 51.0f, 1.0f, 1.0f, 0.25f + 0.5f / 3},  // 1: e 50 of R 100: 50 / 150
        {true, 51.0f, 0.0f, 1.0f, 0.5f},              // 2: no rolloff: (R - e) / R
        {true, 51.0f, 10.0f, 1.0f, 0.25f + 0.5f / 12},  // 3: 50 / 600
        {true, 51.0f, 1.0f, 0.5f, 0.25f + 0.5f / 6},  // 4: the volume scales the gain
        {true, 51.0f, -3.0f, 1.0f, 0.0f},             // 5: a negative gain
        {true, 101.0f, 1.0f, 1.0f, 0.0f},             // 6: at the maximum distance
        {true, 300.0f, 0.0f, 1.0f, 0.0f},             // 7: beyond it
        {true, 0.5f, 1.0f, 0.0f, 0.0f},               // 8: silent
        {false, 300.0f, 1.0f, 0.2f, 0.75f},           // 9: not positional: full gain
        {false, 0.0f, 1.0f, 0.0f, 0.0f},              // 10: not positional and silent
    };
    RzaObject *listener = RzaListenerCreate(RZA_OBJECT_REFCOUNT, nullptr, nullptr);
    ASSERT_NE(listener, nullptr);
    rzafake::deviceListener = listener;
    MakeVoices(1, 1);
    RzaWave wave = MakeWave(16, 1, 2 * 22050, 22050);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case &c = cases[i];
        wave.flags = c.positional ? RZA_WAVE_POSITIONAL : 0u;
        RzaListenerData(listener)->rolloff = c.rolloff;
        RzaObject *voice = virtualVoices[0];
        RzReal position[3] = {c.distance, 0.0f, 0.0f}, minimum = 1.0f, maximum = 101.0f;
        RzaVirtualVoiceSet(voice, RZA_VVOICE_POSITION, position);
        RzaVirtualVoiceSet(voice, RZA_VVOICE_MINIMUM_DISTANCE, &minimum);
        RzaVirtualVoiceSet(voice, RZA_VVOICE_MAXIMUM_DISTANCE, &maximum);
        RzReal volume = c.volume;
        RzaVirtualVoiceSet(voice, RZA_VVOICE_VOLUME, &volume);
        Start(voice, &wave, 0.5f, 1);
        Pass(0);  // the manager copies the listener's rolloff
        Pass(0);  // and the voice's update weighs it
        EXPECT_NEAR(RzaVirtualVoiceData(voice)->priority, c.priority, 0.005f) << "case " << i;
        RzaVirtualVoicePlay(voice, 0);
    }
    rzafake::deviceListener = nullptr;
    RzaObjectDestroy(listener, nullptr, nullptr);
}

TEST_F(VirtualVoiceTest, ASilentVoiceIsTheFirstToLoseItsRealVoice) {
    MakeVoices(1, 2);
    RzaWave wave = MakeWave(16, 1, 2 * 22050, 22050);
    RzReal silent = 0.0f;
    RzaVirtualVoiceSet(virtualVoices[1], RZA_VVOICE_VOLUME, &silent);
    Start(virtualVoices[0], &wave, 0.0f, 1);
    Start(virtualVoices[1], &wave, 1.0f, 1);  // its bias would put it on top
    Pass(0);
    EXPECT_TRUE(HasReal(0));
    EXPECT_FALSE(HasReal(1));
}

// A one-shot that ends while the pass walks the list lowers the bar for
// the voices after it: with one real voice and three playing, the top
// voice keeps its real voice when the lowest ends in that pass.
TEST_F(VirtualVoiceTest, AVoiceEndingMidWalkLeavesTheTopVoiceItsRealVoice) {
    MakeVoices(1, 3);
    RzaWave shortWave = MakeWave(16, 1, 2 * 2205, 22050);  // a tenth of a second
    RzaWave longWave = MakeWave(16, 1, 2 * 22050 * 10, 22050);
    Start(virtualVoices[0], &shortWave, 0.0f, 0);
    Start(virtualVoices[1], &longWave, 0.2f, 1);
    Start(virtualVoices[2], &longWave, 1.0f, 1);
    Pass(0);
    ASSERT_TRUE(HasReal(2));
    Pass(200);  // the one-shot runs out in this pass
    RzUInt32 play = 1;
    RzaVirtualVoiceGet(virtualVoices[0], RZA_VVOICE_PLAY, &play);
    EXPECT_EQ(play, 0u);
    EXPECT_FALSE(HasReal(1));
    ASSERT_TRUE(HasReal(2));
    EXPECT_EQ(Fake(RzaVirtualVoiceData(virtualVoices[2])->realVoice->object)->playing, 1u);
}

// A real voice whose playing state cannot be read is taken to play on.
TEST_F(VirtualVoiceTest, AFailedReadOfThePlayingStateDoesNotStopTheVoice) {
    MakeVoices(1, 1);
    RzaWave wave = MakeWave(16, 1, 2 * 22050, 22050);
    Start(virtualVoices[0], &wave, 0.5f, 0);
    Pass(0);
    ASSERT_TRUE(HasReal(0));
    Fake(RzaVirtualVoiceData(virtualVoices[0])->realVoice->object)->failReads = 1;
    Pass(10);
    Pass(10);
    RzUInt32 play = 0;
    RzaVirtualVoiceGet(virtualVoices[0], RZA_VVOICE_PLAY, &play);
    EXPECT_EQ(play, 1u);
    EXPECT_TRUE(HasReal(0));
    EXPECT_EQ(RzaVoiceManagerActiveCount(), 1);
}

// The length of a wave in frames comes from its stored format, whatever
// the sample size, channel count or coding.
TEST(VirtualVoiceFrames, CountFromTheStoredFormat) {
    struct Case {
        const RzaGuid *type;
        RzUInt8 bits, channels;
        RzUInt32 bytes, frames;
    };
    const Case cases[] = {
        {&rzaDATATYPE_PCM, 16, 1, 4000, 2000},    // 0
        {&rzaDATATYPE_PCM, 16, 2, 4000, 1000},    // 1
        {&rzaDATATYPE_PCM, 8, 1, 4000, 4000},     // 2
        {&rzaDATATYPE_PCM, 8, 2, 4000, 2000},     // 3
        {&rzaDATATYPE_DSPADPCM, 4, 1, 800, 1400},  // 4: 8-byte frames of 14 samples
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        RzaWave wave = MakeWave(cases[i].bits, cases[i].channels, cases[i].bytes, 22050);
        wave.stored.dataType = cases[i].type;
        wave.source.bits = 16;  // the source format says nothing of the stored length
        EXPECT_EQ(RzaVirtualVoiceWaveFrames(&wave), cases[i].frames) << "case " << i;
    }
    EXPECT_EQ(RzaVirtualVoiceWaveFrames(nullptr), 0u);
}

}  // namespace
