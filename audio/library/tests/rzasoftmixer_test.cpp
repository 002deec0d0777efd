// The software mixer and voice objects: finding the output device, starting
// and stopping its streaming, and a voice driven through its attributes into
// the mixed blocks.
#include <atomic>
#include <thread>
#include <vector>

#include "rzadsoundmode.h"
#include "rzasoftmixer.h"
#include "rzasoftwave.h"
#include "rzatestfixture.h"

namespace {

// A stand-in for the DirectSound device: its class GUID, its head fields and
// the device interface, recording what the streaming attribute receives.
struct FakeDevice {
    static RzaStreamProducer producer;
    static int producerSets;
    static RzBool started;
    static RzBool Set(RzaObject *, RzInt32 index, void *value) {
        if (index != 4) return 1;
        ++producerSets;
        started = value != nullptr;
        if (value != nullptr) producer = *static_cast<RzaStreamProducer *>(value);
        return 1;
    }
    static RzBool Get(RzaObject *, RzInt32, void *) { return 1; }
    static void *Construct(RzaObject *object, RzaObject *, void *, RzaAllocFunc, void *) {
        *static_cast<RzaDeviceHead *>(object->data) = RzaDeviceHead{15, 16, 44100};
        return object;
    }
    RzaClass *Register() {
        RzaClass *klass = RzaClassCreate(nullptr, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, 0x3080C);
        if (klass == nullptr) return nullptr;
        RzaClassSetIdentity(klass, &rzaCLASS_DSOUND_DEVICE, nullptr);
        RzaClassEntriesFill(settable, rzaDEVICE_SETTABLE, 6, Set);
        RzaClassEntriesFill(readable, rzaDEVICE_READABLE, 5, Get);
        RzaClassSetAttributes(klass, settable, 6, readable, 5);
        klass->sizeWord = sizeof(RzaDeviceHead);
        klass->instancesPerBlock = 1;
        klass->construct = Construct;
        producerSets = 0;
        started = 0;
        return klass;
    }
    RzaAttributeEntry settable[6], readable[5];
};
RzaStreamProducer FakeDevice::producer;
int FakeDevice::producerSets;
RzBool FakeDevice::started;

class SoftMixerTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        rzatest::LibraryTest::SetUp();
        ASSERT_TRUE(RzaSoftMixerClassesRegister());
        ASSERT_TRUE(RzaSoftWaveHandlerRegisterStep());
    }
    void TearDown() override {
        EXPECT_TRUE(RzaSoftWaveHandlerUnregister());
        RzaSoftVoiceUnregister();
        RzaSoftMixerUnregister();
        if (deviceClass != nullptr) RzaClassDestroy(deviceClass);
        rzatest::LibraryTest::TearDown();
    }
    RzaObject *MakeDevice() {
        deviceClass = fake.Register();
        return deviceClass != nullptr ? RzaObjectCreate(deviceClass, nullptr, 0, nullptr, nullptr, nullptr) : nullptr;
    }
    // A mono 16-bit wave of frames equal samples at 48 kHz.
    RzaWave *DcWave(RzaObject *owner, RzUInt32 frames, RzInt16 level) {
        RzaSampleFormat f{};
        f.rate = 48000;
        f.dataType = &rzaDATATYPE_PCM;
        f.bits = 16;
        f.channels = 1;
        f.dataSize = frames * 2;
        RzaWave *wave = RzaSoftWaveCreate(owner, &f, &f, 0, nullptr);
        std::vector<RzInt16> samples(frames, level);
        if (wave != nullptr) RzaWaveWrite(wave, 0, samples.data(), f.dataSize);
        return wave;
    }
    // A stereo 16-bit wave of frames frames, left at level, right at −level.
    RzaWave *StereoWave(RzaObject *owner, RzUInt32 frames, RzInt16 level) {
        RzaSampleFormat f{};
        f.rate = 48000;
        f.dataType = &rzaDATATYPE_PCM;
        f.bits = 16;
        f.channels = 2;
        f.dataSize = frames * 4;
        RzaWave *wave = RzaSoftWaveCreate(owner, &f, &f, 0, nullptr);
        std::vector<RzInt16> samples(frames * 2, level);
        for (RzUInt32 i = 1; i < samples.size(); i += 2) samples[i] = static_cast<RzInt16>(-level);
        if (wave != nullptr) RzaWaveWrite(wave, 0, samples.data(), f.dataSize);
        return wave;
    }
    // A mixer of 480-frame blocks with one playing voice of the wave.
    void StartVoiceOn(RzaWave *wave) {
        RzUInt32 on = 1;
        RzReal rate = 48000.0f;
        RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_WAVE, wave);
        RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_FREQUENCY, &rate);
        RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_PLAY, &on);
        RzaObjectUpdate(mixer, 0);
    }
    void MakeMixer() {
        device = MakeDevice();
        RzaSoftMixerParams params = {device, 4, 48000, 10};
        mixer = RzaSoftMixerCreate(&params, 0, nullptr, nullptr);
        ASSERT_NE(mixer, nullptr);
        voiceObject = RzaSoftVoiceCreate(mixer, 0, nullptr, nullptr);
        ASSERT_NE(voiceObject, nullptr);
    }
    void DestroyMixer() {
        RzaObjectDestroy(voiceObject, nullptr, nullptr);
        RzaObjectDestroy(mixer, nullptr, nullptr);
        RzaObjectDestroy(device, nullptr, nullptr);
    }
    FakeDevice fake;
    RzaClass *deviceClass = nullptr;
    RzaObject *device = nullptr;
    RzaObject *mixer = nullptr;
    RzaObject *voiceObject = nullptr;
};

