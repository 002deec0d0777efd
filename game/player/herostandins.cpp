#include "herostandins.h"

#include <cmath>

#include "hero.h"

int HeroInvulnerable() { return 0; }

int HeroChooseCover(hero *, int calling) {
    return calling == HERO_STATE_IDLE || calling == HERO_STATE_NORMAL || calling == HERO_STATE_CROUCHING
               ? HERO_STATE_CROUCHING
               : calling;
}

void HeroPauseMenuDisallow() {}

int HeroSoundsRequested = 0;

void HeroPlaySound(hero *, int) { ++HeroSoundsRequested; }

int HeroIsBlindFiring(const hero *) { return 0; }

void HeroAttachWeaponToHand(hero *) {}
