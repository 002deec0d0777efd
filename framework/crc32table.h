// The reflected CRC-32 table (polynomial 0xEDB88320) behind game-event ids.
#ifndef CRC32TABLE_H
#define CRC32TABLE_H

#include <cstddef>
#include <cstdint>

class CCrc32Table {
public:
    CCrc32Table();

    // CRC over length bytes from start: h := table[(b ^ h) & 0xFF] ^ (h >> 8)
    // for each byte b; no final inversion.
    std::uint32_t Hash(const void *bytes, std::size_t length, std::uint32_t start) const;
    // Hash over the text without its NUL; null hashes nothing (start).
    std::uint32_t HashString(const char *text, std::uint32_t start) const;
    // One step of the hash.
    std::uint32_t Step(std::uint32_t h, std::uint8_t byte) const { return table_[(byte ^ h) & 0xFF] ^ (h >> 8); }

    // The program's one table, built during static initialisation.
    static const CCrc32Table &Instance();

private:
    std::uint32_t table_[256];
};

#endif
