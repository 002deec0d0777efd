// The hero of the running demo level put back on its start, for the Wine
// checks that walk it round the course in laps.
#ifndef HEROSTART_H
#define HEROSTART_H

#include "plcore/bamatrix.h"
#include "hero.h"
#include "samplelocomotion.h"

namespace fwtest {

// The hero back at its start, facing up the course (+z); nothing without a
// hero.
inline void HeroToStart() {
    if (TheHero == nullptr) {
        return;
    }
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    m.pos = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
    TheHero->PlaceAtStart(&m);
}

}  // namespace fwtest

#endif
