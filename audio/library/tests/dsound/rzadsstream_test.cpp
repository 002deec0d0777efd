// The Windows side of the streaming: media buffers, the I3DL2 reverb media
// object and a DirectSound looping buffer fed by the feeding thread.
#include <atomic>
#include <vector>

// The fixture first: the COM headers define "interface" as a macro.
#include "../rzatestfixture.h"
#include "rzadsstream.h"

namespace {

// Checks the Windows streaming path against real COM and DirectSound objects. A producer hands the
// feeder a dry and a wet block, the wet one meant for an optional effect, and the feeder writes
// the result into one half of a looping target at a time. One test steps the feeder by hand over a
// target in plain memory, another lets its thread feed a playing DirectSound buffer. COM is opened
// before each test body and closed again only if opening succeeded.
class DSStreamTest : public rzatest::AudioTest {
protected:
    void SetUp() override {
        rzatest::AudioTest::SetUp();
        // S_FALSE, the answer when COM is already initialised on this thread, counts as success
        // and needs its own CoUninitialize too.
        comReady = SUCCEEDED(CoInitialize(nullptr));
    }
    void TearDown() override {
        if (comReady) CoUninitialize();
        rzatest::AudioTest::TearDown();
    }
    bool comReady = false;
};

TEST_F(DSStreamTest, MediaBufferChecksItsArguments) {
    RzaMediaBuffer *buffer = RzaMediaBufferCreate(16);
    ASSERT_NE(buffer, nullptr);
    BYTE *data = nullptr;
    DWORD length = 99;
    EXPECT_EQ(buffer->GetBufferAndLength(&data, &length), S_OK);
    // The bytes start directly behind the object, so they last only as long as the buffer's last
    // reference.
    EXPECT_EQ(data, reinterpret_cast<BYTE *>(buffer + 1));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer->SetLength(16), S_OK);
    EXPECT_EQ(buffer->SetLength(17), E_INVALIDARG);
    EXPECT_EQ(buffer->GetMaxLength(nullptr), E_POINTER);
    EXPECT_EQ(buffer->GetBufferAndLength(nullptr, &length), E_POINTER);
    EXPECT_EQ(buffer->GetBufferAndLength(&data, nullptr), E_POINTER);
    void *other = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IMediaObject, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(buffer->Release(), 0u);  // the fixture checks nothing is left
    RzaMediaBuffer *empty = RzaMediaBufferCreate(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->data, nullptr);
    empty->Release();
}

struct Blocks {
    // Samples are 16 bits, hence bytes / 2. The two values differ so that the output shows its
    // origin: 703 is the dry block alone, 1403 would be both summed.
    explicit Blocks(RzUInt32 bytes) : dry(bytes / 2, 703), wet(bytes / 2, 700) {
        pointers[0] = dry.data();
        pointers[1] = wet.data();
        // The result points into this object's own vectors, so a Blocks has to outlive the feeder
        // that uses it.
        result = {2, pointers};
    }
    static const RzaProducerResult *Produce(RzUInt32, void *user) {
        Blocks *b = static_cast<Blocks *>(user);
        ++b->produced;
        for (RzInt16 &v : b->wet) v = 700;  // an in-place effect changed it
        return &b->result;
    }
    std::vector<RzInt16> dry, wet;
    RzInt16 *pointers[2];
    RzaProducerResult result;
    // Counted on the feeding thread while the test's thread polls it.
    std::atomic<int> produced{0};
};

struct MemoryTarget {
    // Reports the current half and then flips to the other, so each call looks as if playback had
    // moved on by one half.
    static RzBool Cursor(void *c, RzUInt32 *bytes) {
        MemoryTarget *t = static_cast<MemoryTarget *>(c);
        *bytes = t->cursor;
        t->cursor = t->cursor == 0 ? t->half : 0;
        return 1;
    }
    // Ignores the offset and refills the memory with a marker, so afterwards it holds only what
    // was written since the last lock.
    static RzBool Lock(void *c, RzUInt32, RzUInt32 bytes, void **part, RzUInt32 *partBytes) {
        MemoryTarget *t = static_cast<MemoryTarget *>(c);
        t->memory.assign(bytes / 2, 0x1234);
        *part = t->memory.data();
        *partBytes = bytes;
        return 1;
    }
    static RzBool Unlock(void *, void *, RzUInt32) { return 1; }
    RzUInt32 half = 0, cursor = 0;
    std::vector<RzInt16> memory;
};

