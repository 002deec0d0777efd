// What the systems above combat ask of the bullets: the manager made once,
// bullets fired through it, and the aim spread of a shot.
#ifndef BULLETFIRE_H
#define BULLETFIRE_H

#include <cstdint>

class BulletManager;
class BulletShooter;
struct Bullet;
struct RzAffineMatrix;
struct Vector3;

// The one manager, null when there is none.
extern BulletManager *TheBulletManager;

// Makes the manager; null (nothing made) when memory for it or its pools
// is missing. A manager that already exists is deleted first.
BulletManager *BulletManagerCreate();
// Fires through the global manager; null without one or for type 4.
Bullet *FireBullet(const RzAffineMatrix *muzzle, const BulletShooter *shooter, float speed, std::int32_t weaponType,
                   std::int32_t tracerOn, std::int32_t muzzleTicks, float tracerWidth, std::int32_t tracerLevel,
                   std::int32_t heavy);

// O := M with its at-vector turned off by up to 1 − accuracy (C run-time
// generator); the Towards form spreads 2 M.at − t.
void ApplyAimSpread(RzAffineMatrix *out, const RzAffineMatrix *muzzle, float accuracy);
void ApplyAimSpreadTowards(RzAffineMatrix *out, const RzAffineMatrix *muzzle, const Vector3 *direction,
                           float accuracy);

#endif
