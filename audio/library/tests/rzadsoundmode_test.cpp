// The output device's decisions from capabilities and parameters, the
// output-mode mappings and the EAX 1.0 environment tree.
#include "gtest/gtest.h"
#include "rzadsoundmode.h"

namespace {

// Feeds tables of inputs to the pure decision functions of the output device and compares the
// answers, so no device is opened. Capabilities become default parameters, parameters become the
// flags wanted from the device, and output modes are mapped to speaker configurations and back.
// The last two tests reduce a full environment to the few values of an EAX 1.0 listener. Each
// table row stands alone, and the row number is traced so that a failure names its row.
struct CapsCase {
    RzaDSoundCapsInfo caps;
    RzUInt32 rate, library3D, software, voices;
};

TEST(DSoundModeTest, DefaultsFollowTheFreeHardwareBuffers) {
    // The voice count comes from the free 3D buffers when there are some, otherwise from the
    // static mixing buffers, and stops at 128: 200 static buffers give 128 voices, 60 3D buffers
    // give 60. The rate starts at 48000 and is pulled into the device's range, so a minimum of
    // 96000 raises it.
    const CapsCase cases[] = {
        // {min, max, mixing all, mixing static, 3D all, 3D static}
        {{100, 200000, 0, 0, 0, 0}, 48000, 1, 1, 32},          // no hardware at all: software mixing
        {{100, 44100, 16, 16, 0, 0}, 44100, 1, 0, 16},         // rate clamped, mixing buffers only
        {{100, 44100, 0, 16, 0, 0}, 48000, 1, 0, 16},          // no free mixing buffers: no clamp
        {{96000, 192000, 64, 200, 0, 0}, 96000, 1, 0, 128},
        {{100, 200000, 64, 64, 60, 60}, 48000, 0, 0, 60},      // hardware 3D
        {{100, 200000, 64, 64, 300, 300}, 48000, 0, 0, 128},
    };
    int row = 0;
    for (const CapsCase &c : cases) {
        SCOPED_TRACE(row++);
        RzaDSoundDeviceParams p;
        RzaDSoundDeviceDefaultsFromCaps(&p, &c.caps);
        EXPECT_EQ(p.rate, c.rate);
        EXPECT_EQ(p.library3D, c.library3D);
        EXPECT_EQ(p.softwareMixing, c.software);
        EXPECT_EQ(p.voiceCount, c.voices);
        EXPECT_EQ(p.environment, 1u);
        EXPECT_EQ(p.bits, 16);
        EXPECT_EQ(p.latencyMs, 160u);
        EXPECT_EQ(p.outputMode, RZA_OUTPUT_STEREO);
        EXPECT_EQ(p.window, nullptr);
    }
    RzaDSoundDeviceParams p;
    // Without capabilities the voice count is 0, not the 32 of a device that reports no free
    // buffers, while the rate is still 48000.
    RzaDSoundDeviceDefaultsFromCaps(&p, nullptr);
    EXPECT_EQ(p.voiceCount, 0);
    EXPECT_EQ(p.rate, 48000u);
}

TEST(DSoundModeTest, WantedFlagsForceTheModesEnvironmentsNeed) {
    struct Case { RzUInt32 software, environment, library3D, focus, flags; };
    // Environments with either software mixing or library 3D bring in both flags; environments
    // alone ask for neither. Global focus also brings in both, even with environments off.
    const Case cases[] = {
        {0, 1, 0, 0, 0},
        {0, 0, 0, 0, 0},
        {0, 1, 1, 0, RZA_DSDEV_SOFTWARE | RZA_DSDEV_LIBRARY3D},
        {1, 1, 0, 0, RZA_DSDEV_SOFTWARE | RZA_DSDEV_LIBRARY3D},
        {1, 0, 0, 0, RZA_DSDEV_SOFTWARE},
        {0, 0, 1, 0, RZA_DSDEV_LIBRARY3D},
        {0, 0, 0, 1, RZA_DSDEV_SOFTWARE | RZA_DSDEV_LIBRARY3D | RZA_DSDEV_GLOBAL_FOCUS},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(row++);
        // Starting from zeroed parameters leaves the four fields of the row as the only inputs
        // that differ.
        RzaDSoundDeviceParams p{};
        p.softwareMixing = c.software;
        p.environment = c.environment;
        p.library3D = c.library3D;
        p.globalFocus = c.focus;
        EXPECT_EQ(RzaDSoundDeviceWantedFlags(&p), c.flags);
    }
}

TEST(DSoundModeTest, OutputModesMapToSpeakerConfigurationsAndBack) {
    // Indexed by output mode. Modes 0 and 7 lie outside the range that the loop below maps back,
    // and fall back to stereo.
    const RzUInt32 toSpeaker[] = {RZA_SPEAKER_STEREO, RZA_SPEAKER_STEREO, RZA_SPEAKER_MONO, RZA_SPEAKER_HEADPHONE,
                                  RZA_SPEAKER_SURROUND, RZA_SPEAKER_5POINT1, RZA_SPEAKER_7POINT1, RZA_SPEAKER_STEREO};
    for (RzInt32 mode = 0; mode < 8; ++mode) EXPECT_EQ(RzaOutputModeToSpeaker(mode), toSpeaker[mode]) << mode;
    EXPECT_EQ(RzaOutputModeFromSpeaker(0x140004), RZA_OUTPUT_STEREO);  // what Wine reports
    EXPECT_EQ(RzaOutputModeFromSpeaker(RZA_SPEAKER_QUAD), RZA_OUTPUT_STEREO);
    for (RzInt32 mode = RZA_OUTPUT_STEREO; mode <= RZA_OUTPUT_7_1; ++mode)
        EXPECT_EQ(RzaOutputModeFromSpeaker(RzaOutputModeToSpeaker(mode)), mode);
}

TEST(DSoundModeTest, Eax1EnvironmentTreeChoosesTheClosestPreset) {
    struct Case { RzInt32 roomHF; RzReal decay, hfRatio; RzInt32 reflections; RzUInt32 environment; };
    // Several neighbouring rows differ in one value by a single step to pin a branch point:
    // reflections of -2559 choose 22 but -2560 chooses 15, and -2465 chooses 12 but -2466 chooses
    // 19.
    const Case cases[] = {
        {-100, 1.5f, 0.8f, -1000, 0},     {-50, 1.6f, 0.8f, -1000, 20},    {0, 1.66f, 0.8f, -1000, 8},
        {-3300, 0.17f, 0.8f, -1000, 1},   {-4000, 0.3f, 0.8f, -1000, 11},  {-4000, 0.5f, 0.8f, -1000, 4},
        {-4000, 1.0f, 0.8f, -2559, 22},   {-4000, 1.0f, 0.8f, -2560, 15},  {-1000, 1.0f, 0.8f, 1, 21},
        {-1000, 1.4f, 0.8f, 0, 3},        {-1000, 1.5f, 0.8f, -699, 10},   {-1000, 0.4f, 0.8f, -700, 2},
        {-1000, 0.5f, 0.8f, -700, 4},     {-1000, 1.0f, 0.21f, -700, 17},  {-1000, 1.0f, 0.5f, -2465, 12},
        {-1000, 1.0f, 0.5f, -2466, 19},   {-1000, 1.0f, 0.65f, -2000, 16}, {-1000, 1.0f, 0.7f, -10000, 18},
        {-1000, 1.0f, 0.7f, -9999, 14},   {-1000, 2.0f, 0.7f, -800, 5},    {-1000, 2.5f, 0.7f, -800, 13},
        {-1000, 3.0f, 0.7f, -800, 7},     {-1000, 4.0f, 0.7f, -800, 6},    {-1000, 4.4f, 0.7f, -800, 9},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(row++);
        RzaEnvironment e = kRzaDefaultEnvironment;
        // The default environment gives volume 0 and environment 0 whatever the tree would say, so
        // the room level is raised first. In hundredths of a decibel, -1000 is a gain of
        // 10^(-1000/2000) = 0.316.
        e.room = -1000;
        e.roomHF = c.roomHF;
        e.decayTime = c.decay;
        e.decayHFRatio = c.hfRatio;
        e.reflections = c.reflections;
        RzaEax1Listener l = RzaEax1FromEnvironment(&e);
        EXPECT_EQ(l.environment, c.environment);
        EXPECT_FLOAT_EQ(l.volume, 0.31622776f);
        EXPECT_FLOAT_EQ(l.decayTime, c.decay);
        // The damping is the same in all rows although roomHF and the decay ratio change, so
        // neither of them feeds it.
        EXPECT_FLOAT_EQ(l.damping, 0.249f);
    }
}

TEST(DSoundModeTest, ASilentRoomGivesTheGenericEnvironmentAtVolumeZero) {
    RzaEax1Listener l = RzaEax1FromEnvironment(&kRzaDefaultEnvironment);
    EXPECT_EQ(l.environment, 0u);
    EXPECT_EQ(l.volume, 0.0f);
    EXPECT_FLOAT_EQ(l.decayTime, 0.1f);
    EXPECT_EQ(l.damping, 0.0f);
}

}  // namespace
