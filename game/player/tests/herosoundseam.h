// The sound layer as the hero's tests hear it: while one exists, a seam
// device that knows the hero's waves, each by its own id, and keeps the
// ids of the sounds played, in order.
#ifndef HEROSOUNDSEAM_H
#define HEROSOUNDSEAM_H

#include <cstring>
#include <vector>

#include "gamesound.h"
#include "soundseam.h"

namespace herotest {

class HeroSounds : public SoundSeam {
public:
    HeroSounds() {
        SoundSeamInstall(this);
        SoundSetMasterGain(1.0f);
    }
    ~HeroSounds() override {
        SoundSeamInstall(nullptr);
        // The categories' distances made the layer's range table.
        SoundDeleteLevelSingletons();
    }
    HeroSounds(const HeroSounds &) = delete;
    HeroSounds &operator=(const HeroSounds &) = delete;

    void *Device() override { return this; }
    // Ids 1 to 6 for the waves below, −1 for any other name.
    int Id(const char *name) override {
        for (int i = 0; i < kCount; ++i) {
            if (std::strcmp(name, kNames[i]) == 0) {
                return i + 1;
            }
        }
        return -1;
    }
    int Play(int soundId, const RzV3d *, float, float, float, int) override {
        played.push_back(soundId);
        return static_cast<int>(played.size());
    }
    void SetLooping(int, int) override {}
    void SetPosition(int, const RzV3d *) override {}
    void Stop(int) override {}

    // How often the wave of that name was played.
    int Count(const char *name) {
        const int id = Id(name);
        int n = 0;
        for (int p : played) {
            n += p == id ? 1 : 0;
        }
        return n;
    }

    static constexpr int kCount = 6;
    static constexpr const char *kNames[kCount] = {"Grenade Throw", "DivingGrunt",  "Gunbutt",
                                                   "DivingLanding", "Sniperzoom 1", "Gunbutt Swing"};
    std::vector<int> played;
};

} // namespace herotest

#endif