TEST_F(SoftMixerTest, FindsTheDeviceTakesItsRateAndFeedsItsStreamingUntilDestroyed) {
    RzaObject *device = MakeDevice();
    ASSERT_NE(device, nullptr);
    RzaObject *mixer = RzaSoftMixerCreate(nullptr, 0, nullptr, nullptr);
    ASSERT_NE(mixer, nullptr);
    RzaSoftMixer *m = RzaSoftMixerData(mixer);
    EXPECT_EQ(m->device, device);
    EXPECT_EQ(m->rate, 44100u);
    // 20 ms of 16-bit stereo at 44100 Hz: 3528 bytes, 882 frames.
    EXPECT_EQ(m->framesPerBlock, 882u);
    EXPECT_TRUE(FakeDevice::started);
    EXPECT_EQ(FakeDevice::producer.produce, RzaSoftMixerProduce);
    EXPECT_EQ(FakeDevice::producer.halfBlockBytes, 3528u);
    EXPECT_EQ(FakeDevice::producer.user, m);
    RzaObjectDestroy(mixer, nullptr, nullptr);
    EXPECT_FALSE(FakeDevice::started);
    EXPECT_EQ(FakeDevice::producerSets, 2);
    RzaObjectDestroy(device, nullptr, nullptr);
}

