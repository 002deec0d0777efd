// What the physics bodies read of the weapon table, which lives above them
// with the weapons: the table registers its readers, the bodies call the
// functions below and never name the weapons.
#ifndef WEAPONREADINGS_H
#define WEAPONREADINGS_H

#include <cstdint>

struct WeaponReadings {
    // The push a bullet of the type gives a body.
    float (*impulse)(std::int32_t type);
    // The damage the type does to an object at falloff distance x.
    float (*objectHitFalloff)(std::int32_t type, float x);
    // The sticky grenade's stick sound id, -1 for none.
    std::int32_t (*stickSound)();
};

// Registers the record, kept by pointer until another one (or null, which
// takes it back) is registered.
void SetWeaponReadings(const WeaponReadings *readings);

// The registered answers; with none registered (or an empty slot) 0, and
// -1 for the sound.
float ReadWeaponImpulse(std::int32_t type);
float ReadWeaponObjectHitFalloff(std::int32_t type, float x);
std::int32_t ReadWeaponStickSound();

#endif
