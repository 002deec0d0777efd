/*
 * Fills one global record, CarriedLoadout, and turns it into the hero's health, grenades and
 * weapon objects. A level's section writes the record in InitialLoad::ApplyCommands, unless it
 * asks to keep a loadout that is already stored; InitialLoadStoreCarriedLoadout writes it from a
 * hero. InitialLoadApply reads it back, so the record has to be filled first. A section's slot
 * number and grenade counts are stored as given and brought into range only when they are applied.
 */
#include "initialload.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "cweapon.h"
#include "entityclassregistration.h"
#include "fwlog.h"
#include "hero.h"
#include "messageref.h"
#include "weapondef.h"

// Starts out not valid, with health 6 and no slot carried, so a keep command finds nothing to keep
// until a loadout has been stored.
CarriedLoadoutRecord CarriedLoadout;

namespace {

CCommandHandler *CreateInitialLoad(const CCommandPacket &) { return new (std::nothrow) InitialLoad(); }

const CEntityClassRegistration initialLoadClass("InitialLoad", CreateInitialLoad);

// Health given by a level that does not keep the loadout: the hero clamps it
// to its maximum.
const float kFreshHealth = 100.0f;
// The second value of the hero's weapon objects.
const float kHeroTracerWidth = 0.25f;

// The loops below index the record's arrays and the hero's with the same counter, so differing
// sizes would run past the end of one of them.
static_assert(static_cast<int>(CARRIED_SLOT_COUNT) == static_cast<int>(HERO_WEAPON_SLOTS) &&
                  static_cast<int>(CARRIED_GRENADE_KINDS) == static_cast<int>(HERO_GRENADE_KINDS),
              "the carried loadout mirrors the hero's slots");

std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(
        std::max<std::int64_t>(value, std::numeric_limits<std::int32_t>::min()),
        std::numeric_limits<std::int32_t>::max()));
}

bool ValidCarriedSlot(std::int32_t slot) { return slot >= 0 && slot < CARRIED_SLOT_COUNT; }

} // namespace

void InitialLoadResetCarried() { CarriedLoadout = CarriedLoadoutRecord(); }

