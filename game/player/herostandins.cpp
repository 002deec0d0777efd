#include "herostandins.h"

#include <cmath>

#include "baclump.h"
#include "baframe.h"
#include "cweapon.h"
#include "hero.h"
#include "message.h"
#include "systemcommands.h"

int HeroInvulnerable() { return 0; }

int HeroChooseCover(hero *, int calling) {
    return calling == HERO_STATE_IDLE || calling == HERO_STATE_NORMAL || calling == HERO_STATE_CROUCHING
               ? HERO_STATE_CROUCHING
               : calling;
}

void HeroPauseMenuDisallow() {}

int HeroSoundsRequested = 0;

void HeroPlaySound(hero *, int) { ++HeroSoundsRequested; }

int HeroIsBlindFiring(const hero *) { return 0; }

void HeroAttachWeaponToHand(hero *h) {
    // Until the hand holds it, the drawn weapon rides at the hero's right
    // side at hip height, its barrel (the model's -z) pointing where the
    // hero faces, instead of standing at the world's origin.
    if (!h->weapon || h->weapon->IsStationary() || !h->Model()) {
        return;
    }
    RzAffineMatrix m = *RzFrameWorldMatrix(RzClumpModelFrame(h->Model()));
    const RzV3d right = m.right;
    m.pos = {m.pos.x - 2.5f * right.x, m.pos.y + 7.0f, m.pos.z - 2.5f * right.z};
    m.right = {-right.x, -right.y, -right.z};
    m.at = {-m.at.x, -m.at.y, -m.at.z};
    h->weapon->SetMatrix(&m);
}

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
