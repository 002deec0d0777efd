/*
 * Places the main camera from setup records that arrive as game events. SetUp takes over or
 * derives the view axes, adds the current shake and, while enabled, writes the result to the main
 * camera's frame and view window. Shake records and the on and off events only change stored
 * state, so they show with the next setup record. The ids of some of these events sit in the
 * shared state behind Cameras(), beside an instance count that makes a second camera delete
 * itself. Render messages are passed on under the object's own "render" message.
 */
#include "simplecamera.h"

#include <cmath>
#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "badevice.h"
#include "camerahelpers.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "screenefx.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "maincamera.h"
#include "plcore/bamatrix.h"

namespace {

CCommandHandler *CreateSimpleCamera(const CCommandPacket &) { return new (std::nothrow) simplecamera(); }

const CEntityClassRegistration registration("simplecamera", CreateSimpleCamera);

// 2 / 139968: a generator state as a value in [−1, 1) after − 1.
const float kUnitScale = 1.4288980e-5f;

bool IsZero(const Vector3 &v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

bool IsFinite(const Vector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The wide-screen bit of the selected video mode.
bool WideVideoMode() {
    RzVideoModeRecord mode = {};
    const RzInt32 index = RzEngineCurrentVideoModeIndex();
    return index >= 0 && RzEngineVideoModeDescription(&mode, index) && (mode.flags & 0x100) != 0;
}

} // namespace

CameraState &Cameras() {
    static CameraState state;
    return state;
}

// Puts back only these two fields, taken from a freshly built state; the event ids are left as
// they are.
void CameraStateLevelReset() {
    const CameraState start;
    Cameras().SimpleCameraInstanceCount = start.SimpleCameraInstanceCount;
    Cameras().DollyHelperNextSlot = start.DollyHelperNextSlot;
}

simplecamera::simplecamera() {
    scratch_ = RzAffineMatrixNew();
    render_.Register("render", "RzCamera*");
    LinkWithPriority(MsgDoRender, "RzCamera*", 0x8000);
    GameEventIdFromName(&Cameras().setupEventId, "SET_SIMPLECAMERA");
    GameEventIdFromName(&Cameras().enableEventId, "iMsgEnableCamera");
    GameEventIdFromName(&Cameras().disableEventId, "iMsgDisableCamera");
    SubscribeGameEvent(this, &Cameras().setupEventId);
    SubscribeGameEventByName(this, &enableDirectorsId_, "iMsg_SetEnableDirectorsCamera");
    SubscribeGameEventByName(this, &disableDirectorsId_, "iMsg_SetDisableDirectorsCamera");
    SubscribeGameEvent(this, &Cameras().enableEventId);
    SubscribeGameEvent(this, &Cameras().disableEventId);
    SubscribeGameEventByName(this, &shakeEventId_, "SetCameraShake");
    SubscribeGameEventByName(this, &shakeOffEventId_, "CameraShakeOff");
    Cameras().SimpleCameraInstanceCount += 1;
    // The excess instance is fully subscribed by now, so its destructor can undo the same steps
    // and bring the count back down: a second camera raises it to 2, and its deletion returns it
    // to 1.
    if (Cameras().SimpleCameraInstanceCount > 1) {
        DeleteLater();
    }
}

simplecamera::~simplecamera() {
    // The scratch matrix is this object's; the main camera and its frame
    // belong to the engine start and stay.
    RzAffineMatrixFree(scratch_);
    scratch_ = nullptr;
    Cameras().SimpleCameraInstanceCount -= 1;
    Unlink(MsgDoRender);
    render_.Unregister();
    UnsubscribeGameEvent(this, &Cameras().setupEventId);
    UnsubscribeGameEvent(this, &enableDirectorsId_);
    UnsubscribeGameEvent(this, &disableDirectorsId_);
    UnsubscribeGameEvent(this, &Cameras().enableEventId);
    UnsubscribeGameEvent(this, &Cameras().disableEventId);
    UnsubscribeGameEvent(this, &shakeEventId_);
    UnsubscribeGameEvent(this, &shakeOffEventId_);
}

void simplecamera::OnMessage(const CMessage *message) {
    if (message->entry && message->entry == MsgDoRender.GetEntry() && render_.IsRegistered()) {
        BroadcastMessage(CMessage{render_.GetEntry(), message->data});
    }
}

void simplecamera::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = *eventId;
    if (id == 0) {
        return;
    }
    if (id == Cameras().setupEventId) {
        if (data) {
            SetUp(*static_cast<const SimpleCameraSetup *>(data));
        }
    } else if (id == shakeEventId_) {
        if (data) {
            shake_ = *static_cast<const CameraShakeRecord *>(data);
        }
    } else if (id == shakeOffEventId_) {
        shake_.active = 0;
    } else if (id == Cameras().disableEventId || id == disableDirectorsId_) {
        enabled_ = 0;
    } else if (id == Cameras().enableEventId || id == enableDirectorsId_) {
        enabled_ = 1;
    }
}

void simplecamera::SetUp(const SimpleCameraSetup &setup) {
    position_ = setup.position;
    target_ = setup.target;
    mirror_ = setup.flags & SIMPLE_CAMERA_MIRROR;
    // Mirroring flips right but not up. For at = (0, 0, 1), right comes out as (1, 0, 0) and up as
    // (0, 1, 0); mirrored, right is (-1, 0, 0), the cross product gives (0, -1, 0), and the second
    // sign turns it back to (0, 1, 0).
    const float sign = mirror_ ? -1.0f : 1.0f;

    Vector3 at = setup.at;
    if (!(setup.flags & SIMPLE_CAMERA_AT_GIVEN)) {
        at = target_ - position_;
        at.Normalize();
    }
    Vector3 right = setup.right;
    if (!(setup.flags & SIMPLE_CAMERA_RIGHT_GIVEN)) {
        right = {at.z, 0.0f, -at.x};
        right.Normalize();
        right *= sign;
    }
    Vector3 up = setup.up;
    if (!(setup.flags & SIMPLE_CAMERA_UP_GIVEN)) {
        up = at.Cross(right);
        up *= sign;
    }
    // A basis that cannot be derived (position on the target, or looking
    // straight up or down) would give the camera a NaN matrix: the last good
    // basis stays.
    if (!IsZero(at) && !IsZero(right) && !IsZero(up) && IsFinite(at) && IsFinite(right) && IsFinite(up)) {
        at_ = at;
        right_ = right;
        up_ = up;
    }
    // Runs even while the camera is disabled, so a shake keeps its time; it comes after the axes
    // because it moves along them.
    UpdateShake();
    viewAngle_ = setup.viewAngle > 0.0f ? setup.viewAngle : 0.001f;
    if (enabled_) {
        ApplyToMainCamera();
    }
}

void simplecamera::UpdateShake() {
    CameraShakeRecord &s = shake_;
    if (!s.active) {
        return;
    }
    // The time is tested before it is advanced, and a duration of 0 never runs out. With duration
    // 1.0 and frames of 0.4 s from 0, the calls reach 0.4, 0.8 and 1.2 and still shake; the fourth
    // finds 1.2 > 1.0 and ends it.
    if (s.duration != 0.0f && s.elapsed > s.duration) {
        s.active = 0;
        if (s.flash == 1) {
            ScreenEfxStopFlash();
        }
        return;
    }
    if (s.flash == 1) {
        ScreenEfxStartFlash(100, 0);
    }
    s.elapsed += FrameTime;
    lastWeight_ = CameraShakeWeight(s, s.elapsed);
    ApplyShake(up_, right_, lastWeight_);
}

// Moves position and target by the same random offset, so the view direction and the stored axes
// stay valid. A generator value of 69984 gives 0, no push along that axis; with weight 0.5 and
// amplitude 2 the offset along each axis stays within 1.
void simplecamera::ApplyShake(const Vector3 &axisA, const Vector3 &axisB, float weight) {
    const float u1 = static_cast<float>(RandomNext()) * kUnitScale - 1.0f;
    const float u2 = static_cast<float>(RandomNext()) * kUnitScale - 1.0f;
    Vector3 a = axisA;
    Vector3 b = axisB;
    a.Normalize();
    b.Normalize();
    const Vector3 d = a * (u1 * weight * shake_.amplitude) + b * (u2 * weight * shake_.amplitude);
    position_ += d;
    target_ += d;
}

void simplecamera::ApplyToMainCamera() {
    RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
    if (!frame || !scratch_) {
        return;
    }
    // The frame is reset each time; otherwise the rotation and translation below would pile up on
    // those of the last setup.
    RzFrameResetMatrix(frame);
    if (WideVideoMode()) {
        SetMainCameraWideViewWindow(1, viewAngle_);
    } else {
        SetCameraViewWindow(std::tan(viewAngle_ * 0.5f), MainCamera);
    }
    RzAffineMatrixSetIdentity(scratch_);
    scratch_->right = ToRzV3d(right_);
    scratch_->up = ToRzV3d(up_);
    scratch_->at = ToRzV3d(at_);
    RzAffineMatrixRenormalise(scratch_, scratch_);
    RzFrameApplyMatrix(frame, scratch_, RZ_COMBINE_BEFORE);
    const RzV3d position = ToRzV3d(position_);
    // Applied after the rotation, so the position counts in the parent's axes and is not turned by
    // the view axes.
    RzFrameTranslateBy(frame, &position, RZ_COMBINE_AFTER);
}
