// The launcher's settings logic over the four fixture files: no file, an
// empty one, the writers' defaults and a hand-edited edge file.
#include "lslauncher.h"

#include "lstestdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace launcher {
namespace {

// Each test starts and ends without a settings file, so nothing one test saved can reach the next.
class LauncherTest : public ::testing::Test {
  protected:
    void SetUp() override { lstest::RemovePath(GetSettingsFilePath()); }
    void TearDown() override { lstest::RemovePath(GetSettingsFilePath()); }
};

// Values chosen to differ from the defaults or strain the reader: eax=7 must come back as 1, and
// j4=4294967291 does not fit a signed 32-bit number, so its bits are expected back as -5.
const char kEdgeFile[] =
    "[language]\r\nlanguage=german\r\n[display]\r\nwidth=1280\r\nheight=1024\r\nwindowed=1\r\n"
    "[audio]\r\neax=7\r\n[keyboard]\r\nk0=1\r\n[mouse]\r\nm7=143\r\n"
    "[joystick]\r\nguid={00000000-0000-0000-0000-000000000000}\r\nj4=4294967291\r\n";

struct FixtureCase {
    const char *what;
    const char *file;  // null: no file
    DisplaySettings display;
    std::int32_t eax;
    // One sample slot from each device's block of the binding table.
    std::int32_t k0, m7, j4;
};

TEST_F(LauncherTest, StartUpReadsEveryFixtureAndWritesNoZeros) {
    // Writes untouched defaults and captures the bytes as a fixture. The string must outlive the
    // loop below, because case 2 keeps only a pointer into it.
    LauncherSettings defaults;
    LauncherSettingsInit(&defaults);
    LauncherWriteSettings(defaults, 0);
    const std::string writerDefaults = lstest::ReadFileBytes(GetSettingsFilePath());
    lstest::RemovePath(GetSettingsFilePath());

    const FixtureCase cases[] = {
        /* 0 */ {"no file", nullptr, {640, 480, 0}, 0, 30, 128, 128},
        /* 1 */ {"empty file", "", {640, 480, 0}, 0, 30, 128, 128},
        /* 2 */ {"writer's defaults", writerDefaults.c_str(), {640, 480, 0}, 0, 30, 128, 128},
        /* 3 */ {"edge file", kEdgeFile, {1280, 1024, 1}, 1, 1, 143, static_cast<std::int32_t>(4294967291u)},
    };
    for (const FixtureCase &c : cases) {
        SCOPED_TRACE(c.what);
        lstest::RemovePath(GetSettingsFilePath());
        // Null leaves the file absent, while "" creates an empty one, so cases 0 and 1 take
        // different paths to the same defaults.
        if (c.file) {
            lstest::WriteFileBytes(GetSettingsFilePath(), c.file);
        }
        LauncherSettings settings;
        LauncherSettingsInit(&settings);
        LauncherReadSettings(&settings);
        EXPECT_EQ(settings.display.width, c.display.width);
        EXPECT_EQ(settings.display.height, c.display.height);
        EXPECT_EQ(settings.display.windowed, c.display.windowed);
        EXPECT_EQ(settings.eax, c.eax);
        EXPECT_EQ(settings.bindings.entries[InputBindingTable::KEYBOARD_FIRST], c.k0);
        EXPECT_EQ(settings.bindings.entries[InputBindingTable::MOUSE_FIRST + 7], c.m7);
        EXPECT_EQ(settings.bindings.entries[InputBindingTable::JOYSTICK_FIRST + 4], c.j4);

        // Written back and read again: the same values (a stop after the
        // reads writes what was read).
        LauncherWriteSettings(settings, 2);
        LauncherSettings again;
        // Zeroed instead of initialised: the defaults 640, 30 and 128 can then only come from the
        // file or the reader, not from a preset struct.
        std::memset(&again, 0, sizeof again);
        LauncherReadSettings(&again);
        EXPECT_EQ(again.display.width, c.display.width);
        EXPECT_EQ(again.eax, c.eax);
        EXPECT_EQ(std::memcmp(&again.bindings, &settings.bindings, sizeof again.bindings), 0);
        // Starts at -1 so that the 2 passed to the writer above has to come from the file.
        std::int32_t language = -1;
        ReadLanguageSetting(&language);
        EXPECT_EQ(language, 2);
    }
}

TEST_F(LauncherTest, ResolutionChoicesAndVersionTest) {
    // Widths without a choice of their own, here 1280 and 0, fall back to index 0.
    const struct {
        std::int32_t width;
        int index;
    } widths[] = {{640, 0}, {800, 1}, {1024, 2}, {1280, 0}, {0, 0}};
    for (const auto &w : widths) {
        EXPECT_EQ(ResolutionIndexForWidth(w.width), w.index) << w.width;
    }
    DisplaySettings display = {1280, 1024, 1};
    ApplyResolution(&display, 2, false);
    EXPECT_EQ(display.width, 1024);
    EXPECT_EQ(display.height, 768);
    EXPECT_EQ(display.windowed, 0);
    // Index 7 is outside the choices and gives the 640 mode.
    ApplyResolution(&display, 7, false);
    EXPECT_EQ(display.width, 640);

    EXPECT_FALSE(DirectXVersionSufficient(true, 0x80100));
    EXPECT_TRUE(DirectXVersionSufficient(true, 0x90000));
    EXPECT_TRUE(DirectXVersionSufficient(true, 0x90003));
    // A false first argument fails even with a version that passes above.
    EXPECT_FALSE(DirectXVersionSufficient(false, 0x90003));
}

TEST_F(LauncherTest, GamePathFitsOrFails) {
    char path[GAME_PATH_ROOM];
    ASSERT_TRUE(BuildGamePath("C:\\games\\quellgate", path));
    EXPECT_STREQ(path, "C:\\games\\quellgate\\quellgatedemo.exe");
    // 18 is the length of "\quellgatedemo.exe". With the terminator taking one more, this
    // directory fills the buffer exactly.
    const std::string longest(GAME_PATH_ROOM - 1 - 18, 'a');
    EXPECT_TRUE(BuildGamePath(longest.c_str(), path));
    EXPECT_EQ(std::strlen(path), GAME_PATH_ROOM - 1);
    // One character more leaves no room for the terminator. The call then fails and empties the
    // buffer instead of leaving a truncated path.
    const std::string tooLong(GAME_PATH_ROOM - 18, 'a');
    EXPECT_FALSE(BuildGamePath(tooLong.c_str(), path));
    EXPECT_STREQ(path, "");
}

} // namespace
} // namespace launcher
