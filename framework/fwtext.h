// Text tokenizer: free functions that read words, quoted strings, lines and
// numbers from NUL-terminated 8-bit text by advancing a cursor that the
// caller keeps. Every function stops at the NUL and never moves past it.
//
// Blanks are tab, line feed, vertical tab, form feed, carriage return and
// space; spaces are the blanks that do not end a line (tab, vertical tab,
// form feed, space); line breaks are line feed and carriage return.
//
// Word and line reads fill at most 126 characters plus the NUL (buffers of
// TEXT_WORD_BUFFER bytes), string reads at most 254 plus the NUL (buffers of
// TEXT_STRING_BUFFER bytes). A read that reaches its limit stops without
// consuming the character it stopped at, so the next read continues there.
#ifndef FWTEXT_H
#define FWTEXT_H

#include <cstdint>

enum {
    TEXT_WORD_BUFFER = 128,
    TEXT_STRING_BUFFER = 256,
};

// Skips blanks, line breaks included.
void TextSkipWhitespace(const char **cursor);
// Skips spaces; stops at a line break.
void TextSkipSpaces(const char **cursor);
// Moves to the first line break (or the end), then past every consecutive
// line-break character, so empty lines are skipped too. Returns the cursor.
const char *TextSkipLine(const char **cursor);
// Skips spaces, then moves to the next blank or the end.
void TextSkipWord(const char **cursor);

// Skips spaces, then copies up to the next blank or the end (at most 126
// characters). At a line break nothing is read. True when the word is not
// empty.
bool TextReadWord(const char **cursor, char *buffer);
// Skips spaces, then reads a double-quoted string (blanks and line breaks
// inside are kept; the closing quote is consumed) or else a word, at most
// 254 characters. True when not empty ("" reads as empty).
bool TextReadString(const char **cursor, char *buffer);
// Skips spaces, then copies up to the next line break or the end (at most
// 126 characters); the line break is not consumed. True when not empty.
bool TextReadLine(const char **cursor, char *buffer);

// Number reads: read a word; an empty word answers false and leaves the
// output alone. Otherwise the output is the word's value as atof / atoi /
// atol read it (0 for text that is no number); integers outside 32 bits
// wrap to their low 32 (TextReadUInt16: low 16) bits.
bool TextReadFloat(const char **cursor, float *out);
bool TextReadInt(const char **cursor, std::int32_t *out);
bool TextReadUInt32(const char **cursor, std::uint32_t *out);
bool TextReadUInt16(const char **cursor, std::uint16_t *out);

// Removes leading and trailing blanks in place (null or empty: nothing).
void TextTrim(char *text);
// Copies source to destination without leading and trailing blanks; the
// destination must hold the source. True when the copy is not empty.
bool TextCopyTrimmed(const char *source, char *destination);
// Removes every line-break character in place.
void TextStripLineBreaks(char *text);

#endif
