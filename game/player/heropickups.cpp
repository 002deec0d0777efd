// What the hero takes from pickups: health, the charge item, firearms with
// their ammunition and grenades, each with its notice on the HUD in the
// player's language.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "appshell.h"
#include "cweapon.h"
#include "fwlog.h"
#include "gameevents.h"
#include "hero.h"
#include "heroservices.h"
#include "weapondef.h"

namespace {

enum : int {
    MSG_PICKUP_DISPLAY = 6,
    PICKUP_TEXT_BYTES = 40,
    LANGUAGE_COUNT = 5,
};

// The notices, by case and then by language (English, French, German,
// Italian, Spanish), in the Windows-1252 code page that the HUD's fonts
// use: letters beyond ASCII are written as their byte values.
enum PickupTextCase : int {
    TEXT_ROUNDS_ADDED,    // %d rounds, %s weapon name
    TEXT_ROUNDS_AT_MAX,   // %s weapon name
    TEXT_GRENADE_ADDED,   // %s grenade name
    TEXT_GRENADE_AT_MAX,  // %s grenade name
    TEXT_HEALTH_ADDED,
    TEXT_HEALTH_AT_MAX,
    TEXT_CASE_COUNT,
};

const char *const kPickupTexts[TEXT_CASE_COUNT][LANGUAGE_COUNT] = {
    {"ACQUIRED %d ROUND(S) FOR %s", "%d BALLE(S) RECUPEREE(S) POUR %s", "%d PATRONEN F\xDC" "R %s ERWORBEN",
     "HAI TROVATO %d COLPI PER %s", "OBTUVISTE %d DE MUNICI\xD3" "N PARA %s"},
    {"*%s AMMO AT MAX", "*%s MUNITION MAX", "*%s-MUNITIONS-MAXIMUM", "*%s MUNIZIONI AL MASSIMO",
     "*MUNICI\xD3" "N DE %s AL M\xC1" "XIMO"},
    {"ACQUIRED A %s", "%s RECUPERE(E)", "%s ERHALTEN", "HAI TROVATO: %s", "OBTUVISTE UN %s"},
    {"*%s AT MAX", "*%s MAX", "*%s AM MAXIMUM", "*%s AL MASSIMO", "*%s AL M\xC1" "XIMO"},
    {"ADDED HEALTH", "SANTE AMELIOREE", "ZUS\xC4" "TZLICHE GESUNDHEIT", "ENERGIA AGGIUNTA", "SALUD AUMENTADA"},
    {"*HEALTH AT MAX", "*SANTE MAX", "*MAXIMALE GESUNDHEIT", "*ENERGIA AL MASSIMO", "*SALUD AL M\xC1" "XIMO"},
};

const char *PickupText(PickupTextCase textCase) {
    const std::int32_t language = LanguageIndex >= 0 && LanguageIndex < LANGUAGE_COUNT ? LanguageIndex : 0;
    return kPickupTexts[textCase][language];
}

bool IsGrenade(int type) { return type >= WEAPON_TYPE_GRENADE && type <= WEAPON_TYPE_MINIGRENADE; }

void SendPickupDisplay(char *text) { SendGameEvent(&HeroMessageIds[MSG_PICKUP_DISPLAY], text); }

} // namespace

bool hero::CheckHealthPackKind(std::intptr_t kind) { return kind >= 0 && kind <= 2; }

void hero::ShowPickupText(int weaponType, int amount) {
    if (amount < 0) {
        return;
    }
    const bool grenade = IsGrenade(weaponType);
    const char *name = WeaponGetName(weaponType);
    if (!name) {
        name = "";
    }
    // A long weapon name is cut at the buffer's end rather than written past
    // it.
    char text[PICKUP_TEXT_BYTES];
    if (grenade) {
        std::snprintf(text, sizeof text, PickupText(amount > 0 ? TEXT_GRENADE_ADDED : TEXT_GRENADE_AT_MAX), name);
    } else if (amount > 0) {
        std::snprintf(text, sizeof text, PickupText(TEXT_ROUNDS_ADDED), amount, name);
    } else {
        std::snprintf(text, sizeof text, PickupText(TEXT_ROUNDS_AT_MAX), name);
    }
    SendPickupDisplay(text);
}

bool hero::AddHealth(float fraction) {
    if (state == HERO_STATE_DYING) {
        return false;
    }
    char text[PICKUP_TEXT_BYTES];
    if (health >= maxHealth) {
        std::snprintf(text, sizeof text, "%s", PickupText(TEXT_HEALTH_AT_MAX));
        SendPickupDisplay(text);
        return false;
    }
    std::snprintf(text, sizeof text, "%s", PickupText(TEXT_HEALTH_ADDED));
    SendPickupDisplay(text);
    health = std::min(health + fraction * maxHealth, maxHealth);
    regenPending = std::min(regenPending, maxHealth - health);
    return true;
}

bool hero::AddItemCharge(float fraction) {
    if (itemCharge >= itemChargeMax) {
        return false;
    }
    itemCharge = std::min(itemCharge + fraction * itemChargeMax, itemChargeMax);
    return true;
}

bool hero::AddWeaponOrAmmo(int weaponType, int count) {
    // A negative count from level data would take away what the hero has.
    const std::int32_t amount = std::max(count, 0);
    if (IsGrenade(weaponType)) {
        std::int32_t &held = weapons.grenadeCount[weaponType - WEAPON_TYPE_GRENADE];
        const std::int32_t limit = WeaponGetMaxCarried(weaponType);
        if (held >= limit) {
            ShowPickupText(weaponType, 0);
            return false;
        }
        const std::int32_t old = held;
        held = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{held} + amount, limit));
        SendGrenadeCount();
        ShowPickupText(weaponType, held - old);
        return true;
    }
    if (weaponType < 0 || weaponType >= HERO_WEAPON_SLOTS) {
        LogPrintf(LOG_WARNING, "hero: pickup of weapon type %d refused (the hero carries 0-10 and 14-17)",
                  weaponType);
        return false;
    }
    HeroWeaponSlot &slot = weapons.slots[weaponType];
    if (!slot.weapon) {
        LogPrintf(LOG_WARNING, "hero: pickup of weapon type %d refused before the loadout", weaponType);
        return false;
    }
    const bool carried = slot.present != 0;
    slot.present = 1;
    const std::int32_t clip = WeaponGetClipSize(weaponType);
    const std::int32_t limit = clip * WeaponGetMaxClips(weaponType);
    const std::int32_t old = slot.reserve;
    if (old >= limit) {
        ShowPickupText(weaponType, 0);
        return false;
    }
    // A new weapon brings its first clip in itself, so one clip fewer goes
    // to the reserve; the reserve never falls below zero.
    const std::int32_t clips = carried ? amount : amount - 1;
    const std::int64_t wanted = std::int64_t{old} + std::int64_t{clip} * clips;
    slot.reserve = static_cast<std::int32_t>(std::max<std::int64_t>(std::min<std::int64_t>(wanted, limit), 0));
    ShowPickupText(weaponType, carried ? slot.reserve - old : slot.reserve + clip - old);
    if (slot.weapon->GetRounds() == 0) {
        // The first clip of a weapon new to the hero was counted in the
        // notice: it fills a clip emptied before (the weapons taken away);
        // a carried one reloads from the reserve.
        std::int32_t firstClip = carried ? 0 : clip;
        slot.weapon->Reload(&firstClip);
        slot.weapon->Reload(&slot.reserve);
        if (slot.weapon->GetRounds() == 0) {
            ChooseWeaponSlot(true);
        }
    }
    SendAmmoRounds();
    SendAmmoReserve();
    return true;
}
