// Index work of the Direct3D 9 instancer (see d3d9indices.h).
#include "d3d9indices.h"

#include <algorithm>

RzUInt32 RzD3D9StripToList(RzUInt16 *dst, RzUInt32 capacity, const RzUInt16 *strip, RzUInt32 count,
                           RzUInt32 base) {
    RzUInt32 written = 0;
    for (RzUInt32 i = 0; i + 2 < count; ++i) {
        const RzUInt16 a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || b == c || a == c) {
            continue;
        }
        if (capacity - written < 3) {
            break;
        }
        const RzUInt16 first = (i & 1u) ? c : a;
        const RzUInt16 last = (i & 1u) ? a : c;
        dst[written++] = static_cast<RzUInt16>(first - base);
        dst[written++] = static_cast<RzUInt16>(b - base);
        dst[written++] = static_cast<RzUInt16>(last - base);
    }
    return written;
}

void RzD3D9IndexRange(const RzUInt16 *indices, RzUInt32 count, RzUInt32 *span, RzUInt32 *smallest) {
    if (count == 0) {
        *span = 0;
        *smallest = 0;
        return;
    }
    RzUInt16 lo = indices[0], hi = indices[0];
    for (RzUInt32 i = 1; i < count; ++i) {
        lo = std::min(lo, indices[i]);
        hi = std::max(hi, indices[i]);
    }
    *span = static_cast<RzUInt32>(hi - lo) + 1u;
    *smallest = lo;
}

namespace {

struct Triangle {
    RzUInt16 corner[3];
};
static_assert(sizeof(Triangle) == 6, "triangles are stored as three packed indices");

// The corners ordered ascending, packed so that one comparison orders
// lows, then mids, then highs.
RzUInt64 SortKey(const Triangle &t) {
    RzUInt16 a = t.corner[0], b = t.corner[1], c = t.corner[2];
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
    return static_cast<RzUInt64>(a) << 32 | static_cast<RzUInt64>(b) << 16 | c;
}

RzUInt64 Stored(const Triangle &t) {
    return static_cast<RzUInt64>(t.corner[0]) << 32 | static_cast<RzUInt64>(t.corner[1]) << 16 | t.corner[2];
}

}  // namespace

void RzD3D9SortTriangles(RzUInt16 *indices, RzUInt32 count) {
    Triangle *begin = reinterpret_cast<Triangle *>(indices);
    // Ties are broken by the stored corners, so the result is the same on
    // every C++ library (only identical triangles remain equal).
    std::sort(begin, begin + count / 3, [](const Triangle &x, const Triangle &y) {
        const RzUInt64 kx = SortKey(x), ky = SortKey(y);
        if (kx != ky) return kx < ky;
        return Stored(x) < Stored(y);
    });
}

namespace {

// t wound the other way from u, with the same three distinct corners.
bool ReverseTwins(const RzUInt16 *t, const RzUInt16 *u) {
    if (u[0] == u[1] || u[1] == u[2] || u[0] == u[2]) {
        return false;
    }
    return (t[0] == u[0] && t[1] == u[2] && t[2] == u[1]) || (t[0] == u[2] && t[1] == u[1] && t[2] == u[0]) ||
           (t[0] == u[1] && t[1] == u[0] && t[2] == u[2]);
}

}  // namespace

RzUInt32 RzD3D9CopyWithoutTwins(RzUInt16 *dst, const RzUInt16 *indices, RzUInt32 count) {
    RzUInt32 written = 0;
    bool previousKept = false;
    for (RzUInt32 i = 0; i + 3 <= count; i += 3) {
        if (previousKept && ReverseTwins(indices + i, indices + i - 3)) {
            previousKept = false;
            continue;
        }
        dst[written++] = indices[i];
        dst[written++] = indices[i + 1];
        dst[written++] = indices[i + 2];
        previousKept = true;
    }
    return written;
}
