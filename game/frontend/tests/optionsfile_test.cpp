// The "Saves" file layer and the options file: what a load takes from files
// of every size, what a save writes, that a failed write leaves the old
// file byte for byte, and the reader under failing allocations. The tests
// run in a folder of their own on the system's files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fwmath.h"
#include "fwtestfixture.h"
#include "gameoptions.h"
#include "gamesound.h"
#include "optionsfile.h"
#include "savefile.h"
#include "userpreference.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest byte first whatever the machine's own order, so 132 becomes 84 00 00 00. The
// vector must already reach to at + 3, as nothing is grown here.
void Put32(Bytes &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Copies the float's bits rather than converting its value: 0.25f is 0x3E800000 and is stored as
// 00 00 80 3E.
void PutFloat(Bytes &b, std::size_t at, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    Put32(b, at, u);
}

// A 132-byte options file built byte by byte: every 32-bit field holds a
// value other than its default, the button codes 0x0101 × (k + 1).
Bytes GoldenOptionsFile() {
    Bytes b(132, 0);
    // The length word counts the whole file, itself included: 4 bytes plus a payload of 128.
    Put32(b, 0, 132);
    // The payload starts after the length word; the offsets added to p are offsets within the
    // options block.
    const std::size_t p = 4;
    Put32(b, p + 0x00, 1);            // first look flag
    Put32(b, p + 0x04, 1);            // second look flag
    Put32(b, p + 0x08, 1);            // cover option (not restored)
    Put32(b, p + 0x0C, 2);            // hero option index (not restored)
    PutFloat(b, p + 0x10, 0.25f);     // effects volume
    PutFloat(b, p + 0x14, 0.75f);     // music volume
    Put32(b, p + 0x18, 3);            // music track (not restored)
    PutFloat(b, p + 0x1C, 0.125f);    // brightness
    Put32(b, p + 0x24, 0);            // vibration off
    PutFloat(b, p + 0x28, 0.7f);      // stick sensitivity
    Put32(b, p + 0x30, 0);            // frame-rate display (not restored)
    Put32(b, p + 0x34, 1);            // GPS (not restored)
    Put32(b, p + 0x40, 1);            // hard flag (kept from the running game)
    Put32(b, p + 0x58, 1);            // crosshair option
    for (int k = 0; k < 13; ++k) {  // the pad masks of command values 1 to 13
        // Two bytes a code, low byte first. Entry 0 of the table is skipped, and the last code (k
        // = 12) lies at 0x7C and 0x7D of the payload, inside its 128 bytes.
        b[p + 0x64 + 2 * k] = static_cast<std::uint8_t>(UserPreferenceButtonCodes[k + 1]);
        b[p + 0x65 + 2 * k] = static_cast<std::uint8_t>(UserPreferenceButtonCodes[k + 1] >> 8);
    }
    return b;
}

class OptionsFileTest : public ::testing::Test {
protected:
    // Puts the global options and file functions into a known state, then moves into an empty
    // folder named after the test. The "Saves" path is relative, so the current folder decides
    // which files are touched.
    void SetUp() override {
        GameOptions = GameOptionsBuiltIn;
        GameOptionsDefaults = GameOptionsBuiltIn;
        SavesFiles = SavesSystemFileOps();
        home_ = fs::current_path();
        folder_ = fs::temp_directory_path() /
                  ("qg_optionsfile_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    // Undoes the globals even when a test stopped early with failing file functions installed. The
    // current folder is left before it is removed, since Windows refuses to delete a folder in
    // use.
    void TearDown() override {
        SavesFiles = SavesSystemFileOps();
        GameOptions = GameOptionsBuiltIn;
        GameOptionsDefaults = GameOptionsBuiltIn;
        // Loading options sets the sounds' gain, which would otherwise carry over into later
        // tests.
        SoundSetMasterGain(1.0f);
        fs::current_path(home_);
        std::error_code ignored;
        // The error code form does not throw, so a folder that cannot be removed does not fail the
        // test.
        fs::remove_all(folder_, ignored);
    }
    // Writes through the standard streams, not through the save layer, so the input does not
    // depend on the code under test.
    static void WriteFile(const char *name, const Bytes &bytes) {
        fs::create_directories("Saves");
        std::ofstream out(fs::path("Saves") / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that is missing or empty gives an empty vector.
    static Bytes ReadFile(const char *name) {
        std::ifstream in(fs::path("Saves") / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path home_;
    fs::path folder_;
};

TEST_F(OptionsFileTest, LoadTakesTheListedFieldsOfAGoodFileOnly) {
    WriteFile("quellg.cfg", GoldenOptionsFile());
    // The file holds 1 here, so a 0 after the load shows that the running game's flag was kept.
    GameOptions.hardDifficulty = 0;
    EXPECT_EQ(GameOptionsLoad(), 1);
    EXPECT_EQ(SaveFileFailReason, SAVE_FILE_OK);
    EXPECT_EQ(GameOptions.lookInvertVertical, 1);
    EXPECT_EQ(GameOptions.lookInvertHorizontal, 1);
    EXPECT_FLOAT_EQ(GameOptions.effectsVolume, 0.25f);
    EXPECT_FLOAT_EQ(SoundGetMasterGain(), 0.25f) << "the effects volume is the sounds' gain at once";
    EXPECT_FLOAT_EQ(GameOptions.musicVolume, 0.75f);
    EXPECT_FLOAT_EQ(GameOptions.brightness, 0.125f);
    EXPECT_EQ(GameOptions.vibration, 0);
    EXPECT_FLOAT_EQ(GameOptions.stickSensitivity, 0.7f);
    EXPECT_EQ(GameOptions.crosshairOption, 1);
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(GameOptions.buttonCodes[k], UserPreferenceButtonCodes[k + 1]) << k;
    }
    // Not taken back: these keep their defaults, the hard flag its value.
    EXPECT_EQ(GameOptions.coverCamera, 0);
    EXPECT_EQ(GameOptions.cameraFraming, 0);
    EXPECT_EQ(GameOptions.musicTrack, 0);
    // The default is 1 and the file holds 0, so a value taken from the file would show.
    EXPECT_EQ(GameOptions.showFrameRate, 1);
    EXPECT_EQ(GameOptions.showGps, 0);
    EXPECT_EQ(GameOptions.hardDifficulty, 0);
}

// The result and the reason are separate answers. A missing file gives 1, since the defaults will
// do, but its reason is still "not opened". A file whose length word agrees with its size is read
// even if the payload is not 128 bytes (127 or 0 here): that gives 1 as well, with the defaults. A
// length that disagrees, as 132 against 140, or a payload over 4096 bytes gives 0.
TEST_F(OptionsFileTest, FilesOfEverySizeGiveTheirResult) {
    struct Row {
        const char *what;
        bool present;
        std::size_t size;
        std::uint32_t lengthWord;  // written when the file has four bytes or more
        int result;
        std::int32_t reason;
    };
    const Row rows[] = {
        /* 0 */ {"missing", false, 0, 0, 1, SAVE_FILE_NOT_OPENED},
        /* 1 */ {"length 0x84, size 140", true, 140, 0x84, 0, SAVE_FILE_REJECTED},
        /* 2 */ {"payload 127", true, 131, 131, 1, SAVE_FILE_OK},
        /* 3 */ {"empty", true, 0, 0, 0, SAVE_FILE_REJECTED},
        /* 4 */ {"3 bytes", true, 3, 0, 0, SAVE_FILE_REJECTED},
        /* 5 */ {"length word 2", true, 4, 2, 0, SAVE_FILE_REJECTED},
        /* 6 */ {"payload above 4 KB", true, 4 + 4097, 4 + 4097, 0, SAVE_FILE_REJECTED},
        /* 7 */ {"payload 0", true, 4, 4, 1, SAVE_FILE_OK},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        fs::remove_all("Saves");
        if (r.present) {
            // The filler differs from the defaults, so bytes wrongly taken over would show in the
            // comparison.
            Bytes b(r.size, 0x5A);
            if (r.size >= 4) {
                Put32(b, 0, r.lengthWord);
            }
            WriteFile("quellg.cfg", b);
        }
        GameOptions = GameOptionsBuiltIn;
        // Both values differ from the built-in ones: the hard flag must survive every load, while
        // the music volume must go back to its default, even when the file is refused.
        GameOptions.hardDifficulty = 1;
        GameOptions.musicVolume = 0.1f;
        EXPECT_EQ(GameOptionsLoad(), r.result) << i << " " << r.what;
        EXPECT_EQ(SaveFileFailReason, r.reason) << i << " " << r.what;
        GameOptionsBlock expected = GameOptionsBuiltIn;
        expected.hardDifficulty = 1;
        EXPECT_EQ(std::memcmp(&GameOptions, &expected, sizeof expected), 0) << i << " " << r.what;
    }
}

TEST_F(OptionsFileTest, AnOversizedPayloadIsRefusedBeforeAnyAllocation) {
    Bytes b(4 + 5000, 0);
    // The length word is correct, so the size limit alone is the ground for refusing the file.
    Put32(b, 0, static_cast<std::uint32_t>(b.size()));
    WriteFile("big.sav", b);
    // Static, so that the gate below can reach it without a capture; it is set to zero separately
    // because a static is initialised only once.
    static int asked;
    asked = 0;
    MemAllocGate = [](std::size_t) {
        ++asked;
        // Lets every allocation through: the gate only counts them.
        return true;
    };
    std::uint32_t size = 99;
    void *payload = SaveFileRead("big.sav", &size);
    MemAllocGate = nullptr;
    EXPECT_EQ(payload, nullptr);
    EXPECT_EQ(asked, 0);
    // A refused read leaves the caller's size as it was.
    EXPECT_EQ(size, 99u);
}

// Values that are not finite fall back to the default (volume 1.0, sensitivity 0.4), while finite
// ones are clamped to the nearest end of the range: a volume of -3 becomes 0 and 2 becomes 1. A
// flag other than zero becomes 1.
TEST_F(OptionsFileTest, LoadedValuesAreBroughtIntoRange) {
    struct Row {
        float volume;
        float sensitivity;
        std::uint32_t flag;
        float expectedVolume;
        float expectedSensitivity;
        std::int32_t expectedFlag;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        /* 0 */ {nan, nan, 7, 1.0f, 0.4f, 1},
        /* 1 */ {inf, -inf, 0xFFFFFFFFu, 1.0f, 0.4f, 1},
        /* 2 */ {-3.0f, 50.0f, 0, 0.0f, kStickSensitivityMax, 0},
        /* 3 */ {2.0f, 0.0f, 1, 1.0f, kStickSensitivityMin, 1},
        /* 4 */ {0.5f, 0.6f, 0, 0.5f, 0.6f, 0},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        Bytes b = GoldenOptionsFile();
        PutFloat(b, 4 + 0x10, rows[i].volume);
        PutFloat(b, 4 + 0x14, rows[i].volume);
        PutFloat(b, 4 + 0x1C, rows[i].volume);
        PutFloat(b, 4 + 0x28, rows[i].sensitivity);
        Put32(b, 4 + 0x00, rows[i].flag);
        Put32(b, 4 + 0x24, rows[i].flag);
        WriteFile("quellg.cfg", b);
        ASSERT_EQ(GameOptionsLoad(), 1) << i;
        EXPECT_EQ(GameOptions.effectsVolume, rows[i].expectedVolume) << i;
        EXPECT_EQ(GameOptions.musicVolume, rows[i].expectedVolume) << i;
        // Brightness falls back to its own default.
        EXPECT_EQ(GameOptions.brightness, std::isfinite(rows[i].volume) ? rows[i].expectedVolume : 0.5f) << i;
        EXPECT_EQ(GameOptions.stickSensitivity, rows[i].expectedSensitivity) << i;
        EXPECT_EQ(GameOptions.lookInvertVertical, rows[i].expectedFlag) << i;
        EXPECT_EQ(GameOptions.vibration, rows[i].expectedFlag) << i;
    }
}

// Saving and loading are not mirror images: the save writes the whole block, but the load leaves
// out some fields, such as the music track.
TEST_F(OptionsFileTest, SaveWritesTheWholeBlockAndLoadKeepsTheRunningHardFlag) {
    GameOptions.hardDifficulty = 1;
    GameOptions.musicTrack = 3;
    GameOptions.musicVolume = 0.5f;
    GameOptions.buttonCodes[12] = 0x0800;
    ASSERT_EQ(GameOptionsSave(), 1);
    const Bytes file = ReadFile("quellg.cfg");
    ASSERT_EQ(file.size(), 132u);
    // 0x84 is 132, the size of the whole file.
    const Bytes head = {0x84, 0, 0, 0};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
    EXPECT_EQ(file[4 + 0x40], 1);     // hard flag written
    EXPECT_EQ(file[4 + 0x18], 3);     // music track written
    EXPECT_EQ(file[4 + 0x7C], 0x00);  // last button code, little-endian
    EXPECT_EQ(file[4 + 0x7D], 0x08);
    // The save goes through a temporary file that then replaces the real one, so none may be left
    // behind.
    EXPECT_FALSE(fs::exists(fs::path("Saves") / SaveFileTempName));

    // Memory is reset first, so that the values found after the load can only have come from the
    // file.
    GameOptions = GameOptionsBuiltIn;
    ASSERT_EQ(GameOptionsLoad(), 1);
    EXPECT_EQ(GameOptions.hardDifficulty, 0);
    EXPECT_EQ(GameOptions.musicTrack, 0);
    EXPECT_FLOAT_EQ(GameOptions.musicVolume, 0.5f);
    EXPECT_EQ(GameOptions.buttonCodes[12], 0x0800);
}

// A loaded button code that no level data could choose (two buttons, bits
// no button has) falls back to the defaults' code, the level's choice.
TEST_F(OptionsFileTest, LoadedButtonCodesAreOnesTheLevelCouldChoose) {
    struct Row {
        std::uint16_t stored;
        std::uint16_t loaded;
    };
    // A single button (0x0040) and no button at all (0) are kept. Two bits together, or all of
    // them, give the default's code.
    const Row rows[] = {
        /* 0 */ {0x0040, 0x0040},
        /* 1 */ {0x0000, 0x0000},
        /* 2 */ {0x0101, 0x0004},
        /* 3 */ {0xFFFF, 0x0004},
        /* 4 */ {0x0002 | 0x0800, 0x0004},
    };
    // The defaults get a code of their own here, so the fallback can be told apart from the stored
    // values.
    GameOptionsDefaults.buttonCodes[3] = 0x0004;
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        Bytes b = GoldenOptionsFile();
        // Code 3 lies 2 × 3 = 6 bytes into the table of codes.
        b[4 + 0x64 + 6] = static_cast<std::uint8_t>(rows[i].stored);
        b[4 + 0x65 + 6] = static_cast<std::uint8_t>(rows[i].stored >> 8);
        WriteFile("quellg.cfg", b);
        ASSERT_EQ(GameOptionsLoad(), 1) << i;
        EXPECT_EQ(GameOptions.buttonCodes[3], rows[i].loaded) << i;
        // The neighbouring code still comes from the file: one bad code does not discard the rest.
        EXPECT_EQ(GameOptions.buttonCodes[4], UserPreferenceButtonCodes[5]) << i;
    }
}

// Writes that stop short, a flush, a close or a replacement that fails:
// each reports 0, removes its temporary file and leaves the old file as it
// was, byte for byte.
TEST_F(OptionsFileTest, AFailedWriteLeavesTheOldFileByteIdentical) {
    const Bytes old = GoldenOptionsFile();
    enum Fault { SHORT_LENGTH_WORD, SHORT_PAYLOAD, FAILED_FLUSH, FAILED_CLOSE, FAILED_REPLACE, NO_FILE };
    for (const Fault fault : {SHORT_LENGTH_WORD, SHORT_PAYLOAD, FAILED_FLUSH, FAILED_CLOSE, FAILED_REPLACE, NO_FILE}) {
        WriteFile("quellg.cfg", old);
        // Static, because the replaced file functions are lambdas without captures and have to see
        // which fault is on.
        static Fault active;
        active = fault;
        SavesFiles = SavesSystemFileOps();
        SavesFiles.write = [](void *file, const void *data, std::size_t count) -> std::size_t {
            // The length word and the payload are told apart by their sizes, which relies on the
            // save writing them in two calls. The cut write really stores one byte less and
            // reports that count, as a full disk might.
            const bool cut = (active == SHORT_LENGTH_WORD && count == 4) || (active == SHORT_PAYLOAD && count > 4);
            return SavesSystemFileOps().write(file, data, cut ? count - 1 : count);
        };
        SavesFiles.flush = [](void *file) { return active != FAILED_FLUSH && SavesSystemFileOps().flush(file); };
        // The file is really closed before the failure is reported; otherwise the handle would
        // stay open and could block the removal of the temporary file.
        SavesFiles.close = [](void *file) { return SavesSystemFileOps().close(file) && active != FAILED_CLOSE; };
        SavesFiles.replace = [](const char *from, const char *to) {
            return active != FAILED_REPLACE && SavesSystemFileOps().replace(from, to);
        };
        SavesFiles.create = [](const char *name) {
            return active == NO_FILE ? nullptr : SavesSystemFileOps().create(name);
        };
        // The old file holds 0.75 here, so a save that got through would change its bytes.
        GameOptions.musicVolume = 0.3f;
        EXPECT_EQ(GameOptionsSave(), 0) << fault;
        // The system's functions come back before the checks, and so that the next round can start
        // afresh.
        SavesFiles = SavesSystemFileOps();
        EXPECT_EQ(ReadFile("quellg.cfg"), old) << fault;
        EXPECT_FALSE(fs::exists(fs::path("Saves") / SaveFileTempName)) << fault;
    }
    // Writing over a longer file leaves nothing of its tail.
    Bytes longer(300, 0x77);
    // The longer file's length word is made to agree with its 300 bytes.
    Put32(longer, 0, 300);
    WriteFile("quellg.cfg", longer);
    ASSERT_EQ(GameOptionsSave(), 1);
    EXPECT_EQ(ReadFile("quellg.cfg").size(), 132u);
}

TEST_F(OptionsFileTest, ReadingUnderFailingAllocationsEndsCleanly) {
    WriteFile("qg1.sav", GoldenOptionsFile());
    const long before = MemLiveBlocks;
    fwtest::OutOfMemorySweep([&] {
        std::uint32_t size = 0;
        void *payload = SaveFileRead("qg1.sav", &size);
        if (!payload) {
            // Running out of memory gives the same reason as a malformed file, so callers cannot
            // tell the two apart by it.
            EXPECT_EQ(SaveFileFailReason, SAVE_FILE_REJECTED);
            return false;
        }
        // The size handed back is the payload's, 132 less the 4 bytes of the length word.
        EXPECT_EQ(size, 128u);
        // The payload belongs to the caller, who frees it with MemFree.
        MemFree(payload);
        return true;
    });
    // Checked once after the whole sweep: neither the failed attempts nor the one that succeeded
    // may leave a block behind.
    EXPECT_EQ(MemLiveBlocks, before);
}

} // namespace
