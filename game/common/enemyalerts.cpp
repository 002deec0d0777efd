#include "enemyalerts.h"

namespace {
const EnemyAlerts *registeredAlerts = nullptr;
} // namespace

void SetEnemyAlerts(const EnemyAlerts *alerts) { registeredAlerts = alerts; }

const EnemyAlerts *GetEnemyAlerts() { return registeredAlerts; }

void TellEnemiesOfNoise(const Vector3 *point, void *source) {
    if (registeredAlerts && registeredAlerts->alertEnemiesToNoise) {
        registeredAlerts->alertEnemiesToNoise(point, source);
    }
}

void TellEnemiesOfGrenade(const Vector3 *point, float radiusSquared, void *grenade) {
    if (registeredAlerts && registeredAlerts->warnEnemiesOfGrenade) {
        registeredAlerts->warnEnemiesOfGrenade(point, radiusSquared, grenade);
    }
}
