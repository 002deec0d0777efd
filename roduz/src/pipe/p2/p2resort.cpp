// Ordering of small record tables by a pointer-sized key.
#include <cstring>

#include "pipe/p2/p2private.h"

namespace {

RzUIntPtr KeyAt(const RzUInt8 *record, RzUInt32 keyOffset) {
    RzUIntPtr key;
    std::memcpy(&key, record + keyOffset, sizeof(key));
    return key;
}

void SwapRecords(RzUInt8 *a, RzUInt8 *b, RzUInt32 size) {
    for (RzUInt32 i = 0; i < size; i++) {
        RzUInt8 t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

}  // namespace

// The tables sorted here hold one record per cluster definition (a few
// dozen at most), so an insertion sort serves.
void RzRenderSortByKey(void *records, RzUInt32 count, RzUInt32 recordSize, RzUInt32 keyOffset) {
    RzUInt8 *base = static_cast<RzUInt8 *>(records);
    for (RzUInt32 i = 1; i < count; i++) {
        for (RzUInt32 j = i; j > 0; j--) {
            RzUInt8 *cur = base + static_cast<std::size_t>(j) * recordSize;
            RzUInt8 *prev = cur - recordSize;
            if (KeyAt(prev, keyOffset) <= KeyAt(cur, keyOffset)) {
                break;
            }
            SwapRecords(prev, cur, recordSize);
        }
    }
}
