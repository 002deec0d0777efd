// The DirectSound output device and its voices under Wine: the mode flags it
// ends with, the caps and property-set branches through the seam, and what
// reaches the speakers, read back from the ALSA capture file that
// scripts/wine-run.sh sets up (32-bit float stereo at 48 kHz).
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The fixture first: the COM headers define "interface" as a macro.
#include "../rzatestfixture.h"
#include "rzadsdecoder.h"
#include "rzadsdevice.h"
#include "rzadsoutput.h"
#include "rzalistener.h"
#include "rzaplayer.h"
#include "rzasoftmixer.h"
#include "samplestreams.h"
#include "fxsoundbank.h"
#include "plcore/bastream.h"

namespace {

// What wine-run.sh captures, read from its Unix path through drive Z:.
class Capture {
public:
    Capture() {
        const char *path = std::getenv("RZ_SOUND_CAPTURE");
        if (path != nullptr) name = std::string("Z:") + path;
    }
    bool Available() const { return !name.empty(); }
    // Every frame (left, right) written so far.
    std::vector<float> Read() const {
        std::vector<float> samples;
        FILE *f = std::fopen(name.c_str(), "rb");
        if (f == nullptr) return samples;
        std::fseek(f, 0, SEEK_END);
        const long bytes = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        samples.resize(static_cast<std::size_t>(bytes) / 8 * 2);
        const std::size_t got = std::fread(samples.data(), 4, samples.size(), f);
        samples.resize(got & ~static_cast<std::size_t>(1));
        std::fclose(f);
        return samples;
    }
    std::size_t Frames() const { return Read().size() / 2; }
    // Waits until at least frames more frames than `from` are written.
    std::vector<float> WaitFor(std::size_t from, std::size_t frames) const {
        std::vector<float> samples;
        for (int i = 0; i < 3000; ++i) {
            samples = Read();
            if (samples.size() / 2 >= from + frames) break;
            Sleep(5);
        }
        return samples;
    }

private:
    std::string name;
};

// Seam answers for the branches Wine never takes.
struct FakeCaps {
    static DWORD freeHw3D;
    static const GUID *supported;  // the listener property set answering get-and-set, or null
    static HRESULT GetCaps(IDirectSound8 *dsound, DSCAPS *caps) {
        HRESULT hr = dsound->GetCaps(caps);
        caps->dwFreeHw3DAllBuffers = caps->dwFreeHw3DStaticBuffers = freeHw3D;
        return hr;
    }
    static HRESULT QuerySupport(IKsPropertySet *, REFGUID guid, ULONG, ULONG *support) {
        *support = supported != nullptr && IsEqualGUID(guid, *supported) ? KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET
                                                                         : 0;
        return *support != 0 ? S_OK : E_NOTIMPL;
    }
    static HRESULT SetProperty(IKsPropertySet *, REFGUID guid, ULONG, void *data, ULONG bytes) {
        if (supported == nullptr || !IsEqualGUID(guid, *supported)) return E_NOTIMPL;
        listenerBlock.assign(static_cast<RzUInt8 *>(data), static_cast<RzUInt8 *>(data) + bytes);
        return S_OK;
    }
    static std::vector<RzUInt8> listenerBlock;  // the last listener property block set
};
std::vector<RzUInt8> FakeCaps::listenerBlock;
DWORD FakeCaps::freeHw3D = 0;
const GUID *FakeCaps::supported = nullptr;

const GUID kI3DL2 = {0xDA0F0520, 0x300A, 0x11D3, {0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11}};
const GUID kEax1 = {0x4A4E6FC1, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kEax2 = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};

class DSDeviceTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        rzatest::LibraryTest::SetUp();
        ASSERT_TRUE(RzaRegisterDeviceClasses());
    }
    void TearDown() override {
        RzaDSoundSetSeam(nullptr);
        if (RzaIsOpen()) RzaUnregisterDeviceClasses();  // a test may have closed the library itself
        rzatest::LibraryTest::TearDown();
    }
    // The game's device settings: the defaults, but neither software mixing
    // nor positioning by the library, and the first output mode.
    static RzaDSoundDeviceParams GameParams(RzUInt32 environment) {
        RzaDSoundDeviceParams p;
        RzaDSoundDeviceDefaults(0, &p);
        p.softwareMixing = 0;
        p.library3D = 0;
        p.environment = environment;
        p.outputMode = 0;
        p.window = GetDesktopWindow();
        return p;
    }
    RzaObject *Device(RzaDSoundDeviceParams p) {
        return RzaObjectCreate(RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr), nullptr, 0, &p, nullptr,
                               nullptr);
    }
    // The sample content's bank, read as the game reads it: its waves go to
    // the device's handler.
    RzaWaveDict *DemoBank() {
        const std::string path = ::testing::TempDir() + "rzaudio_device_bank.rzs";
        if (!rzfix::WriteDemoSoundBank(path.c_str())) return nullptr;
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, path.c_str());
        if (stream == nullptr) return nullptr;
        RzUInt32 length = 0;
        RzaWaveDict *bank = RzaChunkFind(stream, RZA_CHUNK_WAVEDICT, &length, nullptr)
                                ? RzaWaveDictStreamRead(nullptr, stream, nullptr, nullptr, nullptr, 0)
                                : nullptr;
        RzByteStreamClose(stream, nullptr);
        std::remove(path.c_str());
        return bank;
    }
    // Writes the stream file under a name of the test's own.
    void WriteStream(const samplestreams::Bytes &file, const char *name) {
        path = ::testing::TempDir() + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
        std::fclose(f);
    }
    // Writes the stream file, makes a device and a player of it and waits
    // until the player's chain is built; a fatal failure when any of it does
    // not happen.
    void StartPlayer(const samplestreams::Bytes &file, const char *name, RzUInt32 bufferCount) {
        ASSERT_NO_FATAL_FAILURE(WriteStream(file, name));
        device = Device(GameParams(0));
        ASSERT_NE(device, nullptr);
        player = RzaPlayerCreate(device, nullptr, 0, nullptr, nullptr);
        ASSERT_NE(player, nullptr);
        RzaPlayer *p = RzaPlayerOf(player);
        const RzaSourceDesc desc = {path.c_str(), RZA_SOURCE_FILE, nullptr, nullptr, nullptr, 0, 0, bufferCount, 0};
        RzaPlayerSetSource(player, &desc);
        for (int i = 0; i < 5000 && (p->flags & RZA_PLAYER_REBUILDING) != 0; ++i) {
            RzaProcess();
            Sleep(1);
        }
        ASSERT_EQ(p->flags & RZA_PLAYER_REBUILDING, 0u);
        ASSERT_EQ(p->graph.state, RZA_GRAPH_RUNNING);
    }
    // Asks the player to play and runs passes (5 ms apart, at most `passes`)
    // until it played and stopped; a fatal failure when it did not.
    void PlayToTheEnd(int passes) {
        RzaPlayerRequestState(player, RZA_REQUEST_PLAY);
        bool played = false, stopped = false;
        for (int i = 0; i < passes && !stopped; ++i) {
            RzaProcess();
            const RzUInt32 state = RzaPlayerGetState(player);
            played = played || state == RZA_NODE_PLAYING;
            stopped = played && state == RZA_NODE_STOPPED;
            Sleep(5);
        }
        EXPECT_TRUE(played);
        ASSERT_TRUE(stopped);
    }
    Capture capture;
    std::string path;
    RzaObject *device = nullptr, *player = nullptr;
};

