// Views of the game's random generator x := (x × 3877 + 29573) mod 139968
// (state GameRandomState of fwmath.h, 12345 at game start). Each call steps
// the generator once.
#ifndef GAMERANDOM_H
#define GAMERANDOM_H

#include <cstdint>

// Steps the generator and returns the new state, 0 to 139967.
std::uint32_t RandomNext();
// x / 139968, in [0, 1).
float RandomFloat();
// a + (b − a) × x / 139968.
float RandomRange(float a, float b);
// value × (2 + spread × u), where u = 2x / 139968 − 1 lies in [−1, 1). The
// result scatters around 2 × value: the effects' tuning counts on that.
float RandomJitter(float value, float spread);

#endif
