// settings.cfg reader: defaults without a file, the profile lookup rules,
// GUID text, and files cut short or full of garbage. Each test writes its
// own settings.cfg in the current directory (the reader's path).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fwsettings.h"

namespace {

// A fixture that lets each test start from no settings file and then read back only the bytes it
// wrote. WriteFile replaces the whole file, often several times in one test, so the reader has to
// pick up new contents on a later call. Binding tests build a full expected table with
// DefaultBindings, patch the entries their file sets and compare it with ReadBindings, so an entry
// changed by mistake fails too. Tests of single keys call SelectSettingsSection first, because the
// functions that read one value are given only a key.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { std::remove(GetSettingsFilePath()); }
    void TearDown() override { std::remove(GetSettingsFilePath()); }

    static void WriteFile(const std::string &bytes) {
        // Binary mode keeps the bytes exact on Windows, where text mode would turn each \n into
        // \r\n and spoil the cases about line ends and cut files.
        std::FILE *file = std::fopen(GetSettingsFilePath(), "wb");
        // A failed ASSERT here leaves only WriteFile, not the test that called it, which goes on
        // with whatever file there is.
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }

    // The bindings as they are without any file.
    static std::vector<std::int32_t> DefaultBindings() {
        // Entries without a built-in default, the GUID's among them, are expected to be 0.
        std::vector<std::int32_t> table(BINDING_TABLE_SIZE, 0);
        std::memcpy(&table[BINDING_KEYBOARD_FIRST], DefaultKeyboardBindings, sizeof DefaultKeyboardBindings);
        std::memcpy(&table[BINDING_MOUSE_FIRST], DefaultMouseBindings, sizeof DefaultMouseBindings);
        std::memcpy(&table[BINDING_JOYSTICK_FIRST], DefaultJoystickBindings, sizeof DefaultJoystickBindings);
        return table;
    }

    static std::vector<std::int32_t> ReadBindings() {
        // The odd fill value shows up in the comparison if the reader leaves an entry unwritten.
        std::vector<std::int32_t> table(BINDING_TABLE_SIZE, -12345);
        EXPECT_TRUE(ReadInputBindings(table.data()));
        return table;
    }
};

TEST_F(SettingsTest, PathIsTheCurrentDirectorysSettingsFile) {
    const std::string path = GetSettingsFilePath();
    // Also keeps the substr below in range: "settings.cfg" has 12 characters, and the path must
    // hold more than those and a separator.
    ASSERT_GT(path.size(), std::strlen("settings.cfg") + 1);
    EXPECT_EQ(path.substr(path.size() - 12), "settings.cfg");
    // Compares the two pointers, not the text, so a path rebuilt in another buffer would fail.
    EXPECT_EQ(GetSettingsFilePath(), GetSettingsFilePath()); // built once
}

// With no file the display reader returns false and 640 x 480 is not filled in, while the language
// and binding readers still succeed with their defaults.
TEST_F(SettingsTest, WithoutAFileEverythingIsDefault) {
    DisplaySettings display = {0, 0, 0};
    EXPECT_FALSE(ReadDisplaySettings(&display));
    EXPECT_EQ(display.width, 0);
    EXPECT_EQ(display.height, 0);
    EXPECT_EQ(display.windowed, 0);

    std::int32_t language = 3;
    EXPECT_TRUE(ReadLanguageSetting(&language));
    EXPECT_EQ(language, LANGUAGE_ENGLISH);

    EXPECT_EQ(ReadBindings(), DefaultBindings());
    // The expected table above is copied from these same arrays, so it can't notice a changed
    // default; fixed numbers pin a few entries.
    EXPECT_EQ(DefaultKeyboardBindings[0], 30);
    EXPECT_EQ(DefaultKeyboardBindings[22], 87);
    EXPECT_EQ(DefaultMouseBindings[8], 130);
    EXPECT_EQ(DefaultJoystickBindings[24], 72);
}

TEST_F(SettingsTest, ReadsEverySection) {
    WriteFile("[display]\r\nwidth=1024\r\nheight=768\r\nwindowed=1\r\n"
              "[language]\r\nlanguage=Italian\r\n"
              "[keyboard]\r\nk0=44\r\nk22=88\r\n"
              "[mouse]\r\nm9=3\r\n"
              "[joystick]\r\nguid={6F1D2B61-D5A0-11CF-BFC7-444553540000}\r\nj0=7\r\nj27=9\r\n");
    DisplaySettings display = {};
    ASSERT_TRUE(ReadDisplaySettings(&display));
    EXPECT_EQ(display.width, 1024);
    EXPECT_EQ(display.height, 768);
    EXPECT_EQ(display.windowed, 1);
    std::int32_t language = 0;
    ReadLanguageSetting(&language);
    EXPECT_EQ(language, LANGUAGE_ITALIAN);

    // Only the keys in the file are patched. k0 and k22 are the two ends of the keyboard range,
    // since the mouse entries start right after it at 23.
    std::vector<std::int32_t> expected = DefaultBindings();
    expected[0] = 44;
    expected[22] = 88;
    expected[BINDING_MOUSE_FIRST + 9] = 3;
    expected[BINDING_JOYSTICK_FIRST] = 7;
    expected[BINDING_JOYSTICK_FIRST + 27] = 9;
    // The first three groups of the text are numbers, while the last two groups are single bytes
    // in the order they are written.
    const SettingsGuid guid = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
    // The GUID's 16 bytes lie across four 32-bit entries of the table, so they are copied as raw
    // memory.
    std::memcpy(&expected[BINDING_GUID_FIRST], &guid, sizeof guid);
    EXPECT_EQ(ReadBindings(), expected);
}

