#include "herostandins.h"

#include <new>

#include "baclump.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gamesystem.h"
#include "hero.h"
#include "message.h"
#include "systemcommands.h"

int HeroInvulnerable() { return 0; }

void HeroPauseMenuDisallow() {}

int HeroSoundsRequested = 0;

void HeroPlaySound(hero *, int) { ++HeroSoundsRequested; }


// ---- Recording stand-ins of the HUD, the scope overlay and the triggers.

namespace {
// Empties the level's slot that holds this stand-in (defined below).
void ForgetStandIn(const void *standIn);
} // namespace

HudWeaponDisplayStandIn::HudWeaponDisplayStandIn() {
    const char *const names[kEventCount] = {"setHudWeaponType", "setGrenadeType", "setAmmoRounds", "setAmmoClips",
                                            "setGrenadeCount"};
    for (int i = 0; i < kEventCount; ++i) {
        SubscribeGameEventByName(this, &ids_[i], names[i]);
    }
}

HudWeaponDisplayStandIn::~HudWeaponDisplayStandIn() {
    for (std::uint32_t &id : ids_) {
        UnsubscribeGameEvent(this, &id);
    }
}

void HudWeaponDisplayStandIn::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (!data) {
        return;
    }
    const std::uint32_t id = *eventId;
    if (id == ids_[kMeter]) {
        meter = *static_cast<const float *>(data);
        ++meterEvents;
        LogPrintf(LOG_DEBUG, "hud stand-in: setAmmoRounds %.3f", meter);
        return;
    }
    const std::int32_t value = *static_cast<const std::int32_t *>(data);
    if (id == ids_[kWeaponType]) {
        weaponType = value;
        LogPrintf(LOG_DEBUG, "hud stand-in: setHudWeaponType %d", static_cast<int>(value));
    } else if (id == ids_[kGrenadeType]) {
        grenadeType = value;
        LogPrintf(LOG_DEBUG, "hud stand-in: setGrenadeType %d", static_cast<int>(value));
    } else if (id == ids_[kReserve]) {
        reserve = value;
        ++reserveEvents;
        LogPrintf(LOG_DEBUG, "hud stand-in: setAmmoClips %d", static_cast<int>(value));
    } else if (id == ids_[kGrenadeCount]) {
        grenadeCount = value;
        LogPrintf(LOG_DEBUG, "hud stand-in: setGrenadeCount %d", static_cast<int>(value));
    }
}

HudCrossHairStandIn::HudCrossHairStandIn() {
    data_.Register("MSG_CROSSHAIRDATA", nullptr);
    Link(data_, nullptr, 0x8000);
}

HudCrossHairStandIn::~HudCrossHairStandIn() {
    ForgetStandIn(this);
    Unlink(data_);
    data_.Unregister();
}

void HudCrossHairStandIn::OnMessage(const CMessage *message) {
    if (!message->data || message->entry != data_.GetEntry()) {
        return;
    }
    const HeroCrosshairData d = *static_cast<const HeroCrosshairData *>(message->data);
    if (messages == 0 || d.kind != last.kind || d.highlight != last.highlight) {
        LogPrintf(LOG_DEBUG, "hud stand-in: MSG_CROSSHAIRDATA kind %d highlight %d", static_cast<int>(d.kind),
                  static_cast<int>(d.highlight));
    }
    last = d;
    ++messages;
    if (d.kind != HERO_CROSSHAIR_NONE && d.highlight == HERO_CROSSHAIR_ON_TARGET) {
        ++onTargetMessages;
    }
}

SniperScopeStandIn::SniperScopeStandIn() {
    SubscribeGameEventByName(this, &indexId_, "iMsgSetScopeIndex");
    SubscribeGameEventByName(this, &painId_, "SniperScopePainEfx");
    show_.Register("iMsgSniperScopeOn", nullptr);
    hide_.Register("iMsgSniperScopeOff", nullptr);
    Link(show_, nullptr, 0x8000);
    Link(hide_, nullptr, 0x8000);
}

SniperScopeStandIn::~SniperScopeStandIn() {
    ForgetStandIn(this);
    UnsubscribeGameEvent(this, &indexId_);
    UnsubscribeGameEvent(this, &painId_);
    Unlink(show_);
    Unlink(hide_);
    show_.Unregister();
    hide_.Unregister();
}

void SniperScopeStandIn::OnMessage(const CMessage *message) {
    if (message->entry == show_.GetEntry()) {
        shown = true;
        ++shows;
        LogPrintf(LOG_DEBUG, "scope stand-in: shown");
    } else if (message->entry == hide_.GetEntry()) {
        shown = false;
        ++hides;
        LogPrintf(LOG_DEBUG, "scope stand-in: hidden");
    }
}

void SniperScopeStandIn::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (*eventId == indexId_ && data) {
        scopeIndex = *static_cast<const std::int32_t *>(data);
        LogPrintf(LOG_DEBUG, "scope stand-in: iMsgSetScopeIndex %d", static_cast<int>(scopeIndex));
    } else if (*eventId == painId_) {
        ++pains;
    }
}

ActionTriggerStandIn::ActionTriggerStandIn() { SubscribeGameEventByName(this, &id_, "iMsgHeroActionTrigger"); }

ActionTriggerStandIn::~ActionTriggerStandIn() { UnsubscribeGameEvent(this, &id_); }

void ActionTriggerStandIn::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (*eventId != id_ || !data) {
        return;
    }
    ++queries;
    lastHeldTime = static_cast<const ActionTriggerQuery *>(data)->heldTime;
}

namespace {

// The level's set; game-event subscriptions of a level are all cleared as
// it unloads, so the set goes before that.
HeroStandIns LevelStandIns = {};

void DeleteLevelStandIns() {
    delete LevelStandIns.weaponDisplay;
    delete LevelStandIns.crosshair;
    delete LevelStandIns.scope;
    delete LevelStandIns.actionTrigger;
    LevelStandIns = {};
}

void ForgetStandIn(const void *standIn) {
    if (LevelStandIns.crosshair == standIn) {
        LevelStandIns.crosshair = nullptr;
    }
    if (LevelStandIns.scope == standIn) {
        LevelStandIns.scope = nullptr;
    }
}

bool MakeLevelStandIns() {
    DeleteLevelStandIns();
    LevelStandIns.weaponDisplay = new (std::nothrow) HudWeaponDisplayStandIn;
    LevelStandIns.crosshair = new (std::nothrow) HudCrossHairStandIn;
    LevelStandIns.scope = new (std::nothrow) SniperScopeStandIn;
    LevelStandIns.actionTrigger = new (std::nothrow) ActionTriggerStandIn;
    if (!LevelStandIns.weaponDisplay || !LevelStandIns.crosshair || !LevelStandIns.scope ||
        !LevelStandIns.actionTrigger) {
        LogPrintf(LOG_WARNING, "hero: no memory for the stand-ins of the HUD, scope overlay and triggers");
    }
    return true;
}

const GameSystemRegistration registration(
    "herostandins", {
                        {GAME_HOOK_LEVEL_START_EARLY, 50, "MakeLevelStandIns", [](void *) { return MakeLevelStandIns(); }},
                        {GAME_HOOK_LEVEL_UNLOADING, 50, "DeleteLevelStandIns",
                         [](void *) {
                             DeleteLevelStandIns();
                             return true;
                         }},
                        {GAME_HOOK_STOP, 50, "DeleteLevelStandIns",
                         [](void *) {
                             DeleteLevelStandIns();
                             return true;
                         }},
                    });

} // namespace

const HeroStandIns &HeroStandInsNow() { return LevelStandIns; }