TEST_F(DSDeviceTest, UnderWineTheDeviceEndsInSoftwareMixerModeWithEnvironmentAndInSoftwareBuffersWithout) {
    RzaObject *device = Device(GameParams(1));
    ASSERT_NE(device, nullptr);
    RzaDSoundDevice *d = RzaDSoundDeviceData(device);
    EXPECT_EQ(d->flags, 0xA8u);
    EXPECT_NE(d->mixer, nullptr);
    EXPECT_TRUE(d->streaming);
    RzaCommit();
    EXPECT_EQ(d->flags, 0x28u);
    RzaObjectDestroy(device, nullptr, nullptr);

    device = Device(GameParams(0));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(RzaDSoundDeviceData(device)->flags, 0x20u);
    EXPECT_EQ(RzaDSoundDeviceData(device)->mixer, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
}

// The library closed with the device classes still registered, then opened
// again: the wave handler is made anew in the new device class. Kept from
// the closed library, its wave records lived in freed memory, and the third
// open of a process crashed making an output's ring.
TEST_F(DSDeviceTest, AReopenedLibraryMakesTheWaveHandlerAnew) {
    ASSERT_NE(RzaDSoundWaveHandlerRegister(), nullptr);
    RzaClose();
    ASSERT_TRUE(RzaOpen(nullptr, 1));
    ASSERT_TRUE(RzaRegisterCoreInterfaces());
    ASSERT_TRUE(RzaRegisterDeviceClasses());
    RzaClass *deviceClass = RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr);
    ASSERT_NE(deviceClass, nullptr);
    RzaDataHandler *handler = RzaDSoundWaveHandlerRegister();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(RzaDataHandlerFindInClass(deviceClass, &rzaHANDLER_DEVICE), handler);
}

TEST_F(DSDeviceTest, TheGameReachesTheDeviceThroughTheDeviceInterface) {
    RzaDSoundDeviceParams p = GameParams(1);
    RzaObjectRef *device = RzaDSoundDeviceCreate(nullptr, &p, RzaInterfaceFind(&rzaIID_DEVICE), nullptr);
    ASSERT_NE(device, nullptr);
    RzaDSoundDevice *d = RzaDSoundDeviceData(device->object);
    RzReal volume = 0.5f, readVolume = 0.0f;
    ASSERT_NE(RzaRefSetAttribute(device, 0, 1, &volume), nullptr);
    ASSERT_NE(RzaRefGetAttribute(device, 0, 1, &readVolume), nullptr);
    EXPECT_EQ(readVolume, 0.5f);
    EXPECT_EQ(RzaSoftMixerData(d->mixer)->masterVolume, 0.5f);
    RzaCommit();
    RzaEnvironment cave = kRzaDefaultEnvironment, out = {};
    cave.room = -1000;
    ASSERT_NE(RzaRefSetAttribute(device, 2, 1, &cave), nullptr);
    EXPECT_NE(d->flags & RZA_DSDEV_ENV_CHANGED, 0u);
    RzaEnvironment *slot = &out;
    ASSERT_NE(RzaRefGetAttribute(device, 2, 1, &slot), nullptr);
    EXPECT_EQ(out.room, -1000);
    // Wine reports its speakers as 0x140004: stereo.
    RzBool ok = 0;
    EXPECT_EQ(RzaRefGetValue(device, 3, 1, &ok), static_cast<RzUInt32>(RZA_OUTPUT_STEREO));
    EXPECT_TRUE(ok);
    RzaRefRelease(device, nullptr);
    EXPECT_EQ(RzaClassInstanceCount(RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr)), 0u);
}