// A file that exists is enough for success: the missing section gives 640 x 480, unlike the case
// with no file at all.
TEST_F(SettingsTest, DisplayDefaultsWhenTheFileLacksTheSection) {
    WriteFile("[mouse]\nm0=1\n");
    DisplaySettings display = {};
    ASSERT_TRUE(ReadDisplaySettings(&display));
    EXPECT_EQ(display.width, 640);
    EXPECT_EQ(display.height, 480);
    EXPECT_EQ(display.windowed, 0);
}

// Section, key and name match in any case, and blanks and quotes around the value are dropped. An
// unknown or empty name gives English and still counts as success.
TEST_F(SettingsTest, LanguageNames) {
    const struct {
        const char *line;
        std::int32_t index;
    } cases[] = {
        {"language=german", LANGUAGE_GERMAN},   {"language=Deutsch", LANGUAGE_ENGLISH},
        {"LANGUAGE = SPANISH ", LANGUAGE_SPANISH}, {"language=\"French\"", LANGUAGE_FRENCH},
        {"language=", LANGUAGE_ENGLISH},        {"language=Englishman", LANGUAGE_ENGLISH},
    };
    for (const auto &c : cases) {
        WriteFile(std::string("[Language]\n") + c.line + "\n");
        // No language has the index -1, so a reader that returns without storing a result fails.
        std::int32_t language = -1;
        EXPECT_TRUE(ReadLanguageSetting(&language));
        EXPECT_EQ(language, c.index) << c.line;
    }
}

// The default stands in for a missing key or an empty value only. Text that is present but has no
// leading digits reads as 0, and digits are read up to the first other character. 4294967297 is
// 2^32 + 1, which leaves 1 in 32 bits. An empty [keyboard] section does not end the search: a
// later one of the same name is still looked at.
TEST_F(SettingsTest, IntegerValues) {
    const struct {
        const char *file;
        std::int32_t value; // k0, default 30
    } cases[] = {
        {"[keyboard]\nk0=12\n", 12},
        {"[keyboard]\nk0=abc\n", 0},          // not a number
        {"[keyboard]\nk0=\n", 30},            // empty
        {"[keyboard]\nk0\n", 30},             // no value at all
        {"[keyboard]\nk1=12\n", 30},          // missing key
        {"[mouse]\nk0=12\n", 30},             // other section
        {"[ KEYBOARD ]\n  K0 =  -5  \n", -5}, // case and blanks
        {"[keyboard]\nk0=12x\n", 12},
        {"[keyboard]\nk0=4294967297\n", 1}, // wraps
        {"[keyboard]\n;k0=12\n", 30},         // comment
        {"[keyboard]\nk0=1\nk0=2\n", 1},      // first wins
        {"[keyboard]\n[mouse]\n[keyboard]\nk0=7", 7},
        {"\xEF\xBB\xBF[keyboard]\nk0=8\n", 8},
    };
    for (const auto &c : cases) {
        WriteFile(c.file);
        SelectSettingsSection("keyboard");
        EXPECT_EQ(ReadSettingsInt("k0", 30), c.value) << c.file;
    }
}

