/*
 * Checks the settings writers and readers against a real file, and the joystick tables and GUID
 * lookup in memory. The file tests call a writer, then look at single keys through the profile
 * reader or compare the whole text, which also pins section order and line breaks. They share one
 * path, taken from the current directory at first use, so the fixture deletes that file around
 * each test. The test directory must already be current when the path is first asked for.
 */
#include "lssettings.h"

#include "lsprofile.h"
#include "lstestdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace launcher {
namespace {

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { lstest::RemovePath(GetSettingsFilePath()); }
    void TearDown() override { lstest::RemovePath(GetSettingsFilePath()); }

    // The "<missing>" default tells an absent key from one with an empty value. The longest value
    // read here, a GUID in braces, has 38 characters and fits the buffer.
    static std::string Value(const char *section, const char *key) {
        char buffer[64];
        ProfileReadString(GetSettingsFilePath(), section, key, "<missing>", buffer, sizeof buffer);
        return buffer;
    }
    static std::string FileText() { return lstest::ReadFileBytes(GetSettingsFilePath()); }
};

const SettingsGuid kP5 = ProductJoystickDefaults[4].product;

TEST_F(SettingsTest, PathIsTheCurrentDirectoryAtFirstUse) {
    // TestDirectory() ends in a separator, so the file name can be appended directly.
    EXPECT_EQ(std::string(GetSettingsFilePath()), lstest::TestDirectory() + "settings.cfg");
    EXPECT_FALSE(SettingsFileExists());
    // Writing a single value is enough to create the file.
    SettingsWriteAudio(0);
    EXPECT_TRUE(SettingsFileExists());
}

TEST_F(SettingsTest, DisplayLanguageAndAudioWriters) {
    EXPECT_TRUE(SettingsWriteDisplay(DisplaySettings{800, 600, 1}));
    EXPECT_EQ(FileText(), "[display]\r\nwidth=800\r\nheight=600\r\nwindowed=1\r\n");

    for (std::int32_t language = 0; language < LANGUAGE_COUNT; ++language) {
        EXPECT_TRUE(SettingsWriteLanguage(language));
        EXPECT_EQ(Value("language", "language"), LanguageNames[language]);
    }
    // An index that names no language must not read past the names.
    SettingsWriteLanguage(5);
    EXPECT_EQ(Value("language", "language"), "English");
    SettingsWriteLanguage(-1);
    EXPECT_EQ(Value("language", "language"), "English");

    // The writer itself reduces 7 to 1, so the file holds only the reduced value.
    EXPECT_TRUE(SettingsWriteAudio(7));
    EXPECT_EQ(Value("audio", "eax"), "1");
    std::int32_t eax = -1;
    EXPECT_TRUE(SettingsReadAudio(&eax));
    EXPECT_EQ(eax, 1);
    SettingsWriteAudio(0);
    EXPECT_TRUE(SettingsReadAudio(&eax));
    EXPECT_EQ(eax, 0);

    // The sections written one after the other, the display first.
    EXPECT_EQ(FileText(), "[display]\r\nwidth=800\r\nheight=600\r\nwindowed=1\r\n"
                          "[language]\r\nlanguage=English\r\n"
                          "[audio]\r\neax=0\r\n");
}

TEST_F(SettingsTest, ReadAudioDefaultsAndTurnsAnyNonzeroIntoOne) {
    // -1 is not a value the reader should return, so a call that leaves the variable untouched
    // shows up.
    std::int32_t eax = -1;
    EXPECT_TRUE(SettingsReadAudio(&eax)); // no file
    EXPECT_EQ(eax, 0);
    struct Case {
        const char *text;
        std::int32_t expected;
    } const cases[] = {
        {"[audio]\neax=5\n", 1}, {"[audio]\neax=-1\n", 1}, {"[audio]\neax=0\n", 0},
        {"[audio]\neax=\n", 0},  {"[audio]\neax", 0},      {"[AUDIO]\r\nEAX = 1", 1},
    };
    for (const Case &c : cases) {
        lstest::WriteFileBytes(GetSettingsFilePath(), c.text);
        EXPECT_TRUE(SettingsReadAudio(&eax));
        EXPECT_EQ(eax, c.expected) << c.text;
    }
}

