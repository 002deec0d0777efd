/*
 * Keeps the trigger's state in a few flags that commands and level events change, while two events
 * do the work. The HUD tick measures the hero's distance and facing, and the hero's query is
 * turned by Answer into hold progress. The query relies on the inRange_ and facing_ left by the
 * last tick, and the tick in turn ends a hold whose conditions have lapsed. A progress_ below zero
 * means that no hold is under way. Ticks are handled only between Activate and Deactivate, and the
 * highlight pulse lives in variables shared by all triggers.
 */
#include "actiontrigger.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "fades.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "heroservices.h"
#include "hud.h"
#include "message.h"
#include "systemcommands.h"

namespace {

const CEntityClassRegistration actionTriggerRegistration("CActionTrigger", CActionTriggerCreate);

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
// How far to the side of the hero's facing a type-2 action may lie: to
// the right (side >= 0) and to the left.
const float kAheadRight = std::cos(30.0f * kDegreesToRadians);
// The limits are cosines, about 0.866 and 0.174, so a larger value means closer to straight ahead.
const float kAheadLeft = std::cos(80.0f * kDegreesToRadians);

// The pulse of highlighted triggers, shared by all: the phase a fade end
// asks for, and the one last started.
std::int32_t highlightPhase = 0;
// 2 is neither of the two phases, so the first highlighted tick finds a difference and starts a
// fade.
std::int32_t appliedPhase = 2;

// Given to FadeStart as its end callback. It only asks for the other phase; Tick starts the fade
// itself.
void HighlightToggle(void *) { highlightPhase = highlightPhase == 1 ? 0 : 1; }

// Sends the done and the remaining share: 0.25 goes out as {0.25, 0.75}.
void SendPair(std::uint32_t *eventId, float done) {
    float pair[2] = {done, 1.0f - done};
    SendGameEvent(eventId, pair);
}

RzFrame *FrameOf(RzClumpModel *clump) { return clump ? RzClumpModelFrame(clump) : nullptr; }

} // namespace

CCommandHandler *CActionTriggerCreate(const CCommandPacket &packet) {
    return new (std::nothrow) CActionTrigger(packet);
}

CActionTrigger::CActionTrigger(const CCommandPacket &packet) {
    SubscribeGameEventByName(this, &queryEventId_, "iMsgHeroActionTrigger");
    disableHudRef_.Register("iMsgDisableActionHud", nullptr);
    updatePosRef_.Register("iMsgUpdateActionPos", nullptr);
    GameEventIdFromName(&updateHudEventId_, "iMsgUpdateActionHud");
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    progress_ = 0.0f;
    rangePhase_ = std::rand();
    if (clump_) {
        // Taken before any pulse has touched the clump, so that switching the highlight off can
        // bring this colour back.
        restColour_ = FadeGetColour(clump_);
    }
    UpdatePosition();
}

CActionTrigger::~CActionTrigger() {
    // The facing, done and in-range ids are missing here because the trigger only sends those
    // events and never subscribes to them.
    for (std::uint32_t *id : {&enableEventId_, &disableEventId_, &activateEventId_, &armEventId_,
                              &deactivateEventId_, &queryEventId_}) {
        UnsubscribeGameEvent(this, id);
    }
    UnsubscribeGameEvent(this, HudRunTickEventId());
    disableHudRef_.Unregister();
    updatePosRef_.Unregister();
    // The fade works on the clump, so it is cancelled before the clump is destroyed.
    if (clump_) {
        FadeCancel(clump_);
    }
    // With 0 and 2 the phases differ again, and the next highlighted tick begins with a
    // bright-to-dim fade.
    highlightPhase = 0;
    appliedPhase = 2;
    DestroyClumpAndClear(&clump_);
}

// Refreshes the cached facing axis and action position from the clump's frame. The offsets are
// added along the matrix's outer x and z axes, not turned with the model, and y has none. Call it
// after the frame or an offset changes.
void CActionTrigger::UpdatePosition() {
    RzFrame *frame = FrameOf(clump_);
    if (!frame) {
        return;
    }
    const RzAffineMatrix *m = RzFrameModellingMatrix(frame);
    at_ = {m->at.x, m->at.y, m->at.z};
    actionPosition_ = {m->pos.x + xOffset_, m->pos.y, m->pos.z + zOffset_};
}

