/*
 * Hands out runs of free slots from a bit buffer the caller supplies: set-up clears the bits, a
 * first-fit search claims a run by setting them, and the range setter gives it back when called
 * with value 0. The search packs start and length into one word, which the caller splits with the
 * record's shift.
 */
#include "rzabitmap.h"

#include <cstring>

std::size_t RzaBitmapSize(RzUInt32 n) {
    std::size_t bytes = (static_cast<std::size_t>(n) + 7) / 8;
    if (bytes == 0) bytes = 1;
    return sizeof(RzaBitmap) + bytes;
}

RzaBitmap *RzaBitmapInit(RzUInt32 n, RzaBitmap *record, RzUInt8 *buffer) {
    RzUInt32 rounded = (n + 7) & ~7u;
    RzUInt8 shift = 0;
    // Counts the bits of the rounded slot count: 20 slots round to 24 (binary 11000), so the shift
    // is 5, and 3 slots at 10 come back as 10 | 3 << 5 = 106.
    for (RzUInt32 v = rounded; v != 0; v >>= 1) ++shift;
    record->byteCount = rounded / 8;
    record->bits = buffer;
    record->shift = shift;
    record->flags = 0;
    if (record->byteCount != 0) std::memset(buffer, 0, record->byteCount);
    return record;
}

void RzaBitmapRelease(RzaBitmap *bitmap) {
    if (bitmap == nullptr) return;
    // Bitmaps of this library are always built over caller parts; an owned
    // buffer came from the engine allocator.
    if ((bitmap->flags & RZA_BITMAP_OWNS_BUFFER) != 0) RzEngineFree(bitmap->bits);
    std::memset(bitmap, 0, sizeof(*bitmap));
}

void RzaBitmapSetRange(RzaBitmap *bitmap, RzUInt32 start, RzUInt32 count, RzBool value) {
    RzUInt64 total = static_cast<RzUInt64>(bitmap->byteCount) * 8;
    // Summed in 64 bits, so a start near the 32-bit limit cannot wrap round to the first slots.
    RzUInt64 end = static_cast<RzUInt64>(start) + count;
    if (end > total) end = total;
    RzUInt64 i = start;
    while (i < end) {
        if ((i & 7) == 0 && end - i >= 8) {
            bitmap->bits[i >> 3] = value ? 0xFF : 0x00;
            i += 8;
            continue;
        }
        RzUInt8 mask = static_cast<RzUInt8>(1u << (i & 7));
        if (value)
            bitmap->bits[i >> 3] |= mask;
        else
            bitmap->bits[i >> 3] &= static_cast<RzUInt8>(~mask);
        ++i;
    }
}

RzBool RzaBitmapFindRun(RzaBitmap *bitmap, RzUInt32 n, RzUInt32 *out) {
    *out = 0;
    if (n == 0) return 0;
    RzUInt32 runStart = 0;
    RzUInt32 runLength = 0;
    for (RzUInt32 byte = 0; byte < bitmap->byteCount; ++byte) {
        RzUInt8 value = bitmap->bits[byte];
        if (value == 0x00) {
            if (runLength == 0) runStart = byte * 8;
            runLength += 8;
        } else if (value == 0xFF) {
            runLength = 0;
        } else {
            // Stops once the run is long enough; a taken bit later in the byte would otherwise
            // reset it.
            for (RzUInt32 bit = 0; bit < 8 && runLength < n; ++bit) {
                if ((value >> bit) & 1u) {
                    runLength = 0;
                } else {
                    if (runLength == 0) runStart = byte * 8 + bit;
                    ++runLength;
                }
            }
        }
        if (runLength >= n) {
            RzaBitmapSetRange(bitmap, runStart, n, 1);
            *out = runStart | (n << bitmap->shift);
            return 1;
        }
    }
    return 0;
}
