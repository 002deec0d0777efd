/*
 * Takes a quarter of the enemy health as the aim; integer division drops the remainder, so 7 gives
 * 1.
 */
#include "weapon.h"
#include "../ai/enemy.h"

int WeaponAim() { return EnemyHealth() / 4; }
