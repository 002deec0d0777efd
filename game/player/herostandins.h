// What the hero calls of its parts that are not built yet, each with the
// interface the real part will have and a neutral answer, gathered here so
// that each is replaced in one place.
#ifndef HEROSTANDINS_H
#define HEROSTANDINS_H

#include "vector3.h"

class hero;

// The front end's cheat switch that spares the hero all harm (non-zero:
// spared). Stand-in: 0.
int HeroInvulnerable();
// The chooser's cover part, asked while the cover action is held: the
// state after `calling`. Stand-in: no cover is ever found, so the ground
// states crouch and the cover states keep themselves.
int HeroChooseCover(hero *h, int calling);
// Keeps the pause menu shut while the hero dies. Stand-in: nothing.
void HeroPauseMenuDisallow();
// Whether the hero fires blindly from cover (its arms, head and legs are
// then spared by shots). Stand-in: never.
int HeroIsBlindFiring(const hero *h);
// Plays one of the hero's sounds at its position (category 3, full
// volume). Stand-in: counts the requests (HeroSoundsRequested, for tests).
void HeroPlaySound(hero *h, int soundId);
extern int HeroSoundsRequested;
// Puts the held weapon onto the gun bone. Stand-in: the weapon rides beside
// the hero's hip.
void HeroAttachWeaponToHand(hero *h);
// Leaves the sniper scope when it is on. Stand-in: the scope flag falls,
// "iMsgSniperScopeOff" goes out and the hero's model shows again.
void HeroLeaveSniperScope(hero *h);

#endif
