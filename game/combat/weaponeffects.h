// The effect callbacks of the weapon definitions: smoke puffs at the muzzle,
// the reload sound, tracers, muzzle flashes and the rocket's spurts.
#ifndef WEAPONEFFECTS_H
#define WEAPONEFFECTS_H

#include <cstdint>

#include "vector3.h"

struct Bullet;
struct RzAffineMatrix;
class WeaponDef;

void WeaponDefaultFireEffect(const Vector3 *position, const Vector3 *at, WeaponDef *definition);
void WeaponSmokePuffAlongAt(const Vector3 *position, const Vector3 *at, WeaponDef *definition);
// Sends "BossShotFX" with {position, at}.
void WeaponBossShotEffect(const Vector3 *position, const Vector3 *at, WeaponDef *definition);
// Does nothing (weapon 0 once "weapons" exists).
void WeaponNoFireEffect(const Vector3 *position, const Vector3 *at, WeaponDef *definition);
// "Reload 1" at the position, heard from 50 to 100 units.
void WeaponDefaultReload(const Vector3 *position);
// The tracer of a bullet whose tracer flag is set, coloured by the rounds it
// left in the clip (the last three rounds draw with colours 1 to 3).
void WeaponDefaultTrail(const Vector3 *head, const Vector3 *tail, Bullet *bullet);
// Sends "SpurtRocket" with the head and at-vector, and now and then bends the
// rocket's acceleration.
void RocketTrail(const Vector3 *head, const Vector3 *tail, Bullet *bullet);
// DrawMuzzleFlash at the origin; answers 1.
int WeaponDefaultMuzzleFlash(float age, const Vector3 *origin, RzAffineMatrix *matrix);
// "SpurtRocket" with the projectile's head while age ≤ 0.05 s (answer 1).
int RocketSpurtFlash(float age, const Vector3 *origin, RzAffineMatrix *matrix);

// The module textures "tracer", "mflash_01" and "nozzleflash_in": loaded
// when still missing, released.
void WeaponTexturesLoad();
void WeaponTexturesRelease();

// A grey puff of 32 updates rising from the point (extra velocity or null).
void WeaponSmokePuff(const Vector3 *point, const Vector3 *extra);
// One textured thick line from head to tail in the colours of the index
// (clamped to 0 to 3).
void DrawTracer(const Vector3 *head, const Vector3 *tail, std::int32_t colourIndex, float width);
// Two camera-facing squares of "mflash_01" sorted with the transparent world.
void DrawMuzzleFlash(const Vector3 *point);
// One immediate-mode line, colours as RGBA bytes.
void DrawLine3d(const Vector3 *a, const Vector3 *b, const std::uint8_t colourA[4], const std::uint8_t colourB[4]);

#endif
