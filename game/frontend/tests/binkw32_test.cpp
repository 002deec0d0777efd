// The codec stand-in: null handles, the team's movie format (a hand-built
// golden file, damaged files, the reader's out-of-memory sweep), frame
// timing on a test clock, clipped copies, wrapping, going to a frame, and
// the recorded volume and pause.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "binkmovie.h"
#include "binkw32.h"
#include "rztestsupport.h"
#ifdef _WIN32
#include <windows.h>

#include <cmath>
#include <cstdlib>

#include "os/win/soundcapture.h"
#endif

namespace {

TEST(Binkw32Test, OpensNothingAndAcceptsNull) {
    EXPECT_NE(BinkSetSoundSystem(BinkOpenDirectSound, 0), 0);
    EXPECT_EQ(BinkOpen("movies\\intro.bik", 0), nullptr);
    BinkSetVolume(nullptr, 0, 32768);
    BinkGoto(nullptr, 1, 0);
    EXPECT_NE(BinkWait(nullptr), 0);
    EXPECT_EQ(BinkDoFrame(nullptr), 0);
    unsigned char pixels[16] = {};
    EXPECT_EQ(BinkCopyToBufferRect(nullptr, pixels, 8, 2, 0, 0, 0, 0, 2, 2, 0), 0);
    BinkNextFrame(nullptr);
    EXPECT_EQ(BinkPause(nullptr, 1), 0);
    BinkClose(nullptr);
}

unsigned long testNow = 0;
unsigned long TestClock() { return testNow; }

// Installs the test clock at 1000 ms for one test, and a movie file.
class Binkw32MovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        testNow = 1000;
        previous = BinkSetTestClock(TestClock);
    }
    void TearDown() override { BinkSetTestClock(previous); }
    // Writes bytes to a file of the test's own and opens it.
    HBINK OpenBytes(const std::vector<std::uint8_t> &bytes) {
        const std::string name = std::string("binkw32_") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bik";
        std::FILE *file = std::fopen(name.c_str(), "wb");
        if (!file) {
            return nullptr;
        }
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return BinkOpen(name.c_str(), 0);
    }
    BinkTestClockFunc previous = nullptr;
};

// Frame f's pixel (x, y): red x, green y, blue f.
std::uint32_t Ramp(unsigned int frame, unsigned int x, unsigned int y) { return x << 16 | y << 8 | frame; }

// Two frames of 2 × 1 pixels, starting at frame 2, byte by byte.
const std::uint8_t kGolden[] = {
    2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,  // width, height, frames, current frame
    0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00,  // frame 1: blue, green, red, spare per pixel
    0x11, 0x12, 0x13, 0x00, 0x14, 0x15, 0x16, 0x00,  // frame 2
};

TEST_F(Binkw32MovieTest, GoldenFileReadsItsHeaderAndCopiesItsPixels) {
    BinkMovie *movie = BinkMovieReadBytes(kGolden, sizeof kGolden, nullptr);
    ASSERT_NE(movie, nullptr);
    HBINK bink = &movie->head;
    EXPECT_EQ(bink->Width, 2u);
    EXPECT_EQ(bink->Height, 1u);
    EXPECT_EQ(bink->Frames, 2u);
    EXPECT_EQ(bink->FrameNum, 2u);
    EXPECT_EQ(BinkDoFrame(bink), 1);
    std::uint8_t out[8] = {};
    EXPECT_EQ(BinkCopyToBufferRect(bink, out, 8, 1, 0, 0, 0, 0, 2, 1, BINK_SURFACE_32 | BINK_COPY_ALL), 1);
    const std::uint8_t frame2[8] = {0x11, 0x12, 0x13, 0x00, 0x14, 0x15, 0x16, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8), std::vector<std::uint8_t>(frame2, frame2 + 8));
    // The writer writes the same layout.
    const std::vector<std::uint8_t> written = BinkMovieEncode(2, 1, 2, [](unsigned int f, unsigned int x, unsigned int) {
        return static_cast<std::uint32_t>(0x030201 + (f - 1) * 0x101010 + x * 0x030303);
    });
    std::vector<std::uint8_t> expected(kGolden, kGolden + sizeof kGolden);
    expected[12] = 1;  // the writer starts at frame 1
    EXPECT_EQ(written, expected);
    BinkClose(bink);
}

