// The string routine table of the engine context; engine code reaches C
// strings only through it.
#ifndef RZSTRING_H
#define RZSTRING_H

#include <cstdarg>

#include "../rztypes.h"

struct RzStringRoutineTable {
    RzInt32 (*sprintf)(RzChar *buffer, const RzChar *format, ...);
    RzInt32 (*vsprintf)(RzChar *buffer, const RzChar *format, va_list args);
    RzChar *(*strcpy)(RzChar *dst, const RzChar *src);
    RzChar *(*strncpy)(RzChar *dst, const RzChar *src, std::size_t n);
    RzChar *(*strcat)(RzChar *dst, const RzChar *src);
    RzChar *(*strncat)(RzChar *dst, const RzChar *src, std::size_t n);
    RzChar *(*strrchr)(const RzChar *text, RzInt32 c);
    RzChar *(*strchr)(const RzChar *text, RzInt32 c);
    RzChar *(*strstr)(const RzChar *text, const RzChar *needle);
    RzInt32 (*strcmp)(const RzChar *a, const RzChar *b);
    RzInt32 (*strncmp)(const RzChar *a, const RzChar *b, std::size_t n);
    RzInt32 (*strcmpNoCase)(const RzChar *a, const RzChar *b);
    std::size_t (*strlen)(const RzChar *text);
    RzChar *(*toUpper)(RzChar *text);
    RzChar *(*toLower)(RzChar *text);
    RzChar *(*strtok)(RzChar *text, const RzChar *delimiters);
    RzInt32 (*sscanf)(const RzChar *text, const RzChar *format, ...);
};

// Case-blind compare folding only 'A'-'Z'. A null string never matches:
// with either pointer null the result is non-zero.
RzInt32 RzStringCompareNoCase(const RzChar *a, const RzChar *b);
// Change only 'a'-'z' / 'A'-'Z' in place; return the string (null for null).
RzChar *RzStringToUpper(RzChar *text);
RzChar *RzStringToLower(RzChar *text);
// First / last position of c; c = 0 finds the terminator; null when absent.
RzChar *RzStringFindChar(const RzChar *text, RzInt32 c);
RzChar *RzStringFindLastChar(const RzChar *text, RzInt32 c);

void RzStringRoutineTableFillDefault(RzStringRoutineTable *table);

// Pointer to the string routine table inside the current engine context.
RzStringRoutineTable *RzEngineStringTable(void);

// ---------------------------------------------------------------------------
// String chunks: type 2, the body holding the text, its terminator and zero
// padding up to a multiple of 4; readers also accept type 19, 2-byte
// characters of which the first byte of each forms the text.
struct RzByteStream;

// Body length of the string chunk of s: (length + 4) rounded down to a
// multiple of 4 (a null string counts as empty: 4).
RzUInt32 RzStringChunkSize(const RzChar *s);
// Writes the chunk (header stamped 0x36003, build 0xFFFF): s or null.
const RzChar *RzStringChunkWrite(const RzChar *s, RzByteStream *stream);
// Reads the next string chunk (chunks of other types are skipped). With a
// null buffer the text goes into a new block of text length + 1 bytes (hint
// 0x30002; the caller frees it with RzEngineFree); otherwise into buffer,
// which holds capacity bytes: a longer text is cut to capacity − 1
// characters with 0x8000001e raised and the rest of the body skipped. The
// result is always terminated. The buffer (or the new block), or null:
// 0x80000004 bad version, 0x80000013 no memory, 0x80000016 a buffer of
// capacity 0, a short body (0x8000001a, or 5 at the end of memory or file
// data; a block the reader allocated is freed).
RzChar *RzStringChunkRead(RzChar *buffer, RzUInt32 capacity, RzByteStream *stream);

#endif
