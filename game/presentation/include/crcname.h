// Frames and atomics named by the ".crc32name" user data of art: the first
// user-data array whose name contains ".crc32name" holds the value.
#ifndef CRCNAME_H
#define CRCNAME_H

#include <cstdint>

struct RzClumpModel;
struct RzDrawableAtomic;
struct RzFrame;

// The frame's ".crc32name" value (element 0 as an integer) in *out. False
// when the frame is null or has none (then *out is left).
bool FrameGetCrcName(RzFrame *frame, std::int32_t *out);
// The first frame, pre-order from the clump's root, whose value equals; false
// (and *out null) when none.
bool ClumpFindFrameByCrcName(RzClumpModel *clump, std::int32_t value, RzFrame **out);
// The first atomic in the clump's order whose frame's value equals; false
// (and *out null) when none.
bool ClumpFindAtomicByCrcName(RzClumpModel *clump, std::int32_t value, RzDrawableAtomic **out);

#endif
