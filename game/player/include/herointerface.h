// The hero's face toward the front end (the HUD, menus, transitions, level
// triggers): named requests and reads, so that the front end never includes
// hero.h nor names the hero object. Each does nothing (or answers "no hero")
// while no hero exists. Systems below the player use heroquery.h instead.
#ifndef HEROINTERFACE_H
#define HEROINTERFACE_H

#include <cstdint>

#include "heroquery.h"

// Whether a hero exists.
bool HeroPresent();
// The HUD switch: while on, the hero's weapon values go to the HUD.
void HeroShowWeaponOnHud(std::int32_t on);
// The action switch: while off, the hero's use button does not start
// actions (a cinema holds it off).
void HeroSetActionSwitch(std::int32_t on);
// Leaves the weapon's scope if the hero aims through it.
void HeroLeaveScope();
// Takes the pad from the player for a framed moment: shuts the input groups
// set in groups, locks them so the hero leaves them shut, and uses up the
// presses made until now.
void HeroHoldPad(std::int32_t groups);
// Gives the pad back: unlocks and opens every input group; with usePresses
// the presses made until now are used up as well.
void HeroReleasePad(bool usePresses);
// The crosshair's spread source: the weapon's accuracy times the hero's
// accuracy factor; false (out untouched) without a hero or weapon.
bool HeroWeaponAccuracy(float *out);
// 1 while the hero crouches (0 without a hero).
int HeroIsCrouching();
// Stores the hero's loadout as the one carried into the next level (and
// the save); nothing without a hero.
void HeroStoreCarriedLoadout();

#endif
