// The stand-ins of enemycombat.h for enemy parts that come later.
#include "enemycombat.h"

bool EnemyIsBadlyWounded(const Cenemy1 *) { return false; }

bool EnemyIsDownAnimation(const Cenemy1 *, std::int32_t) { return false; }

void EnemySay(Cenemy1 *, int) {}

int EnemyFireBurst(Cenemy1 *enemy, float aimBlend, float accuracyScale, int) {
    return enemy->ShootAtTarget(aimBlend, accuracyScale);
}

void EnemyDropWeapons(Cenemy1 *enemy) {
    enemy->HolsterWeapon();
    enemy->weaponType = 19;
}