TEST_F(SettingsTest, ControlsAreWrittenInDecimalWithTheGuidInUpperCase) {
    InputBindingTable table;
    DefaultInputBindings(&table);
    SetBindingTableGuid(&table, kP5);
    // KEY_FIRE is slot 13, so this value is looked up as k13 below. Printed as signed it would
    // read -1 instead of 4294967295.
    table.entries[InputBindingTable::KEYBOARD_FIRST + KEY_FIRE] = 0xFFFFFFFF; // written unsigned
    EXPECT_TRUE(SettingsWriteControls(table));

    const std::string text = FileText();
    const std::size_t keyboard = text.find("[keyboard]");
    const std::size_t mouse = text.find("[mouse]");
    // Searching for the header and the key together also proves that guid is the first line of its
    // section.
    const std::size_t joystick = text.find("[joystick]\r\nguid=");
    EXPECT_EQ(keyboard, 0u);
    EXPECT_LT(keyboard, mouse);
    EXPECT_LT(mouse, joystick);
    // An unbound slot still gets a line, with code 0, instead of being left out.
    EXPECT_NE(text.find("j0=0\r\n"), std::string::npos);

    struct Case {
        const char *section;
        const char *key;
        const char *expected;
    } const cases[] = {
        {"keyboard", "k0", "30"},   {"keyboard", "k13", "4294967295"}, {"keyboard", "k22", "87"},
        {"mouse", "m0", "64"},      {"mouse", "m7", "128"},            {"mouse", "m9", "0"},
        {"joystick", "guid", "{0289045E-0000-0000-0000-504944564944}"},
        {"joystick", "j4", "128"},  {"joystick", "j19", "33"},         {"joystick", "j27", "0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Value(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }

    // Writing again replaces every key in place.
    const SettingsGuid other{0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    SetBindingTableGuid(&table, other);
    table.entries[InputBindingTable::MOUSE_FIRST + MOUSE_FIRE] = 0;
    SettingsWriteControls(table);
    EXPECT_EQ(Value("joystick", "guid"), "{01234567-89AB-CDEF-FEDC-BA9876543210}");
    EXPECT_EQ(Value("mouse", "m7"), "0");
    const std::string again = FileText();
    // First and last match coincide only if the key occurs once. The leading line break ties the
    // match to the start of a line.
    EXPECT_EQ(again.find("\nm7="), again.rfind("\nm7="));
    EXPECT_EQ(again.find("\nguid="), again.rfind("\nguid="));
}

TEST_F(SettingsTest, WritersKeepTheRestOfAnExistingFile) {
    // Only width exists beforehand, so it changes in place and keeps its bare \n. The two new keys
    // go after extra=keep, before [mine], and bring \r\n.
    lstest::WriteFileBytes(GetSettingsFilePath(), "; edited by hand\n[display]\nwidth=1024\nextra=keep\n[mine]\nx=y\n");
    SettingsWriteDisplay(DisplaySettings{640, 480, 0});
    EXPECT_EQ(FileText(), "; edited by hand\n[display]\nwidth=640\nextra=keep\nheight=480\r\nwindowed=0\r\n"
                          "[mine]\nx=y\n");
}

TEST_F(SettingsTest, HexByteTextUsesOneSharedBuffer) {
    const char *first = HexByteText(0x0A);
    EXPECT_STREQ(first, "0A");
    EXPECT_STREQ(HexByteText(0xF5), "F5");
    // Compares addresses, not text. The third call overwrites what first points to, so a caller
    // must use or copy one result before asking for the next.
    EXPECT_EQ(first, HexByteText(0x00));
    EXPECT_STREQ(first, "00");
}

TEST_F(SettingsTest, JoystickDefaultsByProduct) {
    // Structure every table shares: movement on the first stick, the digital
    // move and aim slots unbound, and every code of the slot's kind.
    for (const ProductJoystickTable &product : ProductJoystickDefaults) {
        const std::int32_t *codes = product.bindings;
        for (int slot = 0; slot < JOYSTICK_BINDING_COUNT; ++slot) {
            const std::int32_t code = codes[slot];
            // Code 0 means unbound and has no kind to compare.
            if (code == 0) {
                continue;
            }
            // The axis bit must be set exactly on the analogue slots: an axis code in a digital
            // slot, or a button code in an analogue one, fails here.
            EXPECT_EQ((code & JOYSTICK_CODE_AXIS) != 0, IsAnalogueJoystickSlot(slot))
                << std::hex << product.product.data1 << " j" << std::dec << slot;
        }
        EXPECT_EQ(codes[JOY_MOVE_HORIZONTALLY_ANALOG], 0x80);
        EXPECT_EQ(codes[JOY_MOVE_VERTICALLY_ANALOG], 0x81);
        // The lookup hands back the product's own table, not a copy, so the pointers must match.
        EXPECT_EQ(JoystickDefaultsForProduct(product.product), codes);
    }
    // P3 equals the generic table and P6 equals P5.
    const std::size_t tableSize = sizeof GenericJoystickBindings;
    // These are separate arrays with equal content, hence a comparison of bytes and not of
    // addresses.
    EXPECT_EQ(std::memcmp(ProductJoystickDefaults[2].bindings, GenericJoystickBindings, tableSize), 0);
    EXPECT_EQ(std::memcmp(ProductJoystickDefaults[5].bindings, ProductJoystickDefaults[4].bindings, tableSize), 0);
    // Rows where the products differ most: P4's buttons for weapon and
    // grenade cycling, P5's analogue triggers.
    const std::int32_t *p4 = ProductJoystickDefaults[3].bindings;
    // In joystick codes 0x40 marks a button and the low bits count from zero, so 0x4D is button 14
    // and 0x4E is button 15.
    EXPECT_EQ(p4[JOY_NEXT_WEAPON], 0x4D);
    EXPECT_EQ(p4[JOY_PREVIOUS_GRENADE], 0x4E);
    const std::int32_t *p5 = JoystickDefaultsForProduct(kP5);
    EXPECT_EQ(p5[JOY_CROUCH_ANALOG], 0x82);
    EXPECT_EQ(p5[JOY_FIRE_ANALOG], 0x83);
    // Crouch sits on an axis for this product, so its digital slot stays unbound.
    EXPECT_EQ(p5[JOY_CROUCH], 0);

    // Unknown products, no controller, and a GUID differing in one byte of
    // its tail get the generic table.
    SettingsGuid nearly = kP5;
    // Flipping one bit of the last byte shows that the lookup compares the GUID to its end.
    nearly.data4[7] ^= 1;
    EXPECT_EQ(JoystickDefaultsForProduct(nearly), GenericJoystickBindings);
    EXPECT_EQ(JoystickDefaultsForProduct(SettingsGuid{}), GenericJoystickBindings);
    EXPECT_EQ(GenericJoystickBindings[JOY_NEXT_WEAPON], 0x21); // hat right
}

} // namespace
} // namespace launcher
