// The case-insensitive name hash of framework messages and resource ids.
#ifndef HASHNAME_H
#define HASHNAME_H

#include <cstdint>

// 0 for null; otherwise, over the upper-cased text, h := (h × 2) XOR c for
// each character c taken as a sign-extended signed byte, from h = 0. The text
// is hashed where it lies, whatever its length.
std::int32_t HashNameNoCase(const char *text);

#endif
