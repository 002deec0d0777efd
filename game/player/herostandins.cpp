#include "herostandins.h"

int HeroInvulnerable() { return 0; }

void HeroPauseMenuDisallow() {}

int HeroSoundsRequested = 0;

void HeroPlaySound(hero *, int) { ++HeroSoundsRequested; }
