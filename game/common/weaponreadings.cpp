/*
 * Forwards weapon lookups to a registered table of functions; without a table, or where its entry
 * is null, a fixed fallback is returned.
 */
#include "weaponreadings.h"

namespace {
const WeaponReadings *registeredReadings = nullptr;
} // namespace

// Only the pointer is kept, so the table must outlive its use here.
void SetWeaponReadings(const WeaponReadings *readings) { registeredReadings = readings; }

float ReadWeaponImpulse(std::int32_t type) {
    return registeredReadings && registeredReadings->impulse ? registeredReadings->impulse(type) : 0.0f;
}

float ReadWeaponObjectHitFalloff(std::int32_t type, float x) {
    return registeredReadings && registeredReadings->objectHitFalloff ? registeredReadings->objectHitFalloff(type, x)
                                                                      : 0.0f;
}

// The fallback is -1, not 0 as for the other readings.
std::int32_t ReadWeaponStickSound() {
    return registeredReadings && registeredReadings->stickSound ? registeredReadings->stickSound() : -1;
}
