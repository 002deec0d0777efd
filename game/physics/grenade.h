// Grenades: short-lived objects that fly as simplex bodies, count down their
// fuse and announce their explosion as a game event named after their
// weapon type (4 "M203_Boom", 14 "Grenade_Boom", 15 "Stickygrenade_Boom",
// 16 "Flashbang_Boom", 17 "Minigrenade_Boom", then "GrenadeWentOff").
#ifndef GRENADE_H
#define GRENADE_H

#include <cstdint>

#include "vector3.h"

class Grenade;

// The point of the explosion and the normal (0, 1, 0).
struct GrenadeBoomRecord {
    Vector3 point;
    Vector3 normal;
};

// The flash grenade's position and seven ray ends around it.
struct FlashbangRays {
    Vector3 points[8];
};

// Makes a grenade of the type at the start point with the launch velocity
// and fuse; it deletes itself. Null when none could be made.
Grenade *GrenadeCreate(std::int32_t weaponType, const Vector3 *start, const Vector3 *velocity, float fuse);

#endif
