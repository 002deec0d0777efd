// The hero's inventory: eleven weapon slots (one per firearm type) with
// their reserves, four grenade kinds, the weapon choice and switch, the
// reload from the reserve and what the HUD hears of all of it.
#include <cstdint>

#include "cweapon.h"
#include "fwlog.h"
#include "gameevents.h"
#include "hero.h"
#include "herocontrols.h"
#include "heroscope.h"
#include "heroservices.h"
#include "initialload.h"

namespace {

// The order of the automatic choice; the rocket (slot 2) is never in it.
const std::int32_t kAutoChoice[] = {3, 6, 5, 7, 9, 10, 8, 0, 1, 4};

// Rows of the hero's outgoing messages that the inventory sends.
enum : int {
    // Each value is an index into HeroMessageIds, so a row moved there must be moved here too.
    MSG_AMMO_ROUNDS = 1,
    MSG_AMMO_CLIPS = 2,
    MSG_HUD_WEAPON_TYPE = 3,
    MSG_GRENADE_COUNT = 4,
    MSG_GRENADE_TYPE = 5,
};

bool ValidSlot(std::int32_t slot) { return slot >= 0 && slot < HERO_WEAPON_SLOTS; }

// A kind outside the range counts as kind 0, so the result can index grenadeCount directly.
std::int32_t GrenadeKind(std::int32_t kind) { return kind >= 0 && kind < HERO_GRENADE_KINDS ? kind : 0; }

} // namespace

bool hero::WeaponSlotUsable(std::int32_t slot) {
    if (!ValidSlot(slot)) {
        return false;
    }
    const HeroWeaponSlot &s = weapons.slots[slot];
    return s.present && ((s.weapon && s.weapon->GetRounds() > 0) || s.reserve > 0);
}

// Picks a slot but leaves weapons.slot alone; the caller acts on the answer. With firstUsable the
// first usable entry of kAutoChoice wins, otherwise a next or previous press walks the slots. When
// nothing else is usable the current slot comes back, an invalid one counting as slot 0.
std::int32_t hero::ChooseWeaponSlot(bool firstUsable) {
    const std::int32_t current = ValidSlot(weapons.slot) ? weapons.slot : 0;
    if (firstUsable) {
        for (std::int32_t slot : kAutoChoice) {
            if (WeaponSlotUsable(slot)) {
                HeroLeaveSniperScope(*this);
                return slot;
            }
        }
        return current;
    }
    const std::uint16_t pressed = controls.padPressed;
    std::int32_t step = 0;
    if (pressed & HeroActionMask(HERO_ACTION_NEXT_WEAPON)) {
        step = 1;
    } else if (pressed & (HeroActionMask(HERO_ACTION_PREVIOUS_WEAPON) |
                          HeroActionMask(HERO_ACTION_PREVIOUS_WEAPON_ALT))) {
        // Adding 10 modulo 11 goes back by one without a negative remainder: from slot 0 to 10,
        // from slot 5 to 4.
        step = HERO_WEAPON_SLOTS - 1;  // one back, modulo the slot count
    }
    if (step == 0) {
        return current;
    }
    std::int32_t chosen = current;
    // The walk passes over unusable slots and ends when it comes round to the current one, which
    // leaves `chosen` unchanged.
    for (std::int32_t slot = (current + step) % HERO_WEAPON_SLOTS; slot != current;
         slot = (slot + step) % HERO_WEAPON_SLOTS) {
        if (WeaponSlotUsable(slot)) {
            chosen = slot;
            break;
        }
    }
    if (chosen != current) {
        HeroLeaveSniperScope(*this);
    }
    return chosen;
}

void hero::RequestWeaponSwitch(bool firstUsable) {
    weapons.switchSlot = ChooseWeaponSlot(firstUsable);
    // No timer starts when the choice is the slot already selected. ChooseWeaponSlot counts an
    // invalid slot as 0, so from slot -1 a switch starts even with nothing usable.
    if (weapons.switchSlot != weapons.slot) {
        weapons.switchTimer = 0.01f;
        weapons.switchCancel = 0;
    }
}

void hero::SelectWeaponSlot(std::int32_t slot) {
    if (!ValidSlot(slot)) {
        LogPrintf(LOG_WARNING, "hero: weapon slot %d refused (slots 0-10)", static_cast<int>(slot));
        return;
    }
    // The old weapon is unjammed and hidden while held still points to it. A slot without a weapon
    // is accepted: held then becomes null and SendWeaponDisplay reports the slot number as the
    // type.
    if (weapons.held) {
        weapons.held->ClearJammed();
        weapons.held->Hide();
    }
    weapons.slot = slot;
    weapons.held = weapons.slots[slot].weapon;
    if (weapons.held) {
        weapons.held->Show();
        weapons.held->Update(frameTime);
    }
    SendWeaponDisplay();
}

void hero::SendWeaponDisplay() {
    if (!weaponDisplayFlag) {
        return;
    }
    std::int32_t type = weapons.held ? weapons.held->GetWeaponType() : weapons.slot;
    SendGameEvent(&HeroMessageIds[MSG_HUD_WEAPON_TYPE], &type);
    SendAmmoRounds();
    SendAmmoReserve();
}

void hero::FollowWeaponDisplay() {
    // Back from a cut-scene the HUD hears what changed while it heard
    // nothing.
    if (weaponDisplayFlag && !weaponDisplayShown_) {
        SendWeaponDisplay();
    }
    // Remembered from one call to the next, so the full display goes out once when the flag turns
    // on and not on every update.
    weaponDisplayShown_ = weaponDisplayFlag != 0;
}

