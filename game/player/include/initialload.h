// "InitialLoad": the level entity that arms the hero when a level starts
// (guns, rounds, grenades, health), and the carried loadout kept for the
// whole run so that a level can start with what the hero had
// at the end of the last one (or in a save).
#ifndef INITIALLOAD_H
#define INITIALLOAD_H

#include <cstdint>

#include "commandhandler.h"

class CCommandPacket;
class hero;

enum : int {
    CARRIED_SLOT_COUNT = 11,
    CARRIED_GRENADE_KINDS = 4,
};

// Commands of the "InitialLoad" section. The keep command decides whether
// the others count, so it is applied first wherever it stands.
enum InitialLoadCommand : std::uint32_t {
    INITIAL_LOAD_KEEP = 0,
    INITIAL_LOAD_WEAPON_SLOT = 1,
    INITIAL_LOAD_FIRST_WEAPON = 2,  // 2-12: clips of weapon types 0-10
    INITIAL_LOAD_LAST_WEAPON = 12,
    INITIAL_LOAD_FIRST_GRENADE = 13,  // 13-16: grenades of kinds 0-3
    INITIAL_LOAD_LAST_GRENADE = 16,
};

// A weapon slot as carried between levels.
struct CarriedSlot {
    std::int32_t reserve;     // rounds outside the clip
    std::int32_t clipRounds;  // rounds in the clip; 0 fills the clip from the reserve
    std::int32_t carried;     // 1 when the hero has the weapon
};

// The loadout carried from level to level: valid once stored from a hero.
struct CarriedLoadoutRecord {
    std::int32_t CarriedLoadoutValid = 0;
    std::int32_t CarriedWeaponSlot = 0;
    float CarriedHealth = 6.0f;
    CarriedSlot CarriedSlots[CARRIED_SLOT_COUNT] = {{3, 1, 0}};
    std::int32_t CarriedGrenades[CARRIED_GRENADE_KINDS] = {};
    std::int32_t CarriedGrenadeType = 0;
};

extern CarriedLoadoutRecord CarriedLoadout;

// Back to the start of a run (tests).
void InitialLoadResetCarried();

// Gives the carried loadout to the hero: health, grenades (each kind at most
// what its type carries), one weapon object per slot 0-10 (a slot's old
// object is deleted first; a slot whose object cannot be made stays empty,
// logged), reserves at most what the type carries, and the selected slot,
// which falls back to the highest carried slot when its own is not carried
// (or lies outside 0-10). The selected weapon is drawn.
void InitialLoadApply(hero *h);
// Stores the hero's loadout as the carried one and makes it valid.
void InitialLoadStoreCarriedLoadout(const hero *h);
// Copies the carried loadout into a save record.
void InitialLoadGetCarriedLoadout(CarriedSlot (&slots)[CARRIED_SLOT_COUNT], std::int32_t *selectedSlot,
                                  std::int32_t (&grenades)[CARRIED_GRENADE_KINDS], std::int32_t *grenadeKind,
                                  float *health);

class InitialLoad : public CCommandHandler {
public:
    InitialLoad() = default;
    // Keep (with a stored loadout) leaves the carried loadout alone;
    // otherwise health 100 and the section's slots and grenades fill it.
    void ApplyCommands(const CCommandPacket &packet) override;

    std::int32_t Keep() const { return keep_; }

private:
    std::int32_t keep_ = 0;
};

#endif
