/*
 * Hashes byte runs and texts by feeding each byte through RzCrc32Step, which looks it up in the
 * constant table built here.
 */
#include "rzcrc32.h"

namespace {

struct Crc32Entries {
    RzUInt32 entry[256];
};

// Built by the compiler, so the table is there before any static
// initialisation that hashes a name.
constexpr Crc32Entries MakeEntries() {
    Crc32Entries t{};
    for (RzUInt32 i = 0; i < 256; ++i) {
        RzUInt32 v = i;
        for (int bit = 0; bit < 8; ++bit) {
            // For i = 128, seven plain shifts leave 1 and the eighth gives entry 128 = 0xEDB88320.
            v = (v & 1u) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        }
        t.entry[i] = v;
    }
    return t;
}

constexpr Crc32Entries kEntries = MakeEntries();

}  // namespace

const RzUInt32 *RzCrc32Table(void) { return kEntries.entry; }

RzUInt32 RzCrc32(const void *bytes, std::size_t length, RzUInt32 start) {
    const RzUInt8 *p = static_cast<const RzUInt8 *>(bytes);
    RzUInt32 h = start;
    for (std::size_t i = 0; i < length; ++i) {
        h = RzCrc32Step(h, p[i]);
    }
    // Nothing is inverted, so this result can be the start value for the bytes that follow.
    return h;
}

RzUInt32 RzCrc32String(const RzChar *text, RzUInt32 start) {
    RzUInt32 h = start;
    if (text != nullptr) {
        for (const RzChar *p = text; *p; ++p) {
            h = RzCrc32Step(h, static_cast<RzUInt8>(*p));
        }
    }
    return h;
}
