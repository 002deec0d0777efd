// "CActionTrigger": a place in the level where the hero holds the action
// button for a while (a bomb to plant, a button to push). It answers the
// hero's "iMsgHeroActionTrigger" query with the progress, drives the hold
// prompt of the HUD, and tells the level by events when the hero draws near,
// turns toward it and finishes. Its model may pulse while highlighted.
#ifndef ACTIONTRIGGER_H
#define ACTIONTRIGGER_H

#include <cstdint>

#include "bacamera.h"
#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "heroservices.h"
#include "messageref.h"
#include "vector3.h"

struct RzClumpModel;

// The trigger answers the hero's query, HeroActionQuery (heroservices.h).

enum ActionTriggerCommand : std::uint32_t {
    ACTION_TRIGGER_ENABLED = 0,
    ACTION_TRIGGER_ENABLE_EVENT = 1,
    ACTION_TRIGGER_DISABLE_EVENT = 2,
    ACTION_TRIGGER_ACTIVATE_EVENT = 3,
    ACTION_TRIGGER_ARM_EVENT = 4,
    ACTION_TRIGGER_DEACTIVATE_EVENT = 5,
    ACTION_TRIGGER_FACING_EVENT = 6,
    ACTION_TRIGGER_DONE_EVENT = 7,
    ACTION_TRIGGER_IN_RANGE_EVENT = 8,
    ACTION_TRIGGER_RANGE = 9,        // float, tens of units
    ACTION_TRIGGER_ANGLE = 10,       // float, degrees
    ACTION_TRIGGER_X_OFFSET = 11,    // float, tens of units
    ACTION_TRIGGER_Z_OFFSET = 12,
    ACTION_TRIGGER_HOLD_TIME = 13,   // float, seconds
    ACTION_TRIGGER_ACTION_TYPE = 14, // 0-2
    ACTION_TRIGGER_HIGHLIGHT = 15,
    ACTION_TRIGGER_TRANSPARENT = 16,
    ACTION_TRIGGER_ACTIVE = 17,
    ACTION_TRIGGER_ARMED = 18,
};

class CActionTrigger : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    explicit CActionTrigger(const CCommandPacket &packet);
    ~CActionTrigger() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    void Activate();
    void Deactivate();

    float RangeSquared() const { return rangeSquared_; }
    float AngleLimit() const { return angleLimit_; }
    float Progress() const { return progress_; }
    bool IsActive() const { return active_ != 0; }
    bool IsArmed() const { return armed_ != 0; }
    bool IsInRange() const { return inRange_ != 0; }
    bool IsFacing() const { return facing_ != 0; }
    bool IsDone() const { return done_ != 0; }
    RzClumpModel *Clump() const { return clump_; }

private:
    void Tick();
    void CheckFacing();
    void Answer(HeroActionQuery *query);
    void EndPrompt();
    void UpdatePosition();

    std::uint32_t facingEventId_ = 0;
    std::uint32_t doneEventId_ = 0;
    std::uint32_t inRangeEventId_ = 0;
    std::uint32_t enableEventId_ = 0;
    std::uint32_t disableEventId_ = 0;
    std::uint32_t activateEventId_ = 0;
    std::uint32_t armEventId_ = 0;
    std::uint32_t deactivateEventId_ = 0;
    std::uint32_t queryEventId_ = 0;
    CMessageRef disableHudRef_;
    CMessageRef updatePosRef_;
    std::uint32_t updateHudEventId_ = 0;
    RzClumpModel *clump_ = nullptr;
    float angleLimit_ = 3.14159265f;
    float progress_ = 0.0f;
    float holdTime_ = 0.0f;
    std::int32_t rangePhase_ = 0;
    float rangeSquared_ = 0.0f;
    std::int32_t enabled_ = 1;
    std::int32_t active_ = 0;
    std::int32_t armed_ = 0;
    std::int32_t inRange_ = 0;
    std::int32_t facing_ = 0;
    std::int32_t done_ = 0;
    std::int32_t actionType_ = 0;
    std::int32_t highlight_ = 0;
    RzRGBA restColour_ = {255, 255, 255, 255};
    Vector3 at_ = {0.0f, 0.0f, 1.0f};
    Vector3 actionPosition_ = {0.0f, 0.0f, 0.0f};
    float xOffset_ = 0.0f;
    float zOffset_ = 0.0f;
};

CCommandHandler *CActionTriggerCreate(const CCommandPacket &packet);

#endif
