// 16-bit index work of the Direct3D 9 instancer: long tri-strips turned into
// triangle lists, the span of vertices an index list uses, and the order in
// which list triangles are stored. Portable: no Direct3D headers.
#ifndef D3D9INDICES_H
#define D3D9INDICES_H

#include "rztypes.h"

// Turns the strip s[0..count-1] into triangles written at dst, each index
// minus base: the triangle that starts at an even strip position keeps its
// corners' order, one at an odd position has its first and last corners
// swapped; triangles with two equal corners are skipped. At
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

// Copies the count / 3 triangles of a list to dst leaving out each triangle
// that is the reverse twin of the triangle just before it (the same three
// corners wound the other way, that one kept): the back of a double-sided
// face. Drawn with culling off, such a twin covers the same pixels with the
// same values as its triangle. dst has room for count indices and must not
// overlap the list. Returns the number of indices written.
RzUInt32 RzD3D9CopyWithoutTwins(RzUInt16 *dst, const RzUInt16 *indices, RzUInt32 count);

#endif
