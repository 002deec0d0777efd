// Stand-in for the hero's input-group lock and aiming flag: the lock is only
// kept (the hero does not read it yet), and the hero never counts as aiming.
#include "levelflowhero.h"

namespace {
std::int32_t lock = 0;
} // namespace

void HeroSetInputGroupLock(std::int32_t locked) { lock = locked; }
std::int32_t HeroInputGroupLock() { return lock; }
std::int32_t IsHeroAiming() { return 0; }
