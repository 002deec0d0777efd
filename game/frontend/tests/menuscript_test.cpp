// Menu scripts read into pages: where a section starts and ends, labels and
// their keywords, the counts that labels holding keywords throw off, page
// settings, widths, deleting by tag, the cursor, and reading with failing
// allocations.
#include <gtest/gtest.h>

#include <string>

#include "fwmath.h"
#include "fwtestfixture.h"
#include "hudfont.h"
#include "menuscript.h"

namespace {

// Reads short scripts into one page and checks the items, counts and settings that result, then
// runs layout, deletion and cursor stepping on their own. Each test goes through Read, which
// presets the rolling menu type, so a list type afterwards must come from the script. The page
// owns its items and is reused by several reads within a test. TearDown frees it after each test,
// also when a test has already freed it or read nothing.
class MenuScriptTest : public ::testing::Test {
protected:
    void TearDown() override { MenuPageFreeItems(&page); }
    void Read(const char *text, const char *name) {
        page.menuType = MENU_PAGE_ROLLING;
        MenuScriptReadSection(text, name, &page);
    }
    MenuPage page = {};
};

TEST_F(MenuScriptTest, ASectionGivesItsItemsAndPageSettings) {
    const char *script =
        "# the title menu\n"
        "AE_MAIN\n"
        "-menuID 7   -menuType list\n"
        "-label  Start game\n"
        "-exit\n"
        "-label Vibration\n"
        "-choice Off 1 On   # comment to the line's end -end\n"
        "\n"
        "-label Volume\n"
        "-slider 0 80 100\n"
        "-tag 40\n"
        "-tag 41 -debug -double -icon\n"
        "-label Really?\n"
        "-confirm No\n"
        "-end\n"
        "AE_OPTION -label Other\n";
    Read(script, "AE_MAIN");
    // The "-end" inside the comment does not close the section, while the real one keeps "Other"
    // out.
    ASSERT_EQ(page.count, 4);
    ASSERT_NE(page.items, nullptr);
    EXPECT_EQ(page.menuId, 7u);
    EXPECT_EQ(page.menuType, MENU_PAGE_LIST);
    const MenuItem *it = page.items;
    EXPECT_STREQ(it[0].label, "Start game");
    EXPECT_EQ(it[0].type, MENU_ITEM_EXIT);
    // Without a "-tag" an item's tag is its index: 0 here, 3 for the last item.
    EXPECT_EQ(it[0].tag, 0);
    EXPECT_EQ(it[1].type, MENU_ITEM_CHOICE);
    EXPECT_STREQ(it[1].firstChoice, "Off");
    EXPECT_STREQ(it[1].secondChoice, "On");
    // The middle argument of "-choice" and "-slider" is the initial value: 1 here, 80 for the
    // slider.
    EXPECT_FLOAT_EQ(it[1].value, 1.0f);
    EXPECT_EQ(it[2].type, MENU_ITEM_SLIDER);
    EXPECT_FLOAT_EQ(it[2].minimum, 0.0f);
    EXPECT_FLOAT_EQ(it[2].value, 80.0f);
    EXPECT_FLOAT_EQ(it[2].maximum, 100.0f);
    EXPECT_EQ(it[2].tag, 41);  // the last "-tag" holds
    EXPECT_EQ(it[2].debug, 1);
    EXPECT_EQ(it[2].doubleHeight, 1);
    // Missing arguments leave their fields; the value is the initial one.
    EXPECT_EQ(it[3].type, MENU_ITEM_CONFIRM);
    EXPECT_STREQ(it[3].firstChoice, "No");
    EXPECT_STREQ(it[3].secondChoice, "");
    EXPECT_EQ(it[3].tag, 3);
}

TEST_F(MenuScriptTest, CountsAndSectionsFollowTheirWords) {
    struct Row {
        const char *what;
        const char *script;
        const char *name;
        std::int32_t count;
        const char *firstLabel;
        const char *lastLabel;  // label of the last item ("" for one left as constructed)
        std::int32_t menuType;
    };
    // Row 0 starts at the name inside a label, so the item found is "Back" and not "Easy". Rows 2
    // and 3, like 5 and 6, show what "-end" changes: with it the count is the items really read,
    // without it each "-label" word counts and a surplus slot stays as constructed. In row 4 the
    // "-end" within the label limits the count to one, though the label is stored whole. Row 7
    // becomes a list because only the exact word "rolling" means rolling.
    const Row rows[] = {
        /* 0 */ {"name earlier as a plain word",
                 "AE_MAIN\n-label Go to AE_DIFF\n-label Back\n-end\nAE_DIFF\n-label Easy\n-end\n", "AE_DIFF", 1,
                 "Back", "Back", MENU_PAGE_ROLLING},
        /* 1 */ {"no -end: runs on into the next section",
                 "AE_A\n-label One\n-menuType list\nAE_B\n-label Two\n-menuType rolling\n", "AE_A", 2, "One", "Two",
                 MENU_PAGE_ROLLING},
        /* 2 */ {"empty -label with -end", "AE_A\n-label\n-label One\n-end\n", "AE_A", 1, "One", "One",
                 MENU_PAGE_ROLLING},
        /* 3 */ {"empty -label without -end", "AE_A\n-label   \n-label One\n", "AE_A", 2, "One", "", MENU_PAGE_ROLLING},
        /* 4 */ {"label holding -end", "AE_A\n-label Do not -end here\n-label Two\n-end\n", "AE_A", 1,
                 "Do not -end here", "Do not -end here", MENU_PAGE_ROLLING},
        /* 5 */ {"label holding -label, with -end", "AE_A\n-label A -label B\n-end\n", "AE_A", 1, "A -label B",
                 "A -label B", MENU_PAGE_ROLLING},
        /* 6 */ {"label holding -label, no -end", "AE_A\n-label A -label B\n", "AE_A", 2, "A -label B", "",
                 MENU_PAGE_ROLLING},
        /* 7 */ {"-menuType Rolling", "AE_A\n-menuType Rolling\n-label One\n-end\n", "AE_A", 1, "One", "One",
                 MENU_PAGE_LIST},
        /* 8 */ {"missing section", "AE_A\n-label One\n", "AE_B", 0, nullptr, nullptr, MENU_PAGE_ROLLING},
        /* 9 */ {"case matters", "ae_a\n-label One\n", "AE_A", 0, nullptr, nullptr, MENU_PAGE_ROLLING},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        Read(r.script, r.name);
        ASSERT_EQ(page.count, r.count) << i << " " << r.what;
        EXPECT_EQ(page.menuType, r.menuType) << i << " " << r.what;
        if (r.count > 0) {
            ASSERT_NE(page.items, nullptr) << i;
            EXPECT_STREQ(page.items[0].label, r.firstLabel) << i << " " << r.what;
            EXPECT_STREQ(page.items[r.count - 1].label, r.lastLabel) << i << " " << r.what;
        } else {
            // A count of 0 goes with a null item pointer, so callers may test either.
            EXPECT_EQ(page.items, nullptr) << i;
        }
    }
    // No text, or no name: no items.
    Read(nullptr, "AE_A");
    EXPECT_EQ(page.count, 0);
    Read("AE_A\n-label One\n", nullptr);
    EXPECT_EQ(page.count, 0);
    EXPECT_TRUE(StringsEqual("a", "a"));
    EXPECT_FALSE(StringsEqual("a", nullptr));
    // Null equals nothing, not even another null.
    EXPECT_FALSE(StringsEqual(nullptr, nullptr));
}

TEST_F(MenuScriptTest, LongTextsAreCutWhenStored) {
    const std::string label(200, 'x');
    // Only the stored copy is cut, at 43 characters. Reading goes on after the full text,
    // otherwise the rest of the label would hide the "-choice" that follows.
    const std::string script = "AE_A\n-label " + label + "\n-choice " + std::string(60, 'y') + " 0 b\n-end\n";
    Read(script.c_str(), "AE_A");
    ASSERT_EQ(page.count, 1);
    EXPECT_EQ(std::string(page.items[0].label), std::string(43, 'x'));
    EXPECT_EQ(std::string(page.items[0].firstChoice), std::string(43, 'y'));
}

TEST_F(MenuScriptTest, LayoutMeasuresTheWidestRow) {
    // The first row has the longer label but no choices. The second wins because its width adds a
    // gap of 128 and both choice texts to the label, 284 in all.
    Read("AE_A\n-label Ab\n-label A\n-choice ab 0 a\n-end\n", "AE_A");
    const HudFont font = HudFontTemplate();
    MenuPageLayout(&page, font);
    // "A" + 128 + "ab" + "a" = 46 + 128 + 34 + 42 + 34.
    EXPECT_FLOAT_EQ(page.width, 46.0f + 128 + 34 + 42 + 34);
    // A null page must be accepted without a crash.
    MenuPageLayout(nullptr, font);
}

TEST_F(MenuScriptTest, DeletingATagPassesTheDoubleHeightUp) {
    Read("AE_A\n-label A\n-label B\n-double\n-label C\n-end\n", "AE_A");
    // No item has tag 9, so nothing is removed. Tags are the indices 0 to 2 here, so the next call
    // removes "B", and its double height moves to "A", the item before it.
    MenuPageDeleteItem(&page, 9);
    EXPECT_EQ(page.count, 3);
    MenuPageDeleteItem(&page, 1);
    ASSERT_EQ(page.count, 2);
    EXPECT_STREQ(page.items[1].label, "C");
    EXPECT_EQ(page.items[0].doubleHeight, 1);
}

TEST_F(MenuScriptTest, TheCursorStepsOncePerPushAndWraps) {
    // These carry over from row to row, so the rows are one sequence and cannot be reordered or
    // run singly.
    float previous = 0.0f, cursor = 0.0f, shown = 0.0f;
    // Three entries, 0 to 2: the upper limit 2.9 lies just below 3, so cutting off the fraction
    // gives the last index.
    const float highest = 3 - 0.1f;
    struct Row {
        float stick;
        std::uint32_t presses;
        std::int32_t expected;
    };
    // The stick steps when it leaves rest, not while it is held: 0.5 moves to 1, 0.9 stays there,
    // and only after 0 does 0.5 move to 2. A negative push goes up, from 2 to 1 in the last row.
    const Row rows[] = {
        /* 0 */ {0.5f, 0, 1}, /* 1 */ {0.9f, 0, 1},  // held: no second step
        /* 2 */ {0.0f, 0, 1}, /* 3 */ {0.5f, 0, 2},  // released and pushed again
        /* 4 */ {0.0f, MENU_PRESS_DOWN, 0},           // past the last: the first
        /* 5 */ {0.0f, MENU_PRESS_UP, 2},             // before the first: the last
        /* 6 */ {-0.5f, 0, 1},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        EXPECT_EQ(MenuCursorStep(rows[i].stick, &previous, &cursor, &shown, 0.0f, highest, rows[i].presses, 0.3f),
                  rows[i].expected)
            << i;
    }
    // The shown position is not the returned index: the last call returned 1, yet this holds 2.9.
    EXPECT_FLOAT_EQ(shown, highest);
}

TEST_F(MenuScriptTest, ReadingUnderFailingAllocationsEndsCleanly) {
    fwtest::LogCapture log;
    const long before = MemLiveBlocks;
    const char *script = "AE_A\n-label One\n-label Two\n-end\n";
    fwtest::OutOfMemorySweep([&] {
        Read(script, "AE_A");
        // Reading is all or nothing: either both items are there, or the count is 0 and the
        // pointer null, never a count without items.
        const bool read = page.count == 2 && page.items != nullptr;
        if (!read) {
            EXPECT_EQ(page.count, 0);
            EXPECT_EQ(page.items, nullptr);
        }
        // Runs after failed reads too, and TearDown frees the same page again, so freeing must
        // leave a page that can be freed once more.
        MenuPageFreeItems(&page);
        return read;
    });
    EXPECT_EQ(MemLiveBlocks, before);
}

} // namespace
