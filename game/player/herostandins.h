// What the hero calls of its parts that are not built yet, each with the
// interface the real part will have and a neutral answer, gathered here so
// that each is replaced in one place.
#ifndef HEROSTANDINS_H
#define HEROSTANDINS_H

#include <cstdint>

#include "eventhandler.h"
#include "gameeventlistener.h"
#include "herocrosshair.h"
#include "messageref.h"
#include "vector3.h"

class hero;

// The front end's cheat switch that spares the hero all harm (non-zero:
// spared). Stand-in: 0.
int HeroInvulnerable();
// Keeps the pause menu shut while the hero dies. Stand-in: nothing.
void HeroPauseMenuDisallow();
// Plays one of the hero's sounds at its position (category 3, full
// volume). Stand-in: counts the requests (HeroSoundsRequested, for tests).
void HeroPlaySound(hero *h, int soundId);
extern int HeroSoundsRequested;

// Recording stand-ins for the HUD weapon display and crosshair, the sniper
// scope's overlay and the level's action triggers: each hears what its real
// class will hear from the hero, keeps the last of it and counts it, and
// writes a debug line when a value changes (the crosshair only when its kind
// or highlight changes, since it comes every frame). While a level runs one
// of each exists (HeroStandInsNow); tests may also make their own.

// The weapon display's game events: the held weapon type
// ("setHudWeaponType"), the grenade kind ("setGrenadeType"), the clip's
// share ("setAmmoRounds"), and the counters of reserve rounds
// ("setAmmoClips") and grenades ("setGrenadeCount"). -1 until heard.
class HudWeaponDisplayStandIn final : public CGameEventListener {
public:
    HudWeaponDisplayStandIn();
    ~HudWeaponDisplayStandIn();
    HudWeaponDisplayStandIn(const HudWeaponDisplayStandIn &) = delete;
    HudWeaponDisplayStandIn &operator=(const HudWeaponDisplayStandIn &) = delete;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    std::int32_t weaponType = -1;
    std::int32_t grenadeType = -1;
    float meter = -1.0f;
    std::int32_t reserve = -1;
    std::int32_t grenadeCount = -1;
    int meterEvents = 0;
    int reserveEvents = 0;

private:
    enum { kWeaponType, kGrenadeType, kMeter, kReserve, kGrenadeCount, kEventCount };
    std::uint32_t ids_[kEventCount] = {};
};

// The crosshair's framework message "MSG_CROSSHAIRDATA".
class HudCrossHairStandIn final : public CEventHandler {
public:
    HudCrossHairStandIn();
    ~HudCrossHairStandIn() override;
    void OnMessage(const CMessage *message) override;

    HeroCrosshairData last = {0.0f, 0.0f, 0.0f, HERO_CROSSHAIR_NONE, HERO_CROSSHAIR_PLAIN};
    int messages = 0;
    int onTargetMessages = 0;  // those with the highlight on an enemy

private:
    CMessageRef data_;
};

// The scope overlay: its model index ("iMsgSetScopeIndex"), the red flash
// of a hit ("SniperScopePainEfx"), and its show and hide messages, which the
// demo's level names "iMsgSniperScopeOn" and "iMsgSniperScopeOff".
class SniperScopeStandIn final : public CEventHandler, public CGameEventListener {
public:
    SniperScopeStandIn();
    ~SniperScopeStandIn() override;
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    std::int32_t scopeIndex = -1;
    int pains = 0;
    bool shown = false;
    int shows = 0;
    int hides = 0;

private:
    std::uint32_t indexId_ = 0;
    std::uint32_t painId_ = 0;
    CMessageRef show_;
    CMessageRef hide_;
};

// The data of "iMsgHeroActionTrigger" as a trigger reads and answers it:
// progress (-1 none, 0..1 holding, 1 done), action kind (1 bomb site, 2
// button), how long the hero has held the use button (negative: not held)
// and where the action happens.
struct ActionTriggerQuery {
    float progress;
    std::int32_t kind;
    float heldTime;
    Vector3 position;
};

// An action trigger hears the hero's "iMsgHeroActionTrigger" query. The
// stand-in never accepts (the progress stays -1), as no trigger stands
// anywhere yet; it counts the queries and keeps the last held time.
class ActionTriggerStandIn final : public CGameEventListener {
public:
    ActionTriggerStandIn();
    ~ActionTriggerStandIn();
    ActionTriggerStandIn(const ActionTriggerStandIn &) = delete;
    ActionTriggerStandIn &operator=(const ActionTriggerStandIn &) = delete;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    int queries = 0;
    float lastHeldTime = 0.0f;

private:
    std::uint32_t id_ = 0;
};

// The level's stand-ins, made as the level starts (before
// "iMsgAfterLevelLoad") and deleted as it unloads; null between levels. The
// framework deletes every message handler when it stops: a stand-in that
// goes that way empties its own slot.
struct HeroStandIns {
    HudWeaponDisplayStandIn *weaponDisplay;
    HudCrossHairStandIn *crosshair;
    SniperScopeStandIn *scope;
    ActionTriggerStandIn *actionTrigger;
};
const HeroStandIns &HeroStandInsNow();

#endif
