// The drawn weapon effects (puffs, tracers, flashes, lines). The particle
// system and the immediate-mode batcher are not part of the game yet: until
// then these draw nothing.
#include "weaponeffects.h"

void WeaponSmokePuff(const Vector3 *, const Vector3 *) {}
void DrawTracer(const Vector3 *, const Vector3 *, std::int32_t, float) {}
void DrawMuzzleFlash(const Vector3 *) {}
void DrawLine3d(const Vector3 *, const Vector3 *, const std::uint8_t *, const std::uint8_t *) {}
