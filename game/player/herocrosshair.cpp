/*
 * Refreshes the hero's crosshair record in place and broadcasts its address on every call, even
 * when no crosshair is to show.
 */
#include "herocrosshair.h"

#include "cweapon.h"
#include "gameoptions.h"
#include "hero.h"
#include "message.h"

void HeroSendCrosshairData(hero &h, float viewAngle) {
    HeroCrosshairData &d = h.crosshairData;
    d.viewAngle = viewAngle;
    const bool scopedViewShown = h.scopeOn != 0 && h.scopeViewOff == 0;
    if (h.crosshairEnabled == 0 || scopedViewShown) {
        // The highlight keeps its last value here; only kind and the two angles are reset.
        d.kind = HERO_CROSSHAIR_NONE;
        d.offsetAngle = 0.0f;
        d.directionAngle = 0.0f;
    } else {
        d.offsetAngle = h.camera.tilt[1];
        d.directionAngle = h.camera.tilt[0];
        CWeapon *w = h.weapons.held;
        // The null test comes first, so empty hands give no crosshair without touching the weapon.
        d.kind = !w || (w->GetFlags() & WEAPON_FLAG_BLOCKED) ? HERO_CROSSHAIR_NONE : w->GetCrosshairIndex();
        // With hardDifficulty at 1 the highlight stays plain even over an enemy.
        d.highlight = h.enemyInSightsOnBody != 0 && GameOptions.hardDifficulty != 1 ? HERO_CROSSHAIR_ON_TARGET
                                                                                     : HERO_CROSSHAIR_PLAIN;
    }
    BroadcastMessage(h.msgRefs[HERO_MSG_CROSSHAIR_DATA], &d);
}