// Reads the section twice: the first pass looks for keep alone, the second applies the rest. When
// the packet has no readable keep command, keep_ still holds the value of an earlier packet.
void InitialLoad::ApplyCommands(const CCommandPacket &packet) {
    // The keep command rules the others wherever it stands: the first one
    // found counts.
    for (CCommandPacketReader r(packet, "InitialLoad"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t value = 0;
        if (e.GetCommand() == INITIAL_LOAD_KEEP && e.GetInt32(&value)) {
            keep_ = value;
            break;
        }
    }
    CarriedLoadoutRecord &carried = CarriedLoadout;
    // Keep without a valid record falls through, so the section still arms the hero.
    if (keep_ != 0 && carried.CarriedLoadoutValid == 1) {
        return;
    }
    // Health is set without a command of its own; slots and grenade kinds that the section does
    // not name stay as the record had them.
    carried.CarriedHealth = kFreshHealth;
    for (CCommandPacketReader r(packet, "InitialLoad"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        std::int32_t value = 0;
        if (command == INITIAL_LOAD_KEEP || !e.GetInt32(&value)) {
            continue;
        }
        if (command == INITIAL_LOAD_WEAPON_SLOT) {
            carried.CarriedWeaponSlot = value;
        } else if (command >= INITIAL_LOAD_FIRST_WEAPON && command <= INITIAL_LOAD_LAST_WEAPON) {
            // Commands 2-12 become types 0-10: command 5 gives type 3.
            const std::int32_t type = static_cast<std::int32_t>(command - INITIAL_LOAD_FIRST_WEAPON);
            CarriedSlot &slot = carried.CarriedSlots[type];
            slot.carried = value != 0 ? 1 : 0;
            // The value counts clips: 3 clips of a 30-round weapon give a reserve of 90. The
            // product is made in 64 bits and clamped, so a huge count cannot overflow.
            slot.reserve = ClampToInt32(std::int64_t{value} * WeaponGetClipSize(type));
            // With 0 here InitialLoadApply loads the clip out of the reserve, so the first clip is
            // part of the count and not an extra.
            slot.clipRounds = 0;
        } else if (command >= INITIAL_LOAD_FIRST_GRENADE && command <= INITIAL_LOAD_LAST_GRENADE) {
            carried.CarriedGrenades[command - INITIAL_LOAD_FIRST_GRENADE] = value;
        }
    }
}

void InitialLoadApply(hero *h) {
    CarriedLoadoutRecord &carried = CarriedLoadout;
    h->health = carried.CarriedHealth;
    h->weapons.grenadeType = carried.CarriedGrenadeType >= 0 && carried.CarriedGrenadeType < CARRIED_GRENADE_KINDS
                         ? carried.CarriedGrenadeType
                         : 0;
    for (int kind = 0; kind < CARRIED_GRENADE_KINDS; ++kind) {
        // Grenade kinds follow each other in the weapon types, starting at WEAPON_TYPE_GRENADE.
        // With a limit of 4, a count of 9 becomes 4 and a count of -2 becomes 0.
        const std::int32_t most = WeaponGetMaxCarried(WEAPON_TYPE_GRENADE + kind);
        h->weapons.grenadeCount[kind] = std::max(std::min(carried.CarriedGrenades[kind], most), 0);
    }

    std::int32_t selected = carried.CarriedWeaponSlot;
    // The range test has to come first, as the slot number is then used as an index.
    if (!ValidCarriedSlot(selected) || !carried.CarriedSlots[selected].carried) {
        // Searches downwards: with slot 5 selected but only 0 and 7 carried, 7 is taken. When no
        // slot is carried, a selection within 0-10 stays as it is.
        for (std::int32_t slot = CARRIED_SLOT_COUNT - 1; slot >= 0; --slot) {
            if (carried.CarriedSlots[slot].carried) {
                selected = slot;
                break;
            }
        }
        if (!ValidCarriedSlot(selected)) {
            LogPrintf(LOG_WARNING, "InitialLoad: weapon slot %d outside 0-10; slot 0 taken",
                      static_cast<int>(selected));
            selected = 0;
        }
        // Written back so that a later save names the slot the hero really got.
        carried.CarriedWeaponSlot = selected;
    }
    h->weapons.slot = selected;

    // Must come before the loop, which overwrites the slots' weapon pointers.
    h->DestroyWeapons();
    for (std::int32_t type = 0; type < CARRIED_SLOT_COUNT; ++type) {
        HeroWeaponSlot &slot = h->weapons.slots[type];
        const CarriedSlot &from = carried.CarriedSlots[type];
        // Slots the hero does not carry get an object too; it stays hidden and the slot is marked
        // not present.
        slot.weapon = new (std::nothrow) CWeapon(type, kHeroTracerWidth);
        if (!slot.weapon) {
            LogPrintf(LOG_ERROR, "InitialLoad: no memory for the hero's weapon of type %d", static_cast<int>(type));
        } else {
            // The hero deletes its weapons itself: out of the framework's
            // sweep of all handlers, which would delete them a second time.
            slot.weapon->Unlink(MsgFindEventHandler);
            slot.weapon->Hide();
        }
        if (!from.carried || !slot.weapon) {
            slot.present = 0;
            slot.reserve = 0;
            continue;
        }
        slot.present = 1;
        // The limit is a number of rounds: 30 per clip and 4 clips allow 120, so a carried reserve
        // of 200 is cut to 120.
        const std::int64_t most = std::int64_t{WeaponGetClipSize(type)} * WeaponGetMaxClips(type);
        slot.reserve = ClampToInt32(std::max<std::int64_t>(std::min<std::int64_t>(from.reserve, most), 0));
        slot.weapon->SetRounds(from.clipRounds);
        // Reload gets the address of the reserve to take the rounds from, so the reserve has to be
        // clamped before this.
        if (from.clipRounds == 0) {
            slot.weapon->Reload(&slot.reserve);
        }
    }
    // Null when the selected weapon could not be made; then nothing is drawn.
    h->weapons.held = h->weapons.slots[selected].weapon;
    if (h->weapons.held) {
        h->weapons.held->Show();
    }
}

void InitialLoadStoreCarriedLoadout(const hero *h) {
    CarriedLoadoutRecord &carried = CarriedLoadout;
    carried.CarriedLoadoutValid = 1;
    carried.CarriedWeaponSlot = ValidCarriedSlot(h->weapons.slot) ? h->weapons.slot : 0;
    // Adds the regenPending amount at once: health 70 with 20 pending is carried as 90.
    carried.CarriedHealth = h->health + h->regenPending;
    for (std::int32_t type = 0; type < CARRIED_SLOT_COUNT; ++type) {
        const HeroWeaponSlot &slot = h->weapons.slots[type];
        if (slot.present) {
            // A present slot without an object stores 0 rounds, which InitialLoadApply treats like
            // an empty clip: it reloads from the reserve.
            const std::int32_t rounds = slot.weapon ? slot.weapon->GetRounds() : 0;
            carried.CarriedSlots[type] = {std::max(slot.reserve, 0), std::max(rounds, 0), 1};
        } else {
            carried.CarriedSlots[type] = {0, 0, 0};
        }
    }
    for (int kind = 0; kind < CARRIED_GRENADE_KINDS; ++kind) {
        carried.CarriedGrenades[kind] = h->weapons.grenadeCount[kind];
    }
    carried.CarriedGrenadeType =
        h->weapons.grenadeType >= 0 && h->weapons.grenadeType < CARRIED_GRENADE_KINDS ? h->weapons.grenadeType : 0;
}

void InitialLoadGetCarriedLoadout(CarriedSlot (&slots)[CARRIED_SLOT_COUNT], std::int32_t *selectedSlot,
                                  std::int32_t (&grenades)[CARRIED_GRENADE_KINDS], std::int32_t *grenadeKind,
                                  float *health) {
    // Works on the record as it stands, whether or not a loadout was ever stored; the valid flag
    // is not handed out.
    const CarriedLoadoutRecord &carried = CarriedLoadout;
    std::copy(std::begin(carried.CarriedSlots), std::end(carried.CarriedSlots), slots);
    std::copy(std::begin(carried.CarriedGrenades), std::end(carried.CarriedGrenades), grenades);
    *selectedSlot = ValidCarriedSlot(carried.CarriedWeaponSlot) ? carried.CarriedWeaponSlot : 0;
    *grenadeKind = carried.CarriedGrenadeType >= 0 && carried.CarriedGrenadeType < CARRIED_GRENADE_KINDS
                       ? carried.CarriedGrenadeType
                       : 0;
    *health = carried.CarriedHealth;
}
