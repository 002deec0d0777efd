/*
 * Takes the main camera over for a timed move between two path points. A command or an event
 * switches it on, which subscribes it to the ticks and asks the ordinary camera to stop; each tick
 * then sends the path event to collect the two end points, blends position, view angle and target,
 * and places the camera. Reaching the end of the duration does not switch it off: it holds the
 * final view until it is disabled, which hands control back.
 */
#include "dollycamera.h"

#include <cmath>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "heroface.h"
#include "maincamera.h"
#include "simplecamera.h"

namespace {

CCommandHandler *CreateDollyCamera(const CCommandPacket &) {
    // The factory applies the packet once the object exists.
    return new (std::nothrow) CDollyCamera();
}

const CEntityClassRegistration registration("CDollyCamera", CreateDollyCamera);

const float kDegrees = 0.017453292f;

// Passes a null clump through as a null frame, so Update can test both path points in one place.
RzFrame *ClumpFrame(RzClumpModel *clump) { return clump ? RzClumpModelFrame(clump) : nullptr; }

} // namespace

// The hero's angle, when there is one, replaces the defaults for both ends, so a move without
// angle commands keeps a constant view angle. The tick ids are only resolved here; subscribing
// waits for Enable, so a disabled camera gets no ticks.
CDollyCamera::CDollyCamera() {
    RzAffineMatrixSetIdentity(&lookAt_);
    float heroAngle = 0.0f;
    if (HeroQueryCameraViewAngle(&heroAngle)) {
        startAngle_ = endAngle_ = heroAngle;
    }
    viewAngle_ = startAngle_;
    GameEventIdFromName(&Cameras().enableEventId, "iMsgEnableCamera");
    GameEventIdFromName(&Cameras().disableEventId, "iMsgDisableCamera");
    GameEventIdFromName(&runTickId_, "RunTick");
    GameEventIdFromName(&pausedTickId_, "PausedTick");
}

CDollyCamera::~CDollyCamera() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &pausedTickId_);
    UnsubscribeGameEvent(this, &startEventId_);
    UnsubscribeGameEvent(this, &stopEventId_);
}

// View angles arrive in degrees and are stored in radians: 45 becomes about 0.785.
void CDollyCamera::ApplyCommands(const CCommandPacket &packet) {
    static const CommandField<CDollyCamera> fields[] = {
        FloatField(DOLLY_CAMERA_START_HEIGHT, &CDollyCamera::startHeight_),
        FloatField(DOLLY_CAMERA_END_HEIGHT, &CDollyCamera::endHeight_),
        FloatField(DOLLY_CAMERA_START_VIEW_ANGLE, &CDollyCamera::startAngle_, kDegrees),
        FloatField(DOLLY_CAMERA_END_VIEW_ANGLE, &CDollyCamera::endAngle_, kDegrees),
        FloatField(DOLLY_CAMERA_DURATION, &CDollyCamera::duration_),
        Int32Field(DOLLY_CAMERA_LOOK_AT_HERO, &CDollyCamera::lookAtHero_),
    };
    for (CCommandPacketReader r(packet, "CDollyCamera"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, fields, this)) {
            continue;
        }
        switch (e.GetCommand()) {
        // Resolved without subscribing, because this object sends the path event and does not
        // listen for it.
        case DOLLY_CAMERA_PATH_EVENT: GameEventIdFromName(&pathEventId_, e.GetString()); break;
        case DOLLY_CAMERA_ENABLE: {
            std::uint32_t on = 0;
            if (!e.GetUInt32(&on)) {
                break;
            }
            // Acts on a change of state alone. Repeating the enable command during a move does not
            // set the elapsed time back to zero.
            if (on != 0 && !enabled_) {
                Enable();
            } else if (on == 0 && enabled_) {
                Disable();
            }
            break;
        }
        case DOLLY_CAMERA_START_EVENT: ResubscribeGameEventByName(this, &startEventId_, e.GetString()); break;
        case DOLLY_CAMERA_STOP_EVENT: ResubscribeGameEventByName(this, &stopEventId_, e.GetString()); break;
        default: break;
        }
    }
}

void CDollyCamera::OnGameEvent(const std::uint32_t *eventId, void *) {
    // The id is read straight away, so eventId must not be null.
    const std::uint32_t id = *eventId;
    if (id == 0) {
        return;
    }
    if (id == startEventId_) {
        if (!enabled_) {
            Enable();
        }
    } else if (id == stopEventId_) {
        if (enabled_) {
            Disable();
        }
    } else if (enabled_ && (id == runTickId_ || id == pausedTickId_)) {
        // A paused tick still places the camera but leaves the time alone, so the view is kept up
        // while the move stands still.
        Update(id == runTickId_);
    }
}

