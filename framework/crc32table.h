// The reflected CRC-32 table (polynomial 0xEDB88320) behind game-event ids;
// the table and the hash are the engine's (plcore/rzcrc32.h).
#ifndef CRC32TABLE_H
#define CRC32TABLE_H

#include <cstddef>
#include <cstdint>

#include "plcore/rzcrc32.h"

class CCrc32Table {
public:
    // CRC over length bytes from start: h := table[(b ^ h) & 0xFF] ^ (h >> 8)
    // for each byte b; no final inversion.
    std::uint32_t Hash(const void *bytes, std::size_t length, std::uint32_t start) const {
        return RzCrc32(bytes, length, start);
    }
    // Hash over the text without its NUL; null hashes nothing (start).
    std::uint32_t HashString(const char *text, std::uint32_t start) const { return RzCrc32String(text, start); }
    // One step of the hash.
    std::uint32_t Step(std::uint32_t h, std::uint8_t byte) const { return RzCrc32Step(h, byte); }

    // The program's one table.
    static const CCrc32Table &Instance();
};

#endif
