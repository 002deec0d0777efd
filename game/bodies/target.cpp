/*
 * Moves a breakable's shown clump between its base position and a rise height above it.
 * ApplyCommands stores the base, height, time and event ids; the raise, lower and deactivate
 * events then only set a direction or the sinking mark, and "RunTick" does the moving. Switching
 * off is delayed: the deactivate event starts a descent, and a later tick that finds the offset at
 * 0 calls Deactivate. The proxies are placed again whenever the frame has moved, so the aiming
 * test meets them where the last tick left them.
 */
#include "target.h"

#include <new>

#include "baclump.h"
#include "baframe.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "fastmath.h"
#include "fysxqueries.h"
#include "frameloop.h"
#include "gameevents.h"
#include "plcore/bastream.h"
#include "proxyclump.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateTarget(const CCommandPacket &packet) { return new (std::nothrow) Target(packet); }

const CEntityClassRegistration registration("Target", CreateTarget);

} // namespace

const std::uint32_t *HeroTargetingId() {
    // Looked up once, on the first call; being static, its address stays valid for the subscribe
    // calls that take a pointer.
    static const std::uint32_t id = [] {
        std::uint32_t v = 0;
        return *GameEventIdFromName(&v, "iMsgHeroTargeting");
    }();
    return &id;
}

Target::Target(const CCommandPacket &packet) : Bustable(packet) {
    GameEventIdFromName(&runTick_, "RunTick");
}

Target::~Target() {
    UnsubscribeGameEvent(this, HeroTargetingId());
    UnsubscribeGameEvent(this, &raiseEvent_);
    UnsubscribeGameEvent(this, &lowerEvent_);
    UnsubscribeGameEvent(this, &resetEvent_);
}

void Target::ApplyCommands(const CCommandPacket &packet) {
    Bustable::ApplyCommands(packet);
    if (stages_.GetCurrentClump()) {
        for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
            const CCommandEntry &e = r.GetEntry();
            // The matrix is sixteen 4-byte reals in rows of four; the fourth row, the position,
            // starts at 3 × 16 = 48, hence the need for 64 bytes.
            if (e.GetCommand() == SYSTEM_MATRIX && e.GetDataSize() >= 64) {
                const std::uint8_t *d = e.GetData() + 48;
                basePosition_ = {RzLoadLEReal(d), RzLoadLEReal(d + 4), RzLoadLEReal(d + 8)};
            }
        }
    }
    static const CommandField<Target> fields[] = {
        FloatField(TARGET_RISE_HEIGHT, &Target::riseHeight_, 10.0f),
        FloatField(TARGET_RISE_TIME, &Target::riseTime_),
    };
    for (CCommandPacketReader r(packet, "Target"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, fields, this)) {
            continue;
        }
        std::int32_t on = 0;
        switch (e.GetCommand()) {
        case TARGET_RAISE_EVENT: ResubscribeGameEventByName(this, &raiseEvent_, e.GetString()); break;
        case TARGET_LOWER_EVENT: ResubscribeGameEventByName(this, &lowerEvent_, e.GetString()); break;
        case TARGET_RESET_EVENT: ResubscribeGameEventByName(this, &resetEvent_, e.GetString()); break;
        case TARGET_HERO_TARGETING:
            if (e.GetInt32(&on)) {
                if (on) {
                    SubscribeGameEvent(this, HeroTargetingId());
                } else {
                    UnsubscribeGameEvent(this, HeroTargetingId());
                }
            }
            break;
        default: break;
        }
    }
}

void Target::OnGameEvent(const std::uint32_t *eventId, void *data) {
    // Event ids that no command has set are 0, so an event 0 would match them.
    if (!eventId || *eventId == 0) {
        return;
    }
    const std::uint32_t id = *eventId;
    // Kept from Bustable, which would switch the target off at once instead of letting it sink.
    if (id == deactivateEvent_) {
        if (active_) {
            direction_ = -1.0f;
            sinking_ = 1;
        }
    } else {
        Bustable::OnGameEvent(eventId, data);
    }
    if (id == runTick_) {
        if (!active_) {
            return;
        }
        // Tested before the move, so the tick that reaches the base only clamps the offset to 0,
        // and the next one switches off.
        if (sinking_ && offset_ <= 0.0f) {
            sinking_ = 0;
            Deactivate();
        }
        // A rise time of 0 would divide by zero. Height 5, time 2 and a rising tick of 1 s add 5 /
        // 2 × 1 × 1 = 2.5.
        if (riseTime_ != 0.0f) {
            offset_ += riseHeight_ / riseTime_ * direction_ * FrameTime;
        }
        offset_ = offset_ < 0.0f ? 0.0f : (offset_ > riseHeight_ ? riseHeight_ : offset_);
        if (RzClumpModel *clump = stages_.GetCurrentClump()) {
            if (RzFrame *frame = RzClumpModelFrame(clump)) {
                RzAffineMatrix *m = RzFrameModellingMatrix(frame);
                const float y = basePosition_.y + offset_;
                // Compared before the write, so a target at rest doesn't have its proxies placed
                // anew each tick.
                const bool moved = m->pos.x != basePosition_.x || m->pos.y != y || m->pos.z != basePosition_.z;
                m->pos = {basePosition_.x, y, basePosition_.z};
                RzFrameMarkDirty(frame);
                // The proxies are static: they move only when told, and
                // bullets must meet the target where it now stands.
                ProxyClump *proxies = stages_.GetCurrentProxies();
                if (moved && proxies && proxies->proxyCount > 0) {
                    RzAffineMatrix placed = *m;
                    proxies->PlaceAt(&placed);
                    proxies->UpdateBounds();
                }
            }
        }
        return;
    }
    if (id == *HeroTargetingId()) {
        TestAimingRay(static_cast<HeroTargetingRecord *>(data));
        return;
    }
    // Once the target sinks, raise and lower are ignored and can't stop the switch-off; a reset
    // can.
    if (id == raiseEvent_ && active_ && !sinking_) {
        direction_ = 1.0f;
    } else if (id == lowerEvent_ && active_ && !sinking_) {
        direction_ = -1.0f;
    }
    if (id == resetEvent_) {
        ResetTarget();
    }
}

void Target::TestAimingRay(HeroTargetingRecord *record) {
    if (active_) {
        TestHeroAimingRay(stages_.GetCurrentProxies(), record);
    }
}

void TestHeroAimingRay(ProxyClump *proxies, HeroTargetingRecord *record) {
    if (!record || !proxies || proxies->proxyCount <= 0) {
        return;
    }
    Vector3 start = record->start;
    const Vector3 ray = record->end - record->start;
    const float lengthSquared = ray.LengthSquared();
    Vector3 end = record->end;
    // 0.5 × ray / length is half a unit along the ray; a ray of length 0 has no direction and
    // keeps its end.
    if (lengthSquared > 0.0f) {
        end = end + ray * (0.5f * FastInverseSqrt(lengthSquared));
    }
    FysxLineQuery query;
    query.Init(&start, &end, 12, 0);
    // The bounds are tested first to spare the line test. A miss writes nothing, so a mark already
    // in the record stays.
    if (proxies->bounds.HitsSegment(start, end) && proxies->TestLine(&query)) {
        record->hit = 1;
        record->targeted = 1;
    }
}

void Target::ResetTarget() {
    offset_ = 0.0f;
    direction_ = 0.0f;
    // Left set, the next tick would find offset 0 and switch the target off again.
    sinking_ = 0;
    active_ = 1;
    Reset();
}
