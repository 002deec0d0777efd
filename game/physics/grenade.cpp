#include "grenade.h"

// Grenades fly as simplex bodies, which the game does not have yet: none is
// made until then.
Grenade *GrenadeCreate(std::int32_t, const Vector3 *, const Vector3 *, float) { return nullptr; }
