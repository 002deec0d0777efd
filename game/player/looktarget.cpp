/*
 * Times how long the hero's aiming ray stays on a spot and sends an event when the time is
 * reached. The constructor makes the marker and subscribes to the ray's event, ApplyCommands sets
 * radius, dwell time and event names, and OnGameEvent does the timing. The state is armed_ and
 * timer_: unarmed, waiting for activation; armed, counting; and finished once timer_ has reached
 * dwell_.
 */
#include "looktarget.h"

#include <new>

#include "aimath.h"
#include "baclump.h"
#include "baframe.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "plcore/bamatrix.h"
#include "systemcommands.h"
#include "herotargeting.h"

namespace {

CCommandHandler *CreateLookTarget(const CCommandPacket &packet) { return new (std::nothrow) LookTarget(packet); }

const CEntityClassRegistration lookTargetClass("LookTarget", CreateLookTarget);

// Level data gives the radius in tenths of world units.
const float kRadiusScale = 10.0f;

} // namespace

// Radius, dwell time and arming are not read here; they wait for ApplyCommands.
LookTarget::LookTarget(const CCommandPacket &packet) {
    marker_ = CreateClumpInWorldFromPacket(packet, this);
    // Kept as a member because its address is handed to the subscription and again to the removal
    // in the destructor.
    targetingId_ = *HeroTargetingId();
    SubscribeGameEvent(this, &targetingId_);
}

LookTarget::~LookTarget() {
    UnsubscribeGameEvent(this, &targetingId_);
    UnsubscribeGameEvent(this, &activationId_);
    if (marker_) {
        DestroyClump(marker_);
        marker_ = nullptr;
    }
}

void LookTarget::ApplyCommands(const CCommandPacket &packet) {
    if (marker_) {
        ApplySystemCommandsToClump(marker_, packet);
    }
    for (CCommandPacketReader r(packet, "LookTarget"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t i = 0;
        float f = 0.0f;
        const char *text = e.GetString();
        switch (e.GetCommand()) {
        case LOOK_TARGET_ARMED:
            // A zero does not disarm. A non-zero value also restarts a finished target, which can
            // then complete again.
            if (e.GetInt32(&i) && i != 0) {
                armed_ = 1;
                timer_ = 0.0f;
            }
            break;
        case LOOK_TARGET_ACTIVATION:
            if (text) {
                ResubscribeGameEventByName(this, &activationId_, text);
            }
            break;
        case LOOK_TARGET_RADIUS:
            if (e.GetFloat(&f)) {
                radius_ = f * kRadiusScale;
            }
            break;
        case LOOK_TARGET_DWELL:
            if (e.GetFloat(&f)) {
                dwell_ = f;
            }
            break;
        case LOOK_TARGET_COMPLETION:
            if (text) {
                GameEventIdFromName(&completionId_, text);
            }
            break;
        default:
            break;
        }
    }
}

void LookTarget::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = *eventId;
    if (!armed_) {
        // 0 means that no activation event is set, so it must not match.
        if (id != 0 && id == activationId_) {
            armed_ = 1;
            timer_ = 0.0f;
        }
        return;
    }
    // The last test keeps a finished target quiet, so completion is not sent again on every
    // further ray. The activation event cannot restart it, since armed_ stays set.
    if (id != targetingId_ || !data || timer_ >= dwell_) {
        return;
    }
    HeroTargetingRecord *ray = static_cast<HeroTargetingRecord *>(data);
    // Unit axes with only the marker's position: its rotation and scale do not change the target.
    // The position is read for each ray, so a moving marker is followed.
    RzAffineMatrix sphere = {};
    sphere.right.x = 1.0f;
    sphere.up.y = 1.0f;
    sphere.at.z = 1.0f;
    if (marker_) {
        sphere.pos = RzFrameWorldMatrix(RzClumpModelFrame(marker_))->pos;
    }
    if (!SegmentHitsEllipsoid(&sphere, radius_, radius_, radius_, &ray->start, &ray->end)) {
        timer_ = 0.0f;
        return;
    }
    // Each ray that hits counts as one frame: with a dwell of 0.05 and frames of 0.02 seconds, the
    // third hit in a row reaches 0.06 and sends the event.
    timer_ += FrameTime;
    if (timer_ >= dwell_ && completionId_ != 0) {
        SendGameEvent(&completionId_, nullptr);
    }
}
