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
// The state after `calling` by the chooser of falls, dives and cover.
// Stand-in: the action states (placing a bomb, pressing a button, a mounted
// gun) and the dive roll keep themselves; every other state gives the idle
// choice of a hero that does not move.
int HeroChooseNextState(hero *h, int calling);
// The skeleton's post-animation pass (aiming, feet). Stand-in: nothing.
void HeroPostAnimationUpdate(hero *h);
// Keeps the pause menu shut while the hero dies. Stand-in: nothing.
void HeroPauseMenuDisallow();
// The ground-following correction of the movement step: the height to add.
// Stand-in: none.
float HeroGroundFollowCorrection(hero *h, float step);
// The follow camera's start: fixed framing 30 units behind the hero along
// its facing and 15 above, looking at its head.
void HeroPlaceCamera(hero *h, const Vector3 &position, const Vector3 &head);
// Whether the hero fires blindly from cover (its arms, head and legs are
// then spared by shots). Stand-in: never.
int HeroIsBlindFiring(const hero *h);
// Puts the held weapon onto the gun bone. Stand-in: the hero holds none.
void HeroAttachWeaponToHand(hero *h);

#endif
