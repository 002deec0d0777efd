// Stand-in for the hero's carried loadout until the hero keeps one: the
// store only marks it valid, and the loadout read back is empty with full
// health.
#include "carriedloadout.h"

std::int32_t CarriedLoadoutValid = 0;

void InitialLoadStoreCarriedLoadout(hero *) { CarriedLoadoutValid = 1; }

void InitialLoadGetCarriedLoadout(CarriedWeaponSlot slots[CARRIED_WEAPON_SLOTS], std::int32_t *selectedWeapon,
                                  std::int32_t grenades[CARRIED_GRENADE_KINDS], std::int32_t *grenadeType,
                                  float *health) {
    for (std::int32_t i = 0; i < CARRIED_WEAPON_SLOTS; ++i) {
        slots[i] = {0, 0, 0};
    }
    for (std::int32_t i = 0; i < CARRIED_GRENADE_KINDS; ++i) {
        grenades[i] = 0;
    }
    *selectedWeapon = 0;
    *grenadeType = 0;
    *health = 1.0f;
}
