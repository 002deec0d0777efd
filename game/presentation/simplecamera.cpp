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

std::int32_t SimpleCameraInstanceCount = 0;
std::uint32_t SimpleCameraSetupEventId = 0;
std::uint32_t SimpleCameraEnableEventId = 0;
std::uint32_t SimpleCameraDisableEventId = 0;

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

simplecamera::simplecamera() {
    scratch_ = RzAffineMatrixNew();
    render_.Register("render", "RzCamera*");
    LinkWithPriority(MsgDoRender, "RzCamera*", 0x8000);
    GameEventIdFromName(&SimpleCameraSetupEventId, "SET_SIMPLECAMERA");
    GameEventIdFromName(&SimpleCameraEnableEventId, "iMsgEnableCamera");
    GameEventIdFromName(&SimpleCameraDisableEventId, "iMsgDisableCamera");
    SubscribeGameEvent(this, &SimpleCameraSetupEventId);
    SubscribeGameEventByName(this, &enableDirectorsId_, "iMsg_SetEnableDirectorsCamera");
    SubscribeGameEventByName(this, &disableDirectorsId_, "iMsg_SetDisableDirectorsCamera");
    SubscribeGameEvent(this, &SimpleCameraEnableEventId);
    SubscribeGameEvent(this, &SimpleCameraDisableEventId);
    SubscribeGameEventByName(this, &shakeEventId_, "SetCameraShake");
    SubscribeGameEventByName(this, &shakeOffEventId_, "CameraShakeOff");
    SimpleCameraInstanceCount += 1;
    if (SimpleCameraInstanceCount > 1) {
        DeleteLater();
    }
}

simplecamera::~simplecamera() {
    // The scratch matrix is this object's; the main camera and its frame
    // belong to the engine start and stay.
    RzAffineMatrixFree(scratch_);
    scratch_ = nullptr;
    SimpleCameraInstanceCount -= 1;
    Unlink(MsgDoRender);
    render_.Unregister();
    UnsubscribeGameEvent(this, &SimpleCameraSetupEventId);
    UnsubscribeGameEvent(this, &enableDirectorsId_);
    UnsubscribeGameEvent(this, &disableDirectorsId_);
    UnsubscribeGameEvent(this, &SimpleCameraEnableEventId);
    UnsubscribeGameEvent(this, &SimpleCameraDisableEventId);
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
    if (id == SimpleCameraSetupEventId) {
        if (data) {
            SetUp(*static_cast<const SimpleCameraSetup *>(data));
        }
    } else if (id == shakeEventId_) {
        if (data) {
            shake_ = *static_cast<const CameraShakeRecord *>(data);
        }
    } else if (id == shakeOffEventId_) {
        shake_.active = 0;
    } else if (id == SimpleCameraDisableEventId || id == disableDirectorsId_) {
        enabled_ = 0;
    } else if (id == SimpleCameraEnableEventId || id == enableDirectorsId_) {
        enabled_ = 1;
    }
}

void simplecamera::SetUp(const SimpleCameraSetup &setup) {
    position_ = setup.position;
    target_ = setup.target;
    mirror_ = setup.flags & SIMPLE_CAMERA_MIRROR;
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
    RzFrameResetMatrix(frame);
    if (WideVideoMode()) {
        SetMainCameraWideViewWindow(1, viewAngle_);
    } else {
        SetCameraViewWindow(std::tan(viewAngle_ * 0.5f), MainCamera);
    }
    RzAffineMatrixSetIdentity(scratch_);
    scratch_->right = *AsRzV3d(&right_);
    scratch_->up = *AsRzV3d(&up_);
    scratch_->at = *AsRzV3d(&at_);
    RzAffineMatrixRenormalise(scratch_, scratch_);
    RzFrameApplyMatrix(frame, scratch_, RZ_COMBINE_BEFORE);
    RzFrameTranslateBy(frame, AsRzV3d(&position_), RZ_COMBINE_AFTER);
}