TEST_F(DSDeviceTest, CapsAndPropertySetsChooseTheMode) {
    static const struct {
        DWORD freeHw3D;
        const GUID *supported;
        RzUInt32 environment, globalFocus;
        RzUInt32 flags;  // before the first commit
        std::size_t listenerBytes;  // of the probe's listener block
    } kCases[] = {
        /* 0 */ {0, nullptr, 1, 0, 0xA8, 0},
        /* 1 */ {16, &kI3DL2, 1, 0, 0x81, 48},
        /* 2 */ {16, &kEax2, 1, 0, 0x84, 56},
        /* 3 */ {16, &kEax1, 1, 0, 0x82, 16},
        /* 4 */ {16, nullptr, 1, 0, 0xA8, 0},  // no environment set: the software mixer's reverb
        /* 5 */ {16, nullptr, 0, 0, 0x00, 0},
        /* 6 */ {0, nullptr, 0, 0, 0x20, 0},
        /* 7 */ {16, &kI3DL2, 1, 1, 0x4E9, 48},  // global focus forces software mixing and library 3D
    };
    static const RzaDSoundSeam kSeam = {nullptr, FakeCaps::GetCaps, nullptr, FakeCaps::QuerySupport,
                                        FakeCaps::SetProperty};
    RzaDSoundSetSeam(&kSeam);
    for (std::size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i) {
        FakeCaps::freeHw3D = kCases[i].freeHw3D;
        FakeCaps::supported = kCases[i].supported;
        FakeCaps::listenerBlock.clear();
        RzaDSoundDeviceParams p = GameParams(kCases[i].environment);
        p.globalFocus = kCases[i].globalFocus;
        RzaObject *device = Device(p);
        ASSERT_NE(device, nullptr) << "case " << i;
        EXPECT_EQ(FakeCaps::listenerBlock.size(), kCases[i].listenerBytes) << "case " << i;
        EXPECT_EQ(RzaDSoundDeviceData(device)->flags, kCases[i].flags) << "case " << i;
        EXPECT_EQ(RzaDSoundDeviceData(device)->mixer != nullptr, (kCases[i].flags & 0x8u) != 0) << "case " << i;
        RzaObjectDestroy(device, nullptr, nullptr);
    }
    // The EAX 1.0 listener of the probe's environment (room -10000): preset 0,
    // volume 0, decay 0.1 s, damping 0.
    FakeCaps::supported = &kEax1;
    FakeCaps::freeHw3D = 16;
    RzaObject *device = Device(GameParams(1));
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(FakeCaps::listenerBlock.size(), 16u);
    RzUInt32 preset = 1;
    float values[3] = {};
    std::memcpy(&preset, FakeCaps::listenerBlock.data(), 4);
    std::memcpy(values, FakeCaps::listenerBlock.data() + 4, 12);
    EXPECT_EQ(preset, 0u);
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_EQ(values[1], 0.1f);
    EXPECT_EQ(values[2], 0.0f);
    RzaObjectDestroy(device, nullptr, nullptr);
}

TEST_F(DSDeviceTest, EnvironmentOneANonPositionalDcWaveIsMixedOnceThenAStopLeavesSilence) {
    if (!capture.Available()) GTEST_SKIP() << "no capture file (run through scripts/wine-run.sh)";
    RzaObject *device = Device(GameParams(1));
    ASSERT_NE(device, nullptr);
    RzaDSoundDevice *d = RzaDSoundDeviceData(device);
    RzaObject *voice = RzaDSoundVoiceCreate(device, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(voice, nullptr);
    RzaWaveDict *bank = DemoBank();
    ASSERT_NE(bank, nullptr);
    RzaWave *wave = RzaWaveDictFind(bank, rzfix::kDemoDcName);
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->handler, RzaDataHandlerFind(&rzaHANDLER_DEVICE));
    // The wave's rate, the volume and the pan reach the software voice at a
    // commit and its gains at the next update; then it starts.
    RzaDSoundVoiceSetWave(voice, wave);
    RzaDSoundVoiceSetLoop(voice, 1);
    RzaProcess();
    const std::size_t start = capture.Frames();
    RzaDSoundVoiceSetPlay(voice, 1);
    RzaProcess();
    // Gains 180/180 take 1000 to 703; the reverb send added as well would
    // give 1403 and more.
    const float dc = 703.0f / 32768.0f;
    std::vector<float> s = capture.WaitFor(start, 48000);
    std::size_t run = 0, longest = 0;
    float highest = 0.0f;
    for (std::size_t i = 2 * start; i + 1 < s.size(); i += 2) {
        run = (s[i] == dc && s[i + 1] == dc) ? run + 1 : 0;
        longest = run > longest ? run : longest;
        highest = std::fmax(highest, std::fmax(std::fabs(s[i]), std::fabs(s[i + 1])));
    }
    EXPECT_GE(longest, 4096u);
    EXPECT_EQ(highest, dc);

    RzaDSoundVoiceSetPlay(voice, 0);
    RzaProcess();
    EXPECT_FALSE(RzaDSoundVoiceIsPlaying(voice));
    const std::size_t stopped = capture.Frames();
    // A half-block or two may still have held the tone; past that, silence.
    s = capture.WaitFor(stopped, 3 * 48000);
    ASSERT_GE(s.size() / 2, stopped + 3 * 48000);
    for (std::size_t i = 2 * (stopped + 48000); i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f) << i;

    RzaObjectDestroy(voice, nullptr, nullptr);
    RzaWaveDictDestroy(bank);
    // The destruct's first step: the feeding thread is asked to stop and
    // joined.
    ASSERT_TRUE(d->feeder.running);
    RzaDSoundStreamSet(device, nullptr);
    EXPECT_FALSE(d->feeder.running);
    EXPECT_FALSE(d->streaming);
    RzaObjectDestroy(device, nullptr, nullptr);
}

