// What the other systems tell the enemies: a noise at a point (an
// explosion, a flashbang), a grenade about to go off and the hero's shot.
// The AI registers its answers; the others call the functions below and
// never name the enemy. Also the enemies' kill tally, which the hero's death
// resets.
#ifndef ENEMYALERTS_H
#define ENEMYALERTS_H

#include <cstdint>

#include "vector3.h"

class BulletShooter;
// The grenade (the combat system's); the alerts only pass it on.
class Grenade;

struct EnemyAlerts {
    // The enemies that hear the point take it as a noise; source (null:
    // none) is the enemy that made the noise, which does not hear itself.
    void (*alertEnemiesToNoise)(const Vector3 *point, const BulletShooter *source);
    // The enemies within the squared radius of the point learn that the
    // grenade goes off there.
    void (*warnEnemiesOfGrenade)(const Vector3 *point, float radiusSquared, const Grenade *grenade);
    // The hero fired an unsilenced shot at the point.
    void (*alertEnemiesToHeroGunfire)(const Vector3 *point);
};

// Registers the record, kept by pointer until another one (or null, which
// takes it back) is registered.
void SetEnemyAlerts(const EnemyAlerts *alerts);
// The registered record, or null.
const EnemyAlerts *GetEnemyAlerts();

// Pass the alert on to the registered record; without one nobody hears.
void TellEnemiesOfNoise(const Vector3 *point, const BulletShooter *source);
void TellEnemiesOfGrenade(const Vector3 *point, float radiusSquared, const Grenade *grenade);
void TellEnemiesOfHeroGunfire(const Vector3 *point);

// Enemies killed by hits since the hero last died (the boss reads it).
extern std::int32_t EnemyKillCounter;

#endif