void CDollyCamera::Enable() {
    enabled_ = 1;
    SubscribeGameEvent(this, &runTickId_);
    SubscribeGameEvent(this, &pausedTickId_);
    elapsed_ = 0.0f;
    // Sent by the shared id in Cameras(), which the constructor resolved.
    SendGameEvent(&Cameras().disableEventId, nullptr);
}

void CDollyCamera::Disable() {
    enabled_ = 0;
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &pausedTickId_);
    SendGameEvent(&Cameras().enableEventId, nullptr);
}

void CDollyCamera::Update(bool advance) {
    RzClumpModel *path[2] = {nullptr, nullptr};
    // The answers are needed as soon as the call returns. Each path point writes its clump into
    // its own slot of this local array; a slot nobody fills stays null.
    SendGameEvent(&pathEventId_, path);
    RzFrame *from = ClumpFrame(path[0]);
    RzFrame *to = ClumpFrame(path[1]);
    // Without both path points or a positive duration there is no path to
    // follow: the camera holds where it is.
    if (!from || !to || !(duration_ > 0.0f)) {
        return;
    }
    const RzAffineMatrix *m0 = RzFrameModellingMatrix(from);
    const RzAffineMatrix *m1 = RzFrameModellingMatrix(to);
    // Read again on every update, so path points that move carry the camera's path with them.
    startPoint_ = ToVector3(m0->pos);
    endPoint_ = ToVector3(m1->pos);
    delta_ = endPoint_ - startPoint_;
    // Taken before the time advances, so the first placement is exactly at the start. With
    // duration 2 and ticks of 0.5, f runs 0, 0.25, 0.5, 0.75, 1 and then stays at 1.
    const float f = elapsed_ / duration_;
    if (advance) {
        elapsed_ += FrameTime;
        if (elapsed_ >= duration_) {
            elapsed_ = duration_;
        }
    }
    const Vector3 eye = startPoint_ + delta_ * f;
    viewAngle_ = startAngle_ + (endAngle_ - startAngle_) * f;
    Vector3 target;
    if (lookAtHero_) {
        // The blended height is scaled by ten before it is added to the hero's position: 10 to 20
        // at f = 0.5 aims 150 units above it.
        const float h = (startHeight_ + (endHeight_ - startHeight_) * f) * 10.0f;
        GetHeroPosition(&target);
        target.y += h;
    } else {
        const Vector3 a0 = startPoint_ + ToVector3(m0->at) * 100.0f;
        const Vector3 a1 = endPoint_ + ToVector3(m1->at) * 100.0f;
        // Without the hero, the target runs between points 100 units along each path point's at
        // axis. Squaring f makes it lag behind the eye: halfway along the path, the target has
        // covered a quarter of its way.
        target = a0 + (a1 - a0) * (f * f);
    }
    LookAt(eye, target, {0.0f, 1.0f, 0.0f});
    PlaceMainCamera(&lookAt_, viewAngle_);
}

// Builds the axes by cross products, and their order fixes the handedness. For at = (0, 0, 1) and
// up = (0, 1, 0), up x at gives right = (1, 0, 0), and at x right gives back (0, 1, 0).
void CDollyCamera::LookAt(const Vector3 &eye, const Vector3 &target, const Vector3 &up) {
    RzAffineMatrixSetIdentity(&lookAt_);
    Vector3 at = target - eye;
    at.Normalize();
    Vector3 right = up.Cross(at);
    right.Normalize();
    Vector3 newUp = at.Cross(right);
    newUp.Normalize();
    if (at.LengthSquared() == 0.0f || right.LengthSquared() == 0.0f) {
        // Eye on the target or looking along the up vector: the identity
        // axes stay rather than a degenerate basis.
        at = {0.0f, 0.0f, 1.0f};
        right = {1.0f, 0.0f, 0.0f};
        newUp = {0.0f, 1.0f, 0.0f};
    }
    lookAt_.right = ToRzV3d(right);
    lookAt_.up = ToRzV3d(newUp);
    lookAt_.at = ToRzV3d(at);
    // The eye is applied after the axes, so it is not rotated by them and ends up as the matrix
    // position.
    const RzV3d translation = ToRzV3d(eye);
    RzAffineMatrixTranslateBy(&lookAt_, &translation, RZ_COMBINE_AFTER);
}
