// A test device behind the sound layer's seam for the tests of the systems
// above it: installed while it lives, it keeps every play's id, place (the
// origin for a play without one) and distances. A name's id is -1 unless the
// test lists the name (the first listed is id `firstId`, the next one more).
#ifndef HEARDSOUNDS_H
#define HEARDSOUNDS_H

#include <cstring>
#include <initializer_list>
#include <vector>

#include "soundseam.h"

class HeardSounds : public SoundSeam {
public:
    struct Heard {
        int id;
        RzV3d at;
        float minimum;
        float maximum;
    };
    explicit HeardSounds(std::initializer_list<const char *> names = {}, int firstId = 0)
        : names_(names), firstId_(firstId) {
        SoundSeamInstall(this);
    }
    ~HeardSounds() override {
        SoundSeamInstall(nullptr);
        SoundDeleteLevelSingletons();  // the distances' table its plays made
    }
    void *Device() override { return this; }
    int Id(const char *name) override {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (std::strcmp(name, names_[i]) == 0) {
                return firstId_ + static_cast<int>(i);
            }
        }
        return -1;
    }
    int Play(int soundId, const RzV3d *at, float minimum, float maximum, float, int) override {
        plays.push_back({soundId, at ? *at : RzV3d{}, minimum, maximum});
        return static_cast<int>(plays.size());
    }
    void SetLooping(int, int) override {}
    void SetPosition(int, const RzV3d *) override {}
    void Stop(int) override {}

    std::vector<Heard> plays;

private:
    std::vector<const char *> names_;
    int firstId_;
};

#endif