TEST_F(Binkw32MovieTest, DamagedFilesDoNotOpen) {
    struct Case {
        std::size_t offset;  // word to change (size: cut the file there)
        std::uint32_t value;
        bool cut;
    };
    const Case cases[] = {
        {0, 0, false},     // 0: width 0
        {4, 4097, false},  // 1: height above the limit
        {12, 0, false},    // 2: current frame 0
        {12, 3, false},    // 3: current frame past the last
        {8, 3, false},     // 4: more frames than bytes
        {8, 1, false},     // 5: bytes after the last frame
        {20, 0, true},     // 6: cut inside a frame
        {10, 0, true},     // 7: cut inside the header
        {0, 0xFFFFFFFFu, false},  // 8: a huge width
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::vector<std::uint8_t> bytes(kGolden, kGolden + sizeof kGolden);
        if (cases[i].cut) {
            bytes.resize(cases[i].offset);
        } else {
            for (int b = 0; b < 4; ++b) {
                bytes[cases[i].offset + b] = static_cast<std::uint8_t>(cases[i].value >> (8 * b));
            }
        }
        EXPECT_EQ(BinkMovieReadBytes(bytes.data(), bytes.size(), nullptr), nullptr) << "row " << i;
        EXPECT_EQ(OpenBytes(bytes), nullptr) << "row " << i;
    }
    // A movie without frames starts at frame 1 and opens.
    const std::vector<std::uint8_t> empty = BinkMovieEncode(4, 4, 0, Ramp);
    HBINK bink = OpenBytes(empty);
    ASSERT_NE(bink, nullptr);
    EXPECT_EQ(bink->Frames, 0u);
    EXPECT_EQ(BinkDoFrame(bink), 0);
    BinkClose(bink);
}

// The golden movie with a sound track: 8000 Hz mono, two samples.
const std::uint8_t kGoldenSound[] = {
    'S', 'N', 'D', ' ', 0x40, 0x1F, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,  // tag, rate, channels, sample frames
    0x02, 0x01, 0xFE, 0xFF,                                        // 0x0102, -2
};

std::vector<std::uint8_t> GoldenWithSound() {
    std::vector<std::uint8_t> bytes(kGolden, kGolden + sizeof kGolden);
    bytes.insert(bytes.end(), kGoldenSound, kGoldenSound + sizeof kGoldenSound);
    return bytes;
}

TEST_F(Binkw32MovieTest, GoldenSoundTrackIsReadAfterTheFrames) {
    const std::vector<std::uint8_t> bytes = GoldenWithSound();
    BinkMovie *movie = BinkMovieReadBytes(bytes.data(), bytes.size(), nullptr);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->head.Frames, 2u);
    EXPECT_EQ(movie->soundRate, 8000u);
    EXPECT_EQ(movie->soundChannels, 1u);
    ASSERT_EQ(movie->soundFrames, 2u);
    EXPECT_EQ(movie->sound[0], 0x0102);
    EXPECT_EQ(movie->sound[1], -2);
    BinkMovieFree(movie);
    // The writer puts the same track after the same frames.
    BinkMovieSound sound;
    sound.rate = 8000;
    sound.channels = 1;
    sound.samples = {0x0102, -2};
    std::vector<std::uint8_t> written = BinkMovieEncode(
        2, 1, 2,
        [](unsigned int f, unsigned int x, unsigned int) {
            return static_cast<std::uint32_t>(0x030201 + (f - 1) * 0x101010 + x * 0x030303);
        },
        &sound);
    written[12] = 2;  // the golden file starts at frame 2
    EXPECT_EQ(written, bytes);
}

TEST_F(Binkw32MovieTest, DamagedSoundTracksDoNotOpen) {
    const std::size_t track = sizeof kGolden;
    struct Case {
        std::size_t offset;  // byte of the track to change, or where to cut
        std::uint32_t value;
        bool cut;
    };
    const Case cases[] = {
        {0, 0x20444E54u, false},  // 0: another tag
        {4, 999, false},          // 1: rate below the least
        {4, 192001, false},       // 2: rate above the most
        {8, 0, false},            // 3: no channels
        {8, 3, false},            // 4: three channels
        {12, 3, false},           // 5: more samples than bytes
        {12, 1, false},           // 6: bytes after the samples
        {12, 0, false},           // 7: a track without samples
        {18, 0, true},            // 8: cut inside the samples
        {10, 0, true},            // 9: cut inside the track's header
        {12, 0x80000000u, false}, // 10: a count whose bytes overflow 32 bits
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::vector<std::uint8_t> bytes = GoldenWithSound();
        if (cases[i].cut) {
            bytes.resize(track + cases[i].offset);
        } else {
            for (int b = 0; b < 4; ++b) {
                bytes[track + cases[i].offset + b] = static_cast<std::uint8_t>(cases[i].value >> (8 * b));
            }
        }
        EXPECT_EQ(BinkMovieReadBytes(bytes.data(), bytes.size(), nullptr), nullptr) << "row " << i;
        EXPECT_EQ(OpenBytes(bytes), nullptr) << "row " << i;
    }
}

