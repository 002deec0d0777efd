// The string routine table and the engine's own string functions.
#include "rzstring.h"

#include <cstdio>
#include <cstring>

#include "../badevice.h"

RzInt32 RzStringCompareNoCase(const RzChar *a, const RzChar *b) {
    // A null string matches nothing, not even another null.
    if (a == nullptr || b == nullptr) {
        // Two nulls give -1 as well; 1 means that only b is null.
        return a == nullptr ? -1 : 1;
    }
    for (;; ++a, ++b) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        RzInt32 ca = static_cast<unsigned char>(*a);
        RzInt32 cb = static_cast<unsigned char>(*b);
        // Folding goes to lower case, which places '_' (95) before every letter: 'A' counts as 97.
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb) {
            return ca - cb;
        }
        // Both bytes are equal here, so one zero means both texts ended; a shorter text has
        // already returned above.
        if (ca == 0) {
            return 0;
        }
    }
}

RzChar *RzStringToUpper(RzChar *text) {
    if (text == nullptr) {
        return nullptr;
    }
    for (RzChar *p = text; *p != 0; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<RzChar>(*p - ('a' - 'A'));
    }
    return text;
}

RzChar *RzStringToLower(RzChar *text) {
    if (text == nullptr) {
        return nullptr;
    }
    for (RzChar *p = text; *p != 0; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<RzChar>(*p + ('a' - 'A'));
    }
    return text;
}

RzChar *RzStringFindChar(const RzChar *text, RzInt32 c) {
    return const_cast<RzChar *>(std::strchr(text, c));
}

RzChar *RzStringFindLastChar(const RzChar *text, RzInt32 c) {
    return const_cast<RzChar *>(std::strrchr(text, c));
}

// The C++ library overloads strstr by the constness of text, and neither overload has the slot's
// type, hence this wrapper.
static RzChar *StringFindSubstring(const RzChar *text, const RzChar *needle) {
    return const_cast<RzChar *>(std::strstr(text, needle));
}

// Sets every slot, so the table needs no clearing beforehand. The strtok slot keeps its position
// between calls, so two scans cannot be interleaved.
void RzStringRoutineTableFillDefault(RzStringRoutineTable *table) {
    table->sprintf = std::sprintf;
    table->vsprintf = std::vsprintf;
    table->strcpy = std::strcpy;
    table->strncpy = std::strncpy;
    table->strcat = std::strcat;
    table->strncat = std::strncat;
    table->strrchr = RzStringFindLastChar;
    table->strchr = RzStringFindChar;
    table->strstr = StringFindSubstring;
    table->strcmp = std::strcmp;
    table->strncmp = std::strncmp;
    table->strcmpNoCase = RzStringCompareNoCase;
    table->strlen = std::strlen;
    table->toUpper = RzStringToUpper;
    table->toLower = RzStringToLower;
    table->strtok = std::strtok;
    table->sscanf = std::sscanf;
}

// The address belongs to the engine RzEngineInstance points to now, so it should not be kept
// beyond that engine.
RzStringRoutineTable *RzEngineStringTable(void) { return &RzEngineInstance->stringFuncs; }
