#include "dollycamera.h"

#include <cmath>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "hero.h"
#include "heroservices.h"
#include "maincamera.h"
#include "simplecamera.h"

namespace {

CCommandHandler *CreateDollyCamera(const CCommandPacket &packet) {
    CDollyCamera *dolly = new (std::nothrow) CDollyCamera();
    if (dolly) {
        dolly->ApplyCommands(packet);
    }
    return dolly;
}

const CEntityClassRegistration registration("CDollyCamera", CreateDollyCamera);

const float kDegrees = 0.017453292f;

RzFrame *ClumpFrame(RzClumpModel *clump) { return clump ? RzClumpModelFrame(clump) : nullptr; }

} // namespace

CDollyCamera::CDollyCamera() {
    RzAffineMatrixSetIdentity(&lookAt_);
    if (Hero) {
        startAngle_ = endAngle_ = Hero->CameraSetup().viewAngle;
    }
    viewAngle_ = startAngle_;
    GameEventIdFromName(&SimpleCameraEnableEventId, "iMsgEnableCamera");
    GameEventIdFromName(&SimpleCameraDisableEventId, "iMsgDisableCamera");
    GameEventIdFromName(&runTickId_, "RunTick");
    GameEventIdFromName(&pausedTickId_, "PausedTick");
}

CDollyCamera::~CDollyCamera() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &pausedTickId_);
    UnsubscribeGameEvent(this, &startEventId_);
    UnsubscribeGameEvent(this, &stopEventId_);
}

void CDollyCamera::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "CDollyCamera"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::uint32_t bits = 0;
        float real = 0.0f;
        const std::uint32_t command = e.GetCommand();
        const bool named = command == 0 || command == 2 || command == 3;
        if (!named && !e.GetUInt32(&bits)) {
            continue;
        }
        e.GetFloat(&real);
        switch (command) {
        case 0: GameEventIdFromName(&pathEventId_, e.GetString()); break;
        case 1:
            if (bits != 0 && !enabled_) {
                Enable();
            } else if (bits == 0 && enabled_) {
                Disable();
            }
            break;
        case 2: ResubscribeGameEventByName(this, &startEventId_, e.GetString()); break;
        case 3: ResubscribeGameEventByName(this, &stopEventId_, e.GetString()); break;
        case 4: startHeight_ = real; break;
        case 5: endHeight_ = real; break;
        case 6: startAngle_ = real * kDegrees; break;
        case 7: endAngle_ = real * kDegrees; break;
        case 8: duration_ = real; break;
        case 9: lookAtHero_ = static_cast<std::int32_t>(bits); break;
        default: break;
        }
    }
}

void CDollyCamera::OnGameEvent(const std::uint32_t *eventId, void *) {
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
        Update(id == runTickId_);
    }
}

void CDollyCamera::Enable() {
    enabled_ = 1;
    SubscribeGameEvent(this, &runTickId_);
    SubscribeGameEvent(this, &pausedTickId_);
    elapsed_ = 0.0f;
    SendGameEvent(&SimpleCameraDisableEventId, nullptr);
}

void CDollyCamera::Disable() {
    enabled_ = 0;
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &pausedTickId_);
    SendGameEvent(&SimpleCameraEnableEventId, nullptr);
}

void CDollyCamera::Update(bool advance) {
    RzClumpModel *path[2] = {nullptr, nullptr};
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
    startPoint_ = *AsVector3(&m0->pos);
    endPoint_ = *AsVector3(&m1->pos);
    delta_ = endPoint_ - startPoint_;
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
        const float h = (startHeight_ + (endHeight_ - startHeight_) * f) * 10.0f;
        GetHeroPosition(&target);
        target.y += h;
    } else {
        const Vector3 a0 = startPoint_ + *AsVector3(&m0->at) * 100.0f;
        const Vector3 a1 = endPoint_ + *AsVector3(&m1->at) * 100.0f;
        target = a0 + (a1 - a0) * (f * f);
    }
    LookAt(eye, target, {0.0f, 1.0f, 0.0f});
    PlaceMainCamera(&lookAt_, viewAngle_);
}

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
    lookAt_.right = *AsRzV3d(&right);
    lookAt_.up = *AsRzV3d(&newUp);
    lookAt_.at = *AsRzV3d(&at);
    RzAffineMatrixTranslateBy(&lookAt_, AsRzV3d(&eye), RZ_COMBINE_AFTER);
}
