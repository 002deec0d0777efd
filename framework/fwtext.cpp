/*
 * Takes words, strings, lines and numbers out of NUL-terminated text by moving the caller's
 * cursor. The text reads skip spaces and copy through CopyUntil into a bounded buffer; the number
 * reads convert the word that TextReadWord gives them. The plain reads stay on the current line,
 * while the TextReadNext forms cross line breaks first. The trimming and stripping functions work
 * on whole buffers and need no cursor.
 */
#include "fwtext.h"

#include <cstdlib>
#include <cstring>

namespace {

// Two below the buffer size: the longest word and its NUL fill 127 of the 128 bytes.
const int kWordLimit = TEXT_WORD_BUFFER - 2;     // 126 characters
const int kStringLimit = TEXT_STRING_BUFFER - 2; // 254 characters

bool IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool IsSpace(char c) { return c == ' ' || c == 9 || c == 11 || c == 12; }
bool IsLineBreak(char c) { return c == 10 || c == 13; }

// Copies characters until `stop` answers true, the end, or limit
// characters; terminates the buffer. Answers whether anything was copied.
template <typename Stop>
bool CopyUntil(const char **cursor, char *buffer, int limit, Stop stop) {
    const char *c = *cursor;
    int n = 0;
    // The character that ends the loop is not consumed. A word of 130 letters gives 126 now and
    // the other 4 on the next read.
    while (*c != '\0' && !stop(*c) && n < limit) {
        buffer[n++] = *c++;
    }
    buffer[n] = '\0';
    *cursor = c;
    return n != 0;
}

// The word's integer value as strtoll reads it, wrapped to 32 bits (atoi
// and atol leave values beyond their type undefined).
std::uint32_t WordToUInt32(const char *word) {
    // Going through unsigned makes the narrowing keep the low 32 bits: "4294967295" is 0xFFFFFFFF,
    // which TextReadInt hands out as -1.
    return static_cast<std::uint32_t>(static_cast<unsigned long long>(std::strtoll(word, nullptr, 10)));
}

} // namespace

void TextSkipWhitespace(const char **cursor) {
    const char *c = *cursor;
    while (IsBlank(*c)) {
        ++c;
    }
    *cursor = c;
}

void TextSkipSpaces(const char **cursor) {
    const char *c = *cursor;
    while (IsSpace(*c)) {
        ++c;
    }
    *cursor = c;
}

const char *TextSkipLine(const char **cursor) {
    const char *c = *cursor;
    while (*c != '\0' && !IsLineBreak(*c)) {
        ++c;
    }
    while (IsLineBreak(*c)) {
        ++c;
    }
    *cursor = c;
    return c;
}

// Has no length limit, so it passes a long word whole where TextReadWord would stop after 126
// characters.
void TextSkipWord(const char **cursor) {
    TextSkipSpaces(cursor);
    const char *c = *cursor;
    while (*c != '\0' && !IsBlank(*c)) {
        ++c;
    }
    *cursor = c;
}

bool TextReadWord(const char **cursor, char *buffer) {
    TextSkipSpaces(cursor);
    return CopyUntil(cursor, buffer, kWordLimit, IsBlank);
}

bool TextReadString(const char **cursor, char *buffer) {
    TextSkipSpaces(cursor);
    if (**cursor != '"') {
        return CopyUntil(cursor, buffer, kStringLimit, IsBlank);
    }
    ++*cursor;
    // An empty string returns false although the cursor has moved past both quotes, so false does
    // not by itself mean the end of the text.
    if (**cursor == '"') {
        ++*cursor;
        buffer[0] = '\0';
        return false;
    }
    const bool copied = CopyUntil(cursor, buffer, kStringLimit, [](char c) { return c == '"'; });
    // There is no quote to consume when the copy ended at the limit or at the end of the text.
    if (**cursor == '"') {
        ++*cursor;
    }
    return copied;
}

bool TextReadLine(const char **cursor, char *buffer) {
    TextSkipSpaces(cursor);
    // Blanks at the end of the line are kept in the buffer.
    return CopyUntil(cursor, buffer, kWordLimit, IsLineBreak);
}

bool TextReadFloat(const char **cursor, float *out) {
    char word[TEXT_WORD_BUFFER];
    if (!TextReadWord(cursor, word)) {
        return false;
    }
    *out = static_cast<float>(std::atof(word));
    return true;
}

bool TextReadInt(const char **cursor, std::int32_t *out) {
    char word[TEXT_WORD_BUFFER];
    if (!TextReadWord(cursor, word)) {
        return false;
    }
    *out = static_cast<std::int32_t>(WordToUInt32(word));
    return true;
}

bool TextReadUInt32(const char **cursor, std::uint32_t *out) {
    char word[TEXT_WORD_BUFFER];
    if (!TextReadWord(cursor, word)) {
        return false;
    }
    *out = WordToUInt32(word);
    return true;
}

bool TextReadUInt16(const char **cursor, std::uint16_t *out) {
    char word[TEXT_WORD_BUFFER];
    if (!TextReadWord(cursor, word)) {
        return false;
    }
    *out = static_cast<std::uint16_t>(WordToUInt32(word));
    return true;
}

void TextTrim(char *text) {
    if (text == nullptr || *text == '\0') {
        return;
    }
    const char *first = text;
    while (IsBlank(*first)) {
        ++first;
    }
    const std::size_t length = std::strlen(first);
    // The ranges overlap, hence memmove; the extra byte carries the NUL. Text of blanks alone has
    // length 0 here and ends up empty.
    std::memmove(text, first, length + 1);
    std::size_t end = length;
    while (end > 0 && IsBlank(text[end - 1])) {
        --end;
    }
    text[end] = '\0';
}

bool TextCopyTrimmed(const char *source, char *destination) {
    while (IsBlank(*source)) {
        ++source;
    }
    const std::size_t length = std::strlen(source);
    // source and destination must not overlap.
    std::memcpy(destination, source, length + 1);
    // Must come before the loop below, which has no lower bound: it stops at the first copied
    // character, known not to be blank.
    if (length == 0) {
        return false;
    }
    std::size_t end = length;
    while (IsBlank(destination[end - 1])) {
        --end;
    }
    destination[end] = '\0';
    return true;
}

void TextStripLineBreaks(char *text) {
    char *out = text;
    // out never gets ahead of c, so no character is overwritten before it is read.
    for (const char *c = text; *c != '\0'; ++c) {
        if (!IsLineBreak(*c)) {
            *out++ = *c;
        }
    }
    *out = '\0';
}

bool TextReadNextWord(const char **cursor, char *buffer) {
    // Afterwards the cursor is at a word or at the NUL, so a false result here does mean the end
    // of the text.
    TextSkipWhitespace(cursor);
    return TextReadWord(cursor, buffer);
}

bool TextReadNextFloat(const char **cursor, float *out) {
    TextSkipWhitespace(cursor);
    return TextReadFloat(cursor, out);
}

bool TextReadNextInt(const char **cursor, std::int32_t *out) {
    TextSkipWhitespace(cursor);
    return TextReadInt(cursor, out);
}

bool TextReadNextUInt32(const char **cursor, std::uint32_t *out) {
    TextSkipWhitespace(cursor);
    return TextReadUInt32(cursor, out);
}

bool TextCountFits(long long count, const char *cursor) {
    // An upper bound, not an exact count: with "1 2 3" left, 5 passes and 6 fails. The sign is
    // tested before the cast, which would make a negative count huge.
    return count >= 0 && static_cast<unsigned long long>(count) <= std::strlen(cursor);
}
