// Passes the frame time to the core tick, adding the hero's speed first when a probe macro is
// defined.
int RzCoreTick(int time);

#if defined(PROBE_DECLARED)
int HeroSpeed();
#elif defined(PROBE_HELPER)
#include "hero.h"
#endif

int FrameRun(int time) {
#if defined(PROBE_DECLARED) || defined(PROBE_HELPER)
  time += HeroSpeed();
#endif
  return RzCoreTick(time);
}
