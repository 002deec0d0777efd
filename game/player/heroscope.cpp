#include "heroscope.h"

#include "cweapon.h"
#include "gameevents.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herostandins.h"
#include "heroweapons.h"
#include "messageref.h"
#include "systemcommands.h"
#include "weapondef.h"

namespace {

const std::int32_t kRowAllowsScope = 0x008;
const float kZoomPerFrame = 0.15f;

float AtLeastOne(float value) { return value >= 1.0f ? value : 1.0f; }

const WeaponDef *Definition(const hero &h) { return h.weapon ? h.weapon->GetDefinition() : nullptr; }

bool RowAllowsScope(const hero &h) {
    const HeroAnimDef *row = HeroCurrentRow(h.animController);
    return row && (row->flags & kRowAllowsScope);
}

// The world renderer swaps its near plane with the value it is sent: sent
// again with the same field, its own plane comes back.
void SwapNearPlane(hero &h) {
    CMessageRef ref;
    ref.Register("Set Near Plane", "RzReal*");
    BroadcastMessage(ref, &h.nearPlaneSwap);
    ref.Unregister();
}

void ShowModels(hero &h, bool visible) {
    if (h.clump) {
        SetClumpVisible(h.clump, visible);
    }
    if (h.weapon) {
        h.weapon->SetVisible(visible);
    }
}

bool ClipEmptyIdle(hero &h) { return h.weapon && h.weapon->IsEmptyIdle(); }

void EnterScope(hero &h) {
    BroadcastMessage(h.msgRefs[HERO_MSG_SNIPER_SCOPE_ON], nullptr);
    h.scopeOn = 1;
    h.scopeNeedsBase = 1;
    h.scopeNearPlane = h.nearPlaneSwap;
    SwapNearPlane(h);
    ShowModels(h, false);
    h.scopeViewOff = 0;
    h.scopeZoomTarget = HeroScopeInitialZoom(h);
    const WeaponDef *d = Definition(h);
    std::int32_t index = d ? d->scopeIndex : 0;
    std::uint32_t id = 0;
    GameEventIdFromName(&id, "iMsgSetScopeIndex");
    SendGameEvent(&id, &index);
    if (h.weapon && h.weapon->GetWeaponType() == 1) {
        HeroPlaySound(&h, h.soundSniperZoom);
    }
}

} // namespace

float HeroScopeInitialZoom(const hero &h) {
    const WeaponDef *d = Definition(h);
    return AtLeastOne(d ? d->scopeZoomEntry : 1.0f);
}

float HeroScopeMaximumZoom(const hero &h) {
    const WeaponDef *d = Definition(h);
    return AtLeastOne(d ? d->scopeZoomLimit : 1.0f);
}

float HeroScopeZoomStep(const hero &h) {
    const WeaponDef *d = Definition(h);
    return AtLeastOne(d ? d->scopeZoomStep : 1.0f);
}

void HeroToggleScope(hero &h, std::int32_t action) {
    if (action == kHeroActionScope && RowAllowsScope(h)) {
        if (!h.scopeOn) {
            EnterScope(h);
        } else if (h.scopeZoomTarget >= HeroScopeMaximumZoom(h)) {
            HeroLeaveSniperScope(h);
        } else {
            const float next = h.scopeZoomTarget * HeroScopeZoomStep(h);
            const float most = HeroScopeMaximumZoom(h);
            h.scopeZoomTarget = next < most ? next : most;
            HeroPlaySound(&h, h.soundSniperZoom);
        }
    }
    if (h.scopeOn) {
        if (h.scopeZoom < h.scopeZoomTarget) {
            h.scopeZoom = h.scopeZoom + kZoomPerFrame < h.scopeZoomTarget ? h.scopeZoom + kZoomPerFrame
                                                                         : h.scopeZoomTarget;
        } else if (h.scopeZoom > h.scopeZoomTarget) {
            h.scopeZoom = h.scopeZoom - kZoomPerFrame > h.scopeZoomTarget ? h.scopeZoom - kZoomPerFrame
                                                                         : h.scopeZoomTarget;
        }
    }
}

void HeroLeaveSniperScope(hero &h) {
    if (!h.scopeOn) {
        return;
    }
    ShowModels(h, true);
    BroadcastMessage(h.msgRefs[HERO_MSG_SNIPER_SCOPE_OFF], nullptr);
    SwapNearPlane(h);
    // The renderer may have moved its plane while the scope was on (it
    // takes the camera's every frame): what came back is not the scope's.
    h.nearPlaneSwap = h.scopeNearPlane;
    h.scopeZoomTarget = h.scopeZoom = 1.0f;
    h.scopeOn = 0;
    h.scopeViewOff = 1;
}

int HeroUpdateScope(hero &h) {
    if (!h.scopeOn) {
        return 0;
    }
    if (!RowAllowsScope(h)) {
        HeroLeaveSniperScope(h);
        return 0;
    }
    if (h.scopeViewOff) {
        if (ClipEmptyIdle(h)) {
            return 0;
        }
        BroadcastMessage(h.msgRefs[HERO_MSG_SNIPER_SCOPE_ON], nullptr);
        ShowModels(h, false);
        h.scopeViewOff = 0;
        return 0;
    }
    if (ClipEmptyIdle(h) && (h.CanReload() || h.HasAnyAmmo())) {
        BroadcastMessage(h.msgRefs[HERO_MSG_SNIPER_SCOPE_OFF], nullptr);
        ShowModels(h, true);
        h.scopeViewOff = 1;
    }
    return 1;
}