void CActionTrigger::ApplyCommands(const CCommandPacket &packet) {
    if (clump_) {
        ApplySystemCommandsToClump(clump_, packet);
        UpdatePosition();
    }
    for (CCommandPacketReader reader(packet, "CActionTrigger"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        // The entry's first value is read as integer, float and string alike; each case below uses
        // the one that fits its command.
        std::int32_t word = 0;
        entry.GetInt32(&word);
        float value = 0.0f;
        entry.GetFloat(&value);
        const char *name = entry.GetString();
        switch (entry.GetCommand()) {
        case ACTION_TRIGGER_ENABLED: enabled_ = word != 0; break;
        case ACTION_TRIGGER_ENABLE_EVENT: ResubscribeGameEventByName(this, &enableEventId_, name); break;
        case ACTION_TRIGGER_DISABLE_EVENT: ResubscribeGameEventByName(this, &disableEventId_, name); break;
        case ACTION_TRIGGER_ACTIVATE_EVENT: ResubscribeGameEventByName(this, &activateEventId_, name); break;
        case ACTION_TRIGGER_ARM_EVENT: ResubscribeGameEventByName(this, &armEventId_, name); break;
        case ACTION_TRIGGER_DEACTIVATE_EVENT: ResubscribeGameEventByName(this, &deactivateEventId_, name); break;
        case ACTION_TRIGGER_FACING_EVENT: GameEventIdFromName(&facingEventId_, name); break;
        case ACTION_TRIGGER_DONE_EVENT: GameEventIdFromName(&doneEventId_, name); break;
        case ACTION_TRIGGER_IN_RANGE_EVENT: GameEventIdFromName(&inRangeEventId_, name); break;
        // Kept squared so that Tick can compare without a square root: a value of 3 means 30 units
        // and is stored as 900.
        case ACTION_TRIGGER_RANGE: rangeSquared_ = (value * 10.0f) * (value * 10.0f); break;
        case ACTION_TRIGGER_ANGLE: angleLimit_ = value < 0.0f ? 0.0f : value * kDegreesToRadians; break;
        case ACTION_TRIGGER_X_OFFSET:
            xOffset_ = value * 10.0f;
            UpdatePosition();
            break;
        case ACTION_TRIGGER_Z_OFFSET:
            zOffset_ = value * 10.0f;
            UpdatePosition();
            break;
        case ACTION_TRIGGER_HOLD_TIME: holdTime_ = value; break;
        case ACTION_TRIGGER_ACTION_TYPE: {
            // The unsigned cast sends negative values to the upper bound too: -1 becomes
            // 4294967295 and ends as type 2.
            const std::uint32_t type = static_cast<std::uint32_t>(word);
            actionType_ = type > 2 ? 2 : static_cast<std::int32_t>(type);
            break;
        }
        case ACTION_TRIGGER_HIGHLIGHT:
            // Only a change from on to off restores the resting colour; a repeated off leaves the
            // clump alone.
            if (!word && highlight_ && clump_) {
                FadeCancel(clump_);
                FadeSetColour(clump_, &restColour_);
            }
            highlight_ = word;
            break;
        case ACTION_TRIGGER_TRANSPARENT: {
            std::uint32_t id = 0;
            GameEventIdFromName(&id, word ? "AddClumpToTransList" : "RemoveClumpFromTransList");
            SendGameEvent(&id, clump_);
            break;
        }
        // This command and the armed one act without looking at enabled_, unlike the events of the
        // same purpose in OnGameEvent.
        case ACTION_TRIGGER_ACTIVE:
            if (word) {
                Activate();
            } else {
                Deactivate();
            }
            break;
        case ACTION_TRIGGER_ARMED: armed_ = word != 0; break;
        default: break;
        }
    }
}

void CActionTrigger::Activate() {
    active_ = 1;
    SubscribeGameEvent(this, HudRunTickEventId());
    // A clump already in the main world is not inserted a second time.
    if (clump_ && MainWorld && RzClumpModelOwningWorld(clump_) != MainWorld) {
        RzBspWorldInsertClump(MainWorld, clump_);
    }
}

// Drops all progress and takes the clump out of its world, but keeps it and its subscriptions to
// the level's events, so that Activate can bring the trigger back.
void CActionTrigger::Deactivate() {
    active_ = armed_ = inRange_ = facing_ = done_ = 0;
    progress_ = -1.0f;
    UnsubscribeGameEvent(this, HudRunTickEventId());
    if (clump_) {
        if (highlight_) {
            FadeCancel(clump_);
        }
        if (RzBspWorld *world = RzClumpModelOwningWorld(clump_)) {
            RzBspWorldWithdrawClump(world, clump_);
        }
    }
}

void CActionTrigger::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // Event ids that no command has set are 0, so a zero id would match the first of them below.
    if (id == 0) {
        return;
    }
    // One branch runs per event: if the same event is named for enabling and for activating, it
    // only enables.
    if (id == enableEventId_) {
        enabled_ = 1;
    } else if (id == disableEventId_) {
        enabled_ = 0;
        armed_ = 0;
        if (active_) {
            Deactivate();
        }
    } else if (id == armEventId_) {
        if (enabled_) {
            armed_ = 1;
        }
    } else if (id == activateEventId_) {
        if (enabled_ && !active_) {
            Activate();
        }
    } else if (id == deactivateEventId_) {
        if (enabled_) {
            armed_ = 0;
            if (active_) {
                Deactivate();
            }
        }
    } else if (id == queryEventId_) {
        // Out of range the query is left untouched. In range the type and position are filled in
        // even when unarmed or not faced, and a progress of -1 then says that no hold is possible.
        if (inRange_ && data) {
            HeroActionQuery *query = static_cast<HeroActionQuery *>(data);
            query->actionType = actionType_;
            if (armed_ && facing_) {
                Answer(query);
            } else {
                query->progress = -1.0f;
            }
            query->position = actionPosition_;
        }
    } else if (id == *HudRunTickEventId() && active_) {
        Tick();
    }
}

