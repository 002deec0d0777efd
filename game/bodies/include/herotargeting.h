// "iMsgHeroTargeting": the event the hero sends along its aiming ray, which
// the breakables, the look targets and the enemies answer.
#ifndef HEROTARGETING_H
#define HEROTARGETING_H

#include <cstdint>

#include "vector3.h"

// The record of "iMsgHeroTargeting": the hero's aiming ray and two result
// words that a receiver whose proxies the ray hits sets to 1.
struct HeroTargetingRecord {
    Vector3 start;
    Vector3 end;
    std::int32_t hit;
    std::int32_t targeted;
};

// The id of "iMsgHeroTargeting", computed once for the process.
const std::uint32_t *HeroTargetingId();

#endif
