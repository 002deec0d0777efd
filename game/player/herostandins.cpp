#include "herostandins.h"

#include <cmath>

#include "hero.h"
#include "message.h"
#include "systemcommands.h"

int HeroInvulnerable() { return 0; }

int HeroChooseCover(hero *, int calling) {
    return calling == HERO_STATE_IDLE || calling == HERO_STATE_NORMAL || calling == HERO_STATE_CROUCHING
               ? HERO_STATE_CROUCHING
               : calling;
}

void HeroPostAnimationUpdate(hero *) {}

void HeroPauseMenuDisallow() {}

int HeroSoundsRequested = 0;

void HeroPlaySound(hero *, int) { ++HeroSoundsRequested; }

int HeroIsBlindFiring(const hero *) { return 0; }

void HeroAttachWeaponToHand(hero *) {}

void HeroLeaveSniperScope(hero *h) {
    if (!h->scopeOn) {
        return;
    }
    h->scopeOn = 0;
    BroadcastMessage(h->msgRefs[HERO_MSG_SNIPER_SCOPE_OFF], nullptr);
    if (h->Model()) {
        SetClumpVisible(h->Model(), true);
    }
}
