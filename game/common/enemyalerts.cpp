/*
 * Forwards alerts to one registered record of callbacks and holds the shared kill tally.
 */
#include "enemyalerts.h"

std::int32_t EnemyKillCounter = 0;

namespace {
// Borrowed, never copied or freed here, so the record must outlive its registration.
const EnemyAlerts *registeredAlerts = nullptr;
} // namespace

void SetEnemyAlerts(const EnemyAlerts *alerts) { registeredAlerts = alerts; }

const EnemyAlerts *GetEnemyAlerts() { return registeredAlerts; }

void TellEnemiesOfNoise(const Vector3 *point, const BulletShooter *source) {
    // The slot is tested as well as the record, so a record may leave alerts unfilled; those are
    // dropped silently.
    if (registeredAlerts && registeredAlerts->alertEnemiesToNoise) {
        registeredAlerts->alertEnemiesToNoise(point, source);
    }
}

void TellEnemiesOfGrenade(const Vector3 *point, float radiusSquared, const Grenade *grenade) {
    if (registeredAlerts && registeredAlerts->warnEnemiesOfGrenade) {
        registeredAlerts->warnEnemiesOfGrenade(point, radiusSquared, grenade);
    }
}

void TellEnemiesOfHeroGunfire(const Vector3 *point) {
    if (registeredAlerts && registeredAlerts->alertEnemiesToHeroGunfire) {
        registeredAlerts->alertEnemiesToHeroGunfire(point);
    }
}
