/*
 * Small helpers for numbers, byte order, registration steps and file names, independent of one
 * another except in two places: the word swapper runs the general byte reversal over each whole
 * word, and the vector length passes its sum of squares to the table root. The root table is built
 * on first use and only read afterwards; no other state is kept between calls.
 */
#include "rzanumber.h"

#include <cmath>
#include <cstring>

RzInt32 RzaGainToMillibels(RzReal gain) {
    RzReal floor;
    const RzUInt32 kFloorBits = 0x3727C5ACu;  // 0.00001f
    std::memcpy(&floor, &kFloorBits, sizeof(floor));
    // The floor also keeps zero and negative gains away from the logarithm. A gain of 0.5 gives
    // 2000 × -0.30103 = -602.06, so -602.
    if (gain < floor) return -10000;
    RzReal millibels = 2000.0f * std::log10(gain);
    RzInt32 result = static_cast<RzInt32>(millibels);
    return result > 0 ? 0 : result;
}

void RzaByteReverse(void *buffer, RzUInt32 length) {
    RzUInt8 *bytes = static_cast<RzUInt8 *>(buffer);
    // The test stops at the middle: an odd length keeps its centre byte, and lengths 0 and 1
    // change nothing.
    for (RzUInt32 i = 0, j = length; i + 1 < j; ++i, --j) {
        RzUInt8 t = bytes[i];
        bytes[i] = bytes[j - 1];
        bytes[j - 1] = t;
    }
}

void RzaSwapWords(void *buffer, RzUInt32 byteCount, RzUInt32 width) {
    if (width != 2 && width != 4) return;
    RzUInt8 *bytes = static_cast<RzUInt8 *>(buffer);
    // A partial word at the end stays as it is: 7 bytes at width 4 swap only bytes 0 to 3.
    for (RzUInt32 at = 0; at + width <= byteCount; at += width) RzaByteReverse(bytes + at, width);
}

void RzaPutSwapped(RzUInt8 **cursor, RzUInt32 value, RzUInt32 width) {
    if (width != 1 && width != 2 && width != 4) return;
    RzUInt8 *out = *cursor;
    for (RzUInt32 i = 0; i < width; ++i) out[i] = static_cast<RzUInt8>(value >> (8 * (width - 1 - i)));
    *cursor = out + width;
}

// Entry i: the top 7 mantissa bits of sqrt(1 + (i mod 128) / 128), doubled
// under the root for i >= 128 (odd exponents).
static const RzUInt8 *SquareRootTable(void) {
    struct Table {
        RzUInt8 entries[256];
        Table() {
            for (int i = 0; i < 256; ++i) {
                double m = 1.0 + (i % 128) / 128.0;
                float root = static_cast<float>(std::sqrt(i >= 128 ? 2.0 * m : m));
                RzUInt32 bits;
                std::memcpy(&bits, &root, sizeof(bits));
                entries[i] = static_cast<RzUInt8>((bits >> 16) & 0x7F);
            }
        }
    };
    static const Table table;
    return table.entries;
}

RzReal RzaTableSqrt(RzReal s) {
    // Written as a negation so that a NaN also gives 0.
    if (!(s > 0.0f)) return 0.0f;
    RzUInt32 bits;
    std::memcpy(&bits, &s, sizeof(bits));
    RzInt32 exponent = static_cast<RzInt32>((bits >> 23) & 0xFF) - 127;
    // For 2.0 the exponent is 1, so the index is 128 and the halved exponent 0; the entry is 53
    // and the root 1 + 53/128 = 1.4140625.
    RzUInt32 index = ((exponent & 1) != 0 ? 128u : 0u) + ((bits >> 16) & 0x7F);
    // Arithmetic halving: floor(exponent / 2) for odd negative exponents too.
    RzInt32 half = exponent >= 0 ? exponent / 2 : -((-exponent + 1) / 2);
    RzUInt32 result = (static_cast<RzUInt32>(half + 127) << 23) | (static_cast<RzUInt32>(SquareRootTable()[index]) << 16);
    RzReal root;
    std::memcpy(&root, &result, sizeof(root));
    return root;
}

RzReal *RzaVectorLength(RzReal *out, const RzReal *vector) {
    *out = RzaTableSqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    return out;
}

void RzaMul32x32(RzUInt32 a, RzUInt32 b, RzUInt32 *high, RzUInt32 *low) {
    RzUInt64 product = static_cast<RzUInt64>(a) * b;
    *high = static_cast<RzUInt32>(product >> 32);
    *low = static_cast<RzUInt32>(product);
}

RzUInt32 RzaLowestSetBit(RzUInt32 value) {
    // Without a set bit the loop below would not end.
    if (value == 0) return 32;
    RzUInt32 index = 0;
    while ((value & 1u) == 0) {
        value >>= 1;
        ++index;
    }
    return index;
}

RzBool RzaRunSteps(const RzaStepFunc *steps, RzInt32 count) {
    for (RzInt32 i = 0; i < count; ++i) {
        if (!steps[i]()) return 0;
    }
    return 1;
}

const RzChar *RzaFileExtension(const RzChar *name) {
    std::size_t length = std::strlen(name);
    // The first character is not tested, so ".cfg" comes back whole.
    for (std::size_t i = length; i > 1; --i) {
        if (name[i - 1] == '.') return name + i;
    }
    return name;
}
