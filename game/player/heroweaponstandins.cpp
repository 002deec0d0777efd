/*
 * Counts each gunfire alert, then forwards the caller's pointer unchecked to the enemies.
 */
#include "heroweaponstandins.h"

#include "enemy.h"

int HeroGunfireAlerts = 0;

void HeroAlertEnemiesToGunfire(const Vector3 *point) {
    ++HeroGunfireAlerts;
    AlertEnemiesToHeroGunfire(point);
}