void *CountingAllocate(std::size_t bytes) { return rztest::CountingAllocatorTable()->malloc(bytes, 0); }
void CountingRelease(void *block) { rztest::CountingAllocatorTable()->free(block); }

TEST_F(Binkw32MovieTest, ReaderOutOfMemorySweep) {
    const BinkMovieMemory memory = {CountingAllocate, CountingRelease};
    const std::vector<std::uint8_t> bytes = BinkMovieEncode(3, 2, 2, Ramp);
    rztest::OutOfMemoryOptions options;
    options.error = 0;  // the reader answers null and records no engine error
    const long calls = rztest::OutOfMemorySweep(
        [&] {
            BinkMovie *movie = BinkMovieReadBytes(bytes.data(), bytes.size(), &memory);
            BinkMovieFree(movie);
            return movie != nullptr;
        },
        options);
    EXPECT_EQ(calls, 2);  // the record and the pixels
    const std::vector<std::uint8_t> withSound = GoldenWithSound();
    const long soundCalls = rztest::OutOfMemorySweep(
        [&] {
            BinkMovie *movie = BinkMovieReadBytes(withSound.data(), withSound.size(), &memory);
            BinkMovieFree(movie);
            return movie != nullptr;
        },
        options);
    EXPECT_EQ(soundCalls, 3);  // and the samples
}

TEST_F(Binkw32MovieTest, FramesFallDueOnTheClockAndWrapToTheFirst) {
    HBINK bink = OpenBytes(BinkMovieEncode(2, 2, 3, Ramp));
    ASSERT_NE(bink, nullptr);
    EXPECT_EQ(bink->FrameNum, 1u);
    EXPECT_EQ(BinkWait(bink), 0);  // the first frame is due at once
    EXPECT_EQ(BinkDoFrame(bink), 1);
    BinkNextFrame(bink);
    EXPECT_EQ(bink->FrameNum, 2u);
    testNow += BINK_MOVIE_FRAME_MS - 1;
    EXPECT_NE(BinkWait(bink), 0);
    testNow += 1;
    EXPECT_EQ(BinkWait(bink), 0);
    BinkNextFrame(bink);
    BinkNextFrame(bink);
    EXPECT_EQ(bink->FrameNum, 1u);  // after the last frame
    // Pause holds the frame; going to a frame makes it due at once.
    testNow += 100;
    EXPECT_EQ(BinkPause(bink, 1), 1);
    EXPECT_NE(BinkWait(bink), 0);
    EXPECT_EQ(BinkPause(bink, 0), 0);
    EXPECT_EQ(BinkDoFrame(bink), 1);
    EXPECT_NE(BinkWait(bink), 0);
    BinkGoto(bink, 3, 0);
    EXPECT_EQ(bink->FrameNum, 3u);
    EXPECT_EQ(BinkWait(bink), 0);
    BinkGoto(bink, 9, 0);
    EXPECT_EQ(bink->FrameNum, 3u);  // kept within the movie
    BinkSetVolume(bink, 0, 16384);
    const BinkMovie *movie = reinterpret_cast<const BinkMovie *>(bink);
    EXPECT_EQ(movie->volumeTrack, 0u);
    EXPECT_EQ(movie->volume, 16384);
    BinkClose(bink);
}

TEST_F(Binkw32MovieTest, CopiesAreClippedToTheMovieAndTheDestination) {
    HBINK bink = OpenBytes(BinkMovieEncode(5, 3, 2, Ramp));
    ASSERT_NE(bink, nullptr);
    unsigned char none[16] = {};
    EXPECT_EQ(BinkCopyToBufferRect(bink, none, 16, 1, 0, 0, 0, 0, 4, 1, BINK_SURFACE_32), 0);  // nothing decoded
    BinkNextFrame(bink);
    ASSERT_EQ(BinkDoFrame(bink), 1);
    struct Case {
        unsigned int pitchPixels, destinationHeight, destinationX, destinationY;
        unsigned int sourceX, sourceY, sourceWidth, sourceHeight, type;
        int result;
        unsigned int columns, rows;  // the movie block written at (destinationX, destinationY)
    };
    const Case cases[] = {
        {4, 4, 0, 0, 4, 2, 4, 4, BINK_SURFACE_32, 1, 1, 1},   // 0: a tile past the movie's corner
        {4, 4, 0, 0, 0, 0, 8, 8, BINK_SURFACE_32, 1, 4, 3},   // 1: wider than the destination's pitch
        {8, 2, 1, 0, 0, 0, 5, 3, BINK_SURFACE_32A, 1, 5, 2},  // 2: taller than the destination; alpha set
        {4, 4, 0, 0, 5, 0, 1, 1, BINK_SURFACE_32, 0, 0, 0},   // 3: starts past the movie
        {4, 4, 0, 0, 0, 0, 2, 2, 9, 0, 0, 0},                 // 4: a surface type not written
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        std::vector<std::uint32_t> out(c.pitchPixels * c.destinationHeight, 0xDEADBEEFu);
        EXPECT_EQ(BinkCopyToBufferRect(bink, out.data(), static_cast<int>(c.pitchPixels * 4), c.destinationHeight,
                                       c.destinationX, c.destinationY, c.sourceX, c.sourceY, c.sourceWidth,
                                       c.sourceHeight, c.type | BINK_COPY_ALL),
                  c.result)
            << "row " << i;
        for (unsigned int y = 0; y < c.destinationHeight; ++y) {
            for (unsigned int x = 0; x < c.pitchPixels; ++x) {
                const bool inside = x >= c.destinationX && x < c.destinationX + c.columns && y >= c.destinationY &&
                                    y < c.destinationY + c.rows;
                const std::uint32_t alpha = c.type == BINK_SURFACE_32A ? 0xFF000000u : 0;
                const std::uint32_t expected =
                    inside ? (Ramp(2, c.sourceX + x - c.destinationX, c.sourceY + y - c.destinationY) | alpha)
                           : 0xDEADBEEFu;
                ASSERT_EQ(out[y * c.pitchPixels + x], expected) << "row " << i << " at " << x << ", " << y;
            }
        }
    }
    BinkClose(bink);
}