bool hero::CanReload() {
    if (!weapons.held || weapons.held->IsStationary() || !ValidSlot(weapons.slot) || weapons.held->IsClipFull()) {
        return false;
    }
    return weapons.slots[weapons.slot].reserve > 0;
}

bool hero::NeedsReload() { return weapons.held && weapons.held->IsEmptyIdle() && CanReload(); }

bool hero::HasAnyAmmo() {
    for (const HeroWeaponSlot &slot : weapons.slots) {
        if (slot.present && ((slot.weapon && slot.weapon->GetRounds() > 0) || slot.reserve > 0)) {
            return true;
        }
    }
    return false;
}

// True means the weapon in hand still has something to fire, whether it was refilled just now or
// had rounds left; a full clip gives true and changes nothing. False means no weapon that can be
// reloaded, or a slot that has just run dry.
bool hero::Reload() {
    if (!weapons.held || weapons.held->IsStationary() || !ValidSlot(weapons.slot)) {
        return false;
    }
    HeroWeaponSlot &slot = weapons.slots[weapons.slot];
    if (CanReload()) {
        weapons.held->Reload(&slot.reserve);
        SendAmmoRounds();
        SendAmmoReserve();
        return true;
    }
    // Empty means no round in the clip: a weapon only marked spent by the
    // reload button still holds its rounds and stays carried.
    if (weapons.held->GetRounds() <= 0) {
        slot.reserve = 0;
        SendAmmoReserve();
        // The slot is given up: WeaponSlotUsable and HasAnyAmmo skip it from now on. The weapon
        // object stays in the slot and in held.
        slot.present = 0;
        return false;
    }
    return true;
}

void hero::UpdateWeapon() {
    if (!weapons.held || weapons.held->IsStationary()) {
        return;
    }
    if (weapons.held->IsEmptyIdle() && !Reload()) {
        ChooseWeaponSlot(true);
    }
    weapons.held->ClearJammed();
}

void hero::CycleGrenadeType() {
    const std::int32_t old = GrenadeKind(weapons.grenadeType);
    weapons.grenadeType = old;
    const std::uint16_t pressed = controls.padPressed;
    std::int32_t step = 0;
    // An empty kind acts like a press of next and wins over a press of previous, so the hero moves
    // off a kind he has run out of. Previous adds 3 modulo 4: from kind 1 the walk tries 0, 3 and
    // 2.
    if ((pressed & HeroActionMask(HERO_ACTION_NEXT_GRENADE)) || weapons.grenadeCount[old] == 0) {
        step = 1;
    } else if (pressed & HeroActionMask(HERO_ACTION_PREVIOUS_GRENADE)) {
        step = HERO_GRENADE_KINDS - 1;
    }
    if (step != 0) {
        for (std::int32_t kind = (old + step) % HERO_GRENADE_KINDS; kind != old;
             kind = (kind + step) % HERO_GRENADE_KINDS) {
            if (weapons.grenadeCount[kind] > 0) {
                weapons.grenadeType = kind;
                break;
            }
        }
    }
    if (weapons.grenadeType != old) {
        std::int32_t kind = weapons.grenadeType;
        SendGameEvent(&HeroMessageIds[MSG_GRENADE_TYPE], &kind);
    }
    // Sent on each call, while the type above goes out only after a change.
    SendGrenadeCount();
}

void hero::SendAmmoRounds() {
    if (!weaponDisplayFlag) {
        return;
    }
    const std::int32_t clip = weapons.held ? weapons.held->GetClipSize() : 0;
    // The clip size is 0 without a weapon, so this one test guards both the null pointer and the
    // division. 12 rounds in a clip of 30 go out as 0.4.
    float share = clip != 0 ? static_cast<float>(weapons.held->GetRounds()) / static_cast<float>(clip) : 0.0f;
    SendGameEvent(&HeroMessageIds[MSG_AMMO_ROUNDS], &share);
}

void hero::SendAmmoReserve() {
    if (!weaponDisplayFlag) {
        return;
    }
    std::int32_t reserve = ValidSlot(weapons.slot) ? weapons.slots[weapons.slot].reserve : 0;
    SendGameEvent(&HeroMessageIds[MSG_AMMO_CLIPS], &reserve);
}

void hero::SendGrenadeCount() {
    std::int32_t count = weapons.grenadeCount[GrenadeKind(weapons.grenadeType)];
    SendGameEvent(&HeroMessageIds[MSG_GRENADE_COUNT], &count);
}

void hero::ApplyInitialLoadout() {
    InitialLoadApply(this);
    HeroAttachWeaponToHand(this);
    // One trace line a level for a developer who asked for debug lines.
    if (LogMinimumLevel() >= LOG_DEBUG) {
        const HeroWeaponSlot &held = weapons.slots[ValidSlot(weapons.slot) ? weapons.slot : 0];
        LogPrintf(LOG_DEBUG, "hero: loadout slot %d rounds %d reserve %d grenades %d %d %d %d health %.2f",
                  static_cast<int>(weapons.slot), held.weapon ? static_cast<int>(held.weapon->GetRounds()) : 0,
                  static_cast<int>(held.reserve), static_cast<int>(weapons.grenadeCount[0]),
                  static_cast<int>(weapons.grenadeCount[1]), static_cast<int>(weapons.grenadeCount[2]),
                  static_cast<int>(weapons.grenadeCount[3]), health);
    }
}

void hero::DestroyWeapons() {
    for (HeroWeaponSlot &slot : weapons.slots) {
        // held is a second pointer to one of these weapons, not an owner, so it is cleared before
        // the weapon it points to is deleted.
        if (weapons.held == slot.weapon) {
            weapons.held = nullptr;
        }
        delete slot.weapon;
        slot.weapon = nullptr;
    }
}