void CActionTrigger::EndPrompt() {
    if (disableHudRef_.IsRegistered()) {
        BroadcastMessage(disableHudRef_, nullptr);
    }
    SendPair(&updateHudEventId_, 0.0f);
}

void CActionTrigger::Tick() {
    // A fade is started once per phase change. Its end callback flips highlightPhase, which brings
    // the next tick here again.
    if (highlight_ && clump_ && highlightPhase != appliedPhase) {
        const RzRGBA dim = {255, 255, 255, 50};
        const RzRGBA bright = {255, 255, 255, 240};
        if (highlightPhase == 1) {
            FadeStart(clump_, &dim, &bright, 0.8f, HighlightToggle, nullptr, 0, nullptr);
        } else if (highlightPhase == 0) {
            FadeStart(clump_, &bright, &dim, 1.0f, HighlightToggle, nullptr, 0, nullptr);
        }
        appliedPhase = highlightPhase;
    }
    // Out of range the test runs on four ticks of eight, at a phase of the
    // trigger's own, so that many triggers share the work.
    RzFrame *frame = FrameOf(clump_);
    if (frame && (inRange_ || ((static_cast<std::uint32_t>(rangePhase_) + FrameCounter) & 4u) == 0)) {
        const RzV3d &p = RzFrameModellingMatrix(frame)->pos;
        Vector3 h;
        GetHeroPosition(&h);
        const float dx = h.x - p.x, dy = h.y - p.y, dz = h.z - p.z;
        // Example: with a stored 900, a hero 25 units away gives 625 and is in range.
        if (dx * dx + dy * dy + dz * dz <= rangeSquared_) {
            // An armed trigger tests the facing on every such tick. An unarmed one reports the
            // hero's arrival once, until inRange_ is cleared again.
            if (armed_) {
                CheckFacing();
                inRange_ = 1;
            } else if (!inRange_) {
                inRange_ = 1;
                SendGameEvent(&inRangeEventId_, nullptr);
            }
        } else {
            inRange_ = 0;
        }
    }
    // A hold survives the tick only while the hero is in range, facing, and not finished.
    // Otherwise the prompt is taken down once, since progress_ is -1 afterwards.
    if (!(inRange_ && facing_ && progress_ >= 0.0f && !done_)) {
        if (progress_ >= 0.0f && holdTime_ > 0.0f) {
            EndPrompt();
        }
        progress_ = -1.0f;
    }
    // Clears a finished hold on the tick after it ended, so that the action can be done again.
    if (progress_ < 0.0f) {
        done_ = 0;
    }
}

