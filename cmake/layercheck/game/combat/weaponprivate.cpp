/*
 * Computes the damage as half the enemy health, rounded toward zero, so 5 gives 2.
 */
#include "weapon.h"
#include "../ai/enemy.h"

int WeaponDamage() { return EnemyHealth() / 2; }
