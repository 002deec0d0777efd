// 16-bit index work of the Direct3D 9 instancer: long tri-strips turned into
// triangle lists, the span of vertices an index list uses, and the order in
// which list triangles are stored. Portable: no Direct3D headers.
#ifndef D3D9INDICES_H
#define D3D9INDICES_H

#include "rztypes.h"

// Turns the strip s[0..count-1] into triangles written at dst, each index
// minus base: the triangle starting at strip position i is (a, b, c) for even
// i and (c, b, a) for odd i; triangles with two equal corners are skipped. At
// most `capacity` indices are written (a whole triangle or nothing), so a
// strip whose length a file overstates cannot run past the list buffer.
// Returns the number of indices written; a strip of fewer than three indices
// writes nothing.
RzUInt32 RzD3D9StripToList(RzUInt16 *dst, RzUInt32 capacity, const RzUInt16 *strip, RzUInt32 count,
                           RzUInt32 base);

// Span (largest - smallest + 1) and smallest of the indices; both 0 for an
// empty list.
void RzD3D9IndexRange(const RzUInt16 *indices, RzUInt32 count, RzUInt32 *span, RzUInt32 *smallest);

// Sorts the count / 3 triangles of a list by their corners: each triangle's
// corners ordered ascending give (low, mid, high), compared lows first, then
// mids, then highs. Each triangle keeps its own winding. Trailing indices
// that make no whole triangle stay where they are.
void RzD3D9SortTriangles(RzUInt16 *indices, RzUInt32 count);

#endif
