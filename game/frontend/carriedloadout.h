// The loadout the hero carries from one level to the next, as a save fills
// its record from it: the selected weapon, the health, eleven weapon slots,
// four grenade counts and the grenade type.
#ifndef CARRIEDLOADOUT_H
#define CARRIEDLOADOUT_H

#include <cstdint>

class hero;

enum : std::int32_t { CARRIED_WEAPON_SLOTS = 11, CARRIED_GRENADE_KINDS = 4 };

struct CarriedWeaponSlot {
    std::int32_t rounds;
    std::int32_t clips;
    std::int32_t present;
};

// 1 while the carried loadout holds the hero's; a game started from the
// title menu clears it and begins with the level's own loadout.
extern std::int32_t CarriedLoadoutValid;

// Copies the hero's current loadout into the carried one and marks it
// valid; the hero must exist.
void InitialLoadStoreCarriedLoadout(hero *player);
// Copies the carried loadout out.
void InitialLoadGetCarriedLoadout(CarriedWeaponSlot slots[CARRIED_WEAPON_SLOTS], std::int32_t *selectedWeapon,
                                  std::int32_t grenades[CARRIED_GRENADE_KINDS], std::int32_t *grenadeType,
                                  float *health);

#endif
