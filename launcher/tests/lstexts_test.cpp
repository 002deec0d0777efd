/*
 * Checks the launcher's translated texts, their use on a dialog and the names shown for input
 * bindings. Texts are looked up by row in the language held by the global LauncherLanguage, which
 * the tests set directly and the fixture puts back to 0. Localising runs against a fake dialog
 * that stores titles and labels in memory, so no window is needed. Binding names take the language
 * as an argument instead and do not depend on that global being set.
 */
#include "lstexts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace launcher {
namespace {

// A dialog with a fixed set of controls that records what it was given.
class FakeDialog : public LocalisableDialog {
  public:
    explicit FakeDialog(std::vector<std::int32_t> controls) {
        for (std::int32_t id : controls) {
            texts[id] = "placeholder";
        }
    }
    void SetTitle(const char *text) override { title = text; }
    // Uses find and not operator[], which would add the unknown control to the map and hide that
    // it was missing.
    bool SetControlText(std::int32_t controlId, const char *text) override {
        auto control = texts.find(controlId);
        if (control == texts.end()) {
            return false;
        }
        control->second = text;
        return true;
    }
    std::string title = "resource title";
    std::map<std::int32_t, std::string> texts;
};

// The language is global state, so a test that ends early must not pass its choice on to the next
// one.
class LauncherTextsTest : public ::testing::Test {
  protected:
    void TearDown() override { LauncherLanguage = 0; }
};

TEST_F(LauncherTextsTest, EveryLanguageHasEveryText) {
    for (int i = 0; i < LANGUAGE_TEXT_COUNT * LAUNCHER_TEXT_COUNT; ++i) {
        // ASSERT stops the test here, because the next line reads through the pointer.
        ASSERT_NE(LauncherTextTable[i], nullptr) << i;
        EXPECT_NE(LauncherTextTable[i][0], '\0') << i;
    }
}

TEST_F(LauncherTextsTest, TellingRowsInAllLanguages) {
    // Entries that pin the table's order in each language (a text lost or
    // doubled shifts everything after it) and its code page.
    struct Row {
        int index;
        // Null means the text is not checked in that language. The Spanish "gr\xE1" "ficos" is
        // split because f is a hex digit and would otherwise be taken into the escape.
        const char *texts[LANGUAGE_TEXT_COUNT];
    } const rows[] = {
        {0, {"Play game", "Jouer", "Spielen", "Gioca", "Jugar"}},
        {1, {"Graphics settings", "Param\xE8tres vid\xE9o", "Grafikeinstellungen", "Impostazioni video",
             "Configuraci\xF3n de gr\xE1" "ficos"}},
        {4, {"Language settings", "Param\xE8tres des dialogues", "Spracheinstellungen", "Lingua",
             "Configuraci\xF3n de idioma"}},
        {5,
         {"Select language", "Choix de la langue", "Sprache w\xE4hlen", "Seleziona la lingua", "Seleccionar idioma"}},
        {7, {"Exit", "Quitter", "Verlassen", "Esci", "Salir"}},
        {23, {"OK", "OK", "OK", "OK", "Aceptar"}},
        {24, {"Cancel", "Annuler", "Abbrechen", "Annulla", "Cancelar"}},
        {42, {"Mouse", "Souris", "Maus", "Mouse", "Rat\xF3n"}},
        {44, {"Move left", nullptr, nullptr, nullptr, nullptr}},
        {66, {"Take screenshot", nullptr, nullptr, nullptr, nullptr}},
        {73, {"To change the control assigned to an action, click on the corresponding button.", nullptr, nullptr,
              nullptr, nullptr}},
        {75, {"Disabled", "D\xE9sactiv\xE9", "Deaktiviert", "Disattivo", "Desactivado"}},
        {80, {"Mouse Wheel", "Mollette", "Tastenrad", "Tasto Scroller", "Bot\xF3n rueda"}},
    };
    for (const Row &row : rows) {
        for (int language = 0; language < LANGUAGE_TEXT_COUNT; ++language) {
            if (row.texts[language] == nullptr) {
                continue;
            }
            LauncherLanguage = language;
            EXPECT_STREQ(LauncherTextFor(row.index), row.texts[language]) << row.index << " in " << language;
        }
    }
    LauncherLanguage = 0;
    // Row 80 is the last one with a text. An index outside the table on either side gives an empty
    // string, not null.
    EXPECT_STREQ(LauncherTextFor(81), "");
    EXPECT_STREQ(LauncherTextFor(-1), "");
}

TEST_F(LauncherTextsTest, LocaliseFollowsTheLanguageAndSkipsMissingControls) {
    // The main dialog's buttons, with one row naming a control the dialog
    // lacks in the middle of the table.
    const TextBinding table[] = {{2000, TEXT_PLAY_GAME}, {9999, TEXT_GRAPHICS_SETTINGS}, {2002, TEXT_EXIT}, {0, -1}};
    FakeDialog dialog({2000, 2002, 2003});

    LauncherLanguage = 2;
    LocaliseTexts(dialog, TEXT_LANGUAGE_SETTINGS, table);
    EXPECT_EQ(dialog.title, "Spracheinstellungen");
    EXPECT_EQ(dialog.texts[2000], "Spielen");
    EXPECT_EQ(dialog.texts[2002], "Verlassen");
    // The dialog has 2003 but the table does not name it, so its text stays.
    EXPECT_EQ(dialog.texts[2003], "placeholder");
    EXPECT_EQ(dialog.texts.count(9999), 0u);

    LauncherLanguage = 0;
    // Row -1 means no title, yet the controls are still relabelled, here from German to English.
    LocaliseTexts(dialog, -1, table);
    EXPECT_EQ(dialog.title, "Spracheinstellungen"); // no title text: kept
    EXPECT_EQ(dialog.texts[2000], "Play game");
    EXPECT_EQ(dialog.texts[2002], "Exit");
}

TEST_F(LauncherTextsTest, BindingNames) {
    // The two devices use the high bits the other way round: 0x80 is a button for the mouse and an
    // axis for the joystick, 0x40 the reverse. Low bits count from zero and names from one, so
    // mouse 0x87 is button 8 and joystick 0x4F is button 16. With both bits set the axis wins:
    // joystick 0xC5 is axis 6. Codes that fit no input give "---".
    struct Case {
        bool joystick;
        std::uint32_t code;
        std::int32_t language;
        const char *expected;
    } const cases[] = {
        {false, 0x80, 0, "Button 1"},
        {false, 0x80, 4, "Bot\xF3n 1"},
        {false, 0x87, 1, "Touche 8"},
        {false, 0x40, 2, "X-Achse"},
        {false, 0x42, 3, "Tasto Scroller"},
        {false, 0, 0, "---"},
        {false, 0xC0, 0, "X Axis"}, // the axis bit is tested first
        {false, 0x43, 0, "---"},    // no fourth mouse axis
        {false, 0x88, 0, "---"},    // no ninth mouse button
        {false, 0x10, 0, "---"},
        {true, 0x80, 0, "Axis 1"},
        {true, 0x87, 2, "Achse 8"},
        {true, 0x4F, 0, "Button 16"},
        {true, 0x41, 4, "Bot\xF3n 2"},
        {true, 0x20, 1, "BMD G"},
        {true, 0x23, 3, "D-gi\xF9"},
        {true, 0x21, 2, "ST rechts"},
        {true, 0xC5, 0, "Axis 6"}, // the axis bit is tested first
        {true, 0x88, 0, "---"},    // no ninth axis
        {true, 0x24, 0, "---"},    // no fifth hat direction
        {true, 0x10, 0, "---"},
        {true, 0, 0, "---"},
    };
    for (const Case &c : cases) {
        const char *name = c.joystick ? JoystickBindingName(c.code, c.language) : MouseBindingName(c.code, c.language);
        EXPECT_STREQ(name, c.expected) << (c.joystick ? "joystick " : "mouse ") << std::hex << c.code;
    }
}

} // namespace
} // namespace launcher