TEST_F(SoftMixerTest, WithoutAnyDeviceNothingIsMade) {
    EXPECT_EQ(RzaSoftMixerCreate(nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(RzaClassInstanceCount(RzaSoftMixerClass()), 0u);
}

TEST_F(SoftMixerTest, AVoiceStartedThroughItsAttributesFadesInThenStopsToSilence) {
    RzaObject *device = MakeDevice();
    RzaSoftMixerParams params = {device, 4, 48000, 20};
    RzaObject *mixer = RzaSoftMixerCreate(&params, 0, nullptr, nullptr);
    ASSERT_NE(mixer, nullptr);
    RzaObject *voiceObject = RzaSoftVoiceCreate(mixer, 0, nullptr, nullptr);
    ASSERT_NE(voiceObject, nullptr);
    RzaWave *wave = DcWave(mixer, 48000, 1000);
    ASSERT_NE(wave, nullptr);
    RzaSoftMixer *m = RzaSoftMixerData(mixer);

    // What the DirectSound voice in front hands on at its commit.
    RzUInt32 on = 1;
    RzReal rate = 48000.0f, pan = 0.0f;
    ASSERT_TRUE(RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_WAVE, wave));
    ASSERT_TRUE(RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_FREQUENCY, &rate));
    ASSERT_TRUE(RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_PAN, &pan));
    ASSERT_TRUE(RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_PLAY, &on));
    RzUInt32 flag = 0;
    RzaSoftVoiceGet(voiceObject, RZA_SOFTVOICE_GET_NOT_POSITIONAL, &flag);
    EXPECT_EQ(flag, 1u);
    RzaObjectUpdate(mixer, 0);
    const RzaProducerResult *result = RzaSoftMixerProduce(3840, m);
    ASSERT_EQ(result->count, 2u);
    const RzInt16 *dry = result->blocks[0];
    // Gains 180/180: the ramp climbs from 0 to 703 over 64 frames.
    EXPECT_EQ(dry[0], 0);
    EXPECT_EQ(dry[2], 10);
    EXPECT_EQ(dry[4], 21);
    EXPECT_EQ(dry[2 * 63], 692);
    EXPECT_EQ(dry[2 * 64], 703);
    EXPECT_EQ(dry[2 * 64 + 1], 703);
    EXPECT_EQ(dry[2 * (m->framesPerBlock - 1)], 703);
    RzaSoftVoiceGet(voiceObject, RZA_SOFTVOICE_SET_PLAY, &flag);
    EXPECT_EQ(flag, 1u);
    RzaSoftVoiceGet(voiceObject, RZA_SOFTVOICE_SET_CURSOR, &flag);
    EXPECT_EQ(flag, m->framesPerBlock);

    RzUInt32 off = 0;
    RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_PLAY, &off);
    RzaObjectUpdate(mixer, 0);
    result = RzaSoftMixerProduce(3840, m);
    for (RzUInt32 i = 0; i < 2 * m->framesPerBlock; ++i) ASSERT_EQ(result->blocks[0][i], 0) << i;
    RzaSoftVoiceGet(voiceObject, RZA_SOFTVOICE_SET_CURSOR, &flag);
    EXPECT_EQ(flag, 0u);

    RzaObjectDestroy(voiceObject, nullptr, nullptr);
    RzaWaveRelease(wave);
    RzaObjectDestroy(mixer, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
}

// A stream's DirectSound voice commits on the player thread while the game
// thread runs the mixer's update: what one sets and the other reads and
// clears changes under the mixer's semaphore (the thread sanitizer build
// runs this).
TEST_F(SoftMixerTest, VoiceValuesSetOnAnotherThreadMeetTheUpdateUnderTheSemaphore) {
    RzaObject *device = MakeDevice();
    RzaSoftMixerParams params = {device, 4, 48000, 20};
    RzaObject *mixer = RzaSoftMixerCreate(&params, 0, nullptr, nullptr);
    ASSERT_NE(mixer, nullptr);
    RzaObject *voiceObject = RzaSoftVoiceCreate(mixer, 0, nullptr, nullptr);
    ASSERT_NE(voiceObject, nullptr);
    RzaWave *wave = DcWave(mixer, 4800, 1000);
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_WAVE, wave));
    std::atomic<bool> done{false};
    std::thread player([&] {
        for (int i = 0; i < 2000; ++i) {
            RzReal value = 0.25f + static_cast<RzReal>(i % 4) * 0.25f;
            RzUInt32 play = static_cast<RzUInt32>(i & 1), read = 0;
            RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_VOLUME, &value);
            RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_FREQUENCY, &value);
            RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_PAN, &value);
            RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_PLAY, &play);
            RzaSoftVoiceGet(voiceObject, RZA_SOFTVOICE_SET_PLAY, &read);
        }
        done.store(true);
    });
    while (!done.load()) RzaObjectUpdate(RzaRootObject(), 1);  // the game thread's pass
    player.join();
    RzReal pan = 0.0f;
    RzaSoftVoiceGet(voiceObject, RZA_SOFTVOICE_SET_PAN, &pan);
    EXPECT_EQ(pan, 1.0f);  // the last value set
    RzaObjectDestroy(voiceObject, nullptr, nullptr);
    RzaWaveRelease(wave);
    RzaObjectDestroy(mixer, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
}

