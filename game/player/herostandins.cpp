/*
 * Counts sound requests without playing them; both arguments are ignored.
 */
#include "herostandins.h"

int HeroSoundsRequested = 0;

void HeroPlaySound(hero *, int) { ++HeroSoundsRequested; }
