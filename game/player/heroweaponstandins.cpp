#include "heroweaponstandins.h"

int HeroGunfireAlerts = 0;

void HeroAlertEnemiesToGunfire(const Vector3 *) { ++HeroGunfireAlerts; }