TEST_F(DSDeviceTest, EnvironmentOneAnEightBitWaveIsKeptAsSixteenBitForTheMixer) {
    RzaObject *device = Device(GameParams(1));
    ASSERT_NE(device, nullptr);
    RzaSampleFormat f{};
    f.rate = 22050;
    f.dataType = &rzaDATATYPE_PCM;
    f.bits = 8;
    f.channels = 1;
    f.flags = RZA_FORMAT_UNSIGNED;
    f.dataSize = 4;
    RzaWave *wave = RzaWaveCreate(RzaDataHandlerFind(&rzaHANDLER_DEVICE), device, &f, &f, 0, nullptr);
    ASSERT_NE(wave, nullptr);
    const RzUInt8 bytes[4] = {128, 255, 0, 192};
    ASSERT_NE(RzaWaveWrite(wave, 0, bytes, 4), nullptr);
    const RzaWave *inner = static_cast<const RzaWave *>(wave->data);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->stored.bits, 16);
    const RzInt16 *samples = static_cast<const RzInt16 *>(inner->data);
    EXPECT_EQ(samples[0], 0);
    EXPECT_GT(samples[1], 32000);
    EXPECT_LT(samples[2], -32000);
    EXPECT_EQ(samples[4], samples[0]);  // the guard frame
    RzaWaveRelease(wave);
    RzaObjectDestroy(device, nullptr, nullptr);
}

