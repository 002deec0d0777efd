// Text tokenizer: cursor movement, word / string / line reads with their
// limits, number reads and the in-place trims.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fwtext.h"

namespace {

// What a read answered, what it read and how far the cursor moved.
struct ReadCase {
    const char *text;
    bool (*read)(const char **, char *);
    // A false answer means the read found nothing to return. It doesn't mean the cursor stood
    // still: the "\t\v\f" row fails and still moves by 3.
    bool answer;
    const char *value;
    int consumed;
};

TEST(TextReadTest, WordsStringsAndLines) {
    const ReadCase cases[] = {
        {"  alpha beta", TextReadWord, true, "alpha", 7},
        {"\r\nalpha", TextReadWord, false, "", 0},
        {"\t\v\f", TextReadWord, false, "", 3},
        {"", TextReadWord, false, "", 0},
        {"\"two words\" tail", TextReadString, true, "two words", 11},
        {"\"\" tail", TextReadString, false, "", 2},
        {"\"open", TextReadString, true, "open", 5},
        {"\"", TextReadString, false, "", 1},
        {"\"a\r\nb\"", TextReadString, true, "a\r\nb", 6},
        {" plain words", TextReadString, true, "plain", 6},
        {"\nplain", TextReadString, false, "", 0},
        {"  a line \r\nnext", TextReadLine, true, "a line ", 9},
        {"\r\nnext", TextReadLine, false, "", 0},
    };
    for (const ReadCase &c : cases) {
        // Large enough for the string read, which takes up to 254 characters and has the highest
        // limit of the three readers.
        char buffer[TEXT_STRING_BUFFER];
        const char *cursor = c.text;
        EXPECT_EQ(c.read(&cursor, buffer), c.answer) << c.text;
        // The buffer starts uninitialised, so the rows that answer false also prove that a failed
        // read writes an empty string.
        EXPECT_STREQ(buffer, c.value) << c.text;
        // The count includes skipped blanks and quotes but not the character that ended the read.
        // In "  alpha beta" it is 2 blanks plus 5 letters, 7, and the cursor rests on the next
        // blank.
        EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
    }
}

TEST(TextReadTest, LongReadsStopAtTheLimitAndContinue) {
    const std::string word(200, 'w');
    const char *cursor = word.c_str();
    char buffer[TEXT_WORD_BUFFER];
    ASSERT_TRUE(TextReadWord(&cursor, buffer));
    EXPECT_EQ(std::string(buffer), word.substr(0, 126));
    // A word over the limit is split, not dropped: 126 of the 200 letters are taken now and the
    // next read gets the other 74.
    EXPECT_EQ(cursor, word.c_str() + 126);
    ASSERT_TRUE(TextReadWord(&cursor, buffer));
    EXPECT_EQ(std::string(buffer).size(), 74u);
    EXPECT_EQ(*cursor, '\0');

    const std::string line = "  " + std::string(130, 'l') + "\n";
    cursor = line.c_str();
    ASSERT_TRUE(TextReadLine(&cursor, buffer));
    EXPECT_EQ(std::string(buffer).size(), 126u);
    // 2 skipped blanks plus 126 characters make 128. The last 4 letters and the line break stay
    // unread.
    EXPECT_EQ(cursor, line.c_str() + 128);

    const std::string quoted = "\"" + std::string(300, 'q') + "\"";
    cursor = quoted.c_str();
    char big[TEXT_STRING_BUFFER];
    ASSERT_TRUE(TextReadString(&cursor, big));
    EXPECT_EQ(std::string(big).size(), 254u);
    // The opening quote plus 254 characters make 255, so the cursor stops inside the quoted text
    // and the closing quote is still ahead.
    EXPECT_EQ(cursor, quoted.c_str() + 255);
}

TEST(TextSkipTest, CursorMoves) {
    const char *text = "abc\r\n\r\nxyz";
    const char *cursor = text;
    // A run of line breaks counts as one: 3 letters plus "\r\n\r\n" move the cursor by 7, past the
    // empty line. A last line without a break ends at the NUL.
    EXPECT_STREQ(TextSkipLine(&cursor), "xyz");
    EXPECT_EQ(cursor, text + 7);
    EXPECT_STREQ(TextSkipLine(&cursor), "");

    cursor = "\r\nalpha";
    char buffer[TEXT_WORD_BUFFER];
    // A word read stops in front of a line break without moving, so repeating it would fail
    // forever; TextSkipLine is what gets the cursor to the next line.
    EXPECT_FALSE(TextReadWord(&cursor, buffer));
    TextSkipLine(&cursor);
    EXPECT_STREQ(cursor, "alpha");

    cursor = " \t\r\n next";
    TextSkipSpaces(&cursor);
    EXPECT_STREQ(cursor, "\r\n next");
    TextSkipWhitespace(&cursor);
    EXPECT_STREQ(cursor, "next");

    cursor = "  word\tafter";
    // Leading blanks are skipped together with the word, but the blank after it is kept.
    TextSkipWord(&cursor);
    EXPECT_STREQ(cursor, "\tafter");
    cursor = "";
    TextSkipWord(&cursor);
    TextSkipWhitespace(&cursor);
    EXPECT_STREQ(cursor, "");
}

TEST(TextNumberTest, ReadsAndEmptyWords) {
    const char *cursor = " 2.5 -7 4000000000 70000 x";
    float f = 0;
    std::int32_t i = 0;
    std::uint32_t u = 0;
    std::uint16_t h = 0;
    ASSERT_TRUE(TextReadFloat(&cursor, &f));
    EXPECT_EQ(f, 2.5f);
    ASSERT_TRUE(TextReadInt(&cursor, &i));
    EXPECT_EQ(i, -7);
    ASSERT_TRUE(TextReadUInt32(&cursor, &u));
    EXPECT_EQ(u, 4000000000u);
    // An oversized number is cut to its low 16 bits instead of failing: 70000 - 65536 = 4464.
    ASSERT_TRUE(TextReadUInt16(&cursor, &h));
    EXPECT_EQ(h, 4464); // 70000 in 16 bits
    // The word "x" was there, so the read succeeds with 0. False is kept for the case where no
    // word is left on the line.
    ASSERT_TRUE(TextReadInt(&cursor, &i));
    EXPECT_EQ(i, 0); // not a number

    cursor = " \t\n1";
    f = 3.0f;
    // The line break hides the 1 behind it, and the failed read must leave the caller's value as
    // it was.
    EXPECT_FALSE(TextReadFloat(&cursor, &f));
    EXPECT_EQ(f, 3.0f);
    i = 9;
    EXPECT_FALSE(TextReadInt(&cursor, &i));
    EXPECT_EQ(i, 9);
}

// The next-reads step over line breaks that the plain reads stop at; a
// count fits while the text has a character left for each item.
TEST(TextNumberTest, NextReadsCrossLineBreaksAndCountsFitTheText) {
    const char *cursor = " \n\t 3\n -2\n\n 1.5\n word";
    std::uint32_t u = 0;
    std::int32_t i = 0;
    float f = 0;
    char word[TEXT_WORD_BUFFER];
    ASSERT_TRUE(TextReadNextUInt32(&cursor, &u));
    EXPECT_EQ(u, 3u);
    ASSERT_TRUE(TextReadNextInt(&cursor, &i));
    EXPECT_EQ(i, -2);
    ASSERT_TRUE(TextReadNextFloat(&cursor, &f));
    EXPECT_EQ(f, 1.5f);
    ASSERT_TRUE(TextReadNextWord(&cursor, word));
    EXPECT_STREQ(word, "word");
    EXPECT_FALSE(TextReadNextWord(&cursor, word));

    const struct {
        long long count;
        const char *text;
        bool fits;
    } counts[] = {
        {0, "", true}, {3, "abc", true}, {4, "abc", false}, {-1, "abc", false}, {4294967295LL, "abc", false},
    };
    // The count is passed as long long, so a 32-bit count of 4294967295 stays a huge positive
    // number and is refused for its size, separately from -1.
    for (const auto &c : counts) {
        EXPECT_EQ(TextCountFits(c.count, c.text), c.fits) << c.count << " in \"" << c.text << "\"";
    }
}

TEST(TextTrimTest, InPlaceEdits) {
    const struct {
        const char *text;
        const char *trimmed;
    } trims[] = {
        {" \t a b \r\n", "a b"},
        {"   ", ""},
        {"", ""},
        {"ab", "ab"},
    };
    for (const auto &t : trims) {
        char text[32];
        std::snprintf(text, sizeof text, "%s", t.text);
        TextTrim(text);
        EXPECT_STREQ(text, t.trimmed);
        // Filled beforehand, so that the blank and empty rows show the copy writing an empty
        // string even when it answers false.
        char copy[32] = "garbage";
        EXPECT_EQ(TextCopyTrimmed(t.text, copy), t.trimmed[0] != '\0');
        EXPECT_STREQ(copy, t.trimmed);
    }
    // Null is accepted and ignored.
    TextTrim(nullptr);

    char text[] = "a\r\n\nb\r";
    // Breaks are removed wherever they stand, also between a and b, and not just at the end.
    TextStripLineBreaks(text);
    EXPECT_STREQ(text, "ab");
}

} // namespace
