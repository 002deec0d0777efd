// Bitmap run allocator: hands out runs of slot indices, one bit per slot,
// set while the slot is taken. Slot i sits in byte i / 8, at bit position i mod 8
// where position 0 is the lowest bit (value 1). The module takes no locks.
#ifndef RZABITMAP_H
#define RZABITMAP_H

#include "rzamemory.h"

struct RzaBitmap {
    RzUInt32 byteCount;  // bytes of the bit buffer
    RzUInt8 *bits;
    RzUInt8 shift;       // bit length of the rounded slot count: every index fits in it
    RzUInt8 flags;       // RZA_BITMAP_*
};
#define RZA_BITMAP_FROM_POOL 0x1u
#define RZA_BITMAP_OWNS_BUFFER 0x2u

// The size of the record plus the bit bytes n slots need (never fewer than one).
std::size_t RzaBitmapSize(RzUInt32 n);
// Sets up record over buffer for n slots rounded up to a multiple of 8, every
// bit clear; both parts stay the caller's (flags 0). buffer holds (n + 7) / 8
// bytes. Returns record.
RzaBitmap *RzaBitmapInit(RzUInt32 n, RzaBitmap *record, RzUInt8 *buffer);
// Frees an owned buffer; caller-supplied parts are left alone. The record is
// cleared. Null is ignored.
void RzaBitmapRelease(RzaBitmap *bitmap);
// First fit of n clear bits in bit order. On success the n bits are set,
// *out = start | (n << shift) and 1 is returned; otherwise *out = 0 and 0
// (also for n 0).
RzBool RzaBitmapFindRun(RzaBitmap *bitmap, RzUInt32 n, RzUInt32 *out);
// Sets (value non-zero) or clears bits start .. start + count - 1; bits past
// the buffer are ignored.
void RzaBitmapSetRange(RzaBitmap *bitmap, RzUInt32 start, RzUInt32 count, RzBool value);

#endif