TEST_F(DSDeviceTest, EnvironmentZeroADuplicated3DBufferPlaysASquareToneToItsEnd) {
    RzaObject *device = Device(GameParams(0));
    ASSERT_NE(device, nullptr);
    RzaObject *listener = RzaListenerCreate(0, nullptr, nullptr);
    ASSERT_NE(listener, nullptr);
    RzaDeviceAttachListener(device, listener);
    RzaObject *voice = RzaDSoundVoiceCreate(device, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(voice, nullptr);
    const RzInt16 level = rzfix::kDemoSquareLevel;
    RzaWaveDict *bank = DemoBank();
    ASSERT_NE(bank, nullptr);
    RzaWave *wave = RzaWaveDictFind(bank, rzfix::kDemoSquareName);
    ASSERT_NE(wave, nullptr);
    RzaDSoundVoice *v = RzaDSoundVoiceData(voice);

    RzaDSoundVoiceSetWave(voice, wave);
    ASSERT_EQ(v->wave, wave);
    ASSERT_NE(v->buffer.buffer3D, nullptr);
    // The maximum distance puts DirectSound's minimum 0.01 % below it.
    RzReal maximum = 100.0f;
    ASSERT_TRUE(RzaClassFind(nullptr, &rzaCLASS_DSOUND_VOICE, nullptr)->attributes->settable[19].accessor(voice, 19,
                                                                                                        &maximum));
    // Cursor in frames to bytes: 1000 frames of 16-bit mono are 2000 bytes.
    RzaDSoundVoiceSetCursor(voice, 1000);
    RzaCommit();
    DS3DBUFFER params = {};
    params.dwSize = sizeof(params);
    ASSERT_EQ(v->buffer.buffer3D->GetAllParameters(&params), DS_OK);
    EXPECT_FLOAT_EQ(params.flMaxDistance, 100.0f);
    EXPECT_FLOAT_EQ(params.flMinDistance, 99.99f);
    DWORD play = 0, write = 0;
    ASSERT_EQ(v->buffer.buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 2000u);

    const std::size_t start = capture.Available() ? capture.Frames() : 0;
    RzaDSoundVoiceSetPlay(voice, 1);
    RzaCommit();
    DWORD status = 0;
    ASSERT_EQ(v->buffer.buffer->GetStatus(&status), DS_OK);
    EXPECT_NE(status & DSBSTATUS_PLAYING, 0u);
    // Bytes to frames: the cursor of the commit is at most where the buffer is now.
    ASSERT_EQ(v->buffer.buffer->GetCurrentPosition(&play, &write), DS_OK);
    RzUInt32 frames = 0;
    RzaClassFind(nullptr, &rzaCLASS_DSOUND_VOICE, nullptr)->attributes->readable[23].accessor(voice, 23, &frames);
    EXPECT_LE(frames * 2, play);
    for (int i = 0; i < 2000 && RzaDSoundVoiceIsPlaying(voice); ++i) Sleep(5);
    EXPECT_FALSE(RzaDSoundVoiceIsPlaying(voice));
    RzaCommit();
    EXPECT_EQ(v->playCursor, 0u);

    if (capture.Available()) {
        std::vector<float> s = capture.WaitFor(start, 24000);
        float highest = 0.0f, lowest = 0.0f;
        for (std::size_t i = 2 * start; i < s.size(); ++i) {
            highest = std::fmax(highest, s[i]);
            lowest = std::fmin(lowest, s[i]);
        }
        EXPECT_GT(highest, 0.0f);
        EXPECT_LT(lowest, 0.0f);
        EXPECT_LE(highest, level / 32768.0f);
    }
    RzaObjectDestroy(voice, nullptr, nullptr);
    RzaWaveDictDestroy(bank);
    RzaDeviceAttachListener(device, nullptr);
    RzaObjectDestroy(listener, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
}

// The voice's attribute rows through its class's accessors.
RzBool VoiceSetRow(RzaObject *voice, RzInt32 row, void *value) {
    return voice->klass->attributes->settable[row].accessor(voice, row, value);
}
RzBool VoiceGetRow(RzaObject *voice, RzInt32 row, void *value) {
    return voice->klass->attributes->readable[row].accessor(voice, row, value);
}

TEST_F(DSDeviceTest, VoiceSettersKeepDirectSoundCoordinatesAndUnits) {
    // A device with I3DL2 buffer properties (through the seam), so the reverb
    // send goes to the room level.
    static const RzaDSoundSeam kSeam = {nullptr, FakeCaps::GetCaps, nullptr, FakeCaps::QuerySupport,
                                        FakeCaps::SetProperty};
    RzaDSoundSetSeam(&kSeam);
    FakeCaps::freeHw3D = 16;
    FakeCaps::supported = &kI3DL2;
    RzaObject *device = Device(GameParams(1));
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(RzaDSoundDeviceData(device)->flags & RZA_DSDEV_ENV_SUPPORT, RZA_DSDEV_I3DL2);
    RzaObject *voice = RzaDSoundVoiceCreate(device, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(voice, nullptr);
    RzaDSoundVoice *v = RzaDSoundVoiceData(voice);

    RzReal position[3] = {1.0f, 2.0f, 3.0f}, back[3] = {};
    ASSERT_TRUE(VoiceSetRow(voice, 16, position));
    EXPECT_EQ(v->buffer3D.vPosition.x, -1.0f);
    EXPECT_EQ(v->buffer3D.vPosition.z, 3.0f);
    VoiceGetRow(voice, 16, back);
    EXPECT_EQ(back[0], 1.0f);

    static const struct {
        RzInt32 row;
        RzReal value;
        RzReal readBack;
    } kReals[] = {
        /* 0 */ {18, 0.0f, 0.00001f},   // minimum distance: never 0 or below
        /* 1 */ {18, -5.0f, 0.00001f},
        /* 2 */ {18, 2.0f, 2.0f},
        /* 3 */ {19, 100.0f, 100.0f},   // maximum distance
        /* 4 */ {27, 1.0f, 1.0f},       // reverb send 1.0: room 0 mB
        /* 5 */ {4, 0.5f, 0.5f},        // ZoomFX macro FX, kept in hundredths
        /* 6 */ {3, 1.0f, 1.0f},        // cone outside volume 1.0: 0 mB
    };
    for (std::size_t i = 0; i < sizeof(kReals) / sizeof(kReals[0]); ++i) {
        RzReal value = kReals[i].value, read = -1.0f;
        ASSERT_TRUE(VoiceSetRow(voice, kReals[i].row, &value)) << "case " << i;
        const RzInt32 readRow = kReals[i].row == 27 ? 28 : kReals[i].row;
        ASSERT_TRUE(VoiceGetRow(voice, readRow, &read)) << "case " << i;
        EXPECT_FLOAT_EQ(read, kReals[i].readBack) << "case " << i;
    }
    EXPECT_FLOAT_EQ(v->buffer3D.flMinDistance, 99.99f);
    EXPECT_EQ(v->environment.room, 0);
    EXPECT_EQ(v->buffer3D.lConeOutsideVolume, 0);
    EXPECT_EQ(v->zoomFx.macroFx, 50);
    RzReal quiet = 0.00001f;
    VoiceSetRow(voice, 27, &quiet);
    EXPECT_EQ(v->environment.room, -10000);

    RzaObjectDestroy(voice, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
}

TEST_F(DSDeviceTest, APositionalVoiceApproachesItsDistanceGainByHalvesAndKeepsItsPan) {
    RzaObject *device = Device(GameParams(0));
    ASSERT_NE(device, nullptr);
    RzaObject *listener = RzaListenerCreate(0, nullptr, nullptr);
    ASSERT_NE(listener, nullptr);
    RzaDeviceAttachListener(device, listener);
    RzaObject *voice = RzaDSoundVoiceCreate(device, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(voice, nullptr);
    RzaDSoundVoice *v = RzaDSoundVoiceData(voice);
    RzaWaveDict *bank = DemoBank();
    ASSERT_NE(bank, nullptr);
    RzaWave *wave = RzaWaveDictFind(bank, rzfix::kDemoSquareName);
    ASSERT_NE(wave, nullptr);

    RzReal distant[3] = {0.0f, 0.0f, 50.0f}, closer[3] = {0.0f, 0.0f, 10.0f}, maximum = 100.0f, pan = 0.5f;
    VoiceSetRow(voice, 19, &maximum);
    VoiceSetRow(voice, 16, distant);
    RzaDSoundVoiceSetWave(voice, wave);
    VoiceSetRow(voice, 26, &pan);
    RzaCommit();
    RzaVoice3DSource source = {{0.0f, 0.0f, 50.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, 100.0f};
    RzaVoice3DResult atFar, atNear;
    RzaVoice3DCompute(listener, &source, &atFar, RZA_OUTPUT_STEREO);
    source.position[2] = 10.0f;
    RzaVoice3DCompute(listener, &source, &atNear, RZA_OUTPUT_STEREO);
    // Right after a new wave the gain is taken as it is; then by halves.
    EXPECT_FLOAT_EQ(v->distanceGain, atFar.gain);
    VoiceSetRow(voice, 16, closer);
    RzaCommit();
    EXPECT_FLOAT_EQ(v->distanceGain, atFar.gain + (atNear.gain - atFar.gain) * 0.5f);
    EXPECT_NE(v->flags & RZA_DSVOICE_PAN_CHANGED, 0u);  // never applied to a positional wave

    // The listener reaches DirectSound at the commit, x negated.
    RzaListener *l = RzaListenerData(listener);
    l->position[0] = 1.0f;
    l->position[1] = 2.0f;
    l->position[2] = 3.0f;
    l->dirty |= RZA_LISTENER_POSITION;
    RzaCommit();
    EXPECT_EQ(l->dirty, 0u);
    D3DVECTOR at = {};
    ASSERT_EQ(RzaDSoundDeviceData(device)->listener3D->GetPosition(&at), DS_OK);
    EXPECT_EQ(at.x, -1.0f);
    EXPECT_EQ(at.y, 2.0f);
    EXPECT_EQ(at.z, 3.0f);

    RzaObjectDestroy(voice, nullptr, nullptr);
    RzaWaveDictDestroy(bank);
    RzaDeviceAttachListener(device, nullptr);
    RzaObjectDestroy(listener, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
}

// Players and stream outputs are children of the device until their chain
// is built and belong to the player thread: the device's commit runs its
// voices only.
TEST_F(DSDeviceTest, TheDeviceCommitsItsVoicesAndNoOtherChild) {
    RzaObject *device = Device(GameParams(0));
    ASSERT_NE(device, nullptr);
    static int commits;
    commits = 0;
    RzaClass *other = RzaClassCreate(device->klass, 0, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(other, nullptr);
    other->commit = [](RzaObject *object) -> void * {
        ++commits;
        return object;
    };
    RzaObject *child = RzaObjectCreate(other, device, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    RzaObject *voice = RzaDSoundVoiceCreate(device, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(voice, nullptr);
    RzaDSoundVoiceData(voice)->playCursor = 5;  // a voice without a wave clears it at its commit
    RzaObject *player = RzaPlayerCreate(device, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(player, nullptr);
    RzaProcess();
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(RzaDSoundVoiceData(voice)->playCursor, 0u);
    RzaObjectDestroy(player, nullptr, nullptr);
    RzaObjectDestroy(voice, nullptr, nullptr);
    RzaObjectDestroy(child, nullptr, nullptr);
    RzaClassDestroy(other);
    RzaObjectDestroy(device, nullptr, nullptr);
}

// A generated stream played by a player through the DirectSound stream
// output: the chain is built on this (game) thread, the player thread plays
// it to its end, what Wine mixed holds its samples in order, the end is
// reported once, and closing the library leaves no player thread.
TEST_F(DSDeviceTest, AGeneratedStreamPlayedByAPlayerReachesItsEnd) {
    // Packets of 16 KiB (8192 frames): the output refills one slot per pass.
    const RzUInt32 frames = 4 * 8192 - 1000;
    const std::vector<RzInt16> ramp = samplestreams::RampSamples(frames, 1);
    ASSERT_NO_FATAL_FAILURE(StartPlayer(
        samplestreams::StreamChunk(samplestreams::PcmStream(ramp, 48000, 1, samplestreams::kSampleStreamPacket)),
        "rzaudio_player_stream.rzs", 2));
    RzaPlayer *p = RzaPlayerOf(player);
    ASSERT_EQ(p->graph.outputCount, 1u);
    RzaObject *output = p->graph.outputs[0];
    ASSERT_EQ(RzaGuidCompare(output->klass->id.guid, &rzaCLASS_DSOUND_STREAM_OUTPUT), 0);
    EXPECT_EQ(output->parent, player);

    // Count the output's end reports on their way to the graph.
    static std::atomic<int> ends;
    static RzaOutputEndFunc graphEnd;
    ends = 0;
    RzaPlayerLock();
    RzaDSoundOutputObject *o = RzaDSoundOutputData(output);
    graphEnd = o->onEnd;
    o->onEnd = [](void *out, void *user) {
        ++ends;
        graphEnd(out, user);
    };
    RzaPlayerUnlock();

    const std::size_t start = capture.Available() ? capture.Frames() : 0;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(4000));
    Sleep(100);  // more passes: the end is not reported again
    EXPECT_EQ(ends.load(), 1);

    if (capture.Available()) {
        // Find the ramp's frame 100 in the left channel, then every frame
        // from there to the end follows in order.
        const std::vector<float> s = capture.WaitFor(start, frames);
        auto at = [&](std::size_t frame) { return static_cast<long>(std::lround(s[2 * frame] * 32768.0f)); };
        std::size_t first = s.size();
        for (std::size_t i = start; i + 64 <= s.size() / 2 && first == s.size(); ++i) {
            bool match = true;
            for (std::size_t j = 0; j < 64 && match; ++j) match = std::labs(at(i + j) - ramp[100 + j]) <= 1;
            if (match) first = i;
        }
        ASSERT_NE(first, s.size()) << "the ramp is not in the capture";
        std::size_t wrong = 0;
        for (std::size_t k = 100; k < frames && first + k - 100 < s.size() / 2; ++k) {
            if (std::labs(at(first + k - 100) - ramp[k]) > 1) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GE(s.size() / 2, first + frames - 100);
    }

    RzaObjectDestroy(player, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
    std::remove(path.c_str());
    EXPECT_TRUE(RzaPlayerThreadRunning());
    RzaClose();
    EXPECT_FALSE(RzaPlayerThreadRunning());
}

// An MP3 stream played by a player: no output takes MP3, so the graph puts
// the DirectShow decoder in front of the output, and the generated 833 Hz
// tone (spectral line 20 at 48 kHz) reaches the mix through Wine's decoder.
TEST_F(DSDeviceTest, AnMp3StreamIsDecodedOnItsWayToTheMix) {
    const RzUInt32 frames = 100;  // 2.4 seconds
    ASSERT_NO_FATAL_FAILURE(
        StartPlayer(samplestreams::StreamChunk(samplestreams::Mp3Stream(frames, 20, 200, 4)), "rzaudio_player_mp3.rzs", 4));
    RzaPlayer *p = RzaPlayerOf(player);
    ASSERT_NE(p->graph.decoders[0], nullptr);
    EXPECT_EQ(RzaGuidCompare(p->graph.decoders[0]->klass->id.guid, &rzaCLASS_DSDECODER), 0);
    EXPECT_EQ(RzaGuidCompare(p->graph.outputs[0]->klass->id.guid, &rzaCLASS_DSOUND_STREAM_OUTPUT), 0);

    const std::size_t start = capture.Available() ? capture.Frames() : 0;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(2000));
    if (capture.Available()) {
        // A second of the left channel holding the tone: loud, and crossing
        // zero about 2 × 833 times.
        const std::vector<float> s = capture.WaitFor(start, 3 * 48000);
        const std::size_t n = s.size() / 2;
        bool found = false;
        double bestRms = 0.0, bestCrossings = 0.0;
        for (std::size_t at = start; at + 48000 <= n && !found; at += 4800) {
            double sum = 0.0;
            int crossings = 0;
            for (std::size_t i = at; i < at + 48000; ++i) {
                sum += static_cast<double>(s[2 * i]) * s[2 * i];
                if (i > at && (s[2 * i] < 0.0f) != (s[2 * i - 2] < 0.0f)) ++crossings;
            }
            const double rms = std::sqrt(sum / 48000.0);
            if (rms > bestRms) {
                bestRms = rms;
                bestCrossings = crossings;
            }
            found = rms > 0.02 && crossings > 2 * 780 && crossings < 2 * 890;
        }
        EXPECT_TRUE(found) << "loudest second: rms " << bestRms << ", " << bestCrossings << " zero crossings";
    }
    RzaObjectDestroy(player, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
    std::remove(path.c_str());
    RzaClose();
}

// A seek while an MP3 stream plays: the player sets the position with a
// flush, which reaches the decoder in the chain; the stream then plays on
// from its start to its end.
TEST_F(DSDeviceTest, AnMp3StreamSetBackToItsStartWhilePlayingPlaysOnToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(StartPlayer(samplestreams::StreamChunk(samplestreams::Mp3Stream(100, 20, 200, 4)),
                                        "rzaudio_player_mp3seek.rzs", 4));
    RzaPlayerRequestState(player, RZA_REQUEST_PLAY);
    bool playing = false;
    for (int i = 0; i < 2000 && !playing; ++i) {
        RzaProcess();
        playing = RzaPlayerGetState(player) == RZA_NODE_PLAYING;
        Sleep(5);
    }
    ASSERT_TRUE(playing);
    for (int i = 0; i < 40; ++i) {
        RzaProcess();
        Sleep(5);
    }
    RzaStreamPosition start = {nullptr, RZA_SEGMENT_BY_INDEX, 0, 0.0f, RZA_POSITION_FRAMES, 0};
    const RzaStreamPositionRequest request = {&start, 1};
    RzaPlayerSetPosition(player, &request);
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(3000));
    RzaObjectDestroy(player, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
    std::remove(path.c_str());
    RzaClose();
}

// Pumps of a decoder node that is in no ring, counted on their way to the
// decoder's commit. Only a pass that went on past the child unlinking that
// node reaches one, and such a pass pumps it for ever: after 100 pumps the
// node goes back to the end of the root's ring, which lets the pass end
// (and the count tell), and out again once the pass is over.
struct OrphanPumps {
    static RzaPassFunc pump;
    static int count;
    static RzaObject *rescued;
    static void *Count(RzaObject *node) {
        if (node->parent == nullptr && ++count >= 100 && rescued == nullptr) {
            rescued = node;
            RzaObjectSetParent(node, RzaRootObject());
        }
        return pump(node);
    }
    static void Install(RzaClass *klass) {
        pump = klass->commit;
        klass->commit = Count;
        count = 0;
        rescued = nullptr;
    }
    static void Remove(RzaClass *klass) { klass->commit = pump; }
    static void Process() {
        RzaProcess();
        if (rescued != nullptr) RzaObjectSetParent(rescued, nullptr);
        rescued = nullptr;
    }
    // Passes, 1 ms apart, until the player's chain is built or let go.
    static bool Build(RzaObject *player) {
        RzaPlayer *p = RzaPlayerOf(player);
        for (int i = 0; i < 5000 && (p->flags & RZA_PLAYER_REBUILDING) != 0; ++i) {
            Process();
            Sleep(1);
        }
        return (p->flags & RZA_PLAYER_REBUILDING) == 0;
    }
};
RzaPassFunc OrphanPumps::pump = nullptr;
int OrphanPumps::count = 0;
RzaObject *OrphanPumps::rescued = nullptr;

// An MP3 stream prepared twice on one player, the game thread's passes
// driving both builds: the second build takes the decoder the first kept
// and keeps it again once built, inside the root's pass, which goes on and
// ends.
TEST_F(DSDeviceTest, AnMp3StreamPreparedTwiceKeepsOneDecoderAndItsPassesEnd) {
    const samplestreams::Bytes file = samplestreams::StreamChunk(samplestreams::Mp3Stream(40, 20, 200, 4));
    ASSERT_NO_FATAL_FAILURE(WriteStream(file, "rzaudio_prepare_twice.rzs"));
    device = Device(GameParams(0));
    ASSERT_NE(device, nullptr);
    player = RzaPlayerCreate(device, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(player, nullptr);
    RzaClass *decoder = RzaClassFind(nullptr, &rzaCLASS_DSDECODER, nullptr);
    ASSERT_NE(decoder, nullptr);
    OrphanPumps::Install(decoder);
    const RzaSourceDesc desc = {path.c_str(), RZA_SOURCE_FILE, nullptr, nullptr, nullptr, 0, 0, 4, 0};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RzaPlayerPrepare(player, &desc);
        EXPECT_TRUE(OrphanPumps::Build(player));
        EXPECT_EQ(RzaPlayerGetState(player), RZA_PLAYER_IDLE);
        EXPECT_EQ(RzaGraphSpareDecoders(), 1u);
    }
    EXPECT_EQ(OrphanPumps::count, 0);
    EXPECT_EQ(RzaClassInstanceCount(decoder), 1u);  // the second build made none
    OrphanPumps::Remove(decoder);
    RzaObjectDestroy(player, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
    std::remove(path.c_str());
    RzaClose();
}

// The game's order: a stream prepared on one player, then played on
// another, whose chain takes the kept decoder. Here that chain fails before
// it runs (its output reports a failure): the teardown inside the root's
// pass retires the decoder, the pass ends and the player reports idle.
TEST_F(DSDeviceTest, APlayTakingAPreparedDecoderWhoseChainFailsGoesIdle) {
    const samplestreams::Bytes file = samplestreams::StreamChunk(samplestreams::Mp3Stream(40, 20, 200, 4));
    ASSERT_NO_FATAL_FAILURE(WriteStream(file, "rzaudio_prepared_fails.rzs"));
    device = Device(GameParams(0));
    ASSERT_NE(device, nullptr);
    RzaObject *prepared = RzaPlayerCreate(device, nullptr, 0, nullptr, nullptr);
    player = RzaPlayerCreate(device, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(prepared, nullptr);
    ASSERT_NE(player, nullptr);
    RzaClass *decoder = RzaClassFind(nullptr, &rzaCLASS_DSDECODER, nullptr);
    ASSERT_NE(decoder, nullptr);
    OrphanPumps::Install(decoder);
    const RzaSourceDesc desc = {path.c_str(), RZA_SOURCE_FILE, nullptr, nullptr, nullptr, 0, 0, 4, 0};
    RzaPlayerPrepare(prepared, &desc);
    EXPECT_TRUE(OrphanPumps::Build(prepared));
    EXPECT_EQ(RzaGraphSpareDecoders(), 1u);

    RzaPlayerSetSource(player, &desc);
    RzaPlayer *p = RzaPlayerOf(player);
    RzaGraph &g = p->graph;
    for (int i = 0; i < 5000 && g.state != RZA_GRAPH_CHAIN_CREATED && (p->flags & RZA_PLAYER_REBUILDING) != 0; ++i) {
        OrphanPumps::Process();
        Sleep(1);
    }
    ASSERT_EQ(g.state, RZA_GRAPH_CHAIN_CREATED);
    EXPECT_EQ(RzaGraphSpareDecoders(), 0u);
    RzaObject *taken = g.decoders[0];
    ASSERT_NE(taken, nullptr);
    RzaSourceNode *output = RzaNodeOf(g.outputs[0]);
    RzaNodeStoreState(output, RZA_NODE_FAILED);
    RzaGraphOnNodeState(output, &g);

    EXPECT_TRUE(OrphanPumps::Build(player));
    EXPECT_EQ(RzaPlayerGetState(player), RZA_PLAYER_IDLE);
    EXPECT_EQ(RzaGraphRetiredDecoders(), 1u);
    EXPECT_EQ(taken->parent, nullptr);
    EXPECT_EQ(RzaClassInstanceCount(decoder), 1u);
    EXPECT_EQ(OrphanPumps::count, 0);
    OrphanPumps::Remove(decoder);
    RzaObjectDestroy(player, nullptr, nullptr);
    RzaObjectDestroy(prepared, nullptr, nullptr);
    RzaObjectDestroy(device, nullptr, nullptr);
    std::remove(path.c_str());
    RzaClose();
}

}  // namespace
