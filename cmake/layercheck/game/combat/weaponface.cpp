/*
 * Computes the damage as twice the enemy count, declared in the header under the ai include
 * directory.
 */
#include "weapon.h"
#include "../ai/include/enemyface.h"

int WeaponDamage() { return EnemyCount() * 2; }