#ifdef _WIN32
// The codec plays a movie's sound track through DirectSound at the volume
// the game sets: a 750 Hz tone at half volume reaches the mix at about half
// its level, and nothing of it plays before the volume is set.
TEST_F(Binkw32MovieTest, TheSoundTrackReachesTheMixAtTheVolumeSet) {
    if (!std::getenv("RZ_SOUND_CAPTURE")) GTEST_SKIP() << "no capture file (run through scripts/wine-run.sh)";
    BinkSetTestClock(previous);  // the sound plays in real time
    BinkMovieSound sound;
    sound.rate = 48000;
    sound.channels = 1;
    for (int i = 0; i < 48000; ++i) {
        // 64 samples a period: 750 Hz, peak 16000.
        const int phase = i % 64;
        sound.samples.push_back(static_cast<std::int16_t>((phase < 32 ? phase : 64 - phase) * 1000 - 16000));
    }
    const std::vector<std::uint8_t> bytes =
        BinkMovieEncode(4, 4, 30, [](unsigned int, unsigned int, unsigned int) { return 0u; }, &sound);
    ASSERT_NE(BinkSetSoundSystem(BinkOpenDirectSound, 0), 0);
    const std::size_t start = rztest::ReadSoundCapture().size();
    HBINK bink = OpenBytes(bytes);
    ASSERT_NE(bink, nullptr);
    ASSERT_NE(reinterpret_cast<BinkMovie *>(bink)->soundOutput, nullptr) << "no DirectSound buffer";
    Sleep(150);
    const float beforeVolume = rztest::LoudestCapturedSince(start);
    const std::size_t from = rztest::ReadSoundCapture().size();
    BinkSetVolume(bink, 0, 16384);
    Sleep(700);
    const std::vector<float> mix = rztest::ReadSoundCapture();
    BinkClose(bink);
    // The left channel from its first loud sample on, as long as it stays
    // loud (the track is a second long; the mix may hold less of it).
    const std::size_t frames = mix.size() / 2;
    std::size_t first = from / 2;
    while (first < frames && std::fabs(mix[2 * first]) < 0.01f) ++first;
    float loudest = 0.0f;
    int crossings = 0;
    std::size_t end = first;
    for (; end + 480 <= frames; end += 480) {
        float blockLoudest = 0.0f;
        for (std::size_t i = end; i < end + 480; ++i) {
            blockLoudest = std::fmax(blockLoudest, std::fabs(mix[2 * i]));
            if (i > first && (mix[2 * i] < 0.0f) != (mix[2 * i - 2] < 0.0f)) ++crossings;
        }
        if (blockLoudest < 0.05f) break;
        loudest = std::fmax(loudest, blockLoudest);
    }
    EXPECT_LT(beforeVolume, 0.01f) << "the track played before its volume was set";
    // Half of 16000 / 32768, give or take the mixer's rounding.
    EXPECT_GT(loudest, 0.2f);
    EXPECT_LT(loudest, 0.3f);
    // A quarter of a second at least, crossing zero 1500 times a second.
    ASSERT_GE(end - first, 12000u) << "less than a quarter of a second of the track in the mix";
    const double hertz = crossings / 2.0 / (static_cast<double>(end - first) / 48000.0);
    EXPECT_GT(hertz, 700.0);
    EXPECT_LT(hertz, 800.0);
}
#endif

} // namespace

