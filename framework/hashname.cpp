/*
 * Folds a text into 32 bits, one upper-cased character at a time, so names differing only in case
 * hash alike.
 */
#include "hashname.h"

#include <cctype>

std::int32_t HashNameNoCase(const char *text) {
    if (!text) {
        return 0;
    }
    std::uint32_t h = 0;
    for (const char *p = text; *p; ++p) {
        const int upper = std::toupper(static_cast<unsigned char>(*p));
        const std::int32_t c = static_cast<signed char>(static_cast<unsigned char>(upper));
        // Unsigned, so high bits just drop out. "ab" gives 65, then 130 XOR 66 = 192.
        h = (h << 1) ^ static_cast<std::uint32_t>(c);
    }
    return static_cast<std::int32_t>(h);
}
