#include "herostandins.h"

#include <cmath>

#include "hero.h"

int HeroInvulnerable() { return 0; }

int HeroChooseCover(hero *, int calling) {
    return calling == HERO_STATE_IDLE || calling == HERO_STATE_NORMAL || calling == HERO_STATE_CROUCHING
               ? HERO_STATE_CROUCHING
               : calling;
}

void HeroPostAnimationUpdate(hero *) {}

void HeroPauseMenuDisallow() {}

int HeroSoundsRequested = 0;

void HeroPlaySound(hero *, int) { ++HeroSoundsRequested; }

void HeroTakeHit(hero *, const Vector3 *, const void *, const Vector3 *, int, void *) {}

void HeroAttachWeaponToHand(hero *) {}
