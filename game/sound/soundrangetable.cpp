/*
 * Keeps one heap-made table of clamped distance ranges, built by the first Instance call and built
 * again with default ranges after Delete. Pointers from Get point into the table and die with it.
 */
#include "soundrangetable.h"

#include <new>

#include "fwmath.h"

namespace {

SoundRangeTable *instance = nullptr;

} // namespace

// Checked against the present maximum, so raise that first: on 1 to 10, a minimum of 20 becomes 9.
void SoundRange::SetMinimum(float value) {
    if (value > maximum_) {
        minimum_ = maximum_ - 1.0f;
    } else if (value < 1e-5f) {
        minimum_ = 1e-5f;
    } else {
        minimum_ = value;
    }
}

void SoundRange::SetMaximum(float value) {
    if (value < minimum_) {
        maximum_ = minimum_ + 1.0f;
    } else if (value > 10000.0f) {
        maximum_ = 10000.0f;
    } else {
        maximum_ = value;
    }
}

SoundRangeTable *SoundRangeTable::Instance() {
    if (!instance) {
        void *memory = MemAlloc(sizeof(SoundRangeTable));
        instance = memory ? new (memory) SoundRangeTable() : nullptr;
    }
    return instance;
}

void SoundRangeTable::Delete() {
    if (instance) {
        instance->~SoundRangeTable();
        MemFree(instance);
        instance = nullptr;
    }
}

SoundRange *SoundRangeTable::Get(int category) {
    return category >= 0 && category < kCategories ? &ranges_[category] : nullptr;
}
