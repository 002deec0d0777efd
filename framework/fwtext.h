// Text tokenizer: reading NUL-terminated 8-bit text through a cursor the
// caller owns, one word, quoted string, line or number per call, each call
// moving the cursor on. Every function stops at the NUL and never moves past it.
//
// Blanks are tab, line feed, vertical tab, form feed, carriage return and
// space; spaces are the blanks that do not end a line (tab, vertical tab,
// form feed, space); line breaks are line feed and carriage return.
//
// A word or line read stores up to 126 characters and its NUL (a buffer of
// TEXT_WORD_BUFFER bytes), a string read up to 254 and its NUL (a buffer of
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
// Goes on to the next line: over the rest of this one, then over the run of
// line-break characters after it, empty lines included. Returns the cursor.
const char *TextSkipLine(const char **cursor);
// Skips spaces, then moves to the next blank or the end.
void TextSkipWord(const char **cursor);

// Skips spaces and copies the word that follows, ending before a blank or
// at the end of the text, 126 characters at most. Nothing is read at a line
// break. True when the word is not empty.
bool TextReadWord(const char **cursor, char *buffer);
// Skips spaces, then reads a double-quoted string (blanks and line breaks
// inside are kept; the closing quote is consumed) or else a word, at most
// 254 characters. True when not empty ("" reads as empty).
bool TextReadString(const char **cursor, char *buffer);
// Skips spaces and copies the rest of the line, stopping before the line
// break (left for the next read) or at the end of the text, and keeping at
// most 126 characters. True when something was copied.
bool TextReadLine(const char **cursor, char *buffer);

// Number reads take one word; when there is none they return false without
// touching the output. Otherwise the output is the word's value as atof / atoi /
// atol read it (0 for text that is no number); integers outside 32 bits
// wrap to their low 32 (TextReadUInt16: low 16) bits.
bool TextReadFloat(const char **cursor, float *out);
bool TextReadInt(const char **cursor, std::int32_t *out);
bool TextReadUInt32(const char **cursor, std::uint32_t *out);
bool TextReadUInt16(const char **cursor, std::uint16_t *out);

// The same reads after skipping blanks and line breaks: the next word or
// number wherever it stands in the text.
bool TextReadNextWord(const char **cursor, char *buffer);
bool TextReadNextFloat(const char **cursor, float *out);
bool TextReadNextInt(const char **cursor, std::int32_t *out);
bool TextReadNextUInt32(const char **cursor, std::uint32_t *out);
// Whether a count read from the text can be backed by what is left of it:
// not negative and at most one item per character left. A reader checks
// this before allocating, so no block is sized by a number the text does
// not hold.
bool TextCountFits(long long count, const char *cursor);

// Removes leading and trailing blanks in place (null or empty: nothing).
void TextTrim(char *text);
// Copies source to destination without leading and trailing blanks; the
// destination must hold the source. True when the copy is not empty.
bool TextCopyTrimmed(const char *source, char *destination);
// Removes every line-break character in place.
void TextStripLineBreaks(char *text);

#endif
