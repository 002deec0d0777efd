// What the hero calls of its parts that are not built yet, each with the
// interface the real part will have and a neutral answer, gathered here so
// that each is replaced in one place.
#ifndef HEROSTANDINS_H
#define HEROSTANDINS_H

class hero;

// Plays one of the hero's sounds at its position (category 3, full
// volume). Stand-in: counts the requests (HeroSoundsRequested, for tests).
void HeroPlaySound(hero *h, int soundId);
extern int HeroSoundsRequested;

#endif