// A wave released while a voice plays it takes the voice with it: the
// next block mixes silence, never the freed samples.
TEST_F(SoftMixerTest, ReleasingAPlayingWaveStopsItsVoiceFirst) {
    MakeMixer();
    RzaSoftMixer *m = RzaSoftMixerData(mixer);
    RzaWave *wave = DcWave(mixer, 48000, 1000);
    ASSERT_NE(wave, nullptr);
    StartVoiceOn(wave);
    RzaSoftMixerProduce(0, m);
    RzaWaveRelease(wave);
    RzaSoftVoice *voice = RzaSoftVoiceData(voiceObject);
    EXPECT_EQ(voice->samples, nullptr);
    EXPECT_EQ(voice->wave, nullptr);
    EXPECT_EQ(voice->state, RZA_SOFTVOICE_STOPPED);
    const RzaProducerResult *result = RzaSoftMixerProduce(0, m);
    for (RzUInt32 i = 0; i < 2 * m->framesPerBlock; ++i) ASSERT_EQ(result->blocks[0][i], 0) << i;
    RzaObjectUpdate(mixer, 0);
    DestroyMixer();
}

// Between a new wave being set and the update that switches the samples,
// the old samples are still mixed with their own channel count.
TEST_F(SoftMixerTest, ANewWavesChannelCountWaitsForItsSamples) {
    MakeMixer();
    RzaSoftMixer *m = RzaSoftMixerData(mixer);
    RzaWave *mono = DcWave(mixer, 4 * m->framesPerBlock, 1000);
    RzaWave *stereo = StereoWave(mixer, 4 * m->framesPerBlock, 1000);
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    StartVoiceOn(mono);
    for (int i = 0; i < 2; ++i) RzaSoftMixerProduce(0, m);  // past the fade-in
    RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_WAVE, stereo);
    const RzaProducerResult *result = RzaSoftMixerProduce(0, m);
    // Read as mono: both sides alike (as stereo they would be opposite).
    const RzInt16 *dry = result->blocks[0];
    EXPECT_GT(dry[0], 0);
    EXPECT_EQ(dry[0], dry[1]);
    EXPECT_EQ(dry[2 * (m->framesPerBlock - 1)], dry[2 * (m->framesPerBlock - 1) + 1]);
    RzaObjectUpdate(mixer, 0);
    result = RzaSoftMixerProduce(0, m);
    EXPECT_GT(result->blocks[0][2 * (m->framesPerBlock - 1)], 0);
    EXPECT_LT(result->blocks[0][2 * (m->framesPerBlock - 1) + 1], 0);
    RzaWaveRelease(mono);
    RzaWaveRelease(stereo);
    DestroyMixer();
}

// The feeding thread mixes while the game thread sets waves, cursors and
// play requests, runs the mixer's update and releases a wave in use (run
// under ThreadSanitizer by the tsan build).
TEST_F(SoftMixerTest, MixingOnOneThreadWhileAnotherCallsTheSetters) {
    MakeMixer();
    RzaSoftMixer *m = RzaSoftMixerData(mixer);
    RzaWave *mono = DcWave(mixer, m->framesPerBlock + 7, 1000);
    RzaWave *stereo = StereoWave(mixer, 3 * m->framesPerBlock, 500);
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    std::atomic<bool> done(false);
    std::thread feeder([&] {
        while (!done) RzaSoftMixerProduce(0, m);
    });
    RzUInt32 on = 1, loop = 1;
    RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_LOOP, &loop);
    for (RzUInt32 i = 0; i < 2000; ++i) {
        RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_WAVE, (i & 1) != 0 ? stereo : mono);
        RzUInt32 cursor = i % 300;
        RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_CURSOR, &cursor);
        RzaSoftVoiceSet(voiceObject, RZA_SOFTVOICE_SET_PLAY, &on);
        RzaObjectUpdate(mixer, 0);
    }
    RzaWaveRelease(stereo);  // possibly while it is mixed
    for (RzUInt32 i = 0; i < 200; ++i) RzaObjectUpdate(mixer, 0);
    done = true;
    feeder.join();
    RzaWaveRelease(mono);
    DestroyMixer();
}

}  // namespace
