// How deep the script tasks went: each free task slot's stack region is
// painted with a known byte before the tasks run, and afterwards the share
// of the region that lost its paint is what the deepest task used. The
// host's soak and the running game's soak read the regions the same way.
#ifndef TASKREGION_H
#define TASKREGION_H

#include "scripttask.h"

namespace aitest {

// The canaries' byte: painting a region keeps its canary.
constexpr char kTaskRegionPaint = kTaskCanaryByte;

// Paints the slot's stack region. The regions lie below every frame of the
// main program, so no live frame is touched; outside the sanitizer's view,
// as frames left by a switched-away task keep their poisoned guards.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
inline void PaintRegion(char *low, char *high) {
    for (volatile char *p = low; p < high; ++p) {
        *p = kTaskRegionPaint;
    }
}

// The share of the region a task reached: from its top down to the lowest
// byte that lost its paint.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
inline float RegionUsed(char *low, char *high) {
    const volatile char *p = low;
    while (p < high && *p == kTaskRegionPaint) {
        ++p;
    }
    return static_cast<float>(high - p) / static_cast<float>(high - low);
}

// Paints the region of every task slot not in use (a live task's region
// holds its frames); true for each slot painted.
inline void PaintFreeTaskRegions(bool (&painted)[kTaskSlotCount]) {
    for (int id = 0; id < kTaskSlotCount; ++id) {
        char *low = nullptr;
        char *high = nullptr;
        painted[id] = id > 0 && !TaskIsAlive(id) && TaskStackRegion(id, &low, &high);
        if (painted[id]) {
            PaintRegion(low, high);
        }
    }
}

} // namespace aitest

#endif
