// The engine's own string routines and the file table's exists entry.
#include <gtest/gtest.h>

#include "badevice.h"
#include "rztestsupport.h"

namespace {

TEST(EngineStrings, CompareNoCase) {
    struct Case {
        const char *a;
        const char *b;
        int sign;
    } cases[] = {{"Hello", "hELLO", 0}, {"abc", "abd", -1}, {"b", "A", 1}, {"[", "{", -1}, {"", "", 0},
                 {"abc", "ab", 1}};
    // '[' (91) and '{' (123) lie 32 apart, just as upper and lower case letters do, so that pair
    // catches folding applied to more than letters.
    for (const Case &c : cases) {
        const RzInt32 r = RzStringCompareNoCase(c.a, c.b);
        // Only the sign of the result is fixed: (r > 0) - (r < 0) turns a difference of -7 into
        // -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    // A null string matches nothing, not even another null.
    EXPECT_NE(RzStringCompareNoCase(nullptr, "a"), 0);
    EXPECT_NE(RzStringCompareNoCase("a", nullptr), 0);
    EXPECT_NE(RzStringCompareNoCase(nullptr, nullptr), 0);
}

TEST(EngineStrings, CaseChangeAndSearch) {
    char text[] = "Mixed_Case 9z";
    EXPECT_STREQ(RzStringToUpper(text), "MIXED_CASE 9Z");
    EXPECT_STREQ(RzStringToLower(text), "mixed_case 9z");
    EXPECT_EQ(RzStringToUpper(nullptr), nullptr);
    const char *path = "a\\b\\c.png";
    EXPECT_EQ(RzStringFindChar(path, '\\'), path + 1);
    EXPECT_EQ(RzStringFindLastChar(path, '\\'), path + 3);
    // Searching for 0 finds the terminator: the path has 9 characters, so it stands at index 9.
    EXPECT_EQ(RzStringFindChar(path, 0), path + 9);
    EXPECT_EQ(RzStringFindLastChar(path, 'x'), nullptr);
}

class EngineFiles : public rztest::EngineTest {
protected:
    void SetUp() override {
        // Set ahead of the base set-up, so that the choice is in place when that runs.
        options.memoryFiles = true;
        rztest::EngineTest::SetUp();
    }
};

TEST_F(EngineFiles, ExistsOpensAndCloses) {
    rztest::Files().files["data.bin"] = {1, 2, 3};
    EXPECT_TRUE(RzEngineFileIoTable()->exists("data.bin"));
    EXPECT_FALSE(RzEngineFileIoTable()->exists("missing.bin"));
    // The probe has to close what it opened, or the count would stay above 0 after data.bin.
    EXPECT_EQ(rztest::Files().openFiles, 0);
    EXPECT_EQ(rztest::Files().probed, (std::vector<std::string>{"data.bin", "missing.bin"}));
}

}  // namespace
