/*
 * Free functions that let other code steer and query the one global hero without holding a pointer
 * to it. With TheHero null the setters do nothing and the queries answer false or 0. HeroHoldPad
 * and HeroReleasePad are a pair: the first shuts input groups and locks them, the second unlocks
 * and reopens them.
 */
#include "heroservices.h"

#include "hero.h"
#include "heroscope.h"
#include "initialload.h"

bool HeroPresent() { return TheHero != nullptr; }

void HeroShowWeaponOnHud(std::int32_t on) {
    if (TheHero) {
        TheHero->weaponDisplayFlag = on;
    }
}

void HeroSetActionSwitch(std::int32_t on) {
    if (TheHero) {
        TheHero->actionFlag = on;
    }
}

void HeroLeaveScope() {
    if (TheHero && TheHero->scopeOn) {
        HeroLeaveSniperScope(*TheHero);
    }
}

void HeroHoldPad(std::int32_t groups) {
    if (!TheHero) {
        return;
    }
    TheHero->SetDisabledInputGroups(groups);
    HeroSetInputGroupLock(1);
    TheHero->ReadPad(0, 0);
}

void HeroReleasePad(bool usePresses) {
    if (!TheHero) {
        return;
    }
    // Unlocked first: a locked hero would keep its groups shut.
    HeroSetInputGroupLock(0);
    TheHero->SetDisabledInputGroups(0);
    if (usePresses) {
        TheHero->ReadPad(0, 0);
    }
}

// Writes the weapon's accuracy times the hero's own factor; on false the caller's value is left
// untouched.
bool HeroWeaponAccuracy(float *out) {
    if (!TheHero || !TheHero->weapons.held) {
        return false;
    }
    *out = TheHero->weapons.held->GetAccuracy() * TheHero->accuracyFactor;
    return true;
}

int HeroIsCrouching() { return TheHero && TheHero->state == HERO_STATE_CROUCHING ? 1 : 0; }

void HeroStoreCarriedLoadout() {
    if (TheHero) {
        InitialLoadStoreCarriedLoadout(TheHero);
    }
}
