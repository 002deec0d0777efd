// What the hero's weapons call of the other systems, gathered here so that
// each is replaced in one place.
#ifndef HEROWEAPONSTANDINS_H
#define HEROWEAPONSTANDINS_H

#include "vector3.h"

// The enemies hear the hero's gun at the point (AlertEnemiesToHeroGunfire
// of the enemy AI). Counts the calls (HeroGunfireAlerts, for tests).
void HeroAlertEnemiesToGunfire(const Vector3 *point);
extern int HeroGunfireAlerts;

#endif
