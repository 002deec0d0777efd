// Small shared services of the audio library: gain to millibels, byte order,
// a table-driven vector length, a 32 × 32-bit multiply, a bit scan, a runner
// of registration steps, and file-name extensions.
#ifndef RZANUMBER_H
#define RZANUMBER_H

#include "rztypes.h"

// -10000 below a gain of 0.00001; else 2000 × log10(gain) in single precision
// truncated toward zero, and 0 where that is positive.
RzInt32 RzaGainToMillibels(RzReal gain);

// Reverses the bytes of one multi-byte value.
void RzaByteReverse(void *buffer, RzUInt32 length);
// Swaps the bytes of every whole 16-bit (width 2) or 32-bit (width 4) word of
// the buffer in place; other widths change nothing.
void RzaSwapWords(void *buffer, RzUInt32 byteCount, RzUInt32 width);
// Writes a 1-, 2- or 4-byte value at *cursor with its bytes reversed and
// advances the cursor; other widths write nothing.
void RzaPutSwapped(RzUInt8 **cursor, RzUInt32 value, RzUInt32 width);

// Length of (x, y, z) from a 256-entry square-root table: 7 mantissa bits,
// the lower 16 bits of the result are 0; 0 for the zero vector.
RzReal *RzaVectorLength(RzReal *out, const RzReal *vector);
// The same table's square root of s; 0 for s not above 0.
RzReal RzaTableSqrt(RzReal s);

// The 64-bit product of a and b as high and low words.
void RzaMul32x32(RzUInt32 a, RzUInt32 b, RzUInt32 *high, RzUInt32 *low);
// Index (0-31) of the lowest set bit, 32 for 0.
RzUInt32 RzaLowestSetBit(RzUInt32 value);

// Runs the steps in order; 1 when all answered non-zero, 0 at the first
// that answered 0 (the rest do not run).
typedef RzBool (*RzaStepFunc)(void);
RzBool RzaRunSteps(const RzaStepFunc *steps, RzInt32 count);

// The text after the last '.' (searched from the end, no further back than
// the second character), or the whole name when there is none.
const RzChar *RzaFileExtension(const RzChar *name);

#endif