// Compares the hero's heading with the model's facing axis in the x-z plane, and for type 2 also
// with the direction to the action position. Without a hero or a frame facing_ keeps its last
// value.
void CActionTrigger::CheckFacing() {
    RzFrame *frame = FrameOf(clump_);
    if (!HeroPresent() || !frame) {
        return;
    }
    UpdatePosition();
    const float yaw = HeroHeading();
    const float fx = std::sin(yaw), fz = std::cos(yaw);
    float d = fx * at_.x + fz * at_.z;
    // Rounding can push the dot product just past 1, where acos would give NaN.
    d = d < -1.0f ? -1.0f : d > 1.0f ? 1.0f : d;
    const float angle = std::acos(d);
    if (angle > angleLimit_) {
        facing_ = 0;
    } else if (actionType_ != 2) {
        facing_ = 1;
    } else {
        Vector3 h;
        GetHeroPosition(&h);
        float vx = actionPosition_.x - h.x, vz = actionPosition_.z - h.z;
        const float length = std::sqrt(vx * vx + vz * vz);
        if (length > 0.0f) {
            vx /= length;
            vz /= length;
        }
        // At heading 0, side is vx and ahead is vz. An action at equal distances ahead and aside
        // has ahead 0.707: on the right that is below 0.866 and fails, on the left it is above
        // 0.174 and passes. Standing exactly on the spot gives 0 and fails.
        const float side = vx * fz - vz * fx;
        const float ahead = vz * fz + vx * fx;
        facing_ = ahead > (side >= 0.0f ? kAheadRight : kAheadLeft) ? 1 : 0;
    }
    // Repeats on each facing check until a hold has gained some time.
    if (progress_ <= 0.0f && facing_) {
        RzV3d &at = RzFrameModellingMatrix(frame)->pos;
        SendGameEventAt(&facingEventId_, &at, at);
    }
}

void CActionTrigger::Answer(HeroActionQuery *query) {
    // Queries that arrive before the next tick still hear that the action is complete, and the
    // done event is not sent twice.
    if (done_) {
        query->progress = 1.0f;
        return;
    }
    // The hero keeps the time; the trigger only copies it. A negative time means the hold was let
    // go.
    progress_ = query->holdTime;
    done_ = 0;
    if (progress_ < 0.0f) {
        EndPrompt();
        query->progress = -1.0f;
        return;
    }
    HeroLeaveScope();
    if (holdTime_ > 0.0f && progress_ < holdTime_) {
        // Used when the model's position cannot be projected. Projected positions are clamped to
        // 0.15 to 0.85, which keeps the prompt within 96 to 544 across and 72 to 408 down on the
        // 640 by 480 layout.
        float x = 0.5f, y = 0.85f;
        RzV3d at = {};
        RzFrame *frame = FrameOf(clump_);
        if (frame && ProjectToViewPlane(&at, &RzFrameModellingMatrix(frame)->pos)) {
            x = at.x < 0.15f ? 0.15f : at.x > 0.85f ? 0.85f : at.x;
            y = at.y < 0.15f ? 0.15f : at.y > 0.85f ? 0.85f : at.y;
        }
        HudUpdateData place = {640.0f * x, 480.0f * y, 0.0f, 1.0f, 1};
        BroadcastMessage(updatePosRef_, &place);
        SendPair(&updateHudEventId_, progress_ / holdTime_);
    }
    // With a hold time of 0 the first query with a time of 0 or more completes the action, without
    // a prompt.
    if (progress_ >= holdTime_) {
        progress_ = holdTime_;
        query->progress = 1.0f;
        if (progress_ > 0.0f && holdTime_ > 0.0f) {
            EndPrompt();
        }
        done_ = 1;
        SendGameEvent(&doneEventId_, nullptr);
    } else {
        // No division by zero here: progress_ is at least 0 and below holdTime_. Held for 0.5 of 2
        // seconds, it answers 0.25.
        query->progress = progress_ / holdTime_;
    }
}
