// The distance ranges of the six sound categories, one table for the level:
// made on first use, deleted at every level unload.
#ifndef SOUNDRANGETABLE_H
#define SOUNDRANGETABLE_H

class SoundRange {
public:
    // A minimum above the maximum becomes maximum − 1, one below 1e-5 1e-5.
    void SetMinimum(float value);
    // A maximum below the minimum becomes minimum + 1, one above 10000 10000.
    void SetMaximum(float value);
    float Minimum() const { return minimum_; }
    float Maximum() const { return maximum_; }

private:
    float minimum_ = 1e-5f;
    float maximum_ = 10000.0f;
};

class SoundRangeTable {
public:
    static constexpr int kCategories = 6;
    // The table, made when there is none; null without memory.
    static SoundRangeTable *Instance();
    static void Delete();
    // The category's range; null outside 0 to 5.
    SoundRange *Get(int category);

private:
    SoundRange ranges_[kCategories];
};

#endif
