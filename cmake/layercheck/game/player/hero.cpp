/*
 * Gets the hero's speed by running a frame at time 2, which yields 3 when no probe macro is
 * defined.
 */
#include "hero.h"
int FrameRun(int time);
int HeroSpeed() { return FrameRun(2); }
