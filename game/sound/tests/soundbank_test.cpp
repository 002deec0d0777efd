// Sound-bank resources: the game's known banks come from their files in
// "audio\" (found by name, or by id when the name is empty) and their payload
// in the level stream is not read; with sound off nothing loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "soundseam.h"
#include "fwtestfixture.h"
#include "fxsoundbank.h"
#include "levelstreamhandler.h"
#include "resourcelist.h"
#include "rzaruntime.h"
#include "rzawave.h"
#include "plcore/bastream.h"

namespace {

using fwtest::ChunkBuilder;
using fwtest::EmbeddedPayload;

const char *const kSubId = "{62cd2e6b-104d-46a2-8e83-24c73b0c0e2f}";  // ids compare without case

class SoundBankTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        options.memoryFiles = true;
        fwtest::FrameworkStartedTest::SetUp();
        ASSERT_TRUE(RzaOpen(nullptr, 1));
        ASSERT_TRUE(RzaRegisterCoreInterfaces());
        rzfix::SoundBank bank;
        bank.waves = {rzfix::ToneWave("tone", 64, 16, 1000)};
        rztest::Files().files["audio\\SUB_ENVO_Soundbank.rzs"] = rzfix::SoundBankChunk(bank);
        streamBank = rzfix::SoundBankChunk(bank);
    }
    void TearDown() override {
        FreeAllResources();
        SoundSeamInstall(nullptr);
        RzaClose();
        fwtest::FrameworkStartedTest::TearDown();
    }
    void Read(const std::vector<std::uint8_t> &bytes) {
        RzMemoryStreamResult memory = {const_cast<std::uint8_t *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        ASSERT_NE(stream, nullptr);
        ReadLevelStream(stream, nullptr, nullptr, static_cast<std::uint32_t>(bytes.size()));
        RzByteStreamClose(stream, nullptr);
        rztest::TakeError();
    }
    std::vector<std::uint8_t> Level() {
        return ChunkBuilder()
            .Chunk(0x716, EmbeddedPayload("", kSubId, "rzaID_WAVEDICT", {0xDE, 0xAD}))  // payload not a bank
            .Chunk(0x716, EmbeddedPayload("level-bank", "own", "rzaID_WAVEDICT", streamBank))
            .Chunk(0x716, EmbeddedPayload("desert_envo_soundbank", "desert", "rzaID_WAVEDICT", streamBank))
            .Get();
    }
    static bool Opened(const char *name) {
        const std::vector<std::string> &opened = rztest::Files().opened;
        return std::find(opened.begin(), opened.end(), name) != opened.end();
    }
    // Sound on: a device and nothing else.
    class SoundDevice : public SoundSeam {
    public:
        void *Device() override { return this; }
        int Id(const char *) override { return -1; }
        int Play(int, const RzV3d *, float, float, float, int) override { return -1; }
        void SetLooping(int, int) override {}
        void SetPosition(int, const RzV3d *) override {}
        void Stop(int) override {}
    };
    std::vector<std::uint8_t> streamBank;
    SoundDevice device;
};

TEST_F(SoundBankTest, KnownBanksComeFromTheirFilesWithSoundOn) {
    SoundSeamInstall(&device);
    Read(Level());
    RzaWaveDict *sub = static_cast<RzaWaveDict *>(FindResourceById(kSubId, nullptr, nullptr, nullptr));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(Opened("audio\\SUB_ENVO_Soundbank.rzs"));
    EXPECT_NE(FindResourceById("own", nullptr, nullptr, nullptr), nullptr);  // read from the level stream
    // Known by name: its file is missing, so nothing loads, though the
    // payload would have read.
    EXPECT_TRUE(std::find(rztest::Files().probed.begin(), rztest::Files().probed.end(),
                          "audio\\DESERT_ENVO_Soundbank.rzs") != rztest::Files().probed.end());
    EXPECT_EQ(FindResourceById("desert", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(SoundGetDictionarySlot(sub), 0);
    EXPECT_EQ(SoundGetDictionarySlot(static_cast<RzaWaveDict *>(FindResourceById("own", nullptr, nullptr, nullptr))), 1);
    FreeUnlockedResources();
    EXPECT_EQ(SoundGetDictionarySlot(sub), -1);  // handed back and destroyed
}

TEST_F(SoundBankTest, WithSoundOffNothingLoads) {
    Read(Level());
    EXPECT_EQ(FirstResource(), nullptr);
    EXPECT_TRUE(rztest::Files().opened.empty());
}

} // namespace
