// The reflected CRC-32 of polynomial 0xEDB88320, run from a caller's start
// value and without a final inversion: the one name hash of the engine and
// everything above it (game-event ids, surface keys, frame names).
#ifndef RZCRC32_H
#define RZCRC32_H

#include "../rztypes.h"

// The 256 entries: entry i is i shifted right eight times, each time XOR
// 0xEDB88320 when the bit shifted out was 1. Never null.
const RzUInt32 *RzCrc32Table(void);

// The hash h carried over one more byte.
inline RzUInt32 RzCrc32Step(RzUInt32 h, RzUInt8 byte) { return RzCrc32Table()[(byte ^ h) & 0xFFu] ^ (h >> 8); }

// The hash of `length` bytes from `start`; a length of 0 gives `start`.
RzUInt32 RzCrc32(const void *bytes, std::size_t length, RzUInt32 start);
// The hash of a text without its NUL; a null text gives `start`.
RzUInt32 RzCrc32String(const RzChar *text, RzUInt32 start);

#endif