TEST_F(SettingsTest, StringsAreCutToTheBuffer) {
    WriteFile("[s]\nkey=  'quoted text'  \n");
    SelectSettingsSection("s");
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The size counts the terminating NUL: 5 leaves room for "quot" and the NUL in bytes 0 to 4,
    // so byte 5 must keep its fill.
    ReadSettingsString("key", buffer, 5);
    EXPECT_STREQ(buffer, "quot");
    EXPECT_EQ(buffer[5], 'x');
    // A size of 0 must write nothing, not even a NUL, so the q of the previous read stays.
    ReadSettingsString("key", buffer, 0);
    EXPECT_EQ(buffer[0], 'q');
    ReadSettingsString("missing", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
}

// Digits are taken from fixed places, and the characters at the brace and dash places are skipped
// unread. In "(FF?FFFFF!FFFF" the bytes are FF, ?F, FF and FF; the ? counts as 0, which gives
// 0xFF0FFFFF. In "{1Z-" the first byte is 16 + 35 = 51, or 0x33.
TEST_F(SettingsTest, GuidTextByPosition) {
    const struct {
        const char *text;
        SettingsGuid guid;
    } cases[] = {
        {"{00000000-0000-0000-0000-000000000000}", {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}},
        {"{0a1b2c3d-4e5f-6A7B-8C9D-aEbFcD0e1F2a}",
         {0x0A1B2C3D, 0x4E5F, 0x6A7B, {0x8C, 0x9D, 0xAE, 0xBF, 0xCD, 0x0E, 0x1F, 0x2A}}},
        {"{12}", {0x12000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}},     // short: the rest is 0
        {"{1Z-", {0x33000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}},     // Z is 35: 1 × 16 + 35
        {"(FF?FFFFF!FFFF", {0xFF0FFFFF, 0xFFFF, 0, {0, 0, 0, 0, 0, 0, 0, 0}}}, // no validation
    };
    for (const auto &c : cases) {
        WriteFile(std::string("[joystick]\nguid=") + c.text + "\n");
        SelectSettingsSection("joystick");
        SettingsGuid guid;
        // Fields the reader fails to set keep 0xEE and so differ from the zeros expected for short
        // text.
        std::memset(&guid, 0xEE, sizeof guid);
        EXPECT_TRUE(ReadSettingsGuid("guid", &guid));
        EXPECT_EQ(guid.data1, c.guid.data1) << c.text;
        EXPECT_EQ(guid.data2, c.guid.data2) << c.text;
        EXPECT_EQ(guid.data3, c.guid.data3) << c.text;
        EXPECT_EQ(std::memcmp(guid.data4, c.guid.data4, 8), 0) << c.text;
    }
}

// A file cut at every length: a key whose line is whole reads its value, a
// key cut inside its number reads the digits that are there, any other key
// its default; nothing reads past the data.
TEST_F(SettingsTest, TruncatedFiles) {
    const struct {
        const char *text;
        int binding; // index in the binding table, -1 for a header
    } lines[] = {
        {"[keyboard]\n", -1}, {"k0=100\n", 0}, {"k5=105\n", 5},  {"[mouse]\n", -1},
        {"m2=202\n", 25},     {"[joystick]\n", -1}, {"j3=303\n", 40}, {"j27=327\n", 64},
    };
    std::string full;
    for (const auto &l : lines) full += l.text;

    // Runs from the empty file up to and including the whole one.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        WriteFile(full.substr(0, cut));
        std::vector<std::int32_t> expected = DefaultBindings();
        size_t start = 0;
        for (const auto &l : lines) {
            const char *equals = std::strchr(l.text, '=');
            const size_t valueStart = equals != nullptr ? start + (equals - l.text) + 1 : 0;
            // At least one digit must be left, or the default holds and stoi would throw on empty
            // text. The k0 line starts at 11 and its value at 14: a cut at 14 leaves "k0=" and the
            // default, 15 reads 1, 16 reads 10, and 17 or more reads 100.
            if (l.binding >= 0 && cut > valueStart) {
                // The 1 taken off is the line's newline, which is not part of the number.
                const size_t valueEnd = std::min(cut, start + std::strlen(l.text) - 1);
                expected[l.binding] = std::stoi(full.substr(valueStart, valueEnd - valueStart));
            }
            start += std::strlen(l.text);
        }
        EXPECT_EQ(ReadBindings(), expected) << "cut at " << cut;
    }
}

TEST_F(SettingsTest, GarbageNeverCrashes) {
    std::string bytes;
    std::uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        // A fixed seed and wrapping unsigned arithmetic give the same bytes on every run, so a
        // failure can be repeated.
        x = x * 1103515245u + 12345u;
        const char pick[] = {'[', ']', '=', '\n', '\r', ' ', 'k', '0', '1', '\0', '"', '\''};
        // About a third of the bytes come from the characters the format gives a meaning to, so
        // that the noise also forms pieces of headers and keys.
        bytes += (x >> 16) % 3 == 0 ? pick[(x >> 8) % sizeof pick] : static_cast<char>(x >> 24);
    }
    WriteFile(bytes);
    ReadBindings();
    DisplaySettings display;
    // The file exists, so the call succeeds whatever is in it; the values themselves are not
    // checked.
    EXPECT_TRUE(ReadDisplaySettings(&display));
    std::int32_t language = -1;
    ReadLanguageSetting(&language);
    EXPECT_GE(language, 0);
    EXPECT_LE(language, 4);

    // A NUL inside a value ends the number; later lines still count.
    WriteFile(std::string("[keyboard]\nk0=5\0junk\nk1=[\nk2=7", 30) + "\n[\n=\n");
    // The text above is built with its length of 30, as the string would otherwise end at the NUL.
    // The [ in the value of k1 opens no section: k1 is text without digits and reads 0, and k2
    // still belongs to [keyboard].
    const std::vector<std::int32_t> table = ReadBindings();
    EXPECT_EQ(table[0], 5);
    EXPECT_EQ(table[1], 0);
    EXPECT_EQ(table[2], 7);
}

} // namespace