TEST_F(DSStreamTest, TheReverbObjectTakesItsFormatsAndAFailingProcessLeavesTheDryMix) {
    ASSERT_TRUE(comReady);
    RzaReverb reverb;
    ASSERT_NE(RzaReverbCreate(GUID_DSFX_STANDARD_I3DL2REVERB, 2, 48000, 16, &reverb), nullptr);
    EXPECT_TRUE(RzaReverbSetEnvironment(&reverb, &kRzaDefaultEnvironment));
    RzaReverbEffect effect;
    RzaReverbEffectOf(&reverb, &effect);

    // 15360 bytes are 3840 stereo frames of 4 bytes, or 80 ms at 48000 Hz.
    const RzUInt32 h = 15360;
    Blocks blocks(h);
    MemoryTarget memory;
    memory.half = h;
    RzaStreamTarget target = {&memory, &MemoryTarget::Cursor, &MemoryTarget::Lock, &MemoryTarget::Unlock};
    RzaStreamProducer producer = {&Blocks::Produce, h, &blocks};
    RzaStreamFeeder feeder;
    ASSERT_TRUE(RzaStreamFeederInit(&feeder, &producer, &target, &effect, 16, 48000));
    memory.cursor = h;
    RzaStreamFeedOnce(&feeder);
    RzaStreamFeedOnce(&feeder);
    EXPECT_EQ(blocks.produced, 2);
    ASSERT_EQ(memory.memory.size(), h / 2);
    if (feeder.effectFailed) {
        // Wine's reverb answers E_NOTIMPL: every sound once, not twice.
        for (RzInt16 v : memory.memory) ASSERT_EQ(v, 703);
    } else {
        // The reverb's exact output is not predictable here, so the middle sample only has to
        // differ from the marker.
        EXPECT_NE(memory.memory[h / 4], 0x1234);
    }
    // The feeder was never started, only stepped by hand. It stops before the reverb goes, because
    // it was set up with that effect.
    RzaStreamFeederStop(&feeder);
    RzaReverbRelease(&reverb);
    EXPECT_EQ(reverb.mediaObject, nullptr);
}

TEST_F(DSStreamTest, TheFeedingThreadKeepsALoopingBufferFilledAndEndsWhenStopped) {
    IDirectSound8 *ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
    // 3840 bytes are 960 frames or 20 ms, so the whole buffer of two halves loops every 40 ms.
    const RzUInt32 h = 3840;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 48000;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 48000 * 4;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = 2 * h;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer *buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    Blocks blocks(h);
    RzaStreamTarget target;
    RzaDSoundStreamTargetOf(buffer, &target);
    RzaStreamProducer producer = {&Blocks::Produce, h, &blocks};
    RzaStreamFeeder feeder;
    ASSERT_TRUE(RzaStreamFeederInit(&feeder, &producer, &target, nullptr, 16, 48000));
    ASSERT_TRUE(RzaStreamFeederStart(&feeder));
    // Waits for a count, not a fixed time. The bound of 5000 rounds keeps a thread that never
    // produces from hanging the test.
    for (int i = 0; i < 5000 && blocks.produced < 4; ++i) Sleep(1);
    EXPECT_GE(blocks.produced, 4);
    RzaStreamFeederStop(&feeder);
    EXPECT_FALSE(feeder.running);
    int after = blocks.produced;
    // One full loop of the buffer: a thread still alive would have had both halves to refill by
    // now.
    Sleep(40);
    EXPECT_EQ(blocks.produced, after);

    // What the thread wrote: the dry block in both half-blocks.
    void *part1 = nullptr, *part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    buffer->Stop();
    ASSERT_EQ(buffer->Lock(0, 2 * h, &part1, &bytes1, &part2, &bytes2, 0), DS_OK);
    EXPECT_EQ(static_cast<RzInt16 *>(part1)[0], 703);
    // The index counts 16-bit samples, so h / 2 is byte h, the start of the second half. Locking
    // from offset 0 over the full size does not wrap, so part1 covers both halves.
    EXPECT_EQ(static_cast<RzInt16 *>(part1)[h / 2], 703);
    buffer->Unlock(part1, bytes1, part2, bytes2);
    buffer->Release();
    ds->Release();
}

}  // namespace
