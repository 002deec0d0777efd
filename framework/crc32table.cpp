#include "crc32table.h"

CCrc32Table::CCrc32Table() {
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit) {
            v = (v & 1u) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        }
        table_[i] = v;
    }
}

std::uint32_t CCrc32Table::Hash(const void *bytes, std::size_t length, std::uint32_t start) const {
    const std::uint8_t *p = static_cast<const std::uint8_t *>(bytes);
    std::uint32_t h = start;
    for (std::size_t i = 0; i < length; ++i) {
        h = Step(h, p[i]);
    }
    return h;
}

std::uint32_t CCrc32Table::HashString(const char *text, std::uint32_t start) const {
    std::uint32_t h = start;
    if (text) {
        for (const char *p = text; *p; ++p) {
            h = Step(h, static_cast<std::uint8_t>(*p));
        }
    }
    return h;
}

namespace {
// Built during static initialisation; Instance() also works before that.
const CCrc32Table &kTable = CCrc32Table::Instance();
} // namespace

const CCrc32Table &CCrc32Table::Instance() {
    static const CCrc32Table table;
    return table;
}
